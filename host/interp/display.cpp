// Showing values. Elements are stored first dimension fastest, so element
// (r, c) of page p sits at r + rows * (c + cols * p). Each element is
// written straight to the stream through a small fixed buffer, never made
// into a string of its own first, so that a large value shows quickly.
#include "interp/display.hxx"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string_view>
#include <vector>

#include "ast/value_as.hxx"
#include "interp/interrupt.hxx"

namespace kal::interp
{
namespace
{

constexpr std::size_t kNumberChars = 32;  // the longest shortest form of a double is 24
constexpr char kHexDigits[] = "0123456789abcdef";

// Gathers what it is given into blocks of about 4 KiB, each written to the
// stream at once: standard output writes through to the C library's (so
// that a gateway's printf and kalorix's own output keep their order), and
// a write per element would cost a call into it each. It knows whether a
// line is open, so that a failure part-way can still end the line it left.
class Writer
{
public:
    // interruptible: a Ctrl-C stops the writing once a block has gone out.
    explicit Writer(std::ostream& out, bool interruptible = false) : m_out(out), m_interruptible(interruptible) {}
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    ~Writer() { flush(); }

    void text(std::string_view text)
    {
        m_pending.append(text);
        taken();
    }
    void put(char c)
    {
        m_pending.push_back(c);
        taken();
    }
    void blanks(std::size_t count)
    {
        m_pending.append(count, ' ');
        taken();
    }
    void flush()
    {
        m_out << m_pending;
        m_pending.clear();
    }
    // After a failure: what was written reaches the stream, and a line left
    // open is ended.
    void endCleanly()
    {
        if (m_open)
        {
            m_pending.push_back('\n');
        }
        flush();
    }

private:
    // After each piece: a full block goes out.
    void taken()
    {
        if (m_pending.empty())
        {
            return;  // an empty piece: nothing changed
        }
        m_open = m_pending.back() != '\n';
        if (m_pending.size() < kBlock)
        {
            return;
        }
        flush();
        if (m_interruptible)
        {
            stopIfInterrupted();
        }
    }

    static constexpr std::size_t kBlock = 4096;
    std::ostream& m_out;
    std::string m_pending;
    bool m_open = false;
    bool m_interruptible;
};

std::size_t numberText(char* to, double value)
{
    if (std::isnan(value))
    {
        std::memcpy(to, "NaN", 3);
        return 3;
    }
    if (std::isinf(value))
    {
        const char* text = value > 0 ? "Inf" : "-Inf";
        const std::size_t length = value > 0 ? 3 : 4;
        std::memcpy(to, text, length);
        return length;
    }
    return static_cast<std::size_t>(std::to_chars(to, to + kNumberChars, value).ptr - to);
}

// re+imi or re-imi; to holds 2 * kNumberChars + 2.
std::size_t complexText(char* to, double re, double im)
{
    std::size_t length = numberText(to, re);
    char imaginary[kNumberChars];
    const std::size_t imLength = numberText(imaginary, im);
    if (imaginary[0] != '-')
    {
        to[length++] = '+';
    }
    std::memcpy(to + length, imaginary, imLength);
    length += imLength;
    to[length++] = 'i';
    return length;
}

// The escape written for a byte, or empty when it stands as it is.
std::string_view escapeOf(unsigned char byte, char (&hex)[4])
{
    switch (byte)
    {
    case '"': return "\\\"";
    case '\\': return "\\\\";
    case '\n': return "\\n";
    case '\t': return "\\t";
    default: break;
    }
    if (byte < 0x20 || byte == 0x7f)
    {
        hex[0] = '\\';
        hex[1] = 'x';
        hex[2] = kHexDigits[byte >> 4];
        hex[3] = kHexDigits[byte & 15];
        return std::string_view(hex, 4);
    }
    return {};
}

void writeQuoted(Writer& writer, const std::string& bytes)
{
    writer.put('"');
    std::size_t plain = 0;  // start of the bytes written as they are
    for (std::size_t i = 0; i < bytes.size(); ++i)
    {
        char hex[4];
        std::string_view escape = escapeOf(static_cast<unsigned char>(bytes[i]), hex);
        if (!escape.empty())
        {
            writer.text(std::string_view(bytes).substr(plain, i - plain));
            writer.text(escape);
            plain = i + 1;
        }
    }
    writer.text(std::string_view(bytes).substr(plain));  // UTF-8 bytes stay as they are
    writer.put('"');
}

// Width on a terminal of the quoted form: UTF-8 continuation bytes take no column.
std::size_t quotedColumns(const std::string& bytes)
{
    std::size_t columns = 2;
    for (char c : bytes)
    {
        char hex[4];
        const auto byte = static_cast<unsigned char>(c);
        const std::size_t escaped = escapeOf(byte, hex).size();
        columns += escaped != 0 ? escaped : (byte & 0xc0) != 0x80 ? 1 : 0;
    }
    return columns;
}

// The elements of each kind: their widths, and their text written out.
struct Doubles
{
    const double* re;
    const double* im;  // null for a real value
    static constexpr bool leftAlign = false;

    std::size_t width(std::size_t i) const
    {
        char text[2 * kNumberChars + 2];
        return im != nullptr ? complexText(text, re[i], im[i]) : numberText(text, re[i]);
    }
    void write(Writer& writer, std::size_t i) const
    {
        char text[2 * kNumberChars + 2];
        writer.text(std::string_view(text, im != nullptr ? complexText(text, re[i], im[i]) : numberText(text, re[i])));
    }
};

struct Bools
{
    const int* data;
    static constexpr bool leftAlign = false;

    std::size_t width(std::size_t i) const { return data[i] != 0 ? 4 : 5; }
    void write(Writer& writer, std::size_t i) const { writer.text(data[i] != 0 ? "true" : "false"); }
};

struct Strings
{
    const std::string* data;
    static constexpr bool leftAlign = true;

    std::size_t width(std::size_t i) const { return quotedColumns(data[i]); }
    void write(Writer& writer, std::size_t i) const { writeQuoted(writer, data[i]); }
};

// Each page as rows of elements in aligned columns; a value of more than two
// dimensions labels each page "(:, :, k, ...)".
template <typename Elements>
void showPages(Writer& writer, const types::GenericType& value, const Elements& elements)
{
    const int dims = value.getDims();
    const int* shape = value.getDimsArray();
    const auto rows = static_cast<std::size_t>(shape[0]);
    const auto cols = static_cast<std::size_t>(shape[1]);
    const std::size_t page = rows * cols;
    const std::size_t pages = static_cast<std::size_t>(value.getSize()) / page;
    // One row needs no widths: each column holds one element.
    std::vector<std::size_t> widths(rows > 1 ? cols : 0);
    for (std::size_t p = 0; p < pages; ++p)
    {
        if (dims > 2)
        {
            writer.text("(:, :");
            std::size_t rest = p;
            for (int d = 2; d < dims; ++d)
            {
                const auto extent = static_cast<std::size_t>(shape[d]);
                writer.text(", " + std::to_string(rest % extent + 1));
                rest /= extent;
            }
            writer.text(")\n");
        }
        const std::size_t base = p * page;
        for (std::size_t c = 0; c < widths.size(); ++c)
        {
            widths[c] = 0;
            for (std::size_t r = 0; r < rows; ++r)
            {
                widths[c] = std::max(widths[c], elements.width(base + r + rows * c));
            }
        }
        for (std::size_t r = 0; r < rows; ++r)
        {
            writer.put(' ');
            for (std::size_t c = 0; c < cols; ++c)
            {
                const std::size_t i = base + r + rows * c;
                const std::size_t pad = widths.empty() ? 0 : widths[c] - elements.width(i);
                writer.put(' ');
                if (!Elements::leftAlign)
                {
                    writer.blanks(pad);
                }
                elements.write(writer, i);
                if (Elements::leftAlign && c + 1 < cols)
                {
                    writer.blanks(pad);
                }
            }
            writer.put('\n');
        }
    }
}

template <typename Elements>
void showElements(Writer& writer, const types::GenericType& value, const Elements& elements)
{
    if (value.getSize() == 1)
    {
        elements.write(writer, 0);
        writer.put('\n');
        return;
    }
    writer.text(header(value));
    writer.put('\n');
    if (value.getSize() > 0)
    {
        showPages(writer, value, elements);  // an empty value is its header alone
    }
}

void showValue(Writer& writer, const types::InternalType& value)
{
    const auto* generic = ast::as<const types::GenericType>(&value);
    if (generic == nullptr)
    {
        writer.text("<a value of unknown kind>\n");
    }
    else if (value.isDouble())
    {
        const auto& d = static_cast<const types::Double&>(value);
        showElements(writer, *generic, Doubles{d.get(), d.getImg()});
    }
    else if (value.isBool())
    {
        showElements(writer, *generic, Bools{static_cast<const types::Bool&>(value).get()});
    }
    else if (value.isString())
    {
        showElements(writer, *generic, Strings{static_cast<const types::String&>(value).get()});
    }
    else
    {
        writer.text(header(value));
        writer.put('\n');
    }
}

void showGuarded(std::ostream& out, const std::string* name, const types::InternalType& value)
{
    Writer writer(out, true);
    try
    {
        if (name != nullptr)
        {
            writer.text(*name);
            writer.text(" = ");
        }
        showValue(writer, value);
    }
    catch (...)
    {
        writer.endCleanly();
        throw;
    }
}

}  // namespace

std::string formatNumber(double value)
{
    char text[kNumberChars];
    return std::string(text, numberText(text, value));
}

std::string formatComplex(double re, double im)
{
    char text[2 * kNumberChars + 2];
    return std::string(text, complexText(text, re, im));
}

std::string quoteString(const std::string& bytes)
{
    std::ostringstream out;
    {
        Writer writer(out);
        writeQuoted(writer, bytes);
    }
    return out.str();
}

std::string shapeText(const int* dims, int count)
{
    std::string text;
    for (int d = 0; d < count; ++d)
    {
        if (d > 0)
        {
            text += 'x';
        }
        text += std::to_string(dims[d]);
    }
    return text;
}

std::string header(const types::InternalType& value)
{
    const auto* generic = ast::as<const types::GenericType>(&value);
    if (generic == nullptr)
    {
        return "value of unknown kind";
    }
    const std::string text = shapeText(generic->getDimsArray(), generic->getDims());
    if (value.isDouble())
    {
        return text + (static_cast<const types::Double&>(value).isComplex() ? " complex double" : " double");
    }
    if (value.isBool())
    {
        return text + " boolean";
    }
    if (value.isString())
    {
        return text + " string";
    }
    return text + " value of unknown kind";
}

void show(std::ostream& out, const std::string& name, const types::InternalType& value)
{
    showGuarded(out, &name, value);
}

void showBare(std::ostream& out, const types::InternalType& value) { showGuarded(out, nullptr, value); }

}  // namespace kal::interp
