#pragma once
// Where two sketch curves meet: both are sampled into polylines at `tol`,
// every crossing pair of segments gives a first guess, and Newton's method
// on the exact curves refines it. Hits are (ta, tb) parameter pairs in the
// order found; pairs that do not converge within 10·tol are dropped.
#include <utility>
#include <vector>

#include "core/sketch/curves/curve2d.hpp"

namespace vantorel::core::sketch {

std::vector<std::pair<double, double>> intersect_curves(const Curve2d& a, const Curve2d& b, double tol);

}  // namespace vantorel::core::sketch
