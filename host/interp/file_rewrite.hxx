// A user's file read, and written anew keeping what is not the writer's to
// change: its hard links, its owner and group, its mode, an edit made
// meanwhile.
#ifndef KALORIX_INTERP_FILE_REWRITE_HXX
#define KALORIX_INTERP_FILE_REWRITE_HXX

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kal::interp
{

struct Rewrite
{
    enum class Outcome
    {
        Written,
        Changed,  // the file no longer held what it was read with: left as it is
        Failed
    };
    Outcome outcome = Outcome::Written;
    int error = 0;  // the errno, when Failed
};

// The bytes of the file open as fd, from its start; nothing when a read
// fails (errno says why).
std::optional<std::string> contentsOf(int fd);

// Gives file (a link to it is followed) the contents text, if it still holds
// was. It is written to a new file beside it that takes its owner, group and
// mode, then renamed over it; a file with several hard links, whose owner
// the writer cannot give a new file, or whose folder the writer may not
// write, is written in place once its new size is reserved. A file without write permission is refused (EACCES). A
// failed write leaves the file as it was and no new file; an interrupt or
// SIGTERM meanwhile ends the process only once the write is over.
Rewrite rewriteFile(const std::filesystem::path& file, std::string_view was, std::string_view text);

}  // namespace kal::interp

#endif
