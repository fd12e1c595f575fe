// The host's value objects, as the object interface hands them to gateways:
// matrices of doubles (types::Double), booleans (types::Bool, one int per
// element, 0 for false) and byte strings (types::String). A value has at
// least two dimensions; its elements are stored in one flat array, first
// dimension fastest. A new value's elements are left for its maker to write,
// imaginary parts asked for as zero excepted.
//
// A value a gateway makes with new and appends to its output list belongs
// to the host from then on: the gateway never frees it.
#ifndef KALORIX_TYPES_HXX
#define KALORIX_TYPES_HXX

#include <cstddef>
#include <string>

#include "kalorix_export.h"
#include "kalorix_version.h"

namespace types
{

class KALORIX_API InternalType
{
public:
    InternalType(const InternalType&) = delete;
    InternalType& operator=(const InternalType&) = delete;
    virtual ~InternalType();

    // What the value is. After a true answer the value may be treated as a
    // types::Double, types::Bool or types::String with no further check;
    // each answers true for its own class only.
    virtual bool isDouble() const;
    virtual bool isBool() const;
    virtual bool isString() const;

protected:
    InternalType();
};

class KALORIX_API GenericType : public InternalType
{
public:
    virtual int getSize() const { return static_cast<int>(m_size); }  // element count
    virtual int getDims() const { return m_dimsCount; }  // number of dimensions, at least 2
    // The size of each dimension, getDims() of them. A gateway may change
    // those of a value it made, keeping their product getSize(); a call that
    // changes those of an input, or hands back a value whose sizes do not
    // multiply to its element count, fails with error 998.
    virtual int* getDimsArray();
    virtual const int* getDimsArray() const;
    virtual int getRows() const { return m_dims[0]; }  // size of the first dimension
    virtual int getCols() const { return m_dims[1]; }  // size of the second dimension

protected:
    // Throws std::length_error when the element count does not fit an int.
    GenericType(int dims, const int* dimsArray);
    // rows x cols.
    struct RowsCols
    {
        int rows;
        int cols;
    };
    explicit GenericType(RowsCols shape);
    // 1x1.
    struct Single
    {
    };
    explicit GenericType(Single);

    ~GenericType() override;

private:
    GenericType(RowsCols shape, std::ptrdiff_t count);  // a shape already checked

    static constexpr int inlineDims = 4;  // dimensions kept within the value
    int m_inlineDims[inlineDims];
    int* m_dims;  // m_inlineDims, or a block of its own for more dimensions
    int m_dimsCount;
    std::ptrdiff_t m_size;  // element count
};

template <typename T>
class KALORIX_API ArrayOf : public GenericType
{
public:
    // Element (real part) at a linear index; throws std::out_of_range
    // outside 0..getSize()-1.
    T get(int index) const
    {
        const T* elements = m_real;
        if (index < 0 || index >= GenericType::getSize())
        {
            outOfRange();
        }
        return elements[static_cast<std::size_t>(index)];
    }
    T* get() { return m_real; }  // the data, first element first; null when empty
    const T* get() const { return m_real; }
    // Stores the element (real part) at a linear index; false, changing
    // nothing, outside 0..getSize()-1.
    virtual bool set(int index, T value)
    {
        T* elements = m_real;
        if (index < 0 || index >= GenericType::getSize())
        {
            return false;
        }
        elements[static_cast<std::size_t>(index)] = std::move(value);
        return true;
    }

    bool isComplex() const { return m_complex; }
    T* getImg() { return m_img; }  // imaginary parts, null for a real or empty value
    const T* getImg() const { return m_img; }

protected:
    // complex: with imaginary parts, all zero when zeroImaginary.
    ArrayOf(int dims, const int* dimsArray, bool complex, bool zeroImaginary = false);
    ArrayOf(RowsCols shape, bool complex, bool zeroImaginary);
    ArrayOf(Single, T value);  // 1x1, real, holding value
    ~ArrayOf() override;

private:
    [[noreturn]] static void outOfRange();
    void placeElements(bool complex, bool zeroImaginary);
    void placeBlocks(bool complex, bool zeroImaginary);

    // A single element is kept inline, several in blocks of their own.
    T m_inlineReal;
    T m_inlineImg;
    T* m_real;
    T* m_img;
    bool m_complex;
};

extern template class ArrayOf<double>;
extern template class ArrayOf<int>;
extern template class ArrayOf<std::string>;

// The value classes are made by gateways, not derived from. A constructor
// given a shape it cannot hold throws: std::invalid_argument for a negative
// size or a null dimsArray with dims above 0, std::length_error for more
// elements than an int counts, std::bad_alloc when there is no memory.
class KALORIX_API Double final : public ArrayOf<double>
{
public:
    // dims dimensions of the sizes in dimsArray, or rows x cols. complex:
    // with imaginary parts, left for the maker to write; zeroComplex: with
    // imaginary parts, all zero. Both false: a real array.
    Double(int dims, const int* dimsArray, bool complex = false, bool zeroComplex = false);
    Double(int rows, int cols, bool complex = false, bool zeroComplex = false);
    explicit Double(double value);  // 1x1, real, holding value
    ~Double() override;

    bool isDouble() const override;
    bool set(int index, double value) override { return ArrayOf<double>::set(index, value); }
};

class KALORIX_API Bool final : public ArrayOf<int>
{
public:
    // dims dimensions of the sizes in dimsArray, or rows x cols.
    Bool(int dims, const int* dimsArray);
    Bool(int rows, int cols);
    ~Bool() override;

    bool isBool() const override;
};

class KALORIX_API String final : public ArrayOf<std::string>
{
public:
    // dims dimensions of the sizes in dimsArray, or rows x cols; each
    // element empty.
    String(int dims, const int* dimsArray);
    String(int rows, int cols);
    ~String() override;

    bool isString() const override;
};

}  // namespace types

#endif
