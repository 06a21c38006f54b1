/*
 * Turns curve entities of a surface's parameter plane into UvCurve values, either whole or cut
 * between two points. Lines and splines are built directly, while a conic first becomes a
 * PlaneConic, which placed() then pairs with a parameter range. That range is the fixed one for a
 * whole curve, or the one conic_between finds by mapping both points back into the unit frame.
 * Refusals travel back as error results carrying the texts declared in the header.
 */
#include "kernel/io/convert/uv_curve_conversion.hpp"

#include <cmath>
#include <numbers>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "kernel/core/overloaded.hpp"
#include "kernel/io/convert/bspline_curve_conversion.hpp"
#include "kernel/io/convert/conic_parameters.hpp"
#include "kernel/io/convert/knot_conversion.hpp"
#include "kernel/io/convert/placement_frame.hpp"
#include "kernel/io/imported/tolerances.hpp"

namespace vantorel::kernel::io::convert {

namespace {

namespace e = entities;
namespace g = geometry;
using core::Matrix3;
using core::Point2;
using core::Vector2;
using core::Vector3;

constexpr double kTurn = 2.0 * std::numbers::pi;

// Ratios and coordinates are read alike: a missing value counts as 0 and a third one is dropped,
// so (1.) gives (1, 0).
Vector2 xy(std::span<const double> values) { return xy_of(values).to_vec(); }

// A conic of the parameter plane before it is trimmed.
struct PlaneConic {
  g::UnitConic kind;
  Matrix3 frame;
  double a = 0.0;
  double b = 0.0;
  // Kept as written, so its squared length enters the determinant in conic_between.
  Vector2 reference;
  Point2 location;
  // Reported only when the frame cannot be inverted; a point without a parameter has its own text.
  const char* failed_text;
  std::pair<double, double> full_range;
};

// Shared by the four conics, whose records differ only in their sizes. Nothing is tested here but
// the kind of placement, so zero sizes pass through.
template <class C>
ConversionResult<PlaneConic> plane_conic(const C& conic, g::UnitConic kind, double a, double b,
                                         const char* failed_text) {
  const auto* placement = std::get_if<e::Box<e::Axis2Placement2d>>(&conic.position->value);
  if (placement == nullptr) return base::Err(message_error(kNotA2dPlacement));
  const e::Axis2Placement2d& p = **placement;
  const Vector2 l = xy(p.location->coordinates);
  const Vector2 r = p.ref_direction ? xy((*p.ref_direction)->direction_ratios) : Vector2(1.0, 0.0);
  // With a = b = 2, r = (0, 2) and l = (1, 1) the columns are (0, 4, 0), (-4, 0, 0) and (1, 1, 1).
  PlaneConic out{kind,
                 Matrix3::from_cols({a * r.x, a * r.y, 0.0}, {-(b * r.y), b * r.x, 0.0},
                                    {l.x, l.y, 1.0}),
                 a,
                 b,
                 r,
                 Point2(l.x, l.y),
                 failed_text,
                 kind == g::UnitConic::Ellipse ? std::pair{0.0, kTurn} : std::pair{-1.0, 1.0}};
  return out;
}

ConversionResult<PlaneConic> plane_conic(const e::Conic& conic) {
  return std::visit(
      core::Overloaded{
          [](const e::Box<e::Circle>& c) {
            return plane_conic(*c, g::UnitConic::Ellipse, c->radius, c->radius, kFailedCircle);
          },
          [](const e::Box<e::Ellipse>& c) {
            // An ellipse shares the unit curve of the circle and also its refusal text.
            return plane_conic(*c, g::UnitConic::Ellipse, c->semi_axis_1, c->semi_axis_2,
                               kFailedCircle);
          },
          [](const e::Box<e::Hyperbola>& c) {
            return plane_conic(*c, g::UnitConic::Hyperbola, c->semi_axis, c->semi_imag_axis,
                               kFailedHyperbola);
          },
          [](const e::Box<e::Parabola>& c) {
            // The focal distance scales both axes, since the unit parabola is (t², 2t).
            return plane_conic(*c, g::UnitConic::Parabola, c->focal_dist, c->focal_dist,
                               kFailedParabola);
          },
      },
      conic.value);
}

// The orientation flag is set for every conic, so a reversed run shows only as a range whose first
// value is the larger.
g::UvCurve placed(const PlaneConic& c, std::pair<double, double> range) {
  return g::UvCurve(g::UvConic{g::TrimmedCurve<g::UnitConic>{c.kind, range}, c.frame, true});
}

// The conic between the parameters of two points of the plane.
ConversionResult<g::UvCurve> conic_between(const PlaneConic& c, const Point2& from,
                                           const Point2& to) {
  // Determinant of the frame's linear part; the location has no share in it. Testing it first
  // keeps the divisions in unit_frame from meeting a zero size or a zero reference.
  const double det = c.a * c.b * (c.reference.x * c.reference.x + c.reference.y * c.reference.y);
  if (det == 0.0 || !std::isfinite(det)) return base::Err(message_error(c.failed_text));
  // Inverts the frame by hand. For radius 2 about (1, 1) with reference (1, 0), the point (1, 3)
  // has along 0, across 2 and det 4, which gives (0, 1).
  const auto unit_frame = [&](const Point2& q) {
    const Vector2 d(q.x - c.location.x, q.y - c.location.y);
    const double along = c.reference.x * d.x + c.reference.y * d.y;
    const double across = c.reference.x * d.y - c.reference.y * d.x;
    return Vector2(c.b * along / det, c.a * across / det);
  };
  const auto parameter = [&](const Point2& q) {
    const Vector2 u = unit_frame(q);
    return unit_conic_parameter(c.kind, u.x, u.y);
  };
  const char* not_on_start = c.kind == g::UnitConic::Ellipse     ? kNotOnCircle
                             : c.kind == g::UnitConic::Hyperbola ? kNotOnHyperbola
                                                                 : kNotOnParabola;
  // Only the hyperbola words its end refusal differently from its start refusal.
  const char* not_on_end = c.kind == g::UnitConic::Hyperbola ? kNotOnHyperbolaEnd : not_on_start;
  // The start is resolved first, so when both points fail the start's text is the one reported.
  const std::optional<double> t_from = parameter(from);
  if (!t_from) return base::Err(message_error(not_on_start));
  const std::optional<double> t_to = parameter(to);
  if (!t_to) return base::Err(message_error(not_on_end));
  double t1 = *t_to;
  // The end must lie ahead of the start by more than the tolerance, otherwise it moves on one
  // turn: from π/2 to 0 becomes π/2 to 2π, and 0 to 0 becomes 0 to 2π. The other conics have no
  // period, so their end may be the smaller value.
  if (c.kind == g::UnitConic::Ellipse && !(*t_to > *t_from + kConicParameterTolerance))
    t1 = *t_to + kTurn;
  return placed(c, {*t_from, t1});
}

ConversionResult<g::UvCurve> line_between(const e::Line& line, const Point2& from,
                                          const Point2& to) {
  const Vector2 p = xy(line.pnt->coordinates);
  const Vector2 v = xy(line.dir->orientation->direction_ratios) * line.dir->magnitude;
  // Taken as the difference of the line's two points, so a vector too small to change p counts as
  // zero length.
  const Vector2 w = (p + v) - p;
  const double ww = w.x * w.x + w.y * w.y;
  if (!std::isfinite(ww)) return base::Err(message_error(kLineVectorNotFinite));
  if (ww == 0.0) return base::Err(message_error(kLineVectorZero));
  // Dividing by the squared length makes the length of w cancel out. With p = (1, 1) and w = (0,
  // 4), the point (7, 2) gives f = 4/16 and lands on (1, 2).
  const auto project = [&](const Point2& q) {
    const double f = ((q.x - p.x) * w.x + (q.y - p.y) * w.y) / ww;
    return Point2(p.x + f * w.x, p.y + f * w.y);
  };
  return g::UvCurve(g::Line<Point2>{project(from), project(to)});
}

// No length test is needed because nothing is divided; a zero vector gives two equal end points.
ConversionResult<g::UvCurve> whole_line(const e::Line& line) {
  const Vector2 p = xy(line.pnt->coordinates);
  const Vector2 d = xy(line.dir->orientation->direction_ratios);
  const Vector2 end = p + d * line.dir->magnitude;
  return g::UvCurve(g::Line<Point2>{Point2(p.x, p.y), Point2(end.x, end.y)});
}

ConversionResult<g::UvCurve> polyline(const e::Polyline& polyline) {
  return g::UvCurve(g::Polyline<Point2>{uv_points_from_step(polyline.points)});
}

// The select has just two alternatives, so what is not a polyline must be a B-spline and std::get
// finds it.
ConversionResult<g::UvCurve> bounded(const e::BoundedCurveAny& curve) {
  if (const auto* p = std::get_if<e::Box<e::Polyline>>(&curve.value)) return polyline(**p);
  return convert_uv_bspline_curve(*std::get<e::Box<e::BsplineCurveAny>>(curve.value));
}

}  // namespace

ConversionResult<g::UvCurve> convert_uv_curve(const e::CurveAny& item) {
  return std::visit(
      core::Overloaded{
          [](const e::Box<e::Line>& l) { return whole_line(*l); },
          [](const e::Box<e::BoundedCurveAny>& b) { return bounded(*b); },
          [](const e::Box<e::Conic>& c) -> ConversionResult<g::UvCurve> {
            auto conic = plane_conic(*c);
            if (!conic) return base::Err(std::move(conic).error());
            // The determinant is not looked at on this path, so a circle of radius 0 converts.
            return placed(*conic, conic->full_range);
          },
          [](const e::Box<e::Pcurve>&) -> ConversionResult<g::UvCurve> {
            return base::Err(message_error(kPcurveItem));
          },
          [](const e::Box<e::SurfaceCurve>&) -> ConversionResult<g::UvCurve> {
            return base::Err(message_error(kSurfaceCurveItem));
          },
      },
      item.value);
}

ConversionResult<g::UvCurve> convert_uv_curve_between(const e::CurveAny& item,
                                                      const Point2& uv_from, const Point2& uv_to) {
  if (const auto* line = std::get_if<e::Box<e::Line>>(&item.value)) {
    return line_between(**line, uv_from, uv_to);
  }
  if (const auto* conic = std::get_if<e::Box<e::Conic>>(&item.value)) {
    auto c = plane_conic(**conic);
    if (!c) return base::Err(std::move(c).error());
    return conic_between(*c, uv_from, uv_to);
  }
  // Polylines and splines ignore the two points, and pcurves and surface curves get their refusals
  // from here.
  return convert_uv_curve(item);
}

g::UvCurve scale_uv_curve(g::UvCurve curve, double fu, double fv) {
  // Exact comparison, so the common unscaled case returns the curve without any arithmetic on it.
  if (fu == 1.0 && fv == 1.0) return curve;
  return transformed(curve, Matrix3::from_cols({fu, 0.0, 0.0}, {0.0, fv, 0.0}, {0.0, 0.0, 1.0}));
}

}  // namespace vantorel::kernel::io::convert
