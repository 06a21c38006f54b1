/*
 * Turns the segments of section loops into NURBS curves under a 3 × 4 placement, and answers
 * geometric questions about sections: the plane of one, the direction in which an end leaves it,
 * whether curves lie on a cone, and which revolved surface faces a given way. Curves and planes
 * place their points through the same function, so both land in the same space. An end direction
 * is built from the planes of two sections, and the cone test from axial and radial coordinates.
 * No state is kept between calls; failures come back as errors, an empty optional or false.
 */
#include "kernel/adapter/modeling/section_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <variant>

#include "base/checked.hpp"
#include "base/number_text.hpp"
#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/api/skin/profile_loops.hpp"
#include "kernel/geometry/geometry_error.hpp"
#include "kernel/geometry/knot_vec.hpp"
#include "kernel/geometry/surface_normal_model.hpp"

namespace vantorel::kernel::adapter::loft {

namespace skin = api::skin;
using core::Point3;
using core::Vector3;
using core::Vector4;
using geometry::KnotVec;

// The placement is row-major with the translation in entries 3, 7 and 11; it is applied as an
// affine map, with no perspective divide.
Point3 place_section_point(const SectionPlacement& m, const Point3& p) {
  return {m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3], m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
          m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]};
}

namespace {

Vector4 placed(const SectionPlacement& m, const Point3& p, double w = 1.0) {
  return core::to_homogeneous(place_section_point(m, p), w);
}

// Builds a quadratic rational curve from k equal pieces of at most about 90°, sharing their
// joints, so 2k + 1 control points. An affine map of the control points with unchanged weights
// maps the curve exactly, so the circle is worked out before placement.
KernelResult<SectionCurve> arc_curve(const skin::ArcSegment& arc, const SectionPlacement& m) {
  const auto frame = skin::arc_through_three_points(arc.start, arc.mid, arc.end);
  if (!frame.has_value()) return base::Err(KernelError::invalid("degenerate arc in a section"));
  // 1e-9 of slack keeps an exact quarter turn in one piece.
  const double quarters = std::ceil(frame->angle / (std::numbers::pi / 2.0) - kStepCountSlack);
  // An angle under the slack rounds up to zero pieces; the floor of one keeps the division below
  // defined.
  const std::size_t k = quarters >= 1.0 ? static_cast<std::size_t>(quarters) : 1;
  const double step = frame->angle / static_cast<double>(k);
  const double w = std::cos(step / 2.0);
  const double r = frame->radius;
  const auto on_circle = [&](double phi, double radius) {
    return frame->centre + (frame->x_axis * std::cos(phi) + frame->y_axis * std::sin(phi)) * radius;
  };
  std::vector<Vector4> points{placed(m, frame->centre + frame->x_axis * r)};
  std::vector<double> knots{0.0, 0.0, 0.0};
  for (std::size_t i = 0; i < k; ++i) {
    const double middle = (static_cast<double>(i) + 0.5) * step;
    const double end = static_cast<double>(i + 1) * step;
    // The middle control point sits where the end tangents meet, at r / cos(step / 2). A half turn
    // gives k = 2, step 90°, w ≈ 0.707 and a middle point at about 1.414 r.
    points.push_back(placed(m, on_circle(middle, r / w), w));
    points.push_back(placed(m, on_circle(end, r)));
    // A double knot at each joint makes the curve pass through it. For k = 2 the knots are 0, 0,
    // 0, 0.5, 0.5, 1, 1, 1: eight for five points of degree 2.
    if (i + 1 < k)
      knots.insert(knots.end(), 2, static_cast<double>(i + 1) / static_cast<double>(k));
  }
  knots.insert(knots.end(), 3, 1.0);
  auto curve = SectionCurve::try_new(KnotVec::from_vec(std::move(knots)), std::move(points));
  if (!curve.has_value())
    return base::Err(KernelError::invalid("arc curve: " + geometry::to_string(curve.error())));
  return std::move(curve).value();
}

}  // namespace

KernelResult<SectionCurve> segment_to_curve(const skin::Segment3& segment,
                                            const SectionPlacement& m) {
  if (const auto* line = std::get_if<skin::LineSegment>(&segment))
    return SectionCurve(KnotVec::bezier_knots(1), {placed(m, line->start), placed(m, line->end)});
  if (const auto* arc = std::get_if<skin::ArcSegment>(&segment)) return arc_curve(*arc, m);
  const auto& cubic = std::get<skin::CubicSegment>(segment);
  return SectionCurve(KnotVec::bezier_knots(3), {placed(m, cubic.p0), placed(m, cubic.p1),
                                                 placed(m, cubic.p2), placed(m, cubic.p3)});
}

// The result mirrors the input, one list per loop in the same order, so indices carry over; an
// empty loop keeps an empty list. The first failing segment ends the whole conversion.
KernelResult<std::vector<std::vector<SectionCurve>>> loop_curves(
    const std::vector<skin::Loop>& loops, const SectionPlacement& placement) {
  std::vector<std::vector<SectionCurve>> out;
  out.reserve(loops.size());
  for (const skin::Loop& loop : loops) {
    auto& curves = out.emplace_back();
    curves.reserve(loop.size());
    for (const skin::Segment3& segment : loop) {
      auto curve = segment_to_curve(segment, placement);
      if (!curve.has_value()) return base::Err(std::move(curve).error());
      curves.push_back(std::move(curve).value());
    }
  }
  return out;
}

// Only the section's first loop defines the plane and is tested for flatness. The normal's sense
// follows the direction in which that loop is walked.
KernelResult<SectionPlane> section_plane(std::span<const skin::SkinStation> sections,
                                         std::size_t index) {
  const skin::SkinStation& section = base::checked_at(sections, index);
  const skin::Loop& loop = base::checked_at(section.loops, std::size_t{0});
  std::vector<Point3> points = skin::loop_samples(loop);
  for (Point3& p : points) p = place_section_point(section.transform, p);

  Vector3 sum{0, 0, 0};
  for (const Point3& p : points) sum += p.to_vec();
  const Point3 c = Point3::from_vec(sum / static_cast<double>(points.size()));
  Vector3 newell{0, 0, 0};
  // The sum is a vector of twice the enclosed area: a unit square adds four cross products of 0.5
  // and gets length 2.
  for (std::size_t j = 0; j < points.size(); ++j)
    newell += core::cross(points[j] - c, points[(j + 1) % points.size()] - c);
  const double length = core::magnitude(newell);
  // Not above the threshold also catches an empty loop (a NaN centroid).
  if (!(length >= kDivisionFloor))
    return base::Err(KernelError::invalid("a cap section encloses no area"));
  const Vector3 n = newell / length;

  double deviation = 0.0, extent = 0.0;
  for (const Point3& p : points) {
    deviation = std::fmax(deviation, std::abs(core::dot(p - c, n)));
    extent = std::fmax(extent, core::magnitude(p - c));
  }
  // The allowance grows with the farthest sample from the centroid but never drops below that of
  // extent 1, so tiny sections are not held to a tolerance near rounding.
  if (deviation > std::max(extent, 1.0) * kRelativeLength)
    return base::Err(KernelError::invalid("cap section " + std::to_string(index) +
                                          " is not planar (deviation " +
                                          base::fixed_number(deviation, 2) + ")"));
  return SectionPlane{c, n};
}

// Both sections must pass the plane test, the neighbour included. The result keeps the address of
// `end`, which must outlive it.
KernelResult<SectionEndDirection> section_end_direction(std::span<const skin::SkinStation> sections,
                                                        const LoftEnd& end, std::size_t at,
                                                        std::size_t neighbour, double span,
                                                        double sign) {
  auto own = section_plane(sections, at);
  if (!own.has_value()) return base::Err(std::move(own).error());
  auto other = section_plane(sections, neighbour);
  if (!other.has_value()) return base::Err(std::move(other).error());
  Vector3 normal = own.value().normal;
  // Makes the normal point towards the neighbour whichever way the loop is walked; `sign` then
  // decides the final sense.
  if (core::dot(other.value().origin - own.value().origin, normal) < 0) normal = -normal;
  return SectionEndDirection{&end, normal, span * (sign * end.weight)};
}

// `a` must be of unit length, otherwise both values are wrong. With o at the origin and a = (0, 0,
// 1), the point (3, 4, 5) gives (5, 5).
std::pair<double, double> axial_radial_coordinates(const Point3& o, const Vector3& a,
                                                   const Point3& q) {
  const Vector3 d = q - o;
  const double t = core::dot(d, a);
  return {t, core::magnitude(d - a * t)};
}

// Samples each curve at five parameters, both ends of the range included, so it is a test at
// points and not a proof. An empty span passes.
bool curves_on_cone(std::span<const SectionCurve> curves, std::pair<double, double> range,
                    const Point3& o, const Vector3& a, const AxialCircle& first,
                    const AxialCircle& second, double tolerance) {
  const auto [t0, t1] = range;
  for (const SectionCurve& curve : curves)
    for (int j = 0; j <= 4; ++j) {
      const double t = t0 + static_cast<double>(j) * (t1 - t0) / 4.0;
      const auto [u, r] = axial_radial_coordinates(o, a, core::to_point(curve.evaluate(t)));
      // The radius runs linearly between the two circles and on beyond them: radius 2 at axial 0
      // and 4 at 10 expect 3 at 5.
      const double expected = first.radius + (u - first.axial) * (second.radius - first.radius) /
                                                 (second.axial - first.axial);
      // Negated so that a NaN fails, as when both circles share one axial position and the
      // division is 0 / 0.
      if (!(std::abs(r - expected) <= tolerance)) return false;
    }
  return true;
}

// The first candidate that fits wins, so their order matters. Each is judged by its normal at one
// point, the middle of its curve's range at `v`; one perpendicular to the reference is passed
// over.
std::optional<geometry::RevolutedCurve> choose_facing_surface(
    std::vector<geometry::RevolutedCurve> candidates, double v, const Vector3& reference) {
  for (geometry::RevolutedCurve& candidate : candidates) {
    const auto [t0, t1] = candidate.entity.curve.parameter_range();
    const geometry::Surface surface{candidate};
    if (core::dot(geometry::normal(surface, (t0 + t1) / 2.0, v), reference) > 0)
      return std::move(candidate);
  }
  return std::nullopt;
}

}  // namespace vantorel::kernel::adapter::loft
