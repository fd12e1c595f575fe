#include "interp/file_rewrite.hxx"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "descriptor.hxx"

namespace kal::interp
{
namespace
{

namespace fs = std::filesystem;

// While it lives, a signal that asks the process to end waits, and a write
// past the file size limit fails (EFBIG) instead of ending the process.
class WriteGuard
{
public:
    WriteGuard()
    {
        sigset_t held;
        sigemptyset(&held);
        for (const int signal : {SIGHUP, SIGINT, SIGTERM}) sigaddset(&held, signal);
        sigprocmask(SIG_BLOCK, &held, &m_mask);
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGXFSZ, &ignore, &m_sizeLimit);
    }
    ~WriteGuard()
    {
        sigaction(SIGXFSZ, &m_sizeLimit, nullptr);
        sigprocmask(SIG_SETMASK, &m_mask, nullptr);
    }
    WriteGuard(const WriteGuard&) = delete;
    WriteGuard& operator=(const WriteGuard&) = delete;

private:
    sigset_t m_mask;
    struct sigaction m_sizeLimit = {};
};

Rewrite failed(int error) { return {Rewrite::Outcome::Failed, error}; }

bool writeAll(int fd, std::string_view text)
{
    for (std::size_t done = 0; done < text.size();)
    {
        const ssize_t wrote = ::pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0)
        {
            if (wrote == 0) errno = EIO;  // a regular file that takes nothing
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

// Nothing when fd still holds was; else that it changed, or why it could not be read.
std::optional<Rewrite> changedFrom(int fd, std::string_view was)
{
    const std::optional<std::string> held = contentsOf(fd);
    if (!held) return failed(errno);
    if (*held != was) return Rewrite{Rewrite::Outcome::Changed};
    return std::nullopt;
}

// Written over its own bytes, so that every link and the owner stay. The
// room is reserved first, so that a full disk or the size limit fails
// before a byte changes.
Rewrite inPlace(const fs::path& target, std::string_view was, std::string_view text)
{
    Descriptor file(::open(target.c_str(), O_RDWR | O_CLOEXEC));
    if (file.fd < 0) return failed(errno);
    if (std::optional<Rewrite> changed = changedFrom(file.fd, was)) return *changed;
    if (!text.empty() && ::fallocate(file.fd, 0, 0, static_cast<off_t>(text.size())) != 0) return failed(errno);
    if (!writeAll(file.fd, text) || ::ftruncate(file.fd, static_cast<off_t>(text.size())) != 0 ||
        ::close(std::exchange(file.fd, -1)) != 0)
    {
        return failed(errno);
    }
    return {};
}

// The new file written and renamed over target, unless target changed.
Rewrite renamedOver(const fs::path& target, const std::string& temporary, Descriptor& file, mode_t mode,
                    std::string_view was, std::string_view text)
{
    if (::fchmod(file.fd, mode & 07777) != 0 || !writeAll(file.fd, text) || ::close(std::exchange(file.fd, -1)) != 0)
    {
        return failed(errno);
    }
    const Descriptor current(::open(target.c_str(), O_RDONLY | O_CLOEXEC));
    if (current.fd < 0) return failed(errno);
    if (std::optional<Rewrite> changed = changedFrom(current.fd, was)) return *changed;
    if (std::rename(temporary.c_str(), target.c_str()) != 0) return failed(errno);
    return {};
}

// A new file beside target, of its owner, group and mode, renamed over it;
// nothing when the writer cannot make one there (a folder it may not write)
// or cannot give it target's owner.
std::optional<Rewrite> replaced(const fs::path& target, const struct stat& status, std::string_view was,
                                std::string_view text)
{
    std::string temporary = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    Descriptor file(::mkstemp(temporary.data()));
    if (file.fd < 0 && (errno == EACCES || errno == EPERM)) return std::nullopt;
    if (file.fd < 0) return failed(errno);
    struct stat made = {};
    const bool owned = ::fstat(file.fd, &made) == 0 &&
                       ((made.st_uid == status.st_uid && made.st_gid == status.st_gid) ||
                        ::fchown(file.fd, status.st_uid, status.st_gid) == 0);
    const std::optional<Rewrite> outcome =
        owned ? std::optional(renamedOver(target, temporary, file, status.st_mode, was, text)) : std::nullopt;
    if (!outcome || outcome->outcome != Rewrite::Outcome::Written) ::unlink(temporary.c_str());
    return outcome;
}

}  // namespace

std::optional<std::string> contentsOf(int fd)
{
    std::string held;
    char buffer[1 << 16];
    while (true)
    {
        const ssize_t got = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(held.size()));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) return held;
        held.append(buffer, static_cast<std::size_t>(got));
    }
}

Rewrite rewriteFile(const fs::path& file, std::string_view was, std::string_view text)
{
    std::error_code error;
    const fs::path target = fs::canonical(file, error);
    if (error) return failed(error.value());
    struct stat status = {};
    if (::stat(target.c_str(), &status) != 0) return failed(errno);
    if ((status.st_mode & 0222) == 0) return failed(EACCES);  // root may write it, but it says not to
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return failed(errno);
    const WriteGuard guard;
    if (status.st_nlink == 1)
    {
        if (std::optional<Rewrite> done = replaced(target, status, was, text)) return *done;
    }
    return inPlace(target, was, text);
}

}  // namespace kal::interp
