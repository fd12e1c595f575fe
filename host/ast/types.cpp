// The host's value objects.
#include "types.hxx"

#include <array>
#include <atomic>
#include <limits>
#include <new>
#include <stdexcept>

#include "ast/live_values.hxx"
#include "core/core.hxx"
#include "core/trace.hxx"

namespace
{

std::atomic<long> live{0};

// Element count of a shape, refusing what an int cannot hold, so that no
// caller ever sees a wrapped count.
int elementCount(int dims, const int* dimsArray)
{
    if (dims < 0 || (dims > 0 && dimsArray == nullptr))
    {
        throw std::invalid_argument("invalid shape");
    }
    long long count = 1;
    for (int i = 0; i < dims; ++i)
    {
        if (dimsArray[i] < 0)
        {
            throw std::invalid_argument("negative dimension");
        }
        count = dimsArray[i] == 0 ? 0 : count;
    }
    for (int i = 0; i < dims && count != 0; ++i)
    {
        count *= dimsArray[i];
        if (count > std::numeric_limits<int>::max())
        {
            throw std::length_error("too many elements");
        }
    }
    return static_cast<int>(count);
}

// Every value has at least two dimensions; trailing singletons beyond the
// second carry no information and are dropped.
std::vector<int> normalShape(int dims, const int* dimsArray)
{
    std::vector<int> shape(dimsArray, dimsArray + dims);
    while (shape.size() > 2 && shape.back() == 1)
    {
        shape.pop_back();
    }
    while (shape.size() < 2)
    {
        shape.push_back(1);
    }
    return shape;
}

// A constructor's arguments as a trace line gives them: rows, cols or the
// dimension count and sizes, then its flags.
std::string traceShape(int dims, const int* dimsArray, std::initializer_list<bool> flags)
{
    std::string text = dims == 2 && dimsArray != nullptr
                           ? std::to_string(dimsArray[0]) + ", " + std::to_string(dimsArray[1])
                           : std::to_string(dims) + ", " + kal::trace::elements(dimsArray, dims);
    for (bool flag : flags)
    {
        text += flag ? ", true" : ", false";
    }
    return text;
}

}  // namespace

long kal::ast::liveValues() { return live.load(); }

namespace types
{

// Making a value is a fallible host operation: during a gateway call an armed
// fault fails it as running out of memory would.
InternalType::InternalType()
{
    if (kal::core::injectFault())
    {
        throw std::bad_alloc();
    }
    ++live;
}
InternalType::~InternalType() { --live; }
bool InternalType::isDouble() const { return false; }
bool InternalType::isBool() const { return false; }
bool InternalType::isString() const { return false; }

GenericType::GenericType(int dims, const int* dimsArray)
    : m_size(elementCount(dims, dimsArray))
{
    m_dims = normalShape(dims, dimsArray);
}

int GenericType::getSize() const { return m_size; }
int GenericType::getDims() const { return static_cast<int>(m_dims.size()); }
int* GenericType::getDimsArray() { return m_dims.data(); }
const int* GenericType::getDimsArray() const { return m_dims.data(); }
int GenericType::getRows() const { return m_dims[0]; }
int GenericType::getCols() const { return m_dims[1]; }

template <typename T>
ArrayOf<T>::ArrayOf(int dims, const int* dimsArray, bool complex)
    : GenericType(dims, dimsArray), m_real(static_cast<std::size_t>(getSize())), m_complex(complex)
{
    if (complex)
    {
        m_img.resize(m_real.size());
    }
}

template <typename T>
T ArrayOf<T>::get(int index) const
{
    return m_real.at(static_cast<std::size_t>(index));
}

template <typename T>
T* ArrayOf<T>::get()
{
    return m_real.data();
}

template <typename T>
const T* ArrayOf<T>::get() const
{
    return m_real.data();
}

template <typename T>
bool ArrayOf<T>::set(int index, T value)
{
    if (index < 0 || index >= getSize())
    {
        return false;
    }
    m_real[static_cast<std::size_t>(index)] = std::move(value);
    return true;
}

template <typename T>
bool ArrayOf<T>::isComplex() const
{
    return m_complex;
}

template <typename T>
T* ArrayOf<T>::getImg()
{
    return isComplex() ? m_img.data() : nullptr;
}

template <typename T>
const T* ArrayOf<T>::getImg() const
{
    return isComplex() ? m_img.data() : nullptr;
}

template class ArrayOf<double>;
template class ArrayOf<int>;
template class ArrayOf<std::string>;

Double::Double(int dims, const int* dimsArray, bool complex, bool zeroComplex)
    : ArrayOf<double>(dims, dimsArray, complex || zeroComplex)
{
    kal::trace::op([&] { return kal::trace::Line{"types::Double", traceShape(dims, dimsArray, {complex, zeroComplex}), kal::trace::nameNext(this, "value")}; });
}

Double::Double(int rows, int cols, bool complex, bool zeroComplex)
    : Double(2, std::array<int, 2>{rows, cols}.data(), complex, zeroComplex)
{
}

bool Double::isDouble() const { return true; }
bool Double::set(int index, double value) { return ArrayOf<double>::set(index, value); }

Bool::Bool(int dims, const int* dimsArray) : ArrayOf<int>(dims, dimsArray, false)
{
    kal::trace::op([&] { return kal::trace::Line{"types::Bool", traceShape(dims, dimsArray, {}), kal::trace::nameNext(this, "value")}; });
}
Bool::Bool(int rows, int cols) : Bool(2, std::array<int, 2>{rows, cols}.data()) {}
bool Bool::isBool() const { return true; }

String::String(int dims, const int* dimsArray) : ArrayOf<std::string>(dims, dimsArray, false)
{
    kal::trace::op([&] { return kal::trace::Line{"types::String", traceShape(dims, dimsArray, {}), kal::trace::nameNext(this, "value")}; });
}
String::String(int rows, int cols) : String(2, std::array<int, 2>{rows, cols}.data()) {}
bool String::isString() const { return true; }

}  // namespace types
