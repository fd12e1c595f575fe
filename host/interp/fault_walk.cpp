// The fault walk. The parent keeps the session as a script would leave it;
// each run of a statement, clean or faulty, is a forked child that sends
// back what it saw through a pipe.
#include "interp/fault_walk.hxx"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "ast/live_values.hxx"
#include "core/core.hxx"
#include "core/trace.hxx"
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
};

// Where positions met in order stand in source, each found from the one
// before, so that a long script is crossed once, not once per statement.
class Offsets
{
public:
    explicit Offsets(std::string_view source) : m_source(source) {}

    std::size_t of(Position where)
    {
        while (m_line < where.line && m_lineStart < m_source.size())
        {
            const std::size_t feed = m_source.find('\n', m_lineStart);
            m_lineStart = feed == std::string_view::npos ? m_source.size() : feed + 1;
            ++m_line;
        }
        return std::min(m_source.size(), m_lineStart + static_cast<std::size_t>(where.column - 1));
    }

private:
    std::string_view m_source;
    std::size_t m_lineStart = 0;  // of line m_line
    int m_line = 1;
};

std::size_t offsetOf(std::string_view source, Position where) { return Offsets(source).of(where); }

// Every statement of source; throws ParseError at the first syntax error.
std::vector<Statement> statementsOf(std::string_view source)
{
    Input input(source);
    Parser parser(input);
    std::vector<Statement> program;
    while (std::optional<Statement> statement = parser.next())
    {
        program.push_back(std::move(*statement));
    }
    return program;
}

std::vector<Piece> pieces(std::string_view source, const std::vector<Statement>& program)
{
    std::vector<Piece> result;
    Offsets offsets(source);
    std::size_t from = program.empty() ? 0 : offsets.of(program[0].where);
    for (std::size_t k = 0; k < program.size(); ++k)
    {
        const std::size_t to = k + 1 < program.size() ? offsets.of(program[k + 1].where) : source.size();
        std::vector<std::string> targets = program[k].targets;
        if (targets.empty())
        {
            targets.push_back("ans");
        }
        result.push_back({std::string(source.substr(from, to - from)), program[k].where.line, targets});
        from = to;
    }
    return result;
}

// The statement as the report shows it: on one line, up to its separator.
std::string shown(const std::string& text)
{
    std::size_t end = text.size();
    int depth = 0;
    Input input(text);
    Lexer lexer(input);
    for (Token token = lexer.next();; token = lexer.next())  // the statement parsed: its tokens are sound
    {
        depth += token.kind == TokenKind::LeftParen || token.kind == TokenKind::LeftBracket ? 1 : 0;
        depth -= token.kind == TokenKind::RightParen || token.kind == TokenKind::RightBracket ? 1 : 0;
        const bool separates = token.kind == TokenKind::Semicolon || token.kind == TokenKind::Comma ||
                               token.kind == TokenKind::Newline || token.kind == TokenKind::End;
        if ((depth == 0 && separates) || token.kind == TokenKind::End)
        {
            end = std::min(end, offsetOf(text, token.where));
            break;
        }
    }
    std::string line = text.substr(0, end);
    for (char& c : line)
    {
        c = c == '\n' || c == '\t' ? ' ' : c;
    }
    while (!line.empty() && line.back() == ' ')
    {
        line.pop_back();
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
    long valuesLeft = 0;
    long blocksLeft = 0;
    std::vector<trace::Fallible> fallible;  // of the clean run
};

// Fields as "length:bytes", so that no message can break the framing.
void put(std::string& out, const std::string& field) { out += std::to_string(field.size()) + ":" + field; }
void put(std::string& out, long number) { put(out, std::to_string(number)); }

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
    put(out, static_cast<long>(outcome.fallible.size()));
    for (const trace::Fallible& made : outcome.fallible)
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
        !take(in, result) || !take(in, outcome.valuesLeft) || !take(in, outcome.blocksLeft) || !take(in, count))
    {
        return false;
    }
    outcome.operations = static_cast<int>(operations);
    outcome.errorReported = error != 0;
    outcome.number = static_cast<int>(number);
    outcome.resultGiven = result != 0;
    for (long k = 0; k < count; ++k)
    {
        trace::Fallible made;
        if (!take(in, made.call) || !take(in, made.operation))
        {
            return false;
        }
        outcome.fallible.push_back(std::move(made));
    }
    return true;
}

// Runs the statement with its nth fallible operation failing (0: none) and
// measures what it left: results, values, host-heap blocks.
Outcome runHere(Session& session, const Piece& piece, const std::filesystem::path& directory, int fault)
{
    std::vector<api::Value> before;
    for (const std::string& target : piece.targets)
    {
        before.push_back(session.variable(target));
    }
    const long values = ast::liveValues();
    const std::size_t blocks = core::heapOutstanding();
    core::armStatementFault(fault);
    if (fault == 0)
    {
        trace::startRecording();
    }
    Outcome outcome;
    outcome.errorReported = !session.run(piece.text, directory);
    outcome.operations = core::statementOperations();
    core::armStatementFault(0);
    if (fault == 0)
    {
        outcome.fallible = trace::stopRecording();
    }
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
    outcome.valuesLeft = ast::liveValues() - values;
    outcome.blocksLeft = static_cast<long>(core::heapOutstanding()) - static_cast<long>(blocks);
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

Outcome runIsolated(Session& session, const Piece& piece, const std::filesystem::path& directory, int fault)
{
    Outcome outcome;
    int channel[2];
    if (pipe(channel) != 0)
    {
        outcome.crashed = true;
        outcome.crash = std::string("no pipe: ") + std::strerror(errno);
        return outcome;
    }
    std::fflush(nullptr);  // nothing buffered is written twice
    const pid_t child = fork();
    if (child == 0)
    {
        close(channel[0]);
        writeAll(channel[1], encode(runHere(session, piece, directory, fault)));
        _exit(0);
    }
    close(channel[1]);
    std::string received;
    char buffer[4096];
    for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) != 0;)
    {
        if (got < 0 && errno == EINTR)
        {
            continue;
        }
        if (got < 0)
        {
            break;
        }
        received.append(buffer, static_cast<std::size_t>(got));
    }
    close(channel[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
    {
        outcome.crashed = true;
        outcome.crash = std::string("no process: ") + std::strerror(errno);
    }
    else if (WIFSIGNALED(status))
    {
        outcome.crashed = true;
        outcome.crash = "crashed (signal " + std::to_string(WTERMSIG(status)) + ", " + strsignal(WTERMSIG(status)) + ")";
    }
    else if (!decode(received, outcome))
    {
        outcome.crashed = true;
        outcome.crash = "ended with status " + std::to_string(WEXITSTATUS(status)) + " before the end of its run";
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

// What went wrong in a step; empty when it held.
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
    if (outcome.resultGiven)
    {
        found.push_back("a result given although the operation failed");
    }
    if (outcome.valuesLeft > 0)
    {
        found.push_back(trace::counted(outcome.valuesLeft, "value", "values") + " left behind");
    }
    if (outcome.blocksLeft > 0)
    {
        found.push_back(trace::counted(outcome.blocksLeft, "host-heap block", "host-heap blocks") + " left behind");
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

struct Tally
{
    int steps = 0;
    int held = 0;
};

void walkStatement(Session& session, const Piece& piece, const std::filesystem::path& directory,
                   std::ostream& report, Tally& tally)
{
    const Outcome clean = runIsolated(session, piece, directory, 0);
    report << "line " << piece.line << ": " << shown(piece.text) << ": ";
    if (clean.crashed)
    {
        report << "clean run " << clean.crash << "\n";
        ++tally.steps;
        return;  // the session goes on without it, as it cannot run here
    }
    report << trace::counted(clean.operations, "fallible operation", "fallible operations") << "; clean run: "
           << cleanRun(clean) << "\n";
    for (int fault = 1; fault <= clean.operations; ++fault)
    {
        const Outcome step = runIsolated(session, piece, directory, fault);
        const trace::Fallible* made =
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
        report << "\n";
        ++tally.steps;
        tally.held += held ? 1 : 0;
    }
    session.run(piece.text, directory);  // on to the next statement, as a script would be
}

}  // namespace

bool faultWalk(std::string_view source, const std::filesystem::path& directory, std::ostream& report)
{
    std::ostringstream sink;
    std::vector<Statement> program;
    try
    {
        program = statementsOf(source);
    }
    catch (const ParseError&)
    {
        Session(sink, report).run(source, directory);  // reports the syntax error as a script run would
        return false;
    }
    Session session(sink, sink);
    const std::vector<Piece> statements = pieces(source, program);
    Tally tally;
    for (const Piece& piece : statements)
    {
        walkStatement(session, piece, directory, report, tally);
        sink.str("");
    }
    const int breached = tally.steps - tally.held;
    report << "fault walk: " << trace::counted(static_cast<long long>(statements.size()), "statement", "statements")
           << ", " << trace::counted(tally.steps, "step", "steps") << ", " << tally.held << " held, " << breached
           << " breached\n";
    report.flush();
    return breached == 0;
}

}  // namespace kal::interp
