#pragma once
// What the offset code shares: the surface normal as it reads it (undefined
// where the surface's rule gives no finite direction: vanishing partial
// derivatives, a collapsed spline edge, a point on a revolution's axis), and
// the test of a placement that keeps lengths and angles.
#include <cmath>
#include <optional>

#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/core/vector_math.hpp"
#include "kernel/geometry/model_surface.hpp"
#include "kernel/geometry/surface_normal_model.hpp"

namespace vantorel::kernel::adapter::offset_detail {

inline bool is_finite(const core::Vector3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

inline std::optional<core::Vector3> defined_normal(const geometry::Surface& surface, double u,
                                                   double v) {
  const core::Vector3 n = geometry::normal(surface, u, v);
  if (!is_finite(n)) return std::nullopt;
  return n;
}

// Unit columns, pairwise perpendicular, all within 1e-9 (strict); a mirror
// passes, and the bottom row is not looked at.
inline bool is_rigid_placement(const core::Matrix4& m) {
  const core::Vector3 c[3] = {m.cols[0].truncate(), m.cols[1].truncate(), m.cols[2].truncate()};
  for (const core::Vector3& col : c)
    if (!(std::abs(core::magnitude(col) - 1.0) < kFineParallelSine)) return false;
  return std::abs(core::dot(c[0], c[1])) < kFineParallelSine &&
         std::abs(core::dot(c[1], c[2])) < kFineParallelSine &&
         std::abs(core::dot(c[0], c[2])) < kFineParallelSine;
}

}  // namespace vantorel::kernel::adapter::offset_detail
