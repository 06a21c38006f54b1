#pragma once
// The torus record of model and imported surfaces.
#include "kernel/core/vector_math.hpp"

namespace vantorel::kernel::geometry {

// large_radius is the distance of the tube's centre circle from the axis,
// small_radius the tube's radius.
struct Torus {
  core::Point3 center;
  double large_radius = 0.0;
  double small_radius = 0.0;

  friend bool operator==(const Torus&, const Torus&) = default;
};

}  // namespace vantorel::kernel::geometry
