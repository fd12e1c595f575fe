// The trace lines of the stack and value interfaces: what each operation was
// asked and what it answered, with pointers named as the block knows them.
#include "api/trace_lines.hxx"

#include <string>
#include <vector>

#include "api/frames.hxx"

namespace kal::api::lines
{
namespace
{

std::string pair(int first, int second) { return std::to_string(first) + ", " + std::to_string(second); }

// The trace's text of a created variable's position; the variable reads as
// "position N" in the lines that follow.
std::string createdPosition(void* ctx, int position)
{
    std::string text = std::to_string(position);
    // Naming is a side effect of building the line. It is skipped when ctx has no current frame or
    // the position is an input's; the number is returned either way.
    if (StackFrame* frame = StackFrame::current(ctx); frame != nullptr && !frame->isInputPosition(position))
    {
        trace::name(frame->at(position), "position " + text);
    }
    return text;
}

// rows x cols as a matrix read gave them, when it did.
std::string shape(const KalErr& record, const int* rows, const int* cols)
{
    // The sizes are read only after a successful record and two non-null pointers; otherwise the
    // record stands alone. With 2 rows and 3 columns, ", 2x3" follows the record.
    if (record.iErr != 0 || rows == nullptr || cols == nullptr)
    {
        return trace::record(record);
    }
    return trace::record(record) + ", " + std::to_string(*rows) + "x" + std::to_string(*cols);
}

// The count of strings a string read handles: the variable's element count.
int stringCount(void* ctx, KalVar* address)
{
    // Answers 0 when there is no frame, no value behind the address or a value that is not a
    // string, so the callers' ranges and loops are then empty. The isString test must precede the
    // cast.
    StackFrame* frame = StackFrame::current(ctx);
    types::InternalType* value = frame != nullptr ? frame->valueOf(address) : nullptr;
    return value != nullptr && value->isString() ? static_cast<types::String*>(value)->getSize() : 0;
}

// A string read's arguments as its step asks them: shape, lengths, copies.
std::string stringRead(void* ctx, KalVar* address, const int* lengths, char* const* strings)
{
    std::string text = trace::ref(address) + ", ";
    // The steps before the copying one end here: without lengths the text ends in "null, null",
    // with lengths but no strings in "lengths, null". The lengths are not listed, since at that
    // step they are what the read answers; stringsRead shows them.
    if (lengths == nullptr || strings == nullptr)
    {
        return text + (lengths == nullptr ? "null" : "lengths") + ", null";
    }
    // The arrays carry no size of their own, so the variable's element count bounds them; both
    // must hold at least that many entries.
    const int count = stringCount(ctx, address);
    // Collects the buffers' addresses only; the characters in them are not read here.
    std::vector<const void*> buffers(strings, strings + count);
    return text + trace::elements(lengths, count) + ", " + trace::refs(buffers);
}

// What a string read gave beyond the shape: the lengths, or the copies.
std::string stringsRead(void* ctx, KalVar* address, const KalErr& record, const int* lengths, char* const* strings)
{
    // A failed read, or one that asked for the shape alone, has nothing to add after what shape()
    // wrote.
    if (record.iErr != 0 || lengths == nullptr)
    {
        return "";
    }
    const int count = stringCount(ctx, address);
    // Lengths without strings is the second step, so the lengths are the answer; with both, the
    // copies are.
    if (strings == nullptr)
    {
        return ", lengths " + trace::elements(lengths, count);
    }
    std::string text = ", copied";
    // Quotes at most trace::listed strings. With one string more than that, the last is left out
    // and " ..." takes its place.
    for (int k = 0; k < count && k < trace::listed; ++k)
    {
        text += " " + trace::quoted(strings[k]);
    }
    return count > trace::listed ? text + " ..." : text;
}

std::string elements(int rows, int cols, const double* data)
{
    // Widened before multiplying: 100000 x 100000 is 10000000000, which a 32-bit int product could
    // not hold.
    return trace::elements(data, static_cast<long long>(rows) * cols);
}
std::string elements(int rows, int cols, const int* data)
{
    return trace::elements(data, static_cast<long long>(rows) * cols);
}

// A status, with what was read when it is 0.
std::string status(int status, const std::string& read) { return std::to_string(status) + (status == 0 ? read : ""); }

}  // namespace

// ---- stack interface ----

Line checkInputArgument(void*, int min, int max, int ok)
{
    return {"checkInputArgument", pair(min, max), std::to_string(ok)};
}

Line checkOutputArgument(void*, int min, int max, int ok)
{
    return {"checkOutputArgument", pair(min, max), std::to_string(ok)};
}

Line getNbInputArgument(void*, int* count) { return {"getNbInputArgument", "", std::to_string(*count)}; }

Line getVarAddressFromPosition(void*, int position, KalVar** address, const KalErr& record)
{
    // The address is followed only when the record reports success; after an error the line shows
    // the record alone.
    return {"getVarAddressFromPosition", std::to_string(position),
            trace::record(record) + (record.iErr == 0 ? ", " + trace::ref(*address) : "")};
}

Line getVarType(void*, KalVar* address, int* type, const KalErr& record)
{
    // As with the address above, the type is read only when iErr is 0.
    return {"getVarType", trace::ref(address),
            trace::record(record) + (record.iErr == 0 ? ", type " + std::to_string(*type) : "")};
}

Line isDoubleType(void*, KalVar* address, int answer)
{
    return {"isDoubleType", trace::ref(address), std::to_string(answer)};
}

Line isBooleanType(void*, KalVar* address, int answer)
{
    return {"isBooleanType", trace::ref(address), std::to_string(answer)};
}

Line isVarComplex(void*, KalVar* address, int answer)
{
    return {"isVarComplex", trace::ref(address), std::to_string(answer)};
}

Line getScalarDouble(void*, KalVar* address, double* value, int result)
{
    // The test for 0 is repeated here because arguments are evaluated before the call: the one
    // inside status() would come too late to keep *value from being read after a failure. A
    // parameter named status would hide that helper.
    return {"getScalarDouble", trace::ref(address), status(result, result == 0 ? ", " + trace::number(*value) : "")};
}

Line getMatrixOfDouble(void*, KalVar* address, int* rows, int* cols, double**, const KalErr& record)
{
    // The data pointer is left unnamed and does not appear in the line; the shape is the whole
    // answer beyond the record.
    return {"getMatrixOfDouble", trace::ref(address), shape(record, rows, cols)};
}

Line getMatrixOfBoolean(void*, KalVar* address, int* rows, int* cols, int**, const KalErr& record)
{
    return {"getMatrixOfBoolean", trace::ref(address), shape(record, rows, cols)};
}

Line getMatrixOfString(void* ctx, KalVar* address, int* rows, int* cols, int* lengths, char** strings,
                       const KalErr& record)
{
    // The two helpers look at the same null pointers, so question and answer agree on the step.
    // For a 2x1 matrix, the lengths step answers with the record, ", 2x1" and then ", lengths"
    // with the two numbers.
    return {"getMatrixOfString", stringRead(ctx, address, lengths, strings),
            shape(record, rows, cols) + stringsRead(ctx, address, record, lengths, strings)};
}

Line createMatrixOfDouble(void* ctx, int position, int rows, int cols, const double* data, const KalErr& record)
{
    // Position, sizes and elements are written in the same form whether the creation succeeded or
    // failed; only the record tells which.
    return {"createMatrixOfDouble",
            createdPosition(ctx, position) + ", " + pair(rows, cols) + ", " + elements(rows, cols, data),
            trace::record(record)};
}

Line createMatrixOfBoolean(void* ctx, int position, int rows, int cols, const int* data, const KalErr& record)
{
    // Booleans arrive as ints, so this picks the int overload of elements.
    return {"createMatrixOfBoolean",
            createdPosition(ctx, position) + ", " + pair(rows, cols) + ", " + elements(rows, cols, data),
            trace::record(record)};
}

Line createScalarDouble(void* ctx, int position, double value, int status)
{
    // The parameter status hides the helper of that name here, hence the plain conversion.
    return {"createScalarDouble", createdPosition(ctx, position) + ", " + trace::number(value), std::to_string(status)};
}

Line assignOutputVariable(void* ctx, int output, int* slot)
{
    StackFrame* frame = StackFrame::current(ctx);
    // Compares pointers without reading through slot. A slot belonging to a different output than
    // the one named also counts as one that no output reads.
    const bool read = frame != nullptr && frame->outputSlot(output) == slot;  // the slot is an output's
    return {"assignOutputVariable", std::to_string(output),
            read ? "slot of output " + std::to_string(output) : "a slot no output reads"};
}

Line returnArguments(void*, int status) { return {"returnArguments", "", std::to_string(status)}; }

Line printError(const KalErr* record, int lastOnly)
{
    // A null record is written as "null". The describer receives no answer, so the last text is a
    // fixed "0".
    return {"printError", (record != nullptr ? trace::record(*record) : "null") + ", " + std::to_string(lastOnly), "0"};
}

// ---- value interface ----

Line isDouble(KalEnv, KalValue* value, int answer)
{
    // The value interface's lines carry the full exported name, unlike the stack lines above with
    // their short ones.
    return {"kalorix_internal_isDouble_safe", trace::ref(value), std::to_string(answer)};
}

Line isBoolean(KalEnv, KalValue* value, int answer)
{
    return {"kalorix_internal_isBoolean_safe", trace::ref(value), std::to_string(answer)};
}

Line isScalar(KalEnv, KalValue* value, int answer)
{
    return {"kalorix_internal_isScalar_safe", trace::ref(value), std::to_string(answer)};
}

Line isMatrix2d(KalEnv, KalValue* value, int answer)
{
    return {"kalorix_internal_isMatrix2d_safe", trace::ref(value), std::to_string(answer)};
}

Line isComplex(KalEnv, KalValue* value, int answer)
{
    return {"kalorix_internal_isComplex_safe", trace::ref(value), std::to_string(answer)};
}

Line getDouble(KalEnv, KalValue* value, double* result, int status)
{
    // The number is read only on KAL_STATUS_OK, because a failed getDouble leaves *result
    // unwritten.
    return {"kalorix_internal_getDouble_safe", trace::ref(value),
            std::to_string(status) + (status == KAL_STATUS_OK ? ", " + trace::number(*result) : "")};
}

Line getDim2d(KalEnv, KalValue* value, int* rows, int* cols, int count)
{
    // Failure is a negative count, not 0, which is the honest count of an empty matrix. A 2x3
    // matrix reads "6, 2x3"; a failed read reads "-1" and leaves rows and cols alone.
    return {"kalorix_internal_getDim2d_safe", trace::ref(value),
            std::to_string(count) + (count >= 0 ? ", " + std::to_string(*rows) + "x" + std::to_string(*cols) : "")};
}

Line getDoubleArray(KalEnv, KalValue* value, double**, int status)
{
    // The pointer handed out is described by the value it belongs to, not by its own address, so
    // the double** goes unused.
    return {"kalorix_internal_getDoubleArray_safe", trace::ref(value),
            std::to_string(status) + (status == KAL_STATUS_OK ? ", data of " + trace::ref(value) : "")};
}

Line getBooleanArray(KalEnv, KalValue* value, int**, int status)
{
    // Same form as getDoubleArray: the owner stands in for the array pointer.
    return {"kalorix_internal_getBooleanArray_safe", trace::ref(value),
            std::to_string(status) + (status == KAL_STATUS_OK ? ", data of " + trace::ref(value) : "")};
}

Line createDouble(KalEnv, double value, KalValue* made)
{
    // The text from trace::nameNext is the whole answer. A failed creation has a null handle,
    // which is passed on like any other.
    return {"kalorix_internal_createDouble_safe", trace::number(value), trace::nameNext(made, "value")};
}

Line createDoubleMatrix2d(KalEnv, int rows, int cols, int complex, KalValue* made)
{
    // complex is written as the gateway gave it, so 2 shows as 2 although the creation treats
    // every nonzero number alike.
    return {"kalorix_internal_createDoubleMatrix2d_safe", pair(rows, cols) + ", " + std::to_string(complex),
            trace::nameNext(made, "value")};
}

Line createBooleanMatrix2d(KalEnv, int rows, int cols, KalValue* made)
{
    return {"kalorix_internal_createBooleanMatrix2d_safe", pair(rows, cols), trace::nameNext(made, "value")};
}

}  // namespace kal::api::lines
