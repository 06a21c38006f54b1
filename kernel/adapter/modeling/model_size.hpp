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
// extent: the 2e-5 of the diagonal to which the kernel measures bodies. Below
// it walls fall between the measuring steps: a shell wall of 6e-7 of the
// diagonal measured a quarter short, a revolved sweep of 2.5e-6 of the
// profile's size measured 56 % of its volume.
inline constexpr double kThinnestWallFraction = 2e-5;

// Whether every coordinate of the point lies within the model space (false
// for NaN and infinities).
template <class P>
constexpr bool within_model_space(const P& p) {
  for (unsigned k = 0; k < 3; ++k)
    if (!(p[k] >= -kLargestModelCoordinate && p[k] <= kLargestModelCoordinate)) return false;
  return true;
}

}  // namespace vantorel::kernel::adapter
