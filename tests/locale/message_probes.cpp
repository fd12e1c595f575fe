// Gateways of the tests' own that misuse the host's interfaces, so that the
// host's refusals can be seen in a language:
//   stack_probe(how, x)  (stack interface) how is one of
//     1 to 3  reads x as a matrix of doubles, of booleans, of strings
//     4       reads x with null pointers for its size
//     5       asks for the variable at position 9
//     6       reads the variable at an address no call handed out
//     7 to 9  creates a variable at position 0, of -1 x 1, from null data
//     10      names position 3 as output 1 and creates nothing there
//     11      asks for a variable with a context not its call's
//   Each refusal is printed as the host reported it; what is not refused
//   gives 1.
//   object_probe(d)  (object interface) makes a d x 1 double, which the host
//                    refuses for a negative d by throwing; the exception
//                    leaves the gateway
#include <cwchar>

#include "addfunction.h"
#include "api_stack.h"
#include "context.hxx"
#include "function.hxx"

namespace
{

KalErr misuse(void* ctx, int how, KalVar* x)
{
    static const double one = 1;
    int rows = 0;
    int cols = 0;
    switch (how)
    {
    case 1: { double* data = nullptr; return getMatrixOfDouble(ctx, x, &rows, &cols, &data); }
    case 2: { int* data = nullptr; return getMatrixOfBoolean(ctx, x, &rows, &cols, &data); }
    case 3: return getMatrixOfString(ctx, x, &rows, &cols, nullptr, nullptr);
    case 4: return getMatrixOfDouble(ctx, x, nullptr, nullptr, nullptr);
    case 5: return getVarAddressFromPosition(ctx, 9, &x);
    case 6: { double* data = nullptr; return getMatrixOfDouble(ctx, reinterpret_cast<KalVar*>(&rows), &rows, &cols, &data); }
    case 7: return createMatrixOfDouble(ctx, 0, 1, 1, &one);
    case 8: return createMatrixOfDouble(ctx, 3, -1, 1, &one);
    case 9: return createMatrixOfDouble(ctx, 3, 1, 1, nullptr);
    case 11: return getVarAddressFromPosition(&rows, 2, &x);
    default: return KalErr{0, ""};
    }
}

int stackProbe(char*, void* ctx)
{
    KalVar* how = nullptr;
    KalVar* x = nullptr;
    double chosen = 0;
    if (!checkInputArgument(ctx, 2, 2) || !checkOutputArgument(ctx, 1, 1)) return 0;
    KalErr record = getVarAddressFromPosition(ctx, 1, &how);
    if (record.iErr == 0) record = getVarAddressFromPosition(ctx, 2, &x);
    if (record.iErr == 0 && getScalarDouble(ctx, how, &chosen) == 0) record = misuse(ctx, static_cast<int>(chosen), x);
    if (record.iErr) { printError(&record, 0); return 0; }
    if (chosen != 10) createScalarDouble(ctx, 3, 1);
    *assignOutputVariable(ctx, 1) = 3;
    returnArguments(ctx);
    return 0;
}

types::Callable::ReturnValue objectProbe(std::vector<types::InternalType*>& in, int,
                                         std::vector<types::InternalType*>& out)
{
    const int rows = in.size() == 1 && in[0]->isDouble() ? static_cast<int>(static_cast<types::Double*>(in[0])->get()[0]) : 1;
    out.push_back(new types::Double(rows, 1));
    return types::Callable::OK;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int message_probes(const wchar_t* name)
{
    if (std::wcscmp(name, L"stack_probe") == 0) addCStackFunction(L"stack_probe", stackProbe, L"message_probes");
    if (std::wcscmp(name, L"object_probe") == 0)
    {
        symbol::Context::getInstance()->addFunction(
            types::Function::createFunction(L"object_probe", objectProbe, L"message_probes"));
    }
    return 1;
}
