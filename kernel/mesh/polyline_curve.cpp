// S and E are the curve's start and end points, D = E − S the chord, a the
// shortcut's distance bound max(tol, 1e-6).
#include "kernel/mesh/polyline_curve.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <variant>

#include "kernel/mesh/tolerances.hpp"

namespace vantorel::kernel::mesh {
namespace {

using core::Point2;
using core::Vector2;
using core::Vector3;
using geometry::BsplineCurve;
using geometry::Line;
using geometry::NurbsCurve;
using geometry::Polyline;
using geometry::UvConic;
using traits::Division;

// Whether every test point lies within a of the chord S–E (of S itself for a
// chord shorter than 1e-6). The first failing point ends the test.
bool within_chord(const std::vector<Point2>& test_points, const Point2& s, const Point2& e,
                  double tol) {
  const double a = std::fmax(tol, traits::kMinDivisionTolerance);
  const double a2 = a * a;
  const Vector2 d = e - s;
  const double dd = core::magnitude2(d);
  for (const Point2& p : test_points) {
    double deviation2 = 0.0;
    if (dd <= kShortChord2) {
      deviation2 = core::magnitude2(s - p);
    } else {
      const double along = std::clamp(core::dot(p - s, d) / dd, 0.0, 1.0);  // NaN stays NaN
      deviation2 = core::magnitude2((s + d * along) - p);
    }
    if (!(deviation2 <= a2)) return false;
  }
  return true;
}

// The rational control points as plane points, or nothing when one has a
// weight too small to divide by or a non-finite quotient.
std::optional<std::vector<Point2>> projected_control_points(const NurbsCurve<Vector3>& curve) {
  std::vector<Point2> out;
  out.reserve(curve.control_points().size());
  for (const Vector3& h : curve.control_points()) {
    if (!(std::abs(h.z) > std::numeric_limits<double>::epsilon())) return std::nullopt;
    const Point2 p(h.x / h.z, h.y / h.z);
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
    out.push_back(p);
  }
  return out;
}

// Test points of the straight-chord shortcut; nothing where it does not apply.
std::optional<std::vector<Point2>> shortcut_test_points(const geometry::UvCurve& curve) {
  if (const auto* polyline = std::get_if<Polyline<Point2>>(&curve.kind)) return polyline->points;
  if (const auto* bspline = std::get_if<BsplineCurve<Point2>>(&curve.kind))
    return bspline->control_points();
  if (const auto* nurbs = std::get_if<NurbsCurve<Vector3>>(&curve.kind))
    return projected_control_points(*nurbs);
  return std::nullopt;
}

}  // namespace

std::optional<Division<Point2>> try_uv_curve_division(const geometry::UvCurve& curve, double a,
                                                      double b, double tol) {
  if (const auto* conic = std::get_if<UvConic>(&curve.kind))
    return traits::try_placed_conic_division(*conic, a, b, tol);
  if (!traits::division_tolerance_ok(tol)) return std::nullopt;
  if (const auto* line = std::get_if<Line<Point2>>(&curve.kind))
    return traits::line_division(*line, a, b);
  if (const auto* polyline = std::get_if<Polyline<Point2>>(&curve.kind))
    return traits::polyline_division(*polyline, a, b);
  if (const auto* bspline = std::get_if<BsplineCurve<Point2>>(&curve.kind))
    return traits::parameter_division(*bspline, a, b, tol);
  return traits::parameter_division(std::get<NurbsCurve<Vector3>>(curve.kind), a, b, tol);
}

std::vector<Point2> uv_curve_division(const geometry::UvCurve& curve, double tol) {
  if (const auto* line = std::get_if<Line<Point2>>(&curve.kind))
    return {line->p0 + (line->p1 - line->p0) * 0.0, line->p0 + (line->p1 - line->p0) * 1.0};

  const auto [t0, t1] = curve.parameter_range();
  const Point2 s = curve.evaluate(t0);
  const Point2 e = curve.evaluate(t1);
  if (const std::optional<std::vector<Point2>> test = shortcut_test_points(curve)) {
    if (within_chord(*test, s, e, tol)) return {s, s + (e - s)};
  }

  if (const auto* polyline = std::get_if<Polyline<Point2>>(&curve.kind))
    return traits::polyline_division(*polyline, t0, t1).points;
  if (const auto* conic = std::get_if<UvConic>(&curve.kind))
    return traits::placed_conic_division(*conic, t0, t1, tol).points;
  if (const auto* bspline = std::get_if<BsplineCurve<Point2>>(&curve.kind))
    return traits::parameter_division(*bspline, t0, t1, tol).points;
  return traits::parameter_division(std::get<NurbsCurve<Vector3>>(curve.kind), t0, t1, tol).points;
}

}  // namespace vantorel::kernel::mesh
