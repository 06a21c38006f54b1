/*
 * Writes a model curve, or a curve in a surface's parameters, as a run of consecutively numbered
 * STEP entities. A block writer gets its first id `a`, puts the head entity there and names its
 * children by ids worked out beforehand, so the references point forward to text not yet written.
 * The two count functions say how many ids a block takes; the id check and the layout of nested
 * blocks both rest on them, so a writer and its count must change together. Curves on surfaces and
 * intersection curves nest further curves and surfaces, and the same test, pcurve_written, decides
 * in counting and in writing whether a pcurve is there.
 */
#include "kernel/io/save/step_curve_entities.hpp"

#include <cmath>
#include <span>
#include <type_traits>
#include <variant>
#include <vector>

#include "kernel/geometry/bspline_interpolation.hpp"
#include "kernel/geometry/geometry_error.hpp"
#include "kernel/geometry/identity_hash.hpp"
#include "kernel/geometry/model_surface.hpp"
#include "kernel/io/convert/knot_conversion.hpp"
#include "kernel/io/imported/tolerances.hpp"
#include "kernel/io/save/step_surface_entities.hpp"
#include "kernel/io/save/step_text_impl.hpp"

namespace vantorel::kernel::io {
namespace {

namespace g = geometry;
using core::Vector4;
using step_text_detail::all_or_nothing;
using step_text_detail::write_checked_real;

std::string id(std::uint64_t n) { return '#' + std::to_string(n); }

// Takes four ids: the line, its start point at a + 1, and the vector at a + 2, which needs a + 3
// for its direction. The vector runs from p0 to p1 at full length, so the line's parameter goes
// from 0 at p0 to 1 at p1.
template <class P>
StepWriteResult write_line(const g::Line<P>& line, std::uint64_t a, std::string& out) {
  out += id(a) + " = LINE('', " + id(a + 1) + ", " + id(a + 2) + ");\n";
  VANTOREL_STEP_TRY(write_cartesian_point(line.p0, a + 1, out));
  return write_vector(line.p1 - line.p0, a + 2, out);
}

// What both B-spline entities share: "<degree>, (<ids>)" and
// "<multiplicities>, <knots>", with the points (already divided by their
// weights) and the weights of a rational curve.
template <class P>
struct SplineParts {
  std::size_t degree = 0;
  step_text_detail::KnotRuns runs;
  std::vector<P> points;
  // Empty for a curve without weights; otherwise weights[i] belongs to points[i].
  std::vector<double> weights;
};

// Fills in the degree and the knot runs and leaves the points to the caller. The degree follows
// from the two lengths: 10 knots over 6 points give 10 - 6 - 1 = 3. An empty curve is refused
// first, with an error of its own.
template <class P>
base::Result<SplineParts<P>, std::string> spline_parts(const g::KnotVec& knots,
                                                       std::size_t count) {
  if (count == 0) return base::Err(to_string(g::GeometryError::EmptyControlPoints()));
  auto degree = step_text_detail::degree(knots.len(), count);
  if (!degree) return base::Err(degree.error());
  auto runs = step_text_detail::knot_runs(knots);
  if (!runs) return base::Err(runs.error());
  SplineParts<P> parts;
  parts.degree = *degree;
  parts.runs = std::move(*runs);
  return parts;
}

template <class P>
base::Result<SplineParts<P>, std::string> parts_of(const g::BsplineCurve<P>& curve) {
  auto parts = spline_parts<P>(curve.knot_vec(), curve.control_points().size());
  if (parts) parts->points = curve.control_points();
  return parts;
}

// Splits homogeneous control points into what STEP stores: the point divided by its weight, and
// the weight by itself. (2, 4, 6, 2) becomes the point (1, 2, 3) with weight 2. The weight is the
// last component, whatever the dimension, so the same code serves curves in space and in
// parameters.
template <class V>
auto parts_of(const g::NurbsCurve<V>& curve)
    -> base::Result<SplineParts<typename g::NurbsCurve<V>::Point>, std::string> {
  using P = typename g::NurbsCurve<V>::Point;
  auto parts = spline_parts<P>(curve.knot_vec(), curve.control_points().size());
  if (!parts) return parts;
  for (const V& h : curve.control_points()) {
    parts->points.push_back(core::to_point(h));
    parts->weights.push_back(h[V::kDim - 1]);
  }
  return parts;
}

// Multiplicities come before the distinct knot values, in the order the entity expects: 0, 0, 0,
// 0, 0.5, 1, 1, 1, 1 is written as (4, 1, 4), (0, 0.5, 1).
template <class P>
StepWriteResult write_knots(const SplineParts<P>& parts, std::string& out) {
  write_count_list(parts.runs.multiplicities, out);
  out += ", ";
  return write_real_list(parts.runs.values, out);
}

// The points take the ids right after the curve's, which is where the id lists written by
// write_bspline and write_rational already point.
template <class P>
StepWriteResult write_points(const SplineParts<P>& parts, std::uint64_t a, std::string& out) {
  return write_cartesian_points(std::span<const P>(parts.points), a + 1, out);
}

template <class P>
StepWriteResult write_bspline(const g::BsplineCurve<P>& curve, std::uint64_t a,
                              std::string& out) {
  // The parts are worked out before the first character is added, since the entity's opening needs
  // the degree and the number of points.
  auto parts = parts_of(curve);
  if (!parts) return base::Err(parts.error());
  const std::uint64_t n = parts->points.size();
  out += id(a) + " = B_SPLINE_CURVE_WITH_KNOTS('', " + std::to_string(parts->degree) + ", ";
  write_id_step_range(a + 1, a + n, 1, out);
  // The two .U. stand for unknown: whether the curve is closed or crosses itself is not worked out
  // here.
  out += ", .UNSPECIFIED., .U., .U., ";
  VANTOREL_STEP_TRY(write_knots(*parts, out));
  out += ", .UNSPECIFIED.);\n";
  return write_points(*parts, a, out);
}

// A rational spline with knots has no single entity name in STEP, so it is written as a complex
// instance that lists its partial types. Their alphabetical order is required by the file format
// and must be kept when one is added. The ids are laid out as in write_bspline, because the
// weights sit inside the entity and take none.
template <class V>
StepWriteResult write_rational(const g::NurbsCurve<V>& curve, std::uint64_t a,
                               std::string& out) {
  auto parts = parts_of(curve);
  if (!parts) return base::Err(parts.error());
  const std::uint64_t n = parts->points.size();
  out += id(a) + " = (\n    BOUNDED_CURVE()\n    B_SPLINE_CURVE(" + std::to_string(parts->degree) +
         ", ";
  write_id_step_range(a + 1, a + n, 1, out);
  out += ", .UNSPECIFIED., .U., .U.)\n    B_SPLINE_CURVE_WITH_KNOTS(";
  VANTOREL_STEP_TRY(write_knots(*parts, out));
  out += ", .UNSPECIFIED.)\n    CURVE()\n    GEOMETRIC_REPRESENTATION_ITEM()\n"
         "    RATIONAL_B_SPLINE_CURVE(";
  VANTOREL_STEP_TRY(write_real_list(parts->weights, out));
  out += ")\n    REPRESENTATION_ITEM('')\n);\n";
  return write_points(*parts, a, out);
}

StepWriteResult write_polyline(const g::Polyline<Point2>& polyline, std::uint64_t a,
                               std::string& out) {
  const std::uint64_t m = polyline.points.size();
  // Without points the id range a + 1 to a + m would end before it starts.
  if (m == 0) return base::Err(to_string(g::GeometryError::EmptyControlPoints()));
  out += id(a) + " = POLYLINE('', ";
  write_id_range(a + 1, a + m, out);
  out += ");\n";
  return write_cartesian_points(std::span<const Point2>(polyline.points), a + 1, out);
}

// Reads the conic's placement from the columns of its transform: the first two are the images of
// the unit axes, their lengths the conic's sizes, and the third is the homogeneous centre, hence
// the division by its z. Takes four ids: the conic, its placement, the centre and the reference
// direction.
StepWriteResult write_conic(const g::UvConic& conic, std::uint64_t a, std::string& out) {
  const core::Matrix3& m = conic.transform;
  const Vector3& c0 = m.cols[0];
  const Vector3& c1 = m.cols[1];
  const Vector3& c2 = m.cols[2];
  const Point2 centre(c2.x / c2.z, c2.y / c2.z);
  const double major = core::magnitude(c0);
  const double minor = core::magnitude(c1);
  const Vector2 ref_direction = Vector2(c0.x, c0.y) / major;

  std::vector<double> reals;
  const char* entity = "";
  switch (conic.entity.curve) {
    case g::UnitConic::Ellipse:
      // Axes that agree within the tolerance make a circle, and the first axis alone then gives
      // the radius.
      if (std::abs(major - minor) <= kUniformScaleTolerance) {
        entity = "CIRCLE";
        reals = {major};
      } else {
        entity = "ELLIPSE";
        reals = {major, minor};
      }
      break;
    case g::UnitConic::Hyperbola:
      entity = "HYPERBOLA";
      reals = {major, minor};
      break;
    case g::UnitConic::Parabola:
      entity = "PARABOLA";
      // Stretching a parabola by major along its axis and by minor across it scales its focal
      // distance by minor² / major: 4 and 2 give 4 / 4 = 1.
      reals = {minor * minor / major};
      break;
  }
  out += id(a) + " = " + entity + "('', " + id(a + 1);
  for (double r : reals) {
    out += ", ";
    VANTOREL_STEP_TRY(write_checked_real(r, out));
  }
  out += ");\n" + id(a + 1) + " = AXIS2_PLACEMENT_2D('', " + id(a + 2) + ", " + id(a + 3) + ");\n";
  VANTOREL_STEP_TRY(write_cartesian_point(centre, a + 2, out));
  return write_direction(ref_direction, a + 3, out);
}

StepWriteResult write_uv_block(const g::UvCurve& curve, std::uint64_t a, std::string& out) {
  return std::visit(
      [&](const auto& kind) -> StepWriteResult {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, g::Line<Point2>>) {
          return write_line(kind, a, out);
        } else if constexpr (std::is_same_v<K, g::Polyline<Point2>>) {
          return write_polyline(kind, a, out);
        } else if constexpr (std::is_same_v<K, g::UvConic>) {
          return write_conic(kind, a, out);
        } else if constexpr (std::is_same_v<K, g::BsplineCurve<Point2>>) {
          return write_bspline(kind, a, out);
        } else {
          return write_rational(kind, a, out);
        }
      },
      curve.kind);
}

// The 3 are the PCURVE, its DEFINITIONAL_REPRESENTATION and the 2D context; the surface and the
// parameter curve bring their own.
std::uint64_t parameter_curve_count(const g::ParameterCurve& curve) {
  return 3 + step_surface_entity_count(curve.surface.get()) + uv_entity_count(curve.curve);
}

// Whether a pcurve can be written beside its surface: a surface written in a
// form whose parameters are no affine image of its own (the rational form of
// a revolution) would carry a pcurve that lies elsewhere on it, so such a
// curve names its surface instead and readers take the space curve.
bool pcurve_written(const g::ParameterCurve& curve) {
  // The map is asked for at the middle of the curve. written_uv_curve asks at the same point, so a
  // curve accepted here finds its map there too.
  const auto [t0, t1] = curve.curve.parameter_range();
  return step_parameter_map(curve.surface.get(), curve.curve.evaluate(0.5 * (t0 + t1))).has_value();
}

// Zero both for an absent boundary and for one that cannot be written, so that the blocks after it
// move up and leave no gap in the ids.
std::uint64_t boundary_count(const g::OptionalBox<g::ParameterCurve>& boundary) {
  return boundary && pcurve_written(*boundary) ? parameter_curve_count(*boundary) : 0;
}

// The pcurve in the parameters of the entity its surface is written as: the
// writer may place an analytic surface on another frame than the surface's
// own (a cone at its start instead of its apex, a revolution's profile
// parameter as a length along the axis), and the pcurve must follow.
g::UvCurve written_uv_curve(const g::ParameterCurve& curve) {
  const auto [t0, t1] = curve.curve.parameter_range();
  const std::optional<core::Matrix3> map =
      step_parameter_map(curve.surface.get(), curve.curve.evaluate(0.5 * (t0 + t1)));
  // The curve's entities are counted before this map is applied, so the mapped curve has to take
  // as many ids as the original.
  if (!map || *map == core::Matrix3::identity()) return curve.curve;
  return convert::transformed(curve.curve, *map);
}

// With s surface entities the ids run: the PCURVE at a, the surface from a + 1 to a + s, the
// representation at a + s + 1, its context at a + s + 2 and the parameter curve from a + s + 3.
// For a = 20 and s = 5 the surface fills 21 to 25 and the curve starts at 28.
StepWriteResult write_pcurve(const g::ParameterCurve& curve, std::uint64_t a, std::string& out) {
  const std::uint64_t s = step_surface_entity_count(curve.surface.get());
  out += id(a) + " = PCURVE('', " + id(a + 1) + ", " + id(a + s + 1) + ");\n";
  VANTOREL_STEP_TRY(write_step_surface(curve.surface.get(), a + 1, out));
  out += id(a + s + 1) + " = DEFINITIONAL_REPRESENTATION('', (" + id(a + s + 3) + "), " +
         id(a + s + 2) + ");\n" + id(a + s + 2) +
         " = (\n    GEOMETRIC_REPRESENTATION_CONTEXT(2)\n    PARAMETRIC_REPRESENTATION_CONTEXT()\n"
         "    REPRESENTATION_CONTEXT('2D SPACE', '')\n);\n";
  return write_uv_block(written_uv_curve(curve), a + s + 3, out);
}

// Declared ahead because write_intersection writes its leader through it, and the leader may be a
// curve of any kind.
StepWriteResult write_curve_block(const g::Curve& curve, std::uint64_t a, std::string& out);

// A curve in a surface's parameters is no geometry other systems take for
// an edge, so it is written as a SURFACE_CURVE: a cubic B-spline through
// evenly spaced points of it as the space curve (64 spans keep a half circle
// within about 1e-8 of its radius), and the pcurve itself, named as the
// master representation, which this system's reader takes back exactly.
constexpr std::size_t kSpaceCurveSpans = 64;
// 64 spans have 65 end points; with the curve entity that makes 66 ids.
constexpr std::uint64_t kSpaceCurveCount = kSpaceCurveSpans + 2;  // the curve and its points

base::Result<g::BsplineCurve<Point3>, std::string> space_curve_of(const g::ParameterCurve& curve) {
  const g::Curve whole{g::ParameterCurve(curve)};
  const auto [t0, t1] = whole.parameter_range();
  std::vector<double> parameters;
  std::vector<Point3> points;
  for (std::size_t i = 0; i <= kSpaceCurveSpans; ++i) {
    // The last point is taken at t1 itself, since the sum could round to a value beside it and the
    // space curve would miss the end of the edge.
    const double t = i == kSpaceCurveSpans
                         ? t1
                         : t0 + (t1 - t0) * static_cast<double>(i) / static_cast<double>(kSpaceCurveSpans);
    parameters.push_back(t);
    points.push_back(whole.evaluate(t));
  }
  auto fitted = g::interpolate_bspline_curve(parameters, points);
  if (!fitted) return base::Err(std::move(fitted).error());
  // The ids after the space curve were laid out for exactly 65 control points. A fit with another
  // number would make ids collide or leave a gap, so it is refused.
  if (fitted->control_points().size() + 1 != kSpaceCurveCount)
    return base::Err(std::string("A curve on a surface cannot be written to a STEP file."));
  return std::move(fitted).value();
}

// The space curve's block starts at a + 1 and the pcurve or surface follows its 66 ids. For a = 10
// the spline is 11, its points 12 to 76, and the pcurve or surface starts at 77. Without a pcurve
// the space curve is named as the master instead.
StepWriteResult write_surface_curve(const g::ParameterCurve& curve, std::uint64_t a,
                                    std::string& out) {
  auto space = space_curve_of(curve);
  if (!space) return base::Err(std::move(space).error());
  const bool pcurve = pcurve_written(curve);
  out += id(a) + " = SURFACE_CURVE('', " + id(a + 1) + ", (" + id(a + 1 + kSpaceCurveCount) +
         (pcurve ? "), .PCURVE_S1.);\n" : "), .CURVE_3D.);\n");
  VANTOREL_STEP_TRY(write_bspline(*space, a + 1, out));
  if (!pcurve) return write_step_surface(curve.surface.get(), a + 1 + kSpaceCurveCount, out);
  return write_pcurve(curve, a + 1 + kSpaceCurveCount, out);
}

// Compares the identity bytes of the two surfaces, so they have to match exactly; there is no
// tolerance.
bool same_surface(const g::Surface& a, const g::Surface& b) {
  g::IdentityBytes x, y;
  g::write_identity(a, x);
  g::write_identity(b, y);
  return x.bytes() == y.bytes();
}

StepWriteResult write_intersection(const g::IntersectionCurve& curve, std::uint64_t a,
                                   std::string& out) {
  // The blocks after the leader's: the present pcurves, then both surfaces.
  const std::uint64_t pcurve0 = a + step_curve_entity_count(curve.leader.get()) + 1;
  const bool written0 = curve.boundary0 && pcurve_written(*curve.boundary0);
  const bool written1 = curve.boundary1 && pcurve_written(*curve.boundary1);
  // A boundary that is not written counts zero, so the starts coincide. With a line as leader and
  // a = 100, the leader fills 101 to 104; if neither boundary is written, surface0 starts at 105.
  const std::uint64_t pcurve1 = pcurve0 + boundary_count(curve.boundary0);
  const std::uint64_t surface0 = pcurve1 + boundary_count(curve.boundary1);
  const std::uint64_t surface1 = surface0 + step_surface_entity_count(curve.surface0.get());
  // An edge along which a closed surface meets itself is its seam.
  const char* entity = same_surface(curve.surface0.get(), curve.surface1.get())
                           ? " = SEAM_CURVE('', "
                           : " = INTERSECTION_CURVE('', ";
  // Each side is represented by its pcurve where there is one and by the surface itself otherwise.
  // Both surfaces are written below in either case, and the ids reserved for them count on that.
  out += id(a) + entity + id(a + 1) + ", (" +
         id(written0 ? pcurve0 : surface0) + ", " + id(written1 ? pcurve1 : surface1) +
         "), .CURVE_3D.);\n";
  VANTOREL_STEP_TRY(write_curve_block(curve.leader.get(), a + 1, out));
  if (written0) VANTOREL_STEP_TRY(write_pcurve(*curve.boundary0, pcurve0, out));
  if (written1) VANTOREL_STEP_TRY(write_pcurve(*curve.boundary1, pcurve1, out));
  VANTOREL_STEP_TRY(write_step_surface(curve.surface0.get(), surface0, out));
  return write_step_surface(curve.surface1.get(), surface1, out);
}

StepWriteResult write_curve_block(const g::Curve& curve, std::uint64_t a, std::string& out) {
  return std::visit(
      [&](const auto& kind) -> StepWriteResult {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, g::Line<Point3>>) {
          return write_line(kind, a, out);
        } else if constexpr (std::is_same_v<K, g::BsplineCurve<Point3>>) {
          return write_bspline(kind, a, out);
        } else if constexpr (std::is_same_v<K, g::NurbsCurve<Vector4>>) {
          return write_rational(kind, a, out);
        } else if constexpr (std::is_same_v<K, g::ParameterCurve>) {
          return write_surface_curve(kind, a, out);
        } else {
          return write_intersection(kind, a, out);
        }
      },
      curve.kind);
}

}  // namespace

// The ids are checked for the whole block before any text is made. The block writers append as
// they go and may fail halfway, for instance at a weight after the entity has been opened, so they
// work on the text that all_or_nothing hands them and not on `out`.
StepWriteResult write_step_curve(const g::Curve& curve, std::uint64_t first_id,
                                 std::string& out) {
  VANTOREL_STEP_TRY(step_text_detail::check_entity_ids(first_id, step_curve_entity_count(curve)));
  return all_or_nothing(out,
                        [&](std::string& text) { return write_curve_block(curve, first_id, text); });
}

StepWriteResult write_step_uv_curve(const g::UvCurve& curve, std::uint64_t first_id,
                                    std::string& out) {
  VANTOREL_STEP_TRY(step_text_detail::check_entity_ids(first_id, uv_entity_count(curve)));
  return all_or_nothing(out,
                        [&](std::string& text) { return write_uv_block(curve, first_id, text); });
}

// Has to agree with write_curve_block kind by kind, since callers number what follows from it. A
// line takes 4 and a spline of 7 points takes 8. An intersection curve counts its leader by
// calling this function again.
std::uint64_t step_curve_entity_count(const g::Curve& curve) {
  return std::visit(
      [](const auto& kind) -> std::uint64_t {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, g::Line<Point3>>) {
          return 4;
        } else if constexpr (std::is_same_v<K, g::BsplineCurve<Point3>> ||
                             std::is_same_v<K, g::NurbsCurve<Vector4>>) {
          return kind.control_points().size() + 1;
        } else if constexpr (std::is_same_v<K, g::ParameterCurve>) {
          return 1 + kSpaceCurveCount +
                 (pcurve_written(kind) ? parameter_curve_count(kind)
                                       : step_surface_entity_count(kind.surface.get()));
        } else {
          return 1 + step_curve_entity_count(kind.leader.get()) + boundary_count(kind.boundary0) +
                 boundary_count(kind.boundary1) +
                 step_surface_entity_count(kind.surface0.get()) +
                 step_surface_entity_count(kind.surface1.get());
        }
      },
      curve.kind);
}

// The counterpart of write_uv_block: 4 for a line or a conic, and one more than the number of
// points for a polyline or a spline. Kinds not named here or there are treated as rational
// splines.
std::uint64_t uv_entity_count(const g::UvCurve& curve) {
  return std::visit(
      [](const auto& kind) -> std::uint64_t {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, g::Line<Point2>> || std::is_same_v<K, g::UvConic>) {
          return 4;
        } else if constexpr (std::is_same_v<K, g::Polyline<Point2>>) {
          return kind.points.size() + 1;
        } else {
          return kind.control_points().size() + 1;
        }
      },
      curve.kind);
}

}  // namespace vantorel::kernel::io
