// Running statements. Values are shared, never copied: a variable, an
// argument and a result may all be the same object, which is safe because
// neither the host nor a gateway changes a value once it is made.
#include "interp/session.hxx"

#include <fcntl.h>
#include <libintl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "ast/value_as.hxx"
#include "context.hxx"
#include "descriptor.hxx"
#include "core/trace.hxx"
#include "interp/builtins.hxx"
#include "interp/crash_place.hxx"
#include "interp/display.hxx"
#include "interp/freed_memory.hxx"
#include "interp/interrupt.hxx"
#include "interp/messages.hxx"
#include "interp/parser.hxx"

namespace kal::interp
{
namespace
{

using api::Value;

// The most room a statement keeps from one run to the next: far more than a
// statement typed or called in a loop takes.
constexpr std::size_t kKeptStatementRoom = 64 * 1024;

enum class ElementKind
{
    Double,
    Bool,
    String,
    Other
};

ElementKind kindOf(const types::InternalType& value)
{
    return value.isDouble() ? ElementKind::Double
           : value.isBool() ? ElementKind::Bool
           : value.isString() ? ElementKind::String
                              : ElementKind::Other;
}

const char* kindName(ElementKind kind)
{
    switch (kind)
    {
    case ElementKind::Double: return "double";
    case ElementKind::Bool: return "boolean";
    case ElementKind::String: return "string";
    case ElementKind::Other: break;
    }
    return "unknown";
}

// A matrix being filled, of its first element's kind, stored column after
// column. Its elements are counted from 0, row after row.
struct MatrixResult
{
    MatrixResult(int height, int width) : rows(height), cols(width) {}

    int rows;
    int cols;
    ElementKind kind = ElementKind::Other;
    std::shared_ptr<types::Double> doubles;  // the one of its kind, once started
    std::shared_ptr<types::Bool> bools;
    std::shared_ptr<types::String> strings;

    int row(std::size_t element) const { return static_cast<int>(element / static_cast<std::size_t>(cols)); }
    int column(std::size_t element) const { return static_cast<int>(element % static_cast<std::size_t>(cols)); }
    std::size_t at(std::size_t element) const
    {
        return static_cast<std::size_t>(column(element)) * static_cast<std::size_t>(rows) +
               static_cast<std::size_t>(row(element));
    }
};

// Makes it of the first element's kind; false for a kind no matrix holds.
bool start(MatrixResult& result, ElementKind kind)
{
    result.kind = kind;
    switch (kind)
    {
    case ElementKind::Double: result.doubles = std::make_shared<types::Double>(result.rows, result.cols); break;
    case ElementKind::Bool: result.bools = std::make_shared<types::Bool>(result.rows, result.cols); break;
    case ElementKind::String: result.strings = std::make_shared<types::String>(result.rows, result.cols); break;
    case ElementKind::Other: return false;
    }
    return true;
}

// False, placing nothing, when value is not of the matrix's kind.
bool place(MatrixResult& result, std::size_t element, const types::InternalType& value)
{
    const ElementKind kind = kindOf(value);
    if (element == 0 ? !start(result, kind) : kind != result.kind)
    {
        return false;
    }
    const std::size_t i = result.at(element);
    if (kind == ElementKind::Bool)
    {
        result.bools->get()[i] = static_cast<const types::Bool&>(value).get()[0];
        return true;
    }
    if (kind == ElementKind::String)
    {
        result.strings->get()[i] = static_cast<const types::String&>(value).get()[0];
        return true;
    }
    const auto& d = static_cast<const types::Double&>(value);
    if (d.isComplex() && !result.doubles->isComplex())
    {
        // The first complex element makes the whole matrix complex, every
        // imaginary part zero until an element sets its own.
        auto complex = std::make_shared<types::Double>(result.rows, result.cols, true, true);
        std::copy_n(result.doubles->get(), result.doubles->getSize(), complex->get());
        result.doubles = std::move(complex);
    }
    result.doubles->get()[i] = d.get()[0];
    if (d.isComplex())
    {
        result.doubles->getImg()[i] = d.getImg()[0];
    }
    return true;
}

// The number literals, into the places the other elements leave.
void placeNumbers(MatrixResult& result, const Expr& matrix)
{
    const double* number = matrix.numbers.data();
    auto other = matrix.args.begin();
    double* const re = result.doubles->get();
    const auto rows = static_cast<std::size_t>(result.rows);
    std::size_t element = 0;
    for (std::size_t r = 0; r < rows; ++r)
    {
        for (std::size_t c = 0; c < static_cast<std::size_t>(result.cols); ++c, ++element)
        {
            if (other != matrix.args.end() && other->element == element)
            {
                ++other;
                continue;
            }
            re[c * rows + r] = *number++;
        }
    }
}

}  // namespace

bool loadToolboxes(const std::vector<std::filesystem::path>& loaders, bool trace, std::ostream& out,
                   std::ostream& err)
{
    bool loaded = true;
    {
        Session session(out, err);
        for (auto loader = loaders.begin(); loaded && loader != loaders.end(); ++loader)
        {
            loaded = session.runFile(*loader);
        }
    }
    kal::trace::setPrinting(trace);
    kal::core::armFault(0);
    return loaded;
}

const std::filesystem::path& workingDirectory()
{
    static const std::filesystem::path directory = [] {
        std::error_code error;
        std::filesystem::path here = std::filesystem::current_path(error);
        return error ? std::filesystem::path(".") : here;
    }();
    return directory;
}

Session::Session(std::ostream& out, std::ostream& err) : m_out(out), m_err(err) {}

Session::~Session() = default;

bool Session::run(std::string_view source, const std::filesystem::path& directory, bool keepGoing, int firstLine)
{
    Input input(source);
    return runInput(input, nullptr, directory, keepGoing, firstLine);
}

bool Session::runFile(const std::filesystem::path& file, bool keepGoing)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        report(GeneralError, format(gettext("Cannot read %s: %s\n"), file.c_str(), std::strerror(errno)), 0);
        return false;
    }
    const Descriptor closing(fd);
    return runOpenFile(fd, file, keepGoing);
}

bool Session::runOpenFile(int fd, const std::filesystem::path& file, bool keepGoing)
{
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::absolute(file, error).parent_path();
    Input input(fd);
    const std::string name = file.string();
    return runInput(input, &name, error ? workingDirectory() : folder, keepGoing);
}

bool Session::runStandardInput(bool keepGoing)
{
    Input input(STDIN_FILENO);
    const std::string name = "-";
    return runInput(input, &name, workingDirectory(), keepGoing);
}

bool Session::runInput(Input& input, const std::string* name, const std::filesystem::path& directory, bool keepGoing,
                       int firstLine)
{
    m_directory = &directory;
    m_script = name;
    Parser parser(input, firstLine);
    // One for all the statements of all runs, its room made once; a run
    // within a run makes one of its own.
    std::unique_ptr<Statement> held = m_statement ? std::move(m_statement) : std::make_unique<Statement>();
    Statement& statement = *held;
    std::string source;   // each statement's own bytes, for a walker
    parser.record(m_walker ? &source : nullptr);
    bool clean = true;
    for (bool first = true;; first = false)
    {
        if (!first)
        {
            keepOrGiveBackFreedMemory();  // what the statement before freed, failed or not
        }
        bool reading = true;
        try
        {
            if (!parser.next(statement))
            {
                break;
            }
            reading = false;
            m_line = statement.where.line;
            stopIfInterrupted();
            if (m_walker)
            {
                m_walker({statement, source, directory});
            }
            else
            {
                execute(statement);
            }
            continue;
        }
        catch (const Interrupted& stop)
        {
            report(stop.number, stop.message, m_line);
            clean = false;
            break;  // even when going on after errors: the user asked to stop
        }
        catch (const ParseError& error)
        {
            report(SyntaxError,
                   format(gettext("line %d, column %d: %s\n"), error.where.line, error.where.column,
                          error.message.c_str()),
                   error.where.line);
        }
        catch (const ScriptError& error)
        {
            report(error.number, error.message, m_line);
        }
        catch (const InputError& error)
        {
            report(GeneralError,
                   format(gettext("Cannot read %s: %s\n"), name != nullptr ? name->c_str() : "",
                          std::strerror(error.error)),
                   parser.position().line);
        }
        catch (const std::bad_alloc&)
        {
            report(GeneralError, gettext("Not enough memory.\n"), reading ? parser.position().line : m_line);
        }
        catch (const std::exception& error)
        {
            report(GeneralError, format(gettext("Internal error: %s\n"), error.what()), m_line);
        }
        clean = false;
        if (!keepGoing)
        {
            break;
        }
    }
    parser.record(nullptr);
    m_directory = nullptr;
    m_script = nullptr;
    // Kept for the next run unless a long literal made it large: that room
    // goes with the run, as the values it made may go.
    if (held->value.room() <= kKeptStatementRoom)
    {
        m_statement = std::move(held);
    }
    return clean;
}

void Session::handStatementsTo(std::function<void(const StatementRead&)> walker) { m_walker = std::move(walker); }

const std::optional<kal::output::Error>& Session::lastError() const { return m_lastError; }

const kal::core::HeapAccount& Session::heap() const { return m_heap; }

Value Session::variable(const std::string& name) const
{
    auto found = m_variables.find(name);
    return found == m_variables.end() ? nullptr : found->second;
}

void Session::setVariable(const std::string& name, Value value)
{
    if (value == nullptr)
    {
        m_variables.erase(name);
        return;
    }
    variableSlot(name) = std::move(value);
}

Value& Session::variableSlot(const std::string& name)
{
    const auto found = m_variables.find(name);
    return found != m_variables.end() ? found->second : m_variables[name];
}

std::vector<std::string> Session::variableNames() const
{
    std::vector<std::string> names;
    for (const auto& entry : m_variables)
    {
        names.push_back(entry.first);
    }
    return names;
}

void Session::report(int number, const std::string& message, int line)
{
    m_out.flush();  // what was shown before the error comes first on a shared terminal
    std::string_view text = message;
    if (!text.empty() && text.back() == '\n')
    {
        text.remove_suffix(1);
    }
    m_err << "error " << number << ": " << text << '\n';
    if (m_script != nullptr)
    {
        m_err << "  at " << *m_script << ':' << line << '\n';
    }
    m_err.flush();
    m_lastError = output::Error{number, message};
}

void Session::execute(Statement& statement)
{
    core::HeapScope heapScope(m_heap);
    const int nout = statement.bracketed ? static_cast<int>(statement.targets.size()) : 1;
    std::vector<Value>& results = produce(statement.value, nout, !statement.targets.empty());
    const ResultsTaken taken(results);
    if (statement.targets.empty())
    {
        if (results.empty())
        {
            return;  // disp(x), link(...): nothing to keep
        }
        static const std::string ansName = "ans";
        Value& ans = variableSlot(ansName);
        ans = std::move(results[0]);
        if (statement.show)
        {
            show(m_out, "ans", *ans);
        }
        return;
    }
    if (results.size() != statement.targets.size())
    {
        fail(GeneralError, format(gettext("%s gives %d value(s), not %d.\n"), statement.value.name.c_str(),
                                  static_cast<int>(results.size()), nout));
    }
    for (std::size_t i = 0; i < results.size(); ++i)
    {
        // Kept whole when they are shown below, else handed over.
        variableSlot(statement.targets[i]) = statement.show ? results[i] : std::move(results[i]);
    }
    if (statement.show)
    {
        for (std::size_t i = 0; i < results.size(); ++i)
        {
            show(m_out, statement.targets[i], *results[i]);
        }
    }
}

std::vector<Value>& Session::produce(Expr& expr, int nout, bool valueNeeded)
{
    if (expr.kind == Expr::Kind::Name || expr.kind == Expr::Kind::Call)
    {
        if (const Value* variable = variableCalled(expr, nout))
        {
            std::vector<Value>& results = callRoom(m_callDepth).results;
            results.push_back(*variable);
            return results;
        }
        return callFunction(expr, nout, valueNeeded);
    }
    if (nout != 1)
    {
        fail(GeneralError, format(gettext("Only a function call gives several values; this gives 1, not %d.\n"), nout));
    }
    Value value = evaluate(expr);
    std::vector<Value>& results = callRoom(m_callDepth).results;
    results.push_back(std::move(value));
    return results;
}

Session::Callee& Session::callee(const std::string& name)
{
    auto found = m_callees.find(name);
    if (found == m_callees.end())
    {
        Callee made{findBuiltin(name), std::nullopt};
        if (made.builtin == nullptr)
        {
            if (std::optional<std::wstring> key = widen(name))
            {
                made.lookup.emplace(std::move(*key));
            }
        }
        found = m_callees.emplace(name, std::move(made)).first;
    }
    return found->second;
}

Session::CallRoom& Session::callRoom(std::size_t depth)
{
    if (depth == m_callRooms.size())
    {
        m_callRooms.emplace_back();  // the rooms before it stay in place
    }
    return m_callRooms[depth];
}

// The room of a call under way, at the depth after its caller's.
class Session::CallDepth
{
public:
    explicit CallDepth(Session& session) : m_session(session), m_room(session.callRoom(session.m_callDepth))
    {
        ++session.m_callDepth;
    }
    ~CallDepth()
    {
        m_room.args.clear();  // the arguments go when the call ends, the room stays
        --m_session.m_callDepth;
    }
    CallDepth(const CallDepth&) = delete;
    CallDepth& operator=(const CallDepth&) = delete;
    CallRoom& callRoom() { return m_room; }

private:
    Session& m_session;
    CallRoom& m_room;
};

Session::ResultsTaken::~ResultsTaken() { m_results.clear(); }

const Value* Session::variableCalled(const Expr& expr, int nout)
{
    const std::string& name = expr.name;
    m_line = expr.where.line;
    const auto found = m_variables.find(name);
    if (found == m_variables.end())
    {
        return nullptr;
    }
    if (expr.kind == Expr::Kind::Call)
    {
        fail(GeneralError, format(gettext("%s is a variable, not a function: it cannot be called.\n"), name.c_str()));
    }
    if (nout != 1)
    {
        fail(GeneralError, format(gettext("%s is a variable: it gives 1 value, not %d.\n"), name.c_str(), nout));
    }
    return &found->second;
}

std::vector<Value>& Session::callFunction(Expr& expr, int nout, bool valueNeeded)
{
    const std::string& name = expr.name;
    Callee& target = callee(name);  // stays put: the map's elements do not move
    const BuiltinEntry* builtin = target.builtin;
    const auto undefined = [&] {
        fail(UndefinedName, format(gettext("Undefined variable or function: %s.\n"), name.c_str()));
    };
    if (builtin == nullptr && (!target.lookup || target.lookup->get() == nullptr))
    {
        undefined();
    }
    if (builtin != nullptr && !builtin->givesValue && valueNeeded)
    {
        fail(GeneralError, format(gettext("%s gives no value.\n"), name.c_str()));
    }

    CallDepth depth(*this);
    std::vector<Value>& args = depth.callRoom().args;
    for (Expr& arg : expr.args)
    {
        args.push_back(evaluate(arg));
    }
    // Filled once nothing can fail any more, and handed to the caller, which
    // empties it.
    std::vector<Value>& results = depth.callRoom().results;

    m_line = expr.where.line;  // an argument's call may have moved it
    if (builtin != nullptr)
    {
        CallSite site{m_out, m_err, *m_directory};
        std::vector<Value> given = builtin->function(name, args, nout, site);
        stopIfInterrupted();  // as after a gateway call: a built-in too may take long
        results.insert(results.end(), std::make_move_iterator(given.begin()), std::make_move_iterator(given.end()));
        return results;
    }
    // Looked up again now: an argument may have changed the registry, or
    // called this name and so let go of what the lookup held before. Nothing
    // refreshes the lookup again until invoke returns (a gateway cannot call
    // back into the session), so the function lives for the whole call.
    const types::Function* function = target.lookup->get();
    if (function == nullptr)
    {
        undefined();
    }
    stopIfInterrupted();
    api::CallResult result = [&] {
        const crash::CallUnderWay underWay(name, m_script, m_line);  // what a crash in it names
        return api::invoke(*function, name, args, nout);
    }();
    stopIfInterrupted();
    if (result.error)
    {
        fail(result.error->number, std::move(result.error->message));
    }
    if (result.outputs.size() != static_cast<std::size_t>(nout))
    {
        fail(GeneralError, format(gettext("%s gives %d value(s), not %d.\n"), name.c_str(),
                                  static_cast<int>(result.outputs.size()), nout));
    }
    for (std::size_t i = 0; i < result.outputs.size(); ++i)
    {
        if (result.outputs[i] == nullptr)
        {
            fail(GeneralError,
                 format(gettext("%s gave no value for output #%d.\n"), name.c_str(), static_cast<int>(i) + 1));
        }
    }
    results.reserve(result.outputs.size());  // all of them or none, should memory run out
    for (Value& output : result.outputs)
    {
        results.push_back(std::move(output));
    }
    return results;
}

Value Session::evaluate(Expr& expr)
{
    switch (expr.kind)
    {
    case Expr::Kind::Number:
        return std::make_shared<types::Double>(expr.number);
    case Expr::Kind::String:
    {
        auto value = std::make_shared<types::String>(1, 1);
        value->get()[0] = std::move(expr.text);  // the bytes move once, token to value
        return value;
    }
    case Expr::Kind::Name:
    case Expr::Kind::Call:
    {
        if (const Value* variable = variableCalled(expr, 1))
        {
            return *variable;
        }
        std::vector<Value>& results = callFunction(expr, 1, true);
        const ResultsTaken taken(results);
        if (results.empty())
        {
            fail(GeneralError, format(gettext("%s gives no value.\n"), expr.name.c_str()));
        }
        return std::move(results[0]);
    }
    case Expr::Kind::Matrix:
        return matrix(expr);
    }
    return nullptr;
}

// Elements are evaluated in the order written, row after row, and written
// straight into the result. The number literals go in last: they cannot fail
// once the matrix is of doubles, and before that the first of them fails.
Value Session::matrix(Expr& expr)
{
    MatrixResult result(expr.rows, expr.cols);
    std::size_t firstNumber = 0;  // its element
    while (firstNumber < expr.args.size() && expr.args[firstNumber].element == firstNumber)
    {
        ++firstNumber;
    }
    const bool numbers = !expr.numbers.empty();
    const auto misfit = [&result](std::size_t element, ElementKind kind) {
        fail(GeneralError,
             format(gettext("Matrix elements must be of one kind: element (%d, %d) is %s, element "
                            "(1, 1) %s.\n"),
                    result.row(element) + 1, result.column(element) + 1, kindName(kind), kindName(result.kind)));
    };
    if (numbers && firstNumber == 0)
    {
        start(result, ElementKind::Double);
    }
    for (Expr& element : expr.args)
    {
        if (numbers && firstNumber < element.element && result.doubles == nullptr)
        {
            m_line = expr.firstNumber.line;
            misfit(firstNumber, ElementKind::Double);
        }
        const Value value = evaluate(element);
        const auto* generic = ast::as<const types::GenericType>(value.get());
        if (generic == nullptr || generic->getSize() != 1)
        {
            m_line = element.where.line;
            fail(GeneralError, format(gettext("Matrix element (%d, %d) holds %d elements; each must hold one.\n"),
                                      result.row(element.element) + 1, result.column(element.element) + 1,
                                      generic == nullptr ? 0 : generic->getSize()));
        }
        if (!place(result, element.element, *value))
        {
            m_line = element.where.line;
            misfit(element.element, kindOf(*value));
        }
    }
    if (numbers && result.doubles == nullptr)
    {
        m_line = expr.firstNumber.line;
        misfit(firstNumber, ElementKind::Double);
    }
    if (numbers)
    {
        placeNumbers(result, expr);
    }
    if (result.bools != nullptr)
    {
        return result.bools;
    }
    if (result.strings != nullptr)
    {
        return result.strings;
    }
    return result.doubles != nullptr ? result.doubles : std::make_shared<types::Double>(expr.rows, expr.cols);  // []
}

}  // namespace kal::interp
