// The value interface: inputs and results as handles; what a call creates is
// the call's until the gateway hands it back.
#include <memory>
#include <new>

#include "api/frames.hxx"
#include "api/trace_lines.hxx"
#include "ast/value_as.hxx"
#include "core/core.hxx"
#include "core/trace.hxx"

namespace kal::api
{
namespace
{

// The value behind handle, when it is an input or a value of this call.
types::InternalType* resolve(KalEnv env, KalValue* handle)
{
    // Null covers both a missing frame and a handle the frame does not find, so callers need a
    // single test.
    ValueFrame* frame = ValueFrame::current(env);
    return frame != nullptr ? frame->find(handle) : nullptr;
}

// The frame, when handle is a value of its call and the read may go on.
types::InternalType* readable(KalEnv env, KalValue* handle)
{
    types::InternalType* value = resolve(env, handle);
    // The fault point is reached only once the handle has resolved, since && stops at a null
    // value. The yes-or-no queries call resolve directly and so have no such point.
    return value != nullptr && !core::injectFault() ? value : nullptr;
}

// Takes a callable instead of a finished value, so that the construction runs after the frame
// check, under Quiet and inside the try. The handle returned is what the frame's keep gives back,
// recast.
template <typename Make>
KalValue* create(KalEnv env, Make make)
{
    const trace::Quiet quiet;  // the value it makes is the host's work
    ValueFrame* frame = ValueFrame::current(env);
    if (frame == nullptr)
    {
        return nullptr;
    }
    // Exceptions end here as a null handle, the only sign of failure that the exported creation
    // functions give a gateway.
    try
    {
        return reinterpret_cast<KalValue*>(frame->keep(make()));  // making the value is the creation's fault point
    }
    catch (const std::exception&)  // no memory, or a size no value can have
    {
        return nullptr;
    }
}

}  // namespace

// Handles are laid out as inputs first, then outputs, with room for at least one output: 2 inputs
// and nout 0 give 3 slots, 2 inputs and nout 3 give 5. Output slots start null, which is how
// collect later tells an output that was not given.
ValueFrame::ValueFrame(const std::string& name, const std::vector<Value>& args, int nout)
    : OwningFrame(name, args, nout), m_handles(args.size() + static_cast<std::size_t>(nout > 0 ? nout : 1)),
      m_previous(t_current)
{
    for (std::size_t k = 0; k < args.size(); ++k)
    {
        // An input's handle is the address of the value itself, not of a copy.
        m_handles[k] = reinterpret_cast<KalValue*>(args[k].get());
    }
    // Done last: had an allocation above thrown, the destructor would not run and t_current would
    // be left pointing to a frame that no longer exists.
    t_current = this;
}

// Puts back the frame that was current before, so nested calls work as long as frames are
// destroyed in the reverse order of their construction.
ValueFrame::~ValueFrame() { t_current = m_previous; }

// Supplies the base class's collect with three callbacks: one fetches an output's handle, one
// builds the error for an output that cannot be used, and one reports shape errors, here always
// none.
CallResult ValueFrame::collect(int nout) const
{
    return OwningFrame::collect(
        nout, [this](int output) { return outputAt(output); },
        [this](int output) {
            // A null slot means the gateway set nothing; anything else that ends up here was set
            // but not accepted. gettext_noop only marks the texts for translation and returns them
            // unchanged.
            return contractError(name(),
                                 outputAt(output) == nullptr
                                     ? gettext_noop("%s: The gateway gave no value for output %d.")
                                     : gettext_noop("%s: The gateway gave an invalid value for output %d."),
                                 output);
        },
        // The value interface gives a gateway no way to write a shape.
        [](const types::InternalType&, int) { return std::optional<output::Error>(); });
}

// ---- the operations, untraced ----
namespace
{

int isDouble(KalEnv env, KalValue* value)
{
    // A query has no status to return, so an unknown handle answers 0, just like a value of
    // another type.
    types::InternalType* found = resolve(env, value);
    return found != nullptr && found->isDouble();
}

int isBoolean(KalEnv env, KalValue* value)
{
    types::InternalType* found = resolve(env, value);
    return found != nullptr && found->isBool();
}

// A value of a class of a gateway's own has no shape.
int isScalar(KalEnv env, KalValue* value)
{
    const auto* array = ast::as<types::GenericType>(resolve(env, value));
    return array != nullptr && array->getSize() == 1;
}

int isMatrix2d(KalEnv env, KalValue* value)
{
    const auto* array = ast::as<types::GenericType>(resolve(env, value));
    // Counts dimensions, not elements, so an empty matrix with two dimensions also answers 1.
    return array != nullptr && array->getDims() == 2;
}

int isComplex(KalEnv env, KalValue* value)
{
    types::InternalType* found = resolve(env, value);
    // isDouble must hold before the cast; a boolean or unknown handle therefore answers 0.
    return found != nullptr && found->isDouble() && static_cast<types::Double*>(found)->isComplex() ? 1 : 0;
}

int getDouble(KalEnv env, KalValue* value, double* result)
{
    types::InternalType* found = readable(env, value);
    // Wants exactly one element, so both an empty matrix and a 1x2 one are errors. All tests come
    // before the write, which leaves *result untouched on failure.
    if (found == nullptr || result == nullptr || !found->isDouble() ||
        static_cast<types::Double*>(found)->getSize() != 1)
    {
        return KAL_STATUS_ERROR;
    }
    *result = static_cast<types::Double*>(found)->get()[0];
    return KAL_STATUS_OK;
}

int getDim2d(KalEnv env, KalValue* value, int* rows, int* cols)
{
    const auto* array = ast::as<types::GenericType>(readable(env, value));
    // Failure is -1 because 0 is a valid count. A 2x3 matrix stores 2 and 3 and returns 6; on
    // failure neither size is written.
    if (array == nullptr || rows == nullptr || cols == nullptr || array->getDims() != 2)
    {
        return -1;
    }
    *rows = array->getRows();
    *cols = array->getCols();
    return array->getSize();
}

int getDoubleArray(KalEnv env, KalValue* value, double** data)
{
    types::InternalType* found = readable(env, value);
    // On success the caller gets the value's own pointer from get(), with no copy made here; on
    // error *data keeps what it had.
    if (found == nullptr || data == nullptr || !found->isDouble())
    {
        return KAL_STATUS_ERROR;
    }
    *data = static_cast<types::Double*>(found)->get();
    return KAL_STATUS_OK;
}

int getBooleanArray(KalEnv env, KalValue* value, int** data)
{
    types::InternalType* found = readable(env, value);
    // The type must match exactly: a double is refused, not converted.
    if (found == nullptr || data == nullptr || !found->isBool())
    {
        return KAL_STATUS_ERROR;
    }
    *data = static_cast<types::Bool*>(found)->get();
    return KAL_STATUS_OK;
}

KalValue* createDouble(KalEnv env, double value)
{
    // The value is captured by copy and the construction happens later, inside create.
    return create(env, [value] { return std::make_shared<types::Double>(value); });
}

KalValue* createDoubleMatrix2d(KalEnv env, int rows, int cols, int complex)
{
    // Imaginary parts zero: this interface gives a gateway no way to write them.
    return create(env, [=] { return std::make_shared<types::Double>(rows, cols, false, complex != 0); });
}

KalValue* createBooleanMatrix2d(KalEnv env, int rows, int cols)
{
    // The sizes are not checked here; if the constructor throws a standard exception over them,
    // create turns it into a null handle.
    return create(env, [=] { return std::make_shared<types::Bool>(rows, cols); });
}

}  // namespace
}  // namespace kal::api

// ---- the interface -------------------------------------------------------------

namespace api = kal::api;
namespace lines = kal::api::lines;
using kal::trace::traced;

extern "C" {

int kalorix_internal_isDouble_safe(KalEnv env, KalValue* value)
{
    // Each exported function pairs an operation with the describer of the same name. The describer
    // takes the operation's parameters plus its return value, so a change to one signature must be
    // made in the other too.
    return traced<api::isDouble, lines::isDouble>(env, value);
}

int kalorix_internal_isBoolean_safe(KalEnv env, KalValue* value)
{
    return traced<api::isBoolean, lines::isBoolean>(env, value);
}

int kalorix_internal_isScalar_safe(KalEnv env, KalValue* value)
{
    return traced<api::isScalar, lines::isScalar>(env, value);
}

int kalorix_internal_isMatrix2d_safe(KalEnv env, KalValue* value)
{
    return traced<api::isMatrix2d, lines::isMatrix2d>(env, value);
}

int kalorix_internal_isComplex_safe(KalEnv env, KalValue* value)
{
    return traced<api::isComplex, lines::isComplex>(env, value);
}

int kalorix_internal_getDouble_safe(KalEnv env, KalValue* value, double* result)
{
    // result goes to both sides: the operation fills it and the describer reads it back, guided by
    // the status.
    return traced<api::getDouble, lines::getDouble>(env, value, result);
}

int kalorix_internal_getDim2d_safe(KalEnv env, KalValue* value, int* rows, int* cols)
{
    // The returned count becomes the describer's last argument and tells it whether the sizes may
    // be read.
    return traced<api::getDim2d, lines::getDim2d>(env, value, rows, cols);
}

int kalorix_internal_getDoubleArray_safe(KalEnv env, KalValue* value, double** data)
{
    return traced<api::getDoubleArray, lines::getDoubleArray>(env, value, data);
}

int kalorix_internal_getBooleanArray_safe(KalEnv env, KalValue* value, int** data)
{
    return traced<api::getBooleanArray, lines::getBooleanArray>(env, value, data);
}

KalValue* kalorix_internal_createDouble_safe(KalEnv env, double value)
{
    // A null return means that there was no current frame for env or that making the value failed;
    // the gateway cannot tell the two apart.
    return traced<api::createDouble, lines::createDouble>(env, value);
}

KalValue* kalorix_internal_createDoubleMatrix2d_safe(KalEnv env, int rows, int cols, int complex)
{
    return traced<api::createDoubleMatrix2d, lines::createDoubleMatrix2d>(env, rows, cols, complex);
}

KalValue* kalorix_internal_createBooleanMatrix2d_safe(KalEnv env, int rows, int cols)
{
    // As for the other creations, the frame keeps the value and the gateway holds just a handle.
    return traced<api::createBooleanMatrix2d, lines::createBooleanMatrix2d>(env, rows, cols);
}

}  // extern "C"
