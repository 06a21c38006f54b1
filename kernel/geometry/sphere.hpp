#pragma once
// The sphere record of model and imported surfaces.
#include "kernel/core/vector_math.hpp"

namespace vantorel::kernel::geometry {

struct Sphere {
  core::Point3 center;
  double radius = 0.0;

  friend bool operator==(const Sphere&, const Sphere&) = default;
};

}  // namespace vantorel::kernel::geometry
