// Small queries on a face's boundary vertices in its (u, v) plane.
#include <algorithm>
#include <cmath>

#include "base/total_order.hpp"
#include "kernel/healing/closed_face_impl.hpp"
#include "kernel/healing/tolerances.hpp"

namespace vantorel::kernel::healing::closed_face {

// Answers from the first use that starts at the vertex, in wire order. If that use has no points
// the result is empty, and later uses are not consulted.
std::optional<Point2> vertex_uv_in_face(const std::vector<Loop>& loops, const FaceUv& uv,
                                        const CompressedShell& shell, std::size_t vertex) {
  // Both levels stop at the shorter list, so loops and uv points of different lengths are never
  // read past their end.
  for (std::size_t w = 0; w < std::min(loops.size(), uv.size()); ++w)
    for (std::size_t k = 0; k < std::min(loops[w].size(), uv[w].size()); ++k)
      if (start_of(shell, loops[w][k]) == vertex) {
        if (uv[w][k].empty()) return std::nullopt;
        return uv[w][k].front();
      }
  return std::nullopt;
}

// For each use in [first, end), measures how far its start lies from the seam, trying shifts of up
// to two periods either way. With period 1, seam 0 and x = 0.9, the shift −1 gives the smallest
// distance, 0.1.
std::vector<SeamDistance> seam_distances(const Loop& loop, const WireUv& uv,
                                         const CompressedShell& shell, std::size_t first,
                                         std::size_t end, int coordinate, double period,
                                         double seam_value) {
  std::vector<SeamDistance> out;
  for (std::size_t k = first; k < end && k < loop.size() && k < uv.size(); ++k) {
    if (uv[k].empty()) continue;  // no start point to measure
    const double x = coordinate == 0 ? uv[k].front().x : uv[k].front().y;
    double best = 0.0;
    for (int m = -2; m <= 2; ++m) {
      const double d = std::abs(x + m * period - seam_value);
      // The first shift sets best unconditionally, so its initial 0.0 never wins.
      if (m == -2 || base::total_order_less(d, best)) best = d;
    }
    out.push_back({start_of(shell, loop[k]), best});
  }
  return out;
}

void VertexUvMap::set(std::size_t vertex, Point2 uv) {
  // The map holds each vertex's index in entries. Setting a vertex again replaces its point but
  // keeps its place, so entries stay in order of first insertion.
  auto [it, inserted] = position.try_emplace(vertex, entries.size());
  if (inserted)
    entries.emplace_back(vertex, uv);
  else
    entries[it->second].second = uv;
}

std::optional<Point2> VertexUvMap::get(std::size_t vertex) const {
  auto it = position.find(vertex);
  if (it == position.end()) return std::nullopt;
  return entries[it->second].second;
}

bool collect_vertex_uvs(const Loop& loop, const WireUv& uv, const CompressedShell& shell,
                        VertexUvMap& map) {
  for (std::size_t k = 0; k < std::min(loop.size(), uv.size()); ++k) {
    // Uses before this one have already been stored, so on false the map is partly filled.
    if (uv[k].empty()) return false;
    map.set(start_of(shell, loop[k]), uv[k].front());
  }
  return true;
}

std::vector<SegmentCrossing> vertices_on_uv_segment(const VertexUvMap& map, SurfacePeriods periods,
                                                    Point2 start, Point2 end) {
  const core::Vector2 d = end - start;
  const double l2 = core::magnitude2(d);
  const auto shifts = periodic_shift_candidates(periods);
  std::vector<SegmentCrossing> out;
  for (const auto& [vertex, uv] : map.entries) {
    for (const auto& [du, dv] : shifts) {
      const Point2 x(uv.x + du, uv.y + dv);
      // The position along the segment, 0 at start and 1 at end. A segment of zero length gives
      // 0/0, and the NaN then fails the distance test, so nothing is reported.
      const double f = core::dot(x - start, d) / l2;
      const double fc = std::min(std::max(f, 0.0), 1.0);
      // Distance is measured to the clamped point, while the unclamped f is reported; a vertex
      // slightly beyond an end can thus appear with f just outside 0 to 1.
      const double dist = core::magnitude(x - start - d * fc);
      if (dist <= kParameterTolerance) {
        out.push_back({f, vertex, x.x, x.y});
        // At most one crossing per vertex, from the first shift that fits.
        break;
      }
    }
  }
  return out;
}

// Reads uses[0] unconditionally, so count must be at least 1. Squared distances suffice for
// comparing, and a tie keeps the earlier use.
std::size_t nearest_loop_vertex(const CompressedEdgeIndex* uses, std::size_t count,
                                std::size_t target, const CompressedShell& shell) {
  std::size_t best = start_of(shell, uses[0]);
  double best_d = core::magnitude2(shell.vertices[best] - shell.vertices[target]);
  for (std::size_t i = 1; i < count; ++i) {
    const std::size_t v = start_of(shell, uses[i]);
    const double d = core::magnitude2(shell.vertices[v] - shell.vertices[target]);
    if (base::total_order_less(d, best_d)) {
      best = v;
      best_d = d;
    }
  }
  return best;
}

}  // namespace vantorel::kernel::healing::closed_face
