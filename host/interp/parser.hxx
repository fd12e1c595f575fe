// The syntax tree of a kalorix statement and the parser that reads a script
// one statement at a time, so that each statement runs before the next one
// is read and memory holds one statement, never the whole script.
#ifndef KALORIX_INTERP_PARSER_HXX
#define KALORIX_INTERP_PARSER_HXX

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "interp/lexer.hxx"

namespace kal::interp
{

struct Expr
{
    enum class Kind
    {
        Number,
        String,
        Name,    // a bare name: a variable, or a function called with no arguments
        Call,    // name(args)
        Matrix   // [a b; c d]
    };

    Kind kind = Kind::Number;
    Position where;
    double number = 0;
    std::string name;        // of a Name or Call
    std::string text;        // a String's bytes
    std::vector<Expr> args;  // a Call's arguments; a Matrix's elements that are no number literals
    std::size_t element = 0; // in a Matrix: its place among the elements, counted row after row
    // A Matrix: its size, and the number literals among its elements, in
    // the order written; where the first of them is written.
    int rows = 0;
    int cols = 0;
    std::vector<double> numbers;
    Position firstNumber;

    // As new, keeping the room its vectors have.
    void clear();
    // The bytes of that room, its elements' and arguments' included.
    std::size_t room() const;
};

struct Statement
{
    Position where;
    std::vector<std::string> targets;  // empty: the value goes to ans
    bool bracketed = false;            // [a, b] = ...: the call asks for targets.size() results
    Expr value;
    bool show = true;  // false when the statement ends in ';'

    void clear();
};

struct ParseError
{
    Position where;
    std::string message;
    bool incomplete = false;  // input ended inside brackets or parentheses: more lines may finish it
};

class Parser
{
public:
    explicit Parser(Input& input, int firstLine = 1) : m_lexer(input, firstLine) {}

    // The next statement, or none at the end of the input. Throws ParseError
    // at a syntax error, a statement past kMaxStatementBytes included; the
    // next call goes on with the line after it, unless the rest of the line
    // is past the bound too. A failed read (InputError) or memory running out
    // ends the input there.
    std::optional<Statement> next();
    // The same into a statement that is reused, so that a script's run makes
    // no new room for each statement; false at the end of the input.
    bool next(Statement& statement);
    // Where reading has got to.
    Position position() const { return m_lexer.position(); }
    // From now on into (null: none) holds the bytes of the statement last
    // read, from its first token through its separator.
    void record(std::string* into) { m_lexer.record(into); }

private:
    // The token ahead: a name's text in it holds until the next token is read.
    Token& peek()
    {
        if (!m_hasToken)
        {
            m_lexer.next(m_token);
            m_hasToken = true;
        }
        return m_token;
    }
    // Takes the token ahead.
    void drop()
    {
        peek();
        m_hasToken = false;
    }
    [[noreturn]] void fail(const Token& at, std::string message) const;
    void skipSeparators()
    {
        while (true)
        {
            if (!m_hasToken)
            {
                // A statement's record starts at its first token. One read
                // already is left from a syntax error, and starts none: see resume.
                m_lexer.recordFromNextToken();
            }
            const TokenKind kind = peek().kind;
            if (kind != TokenKind::Comma && kind != TokenKind::Semicolon && kind != TokenKind::Newline)
            {
                return;
            }
            drop();
        }
    }
    void skipNewlines()
    {
        while (peek().kind == TokenKind::Newline)
        {
            drop();
        }
    }
    void resume();
    void statement(Statement& result);
    void expression(Expr& result);
    double signedNumber();
    void enter(const Token& at);
    void arguments(Expr& call);
    void matrix(Expr& result);

    Lexer m_lexer;
    Token m_token;  // read but not taken when m_hasToken: the parser looks one token ahead
    bool m_hasToken = false;
    int m_depth = 0;            // open brackets and parentheses
    int m_resumeAfterLine = 0;  // after a syntax error: the line to skip
    bool m_ended = false;
};

using Program = std::vector<Statement>;

// Every statement of source, or the first syntax error.
std::variant<Program, ParseError> parse(std::string_view source);

// True when source ends inside brackets or parentheses, so that a prompt
// should read another line before running it.
bool needsMoreInput(std::string_view source);

}  // namespace kal::interp

#endif
