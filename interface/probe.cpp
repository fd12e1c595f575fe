// Everything host_interface/ declares, each reached from one exported
// variable of this library, so that its debug information shows abidw the
// interface as a gateway library built with these headers sees it: every
// operation's signature, every type's layout, every class's virtual table,
// every number the headers name. Compiled with debug information whatever
// the build. A new declaration in host_interface/ gets its line here (the
// check says which is missing).
#include "addfunction.h"
#include "api_stack.h"
#include "api_value.h"
#include "context.hxx"
#include "function.hxx"
#include "heap.h"
#include "kalerror.h"
#include "kalorix_entry.h"
#include "types.hxx"

#define PROBE(name) extern "C" { KALORIX_API decltype(&name) probe_##name = &name; }
#define PROBE_TYPE(name, type) extern "C" { KALORIX_API type* probe_##name = nullptr; }

// addfunction.h
PROBE(addCStackFunction)
PROBE(addCFunction)

// api_stack.h
PROBE_TYPE(type_codes, decltype(KAL_TYPE_DOUBLE))
PROBE_TYPE(error_numbers, decltype(KAL_ERR_NONE))
PROBE_TYPE(KalErr, KalErr)
PROBE_TYPE(KalStackGateway, KalStackGateway)
PROBE(checkInputArgument)
PROBE(checkOutputArgument)
PROBE(getNbInputArgument)
PROBE(getVarAddressFromPosition)
PROBE(getVarType)
PROBE(isDoubleType)
PROBE(isBooleanType)
PROBE(isVarComplex)
PROBE(getScalarDouble)
PROBE(getMatrixOfDouble)
PROBE(getMatrixOfBoolean)
PROBE(getMatrixOfString)
PROBE(createMatrixOfDouble)
PROBE(createMatrixOfBoolean)
PROBE(createScalarDouble)
PROBE(assignOutputVariable)
PROBE(returnArguments)
PROBE(printError)

// api_value.h
PROBE_TYPE(status_codes, decltype(KAL_STATUS_OK))
PROBE_TYPE(KalValueGateway, KalValueGateway)
PROBE(kalorix_internal_isDouble_safe)
PROBE(kalorix_internal_isBoolean_safe)
PROBE(kalorix_internal_isScalar_safe)
PROBE(kalorix_internal_isMatrix2d_safe)
PROBE(kalorix_internal_isComplex_safe)
PROBE(kalorix_internal_getDouble_safe)
PROBE(kalorix_internal_getDim2d_safe)
PROBE(kalorix_internal_getDoubleArray_safe)
PROBE(kalorix_internal_getBooleanArray_safe)
PROBE(kalorix_internal_createDouble_safe)
PROBE(kalorix_internal_createDoubleMatrix2d_safe)
PROBE(kalorix_internal_createBooleanMatrix2d_safe)

// heap.h, kalerror.h
PROBE(MyHeapAlloc)
PROBE(MyHeapFree)
PROBE(Kalerror)

// types.hxx, function.hxx, context.hxx: their classes, with their members
PROBE_TYPE(InternalType, types::InternalType)
PROBE_TYPE(GenericType, types::GenericType)
PROBE_TYPE(ArrayOfDouble, types::ArrayOf<double>)
PROBE_TYPE(ArrayOfInt, types::ArrayOf<int>)
PROBE_TYPE(ArrayOfString, types::ArrayOf<std::string>)
PROBE_TYPE(Double, types::Double)
PROBE_TYPE(Bool, types::Bool)
PROBE_TYPE(String, types::String)
PROBE_TYPE(Callable, types::Callable)
PROBE_TYPE(Function, types::Function)
PROBE_TYPE(Context, symbol::Context)
PROBE_TYPE(Lookup, symbol::Context::Lookup)
