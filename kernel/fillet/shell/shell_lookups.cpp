/*
 * Answers questions about a face list by running callbacks over one common walk order, so the
 * orientation reported for a shared edge depends on which face comes first. Edges are matched by
 * identity as long as their curves stay in the shell; a curve copy recorded beforehand lets
 * relocation match by geometry instead.
 */
#include "kernel/fillet/shell/shell_lookups.hpp"

#include <algorithm>

#include "base/total_order.hpp"
#include "kernel/fillet/geometry/curve_distance.hpp"
#include "kernel/fillet/geometry/tolerances.hpp"
#include "kernel/fillet/shell/fillet_edge.hpp"

namespace vantorel::kernel::fillet {

EdgeFaceMap edge_face_map(std::span<const Face> faces) {
  EdgeFaceMap map;
  topology::for_each_edge_use(faces, [&](std::size_t face, const Edge& edge) {
    std::vector<std::size_t>& list = map[edge.id()];
    // A face that uses an edge twice, as along a seam, is listed once. Faces arrive in list order,
    // so the indices stay increasing.
    if (std::find(list.begin(), list.end(), face) == list.end()) list.push_back(face);
  });
  return map;
}

namespace {

std::unordered_map<EdgeId, Edge> first_met_edges(std::span<const Face> faces,
                                                 std::span<const EdgeId> ids) {
  const std::unordered_set<EdgeId> wanted(ids.begin(), ids.end());
  std::unordered_map<EdgeId, Edge> found;
  topology::for_each_edge_use(faces, [&](std::size_t, const Edge& edge) {
    // try_emplace leaves an existing entry alone, so a later use of the edge cannot replace the
    // first one's orientation.
    if (wanted.contains(edge.id())) found.try_emplace(edge.id(), edge);
  });
  return found;
}

}  // namespace

std::optional<std::vector<Edge>> find_edge_records(std::span<const Face> faces,
                                                   std::span<const EdgeId> ids) {
  const std::unordered_map<EdgeId, Edge> found = first_met_edges(faces, ids);
  std::vector<Edge> records;
  for (const EdgeId id : ids) {
    const auto it = found.find(id);
    if (it == found.end()) return std::nullopt;
    // Records line up with `ids`, so a repeated id gives a repeated record.
    records.push_back(it->second);
  }
  return records;
}

std::optional<RecordedCurves> record_edge_curves(std::span<const Face> faces,
                                                 std::span<const EdgeId> ids) {
  const std::unordered_map<EdgeId, Edge> found = first_met_edges(faces, ids);
  RecordedCurves curves;
  for (const EdgeId id : ids) {
    const auto it = found.find(id);
    if (it == found.end()) return std::nullopt;
    // A repeated id rewrites its entry with the same curve, so the map can be smaller than `ids`.
    curves.insert_or_assign(id, oriented_curve(it->second));
  }
  return curves;
}

std::optional<EdgeId> relocate_edge(std::span<const Face> faces, const FilletCurve& recorded,
                                    const std::unordered_set<EdgeId>& leave_out) {
  std::optional<EdgeId> best;
  double best_length = 0.0;
  topology::for_each_edge_use(faces, [&](std::size_t, const Edge& edge) {
    if (leave_out.contains(edge.id())) return;
    // The negated less-than also rejects the edge when the distance is NaN.
    if (!(min_squared_distance_to_point(recorded, edge.front().point()) < kRelocateDistance2))
      return;
    if (!(min_squared_distance_to_point(recorded, edge.back().point()) < kRelocateDistance2))
      return;
    // The second use of an edge measures the same stored curve and ties with the first. For
    // lengths 1, 2, 2 the first 2 wins.
    const double length = curve_polyline_length(edge.curve_handle(), 8);
    // Strictly longer only: of equal lengths the edge met first stays.
    if (!best || base::total_order_less(best_length, length)) {
      best = edge.id();
      best_length = length;
    }
  });
  return best;
}

std::vector<Face> copy_faces(std::span<const Face> faces) {
  // Faces hold their wires by value and their surfaces by shared handle: a
  // copy of the list is exactly the shallow copy wanted.
  return std::vector<Face>(faces.begin(), faces.end());
}

}  // namespace vantorel::kernel::fillet
