// Recursive descent over the tokens of one statement. There are no binary
// operators, so an expression is one literal, name, call or matrix; inside a
// matrix a blank separates elements, which is why tokens remember the blank
// before them.
#include "interp/parser.hxx"

#include <libintl.h>

#include <cstdlib>
#include <utility>

#include "interp/messages.hxx"

namespace kal::interp
{
namespace
{

constexpr int kMaxDepth = 256;  // keeps recursion far from the stack's end

// A syntax error on its way out of the statement being read.
struct Failure
{
    ParseError error;
};

bool isSeparator(TokenKind kind)
{
    return kind == TokenKind::Comma || kind == TokenKind::Semicolon || kind == TokenKind::Newline;
}

// What a syntax error found where it expected something else: one whole
// sentence for each kind of token that can stand there, so that a
// translation words each as it needs. Untranslated until used; null where
// that kind cannot stand.
struct FoundTexts
{
    const char* punctuation;  // %s: the punctuation as written, in quotes
    const char* name;         // %s: the name
    const char* number;
    const char* string;
    const char* lineEnd;
    const char* inputEnd;
};

// The sentence for token, with before as its first placeholders. A kind
// that cannot stand there is a fault of the parser's, which the fuzz targets
// would find at once.
template <typename... Before>
std::string found(const FoundTexts& texts, const Token& token, Before... before)
{
    if (const char* written = spelling(token.kind))
    {
        return format(gettext(texts.punctuation), before..., written);
    }
    const char* text = token.kind == TokenKind::Name      ? texts.name
                       : token.kind == TokenKind::Number  ? texts.number
                       : token.kind == TokenKind::String  ? texts.string
                       : token.kind == TokenKind::Newline ? texts.lineEnd
                                                          : texts.inputEnd;
    if (text == nullptr)
    {
        std::abort();
    }
    if (token.kind == TokenKind::Name)
    {
        return format(gettext(text), before..., std::string(token.text()).c_str());
    }
    if constexpr (sizeof...(Before) == 0)
    {
        return gettext(text);  // a sentence with no placeholder
    }
    else
    {
        return format(gettext(text), before...);
    }
}

constexpr FoundTexts statementEnd = {
    gettext_noop("expected the end of the statement, found %s"),
    gettext_noop("expected the end of the statement, found the name %s"),
    gettext_noop("expected the end of the statement, found a number"),
    gettext_noop("expected the end of the statement, found a string"),
    nullptr,  // a line feed or the input's end ends it
    nullptr,
};

constexpr FoundTexts negated = {
    gettext_noop("'-' must be followed by a number, found %s"),
    gettext_noop("'-' must be followed by a number, found the name %s"),
    nullptr,
    gettext_noop("'-' must be followed by a number, found a string"),
    gettext_noop("'-' must be followed by a number, found end of line"),
    gettext_noop("'-' must be followed by a number, found end of input"),
};

// What starts an expression goes on to be one.
constexpr FoundTexts anExpression = {
    gettext_noop("expected an expression, found %s"),
    nullptr,
    nullptr,
    nullptr,
    gettext_noop("expected an expression, found end of line"),
    gettext_noop("expected an expression, found end of input"),
};

// The first %s: the function called. Line feeds between arguments are skipped.
constexpr FoundTexts argumentsGoOn = {
    gettext_noop("expected ',' or ')' in the arguments of %s, found %s"),
    gettext_noop("expected ',' or ')' in the arguments of %s, found the name %s"),
    gettext_noop("expected ',' or ')' in the arguments of %s, found a number"),
    gettext_noop("expected ',' or ')' in the arguments of %s, found a string"),
    nullptr,
    gettext_noop("expected ',' or ')' in the arguments of %s, found end of input"),
};

// What ends a row or the matrix is no element.
constexpr FoundTexts elementsApart = {
    gettext_noop("expected ',' or a blank between matrix elements, found %s"),
    gettext_noop("expected ',' or a blank between matrix elements, found the name %s"),
    gettext_noop("expected ',' or a blank between matrix elements, found a number"),
    gettext_noop("expected ',' or a blank between matrix elements, found a string"),
    nullptr,
    nullptr,
};

}  // namespace

void Expr::clear()
{
    kind = Kind::Number;
    where = {};
    number = 0;
    name.clear();
    text.clear();
    args.clear();
    element = 0;
    rows = 0;
    cols = 0;
    numbers.clear();
    firstNumber = {};
}

std::size_t Expr::room() const
{
    std::size_t bytes = name.capacity() + text.capacity() + args.capacity() * sizeof(Expr) +
                        numbers.capacity() * sizeof(double);
    for (const Expr& arg : args)
    {
        bytes += arg.room();
    }
    return bytes;
}

void Statement::clear()
{
    where = {};
    targets.clear();
    bracketed = false;
    value.clear();
    show = true;
}

std::optional<Statement> Parser::next()
{
    Statement result;
    if (!next(result))
    {
        return std::nullopt;
    }
    return result;
}

bool Parser::next(Statement& result)
{
    if (m_ended)
    {
        return false;
    }
    try
    {
        resume();
        skipSeparators();
        if (peek().kind == TokenKind::End)
        {
            m_ended = true;
            return false;
        }
        result.clear();
        statement(result);
        return true;
    }
    catch (const LexError& error)
    {
        m_hasToken = false;
        m_lexer.dropRoom(m_token);  // the token it stopped in
        m_ended = error.inputEnds;
        m_resumeAfterLine = error.where.line;
        throw ParseError{error.where, error.what(), false};
    }
    catch (const Failure& failure)
    {
        m_resumeAfterLine = failure.error.where.line;
        throw failure.error;
    }
    catch (...)
    {
        m_ended = true;  // a failed read or no memory: where the input stands is unknown
        throw;
    }
}

// After a syntax error on line L, reading goes on at the start of line L + 1.
void Parser::resume()
{
    if (m_resumeAfterLine == 0)
    {
        return;
    }
    const int line = m_resumeAfterLine;
    m_resumeAfterLine = 0;
    m_depth = 0;
    if (m_hasToken && m_token.where.line <= line)
    {
        drop();
    }
    if (!m_hasToken && m_lexer.position().line <= line)
    {
        m_lexer.skipLine();
    }
    else
    {
        m_lexer.resetStatement();
    }
}

void Parser::fail(const Token& at, std::string message) const
{
    throw Failure{{at.where, std::move(message), at.kind == TokenKind::End && m_depth > 0}};
}

void Parser::statement(Statement& result)
{
    result.where = peek().where;
    expression(result.value);
    if (peek().kind == TokenKind::Assign)
    {
        // What stands left of '=' was read as an expression: a name, or a
        // matrix of names.
        Expr& value = result.value;
        if (value.kind == Expr::Kind::Name)
        {
            result.targets.push_back(std::move(value.name));
        }
        else if (value.kind != Expr::Kind::Matrix)
        {
            fail(peek(), gettext("only a name or [names] can be assigned"));
        }
        else
        {
            if (value.rows != 1)
            {
                throw Failure{{value.where, gettext("the left of '=' must be one row of names"), false}};
            }
            const auto namesOnly = [](Position where) {
                throw Failure{{where, gettext("the left of '=' must hold names only"), false}};
            };
            for (std::size_t k = 0; k < value.args.size(); ++k)
            {
                Expr& element = value.args[k];
                if (element.element != k)
                {
                    namesOnly(value.firstNumber);  // a number comes before it
                }
                if (element.kind != Expr::Kind::Name)
                {
                    namesOnly(element.where);
                }
                result.targets.push_back(std::move(element.name));
            }
            if (!value.numbers.empty())
            {
                namesOnly(value.firstNumber);  // numbers after the names
            }
            result.bracketed = true;
        }
        drop();
        value.clear();
        expression(value);
    }
    const Token& end = peek();
    if (!isSeparator(end.kind) && end.kind != TokenKind::End)
    {
        fail(end, found(statementEnd, end));
    }
    result.show = end.kind != TokenKind::Semicolon;
}

// The token ahead is a number, or '-' before one.
double Parser::signedNumber()
{
    if (peek().kind == TokenKind::Minus)
    {
        drop();
        const Token& operand = peek();
        if (operand.kind != TokenKind::Number)
        {
            fail(operand, found(negated, operand));
        }
        const double value = -operand.number;
        drop();
        return value;
    }
    const double value = peek().number;
    drop();
    return value;
}

// Into an expression as new.
void Parser::expression(Expr& result)
{
    Token& token = peek();
    result.where = token.where;
    switch (token.kind)
    {
    case TokenKind::Number:
    case TokenKind::Minus:
        result.number = signedNumber();
        return;
    case TokenKind::String:
    {
        result.kind = Expr::Kind::String;
        token.moveTextInto(result.text);
        drop();
        return;
    }
    case TokenKind::Name:
        token.moveTextInto(result.name);
        drop();
        // No expression starts with '(', so "f (1)" is a call even in a matrix.
        if (peek().kind == TokenKind::LeftParen)
        {
            result.kind = Expr::Kind::Call;
            arguments(result);
        }
        else
        {
            result.kind = Expr::Kind::Name;
        }
        return;
    case TokenKind::LeftBracket:
        result.kind = Expr::Kind::Matrix;
        enter(token);
        drop();
        matrix(result);
        return;
    default:
        fail(token, found(anExpression, token));
    }
}

void Parser::enter(const Token& at)
{
    if (++m_depth > kMaxDepth)
    {
        fail(at, format(gettext("brackets and parentheses nest deeper than %d"), kMaxDepth));
    }
}

void Parser::arguments(Expr& call)
{
    enter(peek());  // (
    drop();
    skipNewlines();
    if (peek().kind == TokenKind::RightParen)
    {
        drop();
        --m_depth;
        return;
    }
    while (true)
    {
        skipNewlines();
        expression(call.args.emplace_back());
        skipNewlines();
        const Token& token = peek();
        if (token.kind == TokenKind::RightParen)
        {
            drop();
            --m_depth;
            return;
        }
        if (token.kind != TokenKind::Comma)
        {
            fail(token, found(argumentsGoOn, token, call.name.c_str()));
        }
        drop();
    }
}

// Number literals go to numbers, the other elements to args.
void Parser::matrix(Expr& result)
{
    std::size_t count = 0;  // elements read
    std::size_t rowLength = 0;
    bool afterComma = false;
    auto endRow = [&](const Token& at) {
        if (afterComma)
        {
            fail(at, gettext("expected a matrix element after ','"));
        }
        if (rowLength == 0)
        {
            return;  // blank rows, as in "[1 2;]", add nothing
        }
        if (result.rows > 0 && static_cast<std::size_t>(result.cols) != rowLength)
        {
            fail(at, format(gettext("rows of a matrix must have one length: %d then %zu"), result.cols, rowLength));
        }
        result.cols = static_cast<int>(rowLength);
        ++result.rows;
        rowLength = 0;
    };
    while (true)
    {
        const Token& token = peek();
        switch (token.kind)
        {
        case TokenKind::RightBracket:
            endRow(token);
            drop();
            --m_depth;
            return;
        case TokenKind::Newline:
            if (!afterComma)
            {
                endRow(token);  // "1,\n 2": after a comma the row goes on
            }
            drop();
            continue;
        case TokenKind::Semicolon:
            endRow(token);
            drop();
            continue;
        case TokenKind::Comma:
            if (rowLength == 0 || afterComma)
            {
                fail(token, gettext("expected a matrix element before ','"));
            }
            afterComma = true;
            drop();
            continue;
        case TokenKind::End:
            fail(token, format(gettext("expected ']' to close the matrix opened at line %d, column %d"),
                               result.where.line, result.where.column));
        default:
            break;
        }
        if (rowLength > 0 && !afterComma && !token.spaceBefore)
        {
            fail(token, found(elementsApart, token));
        }
        std::size_t following = 0;  // numbers read with this one
        if (token.kind == TokenKind::Number || token.kind == TokenKind::Minus)
        {
            if (result.numbers.empty())
            {
                result.firstNumber = token.where;
            }
            result.numbers.push_back(signedNumber());
            if (!m_hasToken)  // nothing read ahead: the numbers that follow are read at once
            {
                following = m_lexer.numberRun(result.numbers);
            }
        }
        else
        {
            Expr& element = result.args.emplace_back();
            element.element = count;
            expression(element);
        }
        count += 1 + following;
        rowLength += 1 + following;
        afterComma = false;
    }
}

std::variant<Program, ParseError> parse(std::string_view source)
{
    Input input(source);
    Parser parser(input);
    Program statements;
    try
    {
        while (std::optional<Statement> statement = parser.next())
        {
            statements.push_back(std::move(*statement));
        }
    }
    catch (const ParseError& error)
    {
        return error;
    }
    return statements;
}

bool needsMoreInput(std::string_view source)
{
    std::variant<Program, ParseError> parsed = parse(source);
    const auto* error = std::get_if<ParseError>(&parsed);
    return error != nullptr && error->incomplete;
}

}  // namespace kal::interp
