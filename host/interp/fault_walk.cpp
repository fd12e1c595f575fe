// The fault walk. The parent keeps the session as a script would leave it;
// each run of a statement, clean or faulty, is a forked child that sends
// back what it saw through a pipe, and is ended when it runs past the step
// limit or when the walk itself is ended.
#include "interp/fault_walk.hxx"

#include <fcntl.h>
#include <libintl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstring>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "core/core.hxx"
#include "core/trace.hxx"
#include "error_numbers.hxx"
#include "interp/builtins.hxx"
#include "interp/c_heap_bytes.hxx"
#include "interp/c_heap_kept.hxx"
#include "interp/crash_place.hxx"
#include "interp/parser.hxx"
#include "interp/session.hxx"

namespace kal::interp
{
namespace
{

struct Piece
{
    std::string text;  // the statement's own source, separator included
    int line = 1;
    std::vector<std::string> targets;  // the variables its results go to
    std::vector<std::string> names;    // that it calls, or that are variables, each once
};

void namesIn(const Expr& expr, std::vector<std::string>& names)
{
    const bool named = expr.kind == Expr::Kind::Name || expr.kind == Expr::Kind::Call;
    if (named && std::find(names.begin(), names.end(), expr.name) == names.end())
    {
        names.push_back(expr.name);
    }
    for (const Expr& arg : expr.args)
    {
        namesIn(arg, names);
    }
}

// Where the position where stands in text.
std::size_t offsetOf(std::string_view text, Position where)
{
    std::size_t lineStart = 0;
    for (int line = 1; line < where.line && lineStart < text.size(); ++line)
    {
        const std::size_t feed = text.find('\n', lineStart);
        lineStart = feed == std::string_view::npos ? text.size() : feed + 1;
    }
    return std::min(text.size(), lineStart + static_cast<std::size_t>(where.column - 1));
}

Piece pieceOf(const StatementRead& read)
{
    Piece piece{std::string(read.source), read.statement.where.line, read.statement.targets, {}};
    namesIn(read.statement.value, piece.names);
    if (piece.targets.empty())
    {
        piece.targets.push_back("ans");
    }
    return piece;
}

// The statement as the report shows it: on one line, up to its separator.
std::string shown(const std::string& text)
{
    Position end;  // after the statement's last token: a comment before its separator is not shown
    int depth = 0;
    Input input(text);
    Lexer lexer(input);
    for (Token token = lexer.next(); token.kind != TokenKind::End; token = lexer.next())  // its tokens are sound
    {
        depth += token.kind == TokenKind::LeftParen || token.kind == TokenKind::LeftBracket ? 1 : 0;
        depth -= token.kind == TokenKind::RightParen || token.kind == TokenKind::RightBracket ? 1 : 0;
        const bool separates = token.kind == TokenKind::Semicolon || token.kind == TokenKind::Comma ||
                               token.kind == TokenKind::Newline;
        if (depth == 0 && separates)
        {
            break;
        }
        end = lexer.position();
    }
    std::string line = text.substr(0, offsetOf(text, end));
    for (char& c : line)
    {
        c = c == '\n' || c == '\t' ? ' ' : c;
    }
    return line;
}

// ---- one run, in a child --------------------------------------------------------

struct Outcome
{
    bool crashed = false;  // killed by a signal, or gone without its report
    std::string crash;     // how
    int operations = 0;    // fallible operations the statement made
    bool errorReported = false;
    int number = 0;
    std::string message;
    bool resultGiven = false;
    std::vector<std::string> valuesLeft;  // what made each: "hoarding: types::Double(1, 1, false, false)"
    std::vector<std::string> blocksLeft;  // where each was taken: "broken_gateways:1"
    long cHeapKept = 0;                   // bytes, each time it runs
    std::string keptBy;                   // the gateways it calls: "leaky_dup"
    std::vector<trace::Origin> fallible;  // of the clean run
};

// Fields as "length:bytes", so that no message can break the framing.
void put(std::string& out, const std::string& field) { out += std::to_string(field.size()) + ":" + field; }
void put(std::string& out, long number) { put(out, std::to_string(number)); }

void put(std::string& out, const std::vector<std::string>& fields)
{
    put(out, static_cast<long>(fields.size()));
    for (const std::string& field : fields)
    {
        put(out, field);
    }
}

bool take(std::string_view& in, std::string& field)
{
    const std::size_t colon = in.find(':');
    if (colon == std::string_view::npos)
    {
        return false;
    }
    const std::size_t length = std::stoul(std::string(in.substr(0, colon)));
    if (colon + 1 + length > in.size())
    {
        return false;
    }
    field = std::string(in.substr(colon + 1, length));
    in.remove_prefix(colon + 1 + length);
    return true;
}

bool take(std::string_view& in, long& number)
{
    std::string field;
    if (!take(in, field))
    {
        return false;
    }
    number = std::stol(field);
    return true;
}

bool take(std::string_view& in, std::vector<std::string>& fields)
{
    long count = 0;
    if (!take(in, count))
    {
        return false;
    }
    for (long k = 0; k < count; ++k)
    {
        std::string field;
        if (!take(in, field))
        {
            return false;
        }
        fields.push_back(std::move(field));
    }
    return true;
}

std::string encode(const Outcome& outcome)
{
    std::string out;
    put(out, outcome.operations);
    put(out, outcome.errorReported ? 1L : 0L);
    put(out, outcome.number);
    put(out, outcome.message);
    put(out, outcome.resultGiven ? 1L : 0L);
    put(out, outcome.valuesLeft);
    put(out, outcome.blocksLeft);
    put(out, outcome.cHeapKept);
    put(out, outcome.keptBy);
    put(out, static_cast<long>(outcome.fallible.size()));
    for (const trace::Origin& made : outcome.fallible)
    {
        put(out, made.call);
        put(out, made.operation);
    }
    return out;
}

bool decode(std::string_view in, Outcome& outcome)
{
    long operations = 0, error = 0, number = 0, result = 0, count = 0;
    if (!take(in, operations) || !take(in, error) || !take(in, number) || !take(in, outcome.message) ||
        !take(in, result) || !take(in, outcome.valuesLeft) || !take(in, outcome.blocksLeft) ||
        !take(in, outcome.cHeapKept) || !take(in, outcome.keptBy) || !take(in, count))
    {
        return false;
    }
    outcome.operations = static_cast<int>(operations);
    outcome.errorReported = error != 0;
    outcome.number = static_cast<int>(number);
    outcome.resultGiven = result != 0;
    for (long k = 0; k < count; ++k)
    {
        trace::Origin made;
        if (!take(in, made.call) || !take(in, made.operation))
        {
            return false;
        }
        outcome.fallible.push_back(std::move(made));
    }
    return true;
}

// The names that call a gateway as the session stands, neither a variable
// nor a builtin: "leaky_dup", "c_sum or leaky_dup".
std::string gatewaysCalled(const Session& session, const std::vector<std::string>& names)
{
    std::vector<std::string> gateways;
    for (const std::string& name : names)
    {
        if (session.variable(name) == nullptr && findBuiltin(name) == nullptr)
        {
            gateways.push_back(name);
        }
    }
    std::string text;
    for (std::size_t k = 0; k < gateways.size(); ++k)
    {
        text += (k == 0 ? "" : k + 1 == gateways.size() ? " or " : ", ") + gateways[k];
    }
    return text;
}

// Runs the statement with its nth fallible operation failing (0: none) and
// measures what it left: results, values, host-heap blocks, and the C-heap
// bytes it keeps each time. The trace records the run, so that what made
// each value left behind is known.
Outcome runHere(Session& session, std::ostream& shown, const Piece& piece, const std::filesystem::path& directory,
                int fault)
{
    std::vector<api::Value> before;
    for (const std::string& target : piece.targets)
    {
        before.push_back(session.variable(target));
    }
    const unsigned long long values = trace::valuesRecorded();
    const unsigned long long blocks = core::heapTaken();
    core::armStatementFault(fault);
    trace::startRecording();
    Outcome outcome;
    outcome.errorReported = !session.run(piece.text, directory);
    outcome.operations = core::statementOperations();
    core::armStatementFault(0);
    if (outcome.errorReported && session.lastError())
    {
        outcome.number = session.lastError()->number;
        outcome.message = session.lastError()->message;
    }
    for (std::size_t k = 0; k < piece.targets.size(); ++k)
    {
        outcome.resultGiven = outcome.resultGiven || session.variable(piece.targets[k]) != before[k];
        session.setVariable(piece.targets[k], before[k]);  // a result is not left behind
    }
    for (const trace::Origin& made : trace::valuesAliveSince(values))
    {
        outcome.valuesLeft.push_back(made.call.empty() ? "the host outside any gateway call"
                                                       : made.call + ": " + made.operation);
    }
    for (const core::HeapBlock& block : core::heapOutstandingSince(blocks))
    {
        outcome.blocksLeft.push_back(trace::where(block.file, block.line));
    }
    std::vector<trace::Origin> fallible = trace::stopRecording();
    if (fault == 0)
    {
        outcome.fallible = std::move(fallible);
    }
    if (cHeapCounted())
    {
        outcome.cHeapKept = keptEachRun(shown, [&] {
            core::armStatementFault(fault);
            session.run(piece.text, directory);
            core::armStatementFault(0);
            for (std::size_t k = 0; k < piece.targets.size(); ++k)
            {
                session.setVariable(piece.targets[k], before[k]);
            }
        });
        outcome.keptBy = outcome.cHeapKept > 0 ? gatewaysCalled(session, piece.names) : "";
    }
    return outcome;
}

void writeAll(int fd, const std::string& bytes)
{
    for (std::size_t done = 0; done < bytes.size();)
    {
        const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR)
        {
            continue;
        }
        if (written <= 0)
        {
            return;
        }
        done += static_cast<std::size_t>(written);
    }
}

// ---- the step child: bounded in time, and ended with the walk ------------------

using Clock = std::chrono::steady_clock;

constexpr int kEndingSignals[] = {SIGINT, SIGTERM};

// The step child running, for the handler that ends it with the walk.
std::atomic<pid_t> stepChild{0};
static_assert(std::atomic<pid_t>::is_always_lock_free);

sigset_t endingSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kEndingSignals)
    {
        sigaddset(&set, signal);
    }
    return set;
}

// Ends and reaps the step child, then lets the signal end the walk: no step
// is left running without it.
void endWithTheWalk(int signal)
{
    const pid_t child = stepChild.load();
    if (child > 0)
    {
        kill(child, SIGKILL);
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR)
        {
        }
    }
    raise(signal);  // SA_RESETHAND has put its default action back
}

// While a walk runs, a signal that ends it ends its step child first; one
// ignored when the walk began stays ignored.
class EndingSignals
{
public:
    EndingSignals()
    {
        struct sigaction ending = {};
        ending.sa_handler = endWithTheWalk;
        ending.sa_flags = SA_RESETHAND;
        ending.sa_mask = endingSignals();
        for (std::size_t k = 0; k < std::size(kEndingSignals); ++k)
        {
            sigaction(kEndingSignals[k], nullptr, &m_previous[k]);
            if (m_previous[k].sa_handler != SIG_IGN)
            {
                sigaction(kEndingSignals[k], &ending, nullptr);
            }
        }
    }
    ~EndingSignals() { restore(); }
    EndingSignals(const EndingSignals&) = delete;
    EndingSignals& operator=(const EndingSignals&) = delete;

    // As they were before the walk (in a step child, and when the walk ends).
    void restore() const
    {
        for (std::size_t k = 0; k < std::size(kEndingSignals); ++k)
        {
            sigaction(kEndingSignals[k], &m_previous[k], nullptr);
        }
    }

private:
    struct sigaction m_previous[std::size(kEndingSignals)] = {};
};

// Holds the ending signals back while a step child is made or reaped, so
// that their handler never misses a child nor meets one already reaped.
class HeldBack
{
public:
    HeldBack()
    {
        const sigset_t ending = endingSignals();
        pthread_sigmask(SIG_BLOCK, &ending, &m_before);
    }
    ~HeldBack() { letThrough(); }
    HeldBack(const HeldBack&) = delete;
    HeldBack& operator=(const HeldBack&) = delete;

    void letThrough() const { pthread_sigmask(SIG_SETMASK, &m_before, nullptr); }

private:
    sigset_t m_before;
};

struct Walk
{
    Session& session;  // as the script leaves it
    std::ostream& shown;  // by the session
    double stepLimit;  // seconds
    std::ostream& report;
    const EndingSignals& signals;
    long long statements = 0;
    int steps = 0;
    int held = 0;
};

// Appends to received what the child sends through channel until the child
// (process, a pidfd) has ended, or until deadline; false when that passed first.
bool receive(int channel, int process, Clock::time_point deadline, std::string& received)
{
    pollfd watched[] = {{channel, POLLIN, 0}, {process, POLLIN, 0}};
    char buffer[4096];
    for (;;)
    {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        const int ready = poll(watched, std::size(watched), static_cast<int>(std::max<decltype(left)>(left, 0)));
        if (ready < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            return true;  // cannot watch: the wait that follows tells what became of it
        }
        if (watched[0].revents != 0)
        {
            const ssize_t got = read(channel, buffer, sizeof buffer);
            if (got > 0)
            {
                received.append(buffer, static_cast<std::size_t>(got));
            }
            else if (got == 0 || errno != EINTR)
            {
                watched[0].fd = -1;  // all sent: poll looks at it no more
            }
            continue;  // until nothing is left to read
        }
        if (watched[1].revents != 0)
        {
            return true;  // ended, and what it sent is read (a child of its own may hold the pipe open)
        }
        if (ready == 0)
        {
            return false;
        }
    }
}

// Reaps the step child, ended first when end says so; false when it cannot
// be waited for.
bool reap(pid_t child, bool end, int& status)
{
    const HeldBack held;
    if (end)
    {
        kill(child, SIGKILL);
    }
    pid_t got = 0;
    while ((got = waitpid(child, &status, 0)) < 0 && errno == EINTR)
    {
    }
    stepChild = 0;
    return got == child;
}

std::string seconds(double value)
{
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    return std::string(text, error == std::errc{} ? end : text);
}

Outcome runIsolated(Walk& walk, const Piece& piece, const std::filesystem::path& directory, int fault)
{
    Outcome outcome;
    int channel[2];
    if (pipe2(channel, O_CLOEXEC) != 0)
    {
        outcome.crashed = true;
        outcome.crash = std::string("no pipe: ") + std::strerror(errno);
        return outcome;
    }
    std::fflush(nullptr);  // nothing buffered is written twice
    const pid_t parent = getpid();
    pid_t child = 0;
    int forkError = 0;
    {
        const HeldBack held;
        child = fork();
        forkError = errno;
        if (child == 0)
        {
            walk.signals.restore();
            held.letThrough();
            // Whatever ends the walk, SIGKILL included, ends its step too.
            if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent)
            {
                _exit(1);
            }
            close(channel[0]);
            crash::leaveCrashesToTheWalk();
            writeAll(channel[1], encode(runHere(walk.session, walk.shown, piece, directory, fault)));
            _exit(0);
        }
        stepChild = child > 0 ? child : 0;
    }
    close(channel[1]);
    if (child < 0)
    {
        close(channel[0]);
        outcome.crashed = true;
        outcome.crash = std::string("no process: ") + std::strerror(forkError);
        return outcome;
    }
    // By its number: glibc 2.36 declares pidfd_open without C linkage.
    const int process = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    const int watchError = errno;
    std::string received;
    const auto limit = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(walk.stepLimit));
    const bool ended = process >= 0 && receive(channel[0], process, Clock::now() + limit, received);
    close(channel[0]);
    if (process >= 0)
    {
        close(process);
    }
    int status = 0;
    const bool reaped = reap(child, !ended, status);
    outcome.crashed = true;
    if (process < 0)
    {
        outcome.crash = std::string("cannot be watched: ") + std::strerror(watchError);
    }
    else if (!ended)
    {
        outcome.crash = "did not end within " + seconds(walk.stepLimit) + " s";
    }
    else if (!reaped)
    {
        outcome.crash = std::string("no process: ") + std::strerror(errno);
    }
    else if (WIFSIGNALED(status))
    {
        outcome.crash = "crashed (signal " + std::to_string(WTERMSIG(status)) + ", " + strsignal(WTERMSIG(status)) + ")";
    }
    else if (!decode(received, outcome))
    {
        outcome.crash = "ended with status " + std::to_string(WEXITSTATUS(status)) + " before the end of its run";
    }
    else
    {
        outcome.crashed = false;
    }
    return outcome;
}

// ---- the report -------------------------------------------------------------------

std::string reported(const Outcome& outcome)
{
    if (!outcome.errorReported)
    {
        return "no error reported";
    }
    std::string message = outcome.message;
    if (!message.empty() && message.back() == '\n')
    {
        message.pop_back();
    }
    return "error " + std::to_string(outcome.number) + " " + trace::quoted(message);
}

// "a.c:1, a.c:2 (3 times)": each the first time it comes, with how often,
// the first `listed` of them.
std::string grouped(const std::vector<std::string>& items)
{
    std::vector<std::pair<std::string, int>> groups;
    for (const std::string& item : items)
    {
        auto found =
            std::find_if(groups.begin(), groups.end(), [&item](const auto& group) { return group.first == item; });
        if (found == groups.end())
        {
            groups.push_back({item, 1});
        }
        else
        {
            ++found->second;
        }
    }
    std::string text;
    for (std::size_t k = 0; k < groups.size() && k < static_cast<std::size_t>(trace::listed); ++k)
    {
        text += (k == 0 ? "" : ", ") + groups[k].first +
                (groups[k].second > 1 ? " (" + std::to_string(groups[k].second) + " times)" : "");
    }
    return groups.size() > static_cast<std::size_t>(trace::listed) ? text + ", ..." : text;
}

// What went wrong in a run with its nth operation failing (0: the clean
// run); empty when it held.
std::vector<std::string> breaches(const Outcome& outcome, int fault)
{
    if (outcome.crashed)
    {
        return {outcome.crash};
    }
    std::vector<std::string> found;
    if (outcome.operations < fault)
    {
        found.push_back("the operation was not reached again");
    }
    if (fault > 0 && outcome.resultGiven)
    {
        found.push_back("a result given although the operation failed");
    }
    if (!outcome.valuesLeft.empty())
    {
        found.push_back(trace::counted(static_cast<long long>(outcome.valuesLeft.size()), "value", "values") +
                        " left behind, made by " + grouped(outcome.valuesLeft));
    }
    if (!outcome.blocksLeft.empty())
    {
        found.push_back(trace::counted(static_cast<long long>(outcome.blocksLeft.size()), "host-heap block",
                                       "host-heap blocks") +
                        " left behind, taken at " + grouped(outcome.blocksLeft));
    }
    if (outcome.cHeapKept > 0)
    {
        found.push_back(trace::counted(outcome.cHeapKept, "C-heap byte", "C-heap bytes") +
                        " left behind each time it runs" +
                        (outcome.keptBy.empty() ? "" : ", taken by " + outcome.keptBy));
    }
    if (outcome.errorReported && outcome.number == errors::ContractError)
    {
        found.push_back("the gateway broke its contract");
    }
    return found;
}

std::string cleanRun(const Outcome& outcome)
{
    if (outcome.errorReported)
    {
        return reported(outcome);
    }
    return outcome.resultGiven ? "a result" : "no result";
}

void walkStatement(Walk& walk, const Piece& piece, const std::filesystem::path& directory)
{
    std::ostream& report = walk.report;
    ++walk.statements;
    const Outcome clean = runIsolated(walk, piece, directory, 0);
    report << "line " << piece.line << ": " << shown(piece.text) << ": ";
    if (clean.crashed)
    {
        report << "clean run " << clean.crash << std::endl;
        ++walk.steps;
        return;  // the session goes on without it, as it cannot run here
    }
    const std::vector<std::string> cleanBreaches = breaches(clean, 0);
    report << trace::counted(clean.operations, "fallible operation", "fallible operations") << "; clean run"
           << (cleanBreaches.empty() ? ": " : " BREACH: ") << cleanRun(clean);
    for (const std::string& breach : cleanBreaches)
    {
        report << "; " << breach;
    }
    report << std::endl;
    walk.steps += cleanBreaches.empty() ? 0 : 1;  // a step breached, as a clean run that crashes is
    for (int fault = 1; fault <= clean.operations; ++fault)
    {
        const Outcome step = runIsolated(walk, piece, directory, fault);
        const trace::Origin* made =
            static_cast<std::size_t>(fault) <= clean.fallible.size() ? &clean.fallible[fault - 1] : nullptr;
        const std::vector<std::string> found = breaches(step, fault);
        const bool held = !step.crashed && step.errorReported && found.empty();
        report << "  " << fault << "/" << clean.operations << (held ? " held: " : " BREACH: ")
               << (made != nullptr ? made->call + ": " + made->operation : std::string("an operation")) << " failed";
        if (!step.crashed)
        {
            report << "; " << reported(step);
        }
        for (const std::string& breach : found)
        {
            report << "; " << breach;
        }
        report << std::endl;  // each step shown as it ends, and kept if the walk is ended
        ++walk.steps;
        walk.held += held ? 1 : 0;
    }
    walk.session.run(piece.text, directory);  // on to the next statement, as a script would be
}

}  // namespace

bool faultWalk(const std::function<bool(Session& reader)>& read, double stepLimit, std::ostream& report,
               std::ostream& err)
{
    if (!cHeapCounted())
    {
        err << gettext(cHeapUnwatched);
    }
    std::ostringstream sink;
    Session session(sink, sink);
    const EndingSignals signals;
    Walk walk{session, sink, stepLimit, report, signals};
    // The report is flushed before an error of the reading is shown, so that
    // each error stands where it was met.
    Session reader(report, err);
    reader.handStatementsTo([&walk, &sink](const StatementRead& statement) {
        walkStatement(walk, pieceOf(statement), statement.directory);
        sink.str("");
    });
    if (!read(reader))
    {
        return false;
    }
    const int breached = walk.steps - walk.held;
    report << "fault walk: " << trace::counted(walk.statements, "statement", "statements") << ", "
           << trace::counted(walk.steps, "step", "steps") << ", " << walk.held << " held, " << breached
           << " breached\n";
    report.flush();
    return breached == 0;
}

}  // namespace kal::interp
