// The host's error output: a call's first report is kept for the interpreter
// to show once the call has returned.
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "core/trace.hxx"
#include "kalerror.h"
#include "output_stream/error_slot.hxx"

namespace
{

// One slot per thread, so a report made on another thread is not seen here.
thread_local std::optional<kal::output::Error> pending;  // set exactly when errorPending is

kal::trace::Line describeKalerror(int number, const char* format, const std::string* message)
{
    return {"Kalerror",
            std::to_string(number) + ", " + (format != nullptr ? kal::trace::quoted(*message) : "null"), "0"};
}

}  // namespace

thread_local constinit bool kal::output::errorPending = false;

void kal::output::report(int number, std::string message)
{
    if (!errorPending)
    {
        pending = Error{number, std::move(message)};
        errorPending = true;
    }
}

std::optional<kal::output::Error> kal::output::takeError()
{
    // Reads only the plain flag, leaving the optional untouched.
    if (!errorPending)  // as after almost every call
    {
        return std::nullopt;
    }
    // Swapping with an empty optional leaves pending disengaged; moving from it would leave it
    // engaged while the flag says false.
    std::optional<Error> error;
    error.swap(pending);
    errorPending = false;
    return error;
}

extern "C" int Kalerror(int number, const char* format, ...)
{
    std::string message;
    if (format != nullptr)
    {
        va_list args;
        va_start(args, format);
        va_list measure;
        // The measuring pass uses up its va_list, so it gets a copy and args still starts at the
        // first argument for the second.
        va_copy(measure, args);
        int length = std::vsnprintf(nullptr, 0, format, measure);
        va_end(measure);
        // An empty result or a formatting failure leaves message empty, and the number is still
        // reported.
        if (length > 0)
        {
            // One more for the terminating null: "line %d\n" with 12 measures 8, takes 9 here and
            // keeps 8.
            std::vector<char> text(static_cast<std::size_t>(length) + 1);
            std::vsnprintf(text.data(), text.size(), format, args);
            message.assign(text.data(), static_cast<std::size_t>(length));
        }
        va_end(args);
    }
    // Before the move below, which gives the text away.
    kal::trace::op<describeKalerror>(number, format, &message);
    kal::output::report(number, std::move(message));
    return 0;
}
