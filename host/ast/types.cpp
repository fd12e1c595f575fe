// The host's value objects.
#include "types.hxx"

#include <algorithm>
#include <atomic>
#include <limits>
#include <new>
#include <stdexcept>
#include <type_traits>

#include "ast/live_values.hxx"
#include "ast/unwritten.hxx"
#include "core/core.hxx"
#include "core/trace.hxx"

namespace
{

std::atomic<long> live{0};

// Element count of a shape, refusing what an int cannot hold, so that no
// caller ever sees a wrapped count.
int elementCount(int dims, const int* dimsArray)
{
    if (dims == 2 && dimsArray != nullptr && dimsArray[0] >= 0 && dimsArray[1] >= 0)  // rows x cols, as most are
    {
        const long long count = static_cast<long long>(dimsArray[0]) * dimsArray[1];
        if (count > std::numeric_limits<int>::max())
        {
            throw std::length_error("too many elements");
        }
        return static_cast<int>(count);
    }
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

// Where count elements go: nowhere for none, inline for one, else a block
// of their own. They are not initialised, since their maker is about to
// write every one; under the sanitizers they are filled with a pattern
// instead, so that an element a maker forgot to write shows: a NaN for
// doubles.
template <typename T>
T* place(int count, T& inlineElement, std::unique_ptr<T[]>& block)
{
    if (count == 0)
    {
        return nullptr;
    }
    T* elements = &inlineElement;
    if (count > 1)
    {
        block.reset(new T[static_cast<std::size_t>(count)]);
        elements = block.get();
    }
#if KALORIX_FILL_UNWRITTEN
    if constexpr (std::is_same_v<T, double>)
    {
        std::fill_n(elements, count, kal::ast::unwrittenDouble);
    }
    else if constexpr (std::is_same_v<T, int>)
    {
        std::fill_n(elements, count, kal::ast::unwrittenInt);
    }
#endif
    return elements;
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

kal::trace::Line describeDouble(int dims, const int* dimsArray, bool complex, bool zeroComplex, const void* self)
{
    return {"types::Double", traceShape(dims, dimsArray, {complex, zeroComplex}), kal::trace::nameNext(self, "value")};
}

kal::trace::Line describeBool(int dims, const int* dimsArray, const void* self)
{
    return {"types::Bool", traceShape(dims, dimsArray, {}), kal::trace::nameNext(self, "value")};
}

kal::trace::Line describeString(int dims, const int* dimsArray, const void* self)
{
    return {"types::String", traceShape(dims, dimsArray, {}), kal::trace::nameNext(self, "value")};
}

// The same lines for values made as rows x cols, their shape read from the
// value made: the hook then keeps fewer of its arguments alive.
kal::trace::Line describeDoubleMatrix(const types::Double* self, bool complex, bool zeroComplex)
{
    return describeDouble(2, self->getDimsArray(), complex, zeroComplex, self);
}

kal::trace::Line describeBoolMatrix(const types::Bool* self) { return describeBool(2, self->getDimsArray(), self); }

kal::trace::Line describeStringMatrix(const types::String* self)
{
    return describeString(2, self->getDimsArray(), self);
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

GenericType::GenericType(RowsCols shape) : m_dims(m_inlineDims), m_dimsCount(2)
{
    if (shape.rows < 0 || shape.cols < 0)
    {
        throw std::invalid_argument("negative dimension");
    }
    const long long count = static_cast<long long>(shape.rows) * shape.cols;
    if (count > std::numeric_limits<int>::max())
    {
        throw std::length_error("too many elements");
    }
    m_size = static_cast<int>(count);
    m_dims[0] = shape.rows;
    m_dims[1] = shape.cols;
}

// Every value has at least two dimensions; trailing singletons beyond the
// second carry no information and are dropped.
GenericType::GenericType(int dims, const int* dimsArray) : m_size(elementCount(dims, dimsArray))
{
    if (dims == 2)
    {
        m_dims = m_inlineDims;
        m_dimsCount = 2;
        m_dims[0] = dimsArray[0];
        m_dims[1] = dimsArray[1];
        return;
    }
    int kept = dims;
    while (kept > 2 && dimsArray[kept - 1] == 1)
    {
        --kept;
    }
    m_dimsCount = std::max(kept, 2);
    if (m_dimsCount > inlineDims)
    {
        m_heapDims = std::make_unique<int[]>(static_cast<std::size_t>(m_dimsCount));
    }
    m_dims = m_heapDims ? m_heapDims.get() : m_inlineDims;
    for (int i = 0; i < m_dimsCount; ++i)
    {
        m_dims[i] = i < kept ? dimsArray[i] : 1;
    }
}

int* GenericType::getDimsArray() { return m_dims; }
const int* GenericType::getDimsArray() const { return m_dims; }

template <typename T>
ArrayOf<T>::ArrayOf(int dims, const int* dimsArray, bool complex, bool zeroImaginary)
    : GenericType(dims, dimsArray), m_complex(complex)
{
    placeElements(complex, zeroImaginary);
}

template <typename T>
ArrayOf<T>::ArrayOf(RowsCols shape, bool complex, bool zeroImaginary) : GenericType(shape), m_complex(complex)
{
    placeElements(complex, zeroImaginary);
}

template <typename T>
void ArrayOf<T>::placeElements(bool complex, bool zeroImaginary)
{
    m_real = place(getSize(), m_inlineReal, m_heapReal);
    if (complex)
    {
        m_img = place(getSize(), m_inlineImg, m_heapImg);
        if (zeroImaginary)
        {
            std::fill_n(m_img, getSize(), T());
        }
    }
}

template <typename T>
void ArrayOf<T>::outOfRange()
{
    throw std::out_of_range("element index out of range");
}

template class ArrayOf<double>;
template class ArrayOf<int>;
template class ArrayOf<std::string>;

Double::Double(int dims, const int* dimsArray, bool complex, bool zeroComplex)
    : ArrayOf<double>(dims, dimsArray, complex || zeroComplex, zeroComplex)
{
    m_kind = Kind::Double;
    kal::trace::op<describeDouble>(dims, dimsArray, complex, zeroComplex, static_cast<const void*>(this));
}

Double::Double(int rows, int cols, bool complex, bool zeroComplex)
    : ArrayOf<double>(RowsCols{rows, cols}, complex || zeroComplex, zeroComplex)
{
    m_kind = Kind::Double;
    kal::trace::op<describeDoubleMatrix>(static_cast<const Double*>(this), complex, zeroComplex);
}

bool Double::isDouble() const { return true; }

Bool::Bool(int dims, const int* dimsArray) : ArrayOf<int>(dims, dimsArray, false)
{
    m_kind = Kind::Bool;
    kal::trace::op<describeBool>(dims, dimsArray, static_cast<const void*>(this));
}
Bool::Bool(int rows, int cols) : ArrayOf<int>(RowsCols{rows, cols}, false, false)
{
    m_kind = Kind::Bool;
    kal::trace::op<describeBoolMatrix>(static_cast<const Bool*>(this));
}
bool Bool::isBool() const { return true; }

String::String(int dims, const int* dimsArray) : ArrayOf<std::string>(dims, dimsArray, false)
{
    m_kind = Kind::String;
    kal::trace::op<describeString>(dims, dimsArray, static_cast<const void*>(this));
}
String::String(int rows, int cols) : ArrayOf<std::string>(RowsCols{rows, cols}, false, false)
{
    m_kind = Kind::String;
    kal::trace::op<describeStringMatrix>(static_cast<const String*>(this));
}
bool String::isString() const { return true; }

}  // namespace types
