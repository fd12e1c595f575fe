// The host's value objects, as the object interface hands them to gateways.
// Elements are stored in one flat array, first dimension fastest. A new
// value's elements are left for its maker to write (imaginary parts asked
// for as zero excepted); element access is inline, since gateways go
// through it once per element.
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

    virtual bool isDouble() const;
    virtual bool isBool() const;
    virtual bool isString() const;

    // The value's class, as the host asks it on its call path: one load
    // rather than a call.
    enum class Kind : unsigned char
    {
        Other,
        Double,
        Bool,
        String
    };
    Kind kind() const { return m_kind; }

protected:
    InternalType();
    Kind m_kind = Kind::Other;  // set by the value classes
};

class KALORIX_API GenericType : public InternalType
{
public:
    // final: a call names its one body, which can then be inlined, even
    // through a pointer to the base.
    virtual int getSize() const final { return static_cast<int>(m_size); }  // element count
    virtual int getDims() const final { return m_dimsCount; }  // number of dimensions, at least 2
    virtual int* getDimsArray() final;  // size of each dimension
    virtual const int* getDimsArray() const final;
    virtual int getRows() const final { return m_dims[0]; }
    virtual int getCols() const final { return m_dims[1]; }

protected:
    // Throws std::length_error when the element count does not fit an int.
    GenericType(int dims, const int* dimsArray);
    // rows x cols, as most values are: made without a loop over dimensions.
    struct RowsCols
    {
        int rows;
        int cols;
    };
    explicit GenericType(RowsCols shape);
    // 1x1, a shape with nothing to check.
    struct Single
    {
    };
    explicit GenericType(Single);

    ~GenericType() override;

private:
    GenericType(RowsCols shape, std::ptrdiff_t count);  // a shape already checked

    static constexpr int inlineDims = 4;  // values with more dimensions are rare
    int m_inlineDims[inlineDims];
    int* m_dims;  // m_inlineDims, or a block of its own for more dimensions
    int m_dimsCount;
    // Held wider than an int, so that a store through an int element (a
    // Bool's) cannot be taken to change it: a loop over the elements then
    // reads the count once.
    std::ptrdiff_t m_size;
};

template <typename T>
class KALORIX_API ArrayOf : public GenericType
{
public:
    // get and set compare a signed index with the count, so that in a loop
    // from 0 to a count the compiler can split off the iterations that
    // pass the check and run those without it; and they read the storage
    // pointer before the check, whatever its outcome, so that such a loop
    // reads it once and can work on several elements at a time.

    // Element (real part) at a linear index; throws std::out_of_range
    // outside 0..getSize()-1.
    T get(int index) const
    {
        const T* elements = m_real;  // before the check: see above
        if (index < 0 || index >= getSize())
        {
            outOfRange();
        }
        return elements[static_cast<std::size_t>(index)];
    }
    T* get() { return m_real; }  // the data, first element first; null when empty
    const T* get() const { return m_real; }
    // False, changing nothing, outside 0..getSize()-1.
    virtual bool set(int index, T value)
    {
        T* elements = m_real;  // before the check: see above
        if (index < 0 || index >= getSize())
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

// The value classes are final, so that set called on one needs no lookup.
// Their destructors are out of line: releasing a value is one call.
class KALORIX_API Double final : public ArrayOf<double>
{
public:
    // complex: with imaginary parts; the second flag also asks for them
    // (all zero). Both false: a real array.
    Double(int dims, const int* dimsArray, bool complex = false, bool zeroComplex = false);
    Double(int rows, int cols);  // real, as most are: made with no flag to carry
    Double(int rows, int cols, bool complex, bool zeroComplex = false);
    // 1x1, real, holding value: a scalar result made in one step, with
    // neither a shape to check nor an element to write after.
    explicit Double(double value);
    ~Double() override;

    bool isDouble() const override;
    bool set(int index, double value) override { return ArrayOf<double>::set(index, value); }
};

class KALORIX_API Bool final : public ArrayOf<int>
{
public:
    Bool(int dims, const int* dimsArray);
    Bool(int rows, int cols);
    ~Bool() override;

    bool isBool() const override;
};

class KALORIX_API String final : public ArrayOf<std::string>
{
public:
    String(int dims, const int* dimsArray);
    String(int rows, int cols);
    ~String() override;

    bool isString() const override;
};

}  // namespace types

#endif
