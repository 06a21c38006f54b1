#include "kernel/solid/intersection/seeded_foot.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include "kernel/geometry/surface_search.hpp"

namespace vantorel::kernel::solid {
namespace {

using core::Point2;
using core::Point3;
using core::Vector3;

// The spline presearch's grid: 50 steps per direction (51 × 51 nodes).
constexpr double kPresearchSteps = 50.0;
// The farthest the foot may move from its seed, in grid steps per
// direction: neighbouring points of a curve lie a mesh edge apart (the
// display minimum of 32 segments a turn is 1.6 of the grid's 50 steps), and
// a longer move means the nearest point jumped to another branch.
constexpr double kJumpSteps = 4.0;
// Below this sine of the angle between S_u and S_v the surface is taken as
// folded or collapsed at the foot: there the foot need not be unique.
constexpr double kRegularSine = 1e-3;
// The farthest P may lie from the surface, as a share of the grid's shorter
// 3-D step at the foot, for the grid's nearest node to share the foot's basin.
constexpr double kCloseShare = 0.5;

struct Rectangle {
  double u_lo, u_hi, v_lo, v_hi;
  double du() const { return (u_hi - u_lo) / kPresearchSteps; }
  double dv() const { return (v_hi - v_lo) / kPresearchSteps; }
  bool holds(const Point2& p) const {
    return p.x >= u_lo && p.x <= u_hi && p.y >= v_lo && p.y <= v_hi;
  }
  bool holds_inner(const Point2& p) const {
    return p.x >= u_lo + du() && p.x <= u_hi - du() && p.y >= v_lo + dv() && p.y <= v_hi - dv();
  }
};

std::optional<Rectangle> rectangle_of(const geometry::Surface& surface) {
  const auto [u, v] = surface.parameter_range();
  if (!u.first.is_bounded() || !u.second.is_bounded() || !v.first.is_bounded() ||
      !v.second.is_bounded())
    return std::nullopt;
  const Rectangle r{u.first.value, u.second.value, v.first.value, v.second.value};
  if (!(r.u_lo < r.u_hi) || !(r.v_lo < r.v_hi) || !std::isfinite(r.u_hi - r.u_lo) ||
      !std::isfinite(r.v_hi - r.v_lo))
    return std::nullopt;
  return r;
}

}  // namespace

bool presearched_kind(const geometry::Surface& surface) {
  return std::holds_alternative<geometry::NurbsSurface>(surface.kind) ||
         std::holds_alternative<geometry::BsplineSurface<Point3>>(surface.kind);
}

SeedRefusal seeded_parameter_refusal(const geometry::Surface& surface, const Point3& point,
                                     const Point2& seed, const Point2& found, Vector3* normal) {
  if (!presearched_kind(surface)) return SeedRefusal::kNotSpline;
  const std::optional<Rectangle> box = rectangle_of(surface);
  if (!box || !box->holds(seed) || !box->holds_inner(found)) return SeedRefusal::kOutside;
  if (!(std::abs(found.x - seed.x) <= kJumpSteps * box->du()) ||
      !(std::abs(found.y - seed.y) <= kJumpSteps * box->dv()))
    return SeedRefusal::kJumped;
  const core::SurfaceDerivatives<Vector3> d = surface.derivatives(1, found.x, found.y);
  const double su = core::magnitude(d(1, 0)), sv = core::magnitude(d(0, 1));
  const Vector3 n = core::cross(d(1, 0), d(0, 1));
  const double area = core::magnitude(n);
  if (!(su > 0.0) || !(sv > 0.0) || !(area >= kRegularSine * su * sv) || !std::isfinite(area))
    return SeedRefusal::kDegenerate;
  const double distance = core::distance(Point3::from_vec(d(0, 0)), point);
  if (!(distance <= kCloseShare * std::min(su * box->du(), sv * box->dv()))) return SeedRefusal::kFar;
  if (normal) *normal = n;
  return SeedRefusal::kNone;
}

}  // namespace vantorel::kernel::solid
