// The value interface: inputs and results as handles; what a call creates is
// the call's until the gateway hands it back.
#include <libintl.h>

#include <new>

#include "api/frames.hxx"
#include "core/core.hxx"

namespace kal::api
{
namespace
{

thread_local ValueFrame* currentValue = nullptr;

types::InternalType* resolve(KalEnv env, KalValue* handle)
{
    ValueFrame* frame = ValueFrame::current(env);
    return frame != nullptr ? frame->resolve(handle) : nullptr;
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
    ValueFrame* frame = ValueFrame::current(env);
    if (frame == nullptr || core::injectFault())
    {
        return nullptr;
    }
    try
    {
        return frame->create(make());
    }
    catch (const std::exception&)  // no memory, or a size no value can have
    {
        return nullptr;
    }
}

}  // namespace

ValueFrame::ValueFrame(std::string name, const std::vector<Value>& args, int nout)
    : m_name(std::move(name)), m_args(args), m_outputs(static_cast<std::size_t>(nout > 0 ? nout : 1), nullptr),
      m_previous(currentValue)
{
    m_inputs.reserve(args.size());
    for (const Value& arg : args)
    {
        m_inputs.push_back(reinterpret_cast<KalValue*>(arg.get()));
    }
    currentValue = this;
}

ValueFrame::~ValueFrame() { currentValue = m_previous; }

ValueFrame* ValueFrame::current(KalEnv env) { return env != nullptr && env == currentValue ? currentValue : nullptr; }

types::InternalType* ValueFrame::resolve(KalValue* handle) const
{
    if (handle == nullptr)
    {
        return nullptr;
    }
    if (isCreated(handle))
    {
        return reinterpret_cast<types::InternalType*>(handle);
    }
    for (std::size_t k = 0; k < m_inputs.size(); ++k)
    {
        if (m_inputs[k] == handle)
        {
            return m_args[k].get();
        }
    }
    return nullptr;
}

bool ValueFrame::isCreated(KalValue* handle) const { return m_created.count(handle) != 0; }

KalValue* ValueFrame::create(std::unique_ptr<types::InternalType> value)
{
    auto* handle = reinterpret_cast<KalValue*>(value.get());
    m_created.emplace(handle, std::move(value));
    return handle;
}

CallResult ValueFrame::collect(int nout)
{
    CallResult result;
    std::map<KalValue*, Value> handedBack;  // one owner however often a handle is given
    for (int output = 1; output <= nout; ++output)
    {
        KalValue* handle = m_outputs[static_cast<std::size_t>(output - 1)];
        if (handedBack.count(handle) != 0)
        {
            result.outputs.push_back(handedBack[handle]);
            continue;
        }
        auto created = m_created.find(handle);
        Value value;
        if (created != m_created.end())
        {
            value = Value(created->second.release());
            m_created.erase(created);
        }
        else
        {
            for (std::size_t k = 0; k < m_inputs.size() && !value; ++k)
            {
                if (m_inputs[k] == handle)
                {
                    value = m_args[k];
                }
            }
        }
        if (!value)
        {
            result.outputs.clear();
            result.error = contractError(m_name,
                                         handle == nullptr ? gettext("%s: The gateway gave no value for output %d.")
                                                           : gettext("%s: The gateway gave an invalid value for output %d."),
                                         output);
            return result;
        }
        handedBack[handle] = value;
        result.outputs.push_back(value);
    }
    return result;
}

}  // namespace kal::api

using kal::api::ValueFrame;

extern "C" {

int kalorix_internal_isDouble_safe(KalEnv env, KalValue* value)
{
    types::InternalType* found = kal::api::resolve(env, value);
    return found != nullptr && found->isDouble();
}

int kalorix_internal_isBoolean_safe(KalEnv env, KalValue* value)
{
    types::InternalType* found = kal::api::resolve(env, value);
    return found != nullptr && found->isBool();
}

int kalorix_internal_isScalar_safe(KalEnv env, KalValue* value)
{
    types::InternalType* found = kal::api::resolve(env, value);
    return found != nullptr && static_cast<types::GenericType*>(found)->getSize() == 1;
}

int kalorix_internal_isMatrix2d_safe(KalEnv env, KalValue* value)
{
    types::InternalType* found = kal::api::resolve(env, value);
    return found != nullptr && static_cast<types::GenericType*>(found)->getDims() == 2;
}

int kalorix_internal_isComplex_safe(KalEnv env, KalValue* value)
{
    types::InternalType* found = kal::api::resolve(env, value);
    return found != nullptr && found->isDouble() && static_cast<types::Double*>(found)->isComplex() ? 1 : 0;
}

int kalorix_internal_getDouble_safe(KalEnv env, KalValue* value, double* result)
{
    types::InternalType* found = kal::api::readable(env, value);
    if (found == nullptr || result == nullptr || !found->isDouble() || static_cast<types::Double*>(found)->getSize() != 1)
    {
        return KAL_STATUS_ERROR;
    }
    *result = static_cast<types::Double*>(found)->get(0);
    return KAL_STATUS_OK;
}

int kalorix_internal_getDim2d_safe(KalEnv env, KalValue* value, int* rows, int* cols)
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

int kalorix_internal_getDoubleArray_safe(KalEnv env, KalValue* value, double** data)
{
    types::InternalType* found = kal::api::readable(env, value);
    if (found == nullptr || data == nullptr || !found->isDouble())
    {
        return KAL_STATUS_ERROR;
    }
    *data = static_cast<types::Double*>(found)->get();
    return KAL_STATUS_OK;
}

int kalorix_internal_getBooleanArray_safe(KalEnv env, KalValue* value, int** data)
{
    types::InternalType* found = kal::api::readable(env, value);
    if (found == nullptr || data == nullptr || !found->isBool())
    {
        return KAL_STATUS_ERROR;
    }
    *data = static_cast<types::Bool*>(found)->get();
    return KAL_STATUS_OK;
}

KalValue* kalorix_internal_createDouble_safe(KalEnv env, double value)
{
    return kal::api::create(env, [value] {
        auto scalar = std::make_unique<types::Double>(1, 1);
        scalar->get()[0] = value;
        return scalar;
    });
}

KalValue* kalorix_internal_createDoubleMatrix2d_safe(KalEnv env, int rows, int cols, int complex)
{
    // Imaginary parts zero: this interface gives a gateway no way to write them.
    return kal::api::create(env, [=] { return std::make_unique<types::Double>(rows, cols, false, complex != 0); });
}

KalValue* kalorix_internal_createBooleanMatrix2d_safe(KalEnv env, int rows, int cols)
{
    return kal::api::create(env, [=] { return std::make_unique<types::Bool>(rows, cols); });
}

}  // extern "C"
