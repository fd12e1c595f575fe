// The syntax tree of a kalorix script and the parser that builds it. A whole
// script is parsed before any of it runs, so a syntax error runs nothing.
#ifndef KALORIX_INTERP_PARSER_HXX
#define KALORIX_INTERP_PARSER_HXX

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
    std::string text;  // the name, or the string's bytes
    std::vector<Expr> args;
    std::vector<std::vector<Expr>> rows;  // all of one length
};

struct Statement
{
    Position where;
    std::vector<std::string> targets;  // empty: the value goes to ans
    bool bracketed = false;            // [a, b] = ...: the call asks for targets.size() results
    Expr value;
    bool show = true;  // false when the statement ends in ';'
};

struct ParseError
{
    Position where;
    std::string message;
    bool incomplete = false;  // input ended inside brackets or parentheses: more lines may finish it
};

using Program = std::vector<Statement>;

std::variant<Program, ParseError> parse(std::string_view source);

// True when source ends inside brackets or parentheses, so that a prompt
// should read another line before running it.
bool needsMoreInput(std::string_view source);

}  // namespace kal::interp

#endif
