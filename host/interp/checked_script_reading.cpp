#include "interp/checked_script_reading.hxx"

#include <libintl.h>

#include <algorithm>
#include <cstddef>
#include <utility>

#include "interp/lexer.hxx"
#include "interp/parser.hxx"

namespace kal::interp::checked
{
namespace
{

std::string_view trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// "# language: fr", before any statement.
std::optional<std::string> languageOf(std::string_view line)
{
    constexpr std::string_view directive = "# language:";
    const std::string_view text = trimmed(line);
    if (!text.starts_with(directive)) return std::nullopt;
    return std::string(trimmed(text.substr(directive.size())));
}

// A line of ``` or ~~~ (three or more) indented by at most three blanks,
// which opens or closes a Markdown fenced block.
struct Fence
{
    char mark = 0;
    std::size_t length = 0;
    std::size_t indent = 0;
    std::string_view info;  // what follows it, trimmed
};

std::optional<Fence> fenceOf(std::string_view line)
{
    const std::size_t indent = line.find_first_not_of(' ');
    if (indent == std::string_view::npos || indent > 3 || (line[indent] != '`' && line[indent] != '~'))
    {
        return std::nullopt;
    }
    const char mark = line[indent];
    const std::size_t end = std::min(line.find_first_not_of(mark, indent), line.size());
    const std::string_view info = trimmed(line.substr(end));
    if (end - indent < 3 || (mark == '`' && info.find('`') != std::string_view::npos)) return std::nullopt;
    return Fence{mark, end - indent, indent, info};
}

// Of a Markdown file, what is checked: its indented code blocks and its
// ```kalorix blocks; the other lines read as blank.
class MarkdownCode
{
public:
    std::string code(std::string_view line)
    {
        const std::optional<Fence> fence = fenceOf(line);
        if (m_open)
        {
            if (fence && fence->mark == m_open->mark && fence->length >= m_open->length && fence->info.empty())
            {
                m_open.reset();
                return {};
            }
            if (!m_checked) return {};
            line.remove_prefix(std::min(line.find_first_not_of(' '), m_open->indent));
            return std::string(line);
        }
        if (fence)
        {
            m_open = fence;
            m_checked = fence->info.substr(0, fence->info.find_first_of(" \t")) == fencedLanguage;
            return {};
        }
        if (line.starts_with("    ")) return std::string(line.substr(4));
        if (line.starts_with('\t')) return std::string(line.substr(1));
        return {};
    }

private:
    std::optional<Fence> m_open;
    bool m_checked = false;  // the open fence's block is of this language
};

bool isStatementLine(std::string_view line)
{
    const std::string_view text = trimmed(line);
    return !text.empty() && !text.starts_with('#');
}

// The lines of block after which the block may be cut: where a statement,
// or the rest of a line a syntax error stopped, ends, and the next one
// begins on a later line.
std::vector<int> statementEnds(const Block& block)
{
    std::string text;
    for (const std::string& line : block.source) text += line + '\n';
    Input input(text);
    Parser parser(input, block.firstLine);
    Statement statement;
    std::vector<int> ends;
    bool lineEnded = false;  // the last one read ended with its line
    int end = 0;
    while (true)
    {
        try
        {
            if (!parser.next(statement)) break;
            if (!ends.empty() && !lineEnded && statement.where.line <= end) ends.pop_back();
            const Position after = parser.position();
            lineEnded = after.column == 1;
            end = lineEnded ? after.line - 1 : after.line;
        }
        catch (const ParseError& error)
        {
            // Where that statement began is not known: only its own line's
            // end is sure to end it, and reading goes on after that line.
            if (!ends.empty() && !lineEnded) ends.pop_back();
            lineEnded = true;
            end = std::min(error.where.line, block.lastLine());
        }
        ends.push_back(end);
    }
    return ends;
}

// block, of statements that no "#>" line follows, as one block per
// statement, each with the lines before it; the lines after the last one
// make a block of their own.
std::vector<Block> oneBlockPerStatement(Block block)
{
    std::vector<Block> blocks;
    int first = block.firstLine;
    for (const int end : statementEnds(block))
    {
        Block piece;
        piece.firstLine = first;
        const auto from = block.source.begin() + (first - block.firstLine);
        piece.source.assign(std::make_move_iterator(from), std::make_move_iterator(from + (end - first + 1)));
        blocks.push_back(std::move(piece));
        first = end + 1;
    }
    if (first <= block.lastLine())
    {
        Block rest;
        rest.firstLine = first;
        rest.source.assign(std::make_move_iterator(block.source.begin() + (first - block.firstLine)),
                           std::make_move_iterator(block.source.end()));
        blocks.push_back(std::move(rest));
    }
    return blocks;
}

}  // namespace

int Block::lastLine() const { return std::max(firstLine, firstLine + static_cast<int>(source.size()) - 1); }

std::variant<Script, Refusal> readScript(std::string_view text, bool markdown)
{
    Script script;
    Block block;
    MarkdownCode markdownCode;
    bool statementsSeen = false;
    int number = 1;
    for (std::size_t at = 0; at < text.size(); ++number)
    {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        const bool crlf = line.ends_with('\r');
        if (crlf) line.remove_suffix(1);
        if (line.find('\r') != std::string_view::npos)
        {
            return Refusal{number, gettext("a carriage return ends a line without a line feed: lines must end in a "
                                           "line feed or CR LF")};
        }
        if (number == 1) script.crlf = crlf;
        std::string code = markdown ? markdownCode.code(line) : std::string(line);
        const std::string_view bare = trimmed(code);
        if (bare.starts_with(expectation))
        {
            const bool marked = bare.starts_with(breachExpected);
            const std::size_t mark = code.find(expectation) + (marked ? breachExpected : expectation).size();
            std::string_view shown = std::string_view(code).substr(mark);
            if (shown.starts_with(' ')) shown.remove_prefix(1);
            if (block.expected.empty()) block.expectedLine = number;
            if (block.source.empty() && block.firstLine == 0) block.firstLine = number;  // expectations of nothing
            block.expected.emplace_back(shown);
            block.marked.push_back(marked);
            continue;
        }
        if (block.expectedLine != 0)
        {
            script.blocks.push_back(std::move(block));
            block = Block{};
        }
        statementsSeen = statementsSeen || isStatementLine(code);
        if (!statementsSeen)
        {
            if (std::optional<std::string> language = languageOf(code))
            {
                script.language = std::move(language);
                script.languageLine = number;
            }
        }
        if (block.source.empty()) block.firstLine = number;
        block.source.push_back(crlf ? code + '\r' : std::move(code));
    }
    const bool expectationsSeen = !script.blocks.empty() || block.expectedLine != 0;
    if (!statementsSeen && !expectationsSeen)
    {
        return Refusal{0, markdown ? gettext("nothing to check: no statement in an indented code block or a "
                                             "```kalorix block")
                                   : gettext("nothing to check: no statement")};
    }
    if (block.expectedLine != 0)
    {
        script.blocks.push_back(std::move(block));
    }
    else if (!block.source.empty())
    {
        for (Block& piece : oneBlockPerStatement(std::move(block))) script.blocks.push_back(std::move(piece));
    }
    return script;
}

}  // namespace kal::interp::checked
