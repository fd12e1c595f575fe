// One interpreter session: its variables, the values it shows on out and the
// errors it reports on err.
#ifndef KALORIX_INTERP_SESSION_HXX
#define KALORIX_INTERP_SESSION_HXX

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "api/invoke.hxx"
#include "context.hxx"
#include "core/core.hxx"
#include "output_stream/error_slot.hxx"

namespace kal::interp
{

struct BuiltinEntry;
struct Expr;
struct Statement;
class Input;

// A statement as a run reads it, for a session that hands its statements on
// instead of running them (the fault walk's).
struct StatementRead
{
    const Statement& statement;
    std::string_view source;  // its bytes, from its first token through its separator
    const std::filesystem::path& directory;  // where its relative paths resolve
};

// The working directory, read once: kalorix never changes it.
const std::filesystem::path& workingDirectory();

// Runs the toolboxes' loaders in a session of their own, so that the user's
// starts clean of what they leave behind: their variables, the trace as they
// switched it (set back to trace), a fault they armed. The functions they
// registered and the domains they bound stay. False when one failed.
bool loadToolboxes(const std::vector<std::filesystem::path>& loaders, bool trace, std::ostream& out,
                   std::ostream& err);

class Session
{
public:
    Session(std::ostream& out, std::ostream& err);
    ~Session();

    // Reads and runs source a statement at a time; false if an error was
    // reported. directory: where relative paths of link/bindtextdomain resolve.
    // Without keepGoing the first error ends the run. firstLine: the line
    // source starts on, for the places its syntax errors name.
    bool run(std::string_view source, const std::filesystem::path& directory = workingDirectory(),
             bool keepGoing = false, int firstLine = 1);
    // Runs a script file, read a block at a time; its relative paths resolve
    // against its folder, and each error says where: "  at FILE:LINE", FILE
    // as given.
    bool runFile(const std::filesystem::path& file, bool keepGoing = false);
    // Likewise the script file already open as fd, which is read to its end
    // and not closed here: a pipe or a terminal is read from its one open.
    bool runOpenFile(int fd, const std::filesystem::path& file, bool keepGoing = false);
    // Likewise the script on standard input, "-" in error locations; its
    // relative paths resolve against the working directory.
    bool runStandardInput(bool keepGoing = false);

    // From now on each statement read is handed to walker instead of being
    // run; the reading stays a run's, each error of it reported as a run
    // reports it.
    void handStatementsTo(std::function<void(const StatementRead&)> walker);

    // The last error reported, as reported (number, message with its line feed).
    const std::optional<kal::output::Error>& lastError() const;

    // The host heap blocks taken while this session ran its statements.
    const kal::core::HeapAccount& heap() const;

    // Null when unset.
    kal::api::Value variable(const std::string& name) const;
    void setVariable(const std::string& name, kal::api::Value value);
    std::vector<std::string> variableNames() const;

private:
    // name: the script's, for error locations; null for none.
    bool runInput(Input& input, const std::string* name, const std::filesystem::path& directory, bool keepGoing,
                  int firstLine = 1);
    // A statement runs once: the bytes of its string literals move into
    // their values.
    void execute(Statement& statement);
    // The variable of that name, made null when there is none: looked for
    // first, since most assignments are to a variable already there.
    api::Value& variableSlot(const std::string& name);
    // The results of the call or value expr gives, in the results room of
    // the depth it is evaluated at, which the caller empties (ResultsTaken).
    std::vector<api::Value>& produce(Expr& expr, int nout, bool valueNeeded);
    // The variable that expr, a name or a call, names, checked to give nout
    // values; null when it names none.
    const api::Value* variableCalled(const Expr& expr, int nout);
    // expr names no variable.
    std::vector<api::Value>& callFunction(Expr& expr, int nout, bool valueNeeded);
    api::Value evaluate(Expr& expr);
    api::Value matrix(Expr& expr);
    // line: where in the script being run, when it has a name.
    void report(int number, const std::string& message, int line);
    // What a name that is no variable calls: a builtin, else what the
    // registry holds under the name's wide form (no lookup when not UTF-8).
    // Worked out once per name; the lookup holds the function last found
    // until the name is called again or the session ends.
    struct Callee
    {
        const BuiltinEntry* builtin = nullptr;
        std::optional<symbol::Context::Lookup> lookup;
    };
    Callee& callee(const std::string& name);
    // The arguments of the call under way at a depth, and the results of
    // the last call made at it, each keeping its room from call to call.
    struct CallRoom
    {
        std::vector<api::Value> args;
        std::vector<api::Value> results;
    };
    CallRoom& callRoom(std::size_t depth);
    class CallDepth;
    // Empties results when it goes, so that no value is held past its use.
    class ResultsTaken
    {
    public:
        explicit ResultsTaken(std::vector<api::Value>& results) : m_results(results) {}
        ~ResultsTaken();
        ResultsTaken(const ResultsTaken&) = delete;
        ResultsTaken& operator=(const ResultsTaken&) = delete;

    private:
        std::vector<api::Value>& m_results;
    };

    std::ostream& m_out;
    std::ostream& m_err;
    std::unordered_map<std::string, api::Value> m_variables;
    std::optional<kal::output::Error> m_lastError;
    const std::filesystem::path* m_directory = nullptr;  // of the script being run
    const std::string* m_script = nullptr;                // its name, when errors say where
    int m_line = 0;                                       // of the call under way
    kal::core::HeapAccount m_heap;
    std::unordered_map<std::string, Callee> m_callees;
    std::deque<CallRoom> m_callRooms;  // by depth
    std::size_t m_callDepth = 0;
    std::function<void(const StatementRead&)> m_walker;
    std::unique_ptr<Statement> m_statement;  // kept between runs with its room
};

}  // namespace kal::interp

#endif
