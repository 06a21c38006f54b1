// Straight (u, v) images of segments.
//
// Notation: the segment runs from p0 to p1, its test points are p0, the
// middle pm = p0 + 0.5·(p1 − p0) and p1; uv0, uvm, uv1 are their (u, v).
// Every shape test ends in the same acceptance: all three points inverted,
// and uvm within 1e-6 (per coordinate) of (uv0 + uv1)/2, which is what makes
// the image a straight line traversed at constant speed.
//
// Flat patch (degree 1 × 1): corners S00, S10, S01, S11 at the knot range's
// corners, Sc at its centre; e1 = S10 − S00, e2 = S01 − S00 span a
// parallelogram whose Gram determinant D = |e1|²|e2|² − (e1·e2)² must exceed
// 1e-6. Extrusion: profile C (rational) swept along d; the profile parameter
// τ0 of p0 is fixed along the whole segment and the sweep parameter follows
// the projection on d. Revolution: the angular coordinate is v when the
// placement's orientation is set, u otherwise.
#include "kernel/geometry/parameter_boundary.hpp"

#include <array>
#include <cmath>
#include <numbers>
#include <utility>
#include <variant>

#include "kernel/geometry/analytic_surface.hpp"
#include "kernel/geometry/closed_form_inversion.hpp"
#include "kernel/geometry/curve_inversion.hpp"
#include "kernel/geometry/exact_point.hpp"
#include "kernel/geometry/nurbs_forms.hpp"
#include "kernel/geometry/pcurve_coincidence.hpp"
#include "kernel/geometry/tolerances.hpp"

namespace vantorel::kernel::geometry {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr std::size_t kRevolutionTrials = 30;

bool uv_match(const Point2& a, const Point2& b) {
  return std::abs(a.x - b.x) <= kParameterTolerance && std::abs(a.y - b.y) <= kParameterTolerance;
}

Point2 uv_mean(const Point2& a, const Point2& b) { return {(a.x + b.x) / 2.0, (a.y + b.y) / 2.0}; }

Point3 segment_point(const Line<Point3>& line, double t) { return line.p0 + (line.p1 - line.p0) * t; }

ParameterCurve answer(const Point2& start, const Point2& end, const Surface& surface) {
  return ParameterCurve(UvCurve(Line<Point2>{start, end}), surface);
}

// The three test points inverted by `invert`, accepted when the middle lies
// halfway between the ends in (u, v).
template <class Invert>
std::optional<std::pair<Point2, Point2>> straight_image(const Line<Point3>& line, Invert&& invert) {
  const std::optional<Point2> start = invert(segment_point(line, 0.0));
  if (!start) return std::nullopt;
  const std::optional<Point2> middle = invert(segment_point(line, 0.5));
  if (!middle) return std::nullopt;
  const std::optional<Point2> end = invert(segment_point(line, 1.0));
  if (!end) return std::nullopt;
  if (!uv_match(*middle, uv_mean(*start, *end))) return std::nullopt;
  return std::pair{*start, *end};
}

// ------------------------------------------------------------------ plane

std::optional<std::pair<Point2, Point2>> plane_image(const Line<Point3>& line, const Plane& plane) {
  const Vector3 a = plane.p - plane.o, b = plane.q - plane.o;
  const Vector3 n = core::normalize(core::cross(a, b));
  // A degenerate plane has a NaN normal, and NaN fails every comparison.
  if (!(std::abs(core::dot(n, line.p0 - plane.o)) <= kPointTolerance)) return std::nullopt;
  if (!(std::abs(core::dot(n, line.p1 - plane.o)) <= kPointTolerance)) return std::nullopt;
  const std::optional<core::Matrix3> inverse = core::Matrix3::from_cols(a, b, n).inverse();
  if (!inverse) return std::nullopt;
  const auto parameters = [&](const Point3& p) {
    const Vector3 uvw = *inverse * (p - plane.o);
    return Point2(uvw.x, uvw.y);
  };
  const Point2 start = parameters(line.p0), end = parameters(line.p1);
  const Point2 mean = uv_mean(start, end);
  const Point3 on_plane = plane.o + a * mean.x + b * mean.y;
  const Point3 middle = Point3::from_vec((line.p0.to_vec() + line.p1.to_vec()) / 2.0);
  if (!points_match(on_plane, middle)) return std::nullopt;
  return std::pair{start, end};
}

// ------------------------------------------------------------- flat patch

struct KnotRectangle {
  double u0, u1, v0, v1;
};

// Degree 1 in both directions: n + 2 knots for n control points.
template <class Spline>
std::optional<KnotRectangle> bilinear_rectangle(const Spline& s) {
  const std::size_t n_u = s.n_u(), n_v = s.n_v();
  if (n_u == 0 || n_v == 0) return std::nullopt;
  const KnotVec& ku = s.u_knot_vec();
  const KnotVec& kv = s.v_knot_vec();
  if (ku.len() != n_u + 2 || kv.len() != n_v + 2) return std::nullopt;
  return KnotRectangle{ku[1], ku[n_u], kv[1], kv[n_v]};
}

// The parallelogram frame of a flat patch whose points `at(u, v)` gives.
template <class PointAt>
std::optional<ParallelogramFrame> parallelogram_frame(const KnotRectangle& r, PointAt&& at) {
  const Point3 s00 = at(r.u0, r.v0), s10 = at(r.u1, r.v0), s01 = at(r.u0, r.v1);
  const Point3 s11 = at(r.u1, r.v1), sc = at((r.u0 + r.u1) / 2.0, (r.v0 + r.v1) / 2.0);
  const Vector3 e1 = s10 - s00, e2 = s01 - s00;
  if (!points_match(s11, s10 + e2)) return std::nullopt;
  if (!points_match(sc, s00 + (e1 + e2) / 2.0)) return std::nullopt;
  ParallelogramFrame frame =
      ParallelogramFrame::from_edges(s00, e1, e2, {r.u0, r.u1}, {r.v0, r.v1});
  if (!(std::abs(frame.det) > kAreaTolerance)) return std::nullopt;
  return frame;
}

std::optional<std::pair<Point2, Point2>> bspline_patch_image(const Line<Point3>& line,
                                                             const BsplineSurface<Point3>& s) {
  const std::optional<KnotRectangle> r = bilinear_rectangle(s);
  if (!r) return std::nullopt;
  const auto frame = parallelogram_frame(*r, [&](double u, double v) {
    return Point3::from_vec(s.evaluate_derivative(0, 0, u, v));
  });
  if (!frame) return std::nullopt;
  return straight_image(line, [&](const Point3& p) { return planar_patch_parameter(*frame, s, p); });
}

std::optional<std::pair<Point2, Point2>> nurbs_patch_image(const Line<Point3>& line,
                                                           const NurbsSurface& s) {
  const std::optional<KnotRectangle> r = bilinear_rectangle(s);
  if (!r) return std::nullopt;
  const auto frame = parallelogram_frame(*r, [&](double u, double v) { return s.evaluate(u, v); });
  if (!frame) return std::nullopt;
  return straight_image(line, [&](const Point3& p) {
    return parallelogram_surface_point_parameter(*frame, s, p);
  });
}

// -------------------------------------------------------------- extrusion

std::optional<std::pair<Point2, Point2>> extrusion_image(const Line<Point3>& line,
                                                         const NurbsSurface& s) {
  const std::optional<AnalyticSurface> form = analytic_surface_from_nurbs(s);
  const Extrusion* extrusion = form ? std::get_if<Extrusion>(&*form) : nullptr;
  if (extrusion == nullptr) return std::nullopt;
  const Vector3 d = extrusion->vector, along = line.p1 - line.p0;
  const double dd = core::magnitude2(d), aa = core::magnitude2(along);
  if (!(dd > kShortLength2) || !(aa > kShortLength2)) return std::nullopt;
  if (!(core::magnitude2(core::cross(along, d)) <= kParallelSine2 * dd * aa)) return std::nullopt;

  const NurbsCurve<Vector4>& profile = extrusion->curve;
  const auto [c0, c1] = extrusion->curve_range;
  const auto locate = [&](const Point3& p) {
    return search_nearest_parameter(profile, p, nearest_parameter_presearch(profile, p, c0, c1));
  };
  const std::optional<double> tau0 = locate(line.p0);
  if (!tau0) return std::nullopt;
  std::optional<double> tau1 = search_nearest_parameter(profile, line.p1, *tau0);
  if (!tau1) tau1 = locate(line.p1);
  if (!tau1) return std::nullopt;
  if (!(std::abs(*tau1 - *tau0) <= kParameterTolerance * std::max(1.0, std::abs(c1 - c0))))
    return std::nullopt;

  SweepFrame frame;
  frame.origin = profile.evaluate(*tau0);
  frame.direction = d;
  frame.direction_length2 = dd;
  frame.swapped = extrusion->swapped;
  frame.orientation = extrusion->orientation;
  frame.sweep_start = extrusion->sweep_range.first;
  frame.sweep_end = extrusion->sweep_range.second;
  frame.fixed = *tau0;
  return straight_image(line, [&](const Point3& p) {
    return extruded_surface_point_parameter(frame, s, p);
  });
}

// ------------------------------------------------------------- revolution

double& angle_of(const RevolutedCurve& rev, Point2& uv) { return rev.orientation ? uv.y : uv.x; }

// Three samples located on the revolution and a straight (u, v) line
// through two of them that reproduces all three.
std::optional<std::pair<Point2, Point2>> revolution_sample_image(const Line<Point3>& line,
                                                                 const RevolutedCurve& rev) {
  constexpr std::array<double, 3> kFractions = {0.0, 0.5, 1.0};
  std::array<RevolutionSample, 3> samples{};
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const Point3 p = segment_point(line, kFractions[i]);
    const std::optional<Point2> hint = i == 0 ? std::nullopt : std::optional(samples[i - 1].uv);
    std::optional<Point2> uv = revolution_find_parameter(rev, p, hint, kRevolutionTrials);
    if (!uv && hint) uv = revolution_find_parameter(rev, p, std::nullopt, kRevolutionTrials);
    if (!uv) return std::nullopt;
    if (i > 0) {
      Point2 previous = samples[i - 1].uv;
      double& angle = angle_of(rev, *uv);
      angle += std::round((angle_of(rev, previous) - angle) / kTwoPi) * kTwoPi;
    }
    samples[i] = RevolutionSample{p, *uv};
  }
  constexpr std::array<std::pair<std::size_t, std::size_t>, 3> kPairs = {{{0, 1}, {0, 2}, {1, 2}}};
  for (const auto& [i, j] : kPairs) {
    const std::optional<UvCurve> fit =
        uv_line_through_samples(samples, rev, samples[i].uv, samples[j].uv);
    if (!fit) continue;
    const auto& fitted = std::get<Line<Point2>>(fit->kind);
    return std::pair{fitted.p0, fitted.p1};
  }
  return std::nullopt;
}

// The boundary of the exact rational form that holds the segment, checked on
// the revolution itself; only the first boundary holding it is tried.
std::optional<std::pair<Point2, Point2>> revolution_boundary_image(const Line<Point3>& line,
                                                                   const RevolutedCurve& rev) {
  const std::optional<NurbsSurface> form = revolution_to_nurbs_surface(rev);
  if (!form) return std::nullopt;
  const ParameterBounds bounds = rev.entity.curve.parameter_bounds();
  if (!bounds.first.is_bounded() || !bounds.second.is_bounded()) return std::nullopt;
  if (form->n_u() == 0 || form->n_v() == 0) return std::nullopt;
  const double c0 = bounds.first.value, c1 = bounds.second.value;
  const bool o = rev.orientation;

  std::optional<std::pair<Point2, Point2>> candidate;
  if (const auto span = segment_span_on_nurbs_curve(line, form->row_curve(0))) {
    const double u = o ? c0 : 0.0;
    candidate = std::pair{Point2(u, span->first), Point2(u, span->second)};
  } else if (const auto last_row = segment_span_on_nurbs_curve(line, form->row_curve(form->n_u() - 1))) {
    const double u = o ? c1 : kTwoPi;
    candidate = std::pair{Point2(u, last_row->first), Point2(u, last_row->second)};
  } else if (const auto column = segment_span_on_nurbs_curve(line, form->column_curve(0))) {
    const double v = o ? 0.0 : c0;
    candidate = std::pair{Point2(column->first, v), Point2(column->second, v)};
  } else if (const auto last_column =
                 segment_span_on_nurbs_curve(line, form->column_curve(form->n_v() - 1))) {
    const double v = o ? kTwoPi : c1;
    candidate = std::pair{Point2(last_column->first, v), Point2(last_column->second, v)};
  }
  if (!candidate) return std::nullopt;

  const auto [start, end] = *candidate;
  if (!points_match(revolution_surface_point(rev, start), line.p0)) return std::nullopt;
  if (!points_match(revolution_surface_point(rev, end), line.p1)) return std::nullopt;
  if (!line_contains_point(line, revolution_surface_point(rev, uv_mean(start, end))))
    return std::nullopt;
  return candidate;
}

}  // namespace

std::optional<ParameterCurve> line_parameter_boundary(const Line<Point3>& line,
                                                      const Surface& surface) {
  std::optional<std::pair<Point2, Point2>> image;
  if (const auto* plane = std::get_if<Plane>(&surface.kind)) {
    image = plane_image(line, *plane);
  } else if (const auto* bspline = std::get_if<BsplineSurface<Point3>>(&surface.kind)) {
    image = bspline_patch_image(line, *bspline);
  } else if (const auto* nurbs = std::get_if<NurbsSurface>(&surface.kind)) {
    image = extrusion_image(line, *nurbs);
    if (!image) image = nurbs_patch_image(line, *nurbs);
  } else if (const auto* rev = std::get_if<RevolutedCurve>(&surface.kind)) {
    image = revolution_sample_image(line, *rev);
    if (!image) image = revolution_boundary_image(line, *rev);
  }
  if (!image) return std::nullopt;
  return answer(image->first, image->second, surface);
}

}  // namespace vantorel::kernel::geometry
