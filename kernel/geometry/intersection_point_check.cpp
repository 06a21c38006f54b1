#include "kernel/geometry/intersection_point_check.hpp"

#include <cmath>
#include <optional>
#include <tuple>

#include "kernel/geometry/surface_normal_model.hpp"

namespace vantorel::kernel::geometry {
namespace {

constexpr double kTolerance = 1e-6;
constexpr double kTenTolerances = 10.0 * kTolerance;

bool is_finite(const Vector3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool within_tolerance(const Point3& a, const Point3& b) {
  return std::abs(a.x - b.x) <= kTolerance && std::abs(a.y - b.y) <= kTolerance &&
         std::abs(a.z - b.z) <= kTolerance;
}

// The move that brings P onto the line where the tangent planes through
// point0 (normal n0) and point1 (normal n1) meet, perpendicular to it.
std::optional<Vector3> tangent_line_offset(const Vector3& n0, const Vector3& n1,
                                           const Point3& point0, const Point3& point1,
                                           const Point3& p) {
  const Vector3 c = core::cross(n0, n1);
  if (core::magnitude(c) < kTenTolerances) return std::nullopt;
  const core::Matrix3 rows = core::Matrix3::from_cols(n0, n1, c).transpose();
  const std::optional<core::Matrix3> inverse = rows.inverse();
  if (!inverse) return std::nullopt;
  return *inverse * Vector3(core::dot(n0, point0 - p), core::dot(n1, point1 - p), 0.0);
}

}  // namespace

std::pair<Vector3, Vector3> surface_normal_pair(const Surface& surface0, const Point2& uv0,
                                                const Surface& surface1, const Point2& uv1) {
  const Vector3 n0 = normal(surface0, uv0.x, uv0.y);
  return {n0, normal(surface1, uv1.x, uv1.y)};
}

IntersectionStart intersection_start_check(const Surface& surface0, const Point2& uv0,
                                           const Point3& point0, const Surface& surface1,
                                           const Point2& uv1, const Point3& point1,
                                           const Point3& p) {
  IntersectionStart start;
  start.on_both_surfaces = within_tolerance(point0, p) && within_tolerance(point1, p);
  std::tie(start.normal0, start.normal1) = surface_normal_pair(surface0, uv0, surface1, uv1);
  if (is_finite(start.normal0) && is_finite(start.normal1)) {
    const std::optional<Vector3> offset =
        tangent_line_offset(start.normal0, start.normal1, point0, point1, p);
    if (offset && std::isfinite(core::magnitude(*offset))) {
      start.line_distance = core::magnitude(*offset);
      start.on_both_surfaces = start.on_both_surfaces && start.line_distance <= kTolerance;
    }
  }
  start.far_distance = std::fmax(core::distance(p, point0), core::distance(p, point1));
  return start;
}

bool accept_intersection_point(const Point3& point0, const Point3& point1, const Point3& p,
                               const IntersectionStart& start, const Surface& surface0,
                               const Point2& uv0, const Surface& surface1, const Point2& uv1) {
  if (!is_finite(point0.to_vec()) || !is_finite(point1.to_vec())) return false;
  const double tol = (1.0 + core::magnitude(p.to_vec())) * kTenTolerances;
  if (!(core::distance(point1, point0) <= tol)) return false;
  const Point3 mid = point0 + (point1 - point0) * 0.5;
  const double drift = core::distance(p, mid);
  if (drift <= tol + 100.0 * start.far_distance) return true;
  if (drift > tol + 100.0 * std::fmax(start.far_distance, start.line_distance)) return false;
  const auto [n0, n1] = surface_normal_pair(surface0, uv0, surface1, uv1);
  const double turn = std::fmax(core::magnitude(n0 - start.normal0),
                                core::magnitude(n1 - start.normal1));
  return std::isfinite(turn) && turn <= 0.1 * core::magnitude(core::cross(start.normal0, start.normal1));
}

}  // namespace vantorel::kernel::geometry
