// The stack interface: inputs at positions 1..n, new variables at positions
// after them, outputs named by position.
#include <libintl.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "api/frames.hxx"
#include "core/core.hxx"
#include "core/trace.hxx"
#include "kalerror.h"
#include "output_stream/error_slot.hxx"

namespace kal::api
{
namespace
{

KalErr success()
{
    KalErr record;
    record.iErr = KAL_ERR_NONE;
    record.pstMsg[0] = '\0';
    return record;
}

KalErr failure(int code, const char* format, ...) __attribute__((format(printf, 2, 3)));

KalErr failure(int code, const char* format, ...)
{
    KalErr record;
    record.iErr = code;
    va_list args;
    va_start(args, format);
    std::vsnprintf(record.pstMsg, sizeof record.pstMsg, format, args);
    va_end(args);
    return record;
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

Located locate(void* ctx, const KalVar* address)
{
    Located found;
    found.frame = StackFrame::current(ctx);
    found.address = address;
    if (found.frame != nullptr)
    {
        found.value = found.frame->valueOf(address);
    }
    return found;
}

KalErr checkAddress(const Located& found)
{
    if (found.frame == nullptr)
    {
        return badContext();
    }
    if (found.value == nullptr)
    {
        return failure(KAL_ERR_ADDRESS, gettext("%s: Invalid variable address."), found.frame->name().c_str());
    }
    if (core::injectFault())
    {
        return failure(KAL_ERR_READ, gettext("%s: Unable to read the variable at position %d."),
                       found.frame->name().c_str(), found.position());
    }
    return success();
}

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
    return KAL_TYPE_STRING;
}

// what: untranslated, translated only when the record is made.
KalErr wrongType(const Located& found, const char* what)
{
    return failure(KAL_ERR_TYPE, gettext("%s: The variable at position %d is not %s."), found.frame->name().c_str(),
                   found.position(), gettext(what));
}

KalErr nullPointer(const Located& found)
{
    return failure(KAL_ERR_ARGUMENT, gettext("%s: Null pointer given to read the variable at position %d."),
                   found.frame->name().c_str(), found.position());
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
KalErr readMatrix(void* ctx, KalVar* address, int* rows, int* cols, Element** data, bool (types::InternalType::*is)()
                  const, const char* what)
{
    Located found = locate(ctx, address);
    KalErr record = checkAddress(found);
    if (record.iErr != 0)
    {
        return record;
    }
    if (!(found.value->*is)())
    {
        return wrongType(found, what);
    }
    if (rows == nullptr || cols == nullptr || data == nullptr)
    {
        return nullPointer(found);
    }
    auto* array = static_cast<Array*>(found.value);
    record = readShape(found, *array, rows, cols);
    if (record.iErr == 0)
    {
        *data = array->get();
    }
    return record;
}

// A new variable of rows x cols at position, filled from data.
template <typename Array, typename Element>
KalErr makeMatrix(StackFrame& frame, int position, int rows, int cols, const Element* data)
{
    const trace::Quiet quiet;  // the value it makes is the host's work
    const char* name = frame.name().c_str();
    if (position < 1 || frame.isInputPosition(position))
    {
        return failure(KAL_ERR_POSITION, gettext("%s: Invalid position %d for a new variable."), name, position);
    }
    if (rows < 0 || cols < 0)
    {
        return failure(KAL_ERR_ARGUMENT, gettext("%s: Invalid size %d x %d for the variable at position %d."), name,
                       rows, cols, position);
    }
    if (static_cast<long long>(rows) * cols > std::numeric_limits<int>::max())
    {
        return failure(KAL_ERR_TOO_MANY_ELEMENTS,
                       gettext("%s: Too many elements for the variable at position %d: a value holds at most %d."),
                       name, position, std::numeric_limits<int>::max());
    }
    const std::size_t count = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
    if (count > 0 && data == nullptr)
    {
        return failure(KAL_ERR_ARGUMENT, gettext("%s: Null data for the variable at position %d."), name, position);
    }
    try
    {
        auto value = std::make_shared<Array>(rows, cols);  // the fault point of the creation
        std::copy(data, data + count, value->get());
        frame.create(position, std::move(value));
    }
    catch (const std::bad_alloc&)
    {
        return failure(KAL_ERR_MEMORY, gettext("%s: No more memory for the variable at position %d."), name,
                       position);
    }
    return success();
}

template <typename Array, typename Element>
[[gnu::always_inline]] inline KalErr createMatrix(void* ctx, int position, int rows, int cols, const Element* data)
{
    StackFrame* frame = StackFrame::current(ctx);
    if (frame == nullptr)
    {
        return badContext();
    }
    KalErr record = makeMatrix<Array>(*frame, position, rows, cols, data);
    if (record.iErr != 0)
    {
        frame->noteFailedCreation(position, record);
    }
    return record;
}

// The trace's text of a created variable's position; the variable reads as
// "position N" in the lines that follow.
std::string tracePosition(void* ctx, int position)
{
    std::string text = std::to_string(position);
    if (StackFrame* frame = StackFrame::current(ctx); frame != nullptr && !frame->isInputPosition(position))
    {
        trace::name(frame->at(position), "position " + text);
    }
    return text;
}

// rows x cols as a matrix read gave them, when it did.
std::string traceShape(const KalErr& record, const int* rows, const int* cols)
{
    if (record.iErr != 0 || rows == nullptr || cols == nullptr)
    {
        return trace::record(record);
    }
    return trace::record(record) + ", " + std::to_string(*rows) + "x" + std::to_string(*cols);
}

// The count of strings a string read handles: the variable's element count.
int stringCount(void* ctx, KalVar* address)
{
    Located found = locate(ctx, address);
    return found.value != nullptr && found.value->isString() ? static_cast<types::String*>(found.value)->getSize()
                                                             : 0;
}

// A string read's arguments as its step asks them: shape, lengths, copies.
std::string traceStringRead(void* ctx, KalVar* address, const int* lengths, char* const* strings)
{
    std::string text = trace::ref(address) + ", ";
    if (lengths == nullptr || strings == nullptr)
    {
        return text + (lengths == nullptr ? "null" : "lengths") + ", null";
    }
    const int count = stringCount(ctx, address);
    std::vector<const void*> buffers(strings, strings + count);
    return text + trace::elements(lengths, count) + ", " + trace::refs(buffers);
}

// What a string read gave beyond the shape: the lengths, or the copies.
std::string traceStrings(void* ctx, KalVar* address, const KalErr& record, const int* lengths, char* const* strings)
{
    if (record.iErr != 0 || lengths == nullptr)
    {
        return "";
    }
    const int count = stringCount(ctx, address);
    if (strings == nullptr)
    {
        return ", lengths " + trace::elements(lengths, count);
    }
    std::string text = ", copied";
    for (int k = 0; k < count && k < trace::listed; ++k)
    {
        text += " " + trace::quoted(strings[k]);
    }
    return count > trace::listed ? text + " ..." : text;
}

}  // namespace

// ---- frame -------------------------------------------------------------------

StackFrame::StackFrame(const std::string& name, const std::vector<Value>& args, int nout)
    : CallFrame(name, args), m_nin(static_cast<int>(args.size())), m_nout(nout),
      m_slots(static_cast<std::size_t>(nout > 0 ? nout : 0)), m_previous(t_current)
{
    t_current = this;
}

StackFrame::~StackFrame() { t_current = m_previous; }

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
        if (reinterpret_cast<const KalVar*>(created.value) == address)
        {
            return created.position;
        }
    }
    return 0;
}

void StackFrame::create(int position, Value value)
{
    std::erase_if(m_failedCreations, [position](const auto& failed) { return failed.first == position; });
    types::InternalType* kept = keep(std::move(value));
    for (Created& created : m_created)
    {
        if (created.position == position)
        {
            release(created.value);  // what the position held before
            created.value = kept;
            return;
        }
    }
    m_created.push_back(Created{position, kept});
}

void StackFrame::noteFailedCreation(int position, const KalErr& record)
{
    for (std::size_t k = 0; k < m_created.size(); ++k)
    {
        if (m_created[k].position == position)  // it no longer holds what was asked for
        {
            release(m_created[k].value);
            m_created.removeAt(k);
            break;
        }
    }
    std::erase_if(m_failedCreations, [position](const auto& failed) { return failed.first == position; });
    m_failedCreations.emplace_back(position, output::Error{record.iErr, record.pstMsg});
}

int* StackFrame::outputSlot(int output)
{
    return output >= 1 && output <= m_nout ? &m_slots[static_cast<std::size_t>(output - 1)] : nullptr;
}

const output::Error* StackFrame::failureAt(int position) const
{
    for (const auto& [failedPosition, error] : m_failedCreations)
    {
        if (failedPosition == position)
        {
            return &error;
        }
    }
    return nullptr;
}

CallResult StackFrame::collect() const
{
    return CallFrame::collect(
        m_nout,
        [this](int output) -> const void* {
            const int position = m_slots[static_cast<std::size_t>(output - 1)];
            for (int earlier = 1; earlier < output && !isInputPosition(position); ++earlier)
            {
                if (m_slots[static_cast<std::size_t>(earlier - 1)] == position)
                {
                    return nullptr;  // a new variable goes to one output only
                }
            }
            return at(position);
        },
        [this](int output) {
            const output::Error* failed = failureAt(m_slots[static_cast<std::size_t>(output - 1)]);
            return failed != nullptr ? *failed
                                     : contractError(name(), gettext_noop("%s: The gateway gave no value for output %d."),
                                                     output);
        });
}

}  // namespace kal::api

// ---- the interface -------------------------------------------------------------

using kal::api::StackFrame;
namespace trace = kal::trace;

namespace
{

// The count checks: true inside [min, max], else the host's report.
int checkCount(StackFrame* frame, int count, int min, int max, int number, const kal::errors::CountTexts& texts)
{
    if (frame == nullptr)
    {
        return 0;
    }
    if (count >= min && count <= max)
    {
        return 1;
    }
    const kal::trace::Quiet quiet;  // its report is the host's own
    if (min == max)
    {
        Kalerror(number, gettext(texts.exact), frame->name().c_str(), min);
    }
    else
    {
        Kalerror(number, gettext(texts.range), frame->name().c_str(), min, max);
    }
    return 0;
}

thread_local int zero = 0;  // what the counts read as outside a call

}  // namespace

extern "C" {

int checkInputArgument(void* ctx, int min, int max)
{
    StackFrame* frame = StackFrame::current(ctx);
    const int ok = checkCount(frame, frame != nullptr ? *frame->inputCount() : 0, min, max,
                              kal::errors::WrongInputCount, kal::errors::inputCountTexts);
    trace::op([](int min_, int max_, int ok_) { return trace::Line{"checkInputArgument", std::to_string(min_) + ", " + std::to_string(max_), std::to_string(ok_)}; }, min, max, ok);
    return ok;
}

int checkOutputArgument(void* ctx, int min, int max)
{
    StackFrame* frame = StackFrame::current(ctx);
    const int ok = checkCount(frame, frame != nullptr ? frame->outputCount() : 0, min, max,
                              kal::errors::WrongOutputCount, kal::errors::outputCountTexts);
    trace::op([](int min_, int max_, int ok_) { return trace::Line{"checkOutputArgument", std::to_string(min_) + ", " + std::to_string(max_), std::to_string(ok_)}; }, min, max, ok);
    return ok;
}

int* getNbInputArgument(void* ctx)
{
    StackFrame* frame = StackFrame::current(ctx);
    int* count = frame != nullptr ? frame->inputCount() : &zero;
    trace::op([](const int* count_) { return trace::Line{"getNbInputArgument", "", std::to_string(*count_)}; }, count);
    return count;
}

[[gnu::always_inline]] static inline KalErr getVarAddressFromPositionUntraced(void* ctx, int position, KalVar** address)
{
    StackFrame* frame = StackFrame::current(ctx);
    if (frame == nullptr)
    {
        return kal::api::badContext();
    }
    types::InternalType* value = frame->at(position);
    if (value == nullptr || address == nullptr || kal::core::injectFault())
    {
        return kal::api::failure(KAL_ERR_POSITION, gettext("%s: No variable at position %d."), frame->name().c_str(),
                                 position);
    }
    *address = reinterpret_cast<KalVar*>(value);
    return kal::api::success();
}

KalErr getVarAddressFromPosition(void* ctx, int position, KalVar** address)
{
    const KalErr record = getVarAddressFromPositionUntraced(ctx, position, address);
    trace::op([](int position_, const KalErr* record_, KalVar* const* address_) { return trace::Line{"getVarAddressFromPosition", std::to_string(position_), trace::record(*record_) + (record_->iErr == 0 ? ", " + trace::ref(*address_) : "")}; }, position, &record, address);
    return record;
}

[[gnu::always_inline]] static inline KalErr getVarTypeUntraced(void* ctx, KalVar* address, int* type)
{
    kal::api::Located found = kal::api::locate(ctx, address);
    KalErr record = kal::api::checkAddress(found);
    if (record.iErr == 0 && type == nullptr)
    {
        return kal::api::nullPointer(found);
    }
    if (record.iErr == 0)
    {
        *type = kal::api::typeCode(*found.value);
    }
    return record;
}

KalErr getVarType(void* ctx, KalVar* address, int* type)
{
    const KalErr record = getVarTypeUntraced(ctx, address, type);
    trace::op([](const KalVar* address_, const KalErr* record_, const int* type_) { return trace::Line{"getVarType", trace::ref(address_), trace::record(*record_) + (record_->iErr == 0 ? ", type " + std::to_string(*type_) : "")}; }, address, &record, type);
    return record;
}

int isDoubleType(void* ctx, KalVar* address)
{
    kal::api::Located found = kal::api::locate(ctx, address);
    const int answer = found.value != nullptr && found.value->isDouble();
    trace::op([](const KalVar* address_, int answer_) { return trace::Line{"isDoubleType", trace::ref(address_), std::to_string(answer_)}; }, address, answer);
    return answer;
}

int isBooleanType(void* ctx, KalVar* address)
{
    kal::api::Located found = kal::api::locate(ctx, address);
    const int answer = found.value != nullptr && found.value->isBool();
    trace::op([](const KalVar* address_, int answer_) { return trace::Line{"isBooleanType", trace::ref(address_), std::to_string(answer_)}; }, address, answer);
    return answer;
}

int isVarComplex(void* ctx, KalVar* address)
{
    kal::api::Located found = kal::api::locate(ctx, address);
    const int answer = found.value != nullptr && found.value->isDouble() && static_cast<types::Double*>(found.value)->isComplex();
    trace::op([](const KalVar* address_, int answer_) { return trace::Line{"isVarComplex", trace::ref(address_), std::to_string(answer_)}; }, address, answer);
    return answer;
}

[[gnu::always_inline]] static inline int getScalarDoubleUntraced(void* ctx, KalVar* address, double* value)
{
    kal::api::Located found = kal::api::locate(ctx, address);
    if (kal::api::checkAddress(found).iErr != 0 || value == nullptr || !found.value->isDouble())
    {
        return 1;
    }
    auto* array = static_cast<types::Double*>(found.value);
    if (array->getSize() != 1)
    {
        return 1;
    }
    *value = array->get(0);
    return 0;
}

int getScalarDouble(void* ctx, KalVar* address, double* value)
{
    const int status = getScalarDoubleUntraced(ctx, address, value);
    trace::op([](const KalVar* address_, int status_, const double* value_) { return trace::Line{"getScalarDouble", trace::ref(address_), std::to_string(status_) + (status_ == 0 ? ", " + trace::number(*value_) : "")}; }, address, status, value);
    return status;
}

KalErr getMatrixOfDouble(void* ctx, KalVar* address, int* rows, int* cols, double** data)
{
    const KalErr record = kal::api::readMatrix<types::Double>(ctx, address, rows, cols, data,
                                                              &types::InternalType::isDouble,
                                                              kal::api::gettext_noop("a matrix of doubles"));
    trace::op([](const KalVar* address_, const KalErr* record_, const int* rows_, const int* cols_) { return trace::Line{"getMatrixOfDouble", trace::ref(address_), kal::api::traceShape(*record_, rows_, cols_)}; }, address, &record, rows, cols);
    return record;
}

KalErr getMatrixOfBoolean(void* ctx, KalVar* address, int* rows, int* cols, int** data)
{
    const KalErr record = kal::api::readMatrix<types::Bool>(ctx, address, rows, cols, data,
                                                            &types::InternalType::isBool,
                                                            kal::api::gettext_noop("a boolean matrix"));
    trace::op([](const KalVar* address_, const KalErr* record_, const int* rows_, const int* cols_) { return trace::Line{"getMatrixOfBoolean", trace::ref(address_), kal::api::traceShape(*record_, rows_, cols_)}; }, address, &record, rows, cols);
    return record;
}

[[gnu::always_inline]] static inline KalErr getMatrixOfStringUntraced(void* ctx, KalVar* address, int* rows, int* cols, int* lengths,
                                        char** strings)
{
    kal::api::Located found = kal::api::locate(ctx, address);
    KalErr record = kal::api::checkAddress(found);
    if (record.iErr != 0)
    {
        return record;
    }
    if (!found.value->isString())
    {
        return kal::api::wrongType(found, kal::api::gettext_noop("a string matrix"));
    }
    if (rows == nullptr || cols == nullptr)
    {
        return kal::api::nullPointer(found);
    }
    auto* array = static_cast<types::String*>(found.value);
    record = kal::api::readShape(found, *array, rows, cols);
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
            return kal::api::failure(KAL_ERR_ARGUMENT, gettext("%s: No room to copy element %d of the variable at position %d."),
                                     found.frame->name().c_str(), k + 1, found.position());
        }
        std::memcpy(strings[k], text.c_str(), text.size() + 1);
    }
    return record;
}

KalErr getMatrixOfString(void* ctx, KalVar* address, int* rows, int* cols, int* lengths, char** strings)
{
    const KalErr record = getMatrixOfStringUntraced(ctx, address, rows, cols, lengths, strings);
    trace::op([](void* ctx_, KalVar* address_, const KalErr* record_, const int* rows_, const int* cols_, const int* lengths_, char* const* strings_) { return trace::Line{"getMatrixOfString", kal::api::traceStringRead(ctx_, address_, lengths_, strings_), kal::api::traceShape(*record_, rows_, cols_) + kal::api::traceStrings(ctx_, address_, *record_, lengths_, strings_)}; }, ctx, address, &record, rows, cols, lengths, strings);
    return record;
}

KalErr createMatrixOfDouble(void* ctx, int position, int rows, int cols, const double* data)
{
    const KalErr record = kal::api::createMatrix<types::Double>(ctx, position, rows, cols, data);
    trace::op([](void* ctx_, int position_, int rows_, int cols_, const double* data_, const KalErr* record_) { return trace::Line{"createMatrixOfDouble", kal::api::tracePosition(ctx_, position_) + ", " + std::to_string(rows_) + ", " + std::to_string(cols_) + ", " + trace::elements(data_, static_cast<long long>(rows_) * cols_), trace::record(*record_)}; }, ctx, position, rows, cols, data, &record);
    return record;
}

KalErr createMatrixOfBoolean(void* ctx, int position, int rows, int cols, const int* data)
{
    const KalErr record = kal::api::createMatrix<types::Bool>(ctx, position, rows, cols, data);
    trace::op([](void* ctx_, int position_, int rows_, int cols_, const int* data_, const KalErr* record_) { return trace::Line{"createMatrixOfBoolean", kal::api::tracePosition(ctx_, position_) + ", " + std::to_string(rows_) + ", " + std::to_string(cols_) + ", " + trace::elements(data_, static_cast<long long>(rows_) * cols_), trace::record(*record_)}; }, ctx, position, rows, cols, data, &record);
    return record;
}

int createScalarDouble(void* ctx, int position, double value)
{
    const int status = kal::api::createMatrix<types::Double>(ctx, position, 1, 1, &value).iErr;
    trace::op([](void* ctx_, int position_, double value_, int status_) { return trace::Line{"createScalarDouble", kal::api::tracePosition(ctx_, position_) + ", " + trace::number(value_), std::to_string(status_)}; }, ctx, position, value, status);
    return status;
}

int* assignOutputVariable(void* ctx, int output)
{
    StackFrame* frame = StackFrame::current(ctx);
    static thread_local int discarded = 0;  // a slot no output reads, for a write the call cannot use
    int* slot = frame != nullptr ? frame->outputSlot(output) : nullptr;
    trace::op([](int output_, const int* slot_) { return trace::Line{"assignOutputVariable", std::to_string(output_), slot_ != nullptr ? "slot of output " + std::to_string(output_) : "a slot no output reads"}; }, output, slot);
    return slot != nullptr ? slot : &discarded;
}

int returnArguments(void* ctx)
{
    const int status = StackFrame::current(ctx) != nullptr ? 0 : 1;
    trace::op([](int status_) { return trace::Line{"returnArguments", "", std::to_string(status_)}; }, status);
    return status;
}

int printError(KalErr* record, int lastOnly)
{
    trace::op([](const KalErr* record_, int lastOnly_) { return trace::Line{"printError", (record_ != nullptr ? trace::record(*record_) : "null") + ", " + std::to_string(lastOnly_), "0"}; }, record, lastOnly);
    if (record == nullptr || record->iErr == 0)
    {
        return 0;
    }
    record->pstMsg[KAL_ERR_MESSAGE_SIZE - 1] = '\0';
    kal::output::report(record->iErr, record->pstMsg);
    return 0;
}

}  // extern "C"
