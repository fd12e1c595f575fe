#include "kalorix_process.hxx"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "interp/c_heap_bytes.hxx"
#include "interp/c_heap_kept.hxx"

namespace trevak::test
{
namespace
{

// A file of no name holding input, read from its start: a regular file, as
// a script given on standard input often is, that nothing leaves on disk.
int inputFile(const std::string& input)
{
    const int file = memfd_create("kalorix-input", MFD_CLOEXEC);
    std::size_t written = 0;
    while (file >= 0 && written < input.size())
    {
        const ssize_t n = write(file, input.data() + written, input.size() - written);
        if (n <= 0)
        {
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    if (file >= 0 && (written != input.size() || lseek(file, 0, SEEK_SET) != 0))
    {
        close(file);
        return -1;
    }
    return file;
}

// In the child: its standard streams, env, then inChild; it is ended when
// the test process ends, so that none is left running.
[[noreturn]] void startChild(const std::vector<char*>& argv, int in, int out, int err,
                             const std::map<std::string, std::string>& env, const std::function<void()>& inChild,
                             pid_t test)
{
    for (const auto& [name, value] : env)
    {
        value.empty() ? unsetenv(name.c_str()) : setenv(name.c_str(), value.c_str(), 1);
    }
    if (dup2(in, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0)
    {
        _exit(127);
    }
    if (inChild)
    {
        inChild();
    }
    // After inChild: a change of user clears it.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != test)
    {
        _exit(127);
    }
    execv(argv[0], argv.data());
    _exit(127);
}

// One of the child's output streams, taken up to the cap.
struct Capture
{
    int fd;
    const char* stream;
    std::string& text;
    bool capped = false;

    // Takes what one read gives: false once the stream is at its end or the
    // cap, or has nothing more for now.
    bool take()
    {
        char buffer[65536];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
        {
            return true;
        }
        if (n <= 0)
        {
            return false;
        }
        const std::size_t room = captureCap - text.size();
        text.append(buffer, std::min(static_cast<std::size_t>(n), room));
        capped = static_cast<std::size_t>(n) > room;
        return !capped;
    }
};

// The child's output until it exits (exited becomes readable) or a stream
// passes the cap; then what is left in the pipes, which a process of its
// own may still hold open. The name of the stream that passed the cap, or
// null.
const char* capture(int exited, int out, int err, Run& run)
{
    Capture captures[] = {{out, "standard output", run.out}, {err, "standard error", run.err}};
    pollfd watched[] = {{out, POLLIN, 0}, {err, POLLIN, 0}, {exited, POLLIN, 0}};
    while (watched[2].revents == 0)
    {
        if (poll(watched, 3, -1) < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            break;
        }
        for (int k = 0; k < 2; ++k)
        {
            if (watched[k].revents != 0 && !captures[k].take())
            {
                watched[k].fd = -1;  // at its end: poll skips it from now on
            }
            if (captures[k].capped)
            {
                return captures[k].stream;
            }
        }
    }
    for (int k = 0; k < 2; ++k)
    {
        if (watched[k].fd >= 0)
        {
            fcntl(watched[k].fd, F_SETFL, O_NONBLOCK);
            while (captures[k].take())
            {
            }
        }
        if (captures[k].capped)
        {
            return captures[k].stream;
        }
    }
    return nullptr;
}

// A file the child wrote, up to the cap.
std::string slurp(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::string text(captureCap, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(file.gcount()));
    return text;
}

}  // namespace

Run run(const std::vector<std::string>& command, const std::string& input,
        const std::map<std::string, std::string>& env, const std::function<void()>& inChild)
{
    std::vector<char*> argv;
    for (const std::string& arg : command)
    {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);

    Run run;
    const int in = inputFile(input);
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    if (in < 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
    {
        ADD_FAILURE() << "cannot make the streams of " << command.at(0) << ": " << std::strerror(errno);
        for (int fd : {in, out[0], out[1], err[0], err[1]})
        {
            close(fd);
        }
        return run;
    }
    const pid_t test = getpid();
    const pid_t child = fork();
    if (child == 0)
    {
        startChild(argv, in, out[1], err[1], env, inChild, test);
    }
    if (child < 0)
    {
        ADD_FAILURE() << "cannot start " << command.at(0) << ": " << std::strerror(errno);
    }
    for (int fd : {in, out[1], err[1]})
    {
        close(fd);
    }
    // Readable once the child has exited. (The system call itself: this C
    // library's header of it leaves out its C linkage.)
    const int exited = child > 0 ? static_cast<int>(syscall(SYS_pidfd_open, child, 0)) : -1;
    if (child > 0 && exited < 0)
    {
        kill(child, SIGKILL);  // unwatched, it could fill a pipe and wait for good
        ADD_FAILURE() << "cannot watch " << command.at(0) << ": " << std::strerror(errno);
    }
    if (const char* stream = exited >= 0 ? capture(exited, out[0], err[0], run) : nullptr)
    {
        kill(child, SIGKILL);
        ADD_FAILURE() << command.at(0) << " wrote more than " << captureCap << " bytes to its " << stream
                      << ": the cap was reached, and it was ended";
    }
    for (int fd : {out[0], err[0], exited})
    {
        close(fd);
    }
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status))
    {
        run.status = WEXITSTATUS(status);
    }
    return run;
}

Run kalorix(const std::vector<std::string>& args, const std::string& input,
            const std::map<std::string, std::string>& env, const std::function<void()>& inChild)
{
    std::vector<std::string> command{TREVAK_BUILD_DIR "/bin/kalorix"};
    command.insert(command.end(), args.begin(), args.end());
    return run(command, input, env, inChild);
}

RunningKalorix::RunningKalorix(const std::vector<std::string>& args, const std::map<std::string, std::string>& env)
{
    char folder[] = "/tmp/kalorix-running-XXXXXX";
    int in[2];
    int out[2];
    if (mkdtemp(folder) == nullptr || pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
    {
        return;
    }
    m_folder = folder;
    const std::string err = m_folder + "/err";
    const std::string binary = TREVAK_BUILD_DIR "/bin/kalorix";
    std::vector<char*> argv{const_cast<char*>(binary.c_str())};
    for (const std::string& arg : args)
    {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    m_child = fork();
    if (m_child == 0)
    {
        prctl(PR_SET_PDEATHSIG, SIGKILL);  // it does not outlive its test
        for (const auto& [name, value] : env)
        {
            value.empty() ? unsetenv(name.c_str()) : setenv(name.c_str(), value.c_str(), 1);
        }
        const int fds[] = {in[0], out[1], open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)};
        for (int target = 0; target < 3; ++target)
        {
            dup2(fds[target], target);
        }
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    m_input = in[1];
    m_output = out[0];
}

RunningKalorix::~RunningKalorix() { finish(); }

bool RunningKalorix::write(const std::string& code)
{
    for (std::size_t written = 0; written < code.size();)
    {
        const ssize_t wrote = ::write(m_input, code.data() + written, code.size() - written);
        if (wrote <= 0)
        {
            return false;
        }
        written += static_cast<std::size_t>(wrote);
    }
    return true;
}

bool RunningKalorix::take(std::chrono::milliseconds timeout)
{
    if (m_output < 0 || m_outputCapped)
    {
        return false;
    }
    pollfd watched = {m_output, POLLIN, 0};
    const int ready = poll(&watched, 1, static_cast<int>(timeout.count()));
    if (ready <= 0)
    {
        return ready == 0 || errno == EINTR;  // nothing yet
    }
    Capture capture{m_output, "standard output", m_out};
    const bool more = capture.take();
    if (capture.capped)
    {
        m_outputCapped = true;
        kill(m_child, SIGKILL);
        ADD_FAILURE() << "kalorix wrote more than " << captureCap
                      << " bytes to its standard output: the cap was reached, and it was ended";
    }
    return more;
}

bool RunningKalorix::run(const std::string& code)
{
    if (!write(code))
    {
        return false;
    }
    // Done when the pipe is empty and kalorix sleeps reading it: it reads
    // only once the statements it holds have run. What it shows meanwhile
    // is taken, so that it never waits to write it. (The CTest timeout
    // bounds the wait, should it never come.)
    const std::string wchan = "/proc/" + std::to_string(m_child) + "/wchan";
    while (true)
    {
        int unread = 0;
        std::string waiting;
        std::ifstream(wchan) >> waiting;
        if (waitpid(m_child, nullptr, WNOHANG) != 0)
        {
            return false;
        }
        if (ioctl(m_input, FIONREAD, &unread) == 0 && unread == 0 && waiting.find("pipe_read") != std::string::npos)
        {
            return true;
        }
        take(std::chrono::milliseconds(1));
    }
}

std::string RunningKalorix::answer(const std::string& code, int lines, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    write(code);  // should kalorix have ended, what it wrote before is still read
    auto shown = [this] { return std::count(m_out.begin() + static_cast<std::ptrdiff_t>(m_answered), m_out.end(), '\n'); };
    for (auto left = timeout; shown() < lines && left.count() > 0;
         left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()))
    {
        if (!take(left))
        {
            break;
        }
    }
    std::string answered = m_out.substr(m_answered);
    m_answered = m_out.size();
    return answered;
}

Run RunningKalorix::finish()
{
    Run run;
    if (m_finished || m_child <= 0)
    {
        return run;
    }
    m_finished = true;
    close(m_input);
    while (take(std::chrono::milliseconds(-1)))  // to its end
    {
    }
    close(m_output);
    int status = 0;
    if (waitpid(m_child, &status, 0) == m_child && WIFEXITED(status))
    {
        run.status = WEXITSTATUS(status);
    }
    run.out = m_out;
    const std::string err = m_folder + "/err";
    run.err = slurp(err);
    std::remove(err.c_str());
    rmdir(m_folder.c_str());
    return run;
}

std::string tokens(const std::string& text)
{
    std::istringstream lines(text);
    std::string line;
    std::string result;
    while (std::getline(lines, line))
    {
        std::istringstream words(line);
        std::string word;
        std::string joined;
        while (words >> word)
        {
            if (!joined.empty())
            {
                joined += ' ';
            }
            joined += word;
        }
        if (!result.empty())
        {
            result += '\n';
        }
        result += joined;
    }
    return result;
}

const std::map<std::string, std::string> untranslatedEnvironment = {{"LANGUAGE", ""}, {"LC_ALL", "C"}};
const std::map<std::string, std::string> frenchEnvironment = {{"LANGUAGE", "fr"}, {"LC_ALL", "C.UTF-8"}};
const std::string cHeapNote = kal::interp::cHeapCounted() ? "" : kal::interp::cHeapUnwatched;

void expectCommand(const Command& command)
{
    std::string line;
    for (const std::string& arg : command.args)
    {
        line += " '" + arg + "'";
    }
    SCOPED_TRACE("kalorix" + line);
    const Run run = kalorix(command.args, command.input, command.env);
    EXPECT_EQ(run.status, command.status);
    EXPECT_EQ(tokens(run.out), tokens(command.out));
    EXPECT_EQ(run.err, command.err);
}

void expectAsShown(std::span<const Script> scripts, const std::map<std::string, std::string>& env)
{
    for (const Script& script : scripts)
    {
        SCOPED_TRACE(script.code);
        const Run run = kalorix({"-e", script.code}, "", env);
        EXPECT_EQ(run.status, script.status);
        EXPECT_EQ(tokens(run.out), script.out);
        EXPECT_EQ(tokens(run.err), script.err);
    }
}

}  // namespace trevak::test
