/*
 * Finds a cone, cylinder or plane that can stand in for a side face's general surface, and builds
 * the planes of the caps. An arc face passes tests on the two placed arcs, then a choice of
 * profile direction, then a check of its compatible curves; a straight face is tested on its four
 * corners. An empty result is no error, as side_surface then falls through to the general surface,
 * whereas a failed cap plane ends the build.
 */
#include "kernel/adapter/modeling/skin_surfaces.hpp"

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/adapter/modeling/tolerances.hpp"

namespace vantorel::kernel::adapter::loft {

namespace skin = api::skin;
using core::Point3;
using core::Vector3;
using core::Vector4;

namespace {

// As the cosine between unit vectors this allows a tilt of about 1.4e-6 rad.
constexpr double kAligned = 0.999999999999;
// A fine angle short of 2π: a sweep at or above it is a full circle, whose surface of
// revolution would put its seam on the face.
constexpr double kFullTurn = 2.0 * std::numbers::pi - kFineAngle;

std::optional<skin::ArcFrame> placed_arc(const skin::ArcSegment& arc, const SectionPlacement& m) {
  return skin::arc_through_three_points(place_section_point(m, arc.start),
                                        place_section_point(m, arc.mid),
                                        place_section_point(m, arc.end));
}

Point3 on_arc(const skin::ArcFrame& f, double angle) {
  return f.centre + (f.x_axis * std::cos(angle) + f.y_axis * std::sin(angle)) * f.radius;
}

bool unit_weight(const Vector4& p) { return std::abs(p.w - 1.0) <= kUnitWeight; }

}  // namespace

std::optional<geometry::RevolutedCurve> coaxial_arc_surface(
    const skin::ArcSegment& arc_s, const SectionPlacement& placement_s,
    const skin::ArcSegment& arc_e, const SectionPlacement& placement_e,
    std::span<const SectionCurve> compatible, double scale) {
  const auto first = placed_arc(arc_s, placement_s);
  const auto second = placed_arc(arc_e, placement_e);
  if (!first || !second || compatible.empty()) return std::nullopt;
  const double tol = kFineRelative * scale;
  const Vector3 d = second->centre - first->centre;
  // The comparisons are written to hold and then negated, so a NaN in any of them also refuses.
  // The cross product keeps the second centre on the first axis, and the dot product keeps the
  // arcs out of one plane.
  if (!(core::dot(first->normal, second->normal) >= kAligned &&
        core::dot(first->x_axis, second->x_axis) >= kAligned && first->angle < kFullTurn &&
        std::abs(first->angle - second->angle) <= kFineAngle &&
        core::magnitude(core::cross(first->normal, d)) <= tol &&
        std::abs(core::dot(first->normal, d)) > tol))
    return std::nullopt;

  // The profile line lies opposite the middle of the arcs, so the face
  // occupies the angles around π of the revolution.
  const double theta = -(2.0 * std::numbers::pi - first->angle) / 2.0;
  // For a 90° sweep theta is −135°, so the arcs run from 135° to 225° of the revolution.
  const Point3 p1 = on_arc(*first, theta);
  const Point3 p2 = on_arc(*second, theta);
  const geometry::Revolution axis{first->centre, core::normalize(first->normal)};
  const auto revolved = [&](const Point3& a, const Point3& b) {
    return geometry::RevolutedCurve{
        geometry::RevolutionSurface{geometry::Curve{geometry::Line<Point3>{a, b}}, axis}};
  };
  const double half = first->angle / 2.0;
  const Vector3 tangent = first->x_axis * -std::sin(half) + first->y_axis * std::cos(half);
  const Vector3 across = on_arc(*second, second->angle / 2.0) - on_arc(*first, half);
  // Reversing the profile line reverses the surface normal, so both directions are offered, with π
  // as the middle of the face. The wanted normal is the arc's tangent at its middle crossed with
  // the step to the other arc's middle.
  auto chosen = choose_facing_surface({revolved(p1, p2), revolved(p2, p1)}, std::numbers::pi,
                                      core::cross(tangent, across));
  if (!chosen) return std::nullopt;

  const SectionCurve& lead = compatible.front();
  const std::size_t degree = lead.degree();
  const std::pair<double, double> range{lead.knot_vec()[degree],
                                        lead.knot_vec()[lead.control_points().size()]};
  const AxialCircle near{0.0, first->radius};
  const AxialCircle far{core::dot(d, axis.axis), second->radius};
  // The tests above saw three points of each arc; a stretching placement can keep those on a
  // circle while the curve between them is an ellipse, which is caught here.
  if (!curves_on_cone(compatible, range, axis.origin, axis.axis, near, far, tol))
    return std::nullopt;
  return chosen;
}

std::optional<geometry::Plane> planar_bilinear_patch(const SectionCurve& s, const SectionCurve& e,
                                                     double scale) {
  const auto& a = s.control_points();
  const auto& b = e.control_points();
  if (a.size() != 2 || b.size() != 2) return std::nullopt;
  for (const Vector4* p : {&a[0], &a[1], &b[0], &b[1]})
    if (!unit_weight(*p)) return std::nullopt;
  const Point3 a0 = core::to_point(a[0]), a1 = core::to_point(a[1]);
  const Point3 b0 = core::to_point(b[0]), b1 = core::to_point(b[1]);
  // The corners go round the quad, not curve by curve; in the order a0, a1, b0, b1 the cross
  // products below would cancel on a rectangle.
  const std::array<Point3, 4> corners{a0, a1, b1, b0};
  Vector3 sum{0, 0, 0};
  for (const Point3& p : corners) sum += p.to_vec();
  const Point3 g = Point3::from_vec(sum / 4.0);
  Vector3 normal{0, 0, 0};
  for (std::size_t k = 0; k < 4; ++k)
    normal += core::cross(corners[k] - g, corners[(k + 1) % 4] - g);
  const double length = core::magnitude(normal);
  if (!(length >= kDivisionFloor)) return std::nullopt;
  normal = normal / length;
  const double tol = kFineRelative * scale;
  for (const Point3& p : corners)
    if (!(std::abs(core::dot(p - g, normal)) <= tol)) return std::nullopt;
  // Taking the longer rung keeps q away from A0 when the other rung shrinks to a point. With rungs
  // (0, 0, 3) and (1, 0, 3) from A0 and A1, the second is longer and q = A0 + (1, 0, 3).
  const Point3 q = core::distance(a0, b0) >= core::distance(a1, b1) ? b0 : a0 + (b1 - a1);
  // A flat triangle (one curve shrunk to a point) spans no plane from A0
  // and A1; the general surface takes such a face.
  if (!(core::magnitude(core::cross(a1 - a0, q - a0)) >= kDivisionFloor)) return std::nullopt;
  return geometry::Plane{a0, a1, q};
}

KernelResult<geometry::Plane> section_cap_plane(std::span<const skin::SkinStation> sections,
                                                std::size_t index, bool flip) {
  auto plane = section_plane(sections, index);
  if (!plane.has_value()) return base::Err(std::move(plane).error());
  const Point3 o = plane.value().origin;
  const Vector3 n = flip ? -plane.value().normal : plane.value().normal;
  // Switching axes at 0.9 keeps h well off the direction of n, so the projection below has a
  // length of at least about 0.43 to normalize. X is the same for n and −n, so a flip reverses
  // only Y.
  const Vector3 h = std::abs(n.x) < 0.9 ? Vector3{1, 0, 0} : Vector3{0, 1, 0};
  const Vector3 x = core::normalize(h - n * core::dot(h, n));
  const Vector3 y = core::cross(n, x);
  return geometry::Plane{o, o + x, o + y};
}

}  // namespace vantorel::kernel::adapter::loft
