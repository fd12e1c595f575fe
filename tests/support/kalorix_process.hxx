// Runs the real kalorix binary, as a user would from a shell.
#ifndef TREVAK_TESTS_KALORIX_PROCESS_HXX
#define TREVAK_TESTS_KALORIX_PROCESS_HXX

#include <map>
#include <string>
#include <vector>

namespace trevak::test
{

struct Run
{
    int status = -1;  // exit status, or -1 when it did not exit normally
    std::string out;
    std::string err;
};

// Runs build/bin/kalorix with args, input on its standard input and the
// environment changed by env (an empty value unsets the variable).
Run kalorix(const std::vector<std::string>& args, const std::string& input = "",
            const std::map<std::string, std::string>& env = {});

// One blank between tokens, no blanks at the ends of lines.
std::string tokens(const std::string& text);

}  // namespace trevak::test

#endif
