// The host's value objects.
#include "types.hxx"

#include <libintl.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>

#include "ast/live_values.hxx"
#include "ast/unwritten.hxx"
#include "core/core.hxx"
#include "core/trace.hxx"

namespace
{

// Element count of rows x cols, refusing what an int cannot hold, so that no
// caller ever sees a wrapped count.
int matrixCount(int rows, int cols)
{
    if (rows < 0 || cols < 0)
    {
        throw std::invalid_argument(gettext("negative dimension"));
    }
    const long long count = static_cast<long long>(rows) * cols;
    if (count > std::numeric_limits<int>::max())
    {
        throw std::length_error(gettext("too many elements"));
    }
    return static_cast<int>(count);
}

// The same for a shape of any number of dimensions.
int elementCount(int dims, const int* dimsArray)
{
    if (dims < 0 || (dims > 0 && dimsArray == nullptr))
    {
        throw std::invalid_argument(gettext("invalid shape"));
    }
    long long count = 1;
    for (int i = 0; i < dims; ++i)
    {
        if (dimsArray[i] < 0)
        {
            throw std::invalid_argument(gettext("negative dimension"));
        }
        count = dimsArray[i] == 0 ? 0 : count;
    }
    for (int i = 0; i < dims && count != 0; ++i)
    {
        count *= dimsArray[i];
        if (count > std::numeric_limits<int>::max())
        {
            throw std::length_error(gettext("too many elements"));
        }
    }
    return static_cast<int>(count);
}

// Elements are not initialised, since their maker is about to write every
// one; under the sanitizers they are filled with a pattern instead, so that
// an element a maker forgot to write shows: a NaN for doubles.
template <typename T>
void markUnwritten([[maybe_unused]] T* elements, [[maybe_unused]] std::ptrdiff_t count)
{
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
}

// Imaginary parts: zero when asked for, else left for the maker as the real
// parts are.
template <typename T>
void prepareImaginary(T* elements, std::ptrdiff_t count, bool zero)
{
    if (zero)
    {
        std::fill_n(elements, count, T());
        return;
    }
    markUnwritten(elements, count);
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

// The same lines for values made as rows x cols or as a scalar, their shape
// and element read from the value made: the hook then keeps fewer of its
// arguments alive.
kal::trace::Line describeDoubleMatrix(const types::Double* self, bool complex, bool zeroComplex)
{
    return describeDouble(2, self->getDimsArray(), complex, zeroComplex, self);
}

kal::trace::Line describeDoubleScalar(const types::Double* self)
{
    return {"types::Double", kal::trace::number(self->get(0)), kal::trace::nameNext(self, "value")};
}

kal::trace::Line describeBoolMatrix(const types::Bool* self) { return describeBool(2, self->getDimsArray(), self); }

kal::trace::Line describeStringMatrix(const types::String* self)
{
    return describeString(2, self->getDimsArray(), self);
}

// A making that fails does not reach its class's constructor, whose line
// names the value made: its line is the base's, with the shape asked for.
kal::trace::Line describeRefusedMaking(int dims, const int* dimsArray)
{
    return {"types::GenericType", traceShape(dims, dimsArray, {}), "std::bad_alloc"};
}

void refuseMaking(int dims, const int* dimsArray)
{
    kal::trace::op<describeRefusedMaking>(dims, dimsArray);
    throw std::bad_alloc();
}

void refuseMaking(int rows, int cols)
{
    const int shape[] = {rows, cols};
    refuseMaking(2, shape);
}

// Making a value is a fallible host operation: during a gateway call an
// armed fault fails it as running out of memory would.
void countMaking(int rows, int cols)
{
    if (kal::core::injectFault())
    {
        refuseMaking(rows, cols);
    }
}

// The element count of a value about to be made, once its making is
// counted.
std::ptrdiff_t admitted(int rows, int cols)
{
    countMaking(rows, cols);
    return matrixCount(rows, cols);
}

std::ptrdiff_t admitted(int dims, const int* dimsArray)
{
    if (kal::core::injectFault())
    {
        refuseMaking(dims, dimsArray);
    }
    return elementCount(dims, dimsArray);
}

}  // namespace

namespace types
{

InternalType::InternalType() = default;
InternalType::~InternalType() = default;
bool InternalType::isDouble() const { return false; }
bool InternalType::isBool() const { return false; }
bool InternalType::isString() const { return false; }

// A value's fallible steps, its making as a fault point then the checks of
// its shape, come before any part of it is built: the constructors of its
// parts then only store.
GenericType::GenericType(RowsCols shape) : GenericType(shape, admitted(shape.rows, shape.cols)) {}

// 1x1: its making is still counted first, but there is no shape to check.
GenericType::GenericType(Single) : GenericType(RowsCols{1, 1}, (countMaking(1, 1), 1)) {}

GenericType::GenericType(RowsCols shape, std::ptrdiff_t count) : m_dims(m_inlineDims), m_dimsCount(2), m_size(count)
{
    m_dims[0] = shape.rows;
    m_dims[1] = shape.cols;
}

// Every value has at least two dimensions; trailing singletons beyond the
// second carry no information and are dropped.
GenericType::GenericType(int dims, const int* dimsArray) : m_size(admitted(dims, dimsArray))
{
    int kept = dims;
    while (kept > 2 && dimsArray[kept - 1] == 1)
    {
        --kept;
    }
    m_dimsCount = std::max(kept, 2);
    m_dims = m_dimsCount > inlineDims ? new int[static_cast<std::size_t>(m_dimsCount)] : m_inlineDims;
    for (int i = 0; i < m_dimsCount; ++i)
    {
        m_dims[i] = i < kept ? dimsArray[i] : 1;
    }
}

GenericType::~GenericType()
{
    if (m_dims != m_inlineDims)
    {
        delete[] m_dims;
    }
}

int* GenericType::getDimsArray() { return m_dims; }
const int* GenericType::getDimsArray() const { return m_dims; }

// A value counts as alive from the end of its array's constructor to the
// start of its destructor, so that one whose making failed before is never
// counted, and one that failed after is counted out.
template <typename T>
ArrayOf<T>::ArrayOf(int dims, const int* dimsArray, bool complex, bool zeroImaginary)
    : GenericType(dims, dimsArray), m_complex(complex)
{
    placeElements(complex, zeroImaginary);
    kal::ast::live::made(static_cast<const InternalType*>(this));
}

template <typename T>
ArrayOf<T>::ArrayOf(RowsCols shape, bool complex, bool zeroImaginary) : GenericType(shape), m_complex(complex)
{
    placeElements(complex, zeroImaginary);
    kal::ast::live::made(static_cast<const InternalType*>(this));
}

template <typename T>
ArrayOf<T>::ArrayOf(Single, T value)
    : GenericType(Single{}), m_inlineReal(std::move(value)), m_real(&m_inlineReal), m_img(nullptr), m_complex(false)
{
    kal::ast::live::made(static_cast<const InternalType*>(this));
}

// None, one inline, or several in blocks of their own.
template <typename T>
void ArrayOf<T>::placeElements(bool complex, bool zeroImaginary)
{
    if (getSize() == 1)  // the most common: tested first, each pointer stored once
    {
        m_real = &m_inlineReal;
        m_img = complex ? &m_inlineImg : nullptr;
        markUnwritten(m_real, 1);
        if (complex)
        {
            prepareImaginary(m_img, 1, zeroImaginary);
        }
        return;
    }
    if (getSize() == 0)
    {
        m_real = nullptr;
        m_img = nullptr;
        return;
    }
    placeBlocks(complex, zeroImaginary);
}

template <typename T>
void ArrayOf<T>::placeBlocks(bool complex, bool zeroImaginary)
{
    const std::ptrdiff_t count = getSize();
    std::unique_ptr<T[]> real(new T[static_cast<std::size_t>(count)]);  // held until both are placed
    std::unique_ptr<T[]> img(complex ? new T[static_cast<std::size_t>(count)] : nullptr);
    markUnwritten(real.get(), count);
    if (img != nullptr)
    {
        prepareImaginary(img.get(), count, zeroImaginary);
    }
    m_real = real.release();
    m_img = img.release();
}

template <typename T>
ArrayOf<T>::~ArrayOf()
{
    kal::ast::live::released(static_cast<const InternalType*>(this));
    if (getSize() > 1)
    {
        delete[] m_real;
        delete[] m_img;
    }
}

template <typename T>
void ArrayOf<T>::outOfRange()
{
    throw std::out_of_range(gettext("element index out of range"));
}

template class ArrayOf<double>;
template class ArrayOf<int>;
template class ArrayOf<std::string>;

Double::Double(int dims, const int* dimsArray, bool complex, bool zeroComplex)
    : ArrayOf<double>(dims, dimsArray, complex || zeroComplex, zeroComplex)
{
    kal::trace::op<describeDouble>(dims, dimsArray, complex, zeroComplex, static_cast<const void*>(this));
}

Double::Double(int rows, int cols, bool complex, bool zeroComplex)
    : ArrayOf<double>(RowsCols{rows, cols}, complex || zeroComplex, zeroComplex)
{
    kal::trace::op<describeDoubleMatrix>(static_cast<const Double*>(this), complex, zeroComplex);
}

Double::Double(double value) : ArrayOf<double>(Single{}, value)
{
    kal::trace::op<describeDoubleScalar>(static_cast<const Double*>(this));
}

Double::~Double() = default;
bool Double::isDouble() const { return true; }

Bool::Bool(int dims, const int* dimsArray) : ArrayOf<int>(dims, dimsArray, false)
{
    kal::trace::op<describeBool>(dims, dimsArray, static_cast<const void*>(this));
}
Bool::Bool(int rows, int cols) : ArrayOf<int>(RowsCols{rows, cols}, false, false)
{
    kal::trace::op<describeBoolMatrix>(static_cast<const Bool*>(this));
}
Bool::~Bool() = default;
bool Bool::isBool() const { return true; }

String::String(int dims, const int* dimsArray) : ArrayOf<std::string>(dims, dimsArray, false)
{
    kal::trace::op<describeString>(dims, dimsArray, static_cast<const void*>(this));
}
String::String(int rows, int cols) : ArrayOf<std::string>(RowsCols{rows, cols}, false, false)
{
    kal::trace::op<describeStringMatrix>(static_cast<const String*>(this));
}
String::~String() = default;
bool String::isString() const { return true; }

}  // namespace types
