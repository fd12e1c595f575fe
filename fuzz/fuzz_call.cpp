// Fuzzes the call path: the bytes pick one of the functions the toolbox
// registered (in the registry's order, by name), how many outputs it is asked for, which of its host operations
// fails, and up to four arguments of any kind and shape. Whatever they are,
// the host's rules hold: an error or exactly nout values, each well formed;
// an error whenever the armed fault fired; the arguments as they were;
// nothing left on the host heap and no value object left alive.
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "api/invoke.hxx"
#include "context.hxx"
#include "core/core.hxx"
#include "fuzz_target.hxx"
#include "host_rules.hxx"

namespace
{

using kal::api::Value;
using trevak::fuzz::broken;


// The input, read front to back; zeros once it runs out.
class Reader
{
public:
    Reader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    std::uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    int below(int n) { return byte() % n; }

    // Mostly the values that matter at the edges; else any 64 bits.
    double number()
    {
        constexpr double inf = std::numeric_limits<double>::infinity();
        constexpr double nan = std::numeric_limits<double>::quiet_NaN();
        static const double edges[] = {0.0, -0.0, 1.0, -1.0, 2.0, 3.0, 0.5, 1e308, -1e308, 5e-324, inf, -inf, nan,
                                       2147483648.0, -2147483649.0, 1e-300};
        constexpr int count = sizeof edges / sizeof edges[0];
        const int choice = byte();
        if (choice < 2 * count)
        {
            return edges[choice % count];
        }
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
        {
            bits = bits << 8 | byte();
        }
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

// A scalar, or 2 to 4 dimensions of 0 to 3 each: 0x0, 0x3, 1x1x0, 2x3x2...
// Trailing singletons past the second go, as the host's own values drop them.
std::vector<int> shape(Reader& in)
{
    if (in.below(4) == 0)
    {
        return {1, 1};
    }
    std::vector<int> dims(static_cast<std::size_t>(2 + in.below(3)));
    for (int& d : dims)
    {
        d = in.below(4);
    }
    while (dims.size() > 2 && dims.back() == 1)
    {
        dims.pop_back();
    }
    return dims;
}

Value argument(Reader& in)
{
    const int kind = in.below(4);
    const std::vector<int> dims = shape(in);
    const int ndims = static_cast<int>(dims.size());
    if (kind <= 1)
    {
        auto value = std::make_shared<types::Double>(ndims, dims.data(), kind == 1);
        for (int i = 0; i < value->getSize(); ++i)
        {
            value->get()[i] = in.number();
            if (kind == 1)
            {
                value->getImg()[i] = in.number();
            }
        }
        return value;
    }
    if (kind == 2)
    {
        auto value = std::make_shared<types::Bool>(ndims, dims.data());
        for (int i = 0; i < value->getSize(); ++i)
        {
            value->get()[i] = in.below(2);
        }
        return value;
    }
    auto value = std::make_shared<types::String>(ndims, dims.data());
    for (int i = 0; i < value->getSize(); ++i)
    {
        std::string& text = value->get()[i];
        text.resize(static_cast<std::size_t>(in.below(8)));
        for (char& c : text)
        {
            c = static_cast<char>(in.byte());
        }
    }
    return value;
}

// Everything a value holds, bit for bit, to see that a call changed nothing.
std::string contents(const types::InternalType& value)
{
    const auto& generic = dynamic_cast<const types::GenericType&>(value);
    std::string all(reinterpret_cast<const char*>(generic.getDimsArray()),
                    sizeof(int) * static_cast<std::size_t>(generic.getDims()));
    auto append = [&all](const void* data, std::size_t bytes) {
        all.append(static_cast<const char*>(data), bytes);
    };
    const auto count = static_cast<std::size_t>(generic.getSize());
    if (const auto* d = dynamic_cast<const types::Double*>(&value))
    {
        all += d->isComplex() ? 'z' : 'd';
        append(d->get(), count * sizeof(double));
        if (d->isComplex())
        {
            append(d->getImg(), count * sizeof(double));
        }
    }
    else if (const auto* b = dynamic_cast<const types::Bool*>(&value))
    {
        all += 'b';
        append(b->get(), count * sizeof(int));
    }
    else
    {
        all += 's';
        for (std::size_t i = 0; i < count; ++i)
        {
            const std::string& text = dynamic_cast<const types::String&>(value).get()[i];
            all += std::to_string(text.size()) + ':' + text;
        }
    }
    return all;
}

// Well formed: two dimensions or more, none negative, as many elements as
// they say, every one of them readable (contents() reads them all).
void checkWellFormed(const Value& value)
{
    const auto* generic = dynamic_cast<const types::GenericType*>(value.get());
    if (generic == nullptr || generic->getDims() < 2)
    {
        broken("a result is no array of two dimensions or more");
    }
    long long count = 1;
    for (int i = 0; i < generic->getDims(); ++i)
    {
        if (generic->getDimsArray()[i] < 0)
        {
            broken("a result has a negative dimension");
        }
        count *= generic->getDimsArray()[i];
    }
    if (count != generic->getSize())
    {
        broken("a result's element count is not the product of its dimensions");
    }
    contents(*value);
}

struct Picked
{
    std::string name;
    std::shared_ptr<types::Function> function;
};

// The function that byte picks among those the loader registered, in the
// registry's order (by name): a new function is fuzzed with no edit here,
// and shifts what the kept inputs of those after it pick.
Picked pick(std::uint8_t byte)
{
    const symbol::Context::Functions functions = symbol::Context::getInstance()->functions();
    if (functions.empty())
    {
        broken("the toolbox registered no function");
    }
    const auto entry = std::next(functions.begin(), byte % functions.size());
    return {std::string(entry->first.begin(), entry->first.end()), entry->second};  // the toolbox's names are ASCII
}

void call(Reader& in)
{
    const auto [name, function] = pick(in.byte());
    const int nout = in.below(4);
    const int fault = in.byte() < 128 ? 0 : 1 + in.below(16);
    std::vector<Value> args(static_cast<std::size_t>(in.below(5)));
    std::vector<std::string> before;
    for (Value& arg : args)
    {
        arg = argument(in);
        before.push_back(contents(*arg));
    }

    kal::core::armFault(fault);
    kal::api::CallResult result = kal::api::invoke(*function, name, args, nout);
    kal::core::armFault(0);

    if (result.error)
    {
        if (!result.outputs.empty())
        {
            broken("a call gave values and an error");
        }
    }
    else
    {
        if (kal::core::faultFired())
        {
            broken("a host operation failed and the call reported no error");
        }
        if (result.outputs.size() != static_cast<std::size_t>(nout))
        {
            broken("a call without an error gave other than nout values");
        }
        for (const Value& output : result.outputs)
        {
            if (output == nullptr)
            {
                broken("a call without an error gave an empty output");
            }
            checkWellFormed(output);
        }
    }
    for (std::size_t i = 0; i < args.size(); ++i)
    {
        if (contents(*args[i]) != before[i])
        {
            broken("a call changed one of its arguments");
        }
    }
}

}  // namespace

std::string trevak::fuzz::inputSubject(const std::uint8_t* data, std::size_t size)
{
    return pick(size > 0 ? data[0] : 0).name;  // as Reader reads it
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    trevak::fuzz::loadToolbox();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const trevak::fuzz::HostBaseline baseline;
    Reader in(data, size);
    call(in);
    baseline.check();
    return 0;
}
