/*
 * Projects the chained boundary points of a face's wire onto its surface as a (u, v) polyline. The
 * edge polylines are first joined into WirePoints; project_wire_points then walks that chain up to
 * three times, from different starts, until one walk succeeds. Seeds for the later walks come from
 * searching single points without a hint and keeping the one with the largest derivatives. The
 * winning polyline passes through unwrapping, whole-turn shifting and closing, in that order,
 * since each step relies on the one before. For model surfaces a cache lookup stands in front of
 * the walk and a store behind it.
 */
#include "kernel/meshing/wire_projection.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "base/total_order.hpp"
#include "base/trace.hpp"
#include "kernel/mesh/face_label.hpp"
#include "kernel/meshing/edge_polyline.hpp"
#include "kernel/meshing/face_mesh_cache.hpp"
#include "kernel/meshing/mesh_trace.hpp"
#include "kernel/meshing/tolerances.hpp"

namespace vantorel::kernel::meshing {
namespace {

// The test is absolute and per component. A NaN component fails its comparison, so such a
// derivative does not count as vanishing.
bool vanishes(const Vector3& v) {
  return std::abs(v.x) <= kZeroDerivative && std::abs(v.y) <= kZeroDerivative &&
         std::abs(v.z) <= kZeroDerivative;
}

template <BoundaryProjectionSurface S>
std::optional<Polyline> walk_boundary_points(const S& surface, std::span<const Point3> points,
                                             std::size_t start, std::optional<Point2> seed,
                                             double tolerance, std::string_view label,
                                             const BoundaryPointSearch& search,
                                             bool predicted_starts) {
  // The attempts differ only in start, seed and label; the points, tolerance, search and surface
  // data are the same for each. The head attempt passes no seed, the others the wrapped pair of
  // their candidate.
  BoundaryPass pass;
  pass.points = points;
  pass.start = start;
  pass.first_hint = seed;
  pass.tolerance = tolerance;
  pass.closed = closed_parameter_ranges(surface);
  pass.attempt = std::string(label);
  pass.search = search;
  pass.wrap = pass_wrap(surface);
  pass.predicted_starts = predicted_starts;
  return project_boundary_loop(surface, pass);
}

// The best candidate among `positions`: a later one replaces the held one
// unless the held score is greater (total order), so ties go to the later.
template <BoundaryProjectionSurface S, class Positions>
std::optional<SeedCandidate> best_candidate(const S& surface, const BoundaryPointSearch& search,
                                            std::span<const Point3> points,
                                            const Positions& positions) {
  // Candidates that cannot be evaluated are skipped, so an empty list of positions, or one where
  // no search succeeds, gives none and the caller's attempt is not made.
  std::optional<SeedCandidate> best;
  for (std::size_t position : positions) {
    const std::optional<SeedCandidate> c =
        evaluate_seed_candidate(surface, search, points, position);
    if (c && (!best || !base::total_order_less(c->score, best->score))) best = c;
  }
  return best;
}

template <BoundaryProjectionSurface S>
void shift_whole_turns(const S& surface, Polyline& polyline) {
  // Without this return the mean below would be 0/0.
  if (polyline.empty()) return;
  double mean[2] = {0.0, 0.0};
  for (const mesh::BoundaryPoint& p : polyline) {
    mean[0] += p.u;
    mean[1] += p.v;
  }
  for (double& m : mean) m /= static_cast<double>(polyline.size());
  for (int d = 0; d < 2; ++d) {
    const PeriodicInfo info = periodic_direction(surface, d);
    if (!info.periodic || !info.range) continue;
    // The number of whole turns the mean lies away from [lo, lo + 2π). With lo = 0, a mean of 7
    // gives k = 1 and every point moves down to a mean near 0.717; a mean of −1 gives k = −1 and
    // moves up to about 5.283.
    const double k = std::floor((mean[d] - info.range->lo) / kPeriod);
    // A NaN or infinite coordinate makes the mean, and so k, non-finite; shifting by it would
    // spoil the finite points too.
    if (!std::isfinite(k) || k == 0.0) continue;
    // Every point gets the same shift, so the steps between neighbours made continuous by the
    // unwrapping are kept.
    for (mesh::BoundaryPoint& p : polyline) coordinate(p, d) -= kPeriod * k;
  }
}

template <BoundaryProjectionSurface S>
void close_at_degenerate_end(const S& surface, Polyline& polyline) {
  if (polyline.empty()) return;
  const mesh::BoundaryPoint first = polyline.front(), last = polyline.back();
  // Ends that agree in both parameters are already closed; another copy would only add a segment
  // of no length.
  if (std::abs(first.u - last.u) <= kParameterTolerance &&
      std::abs(first.v - last.v) <= kParameterTolerance)
    return;
  // The walk ends on its start point, so both ends are one point in space. On a degenerate line
  // differing parameters can describe that point, and the added segment runs along the line. At a
  // regular point the difference is a full turn, which must stay visible to the loop builder.
  if (vanishes(surface_u_derivative(surface, last.u, last.v)) ||
      vanishes(surface_v_derivative(surface, last.u, last.v)))
    polyline.push_back(first);
}

}  // namespace

void append_edge_points(WirePoints& wire, std::vector<Point3> polyline) {
  // Also keeps end() - 1 below valid, and ensures that each recorded start has at least one point
  // of its own, so edge_starts is strictly increasing.
  if (polyline.size() < 2) return;
  // Taken before the insertion, so it is the index of this edge's first point. Polylines of 2, 3
  // and 2 points give the starts 0, 1 and 3 and four points in all.
  wire.edge_starts.push_back(wire.points.size());
  // The last point is left out because the next edge begins with it, and the last edge ends where
  // the first began; keeping it would double every corner.
  wire.points.insert(wire.points.end(), polyline.begin(), polyline.end() - 1);
}

WirePoints collect_wire_points(const topology::MeshedWire& wire) {
  WirePoints out;
  for (const topology::MeshedEdge& edge : wire)
    append_edge_points(out, oriented_edge_polyline(edge, edge.orientation()));
  return out;
}

WirePoints collect_wire_points(std::span<const StepEdgeUse> uses, bool face_orientation,
                               std::span<const std::vector<Point3>> edge_polylines) {
  WirePoints out;
  const auto take = [&](const StepEdgeUse& use, bool forward) {
    // Checked on the 64-bit number before the cast, so an edge number too large for std::size_t
    // cannot be narrowed into a valid index.
    if (use.edge >= edge_polylines.size()) return;
    const std::vector<Point3>& stored = edge_polylines[static_cast<std::size_t>(use.edge)];
    append_edge_points(out, forward ? stored : std::vector<Point3>(stored.rbegin(), stored.rend()));
  };
  if (face_orientation) {
    for (const StepEdgeUse& use : uses) take(use, use.forward);
  } else {
    // The list order and each use's direction must be flipped together: uses A, B become B
    // reversed, then A reversed, and each edge still ends where the next begins. Flipping only one
    // of them would break the chain.
    for (auto it = uses.rbegin(); it != uses.rend(); ++it) take(*it, !it->forward);
  }
  return out;
}

std::vector<std::size_t> brute_seed_positions(std::size_t n) {
  std::vector<std::size_t> out;
  // No position besides 0 exists, and for n = 0 the subtraction below would wrap around.
  if (n < 2) return out;
  const std::size_t others = n - 1;
  const std::size_t count = std::min(others, kMaxBruteSeeds);
  out.reserve(count);
  // j·others/count rises by at least one per step, so the positions are
  // distinct and run from 1 to within one gap of n − 1.
  for (std::size_t j = 0; j < count; ++j) out.push_back(1 + j * others / count);
  return out;
}

template <BoundaryProjectionSurface S>
std::optional<SeedCandidate> evaluate_seed_candidate(const S& surface,
                                                     const BoundaryPointSearch& search,
                                                     std::span<const Point3> points,
                                                     std::size_t position) {
  if (position >= points.size() || !search) return std::nullopt;
  const std::optional<Point2> found = search(points[position], std::nullopt);
  if (!found) return std::nullopt;
  const std::optional<Point2> uv = wrap_surface_parameter(surface, *found, std::nullopt);
  if (!uv) return std::nullopt;
  // Measured at the wrapped pair, the same one the candidate carries as the seed of its walk.
  const double score = core::magnitude2(surface_u_derivative(surface, uv->x, uv->y)) +
                       core::magnitude2(surface_v_derivative(surface, uv->x, uv->y));
  return SeedCandidate{score, position, *uv};
}

template <BoundaryProjectionSurface S>
void unwrap_closed_directions(const S& surface, Polyline& polyline) {
  const ClosedRanges closed = closed_parameter_ranges(surface);
  const std::size_t m = polyline.size();
  for (int d = 0; d < 2; ++d) {
    const std::optional<ParameterInterval>& range = closed[d];
    if (!range || !(range->lo < range->hi) || m < 2) continue;
    // Neighbours are taken to lie less than half a period apart, so a larger jump is read as
    // crossing the seam. On [0, 2π], u = 6.2, 0.05, 0.1 jumps by −6.15 at the second point; offset
    // becomes 2π and the values become 6.2, 6.333, 6.383.
    const double period = range->hi - range->lo;
    double offset = 0.0;
    double previous = coordinate(polyline[0], d);
    bool changed = false;
    for (std::size_t i = 1; i < m; ++i) {
      double& value = coordinate(polyline[i], d);
      const double raw = value;
      // The offset gathered so far is applied first, because previous already holds a shifted
      // value; comparing raw values would find the same crossing again.
      const double jump = offset + raw - previous;
      if (std::abs(jump) > period / 2.0) offset -= std::round(jump / period) * period;
      if (offset != 0.0 || std::isnan(offset)) {
        value = raw + offset;
        changed = true;
      }
      previous = value;
    }
    // With no crossing the values stay as they are, even if they lie outside the range.
    if (!changed) continue;
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const mesh::BoundaryPoint& p : polyline) {
      const double c = coordinate(p, d);
      if (std::isnan(c)) continue;
      lo = std::min(lo, c);
      hi = std::max(hi, c);
    }
    // Whole periods that bring the middle of the polyline's extent nearest the middle of the
    // range. Continuing the example, the extent 6.2 to 6.383 gives about −0.501, rounded to −1,
    // and the points end at −0.083, 0.05 and 0.1.
    const double k = std::round(((range->lo + range->hi) - (lo + hi)) * 0.5 / period);
    for (mesh::BoundaryPoint& p : polyline) coordinate(p, d) += k * period;
  }
}

void report_projection_outcome(bool ok) {
  if (!boundary_projection_trace_enabled()) return;
  base::trace_line("BPROJ_OUTCOME face=" + mesh::current_face_label() +
                   " attempt=ladder ok=" + (ok ? "true" : "false"));
}

template <BoundaryProjectionSurface S>
std::optional<Polyline> project_wire_points(const S& surface, const WirePoints& wire,
                                            double tolerance, const BoundaryPointSearch& search,
                                            bool predicted_starts) {
  const std::span<const Point3> points = wire.points;
  const std::size_t n = points.size();
  if (n == 0) return std::nullopt;
  std::optional<Polyline> result =
      walk_boundary_points(surface, points, 0, std::nullopt, tolerance, "head", search,
                           predicted_starts);
  if (!result) {
    std::vector<std::size_t> starts;
    for (std::size_t s : wire.edge_starts)
      if (s != 0) starts.push_back(s);
    if (const auto best = best_candidate(surface, search, points, starts))
      result = walk_boundary_points(surface, points, best->position, best->uv, tolerance,
                                    "edge-seed", search, predicted_starts);
  }
  if (!result && n >= 2) {
    // Only the best-scoring candidate is walked, not each in turn, so a wire costs at most three
    // walks however many positions are evaluated.
    if (const auto best = best_candidate(surface, search, points, brute_seed_positions(n)))
      result = walk_boundary_points(surface, points, best->position, best->uv, tolerance,
                                    "brute-seed", search, predicted_starts);
  }
  report_projection_outcome(result.has_value());
  if (!result) return std::nullopt;
  // Unwrapping comes first because the mean of a polyline split across the seam describes neither
  // side. Closing comes last so that the ends are compared as continuous values, and the copied
  // first record carries the final shift without weighing in the mean.
  unwrap_closed_directions(surface, *result);
  shift_whole_turns(surface, *result);
  close_at_degenerate_end(surface, *result);
  return result;
}

namespace {

// Whether both searches are the model surfaces' own: captureless lambdas, so
// one of the same type is the same code, and what it finds is a function of
// the surface, the point, the hint and the trials alone.
bool model_searches(const SurfaceSearches<ModelSurface>& searches) {
  static const SurfaceSearches<ModelSurface> model = model_surface_searches();
  // Emptiness is tested first, since empty functions share one target type. A lambda that merely
  // forwards to the model search has a type of its own and is refused.
  return searches.exact && searches.nearest && searches.exact.target_type() == model.exact.target_type() &&
         searches.nearest.target_type() == model.nearest.target_type();
}

}  // namespace

std::optional<Polyline> project_model_wire_points(const ModelSurface& surface, const WirePoints& wire,
                                                  double tolerance, const PointSearchSettings& settings,
                                                  const SurfaceSearches<ModelSurface>& searches,
                                                  bool predicted_starts) {
  // A traced run writes its lines for every wire. A measuring pass's wires
  // (predicted starts: the spline faces of mass properties) are met again
  // only with their faces, whose meshes the face-mesh cache answers whole,
  // so keying them would be paid at every miss for nothing.
  const bool remembered = !predicted_starts && !boundary_projection_trace_enabled() && model_searches(searches);
  // Handed to the lookup and then moved into the store; both depend on the same flag, so a key is
  // never stored without having gone through find_wire_projection.
  FaceMeshKey key;
  if (remembered) {
    if (const auto known = find_wire_projection(surface, wire.points, wire.edge_starts, tolerance, settings,
                                                predicted_starts, key))
      return *known;
  }
  std::optional<Polyline> result =
      project_wire_points(surface, wire, tolerance, pass_search(settings, searches, surface), predicted_starts);
  // The cache gets its own immutable copy, so the caller may change the returned polyline without
  // touching the remembered one.
  if (remembered && result) store_wire_projection(std::move(key), std::make_shared<const Polyline>(*result));
  return result;
}

std::optional<Polyline> project_boundary_wire(const ModelSurface& surface,
                                              const topology::MeshedWire& wire, double tolerance,
                                              const PointSearchSettings& settings,
                                              const SurfaceSearches<ModelSurface>& searches,
                                              bool predicted_starts) {
  return project_model_wire_points(surface, collect_wire_points(wire), tolerance, settings, searches,
                                   predicted_starts);
}

// The template bodies live in this source file and the header declares these instantiations
// extern. A further surface type needs a line in both places, or its users fail to link.
template std::optional<Polyline> project_wire_points(const ModelSurface&, const WirePoints&, double,
                                                     const BoundaryPointSearch&, bool);
template std::optional<Polyline> project_wire_points(const StepSurface&, const WirePoints&, double,
                                                     const BoundaryPointSearch&, bool);
template void unwrap_closed_directions(const ModelSurface&, Polyline&);
template void unwrap_closed_directions(const StepSurface&, Polyline&);
template std::optional<SeedCandidate> evaluate_seed_candidate(const ModelSurface&,
                                                              const BoundaryPointSearch&,
                                                              std::span<const Point3>, std::size_t);
template std::optional<SeedCandidate> evaluate_seed_candidate(const StepSurface&,
                                                              const BoundaryPointSearch&,
                                                              std::span<const Point3>, std::size_t);

}  // namespace vantorel::kernel::meshing
