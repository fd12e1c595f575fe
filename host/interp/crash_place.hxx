// Where a crash happens, as its report names it: the gateway call under way
// and the place of its statement. Read from a signal handler, so held where
// reading takes no lock and no allocation.
#ifndef KALORIX_INTERP_CRASH_PLACE_HXX
#define KALORIX_INTERP_CRASH_PLACE_HXX

#include <string>

namespace kal::crash
{

struct Place
{
    const char* function;       // as the user wrote it
    const std::string* script;  // its name; null for code given as text
    int line;                   // of the statement, from 1
};

// While it lives, a crash is this call's. The strings outlive it.
class CallUnderWay
{
public:
    CallUnderWay(const std::string& function, const std::string* script, int line);
    ~CallUnderWay();
    CallUnderWay(const CallUnderWay&) = delete;
    CallUnderWay& operator=(const CallUnderWay&) = delete;

private:
    Place m_place;
    const Place* m_outer;
};

// What a crash's place calls code given as text rather than in a script:
// "-e" for kalorix -e, the file in its --check (whose statements keep their
// lines there); null, as at the prompt, for no place. name outlives the calls.
void nameCodeGivenAsText(const char* name);

// How far the lines of code given as text stand from its own count: under
// --check --update a block runs from its line in the file about to be
// written, and a crash names its line in the file as it stands.
void shiftLinesOfCodeGivenAsText(int by);

// A fault walk's step child: the walk reports its crash, so that as far as a
// report goes no call is under way in it.
void leaveCrashesToTheWalk();

// Async-signal-safe: the call under way, or null; the name above; and the
// line in that code of a statement at line of its own count.
const Place* callUnderWay() noexcept;
const char* codeGivenAsText() noexcept;
int lineOfCodeGivenAsText(int line) noexcept;

}  // namespace kal::crash

#endif
