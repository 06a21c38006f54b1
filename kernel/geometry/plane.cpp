#include "kernel/geometry/plane.hpp"

#include <cmath>

#include "kernel/geometry/tolerances.hpp"

namespace vantorel::kernel::geometry {
namespace {

using core::Point3;
using core::Vector3;

// Squared lengths at or below this count as zero when picking the axes.
constexpr double kZeroLength2 = 1e-12;

}  // namespace

std::optional<Plane> Plane::from_points(std::span<const Point3> points) {
  if (points.empty()) return std::nullopt;
  const Point3 o = points.front();

  const Point3* p = nullptr;
  for (const Point3& x : points) {
    if (core::magnitude2(x - o) > kZeroLength2) {
      p = &x;
      break;
    }
  }
  if (p == nullptr) return std::nullopt;
  const Vector3 u = *p - o;

  const Point3* q = nullptr;
  for (const Point3& x : points) {
    if (core::magnitude2(core::cross(u, x - o)) > kZeroLength2) {
      q = &x;
      break;
    }
  }
  if (q == nullptr) return std::nullopt;
  const Vector3 v = *q - o;

  // The third row of the inverse of (u, v, n) is n, so the third coordinate
  // of a point in that frame is its signed distance from the plane.
  const Vector3 n = core::normalize(core::cross(u, v));
  const auto to_frame = core::Matrix3::from_cols(u, v, n).inverse();
  if (!to_frame) return std::nullopt;
  for (const Point3& x : points) {
    if (!(std::abs((*to_frame * (x - o)).z) <= kPointTolerance)) return std::nullopt;
  }
  return Plane{o, *p, *q};
}

}  // namespace vantorel::kernel::geometry
