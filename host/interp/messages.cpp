/*
 * Builds the interpreter's error texts and throws them as ScriptError: a count check returns
 * quietly when the count is in range, otherwise it fills a translated sentence through format and
 * passes it to fail, which never returns.
 */
#include "interp/messages.hxx"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <libintl.h>
#include <vector>

#include "api_stack.h"

namespace kal::interp
{

std::string format(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    va_list measure;
    // vsnprintf uses up the list it is given, so measuring works on a copy and args stays fresh
    // for the writing pass.
    va_copy(measure, args);
    int length = std::vsnprintf(nullptr, 0, fmt, measure);
    va_end(measure);
    std::string text;
    // A negative length means formatting failed; that and an empty result both return an empty
    // string.
    if (length > 0)
    {
        // The measured length leaves out the terminating null: 5 characters need 6 bytes, and
        // assign takes back only the 5.
        std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), fmt, args);
        text.assign(buffer.data(), static_cast<std::size_t>(length));
    }
    va_end(args);
    return text;
}

void fail(int number, std::string message) { throw ScriptError{number, std::move(message)}; }

void checkInputCount(const std::string& name, std::size_t count, int low, int high)
{
    // Neither bound may be negative, as the cast would turn it into a huge size.
    if (count >= static_cast<std::size_t>(low) && count <= static_cast<std::size_t>(high))
    {
        return;
    }
    if (low == high)
    {
        fail(WrongInputCount, format(gettext(errors::inputCountTexts.exact), name.c_str(), low));
    }
    // INT_MAX as high means no upper limit, so the sentence names low alone.
    if (high == INT_MAX)
    {
        fail(WrongInputCount,
             format(gettext(errors::inputCountAtLeast), name.c_str(), low));
    }
    fail(WrongInputCount,
         format(gettext(errors::inputCountTexts.range), name.c_str(), low, high));
}

void checkOutputCount(const std::string& name, int count, int low, int high)
{
    if (count >= low && count <= high)
    {
        return;
    }
    // With bounds 1 and 1, a count of 2 gets the exact sentence; with 1 and 3, a count of 0 gets
    // the range.
    if (low == high)
    {
        fail(WrongOutputCount,
             format(gettext(errors::outputCountTexts.exact), name.c_str(), low));
    }
    fail(WrongOutputCount,
         format(gettext(errors::outputCountTexts.range), name.c_str(), low, high));
}

void tooManyElements(const std::string& name)
{
    fail(KAL_ERR_TOO_MANY_ELEMENTS,
         format(gettext("%s: Too many elements: a value holds at most %d.\n"), name.c_str(), INT_MAX));
}

}  // namespace kal::interp
