// forgetful(n): n (stack interface), after taking n bytes from the C heap
// and dropping them: a leak that the host's own accounting does not see,
// for LeakSanitizer to find. The entry forgetful registers it.
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "addfunction.h"
#include "api_stack.h"
#include "kalerror.h"

namespace
{

int forgetBytes(char* fname, void* ctx)
{
    KalVar* address = nullptr;
    double n = 0;
    if (!checkInputArgument(ctx, 1, 1) || !checkOutputArgument(ctx, 1, 1)) return 0;
    KalErr record = getVarAddressFromPosition(ctx, 1, &address);
    if (record.iErr) { printError(&record, 0); return 0; }
    if (getScalarDouble(ctx, address, &n) != 0) { Kalerror(999, "%s: A scalar expected.\n", fname); return 0; }
    char* volatile taken = static_cast<char*>(std::malloc(static_cast<std::size_t>(n)));
    if (taken == nullptr) { Kalerror(999, "%s: No more memory.\n", fname); return 0; }
    std::memset(taken, 1, static_cast<std::size_t>(n));  // the fault: never freed
    const int position = *getNbInputArgument(ctx) + 1;
    createScalarDouble(ctx, position, n);
    *assignOutputVariable(ctx, 1) = position;
    returnArguments(ctx);
    return 0;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int forgetful(const wchar_t* name)
{
    if (std::wcscmp(name, L"forgetful") == 0) addCStackFunction(L"forgetful", forgetBytes, L"forgetful");
    return 1;
}
