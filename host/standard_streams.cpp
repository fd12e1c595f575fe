#include "standard_streams.hxx"

#include <fcntl.h>
#include <libintl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "error_numbers.hxx"
#include "interp/messages.hxx"

namespace kal
{
namespace
{

int outputError = 0;  // the reason standard output last failed, when it was known

// Flushes stream, whose C++ stream is the one given (synchronised with it),
// then closes a duplicate of its descriptor; false if anything written to it
// was lost. A write the file system had put off fails at a close; the
// descriptor itself stays open for what still writes at exit (a sanitizer's
// report).
bool flushAndClose(std::ostream& cxx, std::FILE* stream, int fd, int& error)
{
    errno = 0;
    cxx.flush();
    bool written = std::fflush(stream) == 0 && std::ferror(stream) == 0 && !cxx.fail();
    error = errno;
    const int duplicate = ::dup(fd);
    if (duplicate >= 0 && ::close(duplicate) != 0 && written)
    {
        written = false;
        error = errno;
    }
    return written;
}

}  // namespace

void holdStandardDescriptors()
{
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
    {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
        {
            continue;
        }
        // The lowest free number: this one, since those before it are open now.
        const int held = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (held >= 0 && held != fd)
        {
            dup2(held, fd);
            ::close(held);
        }
    }
}

bool standardOutputWritten()
{
    errno = 0;
    std::cout.flush();
    const bool written = std::fflush(stdout) == 0 && std::ferror(stdout) == 0 && !std::cout.fail();
    if (!written && errno != 0)
    {
        outputError = errno;
    }
    return written;
}

void writePendingOutput()
{
    // Where the C library holds it (std::cout, synchronised with stdout,
    // holds nothing of its own): a FILE's write area.
    const char* from = stdout->_IO_write_base;
    const char* const end = stdout->_IO_write_ptr;
    while (from != nullptr && from < end)
    {
        const ssize_t wrote = ::write(STDOUT_FILENO, from, static_cast<std::size_t>(end - from));
        if (wrote < 0 && errno == EINTR)
        {
            continue;
        }
        if (wrote <= 0)
        {
            return;  // nothing more can be done about it
        }
        from += wrote;
    }
}

int closeStandardStreams(int status)
{
    int error = 0;
    const bool outWritten = flushAndClose(std::cout, stdout, STDOUT_FILENO, error);
    if (!outWritten)
    {
        // The reason is known when a write failed where it was looked at.
        error = error != 0 ? error : outputError;
        std::fprintf(stderr, "error %d: ", errors::GeneralError);
        error != 0 ? std::fprintf(stderr, gettext("Cannot write standard output: %s\n"), std::strerror(error))
                   : std::fputs(gettext("Cannot write standard output.\n"), stderr);
    }
    const bool errWritten = flushAndClose(std::cerr, stderr, STDERR_FILENO, error);
    return status == EXIT_SUCCESS && !(outWritten && errWritten) ? EXIT_FAILURE : status;
}

void complain(const std::string& message) { std::cerr << interp::format(gettext("kalorix: %s\n"), message.c_str()); }

}  // namespace kal
