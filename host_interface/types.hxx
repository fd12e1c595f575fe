// The host's value objects, as the object interface hands them to gateways.
// Elements are stored in one flat array, first dimension fastest.
#ifndef KALORIX_TYPES_HXX
#define KALORIX_TYPES_HXX

#include <string>
#include <vector>

#include "kalorix_export.h"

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

protected:
    InternalType();
};

class KALORIX_API GenericType : public InternalType
{
public:
    virtual int getSize() const;     // element count
    virtual int getDims() const;     // number of dimensions, at least 2
    virtual int* getDimsArray();     // size of each dimension
    virtual const int* getDimsArray() const;
    virtual int getRows() const;
    virtual int getCols() const;

protected:
    // Throws std::length_error when the element count does not fit an int.
    GenericType(int dims, const int* dimsArray);

private:
    std::vector<int> m_dims;
    int m_size;
};

template <typename T>
class KALORIX_API ArrayOf : public GenericType
{
public:
    T get(int index) const;  // element (real part) at a linear index
    T* get();                // the data, first element first
    const T* get() const;
    virtual bool set(int index, T value);

    bool isComplex() const;
    T* getImg();  // imaginary parts, null for a real value
    const T* getImg() const;

protected:
    ArrayOf(int dims, const int* dimsArray, bool complex);

private:
    std::vector<T> m_real;
    std::vector<T> m_img;
    bool m_complex;
};

extern template class ArrayOf<double>;
extern template class ArrayOf<int>;
extern template class ArrayOf<std::string>;

class KALORIX_API Double : public ArrayOf<double>
{
public:
    // complex: with imaginary parts; the second flag also asks for them
    // (all zero). Both false: a real array.
    Double(int dims, const int* dimsArray, bool complex = false, bool zeroComplex = false);
    Double(int rows, int cols, bool complex = false, bool zeroComplex = false);

    bool isDouble() const override;
    bool set(int index, double value) override;
};

class KALORIX_API Bool : public ArrayOf<int>
{
public:
    Bool(int dims, const int* dimsArray);
    Bool(int rows, int cols);

    bool isBool() const override;
};

class KALORIX_API String : public ArrayOf<std::string>
{
public:
    String(int dims, const int* dimsArray);
    String(int rows, int cols);

    bool isString() const override;
};

}  // namespace types

#endif
