/*
 * Decides whether a shown line meets an expected one: error lines must be equal as a whole, others
 * are cut into words first, so that padding between columns does not count.
 */
#include "interp/checked_script_matching.hxx"

#include <cstddef>
#include <string>
#include <vector>

#include "error_numbers.hxx"

namespace kal::interp::checked
{
namespace
{

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The words of line between blanks; a string in quotes, as the display
// writes one (\" and \\ escaped), is part of its word with its blanks.
std::vector<std::string_view> tokens(std::string_view line)
{
    std::vector<std::string_view> words;
    std::size_t start = std::string_view::npos;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i)
    {
        const char c = line[i];
        if (quoted)
        {
            // Steps over the escaped byte, so that \" does not end the string; c is still the
            // backslash, which keeps quoted true.
            if (c == '\\') ++i;
            quoted = c != '"';
            continue;
        }
        if (isBlank(c))
        {
            if (start != std::string_view::npos) words.push_back(line.substr(start, i - start));
            start = std::string_view::npos;
            continue;
        }
        if (start == std::string_view::npos) start = i;
        quoted = c == '"';
    }
    if (start != std::string_view::npos) words.push_back(line.substr(start));
    return words;
}

bool isError(std::string_view line) { return line.starts_with("error "); }

}  // namespace

bool matches(std::string_view expected, std::string_view shown)
{
    // One error line is enough to demand equality, so an error never passes for a result.
    if (isError(expected) || isError(shown)) return expected == shown;
    return tokens(expected) == tokens(shown);
}

// The colon keeps out a longer number that begins with the same digits.
bool breaks(std::string_view line) { return line.starts_with("error " + std::to_string(errors::ContractError) + ":"); }

}  // namespace kal::interp::checked
