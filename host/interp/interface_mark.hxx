// The interface version a gateway library was built against, read from the
// note its headers put into it, without loading it.
#ifndef KAL_INTERP_INTERFACE_MARK_HXX
#define KAL_INTERP_INTERFACE_MARK_HXX

#include <cstdint>
#include <filesystem>

namespace kal::interp
{

struct InterfaceMark
{
    enum class Kind
    {
        NotALibrary,  // unreadable, or not an ELF file of this machine: the loader says why
        Unmarked,     // built against headers older than the mark
        Marked
    };
    Kind kind;
    std::uint32_t version = 0;  // when Marked
};

InterfaceMark readInterfaceMark(const std::filesystem::path& library);

}  // namespace kal::interp

#endif
