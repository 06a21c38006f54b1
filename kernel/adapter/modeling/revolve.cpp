#include "kernel/adapter/modeling/revolve.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/number_text.hpp"
#include "base/saturating_cast.hpp"
#include "kernel/adapter/bodies/planar_faces.hpp"
#include "kernel/adapter/bodies/solid_validity.hpp"
#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/adapter/edits/checked_solid.hpp"
#include "kernel/adapter/modeling/face_copies.hpp"
#include "kernel/adapter/modeling/model_size.hpp"
#include "kernel/adapter/modeling/modeling_frame.hpp"
#include "kernel/adapter/modeling/planar_revolution_faces.hpp"
#include "kernel/adapter/modeling/revolution_sweep.hpp"
#include "kernel/adapter/modeling/tolerances.hpp"
#include "kernel/topology/geometry_reversal.hpp"

namespace vantorel::kernel::adapter {

using core::Matrix4;
using core::Point3;
using core::Vector3;
using core::Vector4;
using topology::Edge;
using topology::Face;
using topology::Wire;

namespace {

constexpr double kFullTurn = 359.999999999;

KernelError refusal(std::string message) { return KernelError::invalid(std::move(message)); }

std::vector<Point3> edge_samples(const Edge& e) {
  const geometry::Curve curve = e.curve_handle().read(
      [&](const geometry::Curve& c) { return e.orientation() ? c : topology::inverted(c); });
  const auto [t0, t1] = curve.parameter_range();
  std::vector<Point3> points;
  points.reserve(9);
  for (int i = 0; i < 8; ++i) points.push_back(curve.evaluate(t0 + i * (t1 - t0) / 8));
  points.push_back(curve.evaluate(t0 + (t1 - t0) * 8 / 8));
  return points;
}

struct Axis {
  Point3 origin;
  Vector3 unit;

  bool holds(const Point3& p) const {
    const Vector3 d = p - origin;
    return core::magnitude(core::cross(d, unit)) < kOnAxisShare * (core::magnitude(d) + 1.0);
  }
  bool holds_all(const std::vector<Point3>& points) const {
    for (const Point3& p : points)
      if (!holds(p)) return false;
    return true;
  }
};

// R(a, φ) about the unit a through the coordinate origin, moved onto the
// axis line.
Matrix4 step_placement(const Point3& o, const Vector3& a, double phi) {
  const double c = std::cos(phi);
  const double s = std::sin(phi);
  auto column = [&](const Vector3& e) {
    const Vector3 v = e * c + core::cross(a, e) * s + a * ((1.0 - c) * core::dot(a, e));
    return Vector4(v.x, v.y, v.z, 0);
  };
  const Matrix4 r = Matrix4::from_cols(column({1, 0, 0}), column({0, 1, 0}), column({0, 0, 1}),
                                       Vector4(0, 0, 0, 1));
  return Matrix4::mul(Matrix4::mul(Matrix4::from_translation(o.to_vec()), r),
                      Matrix4::from_translation(-o.to_vec()));
}

// The direction scaled to unit length. A finite direction whose length
// overflows is brought down by its largest component first, so that it does
// not turn into a zero axis.
Vector3 unit_axis(const Vector3& direction) {
  const double length = core::magnitude(direction);
  if (std::isfinite(length)) return direction * (1.0 / length);
  const double largest =
      std::max({std::abs(direction.x), std::abs(direction.y), std::abs(direction.z)});
  const Vector3 scaled = direction * (1.0 / largest);
  return scaled * (1.0 / core::magnitude(scaled));
}

// How far the profile's samples reach: from the coordinate origin, from the
// axis, and across their own box.
struct SweepReach {
  double farthest = 0.0;       // largest distance from the coordinate origin
  double widest_radius = 0.0;  // largest distance from the axis
  core::Point3 low{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                   std::numeric_limits<double>::infinity()};
  core::Point3 high{-std::numeric_limits<double>::infinity(),
                    -std::numeric_limits<double>::infinity(),
                    -std::numeric_limits<double>::infinity()};
  bool finite = true;

  void add(const Point3& p, const Axis& axis) {
    const double radius = core::magnitude(core::cross(p - axis.origin, axis.unit));
    const double distance = core::magnitude(p.to_vec());
    if (!std::isfinite(radius) || !std::isfinite(distance)) {
      finite = false;
      return;
    }
    farthest = std::max(farthest, distance);
    widest_radius = std::max(widest_radius, radius);
    low = Point3(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
    high = Point3(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
  }
  double size() const { return finite && low.x <= high.x ? core::distance(low, high) : 0.0; }
};

// The refusals of a revolution that would build a body the kernel cannot
// hold or measure: beyond the model space (every turned point lies within
// its distance from the origin plus twice its radius about the axis), about
// an axis (nearly) along the profile's normal, which turns the profile
// within its own plane (`across` is the sine between the two), or through an
// angle whose widest sweep is thinner than the profile's size allows.
std::optional<KernelError> sweep_refusal(const SweepReach& reach, double across, double angle) {
  const std::string space = base::plain_number(kLargestModelCoordinate);
  if (!reach.finite || !(reach.farthest + 2.0 * reach.widest_radius <= kLargestModelCoordinate))
    return refusal("revolved body must lie within " + space + " of the origin");
  const double size = reach.size();
  if (!(across >= kThinnestWallFraction)) {
    KernelError error = refusal("revolve axis is normal to the profile plane");
    error.hint = "choose an axis that lies in the profile's plane";
    return error;
  }
  const double turn = std::min(std::abs(angle), 360.0) * 0.017453292519943295;
  const double sweep = turn * reach.widest_radius * across;
  if (sweep < kThinnestWallFraction * size)
    return refusal("revolve angle is too small for the profile (its widest sweep " +
                   base::scientific_number(sweep, 1) + " is thinner than " +
                   base::scientific_number(kThinnestWallFraction * size, 1) + ")");
  return std::nullopt;
}

std::vector<Wire> presented_wires(const Face& face) {
  std::vector<Wire> wires;
  for (const Wire& w : face.boundaries()) wires.push_back(face.orientation() ? w : w.inverse());
  return wires;
}

// The edge with its curve's ends that lie on the axis (within the axis
// test) moved onto it exactly. A profile arc drawn through three points
// ends a rounding away from its end vertex, on either side of the axis;
// turned, an end past the axis folds a sliver of the surface over the pole,
// where the meshes and the boolean take the pole's far side for its near
// one. Only an end control point that is the curve's end is moved (a
// clamped spline's), by no more than the axis test's slack.
Edge with_ends_on_axis(const Edge& e, const Axis& axis) {
  geometry::Curve curve = e.curve();
  const auto [t0, t1] = curve.parameter_range();
  const std::array<Point3, 2> ends{curve.evaluate(t0), curve.evaluate(t1)};
  bool moved = false;
  // The point moved onto the axis, when it is an end of the curve that
  // lies near the axis but off it.
  const auto settled = [&](const Point3& p, const Point3& end) -> std::optional<Point3> {
    if (!axis.holds(p) ||
        !(core::distance(p, end) <= kRevolveEndSlack * (core::magnitude(end.to_vec()) + 1.0)))
      return std::nullopt;
    const Point3 q = axis.origin + axis.unit * core::dot(p - axis.origin, axis.unit);
    if (q == p) return std::nullopt;
    moved = true;
    return q;
  };
  if (const auto* nurbs = std::get_if<geometry::NurbsCurve<Vector4>>(&curve.kind)) {
    std::vector<Vector4> points = nurbs->control_points();
    if (points.size() < 2) return e;
    for (const std::size_t k : {std::size_t{0}, points.size() - 1}) {
      Vector4& h = points[k];
      if (!(h.w != 0.0)) continue;
      if (const std::optional<Point3> q =
              settled(Point3(h.x / h.w, h.y / h.w, h.z / h.w), ends[k == 0 ? 0 : 1]))
        h = Vector4(q->x * h.w, q->y * h.w, q->z * h.w, h.w);
    }
    if (moved)
      curve = geometry::Curve(
          geometry::NurbsCurve<Vector4>::new_unchecked(nurbs->knot_vec(), std::move(points)));
  } else if (const auto* spline = std::get_if<geometry::BsplineCurve<Point3>>(&curve.kind)) {
    std::vector<Point3> points = spline->control_points();
    if (points.size() < 2) return e;
    for (const std::size_t k : {std::size_t{0}, points.size() - 1})
      if (const std::optional<Point3> q = settled(points[k], ends[k == 0 ? 0 : 1])) points[k] = *q;
    if (moved)
      curve = geometry::Curve(
          geometry::BsplineCurve<Point3>::new_unchecked(spline->knot_vec(), std::move(points)));
  }
  if (!moved) return e;
  Edge out(e.vertices().first, e.vertices().second, std::move(curve));
  if (!e.orientation()) out.invert();
  return out;
}

KernelResult<std::vector<topology::Shell>> touching_shells(const Face& copy, const Axis& axis,
                                                           double angle) {
  if (!(std::abs(angle) >= kFullTurn))
    return base::Err(refusal("a profile touching the axis can only be revolved 360°"));
  std::vector<Wire> wires = presented_wires(copy);
  if (wires.size() != 1) return base::Err(refusal("a profile touching the axis cannot have holes"));
  const Wire& wire = wires.front();
  std::optional<std::size_t> on_axis;
  for (std::size_t i = 0; i < wire.size() && !on_axis; ++i) {
    const Edge& e = wire.at(i);
    if (axis.holds(e.front().point()) && axis.holds(e.back().point()) &&
        axis.holds_all(edge_samples(e)))
      on_axis = i;
  }
  if (!on_axis) return base::Err(refusal("on-axis edge not found"));
  Wire chain;
  for (std::size_t i = 1; i < wire.size(); ++i)
    chain.push_back(with_ends_on_axis(wire.at((*on_axis + i) % wire.size()), axis));
  std::vector<topology::Shell> shells;
  shells.push_back(revolve_wire_full_turn(chain, axis.origin, axis.unit));
  return shells;
}

std::vector<topology::Shell> full_turn_shells(const Face& copy, const Axis& axis) {
  const Matrix4 q = quarter_turn_placement(axis.origin, axis.unit);
  const ArcStep arc_step{axis.origin, axis.unit, std::numbers::pi / 2.0};
  const RevolutionAxis revolution{axis.origin, axis.unit};
  std::vector<topology::Shell> shells;
  for (const Wire& w : presented_wires(copy))
    shells.push_back(topology::Shell{revolve_wire_closed(w, q, arc_step, revolution)});
  return shells;
}

std::vector<topology::Shell> partial_shells(Face copy, const Axis& axis, double angle) {
  const std::uint32_t k = std::max<std::uint32_t>(
      1, base::saturating_cast<std::uint32_t>(std::ceil(std::abs(angle) / 90.0)));
  const double theta = angle * 0.017453292519943295;
  const Vector3 a = theta < 0 ? -axis.unit : axis.unit;
  const double phi = std::abs(theta) / k;
  const Matrix4 m = step_placement(axis.origin, a, phi);
  std::vector<Face> faces;
  faces.push_back(copy.inverse());
  revolve_face_steps(faces, copy, m, ArcStep{axis.origin, a, phi}, RevolutionAxis{axis.origin, a},
                     k);
  faces.push_back(std::move(copy));
  std::vector<topology::Shell> shells;
  shells.push_back(topology::Shell{std::move(faces)});
  return shells;
}

KernelResult<topology::Solid> revolve_copy(const Face& profile, const Point3& origin,
                                           const Vector3& direction, double angle,
                                           bool whole_flat_sides) {
  Face copy = deep_copy_face(profile);
  const std::optional<Vector3> normal = planar_face_normal(copy);
  if (!normal) return base::Err(refusal("profile is not planar"));
  const Axis axis{origin, unit_axis(direction)};
  const Vector3 across = core::cross(*normal, axis.unit);

  bool touching = false;
  double s_min = std::numeric_limits<double>::infinity();
  double s_max = -std::numeric_limits<double>::infinity();
  SweepReach reach;
  copy.for_each_walked_edge([&](const Edge& e) {
    const std::vector<Point3> samples = edge_samples(e);
    if (axis.holds_all(samples)) touching = true;
    for (const Point3& p : samples) {
      reach.add(p, axis);
      const double s = core::dot(p - origin, across);
      if (std::isnan(s)) continue;
      s_min = std::min(s_min, s);
      s_max = std::max(s_max, s);
    }
  });
  const double span = std::max(std::abs(s_max - s_min), double{kFineLength});
  if (s_min < -kOnAxisShare * span && s_max > kOnAxisShare * span) {
    KernelError error = refusal("revolve profile crosses the axis");
    error.hint = "keep the whole profile on one side of the axis";
    return base::Err(std::move(error));
  }
  if (std::optional<KernelError> refused = sweep_refusal(reach, core::magnitude(across), angle))
    return base::Err(std::move(*refused));

  std::vector<topology::Shell> shells;
  if (touching) {
    auto built = touching_shells(copy, axis, angle);
    if (!built.has_value()) return base::Err(std::move(built.error()));
    shells = std::move(built.value());
  } else if (std::abs(angle) >= kFullTurn) {
    shells = full_turn_shells(copy, axis);
  } else {
    shells = partial_shells(std::move(copy), axis, angle);
  }

  auto first = solid_from_shells_checked(kRevolveLabel, std::move(shells));
  if (!first.has_value()) return base::Err(std::move(first.error()));
  std::vector<topology::Shell> flat = replace_flat_revolution_faces_in_shells(
      std::move(first.value()).into_boundaries(), axis.unit);
  if (whole_flat_sides && (touching || std::abs(angle) >= kFullTurn))
    for (topology::Shell& shell : flat) shell = merge_flat_quarters(std::move(shell));
  auto second = solid_from_shells_checked(kRevolveLabel, std::move(flat));
  if (!second.has_value()) return base::Err(std::move(second.error()));
  return orient_solid_outward(std::move(second.value()));
}

}  // namespace

KernelResult<ShapeHandle> revolve_operation(const ShapeHandle& profile, const Point3& axis_origin,
                                            const Vector3& axis_direction, double angle,
                                            bool whole_flat_sides) {
  auto check = [&](const Face&) -> std::optional<KernelError> {
    const bool finite_axis = std::isfinite(axis_direction.x) && std::isfinite(axis_direction.y) &&
                             std::isfinite(axis_direction.z);
    if (!finite_axis || !(core::magnitude(axis_direction) >= kVanishingLength))
      return refusal("revolve axis direction must be non-zero");
    if (!std::isfinite(angle) || std::abs(angle) < kSmallestRevolveAngle)
      return refusal("revolve angle must be non-zero");
    // An axis through a point at infinity or NaN would turn every point of
    // the profile into non-numbers while the topology still closes.
    if (!std::isfinite(axis_origin.x) || !std::isfinite(axis_origin.y) ||
        !std::isfinite(axis_origin.z))
      return refusal("revolve axis origin must be finite");
    if (!within_model_space(axis_origin))
      return refusal("revolve axis origin must lie within " +
                     base::plain_number(kLargestModelCoordinate) + " of the origin");
    return std::nullopt;
  };
  return framed_on_face(kRevolveLabel, profile, check, [&](const Face& source) {
    return revolve_copy(source, axis_origin, axis_direction, angle, whole_flat_sides);
  });
}

}  // namespace vantorel::kernel::adapter
