// The host's own error numbers (those of a stack interface record are in
// api_stack.h), and the texts of the count errors that the host reports
// itself, on the stack interface and in the interpreter alike.
#ifndef KALORIX_HOST_ERROR_NUMBERS_HXX
#define KALORIX_HOST_ERROR_NUMBERS_HXX

namespace kal::errors
{

enum Number : int
{
    SyntaxError = 2,
    UndefinedName = 4,
    WrongInputCount = 77,
    WrongOutputCount = 78,
    ContractError = 998,  // a gateway broke the contract of its interface
    GeneralError = 999  // every other error: a misuse, a failed read, no memory
};

// Marks a text for translation where it is written; it is translated with
// gettext where it is reported.
constexpr const char* gettext_noop(const char* text) { return text; }

// printf formats, untranslated: the function's name, then the count or the
// bounds expected.
struct CountTexts
{
    const char* exact;
    const char* range;
};
inline constexpr CountTexts inputCountTexts{
    gettext_noop("%s: Wrong number of input argument(s): %d expected.\n"),
    gettext_noop("%s: Wrong number of input argument(s): %d to %d expected.\n")};
inline constexpr const char* inputCountAtLeast = gettext_noop("%s: Wrong number of input argument(s): at least %d expected.\n");
inline constexpr CountTexts outputCountTexts{
    gettext_noop("%s: Wrong number of output argument(s): %d expected.\n"),
    gettext_noop("%s: Wrong number of output argument(s): %d to %d expected.\n")};

}  // namespace kal::errors

#endif
