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
#include "kalerror.h"
#include "output_stream/error_slot.hxx"

namespace kal::api
{
namespace
{

thread_local StackFrame* currentStack = nullptr;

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

// The variable behind an address, with its position for messages.
struct Located
{
    StackFrame* frame = nullptr;
    types::InternalType* value = nullptr;
    int position = 0;
};

Located locate(void* ctx, const KalVar* address)
{
    Located found;
    found.frame = StackFrame::current(ctx);
    if (found.frame != nullptr)
    {
        found.position = found.frame->positionOf(address);
        found.value = found.frame->at(found.position);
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
                       found.frame->name().c_str(), found.position);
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

KalErr wrongType(const Located& found, const char* what)
{
    return failure(KAL_ERR_TYPE, gettext("%s: The variable at position %d is not %s."), found.frame->name().c_str(),
                   found.position, what);
}

KalErr nullPointer(const Located& found)
{
    return failure(KAL_ERR_ARGUMENT, gettext("%s: Null pointer given to read the variable at position %d."),
                   found.frame->name().c_str(), found.position);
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
                       name, found.position, array.getDims());
    }
    const int count = array.getSize();
    if (static_cast<long long>(array.getRows()) * array.getCols() != count || (count > 0 && array.get() == nullptr))
    {
        return failure(KAL_ERR_READ, gettext("%s: The variable at position %d does not hold the elements of its size."),
                       name, found.position);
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
        if (core::injectFault())
        {
            throw std::bad_alloc();
        }
        auto value = std::make_unique<Array>(rows, cols);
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
KalErr createMatrix(void* ctx, int position, int rows, int cols, const Element* data)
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

}  // namespace

// ---- frame -------------------------------------------------------------------

StackFrame::StackFrame(std::string name, const std::vector<Value>& args, int nout)
    : m_name(std::move(name)), m_args(args), m_nin(static_cast<int>(args.size())), m_nout(nout),
      m_previous(currentStack)
{
    currentStack = this;
}

StackFrame::~StackFrame() { currentStack = m_previous; }

StackFrame* StackFrame::current(void* ctx) { return ctx != nullptr && ctx == currentStack ? currentStack : nullptr; }

types::InternalType* StackFrame::at(int position) const
{
    if (isInputPosition(position))
    {
        return m_args[static_cast<std::size_t>(position - 1)].get();
    }
    auto found = m_created.find(position);
    return found == m_created.end() ? nullptr : found->second.get();
}

int StackFrame::positionOf(const KalVar* address) const
{
    if (address == nullptr)
    {
        return 0;
    }
    for (int position = 1; position <= m_nin; ++position)
    {
        if (reinterpret_cast<const KalVar*>(m_args[static_cast<std::size_t>(position - 1)].get()) == address)
        {
            return position;
        }
    }
    for (const auto& [position, value] : m_created)
    {
        if (reinterpret_cast<const KalVar*>(value.get()) == address)
        {
            return position;
        }
    }
    return 0;
}

void StackFrame::create(int position, std::unique_ptr<types::InternalType> value)
{
    m_failedCreations.erase(position);
    m_created[position] = std::move(value);
}

void StackFrame::noteFailedCreation(int position, const KalErr& record)
{
    m_created.erase(position);  // the position no longer holds what was asked for
    m_failedCreations[position] = record;
}

int* StackFrame::outputSlot(int output)
{
    if (output < 1)
    {
        return nullptr;
    }
    while (m_slots.size() < static_cast<std::size_t>(output))
    {
        m_slots.push_back(0);
    }
    return &m_slots[static_cast<std::size_t>(output - 1)];
}

CallResult StackFrame::collect()
{
    CallResult result;
    for (int output = 1; output <= m_nout; ++output)
    {
        const int position = output <= static_cast<int>(m_slots.size()) ? m_slots[output - 1] : 0;
        if (isInputPosition(position))
        {
            result.outputs.push_back(m_args[static_cast<std::size_t>(position - 1)]);
            continue;
        }
        auto found = m_created.find(position);
        auto failed = m_failedCreations.find(position);
        if (failed != m_failedCreations.end())
        {
            result.outputs.clear();
            result.error = output::Error{failed->second.iErr, failed->second.pstMsg};
            return result;
        }
        if (found == m_created.end())
        {
            result.outputs.clear();
            result.error = contractError(m_name, gettext("%s: The gateway gave no value for output %d."), output);
            return result;
        }
        result.outputs.push_back(Value(found->second.release()));
        m_created.erase(found);
    }
    return result;
}

output::Error contractError(const std::string& name, const char* format, int number)
{
    char text[512];
    std::snprintf(text, sizeof text, format, name.c_str(), number);
    return output::Error{kContractError, std::string(text) + "\n"};
}

}  // namespace kal::api

// ---- the interface -------------------------------------------------------------

using kal::api::StackFrame;

namespace
{

// The count checks: true inside [min, max], else the host's report.
int checkCount(StackFrame* frame, int count, int min, int max, int number, const char* exact, const char* range)
{
    if (frame == nullptr)
    {
        return 0;
    }
    if (count >= min && count <= max)
    {
        return 1;
    }
    if (min == max)
    {
        Kalerror(number, gettext(exact), frame->name().c_str(), min);
    }
    else
    {
        Kalerror(number, gettext(range), frame->name().c_str(), min, max);
    }
    return 0;
}

thread_local int zero = 0;  // what the counts read as outside a call

}  // namespace

extern "C" {

int checkInputArgument(void* ctx, int min, int max)
{
    StackFrame* frame = StackFrame::current(ctx);
    return checkCount(frame, frame != nullptr ? *frame->inputCount() : 0, min, max, 77,
                      "%s: Wrong number of input argument(s): %d expected.\n",
                      "%s: Wrong number of input argument(s): %d to %d expected.\n");
}

int checkOutputArgument(void* ctx, int min, int max)
{
    StackFrame* frame = StackFrame::current(ctx);
    return checkCount(frame, frame != nullptr ? frame->outputCount() : 0, min, max, 78,
                      "%s: Wrong number of output argument(s): %d expected.\n",
                      "%s: Wrong number of output argument(s): %d to %d expected.\n");
}

int* getNbInputArgument(void* ctx)
{
    StackFrame* frame = StackFrame::current(ctx);
    return frame != nullptr ? frame->inputCount() : &zero;
}

KalErr getVarAddressFromPosition(void* ctx, int position, KalVar** address)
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

KalErr getVarType(void* ctx, KalVar* address, int* type)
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

int isDoubleType(void* ctx, KalVar* address)
{
    kal::api::Located found = kal::api::locate(ctx, address);
    return found.value != nullptr && found.value->isDouble();
}

int isBooleanType(void* ctx, KalVar* address)
{
    kal::api::Located found = kal::api::locate(ctx, address);
    return found.value != nullptr && found.value->isBool();
}

int isVarComplex(void* ctx, KalVar* address)
{
    kal::api::Located found = kal::api::locate(ctx, address);
    return found.value != nullptr && found.value->isDouble() && static_cast<types::Double*>(found.value)->isComplex();
}

int getScalarDouble(void* ctx, KalVar* address, double* value)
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

KalErr getMatrixOfDouble(void* ctx, KalVar* address, int* rows, int* cols, double** data)
{
    return kal::api::readMatrix<types::Double>(ctx, address, rows, cols, data, &types::InternalType::isDouble,
                                               gettext("a matrix of doubles"));
}

KalErr getMatrixOfBoolean(void* ctx, KalVar* address, int* rows, int* cols, int** data)
{
    return kal::api::readMatrix<types::Bool>(ctx, address, rows, cols, data, &types::InternalType::isBool,
                                             gettext("a boolean matrix"));
}

KalErr getMatrixOfString(void* ctx, KalVar* address, int* rows, int* cols, int* lengths, char** strings)
{
    kal::api::Located found = kal::api::locate(ctx, address);
    KalErr record = kal::api::checkAddress(found);
    if (record.iErr != 0)
    {
        return record;
    }
    if (!found.value->isString())
    {
        return kal::api::wrongType(found, gettext("a string matrix"));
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
                                     found.frame->name().c_str(), k + 1, found.position);
        }
        std::memcpy(strings[k], text.c_str(), text.size() + 1);
    }
    return record;
}

KalErr createMatrixOfDouble(void* ctx, int position, int rows, int cols, const double* data)
{
    return kal::api::createMatrix<types::Double>(ctx, position, rows, cols, data);
}

KalErr createMatrixOfBoolean(void* ctx, int position, int rows, int cols, const int* data)
{
    return kal::api::createMatrix<types::Bool>(ctx, position, rows, cols, data);
}

int createScalarDouble(void* ctx, int position, double value)
{
    return createMatrixOfDouble(ctx, position, 1, 1, &value).iErr;
}

int* assignOutputVariable(void* ctx, int output)
{
    StackFrame* frame = StackFrame::current(ctx);
    static thread_local int discarded = 0;  // a slot no output reads, for a write the call cannot use
    int* slot = frame != nullptr ? frame->outputSlot(output) : nullptr;
    return slot != nullptr ? slot : &discarded;
}

int returnArguments(void* ctx) { return StackFrame::current(ctx) != nullptr ? 0 : 1; }

int printError(KalErr* record, int /*lastOnly*/)
{
    if (record == nullptr || record->iErr == 0)
    {
        return 0;
    }
    record->pstMsg[KAL_ERR_MESSAGE_SIZE - 1] = '\0';
    kal::output::report(record->iErr, record->pstMsg);
    return 0;
}

}  // extern "C"
