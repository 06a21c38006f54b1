#pragma once
// The surface normal as the offset code reads it: undefined where the
// surface's rule gives no finite direction (vanishing partial derivatives, a
// collapsed spline edge, a point on a revolution's axis).
#include <cmath>
#include <optional>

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

}  // namespace vantorel::kernel::adapter::offset_detail
