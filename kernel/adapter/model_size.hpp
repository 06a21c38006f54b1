#pragma once
// The size of the space in which the modeling operations build bodies, and
// the thinnest a body may be within it.
#include <cstddef>

namespace vantorel::kernel::adapter {

// The largest coordinate magnitude of a body the modeling operations build:
// up to it neighbouring doubles lie at most 1.2e-4 mm apart, below the
// 0.001 mm floor of the kernel's tolerances; beyond it the checks cannot
// tell a point from its neighbours, and squares and cubes of coordinates
// (areas, volumes) run out of range long before 1e300.
inline constexpr double kLargestModelCoordinate = 1e12;

// The thinnest wall or sweep a body may have, as a fraction of its largest
// extent: five times the 2e-5 of the diagonal to which the kernel measures
// bodies, so that a wall spans several measuring steps and its volume is
// not lost between them.
inline constexpr double kThinnestWallFraction = 1e-4;

// Whether every coordinate of the point lies within the model space (false
// for NaN and infinities).
template <class P>
constexpr bool within_model_space(const P& p) {
  for (unsigned k = 0; k < 3; ++k)
    if (!(p[k] >= -kLargestModelCoordinate && p[k] <= kLargestModelCoordinate)) return false;
  return true;
}

}  // namespace vantorel::kernel::adapter
