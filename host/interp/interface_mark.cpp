// Reads the ELF header, then the note segments it points to, with pread:
// every offset and size comes from the file and is checked against it.
#include "interp/interface_mark.hxx"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string_view>
#include <vector>

#include "descriptor.hxx"
#include "kalorix_version.h"

namespace kal::interp
{
namespace
{

class File
{
public:
    explicit File(const std::filesystem::path& path) : m_file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK))
    {
    }

    bool open() const { return m_file.fd >= 0; }
    off_t size() const
    {
        struct stat status{};
        return ::fstat(m_file.fd, &status) == 0 && S_ISREG(status.st_mode) ? status.st_size : -1;
    }
    // All of [offset, offset + length) or false.
    bool read(void* into, std::uint64_t offset, std::size_t length) const
    {
        auto* bytes = static_cast<char*>(into);
        while (length > 0)
        {
            const ssize_t got = ::pread(m_file.fd, bytes, length, static_cast<off_t>(offset));
            if (got <= 0) return false;
            bytes += got;
            offset += static_cast<std::uint64_t>(got);
            length -= static_cast<std::size_t>(got);
        }
        return true;
    }

private:
    Descriptor m_file;
};

constexpr unsigned char nativeClass = __ELF_NATIVE_CLASS == 64 ? ELFCLASS64 : ELFCLASS32;
constexpr unsigned char nativeOrder = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;
// A library's notes take a few dozen bytes; a larger segment is not read.
constexpr std::uint64_t largestNotes = 1 << 20;

constexpr std::size_t align4(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

// True when the notes of one segment hold the mark; its version in *version.
bool findMark(const std::vector<char>& notes, std::uint32_t* version)
{
    const std::string_view name(KALORIX_NOTE_NAME, sizeof KALORIX_NOTE_NAME);  // with its NUL
    std::size_t at = 0;
    while (notes.size() - at >= sizeof(ElfW(Nhdr)))
    {
        ElfW(Nhdr) header;
        std::memcpy(&header, notes.data() + at, sizeof header);
        at += sizeof header;
        const std::size_t nameSize = align4(header.n_namesz);
        const std::size_t descSize = align4(header.n_descsz);
        if (header.n_namesz > notes.size() - at || nameSize > notes.size() - at ||
            header.n_descsz > notes.size() - at - nameSize || descSize > notes.size() - at - nameSize)
        {
            return false;  // a note that runs past its segment: nothing after it can be trusted
        }
        if (header.n_type == KALORIX_NOTE_TYPE && header.n_descsz == sizeof *version &&
            std::string_view(notes.data() + at, header.n_namesz) == name)
        {
            std::memcpy(version, notes.data() + at + nameSize, sizeof *version);
            return true;
        }
        at += nameSize + descSize;
    }
    return false;
}

}  // namespace

InterfaceMark readInterfaceMark(const std::filesystem::path& library)
{
    const File file(library);
    const off_t size = file.open() ? file.size() : -1;
    ElfW(Ehdr) elf;
    if (size < 0 || !file.read(&elf, 0, sizeof elf) || std::memcmp(elf.e_ident, ELFMAG, SELFMAG) != 0 ||
        elf.e_ident[EI_CLASS] != nativeClass || elf.e_ident[EI_DATA] != nativeOrder ||
        elf.e_phentsize != sizeof(ElfW(Phdr)))
    {
        return {InterfaceMark::Kind::NotALibrary};
    }
    const auto fileSize = static_cast<std::uint64_t>(size);
    for (std::uint64_t i = 0; i < elf.e_phnum; ++i)
    {
        ElfW(Phdr) segment;
        if (!file.read(&segment, elf.e_phoff + i * sizeof segment, sizeof segment))
        {
            break;
        }
        if (segment.p_type != PT_NOTE || segment.p_offset > fileSize || segment.p_filesz > fileSize - segment.p_offset ||
            segment.p_filesz > largestNotes)
        {
            continue;
        }
        std::vector<char> notes(segment.p_filesz);
        std::uint32_t version = 0;
        if (file.read(notes.data(), segment.p_offset, notes.size()) && findMark(notes, &version))
        {
            return {InterfaceMark::Kind::Marked, version};
        }
    }
    return {InterfaceMark::Kind::Unmarked};
}

}  // namespace kal::interp
