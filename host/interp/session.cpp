// Running statements. Values are shared, never copied: a variable, an
// argument and a result may all be the same object, which is safe because
// neither the host nor a gateway changes a value once it is made.
#include "interp/session.hxx"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <libintl.h>
#include <new>

#include "context.hxx"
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

const char* kindName(const types::InternalType& value)
{
    return value.isDouble() ? "double" : value.isBool() ? "boolean" : value.isString() ? "string" : "unknown";
}

}  // namespace

Session::Session(std::ostream& out, std::ostream& err) : m_out(out), m_err(err) {}

bool Session::run(std::string_view source, const std::filesystem::path& directory, bool keepGoing)
{
    std::variant<Program, ParseError> parsed = parse(source);
    if (const auto* error = std::get_if<ParseError>(&parsed))
    {
        report(SyntaxError, format(gettext("line %d, column %d: %s\n"), error->where.line, error->where.column,
                                   error->message.c_str()));
        return false;
    }
    m_directory = directory;
    bool clean = true;
    for (const Statement& statement : std::get<Program>(parsed))
    {
        try
        {
            stopIfInterrupted();
            execute(statement);
            continue;
        }
        catch (const Interrupted& stop)
        {
            report(stop.number, stop.message);
            return false;
        }
        catch (const ScriptError& error)
        {
            report(error.number, error.message);
        }
        catch (const std::bad_alloc&)
        {
            report(Misuse, gettext("Not enough memory.\n"));
        }
        catch (const std::exception& error)
        {
            report(Misuse, format(gettext("Internal error: %s\n"), error.what()));
        }
        clean = false;
        if (!keepGoing)
        {
            break;
        }
    }
    return clean;
}

bool Session::runFile(const std::filesystem::path& file, bool keepGoing)
{
    std::ifstream in(file, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in && !in.eof())
    {
        report(Misuse, format(gettext("Cannot read %s: %s\n"), file.c_str(), std::strerror(errno)));
        return false;
    }
    return run(text, std::filesystem::absolute(file).parent_path(), keepGoing);
}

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

void Session::report(int number, const std::string& message)
{
    m_lastError = output::Error{number, message};
    m_out.flush();  // what was shown before the error comes first on a shared terminal
    std::string_view text = message;
    if (!text.empty() && text.back() == '\n')
    {
        text.remove_suffix(1);
    }
    m_err << "error " << number << ": " << text << '\n';
    m_err.flush();
}

void Session::execute(const Statement& statement)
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
        m_variables["ans"] = results[0];
        if (statement.show)
        {
            show(m_out, "ans", *results[0]);
        }
        return;
    }
    if (results.size() != statement.targets.size())
    {
        fail(Misuse, format(gettext("%s gives %d value(s), not %d.\n"), statement.value.text.c_str(),
                            static_cast<int>(results.size()), nout));
    }
    for (std::size_t i = 0; i < results.size(); ++i)
    {
        m_variables[statement.targets[i]] = results[i];
    }
    if (statement.show)
    {
        for (std::size_t i = 0; i < results.size(); ++i)
        {
            show(m_out, statement.targets[i], *results[i]);
        }
    }
}

std::vector<Value> Session::produce(const Expr& expr, int nout, bool valueNeeded)
{
    if (expr.kind == Expr::Kind::Name || expr.kind == Expr::Kind::Call)
    {
        return call(expr, nout, valueNeeded);
    }
    if (nout != 1)
    {
        fail(Misuse, format(gettext("Only a function call gives several values; this gives 1, not %d.\n"), nout));
    }
    return {evaluate(expr)};
}

std::shared_ptr<const types::Function> Session::registered(const std::string& name)
{
    auto key = m_registryKeys.find(name);
    if (key == m_registryKeys.end())
    {
        key = m_registryKeys.emplace(name, widen(name)).first;
    }
    return key->second ? symbol::Context::getInstance()->getFunction(*key->second) : nullptr;
}

std::vector<Value> Session::call(const Expr& expr, int nout, bool valueNeeded)
{
    const std::string& name = expr.text;
    if (auto found = m_variables.find(name); found != m_variables.end())
    {
        if (expr.kind == Expr::Kind::Call)
        {
            fail(Misuse, format(gettext("%s is a variable, not a function: it cannot be called.\n"), name.c_str()));
        }
        if (nout != 1)
        {
            fail(Misuse, format(gettext("%s is a variable: it gives 1 value, not %d.\n"), name.c_str(), nout));
        }
        return {found->second};
    }
    const BuiltinEntry* builtin = findBuiltin(name);
    const std::shared_ptr<const types::Function> function = builtin != nullptr ? nullptr : registered(name);
    if (builtin == nullptr && function == nullptr)
    {
        fail(UndefinedName, format(gettext("Undefined variable or function: %s.\n"), name.c_str()));
    }
    if (builtin != nullptr && !builtin->givesValue && valueNeeded)
    {
        fail(Misuse, format(gettext("%s gives no value.\n"), name.c_str()));
    }

    std::vector<Value> args;
    args.reserve(expr.args.size());
    for (const Expr& arg : expr.args)
    {
        args.push_back(evaluate(arg));
    }

    if (builtin != nullptr)
    {
        CallSite site{m_out, m_directory};
        return builtin->function(name, args, nout, site);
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
        fail(Misuse, format(gettext("%s gives %d value(s), not %d.\n"), name.c_str(),
                            static_cast<int>(result.outputs.size()), nout));
    }
    for (std::size_t i = 0; i < result.outputs.size(); ++i)
    {
        if (result.outputs[i] == nullptr)
        {
            fail(Misuse, format(gettext("%s gave no value for output #%d.\n"), name.c_str(), static_cast<int>(i) + 1));
        }
    }
    return std::move(result.outputs);
}

Value Session::evaluate(const Expr& expr)
{
    switch (expr.kind)
    {
    case Expr::Kind::Number:
    {
        auto value = std::make_shared<types::Double>(1, 1);
        value->get()[0] = expr.number;
        return value;
    }
    case Expr::Kind::String:
    {
        auto value = std::make_shared<types::String>(1, 1);
        value->get()[0] = expr.text;
        return value;
    }
    case Expr::Kind::Name:
    case Expr::Kind::Call:
    {
        std::vector<Value> results = call(expr, 1, true);
        if (results.empty())
        {
            fail(Misuse, format(gettext("%s gives no value.\n"), expr.text.c_str()));
        }
        return std::move(results[0]);
    }
    case Expr::Kind::Matrix:
        return matrix(expr);
    }
    return nullptr;
}

Value Session::matrix(const Expr& expr)
{
    const int rows = static_cast<int>(expr.rows.size());
    const int cols = rows == 0 ? 0 : static_cast<int>(expr.rows[0].size());
    std::vector<Value> elements;  // in storage order
    elements.resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols));
    bool complex = false;
    for (int r = 0; r < rows; ++r)
    {
        for (int c = 0; c < cols; ++c)
        {
            Value value = evaluate(expr.rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]);
            const auto* generic = dynamic_cast<const types::GenericType*>(value.get());
            if (generic == nullptr || generic->getSize() != 1)
            {
                fail(Misuse, format(gettext("Matrix element (%d, %d) holds %d elements; each must hold one.\n"), r + 1,
                                    c + 1, generic == nullptr ? 0 : generic->getSize()));
            }
            const types::InternalType& first = elements.empty() || !elements[0] ? *value : *elements[0];
            if (std::strcmp(kindName(*value), kindName(first)) != 0)
            {
                fail(Misuse, format(gettext("Matrix elements must be of one kind: element (%d, %d) is %s, element "
                                            "(1, 1) %s.\n"),
                                    r + 1, c + 1, kindName(*value), kindName(first)));
            }
            complex = complex || (value->isDouble() && static_cast<const types::Double&>(*value).isComplex());
            elements[static_cast<std::size_t>(r + rows * c)] = std::move(value);
        }
    }
    if (elements.empty() || elements[0]->isDouble())
    {
        auto result = std::make_shared<types::Double>(rows, cols, complex);
        for (std::size_t i = 0; i < elements.size(); ++i)
        {
            const auto& d = static_cast<const types::Double&>(*elements[i]);
            result->get()[i] = d.get()[0];
            if (complex)
            {
                result->getImg()[i] = d.isComplex() ? d.getImg()[0] : 0.0;
            }
        }
        return result;
    }
    if (elements[0]->isBool())
    {
        auto result = std::make_shared<types::Bool>(rows, cols);
        for (std::size_t i = 0; i < elements.size(); ++i)
        {
            result->get()[i] = static_cast<const types::Bool&>(*elements[i]).get()[0];
        }
        return result;
    }
    auto result = std::make_shared<types::String>(rows, cols);
    for (std::size_t i = 0; i < elements.size(); ++i)
    {
        result->get()[i] = static_cast<const types::String&>(*elements[i]).get()[0];
    }
    return result;
}

}  // namespace kal::interp
