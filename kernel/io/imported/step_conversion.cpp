/*
 * Turns curves and surfaces read from STEP into the kernel's own geometry, or into a refusal that
 * says why not. Each try_ function first runs the checks, which walk the nested geometry and stop
 * at the first defect, and then the conversion, which relies on what they established. Both halves
 * are recursive, since curves may lie on surfaces and surfaces may be swept from curves.
 * Conversion keeps a kind the kernel has, prefers analytic forms, and otherwise falls back to a
 * rational B-spline. Errors travel as return values, and kernel panics are turned into refusals at
 * the outer edge.
 */
#include "kernel/io/imported/step_conversion.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/panic.hpp"
#include "kernel/geometry/knot_vec.hpp"
#include "kernel/io/imported/step_exact_edges.hpp"
#include "kernel/io/imported/step_pcurve_match.hpp"
#include "kernel/io/imported/step_rational_forms.hpp"
#include "kernel/io/imported/tolerances.hpp"

namespace vantorel::kernel::io {
namespace {

namespace g = geometry;
namespace sg = geometry::step_geometry;
using core::Point2;
using core::Point3;
using core::Vector3;
using core::Vector4;
using g::GeometryError;

// Keeps the typed error beside its text, so a caller can test the kind of failure; message() below
// leaves that part empty.
StepConversionError refusal(const GeometryError& error) {
  return StepConversionError{to_string(error), error};
}
StepConversionError message(std::string text) {
  return StepConversionError{std::move(text), std::nullopt};
}

// ------------------------------------------------------------------ checks

using Check = std::optional<StepConversionError>;

// Shared by the test of a single direction and the test of a whole surface grid.
Check too_many_points() {
  return message("A STEP B-spline with more than " + std::to_string(kMaxStepControlPoints) +
                 " control points is refused.");
}

// One direction of a B-spline: `count` control points over `knots`.
Check check_direction(const g::KnotVec& knots, std::size_t count) {
  // The tests below build on each other, so their order matters. For 5 points over 9 knots the
  // degree comes out as 9 - 5 - 1 = 3.
  if (count == 0) return refusal(GeometryError::EmptyControlPoints());
  // Keeps the unsigned subtraction below from wrapping: 4 knots for 4 points would give 4 - 4 - 1,
  // a huge number instead of -1. It also means at least two knots from here on.
  if (knots.len() <= count) return refusal(GeometryError::TooShortKnotVector(knots.len(), count));
  // A degree of at least the number of control points leaves no span with
  // the degree + 1 points that a point needs: the parameter range would run
  // backwards.
  const std::size_t degree = knots.len() - count - 1;
  // Four points over 8 knots have degree 3 and pass with a single span; four points over 9 knots
  // would have degree 4 and are refused.
  if (degree > kMaxStepDegree || degree >= count)
    return refusal(GeometryError::TooLargeDegree(knots.len(), degree));
  // With the degree and the count both bounded, the knot scan below visits at most
  // kMaxStepControlPoints + kMaxStepDegree + 1 values.
  if (count > kMaxStepControlPoints) return too_many_points();
  const std::vector<double>& k = knots.as_slice();
  // Equal neighbours pass, since a repeated knot is how multiplicity is expressed: 0, 0, 1, 1 is
  // in order.
  for (std::size_t i = 0; i + 1 < k.size(); ++i) {
    if (!(k[i] <= k[i + 1])) return refusal(GeometryError::NotSortedVector());  // NaN too
  }
  // Sorted and finite at both ends, so finite throughout; a single value
  // spans no parameter range at all.
  if (!std::isfinite(k.front()) || !std::isfinite(k.back()))
    return refusal(GeometryError::NotSortedVector());
  if (k.front() == k.back()) return refusal(GeometryError::ZeroRange());
  return std::nullopt;
}

// ---- frames and axes of the elementary and swept kinds
// A surface whose frame is degenerate converts into geometry that cannot be
// evaluated (NaN normals, a zero axis divided by its length), so it is
// refused here, before anything is built from it.

bool finite(const Point3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }
bool finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A NaN or infinite component fails the first test and the zero vector fails the second. The
// length need not be 1; analytic_surface divides by it.
bool usable_direction(const Vector3& v) { return finite(v) && core::magnitude(v) > 0.0; }

// Both directions non-zero and not parallel: their cross product is not
// negligible beside the product of their lengths.
bool independent(const Vector3& a, const Vector3& b) {
  // The lengths are divided out so that the result depends on the angle alone. For (0.001, 0, 0)
  // and (0, 0.001, 0) the plain cross product has length 1e-6, yet the scaled one has length 1,
  // the sine of 90 degrees.
  const double la = core::magnitude(a);
  const double lb = core::magnitude(b);
  // Has to come before the divisions; written as a negated comparison, it also stops a NaN length.
  if (!(la > 0.0) || !(lb > 0.0)) return false;
  return core::magnitude(core::cross(a / la, b / lb)) > kIndependentTolerance;
}

// Accepts a matrix only if it is finite, invertible and free of perspective. In cols[c][3], c is
// the column and 3 the bottom row. With the first three of that row zero, a zero in cols[3][3]
// would make the matrix singular, which the inverse test refuses.
Check check_placement(const core::Matrix4& m) {
  const std::array<double, 16> entries = m.to_column_major();
  for (double e : entries) {
    if (!std::isfinite(e)) return message(kStepPlacementNotRegular);
  }
  // A matrix without an inverse flattens space, for example by scaling one axis to zero, and would
  // squash a sphere into a disc.
  if (!m.inverse()) return message(kStepPlacementNotRegular);
  // A file's placements are rigid or scaled frames, and products and
  // relative transforms of those keep the bottom row (0, 0, 0, 1) exactly.
  // A perspective row divides by a weight that vanishes on a plane, where a
  // surface on it evaluates to infinity.
  if (m.cols[0][3] != 0.0 || m.cols[1][3] != 0.0 || m.cols[2][3] != 0.0)
    return message(kStepPlacementNotRegular);
  return std::nullopt;
}

// The plane is given by three points, and p - o and q - o span it. Points in one line fail: with o
// at (0, 0, 0), p at (1, 0, 0) and q at (2, 0, 0) the cross product is zero.
Check check_plane(const g::Plane& plane) {
  if (!finite(plane.o) || !finite(plane.p) || !finite(plane.q) ||
      !independent(plane.p - plane.o, plane.q - plane.o)) {
    return message(kStepPlaneDegenerate);
  }
  return std::nullopt;
}

Check check_axis(const Point3& origin, const Vector3& axis) {
  if (!finite(origin) || !usable_direction(axis)) return message(kStepAxisDegenerate);
  return std::nullopt;
}

// Tests frames, axes and lines but no radius of a sphere or torus. A radius that is too small is
// no refusal at this stage: analytic_surface passes such a surface on to the rational form.
Check check_elementary(const sg::ElementarySurface& surface) {
  return std::visit(
      [](const auto& kind) -> Check {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, g::Plane>) {
          return check_plane(kind);
        } else if constexpr (std::is_same_v<K, sg::SphereSurface> ||
                             std::is_same_v<K, sg::TorusSurface>) {
          if (!finite(kind.entity.center)) return message(kStepAxisDegenerate);
          return check_placement(kind.transform);
        } else {
          // The remaining kinds are lines turned about an axis. A kind added to the variant lands
          // here unless it gets a branch of its own, and then needs the same entity members to
          // compile.
          const sg::RevolvedLine& r = kind.entity;
          // A Check holds a value when something is refused, so this form returns the first
          // refusal and goes on when there is none.
          if (Check c = check_axis(r.origin, r.axis)) return c;
          // Two coinciding points give no line to revolve; the negated comparison refuses a NaN
          // distance as well.
          if (!finite(r.line.p0) || !finite(r.line.p1) || !(core::distance(r.line.p0, r.line.p1) > 0.0))
            return message(kStepLineDegenerate);
          return check_placement(kind.transform);
        }
      },
      surface.kind);
}

// Serves space curves and parameter curves alike, since only the counts and the knots matter and
// not the dimension of the points.
template <class P>
Check check_curve_data(const g::BsplineCurve<P>& curve) {
  return check_direction(curve.knot_vec(), curve.control_points().size());
}
// A rational point carries its weight as its last component: z for curves in the parameter plane,
// w for those in space.
double weight_of(const Vector3& v) { return v.z; }
double weight_of(const Vector4& v) { return v.w; }

// Evaluation divides by a blend of the weights, and positive ones cannot cancel out. With weights
// 1 and -1 on a straight segment, the blend at the middle would be 0.5 - 0.5 = 0.
template <class V>
Check check_weights(const std::vector<V>& points) {
  for (const V& p : points) {
    const double w = weight_of(p);
    if (!(std::isfinite(w) && w > 0.0)) return message(kStepWeightNotPositive);
  }
  return std::nullopt;
}

template <class V>
Check check_curve_data(const g::NurbsCurve<V>& curve) {
  if (Check c = check_curve_data(curve.non_rationalized())) return c;
  return check_weights(curve.control_points());
}

// The outer vector runs along u and the rows along v. Emptiness is tested first because the later
// steps read grid[0], and equal row lengths are needed before grid[0].size() can stand for the v
// count.
template <class P>
Check check_surface_data(const g::BsplineSurface<P>& surface) {
  const auto& grid = surface.control_points();
  if (grid.empty() || grid[0].empty()) return refusal(GeometryError::EmptyControlPoints());
  for (const auto& row : grid) {
    if (row.size() != grid[0].size()) return refusal(GeometryError::IrregularControlPoints());
  }
  if (Check c = check_direction(surface.u_knot_vec(), grid.size())) return c;
  if (Check c = check_direction(surface.v_knot_vec(), grid[0].size())) return c;
  // Each direction may be within the limit while the whole grid is not. Dividing avoids a product
  // that could overflow and gives the same answer: for a limit of 100 and rows of 30, 100 / 30 is
  // 3, so a fourth row, 120 points, is refused. The row length is not zero here.
  if (grid.size() > kMaxStepControlPoints / grid[0].size()) return too_many_points();
  return std::nullopt;
}

// Declared early because check_curve and check_surface call each other. Each step inward passes
// depth + 1, which is what ends the recursion on deeply nested input.
Check check_surface(const sg::Surface& surface, std::size_t depth);

Check nested_too_deeply() {
  return message("STEP geometry nested more than " + std::to_string(kMaxStepNesting) +
                 " levels deep is refused.");
}

Check check_curve(const sg::Curve& curve, std::size_t depth) {
  // The outermost piece has depth 0, so depth counts the pieces around this one; a depth equal to
  // the limit still passes.
  if (depth > kMaxStepNesting) return nested_too_deeply();
  return std::visit(
      [&](const auto& kind) -> Check {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, g::Polyline<Point3>>) {
          if (kind.points.empty()) return refusal(GeometryError::EmptyControlPoints());
          return std::nullopt;
        } else if constexpr (std::is_same_v<K, g::BsplineCurve<Point3>> ||
                             std::is_same_v<K, g::NurbsCurve<Vector4>>) {
          return check_curve_data(kind);
        } else if constexpr (std::is_same_v<K, sg::StepParameterCurve>) {
          // The parameter curve takes no depth, as its check does not recurse; the surface under
          // it does.
          if (Check c = check_uv_curve(kind.curve)) return c;
          return check_surface(kind.surface.get(), depth + 1);
        } else if constexpr (std::is_same_v<K, sg::SurfaceCurve>) {
          if (Check c = check_curve(kind.curve_3d.get(), depth + 1)) return c;
          for (const sg::AssociatedGeometry& entry : kind.associated_geometry) {
            // An entry may name a surface without a pcurve. That is accepted, and the surface is
            // checked either way because the conversion may use it.
            if (entry.pcurve) {
              if (Check c = check_uv_curve(*entry.pcurve)) return c;
            }
            if (Check c = check_surface(entry.surface.get(), depth + 1)) return c;
          }
          return std::nullopt;
        } else if constexpr (std::is_same_v<K, sg::IntersectionCurve>) {
          // Both surfaces and the leader are checked even though intersection_curve may end up
          // converting the leader alone.
          if (Check c = check_surface(kind.surface0.get(), depth + 1)) return c;
          if (Check c = check_surface(kind.surface1.get(), depth + 1)) return c;
          return check_curve(kind.leader.get(), depth + 1);
        } else if constexpr (std::is_same_v<K, sg::Conic>) {
          return check_placement(kind.transform);
        } else {
          return std::nullopt;  // lines and conics hold numbers only
        }
      },
      curve.kind);
}

Check check_surface(const sg::Surface& surface, std::size_t depth) {
  if (depth > kMaxStepNesting) return nested_too_deeply();
  return std::visit(
      [&](const auto& kind) -> Check {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, sg::SweptSurface>) {
          // A swept surface is an extrusion or, failing that, a revolution; std::get below throws
          // if the variant ever holds something else.
          if (const auto* extrusion = std::get_if<sg::ExtrusionSurface>(&kind.kind)) {
            if (!usable_direction(extrusion->direction)) return message(kStepExtrusionDegenerate);
            return check_curve(extrusion->curve, depth + 1);
          }
          const sg::RevolutionSurface& revolution = std::get<sg::RevolutionSurface>(kind.kind);
          if (Check c = check_axis(revolution.entity.origin, revolution.entity.axis)) return c;
          if (Check c = check_placement(revolution.transform)) return c;
          return check_curve(revolution.entity.curve, depth + 1);
        } else if constexpr (std::is_same_v<K, sg::ElementarySurface>) {
          return check_elementary(kind);
        } else if constexpr (std::is_same_v<K, g::BsplineSurface<Point3>>) {
          return check_surface_data(kind);
        } else if constexpr (std::is_same_v<K, g::NurbsSurface>) {
          // The grid is tested before the weights. The points of the non-rationalized surface
          // still carry their weight component, which is why check_weights can read it row by row.
          if (Check c = check_surface_data(kind.non_rationalized())) return c;
          for (const auto& row : kind.non_rationalized().control_points()) {
            if (Check c = check_weights(row)) return c;
          }
          return std::nullopt;
        } else {
          return std::nullopt;  // elementary surfaces hold numbers only
        }
      },
      surface.kind);
}

// ------------------------------------------------------------- conversion
// The input has passed the checks above.

StepConversionResult<g::Curve> convert_curve(const sg::Curve& curve);
// These two also call each other, but carry no depth: the checks have already bounded the nesting.
// Input that skipped the checks would lose that bound.
StepConversionResult<g::Surface> convert_surface(const sg::Surface& surface);

// The parameter curve is passed on unchanged and only the surface is converted. It keeps its place
// only where the converted surface has the same parameters as the original.
StepConversionResult<g::ParameterCurve> convert_parameter_curve(const g::UvCurve& curve,
                                                                const sg::Surface& surface) {
  StepConversionResult<g::Surface> converted = convert_surface(surface);
  if (!converted) return base::Err(std::move(converted).error());
  return g::ParameterCurve(curve, std::move(converted).value());
}

// The way out for curve kinds that are not carried over directly; a curve without a rational form
// becomes a refusal.
StepConversionResult<g::Curve> rational_curve(const sg::Curve& curve) {
  std::optional<g::NurbsCurve<Vector4>> form = nurbs_curve_from_step(curve);
  if (!form) return base::Err(message(kStepCurveNotRepresentable));
  return g::Curve(std::move(*form));
}

// An edge curve that lies on both surfaces it was written against is their
// intersection there: it needs no intersection search (boxes and plates
// from other systems write every edge so, lines between planes and circles
// between planes and cylinders, as SURFACE_CURVEs; seams along rulings too).
bool lies_on_both(const sg::Curve& curve, const sg::Surface& surface0,
                  const sg::Surface& surface1) {
  return lies_on_surface(curve, surface0) && lies_on_surface(curve, surface1);
}

// Tries the cheap answer first: when the leader lies on both surfaces, it is returned alone and
// the surfaces are not converted. Otherwise all three parts must convert, and the first failure is
// handed back unchanged.
StepConversionResult<g::Curve> intersection_curve(const sg::IntersectionCurve& curve) {
  if (lies_on_both(curve.leader.get(), curve.surface0.get(), curve.surface1.get()))
    return convert_curve(curve.leader.get());
  StepConversionResult<g::Surface> surface0 = convert_surface(curve.surface0.get());
  if (!surface0) return base::Err(std::move(surface0).error());
  StepConversionResult<g::Surface> surface1 = convert_surface(curve.surface1.get());
  if (!surface1) return base::Err(std::move(surface1).error());
  StepConversionResult<g::Curve> leader = convert_curve(curve.leader.get());
  if (!leader) return base::Err(std::move(leader).error());
  return g::Curve(g::IntersectionCurve(std::move(surface0).value(), std::move(surface1).value(),
                                       std::move(leader).value()));
}

// Boundary i: the pcurve that lies on entry i's surface and matches the space
// curve, converted; absent when there is none.
StepConversionResult<std::optional<g::ParameterCurve>> boundary(const sg::SurfaceCurve& curve,
                                                                std::size_t i) {
  // The search goes by surface and not by index, so the entry found need not be entry i. The
  // conversion below therefore uses the surface of the match.
  const sg::AssociatedGeometry* match =
      find_matching_pcurve(curve, curve.associated_geometry[i].surface.get());
  // The result has two levels: an error means that a pcurve failed to convert, while a success
  // holding an empty optional means that there is none to use.
  if (match == nullptr) return std::optional<g::ParameterCurve>();
  StepConversionResult<g::ParameterCurve> converted =
      convert_parameter_curve(*match->pcurve, match->surface.get());
  if (!converted) return base::Err(std::move(converted).error());
  return std::optional<g::ParameterCurve>(std::move(converted).value());
}

StepConversionResult<g::Curve> surface_curve(const sg::SurfaceCurve& curve) {
  const auto& entries = curve.associated_geometry;
  // A curve whose master representation is its one pcurve is that pcurve
  // on its surface (the space curve beside it is the approximation written
  // for systems that want one); where the pcurve does not convert, the space
  // curve stands in.
  if (entries.size() == 1 && entries[0].pcurve &&
      curve.master_representation == sg::PreferredSurfaceCurveRepresentation::PcurveS1) {
    // A failure here is dropped on purpose, and control falls through to the space curve below.
    auto exact = convert_parameter_curve(*entries[0].pcurve, entries[0].surface.get());
    if (exact) return g::Curve(std::move(exact).value());
  }
  // With fewer than two surfaces there is nothing to intersect, so the space curve is the answer.
  // From here on entries 0 and 1 exist, and they are the ones used.
  if (entries.size() < 2) return convert_curve(curve.curve_3d.get());
  if (lies_on_both(curve.curve_3d.get(), entries[0].surface.get(), entries[1].surface.get()))
    return convert_curve(curve.curve_3d.get());
  StepConversionResult<g::Surface> surface0 = convert_surface(entries[0].surface.get());
  if (!surface0) return base::Err(std::move(surface0).error());
  StepConversionResult<g::Surface> surface1 = convert_surface(entries[1].surface.get());
  if (!surface1) return base::Err(std::move(surface1).error());
  // An absent boundary is no error and goes into the intersection curve as an empty optional; only
  // a failed conversion stops here.
  auto boundary0 = boundary(curve, 0);
  if (!boundary0) return base::Err(std::move(boundary0).error());
  auto boundary1 = boundary(curve, 1);
  if (!boundary1) return base::Err(std::move(boundary1).error());
  StepConversionResult<g::Curve> leader = convert_curve(curve.curve_3d.get());
  if (!leader) return base::Err(std::move(leader).error());
  return g::Curve(g::IntersectionCurve(std::move(surface0).value(), std::move(surface1).value(),
                                       std::move(leader).value(), std::move(boundary0).value(),
                                       std::move(boundary1).value()));
}

// Chooses the route by kind: lines and both B-spline kinds are taken over as they are, curves tied
// to surfaces go to their own functions, and the rest becomes rational.
StepConversionResult<g::Curve> convert_curve(const sg::Curve& curve) {
  return std::visit(
      [&](const auto& kind) -> StepConversionResult<g::Curve> {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, g::Line<Point3>> ||
                      std::is_same_v<K, g::BsplineCurve<Point3>> ||
                      std::is_same_v<K, g::NurbsCurve<Vector4>>) {
          return g::Curve(kind);
        } else if constexpr (std::is_same_v<K, sg::StepParameterCurve>) {
          auto converted = convert_parameter_curve(kind.curve, kind.surface.get());
          if (!converted) return base::Err(std::move(converted).error());
          return g::Curve(std::move(converted).value());
        } else if constexpr (std::is_same_v<K, sg::IntersectionCurve>) {
          return intersection_curve(kind);
        } else if constexpr (std::is_same_v<K, sg::SurfaceCurve>) {
          return surface_curve(kind);
        } else {
          // Hands over the whole curve and not the visited kind, because the rational conversion
          // takes the variant's wrapper.
          return rational_curve(curve);  // polylines and conics
        }
      },
      curve.kind);
}

// The limit itself is excluded, and NaN and infinity fail the first test.
bool valid_radius(double r) { return std::isfinite(r) && r > kMinRadius; }

// Planes, valid spheres and tori, cylinders and cones; nothing for the
// elementary surfaces that need their rational form.
std::optional<g::Surface> analytic_surface(const sg::ElementarySurface& surface) {
  return std::visit(
      [](const auto& kind) -> std::optional<g::Surface> {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, g::Plane>) {
          return g::Surface(kind);
        } else if constexpr (std::is_same_v<K, sg::SphereSurface>) {
          // Empty is not a refusal: convert_surface goes on to try the rational form and refuses
          // only if that fails too.
          if (!valid_radius(kind.entity.radius)) return std::nullopt;
          return g::Surface(g::SphericalSurface{kind.entity, kind.transform, kind.orientation});
        } else if constexpr (std::is_same_v<K, sg::TorusSurface>) {
          if (!valid_radius(kind.entity.large_radius) || !valid_radius(kind.entity.small_radius)) {
            return std::nullopt;
          }
          return g::Surface(g::ToroidalSurface{kind.entity, kind.transform, kind.orientation});
        } else {
          // Cylinders and cones: the check has found the axis finite and non-zero.
          const sg::RevolvedLine& r = kind.entity;
          // The axis is scaled to length 1, so (0, 0, 2) becomes (0, 0, 1). A line parallel to the
          // axis sweeps a cylinder and a slanted one that meets it a cone.
          g::RevolutionSurface revolution{g::Curve(r.line),
                                          g::Revolution{r.origin, r.axis / core::magnitude(r.axis)}};
          return g::Surface(g::RevolutedCurve{std::move(revolution), kind.transform,
                                              kind.orientation});
        }
      },
      surface.kind);
}

// Elementary surfaces try the analytic form first. Those without one, along with the swept and
// B-spline surfaces, go through nurbs_surface_from_step, so the result is either analytic or a
// rational B-spline surface.
StepConversionResult<g::Surface> convert_surface(const sg::Surface& surface) {
  if (const auto* elementary = std::get_if<sg::ElementarySurface>(&surface.kind)) {
    if (std::optional<g::Surface> analytic = analytic_surface(*elementary)) {
      return std::move(*analytic);
    }
  }
  std::optional<g::NurbsSurface> form = nurbs_surface_from_step(surface);
  if (!form) return base::Err(message(kStepSurfaceNotRepresentable));
  return g::Surface(std::move(*form));
}

// The checks cover what is known to stop the conversion; whatever still
// stops inside it (file data finds new ways) becomes a refusal with the
// stop's text rather than unwinding through a try_ function. A cancellation
// is no stop and still unwinds.
template <class F>
auto refusing_stops(F&& convert) -> decltype(convert()) {
  try {
    // The callback returns its refusals as values; the catch below is only for a panic raised on
    // the way. Exceptions of unrelated types pass through.
    return convert();
  } catch (const base::KernelPanic& stop) {
    // Built with message(), so a refusal made from a panic has text but no typed GeometryError.
    return base::Err(message(stop.what()));
  }
}

}  // namespace

// Tests the data of a polyline or B-spline in the parameter plane; the other kinds pass without a
// test. The surface is not looked at here, so callers check it separately.
std::optional<StepConversionError> check_uv_curve(const g::UvCurve& curve) {
  return std::visit(
      [](const auto& kind) -> Check {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, g::Polyline<Point2>>) {
          if (kind.points.empty()) return refusal(GeometryError::EmptyControlPoints());
          return std::nullopt;
        } else if constexpr (std::is_same_v<K, g::BsplineCurve<Point2>> ||
                             std::is_same_v<K, g::NurbsCurve<Vector3>>) {
          return check_curve_data(kind);
        } else {
          return std::nullopt;
        }
      },
      curve.kind);
}

// Starts the nesting count at 0; an empty result means that the curve may be converted.
std::optional<StepConversionError> check_step_curve(const sg::Curve& curve) {
  return check_curve(curve, 0);
}

std::optional<StepConversionError> check_step_surface(const sg::Surface& surface) {
  return check_surface(surface, 0);
}

// The check runs inside refusing_stops together with the conversion, so a panic in either comes
// back as a refusal. convert_curve must not be reached without the check before it.
StepConversionResult<g::Curve> try_curve_from_step(const sg::Curve& curve) {
  return refusing_stops([&]() -> StepConversionResult<g::Curve> {
    if (Check c = check_step_curve(curve)) return base::Err(std::move(*c));
    return convert_curve(curve);
  });
}

StepConversionResult<g::Surface> try_surface_from_step(const sg::Surface& surface) {
  return refusing_stops([&]() -> StepConversionResult<g::Surface> {
    if (Check c = check_step_surface(surface)) return base::Err(std::move(*c));
    return convert_surface(surface);
  });
}

// Curve and surface arrive separately, so each gets its own check before they are joined; the
// surface starts again at depth 0.
StepConversionResult<g::ParameterCurve> try_parameter_curve_from_step(const g::UvCurve& curve,
                                                                      const sg::Surface& surface) {
  return refusing_stops([&]() -> StepConversionResult<g::ParameterCurve> {
    if (Check c = check_uv_curve(curve)) return base::Err(std::move(*c));
    if (Check c = check_step_surface(surface)) return base::Err(std::move(*c));
    return convert_parameter_curve(curve, surface);
  });
}

}  // namespace vantorel::kernel::io
