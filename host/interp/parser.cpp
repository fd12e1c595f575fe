// Recursive descent over the token list. There are no binary operators, so
// an expression is one literal, name, call or matrix; inside a matrix a blank
// separates elements, which is why tokens remember the blank before them.
#include "interp/parser.hxx"

#include <utility>

namespace kal::interp
{
namespace
{

struct Failure
{
    ParseError error;
};

class Parser
{
public:
    explicit Parser(std::vector<Token> tokens) : m_tokens(std::move(tokens)) {}

    Program program()
    {
        Program statements;
        while (true)
        {
            while (isSeparator(peek().kind))
            {
                next();
            }
            if (peek().kind == TokenKind::End)
            {
                return statements;
            }
            statements.push_back(statement());
        }
    }

private:
    static bool isSeparator(TokenKind kind)
    {
        return kind == TokenKind::Comma || kind == TokenKind::Semicolon || kind == TokenKind::Newline;
    }

    const Token& peek(std::size_t ahead = 0) const
    {
        std::size_t at = m_next + ahead;
        return at < m_tokens.size() ? m_tokens[at] : m_tokens.back();
    }
    const Token& next()
    {
        const Token& token = m_tokens[m_next];
        if (token.kind != TokenKind::End)
        {
            ++m_next;
        }
        return token;
    }

    [[noreturn]] void fail(const Token& at, std::string message) const
    {
        throw Failure{{at.where, std::move(message), at.kind == TokenKind::End && m_depth > 0}};
    }

    static std::string found(const Token& token)
    {
        if (token.kind == TokenKind::Name)
        {
            return "the name " + token.text;
        }
        return describe(token.kind);
    }

    void skipNewlines()
    {
        while (peek().kind == TokenKind::Newline)
        {
            next();
        }
    }

    Statement statement()
    {
        Statement result;
        result.where = peek().where;
        if (peek().kind == TokenKind::Name && peek(1).kind == TokenKind::Assign)
        {
            result.targets.push_back(next().text);
            next();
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
                result.targets = targetNames(value);
                result.bracketed = true;
                next();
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

    std::vector<std::string> targetNames(const Expr& matrix) const
    {
        if (matrix.rows.size() != 1)
        {
            throw Failure{{matrix.where, "the left of '=' must be one row of names", false}};
        }
        std::vector<std::string> names;
        for (const Expr& element : matrix.rows[0])
        {
            if (element.kind != Expr::Kind::Name)
            {
                throw Failure{{element.where, "the left of '=' must hold names only", false}};
            }
            names.push_back(element.text);
        }
        return names;
    }

    Expr expression()
    {
        const Token& token = next();
        Expr result;
        result.where = token.where;
        switch (token.kind)
        {
        case TokenKind::Number:
            result.number = token.number;
            return result;
        case TokenKind::Minus:
        {
            const Token& operand = next();
            if (operand.kind != TokenKind::Number)
            {
                fail(operand, "'-' must be followed by a number, found " + found(operand));
            }
            result.number = -operand.number;
            return result;
        }
        case TokenKind::String:
            result.kind = Expr::Kind::String;
            result.text = token.text;
            return result;
        case TokenKind::Name:
            result.text = token.text;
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
            matrix(result);
            return result;
        default:
            fail(token, "expected an expression, found " + found(token));
        }
    }

    void enter(const Token& at)
    {
        if (++m_depth > maxDepth)
        {
            fail(at, "brackets and parentheses nest deeper than " + std::to_string(maxDepth));
        }
    }

    void arguments(Expr& call)
    {
        enter(next());  // (
        skipNewlines();
        if (peek().kind == TokenKind::RightParen)
        {
            next();
            --m_depth;
            return;
        }
        while (true)
        {
            skipNewlines();
            call.args.push_back(expression());
            skipNewlines();
            const Token& token = next();
            if (token.kind == TokenKind::RightParen)
            {
                --m_depth;
                return;
            }
            if (token.kind != TokenKind::Comma)
            {
                fail(token, "expected ',' or ')' in the arguments of " + call.text + ", found " + found(token));
            }
        }
    }

    void matrix(Expr& result)
    {
        enter(m_tokens[m_next - 1]);
        std::vector<Expr> row;
        bool afterComma = false;
        auto endRow = [&](const Token& at) {
            if (afterComma)
            {
                fail(at, "expected a matrix element after ','");
            }
            if (row.empty())
            {
                return;  // blank rows, as in "[1 2;]", add nothing
            }
            if (!result.rows.empty() && result.rows[0].size() != row.size())
            {
                fail(at, "rows of a matrix must have one length: " + std::to_string(result.rows[0].size()) +
                             " then " + std::to_string(row.size()));
            }
            result.rows.push_back(std::move(row));
            row.clear();
        };
        while (true)
        {
            const Token& token = peek();
            switch (token.kind)
            {
            case TokenKind::RightBracket:
                endRow(token);
                next();
                --m_depth;
                return;
            case TokenKind::Newline:
                if (afterComma)
                {
                    next();  // "1,\n 2": the row goes on
                    continue;
                }
                endRow(token);
                next();
                continue;
            case TokenKind::Semicolon:
                endRow(token);
                next();
                continue;
            case TokenKind::Comma:
                if (row.empty() || afterComma)
                {
                    fail(token, "expected a matrix element before ','");
                }
                afterComma = true;
                next();
                continue;
            case TokenKind::End:
                fail(token, "expected ']' to close the matrix opened at line " + std::to_string(result.where.line) +
                                ", column " + std::to_string(result.where.column));
            default:
                break;
            }
            if (!row.empty() && !afterComma && !token.spaceBefore)
            {
                fail(token, "expected ',' or a blank between matrix elements, found " + found(token));
            }
            row.push_back(expression());
            afterComma = false;
        }
    }

    static constexpr int maxDepth = 256;  // keeps recursion far from the stack's end

    std::vector<Token> m_tokens;
    std::size_t m_next = 0;
    int m_depth = 0;  // open brackets and parentheses
};

}  // namespace

std::variant<Program, ParseError> parse(std::string_view source)
{
    try
    {
        return Parser(tokenize(source)).program();
    }
    catch (const LexError& error)
    {
        return ParseError{error.where, error.what(), false};
    }
    catch (const Failure& failure)
    {
        return failure.error;
    }
}

bool needsMoreInput(std::string_view source)
{
    std::variant<Program, ParseError> parsed = parse(source);
    const auto* error = std::get_if<ParseError>(&parsed);
    return error != nullptr && error->incomplete;
}

}  // namespace kal::interp
