#pragma once
// Complex roots of small real polynomials, for closed-form point inversions.
#include <array>
#include <complex>

namespace vantorel::kernel::geometry {

// The four complex roots of s⁴ + c3·s³ + c2·s² + c1·s + c0, multiple roots
// repeated. A simple real root comes out with an imaginary part at rounding
// level; a double root may come out as a pair split by about the square root
// of the rounding error. The order of the roots is that of the iteration and
// carries no meaning. Non-finite coefficients give non-finite roots.
std::array<std::complex<double>, 4> monic_quartic_roots(double c3, double c2, double c1,
                                                        double c0);

}  // namespace vantorel::kernel::geometry
