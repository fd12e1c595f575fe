// The value interface: inputs and results as handles; what a call creates is
// the call's until the gateway hands it back.
#include <new>

#include "api/frames.hxx"
#include "core/core.hxx"
#include "core/trace.hxx"

namespace kal::api
{
namespace
{

thread_local ValueFrame* currentValue = nullptr;

// The value behind handle, when it is an input or a value of this call.
types::InternalType* resolve(KalEnv env, KalValue* handle)
{
    ValueFrame* frame = ValueFrame::current(env);
    return frame != nullptr ? frame->find(handle) : nullptr;
}

// The frame, when handle is a value of its call and the read may go on.
types::InternalType* readable(KalEnv env, KalValue* handle)
{
    types::InternalType* value = resolve(env, handle);
    return value != nullptr && !core::injectFault() ? value : nullptr;
}

template <typename Make>
KalValue* create(KalEnv env, Make make)
{
    const trace::Quiet quiet;  // the value it makes is the host's work
    ValueFrame* frame = ValueFrame::current(env);
    if (frame == nullptr)
    {
        return nullptr;
    }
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

ValueFrame::ValueFrame(const std::string& name, const std::vector<Value>& args, int nout)
    : CallFrame(name, args), m_inputs(args.size()), m_outputs(static_cast<std::size_t>(nout > 0 ? nout : 1)),
      m_previous(currentValue)
{
    for (std::size_t k = 0; k < args.size(); ++k)
    {
        m_inputs[k] = reinterpret_cast<KalValue*>(args[k].get());
    }
    currentValue = this;
}

ValueFrame::~ValueFrame() { currentValue = m_previous; }

ValueFrame* ValueFrame::current(KalEnv env) { return env != nullptr && env == currentValue ? currentValue : nullptr; }

CallResult ValueFrame::collect(int nout) const
{
    return CallFrame::collect(
        nout, [this](int output) { return m_outputs[static_cast<std::size_t>(output - 1)]; },
        [this](int output) {
            return contractError(name(),
                                 m_outputs[static_cast<std::size_t>(output - 1)] == nullptr
                                     ? gettext_noop("%s: The gateway gave no value for output %d.")
                                     : gettext_noop("%s: The gateway gave an invalid value for output %d."),
                                 output);
        });
}

}  // namespace kal::api

using kal::api::ValueFrame;
namespace trace = kal::trace;

extern "C" {

int kalorix_internal_isDouble_safe(KalEnv env, KalValue* value)
{
    types::InternalType* found = kal::api::resolve(env, value);
    const int answer = found != nullptr && found->isDouble();
    trace::op([](const KalValue* value_, int answer_) { return trace::Line{"kalorix_internal_isDouble_safe", trace::ref(value_), std::to_string(answer_)}; }, value, answer);
    return answer;
}

int kalorix_internal_isBoolean_safe(KalEnv env, KalValue* value)
{
    types::InternalType* found = kal::api::resolve(env, value);
    const int answer = found != nullptr && found->isBool();
    trace::op([](const KalValue* value_, int answer_) { return trace::Line{"kalorix_internal_isBoolean_safe", trace::ref(value_), std::to_string(answer_)}; }, value, answer);
    return answer;
}

int kalorix_internal_isScalar_safe(KalEnv env, KalValue* value)
{
    types::InternalType* found = kal::api::resolve(env, value);
    const int answer = found != nullptr && static_cast<types::GenericType*>(found)->getSize() == 1;
    trace::op([](const KalValue* value_, int answer_) { return trace::Line{"kalorix_internal_isScalar_safe", trace::ref(value_), std::to_string(answer_)}; }, value, answer);
    return answer;
}

int kalorix_internal_isMatrix2d_safe(KalEnv env, KalValue* value)
{
    types::InternalType* found = kal::api::resolve(env, value);
    const int answer = found != nullptr && static_cast<types::GenericType*>(found)->getDims() == 2;
    trace::op([](const KalValue* value_, int answer_) { return trace::Line{"kalorix_internal_isMatrix2d_safe", trace::ref(value_), std::to_string(answer_)}; }, value, answer);
    return answer;
}

int kalorix_internal_isComplex_safe(KalEnv env, KalValue* value)
{
    types::InternalType* found = kal::api::resolve(env, value);
    const int answer = found != nullptr && found->isDouble() && static_cast<types::Double*>(found)->isComplex() ? 1 : 0;
    trace::op([](const KalValue* value_, int answer_) { return trace::Line{"kalorix_internal_isComplex_safe", trace::ref(value_), std::to_string(answer_)}; }, value, answer);
    return answer;
}

[[gnu::always_inline]] static inline int kalorix_internal_getDouble_safe_untraced(KalEnv env, KalValue* value, double* result)
{
    types::InternalType* found = kal::api::readable(env, value);
    if (found == nullptr || result == nullptr || !found->isDouble() || static_cast<types::Double*>(found)->getSize() != 1)
    {
        return KAL_STATUS_ERROR;
    }
    *result = static_cast<types::Double*>(found)->get(0);
    return KAL_STATUS_OK;
}

[[gnu::always_inline]] static inline int kalorix_internal_getDim2d_safe_untraced(KalEnv env, KalValue* value, int* rows, int* cols)
{
    types::InternalType* found = kal::api::readable(env, value);
    auto* array = static_cast<types::GenericType*>(found);
    if (found == nullptr || rows == nullptr || cols == nullptr || array->getDims() != 2)
    {
        return -1;
    }
    *rows = array->getRows();
    *cols = array->getCols();
    return array->getSize();
}

[[gnu::always_inline]] static inline int kalorix_internal_getDoubleArray_safe_untraced(KalEnv env, KalValue* value, double** data)
{
    types::InternalType* found = kal::api::readable(env, value);
    if (found == nullptr || data == nullptr || !found->isDouble())
    {
        return KAL_STATUS_ERROR;
    }
    *data = static_cast<types::Double*>(found)->get();
    return KAL_STATUS_OK;
}

[[gnu::always_inline]] static inline int kalorix_internal_getBooleanArray_safe_untraced(KalEnv env, KalValue* value, int** data)
{
    types::InternalType* found = kal::api::readable(env, value);
    if (found == nullptr || data == nullptr || !found->isBool())
    {
        return KAL_STATUS_ERROR;
    }
    *data = static_cast<types::Bool*>(found)->get();
    return KAL_STATUS_OK;
}

int kalorix_internal_getDouble_safe(KalEnv env, KalValue* value, double* result)
{
    const int status = kalorix_internal_getDouble_safe_untraced(env, value, result);
    trace::op([](const KalValue* value_, int status_, const double* result_) { return trace::Line{"kalorix_internal_getDouble_safe", trace::ref(value_), std::to_string(status_) + (status_ == KAL_STATUS_OK ? ", " + trace::number(*result_) : "")}; }, value, status, result);
    return status;
}

int kalorix_internal_getDim2d_safe(KalEnv env, KalValue* value, int* rows, int* cols)
{
    const int count = kalorix_internal_getDim2d_safe_untraced(env, value, rows, cols);
    trace::op([](const KalValue* value_, int count_, const int* rows_, const int* cols_) { return trace::Line{"kalorix_internal_getDim2d_safe", trace::ref(value_), std::to_string(count_) + (count_ >= 0 ? ", " + std::to_string(*rows_) + "x" + std::to_string(*cols_) : "")}; }, value, count, rows, cols);
    return count;
}

int kalorix_internal_getDoubleArray_safe(KalEnv env, KalValue* value, double** data)
{
    const int status = kalorix_internal_getDoubleArray_safe_untraced(env, value, data);
    trace::op([](const KalValue* value_, int status_) { return trace::Line{"kalorix_internal_getDoubleArray_safe", trace::ref(value_), std::to_string(status_) + (status_ == KAL_STATUS_OK ? ", data of " + trace::ref(value_) : "")}; }, value, status);
    return status;
}

int kalorix_internal_getBooleanArray_safe(KalEnv env, KalValue* value, int** data)
{
    const int status = kalorix_internal_getBooleanArray_safe_untraced(env, value, data);
    trace::op([](const KalValue* value_, int status_) { return trace::Line{"kalorix_internal_getBooleanArray_safe", trace::ref(value_), std::to_string(status_) + (status_ == KAL_STATUS_OK ? ", data of " + trace::ref(value_) : "")}; }, value, status);
    return status;
}

KalValue* kalorix_internal_createDouble_safe(KalEnv env, double value)
{
    KalValue* made = kal::api::create(env, [value] {
        auto scalar = std::make_shared<types::Double>(1, 1);
        scalar->get()[0] = value;
        return scalar;
    });
    trace::op([](double value_, const KalValue* made_) { return trace::Line{"kalorix_internal_createDouble_safe", trace::number(value_), trace::nameNext(made_, "value")}; }, value, made);
    return made;
}

KalValue* kalorix_internal_createDoubleMatrix2d_safe(KalEnv env, int rows, int cols, int complex)
{
    // Imaginary parts zero: this interface gives a gateway no way to write them.
    KalValue* made = kal::api::create(env, [=] { return std::make_shared<types::Double>(rows, cols, false, complex != 0); });
    trace::op([](int rows_, int cols_, int complex_, const KalValue* made_) { return trace::Line{"kalorix_internal_createDoubleMatrix2d_safe", std::to_string(rows_) + ", " + std::to_string(cols_) + ", " + std::to_string(complex_), trace::nameNext(made_, "value")}; }, rows, cols, complex, made);
    return made;
}

KalValue* kalorix_internal_createBooleanMatrix2d_safe(KalEnv env, int rows, int cols)
{
    KalValue* made = kal::api::create(env, [=] { return std::make_shared<types::Bool>(rows, cols); });
    trace::op([](int rows_, int cols_, const KalValue* made_) { return trace::Line{"kalorix_internal_createBooleanMatrix2d_safe", std::to_string(rows_) + ", " + std::to_string(cols_), trace::nameNext(made_, "value")}; }, rows, cols, made);
    return made;
}

}  // extern "C"
