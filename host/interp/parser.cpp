// Recursive descent over the tokens of one statement. There are no binary
// operators, so an expression is one literal, name, call or matrix; inside a
// matrix a blank separates elements, which is why tokens remember the blank
// before them.
#include "interp/parser.hxx"

#include <utility>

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

std::string found(const Token& token)
{
    if (token.kind == TokenKind::Name)
    {
        return "the name " + token.text;
    }
    return describe(token.kind);
}

}  // namespace

std::optional<Statement> Parser::next()
{
    if (m_ended)
    {
        return std::nullopt;
    }
    try
    {
        resume();
        skipSeparators();
        if (peek().kind == TokenKind::End)
        {
            m_ended = true;
            return std::nullopt;
        }
        return statement();
    }
    catch (const LexError& error)
    {
        m_ended = error.statementTooLong;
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
    std::size_t kept = 0;
    for (std::size_t i = 0; i < m_count; ++i)
    {
        if (m_ahead[i].where.line > line)
        {
            m_ahead[kept++] = std::move(m_ahead[i]);
        }
    }
    m_count = kept;
    if (m_count == 0 && m_lexer.position().line <= line)
    {
        m_lexer.skipLine();
    }
    else
    {
        m_lexer.resetStatement();
    }
}

const Token& Parser::peek(std::size_t ahead)
{
    while (m_count <= ahead)
    {
        m_ahead[m_count] = m_lexer.next();
        ++m_count;
    }
    return m_ahead[ahead];
}

Token Parser::take()
{
    peek();
    Token token = std::move(m_ahead[0]);
    if (m_count > 1)
    {
        m_ahead[0] = std::move(m_ahead[1]);
    }
    --m_count;
    return token;
}

void Parser::fail(const Token& at, std::string message) const
{
    throw Failure{{at.where, std::move(message), at.kind == TokenKind::End && m_depth > 0}};
}

void Parser::skipSeparators()
{
    while (isSeparator(peek().kind))
    {
        take();
    }
}

void Parser::skipNewlines()
{
    while (peek().kind == TokenKind::Newline)
    {
        take();
    }
}

Statement Parser::statement()
{
    Statement result;
    result.where = peek().where;
    if (peek().kind == TokenKind::Name && peek(1).kind == TokenKind::Assign)
    {
        result.targets.push_back(take().text);
        take();
        result.value = expression();
    }
    else
    {
        Expr value = expression();
        if (peek().kind == TokenKind::Assign)
        {
            if (value.kind != Expr::Kind::Matrix)
            {
                fail(peek(), "only a name or [names] can be assigned");
            }
            if (value.rows != 1)
            {
                throw Failure{{value.where, "the left of '=' must be one row of names", false}};
            }
            if (!value.numbers.empty())
            {
                throw Failure{{value.first, "the left of '=' must hold names only", false}};
            }
            for (Expr& element : value.args)
            {
                if (element.kind != Expr::Kind::Name)
                {
                    throw Failure{{element.where, "the left of '=' must hold names only", false}};
                }
                result.targets.push_back(std::move(element.name));
            }
            result.bracketed = true;
            take();
            result.value = expression();
        }
        else
        {
            result.value = std::move(value);
        }
    }
    const Token& end = peek();
    if (!isSeparator(end.kind) && end.kind != TokenKind::End)
    {
        fail(end, "expected the end of the statement, found " + found(end));
    }
    result.show = end.kind != TokenKind::Semicolon;
    return result;
}

Expr Parser::expression()
{
    Token token = take();
    Expr result;
    result.where = token.where;
    switch (token.kind)
    {
    case TokenKind::Number:
        result.number = token.number;
        return result;
    case TokenKind::Minus:
    {
        Token operand = take();
        if (operand.kind != TokenKind::Number)
        {
            fail(operand, "'-' must be followed by a number, found " + found(operand));
        }
        result.number = -operand.number;
        return result;
    }
    case TokenKind::String:
    {
        result.kind = Expr::Kind::String;
        auto value = std::make_shared<types::String>(1, 1);
        value->get()[0] = std::move(token.text);  // the bytes move once, token to value
        result.literal = std::move(value);
        return result;
    }
    case TokenKind::Name:
        result.name = std::move(token.text);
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
        return result;
    case TokenKind::LeftBracket:
        result.kind = Expr::Kind::Matrix;
        enter(token);
        matrix(result);
        return result;
    default:
        fail(token, "expected an expression, found " + found(token));
    }
}

void Parser::enter(const Token& at)
{
    if (++m_depth > kMaxDepth)
    {
        fail(at, "brackets and parentheses nest deeper than " + std::to_string(kMaxDepth));
    }
}

void Parser::arguments(Expr& call)
{
    enter(take());  // (
    skipNewlines();
    if (peek().kind == TokenKind::RightParen)
    {
        take();
        --m_depth;
        return;
    }
    while (true)
    {
        skipNewlines();
        call.args.push_back(expression());
        skipNewlines();
        Token token = take();
        if (token.kind == TokenKind::RightParen)
        {
            --m_depth;
            return;
        }
        if (token.kind != TokenKind::Comma)
        {
            fail(token, "expected ',' or ')' in the arguments of " + call.name + ", found " + found(token));
        }
    }
}

// Elements are kept as plain numbers while every one is a number literal, and
// become expressions at the first that is not.
void Parser::matrix(Expr& result)
{
    std::size_t rowLength = 0;
    bool afterComma = false;
    bool onlyNumbers = true;
    auto endRow = [&](const Token& at) {
        if (afterComma)
        {
            fail(at, "expected a matrix element after ','");
        }
        if (rowLength == 0)
        {
            return;  // blank rows, as in "[1 2;]", add nothing
        }
        if (result.rows > 0 && static_cast<std::size_t>(result.cols) != rowLength)
        {
            fail(at, "rows of a matrix must have one length: " + std::to_string(result.cols) + " then " +
                         std::to_string(rowLength));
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
            take();
            --m_depth;
            return;
        case TokenKind::Newline:
            if (!afterComma)
            {
                endRow(token);  // "1,\n 2": after a comma the row goes on
            }
            take();
            continue;
        case TokenKind::Semicolon:
            endRow(token);
            take();
            continue;
        case TokenKind::Comma:
            if (rowLength == 0 || afterComma)
            {
                fail(token, "expected a matrix element before ','");
            }
            afterComma = true;
            take();
            continue;
        case TokenKind::End:
            fail(token, "expected ']' to close the matrix opened at line " + std::to_string(result.where.line) +
                            ", column " + std::to_string(result.where.column));
        default:
            break;
        }
        if (rowLength > 0 && !afterComma && !token.spaceBefore)
        {
            fail(token, "expected ',' or a blank between matrix elements, found " + found(token));
        }
        Expr element = expression();
        if (result.rows == 0 && rowLength == 0)
        {
            result.first = element.where;
        }
        if (onlyNumbers && element.kind != Expr::Kind::Number)
        {
            onlyNumbers = false;
            result.args.reserve(result.numbers.size() + 1);
            for (double number : result.numbers)
            {
                Expr literal;
                literal.where = result.args.empty() ? result.first : element.where;  // a number cannot fail
                literal.number = number;
                result.args.push_back(std::move(literal));
            }
            result.numbers = {};
        }
        if (onlyNumbers)
        {
            result.numbers.push_back(element.number);
        }
        else
        {
            result.args.push_back(std::move(element));
        }
        ++rowLength;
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
