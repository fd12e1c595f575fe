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

#include "context.hxx"
#include "descriptor.hxx"
#include "core/trace.hxx"
#include "interp/builtins.hxx"
#include "interp/display.hxx"
#include "interp/interrupt.hxx"
#include "interp/messages.hxx"
#include "interp/parser.hxx"

namespace kal::interp
{
namespace
{

using api::Value;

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

// A matrix being filled, of its first element's kind. Places count from 0.
class MatrixResult
{
public:
    MatrixResult(int rows, int cols) : m_rows(rows), m_cols(cols) {}

    // Makes it of the first element's kind; false for a kind no matrix holds.
    bool start(ElementKind kind);
    bool ofDoubles() const { return m_doubles != nullptr; }
    // False, placing nothing, when element is not of the matrix's kind.
    bool place(std::size_t element, const types::InternalType& value);
    // The number literals, into the places that the other elements leave.
    void placeNumbers(const Expr& matrix);
    // Reports an element of kind that does not fit.
    [[noreturn]] void misfit(std::size_t element, ElementKind kind) const
    {
        fail(GeneralError, format(gettext("Matrix elements must be of one kind: element (%d, %d) is %s, element "
                                    "(1, 1) %s.\n"),
                            row(element) + 1, column(element) + 1, kindName(kind), kindName(m_kind)));
    }
    Value value();

private:
    int row(std::size_t element) const { return static_cast<int>(element / static_cast<std::size_t>(m_cols)); }
    int column(std::size_t element) const { return static_cast<int>(element % static_cast<std::size_t>(m_cols)); }
    // Where it is stored: column after column.
    std::size_t at(std::size_t element) const
    {
        return static_cast<std::size_t>(column(element)) * static_cast<std::size_t>(m_rows) +
               static_cast<std::size_t>(row(element));
    }
    void makeComplex();

    int m_rows;
    int m_cols;
    ElementKind m_kind = ElementKind::Other;
    std::shared_ptr<types::Double> m_doubles;  // the one of the matrix's kind, once started
    std::shared_ptr<types::Bool> m_bools;
    std::shared_ptr<types::String> m_strings;
};

bool MatrixResult::start(ElementKind kind)
{
    m_kind = kind;
    switch (kind)
    {
    case ElementKind::Double: m_doubles = std::make_shared<types::Double>(m_rows, m_cols); break;
    case ElementKind::Bool: m_bools = std::make_shared<types::Bool>(m_rows, m_cols); break;
    case ElementKind::String: m_strings = std::make_shared<types::String>(m_rows, m_cols); break;
    case ElementKind::Other: return false;
    }
    return true;
}

bool MatrixResult::place(std::size_t element, const types::InternalType& value)
{
    const ElementKind kind = kindOf(value);
    if (element == 0 ? !start(kind) : kind != m_kind)
    {
        return false;
    }
    const std::size_t i = at(element);
    switch (kind)
    {
    case ElementKind::Double:
    {
        const auto& d = static_cast<const types::Double&>(value);
        if (d.isComplex() && !m_doubles->isComplex())
        {
            makeComplex();
        }
        m_doubles->get()[i] = d.get()[0];
        if (m_doubles->isComplex())
        {
            m_doubles->getImg()[i] = d.isComplex() ? d.getImg()[0] : 0.0;
        }
        return true;
    }
    case ElementKind::Bool: m_bools->get()[i] = static_cast<const types::Bool&>(value).get()[0]; return true;
    case ElementKind::String: m_strings->get()[i] = static_cast<const types::String&>(value).get()[0]; return true;
    case ElementKind::Other: break;
    }
    return false;
}

void MatrixResult::placeNumbers(const Expr& matrix)
{
    const double* number = matrix.numbers.data();
    auto other = matrix.args.begin();
    double* const re = m_doubles->get();
    std::size_t element = 0;
    for (std::size_t r = 0; r < static_cast<std::size_t>(m_rows); ++r)
    {
        for (std::size_t c = 0; c < static_cast<std::size_t>(m_cols); ++c, ++element)
        {
            if (other != matrix.args.end() && other->element == element)
            {
                ++other;
                continue;
            }
            re[c * static_cast<std::size_t>(m_rows) + r] = *number++;
        }
    }
}

// The first complex element makes the whole matrix complex, every imaginary
// part zero until an element sets its own.
void MatrixResult::makeComplex()
{
    auto complex = std::make_shared<types::Double>(m_rows, m_cols, true, true);
    std::copy_n(m_doubles->get(), m_doubles->getSize(), complex->get());
    m_doubles = std::move(complex);
}

Value MatrixResult::value()
{
    if (m_bools != nullptr)
    {
        return m_bools;
    }
    if (m_strings != nullptr)
    {
        return m_strings;
    }
    return m_doubles != nullptr ? m_doubles : std::make_shared<types::Double>(m_rows, m_cols);  // no element: []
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

bool Session::run(std::string_view source, const std::filesystem::path& directory, bool keepGoing)
{
    Input input(source);
    return runInput(input, nullptr, directory, keepGoing);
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

bool Session::runInput(Input& input, const std::string* name, const std::filesystem::path& directory, bool keepGoing)
{
    m_directory = &directory;
    m_script = name;
    Parser parser(input);
    Statement statement;  // one for them all: its room is made once
    std::string source;   // each statement's own bytes, for a walker
    parser.record(m_walker ? &source : nullptr);
    bool clean = true;
    while (true)
    {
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
            report(GeneralError, format(gettext("Cannot read %s: %s\n"), name != nullptr ? name->c_str() : "",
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
    m_variables[name] = std::move(value);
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
    std::vector<Value> results = produce(statement.value, nout, !statement.targets.empty());
    if (statement.targets.empty())
    {
        if (results.empty())
        {
            return;  // disp(x), link(...): nothing to keep
        }
        Value& ans = m_variables["ans"];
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
        m_variables[statement.targets[i]] = statement.show ? results[i] : std::move(results[i]);
    }
    if (statement.show)
    {
        for (std::size_t i = 0; i < results.size(); ++i)
        {
            show(m_out, statement.targets[i], *results[i]);
        }
    }
}

std::vector<Value> Session::produce(Expr& expr, int nout, bool valueNeeded)
{
    if (expr.kind == Expr::Kind::Name || expr.kind == Expr::Kind::Call)
    {
        return call(expr, nout, valueNeeded);
    }
    if (nout != 1)
    {
        fail(GeneralError, format(gettext("Only a function call gives several values; this gives 1, not %d.\n"), nout));
    }
    return {evaluate(expr)};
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

class Session::ArgumentList
{
public:
    explicit ArgumentList(Session& session) : m_session(session)
    {
        if (session.m_callDepth == session.m_argumentLists.size())
        {
            session.m_argumentLists.emplace_back();
        }
        m_args = &session.m_argumentLists[session.m_callDepth++];
    }
    ~ArgumentList()
    {
        m_args->clear();  // the arguments go when the call ends, the room stays
        --m_session.m_callDepth;
    }
    ArgumentList(const ArgumentList&) = delete;
    ArgumentList& operator=(const ArgumentList&) = delete;
    std::vector<Value>& args() { return *m_args; }

private:
    Session& m_session;
    std::vector<Value>* m_args;
};

std::vector<Value> Session::call(Expr& expr, int nout, bool valueNeeded)
{
    const std::string& name = expr.name;
    m_line = expr.where.line;
    if (auto found = m_variables.find(name); found != m_variables.end())
    {
        if (expr.kind == Expr::Kind::Call)
        {
            fail(GeneralError, format(gettext("%s is a variable, not a function: it cannot be called.\n"), name.c_str()));
        }
        if (nout != 1)
        {
            fail(GeneralError, format(gettext("%s is a variable: it gives 1 value, not %d.\n"), name.c_str(), nout));
        }
        return {found->second};
    }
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

    ArgumentList list(*this);
    std::vector<Value>& args = list.args();
    for (Expr& arg : expr.args)
    {
        args.push_back(evaluate(arg));
    }

    m_line = expr.where.line;  // an argument's call may have moved it
    if (builtin != nullptr)
    {
        CallSite site{m_out, *m_directory};
        std::vector<Value> results = builtin->function(name, args, nout, site);
        stopIfInterrupted();  // as after a gateway call: a built-in too may take long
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
    api::CallResult result = api::invoke(*function, name, args, nout);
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
            fail(GeneralError, format(gettext("%s gave no value for output #%d.\n"), name.c_str(), static_cast<int>(i) + 1));
        }
    }
    return std::move(result.outputs);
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
        std::vector<Value> results = call(expr, 1, true);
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
// straight into the result, which is stored column after column. The number
// literals go in last: a number cannot fail once the matrix is of doubles.
Value Session::matrix(Expr& expr)
{
    MatrixResult result(expr.rows, expr.cols);
    std::size_t firstNumber = 0;  // its place among the elements
    while (firstNumber < expr.args.size() && expr.args[firstNumber].element == firstNumber)
    {
        ++firstNumber;
    }
    const bool numbers = !expr.numbers.empty();
    if (numbers && firstNumber == 0)
    {
        result.start(ElementKind::Double);
    }
    const auto numbersMisfit = [&] {
        m_line = expr.firstNumber.line;
        result.misfit(firstNumber, ElementKind::Double);
    };
    for (Expr& element : expr.args)
    {
        if (numbers && firstNumber < element.element && !result.ofDoubles())
        {
            numbersMisfit();
        }
        const Value value = evaluate(element);
        m_line = element.where.line;
        const auto* generic = dynamic_cast<const types::GenericType*>(value.get());
        if (generic == nullptr || generic->getSize() != 1)
        {
            fail(GeneralError, format(gettext("Matrix element (%d, %d) holds %d elements; each must hold one.\n"),
                                static_cast<int>(element.element / static_cast<std::size_t>(expr.cols)) + 1,
                                static_cast<int>(element.element % static_cast<std::size_t>(expr.cols)) + 1,
                                generic == nullptr ? 0 : generic->getSize()));
        }
        if (!result.place(element.element, *value))
        {
            result.misfit(element.element, kindOf(*value));
        }
    }
    if (numbers && !result.ofDoubles())
    {
        numbersMisfit();
    }
    if (numbers)
    {
        result.placeNumbers(expr);
    }
    return result.value();
}

}  // namespace kal::interp
