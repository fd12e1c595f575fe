// What a child's standard descriptor is before kalorix starts, for
// trevak::test::kalorix's inChild: a device in its place, or none at all.
#ifndef TREVAK_TESTS_CHILD_STREAMS_HXX
#define TREVAK_TESTS_CHILD_STREAMS_HXX

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace trevak::test
{

// fd writes to path instead (/dev/full: every write fails, disk full).
inline std::function<void()> writingTo(int fd, std::string path)
{
    return [fd, path] {
        const int device = open(path.c_str(), O_WRONLY);
        if (device < 0 || dup2(device, fd) < 0)
        {
            _exit(126);
        }
        close(device);
    };
}

// fd is closed, as the shell's >&- leaves it.
inline std::function<void()> closing(int fd)
{
    return [fd] { close(fd); };
}

}  // namespace trevak::test

#endif
