// A file descriptor that is closed when it goes (and with it any lock taken
// on it). -1 holds nothing.
#ifndef KALORIX_DESCRIPTOR_HXX
#define KALORIX_DESCRIPTOR_HXX

#include <unistd.h>

#include <utility>

namespace kal
{

struct Descriptor
{
    explicit Descriptor(int opened = -1) : fd(opened) {}
    Descriptor(Descriptor&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
    Descriptor& operator=(Descriptor&&) = delete;
    ~Descriptor()
    {
        if (fd >= 0)
        {
            ::close(fd);
        }
    }
    int fd;
};

}  // namespace kal

#endif
