// Projection of model curves into a surface's (u, v) domain.
//
// Notation: C is the curve, S the surface, [t0, t1] C's range (its domain
// knot[p] … knot[n], for both spline forms).
// Boundary test: the four iso-curves of S's control grid (row 0, row
// n_u − 1, column 0, column n_v − 1) over u0 = ku[p_u], u1 = ku[n_u],
// v0 = kv[p_v], v1 = kv[n_v]; C matches a candidate K over [s0, s1] when
// C(t0 + w(t1 − t0)) and K(s0 + w(s1 − s0)) agree within 1e-6 per coordinate
// for w = 0, ¼, ½, ¾, 1 (forward), or with K at s0 + (1 − w)(s1 − s0)
// (reversed). Sampled projection: the chain hands every sample the previous
// sample's answer (in the domain or not) as its hint; a break in the chain
// makes every sample start afresh.
#include "kernel/geometry/curve_domain_projection.hpp"

#include <array>
#include <string>
#include <utility>
#include <variant>

#include "base/trace.hpp"
#include "kernel/core/overloaded.hpp"
#include "kernel/geometry/curve_domain_projection_impl.hpp"
#include "kernel/geometry/parameter_boundary.hpp"
#include "kernel/geometry/pcurve_coincidence.hpp"
#include "kernel/geometry/straight_pcurve.hpp"
#include "kernel/traits/curve_division.hpp"
#include "kernel/traits/model_curve_division.hpp"

namespace vantorel::kernel::geometry {

using UvPoints = std::vector<Point2>;

namespace {

using curve_domain_projection_detail::ProjectionContext;

using core::Overloaded;

// ------------------------------------------------------------ boundary test

template <class Spline>
struct IsoCandidate {
  Spline curve;
  // These are the ends in the candidate's own direction; a reversed match gives them out swapped.
  Point2 start, end;
};

// Tells whether the two curves pass the same points at the same fractions of their ranges. A curve
// with the boundary's shape but another pace along it does not match and goes on to sampling.
template <class Spline>
bool follows(const Spline& curve, const Spline& candidate, bool reversed) {
  // Each range is scaled to [0, 1], so knot vectors that differ by a shift or a scale still
  // compare: with the curve over [0, 1] and the candidate over [2, 6], w = 0.25 compares parameter
  // 0.25 with 3, or with 5 when reversed.
  const auto [t0, t1] = curve_span_range(curve);
  const auto [s0, s1] = curve_span_range(candidate);
  for (double w : {0.0, 0.25, 0.5, 0.75, 1.0}) {
    const double along = reversed ? 1.0 - w : w;
    if (!points_match(curve.evaluate(t0 + w * (t1 - t0)), candidate.evaluate(s0 + along * (s1 - s0))))
      return false;
  }
  return true;
}

template <class Spline>
std::optional<UvPoints> first_matching_candidate(const Spline& curve,
                                                 const std::vector<IsoCandidate<Spline>>& candidates) {
  // The first match wins, forward before reversed, so the order of the candidates settles which
  // edge is answered when several fit. An edge of the grid is straight in (u, v), so its two ends
  // are the whole polyline.
  for (const IsoCandidate<Spline>& candidate : candidates) {
    if (follows(curve, candidate.curve, false)) return UvPoints{candidate.start, candidate.end};
    if (follows(curve, candidate.curve, true)) return UvPoints{candidate.end, candidate.start};
  }
  return std::nullopt;
}

struct GridRange {
  double u0, u1, v0, v1;
};

// The knot range of a grid of n_u rows of n_v points; nothing when a knot
// vector is too short to have one (such a grid has no boundary to test).
std::optional<GridRange> grid_range(const KnotVec& ku, const KnotVec& kv, std::size_t n_u,
                                    std::size_t n_v) {
  // Lengths are unsigned, so this test must come before the subtractions below, which could wrap
  // otherwise. len − n − 1 is the degree: three points over six knots give index 2 for the start
  // and 3 for the end.
  if (ku.len() < n_u + 1 || kv.len() < n_v + 1) return std::nullopt;
  return GridRange{ku[ku.len() - n_u - 1], ku[n_u], kv[kv.len() - n_v - 1], kv[n_v]};
}

// Rows 0 and n_u − 1, then columns 0 and n_v − 1, with their (u, v) ends.
template <class Spline, class Row, class Column>
std::vector<IsoCandidate<Spline>> boundary_candidates(const GridRange& r, std::size_t n_u,
                                                      std::size_t n_v, Row&& row, Column&& column) {
  std::vector<IsoCandidate<Spline>> out;
  // A column that a ragged grid cannot supply arrives empty and is left out; the other edges are
  // still tested.
  const auto add = [&](std::optional<Spline> curve, Point2 start, Point2 end) {
    if (curve) out.push_back({std::move(*curve), start, end});
  };
  // A row holds u fixed and runs along v, a column the other way round. n_v − 1 is unsigned and
  // needs at least one column, which project ensures before it calls boundary_match.
  add(row(0), {r.u0, r.v0}, {r.u0, r.v1});
  add(row(n_u - 1), {r.u1, r.v0}, {r.u1, r.v1});
  add(column(0), {r.u0, r.v0}, {r.u1, r.v0});
  add(column(n_v - 1), {r.u0, r.v1}, {r.u1, r.v1});
  return out;
}

std::optional<UvPoints> boundary_match(const BsplineCurve<Point3>& curve,
                                       const BsplineSurface<Point3>& s) {
  const std::size_t n_u = s.n_u(), n_v = s.n_v();
  const auto range = grid_range(s.u_knot_vec(), s.v_knot_vec(), n_u, n_v);
  if (!range) return std::nullopt;
  const auto& grid = s.control_points();
  const auto row = [&](std::size_t i) -> std::optional<BsplineCurve<Point3>> {
    return BsplineCurve<Point3>::new_unchecked(s.v_knot_vec(), grid[i]);
  };
  const auto column = [&](std::size_t j) -> std::optional<BsplineCurve<Point3>> {
    std::vector<Point3> points;
    points.reserve(n_u);
    for (const auto& r : grid) {
      if (j >= r.size()) return std::nullopt;  // a ragged grid has no such column
      points.push_back(r[j]);
    }
    return BsplineCurve<Point3>::new_unchecked(s.u_knot_vec(), std::move(points));
  };
  return first_matching_candidate(
      curve, boundary_candidates<BsplineCurve<Point3>>(*range, n_u, n_v, row, column));
}

std::optional<UvPoints> boundary_match(const NurbsCurve<Vector4>& curve, const NurbsSurface& s) {
  const std::size_t n_u = s.n_u(), n_v = s.n_v();
  const auto range = grid_range(s.u_knot_vec(), s.v_knot_vec(), n_u, n_v);
  if (!range) return std::nullopt;
  const auto row = [&](std::size_t i) -> std::optional<NurbsCurve<Vector4>> {
    return s.row_curve(i);
  };
  const auto column = [&](std::size_t j) -> std::optional<NurbsCurve<Vector4>> {
    for (const auto& r : s.control_points())
      if (j >= r.size()) return std::nullopt;
    return s.column_curve(j);
  };
  return first_matching_candidate(
      curve, boundary_candidates<NurbsCurve<Vector4>>(*range, n_u, n_v, row, column));
}

// -------------------------------------------------------- sampled projection

// The trace line of one sampled projection, without its line end.
std::string trace_text(std::size_t samples, std::optional<std::span<const Point2>> points,
                       const Surface& surface, const ProjectionDomain& domain,
                       const ProjectionChainStats& stats) {
  // A failed projection has no points and is written with a count of 0. The line end is cut
  // because the sinks take a line without one.
  std::string line = projection_chain_trace_line(samples, points, points ? points->size() : 0,
                                                 surface, domain, stats);
  if (!line.empty() && line.back() == '\n') line.pop_back();
  return line;
}

void emit_trace(const ProjectionContext& context, std::size_t samples,
                const std::optional<UvPoints>& answer, const Surface& surface,
                const ProjectionDomain& domain) {
  // The test of trace matters on its own: calling an empty std::function throws
  // std::bad_function_call.
  if (context.stats == nullptr || !context.trace) return;
  std::optional<std::span<const Point2>> points;
  if (answer) points = std::span<const Point2>(*answer);
  context.trace(trace_text(samples, points, surface, domain, *context.stats));
}

// Every sample projected in order, each with the hint `next_hint` makes of
// the previous answer; nothing at the first sample without an answer.
template <class NextHint>
std::optional<UvPoints> project_all(std::span<const Point3> samples, const Surface& surface,
                                    const ProjectionDomain& domain,
                                    const ProjectionContext& context, NextHint&& next_hint) {
  UvPoints out;
  out.reserve(samples.size());
  // The hint is empty for the first sample in either pass. A failure drops the points already
  // found, so the caller gets one point per sample or nothing.
  std::optional<Point2> hint;
  for (const Point3& sample : samples) {
    const std::optional<Point2> uv = context.project_point(surface, sample, hint, domain);
    if (!uv) return std::nullopt;
    out.push_back(*uv);
    hint = next_hint(*uv);
  }
  return out;
}

std::optional<UvPoints> project_samples(std::span<const Point3> samples, const Surface& surface,
                                        const ProjectionContext& context) {
  const ProjectionDomain domain = projection_domain(surface);
  // The counters are cleared once here and not between the passes, so the traced numbers cover
  // both. With two samples and searches that never answer, each pass stops at its first sample and
  // the line reads none=2.
  if (context.stats != nullptr) *context.stats = ProjectionChainStats{};
  std::optional<UvPoints> answer = project_all(
      samples, surface, domain, context, [](const Point2& uv) { return std::optional(uv); });
  // The second pass starts over from the first sample, since the chain's points were dropped. An
  // empty list of samples gives an empty polyline in the first pass, which counts as an answer and
  // is not retried.
  if (!answer) {
    answer = project_all(samples, surface, domain, context,
                         [](const Point2&) { return std::optional<Point2>(); });
  }
  emit_trace(context, samples.size(), answer, surface, domain);
  return answer;
}

// ------------------------------------------------------------------ kinds

std::optional<UvPoints> polyline_of(const std::optional<ParameterCurve>& exact, double tol) {
  if (!exact) return std::nullopt;
  return uv_polyline(*exact, tol);
}

// Declared ahead because project and project_intersection call each other: an intersection curve
// may hand its leader back to project, and that leader is a Curve of any kind.
std::optional<UvPoints> project(const Curve& curve, const Surface& surface, double tol,
                                const ProjectionContext& context);

std::optional<UvPoints> project_intersection(const IntersectionCurve& ic, const Surface& surface,
                                             double tol, const ProjectionContext& context) {
  const Curve& leader = *ic.leader;
  // A stored boundary that follows the leader on the target surface is taken without asking which
  // surface it was stored for. Its result is final: when it cannot be divided, nothing else is
  // tried.
  for (const OptionalBox<ParameterCurve>* boundary : {&ic.boundary0, &ic.boundary1}) {
    if (*boundary && uv_curve_matches_curve(leader, (*boundary)->curve, surface))
      return uv_polyline(**boundary, tol);
  }
  const std::array<std::pair<const Surface*, const OptionalBox<ParameterCurve>*>, 2> sides = {
      {{&ic.surface0.get(), &ic.boundary0}, {&ic.surface1.get(), &ic.boundary1}}};
  // The first side whose surface coincides with the target decides, surface0 before surface1. Its
  // boundary is used here although it did not match the leader above; only when it is missing or
  // gives no polyline does the leader go through project, which may still find an exact answer.
  for (const auto& [own, boundary] : sides) {
    if (!surfaces_coincide(*own, surface)) continue;
    if (*boundary) {
      if (auto points = uv_polyline(**boundary, tol)) return points;
    }
    return project(leader, surface, tol, context);
  }
  // On a third surface the leader is divided into space points directly rather than passed to
  // project: a leader that is a parameter curve of another surface would get no answer there,
  // while its points can still be projected.
  const auto [t0, t1] = leader.parameter_range();
  return project_samples(traits::model_curve_division(leader, t0, t1, tol).points, surface, context);
}

std::optional<UvPoints> project(const Curve& curve, const Surface& surface, double tol,
                                const ProjectionContext& context) {
  return std::visit(
      Overloaded{
          [&](const Line<Point3>& line) -> std::optional<UvPoints> {
            if (auto points = polyline_of(line_parameter_boundary(line, surface), tol)) return points;
            return project_samples(traits::line_division(line, 0.0, 1.0).points, surface, context);
          },
          [&](const BsplineCurve<Point3>& c) -> std::optional<UvPoints> {
            if (auto points = polyline_of(straight_pcurve_of_bspline_curve(c, surface), tol))
              return points;
            // Boundary curves are compared only within the same spline kind, so a NURBS curve on a
            // B-spline surface goes to sampling once the straight test has failed. The n_v() test
            // keeps the last column's index from wrapping.
            if (const auto* s = std::get_if<BsplineSurface<Point3>>(&surface.kind);
                s != nullptr && s->n_v() > 0) {
              if (auto points = boundary_match(c, *s)) return points;
            }
            const auto [t0, t1] = curve_span_range(c);
            return project_samples(traits::parameter_division(c, t0, t1, tol).points, surface,
                                   context);
          },
          [&](const NurbsCurve<Vector4>& c) -> std::optional<UvPoints> {
            if (auto points = polyline_of(straight_pcurve_of_nurbs_curve(c, surface), tol))
              return points;
            if (const auto* s = std::get_if<NurbsSurface>(&surface.kind);
                s != nullptr && s->n_v() > 0) {
              if (auto points = boundary_match(c, *s)) return points;
            }
            const auto [t0, t1] = curve_span_range(c);
            return project_samples(traits::parameter_division(c, t0, t1, tol).points, surface,
                                   context);
          },
          [&](const ParameterCurve& pc) -> std::optional<UvPoints> {
            // A parameter curve of another surface is never sampled.
            if (!surfaces_coincide(*pc.surface, surface)) return std::nullopt;
            return uv_polyline(pc, tol);
          },
          [&](const IntersectionCurve& ic) {
            return project_intersection(ic, surface, tol, context);
          },
      },
      curve.kind);
}

ProjectionContext model_context() {
  // The statistics belong to the calling thread, so a context is built for each call and used on
  // the thread that made it. A null pointer turns off both the reset and the trace.
  return {&project_to_domain_nearest_first,
          projection_debug_enabled() ? &projection_chain_stats() : nullptr,
          [](std::string_view line) { base::trace_line(line); }};
}

}  // namespace

namespace curve_domain_projection_detail {

std::optional<std::vector<Point2>> project_curve_to_domain(const Curve& curve,
                                                           const Surface& surface, double tol,
                                                           const ProjectionContext& context) {
  return project(curve, surface, tol, context);
}

}  // namespace curve_domain_projection_detail

std::optional<std::vector<Point2>> project_curve_to_domain(const Curve& curve,
                                                           const Surface& surface, double tol) {
  return project(curve, surface, tol, model_context());
}

std::optional<CurveDomainProjection> project_curve_to_domain_report(const Curve& curve,
                                                                    const Surface& surface,
                                                                    double tol) {
  std::optional<UvPoints> points = project_curve_to_domain(curve, surface, tol);
  if (!points) return std::nullopt;
  const ProjectionDomain domain = projection_domain(surface);
  CurveDomainProjection out{std::move(*points), 0};
  // points was moved from above, so the count runs over out.points. On a [0, 1]² patch, a polyline
  // from (−1, 0.5) to (−0.5, 0.5) counts 2.
  for (const Point2& uv : out.points)
    if (!domain_contains(domain, uv)) ++out.outside_domain;
  return out;
}

std::optional<std::vector<Point2>> uv_polyline(const ParameterCurve& curve, double tol) {
  const UvCurve& uv = curve.curve;
  if (const auto* line = std::get_if<Line<Point2>>(&uv.kind)) return UvPoints{line->p0, line->p1};
  // This check follows the line case, which accepts any tolerance, and precedes the visit, so a
  // tolerance below 1e-6 also stops a polyline, whose division takes none, even an empty one.
  if (!traits::division_tolerance_ok(tol)) traits::panic_division_tolerance();
  const auto [t0, t1] = uv.parameter_range();
  return std::visit(
      Overloaded{
          [](const Line<Point2>& line) -> std::optional<UvPoints> {
            // Lines have already returned above; std::visit still needs a case for every kind.
            return UvPoints{line.p0, line.p1};
          },
          [&](const Polyline<Point2>& polyline) -> std::optional<UvPoints> {
            if (polyline.points.empty()) return std::nullopt;
            return traits::polyline_division(polyline, t0, t1).points;
          },
          [&](const UvConic& conic) -> std::optional<UvPoints> {
            // The division of a placed conic can report failure, which is passed on as no
            // polyline; project_intersection may then turn to the leader.
            auto division = traits::try_placed_conic_division(conic, t0, t1, tol);
            if (!division) return std::nullopt;
            return std::move(division->points);
          },
          [&](const BsplineCurve<Point2>& c) -> std::optional<UvPoints> {
            return traits::parameter_division(c, t0, t1, tol).points;
          },
          [&](const NurbsCurve<Vector3>& c) -> std::optional<UvPoints> {
            return traits::parameter_division(c, t0, t1, tol).points;
          },
      },
      uv.kind);
}

// Reads the thread's counters as they stand, so it must be called before the next sampled
// projection clears them in project_samples.
void write_projection_trace(std::size_t samples, std::optional<std::span<const Point2>> points,
                            const Surface& surface, const ProjectionDomain& domain) {
  if (!projection_debug_enabled()) return;
  base::trace_line(trace_text(samples, points, surface, domain, projection_chain_stats()));
}

}  // namespace vantorel::kernel::geometry
