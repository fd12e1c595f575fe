// Showing values. Elements are stored first dimension fastest, so element
// (r, c) of page p sits at r + rows * (c + cols * p).
#include "interp/display.hxx"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace kal::interp
{
namespace
{

// Text of each element, in storage order; empty when the kind is unknown.
std::vector<std::string> elementTexts(const types::InternalType& value)
{
    std::vector<std::string> texts;
    if (value.isDouble())
    {
        const auto& d = static_cast<const types::Double&>(value);
        const double* re = d.get();
        const double* im = d.getImg();
        texts.reserve(static_cast<std::size_t>(d.getSize()));
        for (int i = 0; i < d.getSize(); ++i)
        {
            texts.push_back(im != nullptr ? formatComplex(re[i], im[i]) : formatNumber(re[i]));
        }
    }
    else if (value.isBool())
    {
        const auto& b = static_cast<const types::Bool&>(value);
        const int* data = b.get();
        for (int i = 0; i < b.getSize(); ++i)
        {
            texts.emplace_back(data[i] != 0 ? "true" : "false");
        }
    }
    else if (value.isString())
    {
        const auto& s = static_cast<const types::String&>(value);
        const std::string* data = s.get();
        for (int i = 0; i < s.getSize(); ++i)
        {
            texts.push_back(quoteString(data[i]));
        }
    }
    return texts;
}

// Width on a terminal: UTF-8 continuation bytes take no column.
std::size_t columns(const std::string& text)
{
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xc0) != 0x80; }));
}

void showPages(std::ostream& out, const types::GenericType& value, const std::vector<std::string>& texts)
{
    const int dims = value.getDims();
    const int* shape = value.getDimsArray();
    const int rows = shape[0];
    const int cols = shape[1];
    const int page = rows * cols;
    const int pages = page == 0 ? 0 : value.getSize() / page;
    const bool leftAlign = value.isString();
    for (int p = 0; p < pages; ++p)
    {
        if (dims > 2)
        {
            out << "(:, :";
            int rest = p;
            for (int d = 2; d < dims; ++d)
            {
                out << ", " << rest % shape[d] + 1;
                rest /= shape[d];
            }
            out << ")\n";
        }
        const std::size_t base = static_cast<std::size_t>(p) * static_cast<std::size_t>(page);
        std::vector<std::size_t> widths(static_cast<std::size_t>(cols), 0);
        for (int c = 0; c < cols; ++c)
        {
            for (int r = 0; r < rows; ++r)
            {
                std::size_t w = columns(texts[base + static_cast<std::size_t>(r + rows * c)]);
                widths[static_cast<std::size_t>(c)] = std::max(widths[static_cast<std::size_t>(c)], w);
            }
        }
        for (int r = 0; r < rows; ++r)
        {
            std::string line = " ";
            for (int c = 0; c < cols; ++c)
            {
                const std::string& text = texts[base + static_cast<std::size_t>(r + rows * c)];
                std::string pad(widths[static_cast<std::size_t>(c)] - columns(text), ' ');
                line += ' ';
                line += leftAlign ? text + pad : pad + text;
            }
            if (leftAlign)
            {
                line.erase(line.find_last_not_of(' ') + 1);
            }
            out << line << '\n';
        }
    }
}

void showValue(std::ostream& out, const types::InternalType& value)
{
    const auto* generic = dynamic_cast<const types::GenericType*>(&value);
    if (generic == nullptr)
    {
        out << "<a value of unknown kind>\n";
        return;
    }
    std::vector<std::string> texts = elementTexts(value);
    if (texts.size() != static_cast<std::size_t>(generic->getSize()))
    {
        out << header(value) << '\n';
        return;
    }
    if (generic->getSize() == 1)
    {
        out << texts[0] << '\n';
        return;
    }
    out << header(value) << '\n';
    if (generic->getSize() == 0)
    {
        return;  // an empty value is its header alone
    }
    showPages(out, *generic, texts);
}

}  // namespace

std::string formatNumber(double value)
{
    if (std::isnan(value))
    {
        return "NaN";
    }
    if (std::isinf(value))
    {
        return value > 0 ? "Inf" : "-Inf";
    }
    char text[64];
    auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::string formatComplex(double re, double im)
{
    std::string imaginary = formatNumber(im);
    return formatNumber(re) + (imaginary[0] == '-' ? "" : "+") + imaginary + "i";
}

std::string quoteString(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string quoted = "\"";
    for (char c : bytes)
    {
        auto byte = static_cast<unsigned char>(c);
        switch (c)
        {
        case '"': quoted += "\\\""; break;
        case '\\': quoted += "\\\\"; break;
        case '\n': quoted += "\\n"; break;
        case '\t': quoted += "\\t"; break;
        default:
            if (byte < 0x20 || byte == 0x7f)
            {
                quoted += "\\x";
                quoted += digits[byte >> 4];
                quoted += digits[byte & 15];
            }
            else
            {
                quoted += c;  // UTF-8 bytes stay as they are
            }
        }
    }
    return quoted + "\"";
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
    const auto* generic = dynamic_cast<const types::GenericType*>(&value);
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
    out << name << " = ";
    showValue(out, value);
}

void showBare(std::ostream& out, const types::InternalType& value) { showValue(out, value); }

}  // namespace kal::interp
