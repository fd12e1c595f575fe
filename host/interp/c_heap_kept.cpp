/*
 * Measures the C-heap bytes that a statement's second run takes and does not give back.
 * keptByEachBlock forks a child that runs the blocks in order and sends one long for each through
 * a pipe, so the caller's session stays as it was. keptEachRun measures in the calling process
 * instead, whose standard output and error then stay on /dev/null. Both hide what is shown and
 * leave the counting to keptOnTheSecondRun, whose callback must itself restore what a run changed.
 */
#include "interp/c_heap_kept.hxx"

#include <fcntl.h>
#include <libintl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <streambuf>
#include <unordered_map>

#include "ast/live_values.hxx"
#include "core/core.hxx"
#include "interp/c_heap_bytes.hxx"
#include "interp/messages.hxx"
#include "interp/session.hxx"

namespace kal::interp
{
namespace
{

// Takes what is shown and keeps none of it.
class Unshown : public std::streambuf
{
protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

using Variables = std::unordered_map<std::string, api::Value>;

Variables variablesOf(const Session& session)
{
    Variables variables;
    for (const std::string& name : session.variableNames())
    {
        variables.emplace(name, session.variable(name));
    }
    return variables;
}

// Names the run created are set to null first, then the saved values are set again, whether or not
// the run changed them.
void putBack(Session& session, const Variables& variables)
{
    for (const std::string& name : session.variableNames())
    {
        if (!variables.contains(name))
        {
            session.setVariable(name, nullptr);
        }
    }
    for (const auto& [name, value] : variables)
    {
        session.setVariable(name, value);
    }
}

// From now on, in a process about to end, what it shows goes nowhere:
// standard output and error (a gateway's prints, which its first run has
// shown), and shown while this lives.
class ShowingNothing
{
public:
    explicit ShowingNothing(std::ostream& shown) : m_shown(shown)
    {
        std::fflush(nullptr);  // what was shown before is shown still
        if (const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC); nowhere >= 0)
        {
            // The destructor does not undo these: it restores the stream's buffer alone, hence a
            // process about to end.
            dup2(nowhere, STDOUT_FILENO);
            dup2(nowhere, STDERR_FILENO);
            close(nowhere);
        }
        m_showing = shown.rdbuf(&m_unshown);
    }
    // The stream outlives m_unshown, so it must stop pointing there before that member is
    // destroyed.
    ~ShowingNothing() { m_shown.rdbuf(m_showing); }
    ShowingNothing(const ShowingNothing&) = delete;
    ShowingNothing& operator=(const ShowingNothing&) = delete;

private:
    std::ostream& m_shown;
    Unshown m_unshown;
    std::streambuf* m_showing = nullptr;
};

long keptOnTheSecondRun(const std::function<void()>& runAgain)
{
    runAgain();
    const unsigned long long blocks = core::heapTaken();
    const long values = ast::liveValues();
    // Read last before the run and first after it, so that what the other two counts allocate
    // stays out of the difference.
    const CHeapBytes before = cHeapBytes();
    runAgain();
    const CHeapBytes after = cHeapBytes();
    const bool leftBehind = !core::heapOutstandingSince(blocks).empty() || ast::liveValues() > values;
    // 500 bytes taken and 420 given back make 80. A run that frees more than it takes comes out
    // negative: 100 and 160 wrap around unsigned, and the cast gives -60.
    return leftBehind ? 0 : static_cast<long>((after.taken - before.taken) - (after.givenBack - before.givenBack));
}

}  // namespace

long keptEachRun(std::ostream& shown, const std::function<void()>& runAgain)
{
    const ShowingNothing unseen(shown);
    return keptOnTheSecondRun(runAgain);
}

std::vector<long> keptByEachBlock(std::size_t count, Session& session, std::ostream& shown,
                                  const std::function<void(std::size_t)>& runBlock, std::string& reason)
{
    std::vector<long> kept;
    int channel[2];
    if (pipe2(channel, O_CLOEXEC) != 0)
    {
        reason = std::strerror(errno);
        return kept;
    }
    std::fflush(nullptr);  // nothing buffered is written twice
    const pid_t child = fork();
    if (child == 0)
    {
        close(channel[0]);
        const ShowingNothing unseen(shown);
        for (std::size_t k = 0; k < count; ++k)
        {
            // Saved before the first run, since a run may change it, and armed again before each
            // of the three.
            const int armed = core::faultState.armed;
            const Variables variables = variablesOf(session);
            const long bytes = keptOnTheSecondRun([&] {
                core::armFault(armed);
                runBlock(k);
                // Inside the measured run, so that a value the block stored in a variable is not
                // counted as kept.
                putBack(session, variables);
            });
            core::armFault(armed);
            runBlock(k);
            // Sent as soon as it is known: if a later block ends the process, the parent still has
            // the counts before it.
            if (write(channel[1], &bytes, sizeof bytes) != sizeof bytes)
            {
                _exit(1);
            }
        }
        _exit(0);
    }
    const int forkError = errno;
    // While the parent held this end open, its read would never see the end of the pipe.
    close(channel[1]);
    if (child < 0)
    {
        close(channel[0]);
        reason = std::strerror(forkError);
        return kept;
    }
    long bytes = 0;
    std::size_t got = 0;
    for (;;)
    {
        // A read may bring part of a long: with 8 bytes, 5 and then 3 complete one count.
        const ssize_t read = ::read(channel[0], reinterpret_cast<char*>(&bytes) + got, sizeof bytes - got);
        if (read < 0 && errno == EINTR)
        {
            continue;
        }
        if (read <= 0)
        {
            break;
        }
        got += static_cast<std::size_t>(read);
        if (got == sizeof bytes)
        {
            kept.push_back(bytes);
            got = 0;
        }
    }
    close(channel[0]);
    int status = 0;
    // Waited for only after the pipe is drained, as a child blocked on a full pipe would never
    // end.
    while (waitpid(child, &status, 0) < 0)
    {
        if (errno != EINTR)
        {
            reason = std::strerror(errno);
            return kept;
        }
    }
    if (WIFSIGNALED(status))
    {
        reason = format(gettext("run again, it was ended by signal %d (%s)"), WTERMSIG(status),
                        strsignal(WTERMSIG(status)));
    }
    else if (kept.size() < count)
    {
        // The number of counts is also the index of the block that was not counted: 3 of 5 means
        // blocks[3].
        reason = format(gettext("run again, it ended with status %d before it was counted"), WEXITSTATUS(status));
    }
    return kept;
}

}  // namespace kal::interp
