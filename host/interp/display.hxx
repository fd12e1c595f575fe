// How kalorix writes values: one element inline, anything else as a header
// "RxC kind" and one line per row, pages of more dimensions labelled.
#ifndef KALORIX_INTERP_DISPLAY_HXX
#define KALORIX_INTERP_DISPLAY_HXX

#include <ostream>
#include <string>

#include "types.hxx"

namespace kal::interp
{

// Shortest text that reads back to the same double; Inf, -Inf, NaN.
std::string formatNumber(double value);
// re+imi or re-imi.
std::string formatComplex(double re, double im);
// Quoted, with " \ and control bytes written back as escapes.
std::string quoteString(const std::string& bytes);

// "2x3x4": the sizes of a shape.
std::string shapeText(const int* dims, int count);
// "2x2 complex double", "1x3 boolean", "0x0 string".
std::string header(const types::InternalType& value);

// "name = " and the value.
void show(std::ostream& out, const std::string& name, const types::InternalType& value);
// The value alone, as disp writes it.
void showBare(std::ostream& out, const types::InternalType& value);

}  // namespace kal::interp

#endif
