// Tokens of the kalorix language. The lexer reads the whole source at once;
// a bad character or literal ends it with a LexError naming where.
#ifndef KALORIX_INTERP_LEXER_HXX
#define KALORIX_INTERP_LEXER_HXX

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kal::interp
{

struct Position
{
    int line = 1;
    int column = 1;  // counted in bytes, from 1
};

enum class TokenKind
{
    Number,
    String,
    Name,
    LeftParen,
    RightParen,
    LeftBracket,
    RightBracket,
    Comma,
    Semicolon,
    Newline,
    Assign,
    Minus,
    End
};

struct Token
{
    TokenKind kind;
    Position where;
    std::string text;      // name, or string bytes after escapes
    double number = 0;     // for Number
    bool spaceBefore = false;  // blank or comment right before: separates matrix elements
};

struct LexError : std::runtime_error
{
    LexError(Position at, const std::string& what) : std::runtime_error(what), where(at) {}
    Position where;
};

// Throws LexError. The last token is always End.
std::vector<Token> tokenize(std::string_view source);

const char* describe(TokenKind kind);

}  // namespace kal::interp

#endif
