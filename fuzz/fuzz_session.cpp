// Fuzzes the interpreter: the bytes are a script, run with the toolbox
// loaded and --keep-going's rule, so every statement runs. link and
// bindtextdomain are left out: link calls whatever symbol it is given.
#include <cstdint>
#include <ostream>
#include <streambuf>
#include <string_view>

#include "fuzz_target.hxx"
#include "host_rules.hxx"
#include "interp/session.hxx"

namespace
{

// Takes what is shown and keeps none of it: a script may show large values.
class Discard : public std::streambuf
{
protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

// Counts what was written, so the errors reported can be held against
// what run() answers.
class Count : public Discard
{
public:
    std::streamsize written = 0;

protected:
    int_type overflow(int_type c) override
    {
        ++written;
        return Discard::overflow(c);
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override
    {
        written += count;
        return Discard::xsputn(text, count);
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    trevak::fuzz::loadToolbox();
    return 0;
}

std::string trevak::fuzz::inputSubject(const std::uint8_t*, std::size_t) { return {}; }  // any script

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view script(reinterpret_cast<const char*>(data), size);
    if (script.find("link") != std::string_view::npos || script.find("bindtextdomain") != std::string_view::npos)
    {
        return -1;
    }
    const trevak::fuzz::HostBaseline baseline;
    {
        Discard shown;
        Count reported;
        std::ostream out(&shown);
        std::ostream err(&reported);
        kal::interp::Session session(out, err);
        const bool clean = session.run(script, ".", true);
        if (clean == session.lastError().has_value() || clean != (reported.written == 0))
        {
            trevak::fuzz::broken("run() answers success and failure as the errors reported do not");
        }
    }
    baseline.check();
    return 0;
}
