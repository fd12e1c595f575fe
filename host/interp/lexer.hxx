// Tokens of the kalorix language, read from a text in memory or from a file
// descriptor a block at a time, so that a script is never held whole. A bad
// character or literal ends the token with a LexError naming where.
#ifndef KALORIX_INTERP_LEXER_HXX
#define KALORIX_INTERP_LEXER_HXX

#include <algorithm>
#include <climits>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kal::interp
{

// The most bytes one statement may take, blanks and comments included: far
// beyond any literal a user writes, and an end to reading an endless device.
inline constexpr std::size_t kMaxStatementBytes = std::size_t{1} << 30;
// Lines and columns stop counting there rather than wrap.
inline constexpr int kMaxPlace = INT_MAX;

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
    TokenKind kind = TokenKind::End;
    Position where;
    double number = 0;         // for Number
    bool spaceBefore = false;  // blank or comment right before: separates matrix elements

    // A name, or a string's bytes after escapes: most names lie whole in the
    // bytes at hand and are not copied, and then the text holds only until
    // the lexer reads on.
    std::string_view text() const { return m_held ? std::string_view(m_bytes) : m_view; }
    // Into to, moved where the bytes are the token's own.
    void moveTextInto(std::string& to);

private:
    friend class Lexer;

    std::string_view m_view;  // in the bytes at hand, unless m_held
    std::string m_bytes;      // cut by a block's end, or escaped
    bool m_held = false;
};

struct LexError : std::runtime_error
{
    LexError(Position at, const std::string& what, bool ends = false)
        : std::runtime_error(what), where(at), inputEnds(ends)
    {
    }
    Position where;
    bool inputEnds;  // a line past kMaxStatementBytes with no end in sight: nothing after it can be read
};

// A failed read of the script; error is the errno.
struct InputError
{
    int error;
};

// The bytes of a script, as the lexer consumes them.
class Input
{
public:
    explicit Input(std::string_view text);
    // fd is read until its end, and not closed here; before a read of it
    // that may wait, standard output is written (kal::standardOutputWritten).
    explicit Input(int fd);

    // The byte ahead places past the next one, or '\0' past the end.
    char peek(std::size_t ahead = 0)
    {
        return m_offset + ahead < m_data.size() || fill(ahead) ? m_data[m_offset + ahead] : '\0';
    }
    bool atEnd() { return m_offset >= m_data.size() && !fill(0); }
    void skip(std::size_t count)
    {
        if (m_record != nullptr)
        {
            m_record->append(m_data.substr(std::min(m_offset, m_data.size()), count));
        }
        m_offset += count;
    }
    // The bytes at hand from the next one on: at least one unless at the end.
    std::string_view available()
    {
        return m_offset < m_data.size() || fill(0) ? std::string_view(m_data.data() + m_offset, m_data.size() - m_offset)
                                                   : std::string_view();
    }
    // The same, at least count of them unless the input ends first (count > 0).
    std::string_view atLeast(std::size_t count)
    {
        peek(count - 1);
        return available();
    }
    // Skips the bytes before the next line feed, at most limit of them; the
    // count skipped. They are not recorded: they are what is left of a line
    // after an error.
    std::size_t skipToLineEnd(std::size_t limit);
    // Gives back the room that bytes at hand beyond a few blocks took.
    void dropRoom();
    // From now on appends each byte consumed to into (null: none).
    void record(std::string* into) { m_record = into; }

private:
    bool fill(std::size_t ahead);  // false when the input ends first

    std::string_view m_data;  // the bytes at hand
    std::size_t m_offset = 0;
    std::string m_buffer;  // holds m_data when reading a descriptor
    int m_fd = -1;
    std::string* m_record = nullptr;
};

class Lexer
{
public:
    // firstLine: the line the input's first byte is on.
    explicit Lexer(Input& input, int firstLine = 1) : m_input(input), m_line(firstLine) {}

    // Throws LexError or InputError; End at the end, again on every call.
    Token next()
    {
        Token token;
        next(token);
        return token;
    }
    // The same into a token that is reused, so that its text keeps its room.
    void next(Token& token);
    // Reads into values the numbers that come next, each after blanks, while
    // each ends at a blank or at what ends a matrix element; the count read.
    // What comes after them is left to next, which reads it whatever it is:
    // a long matrix literal is read at the speed of a loop over its numbers.
    std::size_t numberRun(std::vector<double>& values);
    // Drops the rest of the current line and its line feed, after an error;
    // a rest past kMaxStatementBytes ends the input (LexError).
    void skipLine();
    // After an error: the room that token and the bytes at hand took goes,
    // since a statement past its bound left up to the bound in them.
    void dropRoom(Token& token);
    // A new statement starts here, outside any bracket.
    void resetStatement();
    // Where the next byte is; a column past kMaxPlace is told as kMaxPlace.
    Position position() const { return {m_line, m_column < kMaxPlace ? static_cast<int>(m_column) : kMaxPlace}; }
    // Appends the bytes it reads to into (null: none);
    // recordFromNextToken starts it afresh.
    void record(std::string* into)
    {
        m_record = into;
        m_recordPending = false;
        m_input.record(into);
    }
    // The record starts afresh at the next token: the blanks and comments
    // before it are not kept.
    void recordFromNextToken()
    {
        if (m_record != nullptr)
        {
            m_recordPending = true;
            m_input.record(nullptr);
        }
    }

private:
    char peek(std::size_t ahead = 0) { return m_input.peek(ahead); }
    char advance();
    void count(std::size_t bytes);
    // Moves past bytes known to hold no line feed.
    void advanceInLine(std::size_t bytes)
    {
        if (bytes > m_room)
        {
            passBound(bytes);
        }
        m_room -= bytes;
        m_input.skip(bytes);
        m_column += bytes;
    }
    // Past a line feed. Lines stop counting where an int ends rather than wrap.
    void newLine()
    {
        m_line += m_line < kMaxPlace ? 1 : 0;
        m_column = 1;
    }
    // Throws at the first of bytes past the statement's bound.
    void passBound(std::size_t bytes);
    // The bytes at hand from the next one on, as long as each passes test.
    template <typename Test>
    std::string_view span(Test test);
    // Moves to the end of the line, before its line feed.
    void skipComment();
    // The record starts afresh at the token read now.
    void startRecord();
    // ahead: the bytes at hand, from the token's first.
    void number(Token& token, std::string_view ahead);
    void name(Token& token, std::string_view ahead);
    void string(Token& token);
    // A separator outside brackets: the statement's bytes count afresh.
    void endStatement()
    {
        if (m_depth == 0)
        {
            m_room = kMaxStatementBytes;
        }
    }
    [[noreturn]] void unexpected(const Token& token, char c);

    Input& m_input;
    int m_line;
    std::size_t m_column = 1;
    std::size_t m_room = kMaxStatementBytes;  // the bytes the statement may take yet
    int m_depth = 0;                          // brackets and parentheses open
    std::string* m_record = nullptr;
    bool m_recordPending = false;  // to start afresh at the next token
};

// A punctuation token as written, in quotes, the same in every language;
// null for the kinds that are words (numbers, names, strings, ends).
const char* spelling(TokenKind kind);

}  // namespace kal::interp

#endif
