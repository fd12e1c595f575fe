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
        NotALibrary,   // unreadable, or not an ELF file: the loader says why
        OtherOrder,    // an ELF file whose bytes are in the other order than the host's
        OtherClass,    // an ELF file of the other word size (32 or 64 bits)
        OtherMachine,  // an ELF file for another processor
        Unmarked,      // built against headers older than the mark
        Marked
    };
    Kind kind;
    std::uint32_t version = 0;  // when Marked
    std::uint16_t machine = 0;  // when OtherMachine: the file's, as the ELF header numbers it
};

InterfaceMark readInterfaceMark(const std::filesystem::path& library);

// The host's own machine, as the ELF header numbers it.
std::uint16_t hostMachine();

// A machine's usual name; null for one not named here.
const char* machineName(std::uint16_t machine);

}  // namespace kal::interp

#endif
