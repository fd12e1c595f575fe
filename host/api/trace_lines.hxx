// The trace lines of the stack and value interfaces' operations: each
// describer gets the operation's arguments, then what it answered.
#ifndef KALORIX_HOST_TRACE_LINES_HXX
#define KALORIX_HOST_TRACE_LINES_HXX

#include "api_stack.h"
#include "api_value.h"
#include "core/trace.hxx"

namespace kal::api::lines
{

using trace::Line;

// ---- stack interface ----
Line checkInputArgument(void* ctx, int min, int max, int ok);
// ok is the check's answer, not an argument of it.
Line checkOutputArgument(void* ctx, int min, int max, int ok);
Line getNbInputArgument(void* ctx, int* count);
// address points to where the operation stores its answer; it is followed only if record.iErr is
// 0.
Line getVarAddressFromPosition(void* ctx, int position, KalVar** address, const KalErr& record);
Line getVarType(void* ctx, KalVar* address, int* type, const KalErr& record);
Line isDoubleType(void* ctx, KalVar* address, int answer);
Line isBooleanType(void* ctx, KalVar* address, int answer);
Line isVarComplex(void* ctx, KalVar* address, int answer);
// value is read only when status is 0, so it may be unset after a failure.
Line getScalarDouble(void* ctx, KalVar* address, double* value, int status);
// data is accepted to match the operation's arguments but is not described.
Line getMatrixOfDouble(void* ctx, KalVar* address, int* rows, int* cols, double** data, const KalErr& record);
Line getMatrixOfBoolean(void* ctx, KalVar* address, int* rows, int* cols, int** data, const KalErr& record);
// Serves each step of a string read: lengths and strings may be null, and which of them are
// decides the wording.
Line getMatrixOfString(void* ctx, KalVar* address, int* rows, int* cols, int* lengths, char** strings,
                       const KalErr& record);
// Besides describing, the creation lines name the new variable for later lines, so building one
// changes the trace's state.
Line createMatrixOfDouble(void* ctx, int position, int rows, int cols, const double* data, const KalErr& record);
Line createMatrixOfBoolean(void* ctx, int position, int rows, int cols, const int* data, const KalErr& record);
Line createScalarDouble(void* ctx, int position, double value, int status);
// slot is compared with the frame's own slot for output and never dereferenced.
Line assignOutputVariable(void* ctx, int output, int* slot);
Line returnArguments(void* ctx, int status);
// Takes no context and no answer; record may be null.
Line printError(const KalErr* record, int lastOnly);

// ---- value interface ----
Line isDouble(KalEnv env, KalValue* value, int answer);
// The value describers ignore env; it is there so that their parameters line up with the
// operations'.
Line isBoolean(KalEnv env, KalValue* value, int answer);
Line isScalar(KalEnv env, KalValue* value, int answer);
Line isMatrix2d(KalEnv env, KalValue* value, int answer);
Line isComplex(KalEnv env, KalValue* value, int answer);
Line getDouble(KalEnv env, KalValue* value, double* result, int status);
// A negative count marks a failed read, and then rows and cols are not followed.
Line getDim2d(KalEnv env, KalValue* value, int* rows, int* cols, int count);
Line getDoubleArray(KalEnv env, KalValue* value, double** data, int status);
Line getBooleanArray(KalEnv env, KalValue* value, int** data, int status);
// made is the operation's return value, null if nothing was created.
Line createDouble(KalEnv env, double value, KalValue* made);
Line createDoubleMatrix2d(KalEnv env, int rows, int cols, int complex, KalValue* made);
Line createBooleanMatrix2d(KalEnv env, int rows, int cols, KalValue* made);

}  // namespace kal::api::lines

#endif
