// The closed-face split driver: poly_edge (a 3-D sample polyline per edge),
// non_closed (a seam for every face with exactly two loops that are open in
// the (u, v) plane, merged with both loops into one) and non_simple (faces
// whose loop uses an edge twice cut in two).
//
// The merge works on the loops as the seam's edge cuts rewrote them: the
// open and closed loops are classified before the cuts, by position, and
// taken from the face again after them, so the traced and merged loops name
// the pieces of any edge the seam crossed.
#include <algorithm>
#include <chrono>
#include <cmath>

#include "base/env.hpp"
#include "base/number_text.hpp"
#include "base/total_order.hpp"
#include "base/trace.hpp"
#include "kernel/healing/closed_face_split.hpp"
#include "kernel/healing/closed_face_impl.hpp"
#include "kernel/healing/tolerances.hpp"
#include "kernel/traits/model_curve_division.hpp"

namespace vantorel::kernel::healing {

namespace {

using namespace closed_face;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  const auto now = Clock::now();
  return now < start ? 0.0 : std::chrono::duration<double, std::milli>(now - start).count();
}

// Finds the vertex of an open loop that lies closest to the start of the surface's parameter
// range, measured along the direction the loop runs round. Returns nothing for a loop without uv
// points, or when neither coordinate agrees at its two ends.
std::optional<std::size_t> seam_vertex(const CompressedShell& shell, const Loop& loop,
                                       const WireUv& uv, const topology::Surface& surface) {
  if (loop.empty() || uv.empty() || uv.front().empty() || uv.back().empty()) return std::nullopt;
  const Point2 first = uv.front().front(), last = uv.back().back();
  const SurfacePeriods periods = surface_periods(surface);
  const auto [ur, vr] = surface.parameter_range();
  int c = 0;
  double s = 0.0, period = kPeriod;
  // Equal u at both ends means the loop advances in v, so v must be periodic with a bounded range.
  // A circle running from (1, 0) to (1, 2π) takes this branch, and its vertices are measured
  // against the lower bound of v.
  if (std::abs(first.x - last.x) <= kParameterTolerance) {
    if (!periods.v || !vr.first.is_bounded() || !vr.second.is_bounded()) return std::nullopt;
    c = 1;
    s = vr.first.value;
    period = periods.v_period;
  } else if (std::abs(first.y - last.y) <= kParameterTolerance) {
    if (!periods.u || !ur.first.is_bounded() || !ur.second.is_bounded()) return std::nullopt;
    c = 0;
    s = ur.first.value;
    period = periods.u_period;
  } else {
    return std::nullopt;
  }
  const std::vector<SeamDistance> d =
      seam_distances(loop, uv, shell, 0, loop.size(), c, period, s);
  if (d.empty()) return std::nullopt;
  std::size_t best = 0;
  // The strict comparison keeps the earliest vertex in loop order when distances tie.
  for (std::size_t i = 1; i < d.size(); ++i)
    if (base::total_order_less(d[i].distance, d[best].distance)) best = i;
  return d[best].vertex;
}

std::optional<std::size_t> find_start(const CompressedShell& shell, const Loop& loop,
                                      std::size_t vertex) {
  for (std::size_t i = 0; i < loop.size(); ++i)
    if (start_of(shell, loop[i]) == vertex) return i;
  return std::nullopt;
}

// Works on a copy, so the caller's loop keeps its order; `first` must be a valid index, which the
// callers get from find_start.
Loop rotated(const Loop& loop, std::size_t first) {
  Loop out(loop);
  std::rotate(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
  return out;
}

// Gives face f a seam; false when any step fails (the face keeps its loops).
bool seam_face(Work& work, std::size_t f) {
  CompressedShell& shell = work.shell;
  // A copy, because the edge cuts below may rewrite the face's boundaries while o0 and o1 still
  // refer to the uncut loops.
  const std::vector<Loop> before = shell.faces[f].boundaries;
  const std::optional<FaceUv> uv = face_uv_loops(work, f, before);
  if (!uv) return false;
  std::vector<std::size_t> open, closed;
  for (std::size_t i = 0; i < std::min(before.size(), uv->size()); ++i) {
    std::vector<Point2> pts;
    for (const UvPolyline& p : (*uv)[i]) pts.insert(pts.end(), p.begin(), p.end());
    // A loop that goes once round a periodic direction ends a whole period from where it began,
    // for example at v = 2π after starting at v = 0, and so counts as open although its vertices
    // close up in space.
    const bool is_closed = !pts.empty() && core::magnitude2(pts.back() - pts.front()) < 0.001;
    (is_closed ? closed : open).push_back(i);
  }
  if (open.size() != 2) return false;
  const topology::Surface& surface = shell.faces[f].surface;
  // The vertex found on the first open loop only guides the choice of seam ends. The call for the
  // second loop is a pure check that it also runs round a periodic direction; its vertex is
  // dropped.
  const std::optional<std::size_t> c =
      seam_vertex(shell, before[open[0]], (*uv)[open[0]], surface);
  if (!c || !seam_vertex(shell, before[open[1]], (*uv)[open[1]], surface)) return false;
  const Loop& o0 = before[open[0]];
  const Loop& o1 = before[open[1]];
  if (o0.empty() || o1.empty()) return false;
  // The order matters: b is the vertex of the second loop nearest c, then a is the vertex of the
  // first loop nearest b. The seam therefore need not start at c.
  const std::size_t b = nearest_loop_vertex(o1.data(), o1.size(), *c, shell);
  const std::size_t a = nearest_loop_vertex(o0.data(), o0.size(), b, shell);

  split_edges_along_seam(work, a, b, f);
  // The loops as the cuts left them (the rewrite keeps their positions).
  const std::vector<Loop>& now = shell.faces[f].boundaries;
  // Copies again, since the two loops may be swapped and are rotated below, and the face's
  // boundaries are replaced at the end.
  Loop copy[2] = {now[open[0]], now[open[1]]};
  std::vector<Loop> closed_copies;
  // Only the closed loops are traced together with the seam; the two open ones are spliced in by
  // hand afterwards.
  for (std::size_t i : closed) closed_copies.push_back(now[i]);
  std::optional<std::vector<Loop>> traced = trace_seam_loops(work, f, closed_copies, a, b);
  if (!traced) return false;

  // From here copy[0] must be the loop through a and copy[1] the one through b, so they trade
  // places if a is found only in the second.
  std::optional<std::size_t> at_a = find_start(shell, copy[0], a);
  if (!at_a) {
    at_a = find_start(shell, copy[1], a);
    if (!at_a) return false;
    std::swap(copy[0], copy[1]);
  }
  Loop x = rotated(copy[0], *at_a);
  const std::optional<std::size_t> y_at = find_start(shell, copy[1], b);
  if (!y_at) return false;
  const Loop y = rotated(copy[1], *y_at);
  std::optional<std::size_t> seam_loop, seam_at;
  // The first traced loop with a use starting at a is taken as the one that carries the seam.
  for (std::size_t i = 0; i < traced->size() && !seam_loop; ++i)
    if (auto at = find_start(shell, (*traced)[i], a)) {
      seam_loop = i;
      seam_at = at;
    }
  if (!seam_loop) return false;
  // The splice works on closed walks. x runs a → p → a and s runs a → b → a, so x followed by s is
  // still one closed walk from a. Rotated to start at b it reads b → a → p → a → b, and y, running
  // b → q → b, can follow without a gap. The merged loop passes both open loops and uses the seam
  // in both directions.
  const Loop s = rotated((*traced)[*seam_loop], *seam_at);
  x.insert(x.end(), s.begin(), s.end());
  // This fails when the traced loop through a never reaches b, as y would then have no vertex to
  // join at.
  const std::optional<std::size_t> x_at_b = find_start(shell, x, b);
  if (!x_at_b) return false;
  x = rotated(x, *x_at_b);
  x.insert(x.end(), y.begin(), y.end());
  (*traced)[*seam_loop] = std::move(x);
  shell.faces[f].boundaries = std::move(*traced);
  return true;
}

}  // namespace

bool split_closed_faces(CompressedShell& shell, double tolerance) {
  Work work{shell, {}, {}, tolerance, base::env_present_utf8("MT_BOOL_TRACE")};
  const std::size_t edges = shell.edges.size();
  // Polylines are built for every edge before the first seam, because a polyline must sit at the
  // index of its edge and later cuts append to both lists together.
  work.edge_polylines.reserve(edges);
  for (std::size_t i = 0; i < edges; ++i) {
    const Clock::time_point start = Clock::now();
    const auto [t0, t1] = shell.edges[i].curve.parameter_range();
    work.edge_polylines.push_back(
        traits::model_curve_division(shell.edges[i].curve, t0, t1, tolerance).points);
    const double ms = ms_since(start);
    if (work.trace && ms >= 10.0)
      base::trace_line("trace bool split_closed_faces poly_edge edge=" + std::to_string(i) +
                       " elapsed_ms=" + base::fixed_number(ms, 3));
  }

  bool changed = false;
  // Seams come before the halving pass: a merged loop runs along its seam in both directions,
  // which is the repeated edge use the second pass cuts apart.
  const std::size_t faces = shell.faces.size();
  for (std::size_t f = 0; f < faces; ++f) {
    const Clock::time_point start = Clock::now();
    if (seam_face(work, f)) changed = true;
    const double ms = ms_since(start);
    if (work.trace && ms >= 10.0)
      base::trace_line("trace bool split_closed_faces non_closed face=" + std::to_string(f) +
                       " elapsed_ms=" + base::fixed_number(ms, 3));
  }

  // New faces are gathered here and appended after the loop, so face indices stay fixed during the
  // pass and the added faces are not visited by it.
  std::vector<CompressedFace> extra;
  const std::size_t count = shell.faces.size();
  for (std::size_t f = 0; f < count; ++f)
    for (CompressedFace& face : split_non_simple_face(work, f)) extra.push_back(std::move(face));
  const bool appended = !extra.empty();
  for (CompressedFace& face : extra) shell.faces.push_back(std::move(face));
  return changed || appended;
}

}  // namespace vantorel::kernel::healing
