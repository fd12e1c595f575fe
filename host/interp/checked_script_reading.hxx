// A checked script read into the blocks that run and are compared: the
// statements up to a run of "#>" lines, then those lines.
#ifndef KALORIX_INTERP_CHECKED_SCRIPT_READING_HXX
#define KALORIX_INTERP_CHECKED_SCRIPT_READING_HXX

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kal::interp::checked
{

inline constexpr std::string_view expectation = "#>";
inline constexpr std::string_view breachExpected = "#>!";  // an error 998 shown on purpose
// The info string of a Markdown fenced block that is checked.
inline constexpr std::string_view fencedLanguage = "kalorix";

struct Block
{
    int firstLine = 0;                 // of its statements, from 1
    std::vector<std::string> source;   // its lines, as written
    int expectedLine = 0;              // of its first "#>" line; 0 when it has none
    std::vector<std::string> expected; // what follows each "#>" and one blank, exactly
    std::vector<bool> marked;          // of each, whether it is a "#>!" line

    int lastLine() const;  // of its statements
};

struct Script
{
    std::optional<std::string> language;  // from "# language: xx"
    int languageLine = 0;                 // where it says so
    std::vector<Block> blocks;
    bool crlf = false;  // its first line ends in CR LF: expectations written back end so too
};

// Why a file is not checked: the reason, and the line it is on (0: the file as a whole).
struct Refusal
{
    int line = 0;
    std::string reason;
};

// The script that text holds. Of Markdown, the indented code blocks and the
// blocks fenced as ```kalorix; its other lines read as blank, so that lines
// keep their numbers. The statements after the last "#>" lines make one
// block each, with the lines before them, so that each is given its results
// right after it. Refused: a carriage return that ends a line alone, and a
// file with neither a statement nor an expectation.
std::variant<Script, Refusal> readScript(std::string_view text, bool markdown);

}  // namespace kal::interp::checked

#endif
