#include "crash_report.hxx"

#include <libintl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "interp/crash_place.hxx"
#include "out_of_memory.hxx"
#include "sanitized.hxx"
#include "standard_streams.hxx"

namespace kal
{
namespace
{

constexpr int reportedSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int signalCount = sizeof reportedSignals / sizeof reportedSignals[0];

// Written from the handler: made before they are needed.
char withPlace[256];     // the line's format: function, signal, its description, file, line
char withoutPlace[256];  // likewise, without file and line
char descriptions[signalCount][128];

alignas(16) char handlerStack[64 * 1024];  // well above what any machine's signal frame needs

// The line, made with calls a signal handler may make.
class Line
{
public:
    void add(const char* text)
    {
        for (; *text != '\0'; ++text)
        {
            put(*text);
        }
    }

    // format with each %s or %d replaced by the next of args, each %N$s or
    // %N$d by the Nth (as a translation may reorder them).
    void fill(const char* format, const char* const* args, int count)
    {
        int next = 0;
        for (const char* at = format; *at != '\0'; ++at)
        {
            if (*at != '%' || at[1] == '\0')
            {
                put(*at);
                continue;
            }
            if (at[1] == '%')
            {
                put(*++at);
                continue;
            }
            int position = 0;
            const char* digits = at + 1;
            while (*digits >= '0' && *digits <= '9')
            {
                position = position * 10 + (*digits++ - '0');
            }
            const bool numbered = *digits == '$' && position > 0;
            at = numbered ? digits + 1 : at + 1;  // at the conversion letter
            const int chosen = numbered ? position - 1 : next++;
            add(chosen < count ? args[chosen] : "");
        }
    }

    void write() const
    {
        const ssize_t ignored = ::write(STDERR_FILENO, m_text, m_length);
        (void)ignored;  // the signal still ends the process
    }

private:
    void put(char c)
    {
        if (m_length < sizeof m_text)
        {
            m_text[m_length++] = c;
        }
    }

    char m_text[8192];
    std::size_t m_length = 0;
};

// number in decimal, into digits (room for any int).
const char* decimal(int number, char (&digits)[16])
{
    char* at = digits + sizeof digits - 1;
    *at = '\0';
    unsigned magnitude = number < 0 ? 0U - static_cast<unsigned>(number) : static_cast<unsigned>(number);
    do
    {
        *--at = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (number < 0)
    {
        *--at = '-';
    }
    return at;
}

void writeLine(int signal, const crash::Place& place)
{
    const char* description = "";
    for (int k = 0; k < signalCount; ++k)
    {
        description = reportedSignals[k] == signal ? descriptions[k] : description;
    }
    const char* file = place.script != nullptr ? place.script->c_str() : crash::codeGivenAsText();
    char number[16];
    char line[16];
    const int at = place.script != nullptr ? place.line : crash::lineOfCodeGivenAsText(place.line);
    const char* args[] = {place.function, decimal(signal, number), description, file, decimal(at, line)};
    Line text;
    text.fill(file != nullptr ? withPlace : withoutPlace, args, file != nullptr ? 5 : 3);
    text.write();
}

// SA_RESETHAND has put the signal's default action back: raised again, the
// signal ends the process once this returns, with the context of the fault.
void onCrash(int signal, siginfo_t* info, void* context)
{
    const crash::Place* place = crash::callUnderWay();
    if (place != nullptr)
    {
        writePendingOutput();  // the host does not write standard output during a gateway's call
    }
    if (allocatorOutOfAddressSpace(*info, context))
    {
        reportOutOfMemory();
        _exit(EXIT_FAILURE);
    }
    if (place != nullptr)
    {
        writeLine(signal, *place);
    }
    raise(signal);
}

void prepare(const char* placed, const char* unplaced)
{
    std::snprintf(withPlace, sizeof withPlace, "%s", placed);
    std::snprintf(withoutPlace, sizeof withoutPlace, "%s", unplaced);
    for (int k = 0; k < signalCount; ++k)
    {
        std::snprintf(descriptions[k], sizeof descriptions[k], "%s", strsignal(reportedSignals[k]));
    }
}

}  // namespace

void reportCrashes()
{
    prepare("kalorix: %s crashed (signal %d, %s) at %s:%d\n", "kalorix: %s crashed (signal %d, %s)\n");
    if (KALORIX_SANITIZED)
    {
        return;
    }
    stack_t stack = {};
    stack.ss_sp = handlerStack;
    stack.ss_size = sizeof handlerStack;
    sigaltstack(&stack, nullptr);
    struct sigaction action = {};
    action.sa_sigaction = onCrash;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigfillset(&action.sa_mask);  // nothing else runs meanwhile; a write to a closed pipe fails, not ends it
    for (const int signal : reportedSignals)
    {
        sigaction(signal, &action, nullptr);
    }
}

void translateCrashReport()
{
    prepare(gettext("kalorix: %s crashed (signal %d, %s) at %s:%d\n"), gettext("kalorix: %s crashed (signal %d, %s)\n"));
}

}  // namespace kal
