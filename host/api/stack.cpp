// The stack interface: inputs at positions 1..n, new variables at positions
// after them, outputs named by position.
#include <libintl.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

#include "api/frames.hxx"
#include "api/trace_lines.hxx"
#include "api/value_pool.hxx"
#include "core/core.hxx"
#include "core/trace.hxx"
#include "kalerror.h"
#include "output_stream/error_slot.hxx"

namespace kal::api
{
namespace
{

// The records: a failure's message is written into a room of the thread's.
// A gateway prints a failed record at once and calls do not nest, so a few
// rooms, taken in turn, keep each text until its call has ended.
KalErr success() { return KalErr{KAL_ERR_NONE, ""}; }

constexpr int messageRooms = 4;
thread_local char messages[messageRooms][KAL_ERR_MESSAGE_SIZE];
thread_local int nextMessage = 0;

KalErr failure(int code, const char* format, ...) __attribute__((format(printf, 2, 3)));

KalErr failure(int code, const char* format, ...)
{
    char* text = messages[nextMessage];
    nextMessage = (nextMessage + 1) % messageRooms;
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, KAL_ERR_MESSAGE_SIZE, format, args);
    va_end(args);
    return KalErr{code, text};
}

KalErr badContext()
{
    return failure(KAL_ERR_ARGUMENT, gettext("Invalid API context: not the context of the call under way."));
}

// The variable behind an address; its position is worked out for messages.
struct Located
{
    StackFrame* frame = nullptr;
    types::InternalType* value = nullptr;
    const KalVar* address = nullptr;

    int position() const { return frame->positionOf(address); }
};

Located locate(StackFrame* frame, const KalVar* address)
{
    Located found;
    found.frame = frame;
    found.address = address;
    if (found.frame != nullptr)
    {
        found.value = found.frame->valueOf(address);
    }
    return found;
}

KalErr notReadable(const Located& found)
{
    if (found.frame == nullptr)
    {
        return badContext();
    }
    if (found.value == nullptr)
    {
        return failure(KAL_ERR_ADDRESS, gettext("%s: Invalid variable address."), found.frame->name().c_str());
    }
    return failure(KAL_ERR_READ, gettext("%s: Unable to read the variable at position %d."),
                   found.frame->name().c_str(), found.position());
}

// A variable of this call that may be read; the read is a fault point.
bool readable(const Located& found)
{
    return found.value != nullptr && !core::injectFault();
}

// 0 for a value of a class of a gateway's own, which has none of the codes.
int typeCode(const types::InternalType& value)
{
    if (value.isDouble())
    {
        return KAL_TYPE_DOUBLE;
    }
    if (value.isBool())
    {
        return KAL_TYPE_BOOLEAN;
    }
    return value.isString() ? KAL_TYPE_STRING : 0;
}

// message: the whole sentence for the kind expected, with the function's
// name and the position; untranslated, translated only when the record is made.
KalErr wrongType(const Located& found, const char* message)
{
    return failure(KAL_ERR_TYPE, gettext(message), found.frame->name().c_str(), found.position());
}

KalErr nullPointer(const Located& found)
{
    return failure(KAL_ERR_ARGUMENT, gettext("%s: Null pointer given to read the variable at position %d."),
                   found.frame->name().c_str(), found.position());
}

KalErr noVariableAt(const StackFrame& frame, int position)
{
    return failure(KAL_ERR_POSITION, gettext("%s: No variable at position %d."), frame.name().c_str(), position);
}

// The shape every matrix read hands out: a value of more than two dimensions
// is not a matrix here, and rows x cols is the element count, with the
// elements behind data whenever there are any. A value that breaks this is
// refused rather than handed to a gateway that would read past its end.
template <typename Array>
KalErr readShape(const Located& found, const Array& array, int* rows, int* cols)
{
    const char* name = found.frame->name().c_str();
    if (array.getDims() > 2)
    {
        return failure(KAL_ERR_TYPE, gettext("%s: Argument #%d has %d dimensions: two dimensions expected."),
                       name, found.position(), array.getDims());
    }
    const int count = array.getSize();
    if (static_cast<long long>(array.getRows()) * array.getCols() != count || (count > 0 && array.get() == nullptr))
    {
        return failure(KAL_ERR_READ, gettext("%s: The variable at position %d does not hold the elements of its size."),
                       name, found.position());
    }
    *rows = array.getRows();
    *cols = array.getCols();
    return success();
}

// Reads a matrix of the given kind: its shape and its elements in place.
template <typename Array, typename Element>
KalErr readMatrix(StackFrame* frame, KalVar* address, int* rows, int* cols, Element** data,
                  bool (types::InternalType::*is)() const, const char* wrongTypeMessage)
{
    Located found = locate(frame, address);
    if (!readable(found))
    {
        return notReadable(found);
    }
    if (!(found.value->*is)())
    {
        return wrongType(found, wrongTypeMessage);
    }
    if (rows == nullptr || cols == nullptr || data == nullptr)
    {
        return nullPointer(found);
    }
    auto* array = static_cast<Array*>(found.value);
    KalErr record = readShape(found, *array, rows, cols);
    if (record.iErr == 0)
    {
        *data = array->get();
    }
    return record;
}

// Why a new variable cannot be made at position with rows x cols elements
// from data: the one check of a creation.
enum class Refusal
{
    None,
    Position,
    Size,
    TooManyElements,
    NullData
};

template <typename Element>
Refusal refusal(const StackFrame& frame, int position, int rows, int cols, const Element* data)
{
    if (position < 1 || frame.isInputPosition(position))
    {
        return Refusal::Position;
    }
    if (rows < 0 || cols < 0)
    {
        return Refusal::Size;
    }
    const long long count = static_cast<long long>(rows) * cols;
    if (count > std::numeric_limits<int>::max())
    {
        return Refusal::TooManyElements;
    }
    if (count > 0 && data == nullptr)
    {
        return Refusal::NullData;
    }
    return Refusal::None;
}

// The record of a refusal.
KalErr refused(const StackFrame& frame, Refusal why, int position, int rows, int cols)
{
    const char* name = frame.name().c_str();
    switch (why)
    {
    case Refusal::Position:
        return failure(KAL_ERR_POSITION, gettext("%s: Invalid position %d for a new variable."), name, position);
    case Refusal::Size:
        return failure(KAL_ERR_ARGUMENT, gettext("%s: Invalid size %d x %d for the variable at position %d."), name,
                       rows, cols, position);
    case Refusal::TooManyElements:
        return failure(KAL_ERR_TOO_MANY_ELEMENTS,
                       gettext("%s: Too many elements for the variable at position %d: a value holds at most %d."),
                       name, position, std::numeric_limits<int>::max());
    case Refusal::NullData:
        return failure(KAL_ERR_ARGUMENT, gettext("%s: Null data for the variable at position %d."), name, position);
    case Refusal::None:
        break;
    }
    return success();
}

// A creation that failed with record: noted in the frame, its number returned.
int failedCreation(StackFrame& frame, int position, const KalErr& record, KalErr& failed)
{
    failed = record;
    frame.noteFailedCreation(position, failed);
    return failed.iErr;
}

int noMemoryFor(StackFrame& frame, int position, KalErr& failed)
{
    return failedCreation(frame, position,
                          failure(KAL_ERR_MEMORY, gettext("%s: No more memory for the variable at position %d."),
                                  frame.name().c_str(), position),
                          failed);
}

// A new value of rows x cols filled from data. A 1x1 real one is made
// holding its element: one step, with no shape to check.
template <typename Array, typename Element>
Value filledValue(int rows, int cols, const Element* data)
{
    if constexpr (std::is_same_v<Array, types::Double>)
    {
        if (rows == 1 && cols == 1)
        {
            return makeValue<types::Double>(*data);
        }
    }
    auto value = makeValue<Array>(rows, cols);
    std::copy(data, data + value->getSize(), value->get());
    return value;
}

// A new variable of rows x cols at position, filled from data: 0, or the
// number of the record written to failed.
template <typename Array, typename Element>
int createMatrix(StackFrame* frame, int position, int rows, int cols, const Element* data, KalErr& failed)
{
    if (frame == nullptr)
    {
        failed = badContext();
        return failed.iErr;
    }
    if (const Refusal why = refusal(*frame, position, rows, cols, data); why != Refusal::None)
    {
        return failedCreation(*frame, position, refused(*frame, why, position, rows, cols), failed);
    }
    try
    {
        frame->create(position, filledValue<Array>(rows, cols, data));  // the fault point of the creation
    }
    catch (const std::bad_alloc&)
    {
        return noMemoryFor(*frame, position, failed);
    }
    return 0;
}

// The record of a creation, for the operations that return one.
template <typename Array, typename Element>
KalErr createMatrixRecord(StackFrame* frame, int position, int rows, int cols, const Element* data)
{
    KalErr record;
    if (createMatrix<Array>(frame, position, rows, cols, data, record) == 0)
    {
        record = success();
    }
    return record;
}

// ---- the operations, untraced ----

// The count checks: 1 inside [min, max], else the host's report and 0.
int badCount(const StackFrame& frame, int min, int max, int number,
                                          const errors::CountTexts& texts)
{
    if (min == max)
    {
        Kalerror(number, gettext(texts.exact), frame.name().c_str(), min);
    }
    else
    {
        Kalerror(number, gettext(texts.range), frame.name().c_str(), min, max);
    }
    return 0;
}

int checkInputs(StackFrame* frame, int min, int max)
{
    if (frame == nullptr)
    {
        return 0;
    }
    const int count = frame->inputCount();
    return count >= min && count <= max
               ? 1
               : badCount(*frame, min, max, errors::WrongInputCount, errors::inputCountTexts);
}

int checkOutputs(StackFrame* frame, int min, int max)
{
    if (frame == nullptr)
    {
        return 0;
    }
    const int count = frame->outputCount();
    return count >= min && count <= max
               ? 1
               : badCount(*frame, min, max, errors::WrongOutputCount, errors::outputCountTexts);
}

// What the count reads as outside a call: zero again at each hand-out, so
// that what one gateway writes there no later call reads.
int* noInputCount()
{
    static thread_local int zero = 0;
    zero = 0;
    return &zero;
}

int* inputCount(StackFrame* frame)
{
    return frame != nullptr ? frame->inputCountForGateway() : noInputCount();
}

KalErr addressAt(StackFrame* frame, int position, KalVar** address)
{
    if (frame == nullptr)
    {
        return badContext();
    }
    types::InternalType* value = address != nullptr ? frame->at(position) : nullptr;
    if (value == nullptr || core::injectFault())
    {
        return noVariableAt(*frame, position);
    }
    *address = reinterpret_cast<KalVar*>(value);
    return success();
}

KalErr typeOf(StackFrame* frame, KalVar* address, int* type)
{
    Located found = locate(frame, address);
    if (!readable(found))
    {
        return notReadable(found);
    }
    if (type == nullptr)
    {
        return nullPointer(found);
    }
    *type = typeCode(*found.value);
    return success();
}

// The value at address, when it is one of this call's.
types::InternalType* valueAt(StackFrame* frame, KalVar* address)
{
    return frame != nullptr ? frame->valueOf(address) : nullptr;
}

bool is(const types::InternalType* value, bool (types::InternalType::*kind)() const)
{
    return value != nullptr && (value->*kind)();
}

int isDouble(StackFrame* frame, KalVar* address)
{
    return is(valueAt(frame, address), &types::InternalType::isDouble);
}

int isBoolean(StackFrame* frame, KalVar* address)
{
    return is(valueAt(frame, address), &types::InternalType::isBool);
}

int isComplex(StackFrame* frame, KalVar* address)
{
    types::InternalType* value = valueAt(frame, address);
    return is(value, &types::InternalType::isDouble) && static_cast<types::Double*>(value)->isComplex();
}

int scalarDouble(StackFrame* frame, KalVar* address, double* value)
{
    types::InternalType* found = valueAt(frame, address);
    if (found == nullptr)
    {
        return 1;
    }
    if (core::injectFault())
    {
        return 1;
    }
    if (value == nullptr || !found->isDouble())
    {
        return 1;
    }
    auto* array = static_cast<types::Double*>(found);
    if (array->getSize() != 1)
    {
        return 1;
    }
    *value = array->get()[0];
    return 0;
}

KalErr matrixOfDouble(StackFrame* frame, KalVar* address, int* rows, int* cols, double** data)
{
    return readMatrix<types::Double>(frame, address, rows, cols, data, &types::InternalType::isDouble,
                                     gettext_noop("%s: The variable at position %d is not a matrix of doubles."));
}

KalErr matrixOfBoolean(StackFrame* frame, KalVar* address, int* rows, int* cols, int** data)
{
    return readMatrix<types::Bool>(frame, address, rows, cols, data, &types::InternalType::isBool,
                                   gettext_noop("%s: The variable at position %d is not a boolean matrix."));
}

KalErr noRoom(const Located& found, int element)
{
    return failure(KAL_ERR_ARGUMENT, gettext("%s: No room to copy element %d of the variable at position %d."),
                   found.frame->name().c_str(), element, found.position());
}

KalErr matrixOfString(StackFrame* frame, KalVar* address, int* rows, int* cols, int* lengths, char** strings)
{
    Located found = locate(frame, address);
    if (!readable(found))
    {
        return notReadable(found);
    }
    if (!found.value->isString())
    {
        return wrongType(found, gettext_noop("%s: The variable at position %d is not a string matrix."));
    }
    if (rows == nullptr || cols == nullptr)
    {
        return nullPointer(found);
    }
    auto* array = static_cast<types::String*>(found.value);
    KalErr record = readShape(found, *array, rows, cols);
    if (record.iErr != 0 || lengths == nullptr)
    {
        return record;
    }
    const int count = array->getSize();
    if (strings == nullptr)
    {
        for (int k = 0; k < count; ++k)
        {
            lengths[k] = static_cast<int>(array->get()[k].size());
        }
        return record;
    }
    for (int k = 0; k < count; ++k)
    {
        const std::string& text = array->get()[k];
        if (strings[k] == nullptr || lengths[k] < static_cast<int>(text.size()))
        {
            return noRoom(found, k + 1);
        }
        std::memcpy(strings[k], text.c_str(), text.size() + 1);
    }
    return record;
}

KalErr newMatrixOfDouble(StackFrame* frame, int position, int rows, int cols, const double* data)
{
    return createMatrixRecord<types::Double>(frame, position, rows, cols, data);
}

KalErr newMatrixOfBoolean(StackFrame* frame, int position, int rows, int cols, const int* data)
{
    return createMatrixRecord<types::Bool>(frame, position, rows, cols, data);
}

int newScalarDouble(StackFrame* frame, int position, double value)
{
    KalErr failed;
    return createMatrix<types::Double>(frame, position, 1, 1, &value, failed);
}

int returned(StackFrame* frame) { return frame != nullptr ? 0 : 1; }

// A slot no output reads, for a write the call cannot use: unassigned again
// at each hand-out, like an output's own.
int* discardedSlot()
{
    static thread_local int discarded = 0;
    discarded = 0;
    return &discarded;
}

int* slotOf(StackFrame* frame, int output)
{
    if (frame == nullptr || !frame->isOutput(output))
    {
        return discardedSlot();
    }
    return frame->outputSlot(output);
}

// A stack operation: Operation(frame, arguments...), with the frame of ctx,
// null when ctx is not the context of the call under way. Its trace line is
// Describe(ctx, arguments..., answer). Out of line, so that an untraced
// operation's path holds nothing of the trace (a tenth of a call's
// instructions).
template <auto Operation, auto Describe, typename... Args>
[[gnu::noinline]] auto tracedOrRefused(void* ctx, Args... args)
{
    StackFrame* frame = StackFrame::current(ctx);
    if (!trace::enabled())
    {
        return Operation(frame, args...);
    }
    auto answer = [&] {
        const trace::Quiet quiet;  // what it does on the way (a value made, a report) is the host's work
        return Operation(frame, args...);
    }();
    trace::emit(Describe(ctx, args..., answer));
    return answer;
}

// Each operation's own steps inlined into it (a twentieth of a call's
// instructions), its traced path apart.
template <auto Operation, auto Describe, typename... Args>
[[gnu::flatten]] auto stackOperation(void* ctx, Args... args)
{
    if (StackFrame* frame = StackFrame::untraced(ctx))
    {
        return Operation(frame, args...);
    }
    return tracedOrRefused<Operation, Describe>(ctx, args...);
}

}  // namespace

// ---- frame -------------------------------------------------------------------

int StackFrame::positionOf(const KalVar* address) const
{
    if (address == nullptr)
    {
        return 0;
    }
    for (int position = 1; position <= m_nin; ++position)
    {
        if (reinterpret_cast<const KalVar*>(args()[static_cast<std::size_t>(position - 1)].get()) == address)
        {
            return position;
        }
    }
    for (const Created& created : m_created)
    {
        if (reinterpret_cast<const KalVar*>(created.value.get()) == address)
        {
            return created.position;
        }
    }
    return 0;
}

void StackFrame::noteFailedCreation(int position, const KalErr& record)
{
    // It no longer holds what was asked for.
    output::Error failure{record.iErr, record.pstMsg};
    if (Created* created = createdEntry(position))
    {
        created->value = nullptr;
        created->failure = std::move(failure);
        return;
    }
    m_created.emplace_back(position, nullptr, std::move(failure));
}

void StackFrame::failOutput(CallResult& collected, int output)
{
    collected.outputs.clear();
    const Created* created = createdEntry(m_slots[static_cast<std::size_t>(output - 1)]);
    if (created != nullptr && created->failure)
    {
        collected.error = created->failure;
        return;
    }
    collected.error = contractError(name(), gettext_noop("%s: The gateway gave no value for output %d."), output);
}

}  // namespace kal::api


// ---- the interface -------------------------------------------------------------

namespace api = kal::api;
namespace lines = kal::api::lines;
using kal::api::StackFrame;
using kal::api::stackOperation;

extern "C" {

int checkInputArgument(void* ctx, int min, int max)
{
    return stackOperation<api::checkInputs, lines::checkInputArgument>(ctx, min, max);
}

int checkOutputArgument(void* ctx, int min, int max)
{
    return stackOperation<api::checkOutputs, lines::checkOutputArgument>(ctx, min, max);
}

int* getNbInputArgument(void* ctx) { return stackOperation<api::inputCount, lines::getNbInputArgument>(ctx); }

KalErr getVarAddressFromPosition(void* ctx, int position, KalVar** address)
{
    return stackOperation<api::addressAt, lines::getVarAddressFromPosition>(ctx, position, address);
}

KalErr getVarType(void* ctx, KalVar* address, int* type)
{
    return stackOperation<api::typeOf, lines::getVarType>(ctx, address, type);
}

int isDoubleType(void* ctx, KalVar* address)
{
    return stackOperation<api::isDouble, lines::isDoubleType>(ctx, address);
}

int isBooleanType(void* ctx, KalVar* address)
{
    return stackOperation<api::isBoolean, lines::isBooleanType>(ctx, address);
}

int isVarComplex(void* ctx, KalVar* address)
{
    return stackOperation<api::isComplex, lines::isVarComplex>(ctx, address);
}

int getScalarDouble(void* ctx, KalVar* address, double* value)
{
    return stackOperation<api::scalarDouble, lines::getScalarDouble>(ctx, address, value);
}

KalErr getMatrixOfDouble(void* ctx, KalVar* address, int* rows, int* cols, double** data)
{
    return stackOperation<api::matrixOfDouble, lines::getMatrixOfDouble>(ctx, address, rows, cols, data);
}

KalErr getMatrixOfBoolean(void* ctx, KalVar* address, int* rows, int* cols, int** data)
{
    return stackOperation<api::matrixOfBoolean, lines::getMatrixOfBoolean>(ctx, address, rows, cols, data);
}

KalErr getMatrixOfString(void* ctx, KalVar* address, int* rows, int* cols, int* lengths, char** strings)
{
    return stackOperation<api::matrixOfString, lines::getMatrixOfString>(ctx, address, rows, cols, lengths, strings);
}

KalErr createMatrixOfDouble(void* ctx, int position, int rows, int cols, const double* data)
{
    return stackOperation<api::newMatrixOfDouble, lines::createMatrixOfDouble>(ctx, position, rows, cols, data);
}

KalErr createMatrixOfBoolean(void* ctx, int position, int rows, int cols, const int* data)
{
    return stackOperation<api::newMatrixOfBoolean, lines::createMatrixOfBoolean>(ctx, position, rows, cols, data);
}

int createScalarDouble(void* ctx, int position, double value)
{
    return stackOperation<api::newScalarDouble, lines::createScalarDouble>(ctx, position, value);
}

int* assignOutputVariable(void* ctx, int output)
{
    return stackOperation<api::slotOf, lines::assignOutputVariable>(ctx, output);
}

int returnArguments(void* ctx) { return stackOperation<api::returned, lines::returnArguments>(ctx); }

int printError(KalErr* record, int lastOnly)
{
    kal::trace::op<lines::printError>(static_cast<const KalErr*>(record), lastOnly);
    if (record == nullptr || record->iErr == 0)
    {
        return 0;
    }
    kal::output::report(record->iErr, record->pstMsg != nullptr ? record->pstMsg : "");
    return 0;
}

}  // extern "C"
