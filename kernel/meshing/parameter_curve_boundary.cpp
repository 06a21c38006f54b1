/*
 * Builds the closed (u, v) loop of one wire from records that pair an edge's parameter curve with
 * its 3-D points. boundary_from_parameter_curves puts the uses in boundary order, collects a
 * record per usable edge at the given tolerance, and tries the per-edge route before the plain
 * concatenation. In the per-edge route a cursor carries the end of one chunk into the next, so the
 * chunks must be made in order. Failure at any stage is an empty optional, which lets the caller
 * try again at another tolerance.
 */
#include "kernel/meshing/parameter_curve_boundary.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "kernel/meshing/boundary_loops.hpp"
#include "kernel/meshing/boundary_search.hpp"
#include "kernel/meshing/edge_sampling.hpp"
#include "kernel/meshing/tolerances.hpp"

namespace vantorel::kernel::meshing {
namespace {

// Takes its argument by value: a shared polyline is copied and stays as it was, while a freshly
// sampled one can be moved in.
template <class T>
std::vector<T> reversed(std::vector<T> v) {
  std::reverse(v.begin(), v.end());
  return v;
}

std::optional<std::vector<Point2>> uv_polyline(const StepWireContext& context, std::uint64_t edge,
                                               bool forward, double tolerance) {
  if (!context.edge_uv || edge >= context.edge_curves.size()) return std::nullopt;
  std::optional<std::vector<Point2>> uv =
      context.edge_uv(context.edge_curves[static_cast<std::size_t>(edge)], *context.surface, tolerance);
  // edge_uv answers in the curve's own direction, so a backward use is reversed here to run the
  // same way as the 3-D points of its record.
  if (uv && !forward) std::reverse(uv->begin(), uv->end());
  return uv;
}

bool points_differ(const mesh::BoundaryPoint& a, const mesh::BoundaryPoint& b) {
  return std::abs(a.x - b.x) > kPointTolerance || std::abs(a.y - b.y) > kPointTolerance ||
         std::abs(a.z - b.z) > kPointTolerance;
}

// Appends a chunk, dropping its first record where it repeats the end of
// what is there (same (u, v), or a different 3-D point); a seam crossing
// (same point, other (u, v)) keeps both.
void join_chunk(Polyline& acc, const VertexRun& chunk) {
  if (chunk.empty()) return;
  if (acc.empty()) {
    acc = chunk;
    return;
  }
  const mesh::BoundaryPoint& last = acc.back();
  const mesh::BoundaryPoint& first = chunk.front();
  const double du = first.u - last.u, dv = first.v - last.v;
  // Decided before the insert, which may reallocate acc and leave `last` dangling.
  const bool drop = std::sqrt(du * du + dv * dv) <= kSameUv || points_differ(first, last);
  acc.insert(acc.end(), chunk.begin() + (drop ? 1 : 0), chunk.end());
}

std::optional<Polyline> concatenation_route(const StepWireContext& context,
                                            const std::vector<EdgeCurves>& records) {
  std::vector<Point2> joined;
  for (const EdgeCurves& r : records) {
    if (!r.uv) return std::nullopt;
    // The first polyline is taken whole and later ones lose their first point, taken as a repeat
    // of the previous end: 3, 4 and 2 points join to 3 + 3 + 1 = 7. The min keeps an empty
    // polyline from being read past its end.
    joined.insert(joined.end(), r.uv->begin() + (joined.empty() ? 0 : std::min<std::size_t>(1, r.uv->size())),
                  r.uv->end());
  }
  if (joined.empty()) return std::nullopt;
  return vertices_from_samples(*context.surface, joined, pass_wrap(*context.surface));
}

std::optional<Polyline> per_edge_route(const StepWireContext& context,
                                       const std::vector<EdgeCurves>& records) {
  if (records.empty()) return std::nullopt;
  const StepSurface& surface = *context.surface;
  std::vector<EdgePiece> pieces;
  pieces.reserve(records.size());
  std::size_t start = records.size();
  for (std::size_t i = 0; i < records.size(); ++i) {
    pieces.push_back({records[i].uv, records[i].points});
    // records.size() stands for "none found yet", so only the first record with a parameter curve
    // sets start. If record 0 has none and record 1 has one, start is 1; if no record has one, it
    // falls back to 0.
    if (records[i].uv && start == records.size()) start = i;
  }
  if (start == records.size()) start = 0;
  PieceContext<StepSurface> pieces_context;
  pieces_context.surface = &surface;
  pieces_context.prefer_points = periodic_by_kind(surface, 0) || periodic_by_kind(surface, 1);
  // Every found pair is wrapped toward the pair before it.
  pieces_context.search = [&](const Point3& p, std::optional<Point2> hint) -> std::optional<Point2> {
    if (!context.search) return std::nullopt;
    const std::optional<Point2> found = context.search(p, hint);
    if (!found) return std::nullopt;
    return wrap_surface_parameter(surface, *found, hint);
  };
  pieces_context.wrap = pass_wrap(surface);
  pieces_context.match_samples = [](const StepSurface& s, std::span<const Point2> uv,
                                    std::span<const Point3> points, const PieceCursor& cursor) {
    return resample_parameter_curve(s, uv, points, cursor);
  };
  EdgePieceIter<StepSurface> iter(pieces, start, pieces.size(), pieces_context);
  Polyline acc;
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    const std::optional<VertexRun> chunk = iter.next();
    // One edge without a chunk gives up the whole route, and the caller then tries the
    // concatenation.
    if (!chunk) return std::nullopt;
    join_chunk(acc, *chunk);
  }
  return close_uv_polyline(std::move(acc));
}

}  // namespace

std::vector<StepEdgeUse> oriented_uses(std::span<const StepEdgeUse> wire, bool face_orientation) {
  std::vector<StepEdgeUse> uses(wire.begin(), wire.end());
  if (!face_orientation) {
    std::reverse(uses.begin(), uses.end());
    // Reversing the order alone would leave the edges running against the new direction, so each
    // flag flips too: (3, true), (5, false) becomes (5, true), (3, false).
    for (StepEdgeUse& u : uses) u.forward = !u.forward;
  }
  return uses;
}

std::optional<EdgeCurves> edge_curves(const StepWireContext& context, std::uint64_t edge,
                                      bool forward, double tolerance) {
  if (edge >= context.edge_curves.size()) return std::nullopt;
  EdgeCurves out;
  out.edge = edge;
  out.forward = forward;
  // A missing parameter curve does not reject the record; the per-edge route can still work from
  // the points.
  out.uv = uv_polyline(context, edge, forward, tolerance);
  // At the shell's tolerance the shared polyline is used as it stands, so each use of the edge
  // gets the same 3-D points. Another tolerance needs a new sampling.
  if (std::abs(tolerance - context.polyline_tolerance) <= kPointTolerance) {
    if (edge >= context.edge_polylines.size()) return std::nullopt;
    const std::vector<Point3>& shared = context.edge_polylines[static_cast<std::size_t>(edge)];
    out.points = forward ? shared : reversed(shared);
  } else {
    std::vector<Point3> sampled = sample_edge_polyline(
        context.edge_curves[static_cast<std::size_t>(edge)], tolerance, context.angle_limit);
    out.points = forward ? std::move(sampled) : reversed(std::move(sampled));
  }
  return out;
}

std::optional<std::pair<VertexRun, PieceCursor>> resample_parameter_curve(
    const StepSurface& surface, std::span<const Point2> uv, std::span<const Point3> points,
    const PieceCursor& cursor) {
  const std::size_t k = uv.size(), n = points.size();
  if (k == 0 || n == 0) return std::nullopt;
  // Filling with the first pair already settles the cases that skip the interpolation: a single
  // pair, a single point, or a polyline of no length.
  std::vector<Point2> w(n, uv[0]);
  if (k > 1 && n > 1) {
    std::vector<double> length(k, 0.0);
    for (std::size_t j = 1; j < k; ++j) length[j] = length[j - 1] + core::distance(uv[j], uv[j - 1]);
    const double total = length[k - 1];
    if (!(std::abs(total) <= kParameterTolerance)) {
      for (std::size_t i = 0; i + 1 < n; ++i) {
        // Targets are evenly spaced along the length. For (0,0), (1,0), (4,0) and three points the
        // lengths are 0, 1, 4; the middle target is 2, which falls in segment 1 with f = (2 - 1) /
        // 3 and gives (2,0).
        const double target = static_cast<double>(i) * total / static_cast<double>(n - 1);
        std::size_t s = 0;
        for (std::size_t j = 0; j < k; ++j)
          if (length[j] < target) s = j;
        // The last segment starts at k - 2, so the clamp keeps s + 1 in range; k > 1 keeps the
        // subtraction from underflowing.
        s = std::min(s, k - 2);
        const double span = length[s + 1] - length[s];
        // Repeated pairs make a segment of no length, where the division must be avoided.
        const double f = std::abs(span) <= kParameterTolerance ? 0.0 : (target - length[s]) / span;
        w[i] = uv[s] + (uv[s + 1] - uv[s]) * f;
      }
      // The end is copied and not interpolated, so rounding cannot move it.
      w[n - 1] = uv[k - 1];
    }
  }
  std::optional<Point2> previous;
  if (cursor.last) previous = Point2(cursor.last->u, cursor.last->v);
  VertexRun run;
  run.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::optional<Point2> wrapped = wrap_surface_parameter(surface, w[i], previous);
    if (!wrapped) return std::nullopt;
    // Only the (u, v) pair is computed; the 3-D point goes through unchanged.
    run.push_back({wrapped->x, wrapped->y, points[i].x, points[i].y, points[i].z});
    previous = wrapped;
  }
  // The cursor copies the last record before run is moved away. run is not empty here, because n
  // == 0 returned at the top.
  PieceCursor next{run.back()};
  return std::pair{std::move(run), next};
}

std::optional<Polyline> boundary_from_parameter_curves(const StepWireContext& context,
                                                       double tolerance) {
  // Both routes and the edge_uv calls dereference the surface, so this test must come first.
  if (context.surface == nullptr) return std::nullopt;
  std::vector<EdgeCurves> records;
  for (const StepEdgeUse& use : oriented_uses(context.wire, context.face_orientation))
    if (std::optional<EdgeCurves> r = edge_curves(context, use.edge, use.forward, tolerance))
      records.push_back(std::move(*r));
  if (std::optional<Polyline> loop = per_edge_route(context, records)) return loop;
  return concatenation_route(context, records);
}

}  // namespace vantorel::kernel::meshing
