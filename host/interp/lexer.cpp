// The lexer: numbers, names, strings with escapes, punctuation, comments.
#include "interp/lexer.hxx"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace kal::interp
{
namespace
{

bool isNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isNameChar(char c) { return isNameStart(c) || isDigit(c); }

int hexValue(char c)
{
    if (isDigit(c))
    {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f')
    {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F')
    {
        return c - 'A' + 10;
    }
    return -1;
}

// Numbers read the same whatever LC_NUMERIC the user's locale sets.
double readNumber(const std::string& text)
{
    static locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    return strtod_l(text.c_str(), nullptr, c);  // overflow gives Inf, underflow 0, as a reader expects
}

std::string printable(char c)
{
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f)
    {
        return std::string("'") + c + "'";
    }
    static const char digits[] = "0123456789abcdef";
    return std::string("byte 0x") + digits[byte >> 4] + digits[byte & 15];
}

class Lexer
{
public:
    explicit Lexer(std::string_view source) : m_source(source) {}

    std::vector<Token> run()
    {
        std::vector<Token> tokens;
        bool space = false;
        while (true)
        {
            char c = peek();
            if (c == ' ' || c == '\t' || c == '\r')
            {
                advance();
                space = true;
                continue;
            }
            if (c == '#')
            {
                while (!atEnd() && peek() != '\n')
                {
                    advance();
                }
                space = true;
                continue;
            }
            Token token{TokenKind::End, m_at, {}, 0, space};
            space = false;
            if (atEnd())
            {
                tokens.push_back(token);
                return tokens;
            }
            if (isDigit(c) || (c == '.' && isDigit(peek(1))))
            {
                number(token);
            }
            else if (isNameStart(c))
            {
                name(token);
            }
            else if (c == '"')
            {
                string(token);
            }
            else
            {
                punctuation(token, c);
            }
            tokens.push_back(std::move(token));
        }
    }

private:
    bool atEnd() const { return m_offset >= m_source.size(); }
    char peek(std::size_t ahead = 0) const
    {
        return m_offset + ahead < m_source.size() ? m_source[m_offset + ahead] : '\0';
    }
    char advance()
    {
        char c = m_source[m_offset++];
        if (c == '\n')
        {
            ++m_at.line;
            m_at.column = 1;
        }
        else
        {
            ++m_at.column;
        }
        return c;
    }

    void number(Token& token)
    {
        std::string text;
        while (isDigit(peek()))
        {
            text += advance();
        }
        if (peek() == '.')
        {
            text += advance();
            while (isDigit(peek()))
            {
                text += advance();
            }
        }
        if (peek() == 'e' || peek() == 'E')
        {
            text += advance();
            if (peek() == '+' || peek() == '-')
            {
                text += advance();
            }
            if (!isDigit(peek()))
            {
                throw LexError(token.where, "malformed number: the exponent has no digits");
            }
            while (isDigit(peek()))
            {
                text += advance();
            }
        }
        if (isNameChar(peek()) || peek() == '.')
        {
            throw LexError(token.where, "malformed number: unexpected " + printable(peek()) + " after " + text);
        }
        token.kind = TokenKind::Number;
        token.number = readNumber(text);
    }

    void name(Token& token)
    {
        while (isNameChar(peek()))
        {
            token.text += advance();
        }
        token.kind = TokenKind::Name;
        // Inf and NaN are literals, not names a script could rebind.
        if (token.text == "Inf")
        {
            token.kind = TokenKind::Number;
            token.number = HUGE_VAL;
        }
        else if (token.text == "NaN")
        {
            token.kind = TokenKind::Number;
            token.number = std::nan("");
        }
    }

    void string(Token& token)
    {
        advance();  // opening quote
        token.kind = TokenKind::String;
        while (true)
        {
            if (atEnd() || peek() == '\n')
            {
                throw LexError(token.where, "unterminated string");
            }
            Position at = m_at;
            char c = advance();
            if (c == '"')
            {
                return;
            }
            if (c != '\\')
            {
                token.text += c;
                continue;
            }
            if (atEnd() || peek() == '\n')
            {
                throw LexError(token.where, "unterminated string");
            }
            char escape = advance();
            switch (escape)
            {
            case '"':
            case '\\':
                token.text += escape;
                break;
            case 'n':
                token.text += '\n';
                break;
            case 't':
                token.text += '\t';
                break;
            case 'x':
            {
                int high = hexValue(peek());
                int low = high < 0 ? -1 : hexValue(peek(1));
                if (low < 0)
                {
                    throw LexError(at, "\\x must be followed by two hexadecimal digits");
                }
                advance();
                advance();
                token.text += static_cast<char>(high * 16 + low);
                break;
            }
            default:
                throw LexError(at, "unknown escape: backslash then " + printable(escape) +
                                       " (known: \\\" \\\\ \\n \\t \\xHH)");
            }
        }
    }

    void punctuation(Token& token, char c)
    {
        switch (c)
        {
        case '(': token.kind = TokenKind::LeftParen; break;
        case ')': token.kind = TokenKind::RightParen; break;
        case '[': token.kind = TokenKind::LeftBracket; break;
        case ']': token.kind = TokenKind::RightBracket; break;
        case ',': token.kind = TokenKind::Comma; break;
        case ';': token.kind = TokenKind::Semicolon; break;
        case '\n': token.kind = TokenKind::Newline; break;
        case '=': token.kind = TokenKind::Assign; break;
        case '-': token.kind = TokenKind::Minus; break;
        case '\'':
            throw LexError(token.where, "unexpected \"'\": strings are written in double quotes");
        default:
            throw LexError(token.where, "unexpected " + printable(c));
        }
        advance();
    }

    std::string_view m_source;
    std::size_t m_offset = 0;
    Position m_at;
};

}  // namespace

std::vector<Token> tokenize(std::string_view source) { return Lexer(source).run(); }

const char* describe(TokenKind kind)
{
    switch (kind)
    {
    case TokenKind::Number: return "a number";
    case TokenKind::String: return "a string";
    case TokenKind::Name: return "a name";
    case TokenKind::LeftParen: return "'('";
    case TokenKind::RightParen: return "')'";
    case TokenKind::LeftBracket: return "'['";
    case TokenKind::RightBracket: return "']'";
    case TokenKind::Comma: return "','";
    case TokenKind::Semicolon: return "';'";
    case TokenKind::Newline: return "end of line";
    case TokenKind::Assign: return "'='";
    case TokenKind::Minus: return "'-'";
    case TokenKind::End: return "end of input";
    }
    return "?";
}

}  // namespace kal::interp
