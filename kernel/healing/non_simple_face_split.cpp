// Cutting a face whose loop runs over one edge in both directions (a seam)
// into two faces along a second seam placed about halfway along the loop.
// The traced loops are classified by their signed uv area: positive ones are
// outer loops, each starting a face; every other loop is a hole and goes to
// the first outer loop whose polygon holds its first point.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <unordered_map>

#include "base/number_text.hpp"
#include "base/trace.hpp"
#include "kernel/geometry/geometry_clone.hpp"
#include "kernel/geometry/polygon.hpp"
#include "kernel/healing/closed_face_impl.hpp"

namespace vantorel::kernel::healing::closed_face {

namespace {

// The two vertices the new seam joins: va is picked from the uses between the two passes over the
// repeated edge, vb from the uses after the second pass.
struct SeamChoice {
  std::size_t va, vb;
};

// First position q whose edge was seen before, with that earlier position.
std::optional<std::pair<std::size_t, std::size_t>> repeated_edge(const CompressedEdgeIndex* uses,
                                                                 std::size_t n) {
  // Maps an edge index to the position where it was first met; orientation plays no part. Edges 5,
  // 7, 8, 7 give the pair (1, 3). As q is the smallest such position, the uses before it all name
  // different edges.
  std::unordered_map<std::size_t, std::size_t> seen;
  for (std::size_t q = 0; q < n; ++q) {
    auto [it, inserted] = seen.try_emplace(uses[q].index, q);
    if (!inserted) return std::pair{it->second, q};
  }
  return std::nullopt;
}

// Takes the first loop that offers vertices on both sides of its repeated edge; a loop that does
// not is passed over, and nullopt means none did.
std::optional<SeamChoice> choose_seam(const CompressedShell& shell, const std::vector<Loop>& loops) {
  for (const Loop& loop : loops) {
    const std::size_t n = loop.size();
    if (n < 2) continue;
    const auto rep = repeated_edge(loop.data(), n);
    if (!rep) continue;
    const auto [p, q] = *rep;
    Loop r(loop);
    // Puts the first pass over the repeated edge at position 0, so both chains are plain index
    // ranges without wrap-around. With n = 8, p = 1, q = 4 the second pass lands at 3, chain A is
    // 1..2 and chain B is 4..7.
    std::rotate(r.begin(), r.begin() + static_cast<std::ptrdiff_t>(p), r.end());
    const std::size_t second = q - p;
    // Chain A: 1 .. second−1; chain B: second+1 .. n−1.
    const std::size_t a_first = 1, a_count = second - 1;
    const std::size_t b_first = second + 1, b_count = n - second - 1;
    std::size_t range_first = b_first, range_count = b_count;
    if (b_count > 0) {
      // Chain B may hold a repeated edge of its own; the search then narrows to the uses strictly
      // between its two passes. Chain A needs no such check, because q was the first repeat.
      if (const auto rep2 = repeated_edge(r.data() + b_first, b_count)) {
        range_first = b_first + rep2->first + 1;
        range_count = rep2->second - rep2->first - 1;
      }
    }
    // The middle of chain A only seeds the search: vb is the vertex nearest to it, and va is then
    // chosen again as the one in chain A nearest to vb.
    const std::size_t mid = std::min(n - 1, (second + 1) / 2);
    const std::size_t va = start_of(shell, r[mid]);
    if (range_count == 0) continue;
    const std::size_t vb = nearest_loop_vertex(r.data() + range_first, range_count, va, shell);
    if (a_count == 0) continue;
    const std::size_t va2 = nearest_loop_vertex(r.data() + a_first, a_count, vb, shell);
    return SeamChoice{va2, vb};
  }
  return std::nullopt;
}

std::vector<Point2> concatenated(const WireUv& wire) {
  std::vector<Point2> out;
  for (const UvPolyline& p : wire) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Sums trapezoids over the polygon, with the modulo supplying the closing side. Counter-clockwise
// is positive: the unit square from (0, 0) through (1, 0) sums to 2 and gives 1.
double signed_area(const std::vector<Point2>& pts) {
  double sum = 0.0;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const Point2& a = pts[i];
    const Point2& b = pts[(i + 1) % pts.size()];
    sum += (a.x + b.x) * (b.y - a.y);
  }
  return 0.5 * sum;
}

// Returns the faces beyond the first; an empty result means the face was not divided. The
// boundaries are replaced only after every check has passed, but edges may already have been split
// by then.
std::vector<CompressedFace> split_face(Work& work, std::size_t f) {
  CompressedShell& shell = work.shell;
  const std::optional<SeamChoice> choice = choose_seam(shell, shell.faces[f].boundaries);
  if (!choice) return {};
  split_edges_along_seam(work, choice->va, choice->vb, f);
  // Read only after split_edges_along_seam, which is handed the whole work record, so that the
  // tracing sees the loops as that call left them.
  const std::vector<Loop> now = shell.faces[f].boundaries;
  const std::optional<std::vector<Loop>> traced =
      trace_seam_loops(work, f, now, choice->va, choice->vb);
  if (!traced) return {};
  const std::optional<FaceUv> uv = face_uv_loops(work, f, *traced);
  if (!uv) return {};
  struct Classified {
    // Points into traced, which must outlive the groups built from it.
    const Loop* loop;
    std::vector<Point2> points;
  };
  std::vector<Classified> outer, holes;
  for (std::size_t i = 0; i < std::min(traced->size(), uv->size()); ++i) {
    std::vector<Point2> pts = concatenated((*uv)[i]);
    // The limit is on the squared gap, so the ends may lie about 0.03 apart in uv. The negated
    // test also refuses a NaN gap, and one open loop abandons the whole split.
    if (pts.empty() || !(core::magnitude2(pts.back() - pts.front()) < 0.001)) return {};
    // A zero or NaN area counts as a hole.
    const double area = signed_area(pts);
    (area > 0.0 ? outer : holes).push_back({&(*traced)[i], std::move(pts)});
  }
  if (outer.empty()) return {};
  std::vector<std::vector<Loop>> groups;
  for (const Classified& o : outer) groups.push_back({*o.loop});
  for (const Classified& h : holes) {
    bool placed = false;
    for (std::size_t g = 0; g < outer.size() && !placed; ++g)
      if (geometry::polygon_contains_point_2d(outer[g].points, h.points.front().x, h.points.front().y)) {
        groups[g].push_back(*h.loop);
        placed = true;
      }
    // A hole that no outer loop contains would be lost from the result, so the split is given up
    // instead.
    if (!placed) return {};
  }
  // The original face keeps the first group; its surface and orientation stay in place for the
  // extra faces to copy below.
  shell.faces[f].boundaries = std::move(groups[0]);
  std::vector<CompressedFace> extra;
  for (std::size_t g = 1; g < groups.size(); ++g)
    extra.push_back({std::move(groups[g]), shell.faces[f].orientation,
                     geometry::clone(shell.faces[f].surface)});
  return extra;
}

}  // namespace

// Wraps split_face with a timer; the result is the same with or without tracing, and only runs of
// 10 ms or more leave a line.
std::vector<CompressedFace> split_non_simple_face(Work& work, std::size_t face) {
  const auto start = std::chrono::steady_clock::now();
  std::vector<CompressedFace> extra = split_face(work, face);
  if (work.trace) {
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (ms >= 10.0)
      base::trace_line("trace bool split_closed_faces non_simple face=" + std::to_string(face) +
                       " elapsed_ms=" + base::fixed_number(ms, 3));
  }
  return extra;
}

}  // namespace vantorel::kernel::healing::closed_face
