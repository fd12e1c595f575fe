// The lexer: numbers, names, strings with escapes, punctuation, comments.
#include "interp/lexer.hxx"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <libintl.h>
#include <locale.h>
#include <poll.h>
#include <unistd.h>

#include "interp/messages.hxx"
#include "standard_streams.hxx"

namespace kal::interp
{
namespace
{

// Large enough that a read costs little per byte, small enough to stay in cache.
constexpr std::size_t kBlockBytes = 64 * 1024;

bool isNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isNameChar(char c) { return isNameStart(c) || isDigit(c); }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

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

// Powers of ten a double holds exactly, for numbers of at most 15 digits.
constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
constexpr std::size_t kExactDigits = 15;

// Numbers read the same whatever LC_NUMERIC the user's locale sets.
double readNumber(std::string_view text)
{
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc{} && end == text.data() + text.size())
    {
        return value;
    }
    // from_chars gives no value out of range, where a reader expects Inf for
    // too large and 0 for too small: the C library's reading gives both.
    static locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    return strtod_l(std::string(text).c_str(), nullptr, c);
}

bool isPrintable(char c) { return c >= 0x20 && c < 0x7f; }

// The one message for a byte the lexer did not expect: printable is the
// sentence that shows it as itself ('%c'), byte the one that shows its code.
std::string aboutByte(char c, const char* printable, const char* byte)
{
    return isPrintable(c) ? format(gettext(printable), c) : format(gettext(byte), static_cast<unsigned char>(c));
}

[[noreturn]] void exponentWithoutDigits(Position where)
{
    throw LexError(where, gettext("malformed number: the exponent has no digits"));
}

// c: a letter, a digit, '_' or '.', which cannot go on a number.
[[noreturn]] void unexpectedAfterNumber(Position where, char c, const std::string& number)
{
    throw LexError(where, format(gettext("malformed number: unexpected '%c' after %s"), c, number.c_str()));
}

[[noreturn]] void unterminatedString(Position where) { throw LexError(where, gettext("unterminated string")); }

// Whether a read of fd may wait: nothing is ready in it yet, or that cannot
// be told. A regular file is always ready, and so is a pipe that holds
// bytes or has no writer left.
bool mayWait(int fd)
{
    pollfd watched = {fd, POLLIN, 0};
    return poll(&watched, 1, 0) != 1;
}

}  // namespace

Input::Input(std::string_view text) : m_data(text) {}

Input::Input(int fd) : m_fd(fd) {}

bool Input::fill(std::size_t ahead)
{
    while (m_fd >= 0 && m_offset + ahead >= m_data.size())
    {
        // Keep only the bytes not yet consumed; the buffer's capacity stays.
        m_buffer.erase(0, m_offset);
        m_offset = 0;
        const std::size_t kept = m_buffer.size();
        m_buffer.resize(kept + kBlockBytes);
        if (mayWait(m_fd))
        {
            // What the statements read so far showed goes out before kalorix
            // waits, so that a program writing them gets each answer before
            // it writes the next; a script that is at hand is still written
            // in blocks. A failure is reported at the end, as any write's.
            kal::standardOutputWritten();
        }
        ssize_t got = 0;
        do
        {
            got = ::read(m_fd, m_buffer.data() + kept, kBlockBytes);
        } while (got < 0 && errno == EINTR);
        if (got < 0)
        {
            const int error = errno;
            m_buffer.resize(kept);
            m_data = m_buffer;
            throw InputError{error};
        }
        m_buffer.resize(kept + static_cast<std::size_t>(got));
        m_data = m_buffer;
        if (got == 0)
        {
            m_fd = -1;  // the end: never read again
        }
    }
    return m_offset + ahead < m_data.size();
}

void Input::dropRoom()
{
    // Only a descriptor's bytes are held here, and only a number longer than
    // a block takes more than two blocks of room.
    if (m_buffer.capacity() > 2 * kBlockBytes)
    {
        std::string rest(m_data.substr(std::min(m_offset, m_data.size())));
        m_buffer.swap(rest);
        m_data = m_buffer;
        m_offset = 0;
    }
}

std::size_t Input::skipToLineEnd(std::size_t limit)
{
    std::size_t skipped = 0;
    while (skipped < limit && !atEnd())
    {
        const std::size_t room = std::min(m_data.size() - m_offset, limit - skipped);
        const void* found = std::memchr(m_data.data() + m_offset, '\n', room);
        const std::size_t step =
            found == nullptr ? room : static_cast<std::size_t>(static_cast<const char*>(found) - (m_data.data() + m_offset));
        m_offset += step;
        skipped += step;
        if (found != nullptr)
        {
            break;
        }
    }
    return skipped;
}

namespace
{

// Appends bytes to a token's text. Its room doubles as a string's does, but
// never past a statement's bound, which doubling alone would take it to
// twice over; past half the bound it is the bound itself, rather than a step
// just short of it that the next bytes would make a copy of.
void appendWithinBound(std::string& text, std::string_view bytes)
{
    if (text.size() + bytes.size() > text.capacity())
    {
        const std::size_t doubled = std::max(2 * text.capacity(), text.size() + bytes.size());
        std::string room;
        room.reserve(doubled > kMaxStatementBytes / 2 ? kMaxStatementBytes : doubled);  // made to the size asked
        room = text;
        text.swap(room);
    }
    text.append(bytes);
}

std::string tooLong() { return format(gettext("a statement may be at most 1 GiB (%zu bytes)"), kMaxStatementBytes); }

}  // namespace

void Lexer::count(std::size_t bytes)
{
    m_statementBytes += bytes;
    if (m_statementBytes > kMaxStatementBytes)
    {
        throw LexError(m_at, tooLong());  // the parser goes on with the next line
    }
}

char Lexer::advance()
{
    count(1);
    char c = peek();
    m_input.skip(1);
    // Places stop counting where an int ends rather than wrap.
    if (c == '\n')
    {
        m_at.line += m_at.line < kMaxPlace ? 1 : 0;
        m_at.column = 1;
    }
    else
    {
        m_at.column += m_at.column < kMaxPlace ? 1 : 0;
    }
    return c;
}

void Lexer::passBound(std::size_t bytes)
{
    const std::size_t room = m_statementBytes < kMaxStatementBytes ? kMaxStatementBytes - m_statementBytes : 0;
    if (bytes > room)
    {
        // Stop at the first byte past the bound, as reading byte by byte does.
        advanceInLine(room);
        count(1);
    }
}

template <typename Test>
std::string_view Lexer::span(Test test)
{
    const std::string_view ahead = m_input.available();
    std::size_t length = 0;
    while (length < ahead.size() && test(ahead[length]))
    {
        ++length;
    }
    return ahead.substr(0, length);
}

void Lexer::resetStatement()
{
    m_depth = 0;
    m_statementBytes = 0;
}

void Lexer::skipLine()
{
    resetStatement();
    // An endless line is still bounded: past the limit, nothing can follow.
    const std::size_t skipped = m_input.skipToLineEnd(kMaxStatementBytes + 1);
    m_at.column = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(m_at.column) + skipped, kMaxPlace));
    if (skipped > kMaxStatementBytes)
    {
        throw LexError(m_at, tooLong(), true);  // the line has no end in sight
    }
    if (!m_input.atEnd())
    {
        advance();  // the line feed
    }
    resetStatement();
}

void Token::moveTextInto(std::string& to)
{
    if (m_held)
    {
        to = std::move(m_bytes);
    }
    else
    {
        to.assign(m_view);
    }
}

void Lexer::dropRoom(Token& token)
{
    token.m_held = false;
    std::string().swap(token.m_bytes);
    m_input.dropRoom();
}

void Lexer::next(Token& token)
{
    token.spaceBefore = false;
    token.number = 0;
    token.m_held = false;
    std::string_view ahead = m_input.available();
    while (!ahead.empty())
    {
        std::size_t blanks = 0;
        while (blanks < ahead.size() && isBlank(ahead[blanks]))
        {
            ++blanks;
        }
        if (blanks > 0)
        {
            advanceInLine(blanks);
            token.spaceBefore = true;
            // Within the bytes at hand, what follows is at hand too.
            ahead = blanks < ahead.size() ? ahead.substr(blanks) : m_input.available();
            continue;
        }
        if (ahead[0] != '#')
        {
            break;
        }
        for (std::string_view rest = span([](char b) { return b != '\n'; }); !rest.empty();
             rest = span([](char b) { return b != '\n'; }))
        {
            advanceInLine(rest.size());
        }
        token.spaceBefore = true;
        ahead = m_input.available();
    }
    token.where = m_at;
    if (m_recordPending)
    {
        m_recordPending = false;
        m_record->clear();
        m_input.record(m_record);
    }
    if (ahead.empty())
    {
        token.kind = TokenKind::End;
        return;
    }
    const char c = ahead[0];
    switch (c)
    {
    case '(': token.kind = TokenKind::LeftParen; ++m_depth; break;
    case '[': token.kind = TokenKind::LeftBracket; ++m_depth; break;
    case ')': token.kind = TokenKind::RightParen; m_depth -= m_depth > 0 ? 1 : 0; break;
    case ']': token.kind = TokenKind::RightBracket; m_depth -= m_depth > 0 ? 1 : 0; break;
    case '=': token.kind = TokenKind::Assign; break;
    case '-': token.kind = TokenKind::Minus; break;
    case ',': token.kind = TokenKind::Comma; break;
    case ';': token.kind = TokenKind::Semicolon; break;
    case '\n':
        token.kind = TokenKind::Newline;
        if (m_depth > 0)
        {
            advanceInLine(1);
        }
        else
        {
            m_input.skip(1);  // it ends the statement: not counted towards its bound
        }
        m_at.line += m_at.line < kMaxPlace ? 1 : 0;
        m_at.column = 1;
        endStatement();
        return;
    case '"': string(token); return;
    default:
        if (isDigit(c) || (c == '.' && isDigit(peek(1))))
        {
            number(token);
        }
        else if (isNameStart(c))
        {
            name(token, ahead);
        }
        else
        {
            unexpected(token, c);
        }
        return;
    }
    advanceInLine(1);  // one of the punctuation above
    if (c == ',' || c == ';')
    {
        endStatement();
    }
}

namespace
{

// A number as written (digits, a fraction, an exponent), read from the
// bytes at hand up to the first byte that cannot go on it.
struct NumberText
{
    std::size_t length = 0;      // its bytes
    std::uint64_t mantissa = 0;  // of its digits, while there are few enough
    std::size_t digits = 0;
    std::size_t fraction = 0;    // of them after the point
    bool exponent = false;
    bool exponentDigits = true;  // false: an exponent without digits, an error

    // The numbers people mostly write are read faster than from_chars and to
    // the same bits: with at most 15 digits, the digits and the power of ten
    // they are divided by are both exact in a double, and the one division
    // rounds correctly.
    double value(std::string_view text) const
    {
        return !exponent && digits <= kExactDigits ? static_cast<double>(mantissa) / kPowersOfTen[fraction]
                                                   : readNumber(text.substr(0, length));
    }
};

// text starts with a digit, or a point before one. The counts are kept in
// locals, where no byte read can alias them, and given over at the end;
// inline, since a call for each number of a run costs the literal a sixth
// more instructions.
inline NumberText scanNumber(std::string_view text)
{
    const char* const start = text.data();
    const char* const end = start + text.size();
    const char* at = start;
    std::uint64_t mantissa = 0;
    const auto digits = [&at, end, &mantissa] {
        const char* const from = at;
        for (; at < end; ++at)
        {
            const auto digit = static_cast<unsigned>(static_cast<unsigned char>(*at)) - '0';
            if (digit > 9)
            {
                break;
            }
            mantissa = mantissa * 10 + digit;
        }
        return static_cast<std::size_t>(at - from);
    };
    std::size_t count = digits();
    std::size_t fraction = 0;
    if (at < end && *at == '.')
    {
        ++at;
        fraction = digits();
        count += fraction;
    }
    bool exponent = false;
    bool exponentDigits = true;
    if (at < end && (*at == 'e' || *at == 'E'))
    {
        exponent = true;
        ++at;
        if (at < end && (*at == '+' || *at == '-'))
        {
            ++at;
        }
        exponentDigits = at < end && isDigit(*at);
        while (at < end && isDigit(*at))
        {
            ++at;
        }
    }
    return {static_cast<std::size_t>(at - start), mantissa, count, fraction, exponent, exponentDigits};
}

// What may follow a number that a run of numbers in a matrix takes.
bool endsElement(char c) { return c == ' ' || c == ']' || c == ';' || c == ',' || c == '\n'; }

}  // namespace

void Lexer::number(Token& token)
{
    const std::size_t room = kMaxStatementBytes - std::min(m_statementBytes, kMaxStatementBytes);
    std::string_view ahead = m_input.available();
    NumberText number = scanNumber(ahead.substr(0, room + 1));
    // One that goes on past the bytes at hand, where a block of a file ends
    // within it, is read again with twice the bytes at hand, up to the bound.
    while (number.length == ahead.size() && number.length <= room)
    {
        const std::string_view more = m_input.atLeast(std::min(2 * ahead.size(), room + 1));
        if (more.size() == ahead.size())
        {
            break;  // the input ends with it
        }
        ahead = more;
        number = scanNumber(ahead.substr(0, room + 1));
    }
    advanceInLine(number.length);  // the bytes read count before what follows them is judged
    if (!number.exponentDigits)
    {
        exponentWithoutDigits(token.where);
    }
    const char after = number.length < ahead.size() ? ahead[number.length] : '\0';
    if (isNameChar(after) || after == '.')
    {
        unexpectedAfterNumber(token.where, after, std::string(ahead.substr(0, number.length)));
    }
    token.kind = TokenKind::Number;
    token.number = number.value(ahead);
}

std::size_t Lexer::numberRun(std::vector<double>& values)
{
    const std::string_view ahead = m_input.available();
    const std::size_t room = kMaxStatementBytes - std::min(m_statementBytes, kMaxStatementBytes);
    const char* const start = ahead.data();
    const char* const end = start + std::min(ahead.size(), room);
    const char* at = start;
    const char* taken = start;  // after the last number read
    std::size_t count = 0;
    while (true)
    {
        const char* const blanks = at;
        while (at < end && *at == ' ')
        {
            ++at;
        }
        if (at == blanks || at == end || !isDigit(*at))
        {
            break;
        }
        const char* const number = at;
        const NumberText text = scanNumber({number, static_cast<std::size_t>(end - number)});
        at += text.length;
        // Anything else after it (a malformed number, a name, the end of the
        // bytes at hand) is for next to read or to refuse.
        if (!text.exponentDigits || at == end || !endsElement(*at))
        {
            break;
        }
        values.push_back(text.value({number, text.length}));
        ++count;
        taken = at;
    }
    advanceInLine(static_cast<std::size_t>(taken - start));
    return count;
}

void Lexer::name(Token& token, std::string_view ahead)
{
    token.kind = TokenKind::Name;
    std::size_t length = 1;
    while (length < ahead.size() && isNameChar(ahead[length]))
    {
        ++length;
    }
    advanceInLine(length);  // first, as for a string
    if (length < ahead.size())
    {
        token.m_view = ahead.substr(0, length);
    }
    else
    {
        // Cut by the end of the bytes at hand: gathered from block to block.
        token.m_held = true;
        token.m_bytes.clear();
        appendWithinBound(token.m_bytes, ahead);
        for (std::string_view more = span(isNameChar); !more.empty(); more = span(isNameChar))
        {
            advanceInLine(more.size());
            appendWithinBound(token.m_bytes, more);
        }
    }
    // Inf and NaN are literals, not names a script could rebind.
    const std::string_view text = token.text();
    if (text.size() != 3)
    {
        return;
    }
    if (text == "Inf")
    {
        token.kind = TokenKind::Number;
        token.number = HUGE_VAL;
    }
    else if (text == "NaN")
    {
        token.kind = TokenKind::Number;
        token.number = std::nan("");
    }
}

void Lexer::string(Token& token)
{
    advance();  // opening quote
    token.kind = TokenKind::String;
    token.m_held = true;
    token.m_bytes.clear();
    while (true)
    {
        if (m_input.atEnd() || peek() == '\n')
        {
            unterminatedString(token.where);
        }
        // Plain bytes go over in runs, the most a long literal holds.
        const std::string_view ahead = m_input.available();
        std::size_t plain = 0;
        while (plain < ahead.size() && ahead[plain] != '"' && ahead[plain] != '\\' && ahead[plain] != '\n')
        {
            ++plain;
        }
        if (plain > 0)
        {
            advanceInLine(plain);  // first: the text never grows past the statement's bound
            appendWithinBound(token.m_bytes, ahead.substr(0, plain));
            continue;
        }
        Position at = m_at;
        char c = advance();
        if (c == '"')
        {
            return;
        }
        if (c != '\\')
        {
            token.m_bytes += c;
            continue;
        }
        if (m_input.atEnd() || peek() == '\n')
        {
            unterminatedString(token.where);
        }
        char escape = advance();
        switch (escape)
        {
        case '"':
        case '\\':
            token.m_bytes += escape;
            break;
        case 'n':
            token.m_bytes += '\n';
            break;
        case 't':
            token.m_bytes += '\t';
            break;
        case 'x':
        {
            int high = hexValue(peek());
            int low = high < 0 ? -1 : hexValue(peek(1));
            if (low < 0)
            {
                throw LexError(at, gettext("\\x must be followed by two hexadecimal digits"));
            }
            advance();
            advance();
            token.m_bytes += static_cast<char>(high * 16 + low);
            break;
        }
        default:
            throw LexError(at,
                           aboutByte(escape,
                                     gettext_noop("unknown escape: backslash then '%c' (known: \\\" \\\\ \\n \\t \\xHH)"),
                                     gettext_noop("unknown escape: backslash then byte 0x%02x (known: \\\" \\\\ \\n "
                                                  "\\t \\xHH)")));
        }
    }
}

void Lexer::endStatement()
{
    if (m_depth == 0)
    {
        m_statementBytes = 0;  // a statement ends here: the next one counts afresh
    }
}

void Lexer::unexpected(const Token& token, char c)
{
    if (c == '\'')
    {
        throw LexError(token.where, gettext("unexpected \"'\": strings are written in double quotes"));
    }
    throw LexError(token.where, aboutByte(c, gettext_noop("unexpected '%c'"), gettext_noop("unexpected byte 0x%02x")));
}

const char* spelling(TokenKind kind)
{
    switch (kind)
    {
    case TokenKind::LeftParen: return "'('";
    case TokenKind::RightParen: return "')'";
    case TokenKind::LeftBracket: return "'['";
    case TokenKind::RightBracket: return "']'";
    case TokenKind::Comma: return "','";
    case TokenKind::Semicolon: return "';'";
    case TokenKind::Assign: return "'='";
    case TokenKind::Minus: return "'-'";
    default: return nullptr;
    }
}

}  // namespace kal::interp
