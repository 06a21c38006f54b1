// Straight parameter curves.
//
// Notation: C is the 3-D curve with range [t_s, t_e]; S the target surface
// with u range [u_s, u_e] and v range [v_s, v_e]. A boundary match on row i
// (the iso-curve u = u_i, parametrised by v) gives the span (s0, s1): the
// row's parameters of C(t_s) and C(t_e), hence the line (u_i, s0) → (u_i, s1);
// a column match at v = v_j gives (s0, v_j) → (s1, v_j). On a surface of
// revolution the rows and columns are those of its NURBS form N, whose angle
// direction runs over [0, 1] by the rational circle's parameter, so its spans
// are only candidates, checked on the revolution at both ends and in the
// middle. The sample method locates C at five parameters on the revolution
// (the angle of each sample turned by whole turns toward its predecessor)
// and tries the lines through the ten pairs of samples.
#include "kernel/geometry/straight_pcurve.hpp"

#include <array>
#include <cmath>
#include <numbers>
#include <utility>
#include <variant>

#include "kernel/geometry/curve_inversion.hpp"
#include "kernel/geometry/exact_point.hpp"
#include "kernel/geometry/identity_hash.hpp"
#include "kernel/geometry/nurbs_forms.hpp"
#include "kernel/geometry/pcurve_coincidence.hpp"
#include "kernel/geometry/straight_pcurve_memo_impl.hpp"
#include "kernel/geometry/tolerances.hpp"

namespace vantorel::kernel::geometry {
namespace {

using straight_pcurve_detail::MemoKey;
using straight_pcurve_detail::StraightPcurveMemo;

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr std::size_t kSampleTrials = 30;

struct ParameterRanges {
  double u_s, u_e, v_s, v_e;
};

bool uv_ends_match(const Point2& a, const Point2& b) {
  return std::abs(a.x - b.x) <= kParameterTolerance && std::abs(a.y - b.y) <= kParameterTolerance;
}

// The first of row 0, last row, column 0, last column on which the curve
// lies, as a line with distinct ends. `row(i)` and `column(j)` build the
// boundary curves; `span(boundary)` is the five-sample span test.
template <class Row, class Column, class Span>
std::optional<Line<Point2>> match_boundaries(std::size_t n_u, std::size_t n_v,
                                             const ParameterRanges& r, Row&& row, Column&& column,
                                             Span&& span) {
  if (n_u == 0 || n_v == 0) return std::nullopt;
  const auto accept = [](const Point2& a, const Point2& b) -> std::optional<Line<Point2>> {
    if (uv_ends_match(a, b)) return std::nullopt;
    return Line<Point2>{a, b};
  };
  const std::array<std::pair<std::size_t, double>, 2> rows = {{{0, r.u_s}, {n_u - 1, r.u_e}}};
  for (const auto& [i, u] : rows) {
    if (const auto s = span(row(i)))
      if (auto line = accept({u, s->first}, {u, s->second})) return line;
  }
  const std::array<std::pair<std::size_t, double>, 2> columns = {{{0, r.v_s}, {n_v - 1, r.v_e}}};
  for (const auto& [j, v] : columns) {
    if (const auto s = span(column(j)))
      if (auto line = accept({s->first, v}, {s->second, v})) return line;
  }
  return std::nullopt;
}

ParameterCurve on_copy_of(const Line<Point2>& line, const Surface& surface) {
  return ParameterCurve(UvCurve(line), surface);
}

// ----------------------------------------------------- the two curve kinds

// What the revolution case needs of the 3-D curve, for each curve kind.
struct BsplineEdge {
  const BsplineCurve<Point3>& curve;

  std::pair<double, double> range() const { return curve_span_range(curve); }
  Point3 point(double t) const { return curve.evaluate(t); }
  std::optional<CurveSpan> span_on(const NurbsCurve<Vector4>& boundary) const {
    return bspline_curve_span_on_nurbs_curve(curve, boundary);
  }
  bool contains(const Point3& p) const {
    const auto [a, b] = range();
    return bspline_curve_passes_through(curve, p, nearest_parameter_presearch(curve, p, a, b));
  }
};

struct NurbsEdge {
  const NurbsCurve<Vector4>& curve;

  std::pair<double, double> range() const { return curve_span_range(curve); }
  Point3 point(double t) const { return curve.evaluate(t); }
  std::optional<CurveSpan> span_on(const NurbsCurve<Vector4>& boundary) const {
    return range_on_curve(curve, boundary);
  }
  bool contains(const Point3& p) const {
    const auto [a, b] = range();
    return search_parameter(curve, p, nearest_parameter_presearch(curve, p, a, b)).has_value();
  }
};

// ------------------------------------------------------ surface of revolution

// A boundary candidate of the NURBS form, checked on the revolution itself.
template <class Edge>
std::optional<Line<Point2>> revolution_boundary_line(const Edge& edge, const RevolutedCurve& rev) {
  const std::optional<NurbsSurface> form = revolution_to_nurbs_surface(rev);
  if (!form) return std::nullopt;
  const ParameterBounds bounds = rev.entity.curve.parameter_bounds();
  const double lo = bounds.first.value, hi = bounds.second.value;
  const ParameterRanges r =
      rev.orientation ? ParameterRanges{lo, hi, 0.0, kTwoPi} : ParameterRanges{0.0, kTwoPi, lo, hi};
  const std::optional<Line<Point2>> line = match_boundaries(
      form->n_u(), form->n_v(), r, [&](std::size_t i) { return form->row_curve(i); },
      [&](std::size_t j) { return form->column_curve(j); },
      [&](const NurbsCurve<Vector4>& boundary) { return edge.span_on(boundary); });
  if (!line) return std::nullopt;

  const auto [ts, te] = edge.range();
  const Point2 a = line->p0, b = line->p1;
  if (!points_match(revolution_surface_point(rev, a), edge.point(ts))) return std::nullopt;
  if (!points_match(revolution_surface_point(rev, b), edge.point(te))) return std::nullopt;
  const Point2 middle((b.x - a.x) * 0.5 + a.x, (b.y - a.y) * 0.5 + a.y);
  if (!edge.contains(revolution_surface_point(rev, middle))) return std::nullopt;
  return line;
}

// Five samples located on the revolution, then the lines through their pairs.
template <class Edge>
std::optional<Line<Point2>> revolution_sample_line(const Edge& edge, const RevolutedCurve& rev) {
  const auto [ts, te] = edge.range();
  const std::array<double, 5> parameters = {ts, (3.0 * ts + te) * 0.25, (ts + te) * 0.5,
                                            (ts + 3.0 * te) * 0.25, te};
  std::array<RevolutionSample, 5> samples{};
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const Point3 p = edge.point(parameters[i]);
    const std::optional<Point2> hint = i == 0 ? std::nullopt : std::optional(samples[i - 1].uv);
    std::optional<Point2> uv = revolution_find_parameter(rev, p, hint, kSampleTrials);
    if (!uv && hint) uv = revolution_find_parameter(rev, p, std::nullopt, kSampleTrials);
    if (!uv) return std::nullopt;
    if (i > 0) {
      double& angle = rev.orientation ? uv->y : uv->x;
      const double previous = rev.orientation ? samples[i - 1].uv.y : samples[i - 1].uv.x;
      angle += std::round((previous - angle) / kTwoPi) * kTwoPi;
    }
    samples[i] = RevolutionSample{p, *uv};
  }
  for (std::size_t i = 0; i < samples.size(); ++i) {
    for (std::size_t j = i + 1; j < samples.size(); ++j) {
      const auto line = uv_line_through_samples(samples, rev, samples[i].uv, samples[j].uv);
      if (line) return std::get<Line<Point2>>(line->kind);
    }
  }
  return std::nullopt;
}

template <class Edge>
std::optional<ParameterCurve> revolution_case(const Edge& edge, const RevolutedCurve& rev,
                                              const Surface& surface) {
  // An open profile has neither boundary rows nor a range to sample.
  const ParameterBounds bounds = rev.entity.curve.parameter_bounds();
  if (!bounds.first.is_bounded() || !bounds.second.is_bounded()) return std::nullopt;
  if (auto line = revolution_boundary_line(edge, rev)) return on_copy_of(*line, surface);
  if (auto line = revolution_sample_line(edge, rev)) return on_copy_of(*line, surface);
  return std::nullopt;
}

// ---------------------------------------------------------------- the memo

StraightPcurveMemo& thread_memo() {
  thread_local StraightPcurveMemo memo(kStraightPcurveMemoCapacity);
  return memo;
}

MemoKey memo_key(const NurbsCurve<Vector4>& curve, const RevolutedCurve& rev) {
  IdentityBytes curve_stream, surface_stream;
  write_nurbs_curve_payload(curve, curve_stream);
  write_revolution_payload(rev, surface_stream);
  MemoKey key;
  key.d1 = curve_stream.digest();
  key.d2 = surface_stream.digest();
  key.curve_stream = curve_stream.bytes();
  key.surface_stream = surface_stream.bytes();
  return key;
}

}  // namespace

std::optional<ParameterCurve> straight_pcurve_of_bspline_curve(const BsplineCurve<Point3>& curve,
                                                               const Surface& surface) {
  if (const auto* s = std::get_if<BsplineSurface<Point3>>(&surface.kind)) {
    const KnotVec& ku = s->u_knot_vec();
    const KnotVec& kv = s->v_knot_vec();
    const std::size_t n_u = s->n_u(), n_v = s->n_v();
    if (n_u == 0 || n_v == 0) return std::nullopt;
    const ParameterRanges r{ku[s->u_degree()], ku[n_u], kv[s->v_degree()], kv[n_v]};
    const auto row = [&](std::size_t i) {
      return BsplineCurve<Point3>(kv, s->control_points()[i]);
    };
    const auto column = [&](std::size_t j) {
      std::vector<Point3> points;
      points.reserve(n_u);
      for (std::size_t i = 0; i < n_u; ++i) points.push_back(s->control_point(i, j));
      return BsplineCurve<Point3>(ku, std::move(points));
    };
    const auto span = [&](const BsplineCurve<Point3>& boundary) {
      return range_on_curve(curve, boundary);
    };
    const auto line = match_boundaries(n_u, n_v, r, row, column, span);
    if (!line) return std::nullopt;
    return on_copy_of(*line, surface);
  }
  if (const auto* rev = std::get_if<RevolutedCurve>(&surface.kind))
    return revolution_case(BsplineEdge{curve}, *rev, surface);
  return std::nullopt;
}

std::optional<ParameterCurve> straight_pcurve_of_nurbs_curve(const NurbsCurve<Vector4>& curve,
                                                             const Surface& surface) {
  if (const auto* s = std::get_if<NurbsSurface>(&surface.kind)) {
    const KnotVec& ku = s->u_knot_vec();
    const KnotVec& kv = s->v_knot_vec();
    const std::size_t n_u = s->n_u(), n_v = s->n_v();
    if (n_u == 0 || n_v == 0) return std::nullopt;
    const ParameterRanges r{ku[s->u_degree()], ku[n_u], kv[s->v_degree()], kv[n_v]};
    const auto line = match_boundaries(
        n_u, n_v, r, [&](std::size_t i) { return s->row_curve(i); },
        [&](std::size_t j) { return s->column_curve(j); },
        [&](const NurbsCurve<Vector4>& boundary) { return range_on_curve(curve, boundary); });
    if (!line) return std::nullopt;
    return on_copy_of(*line, surface);
  }
  const auto* rev = std::get_if<RevolutedCurve>(&surface.kind);
  if (rev == nullptr) return std::nullopt;

  MemoKey key = memo_key(curve, *rev);
  if (const std::optional<ParameterCurve>* stored = thread_memo().find(key)) return *stored;
  std::optional<ParameterCurve> outcome = revolution_case(NurbsEdge{curve}, *rev, surface);
  thread_memo().store(std::move(key), outcome);
  return outcome;
}

std::size_t straight_pcurve_memo_size() { return thread_memo().size(); }

}  // namespace vantorel::kernel::geometry
