// Reads the ELF header, then the note segments it points to, with pread:
// every offset and size comes from the file and is checked against it, and
// all the notes read together are bounded, however many segments there are.
#include "interp/interface_mark.hxx"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "descriptor.hxx"
#include "kalorix_version.h"

// The linker's name for the ELF header of the program this is linked into.
extern "C" const ElfW(Ehdr) __ehdr_start __attribute__((visibility("hidden")));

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

// A library's notes take a few dozen bytes: of all its note segments
// together, at most this many bytes are read, and a segment that would go
// past it is not.
constexpr std::uint64_t largestNotes = 1 << 20;

constexpr std::uint64_t alignUp(std::uint64_t n, std::uint64_t align) { return (n + align - 1) & ~(align - 1); }

// True when the notes of one segment hold the mark; its version in *version.
// Each note's name follows its header, and its description and the next note
// start at the next multiple of the segment's alignment (4 or 8).
bool findMark(std::span<const char> notes, std::uint64_t align, std::uint32_t* version)
{
    const std::string_view name(KALORIX_NOTE_NAME, sizeof KALORIX_NOTE_NAME);  // with its NUL
    std::uint64_t at = 0;
    while (notes.size() - at >= sizeof(ElfW(Nhdr)))
    {
        ElfW(Nhdr) header;
        std::memcpy(&header, notes.data() + at, sizeof header);
        const std::uint64_t left = notes.size() - at;
        const std::uint64_t descAt = alignUp(sizeof header + std::uint64_t{header.n_namesz}, align);
        if (descAt + header.n_descsz > left)
        {
            return false;  // a note that runs past its segment: nothing after it can be trusted
        }
        if (header.n_type == KALORIX_NOTE_TYPE && header.n_descsz == sizeof *version &&
            std::string_view(notes.data() + at + sizeof header, header.n_namesz) == name)
        {
            std::memcpy(version, notes.data() + at + descAt, sizeof *version);
            return true;
        }
        at += alignUp(descAt + header.n_descsz, align);
        if (at >= notes.size()) return false;
    }
    return false;
}

// The alignment a note segment lays its notes out by; 0 for none the format
// allows. Below 4 counts as 4, as the format's readers take it.
std::uint64_t noteAlignment(const ElfW(Phdr)& segment)
{
    if (segment.p_align <= 4) return 4;
    return segment.p_align == 8 ? 8 : 0;
}

}  // namespace

std::uint16_t hostMachine() { return __ehdr_start.e_machine; }

const char* machineName(std::uint16_t machine)
{
    switch (machine)
    {
    case EM_X86_64: return "x86-64";
    case EM_386: return "i386";
    case EM_AARCH64: return "AArch64";
    case EM_ARM: return "ARM";
    case EM_RISCV: return "RISC-V";
    case EM_PPC64: return "PowerPC64";
    case EM_PPC: return "PowerPC";
    case EM_S390: return "S/390";
    case EM_MIPS: return "MIPS";
    case EM_LOONGARCH: return "LoongArch";
    case EM_SPARCV9: return "SPARC V9";
    default: return nullptr;
    }
}

InterfaceMark readInterfaceMark(const std::filesystem::path& library)
{
    const File file(library);
    const off_t size = file.open() ? file.size() : -1;
    ElfW(Ehdr) elf;
    if (size < 0 || !file.read(&elf, 0, sizeof elf) || std::memcmp(elf.e_ident, ELFMAG, SELFMAG) != 0)
    {
        return {InterfaceMark::Kind::NotALibrary};
    }
    const unsigned char order = elf.e_ident[EI_DATA];
    const unsigned char wordSize = elf.e_ident[EI_CLASS];
    if ((order == ELFDATA2LSB || order == ELFDATA2MSB) && order != __ehdr_start.e_ident[EI_DATA])
    {
        return {InterfaceMark::Kind::OtherOrder};
    }
    if ((wordSize == ELFCLASS32 || wordSize == ELFCLASS64) && wordSize != __ehdr_start.e_ident[EI_CLASS])
    {
        return {InterfaceMark::Kind::OtherClass};
    }
    if (order != __ehdr_start.e_ident[EI_DATA] || wordSize != __ehdr_start.e_ident[EI_CLASS])
    {
        return {InterfaceMark::Kind::NotALibrary};  // an order or a word size the format does not know
    }
    if (elf.e_machine != hostMachine())
    {
        return {InterfaceMark::Kind::OtherMachine, 0, elf.e_machine};
    }
    if (elf.e_phentsize != sizeof(ElfW(Phdr)))
    {
        return {InterfaceMark::Kind::NotALibrary};
    }
    const auto fileSize = static_cast<std::uint64_t>(size);
    std::vector<ElfW(Phdr)> segments(elf.e_phnum);
    const std::uint64_t table = segments.size() * sizeof(ElfW(Phdr));
    if (elf.e_phoff > fileSize || table > fileSize - elf.e_phoff || !file.read(segments.data(), elf.e_phoff, table))
    {
        return {InterfaceMark::Kind::Unmarked};
    }
    std::uint64_t budget = largestNotes;
    std::vector<char> notes;
    for (const ElfW(Phdr)& segment : segments)
    {
        const std::uint64_t align = noteAlignment(segment);
        if (segment.p_type != PT_NOTE || align == 0 || segment.p_offset > fileSize ||
            segment.p_filesz > fileSize - segment.p_offset || segment.p_filesz > budget)
        {
            continue;
        }
        budget -= segment.p_filesz;
        notes.resize(segment.p_filesz);
        std::uint32_t version = 0;
        if (file.read(notes.data(), segment.p_offset, notes.size()) && findMark(notes, align, &version))
        {
            return {InterfaceMark::Kind::Marked, version};
        }
    }
    return {InterfaceMark::Kind::Unmarked};
}

}  // namespace kal::interp
