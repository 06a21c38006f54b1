#pragma once
// Joining the short intersection segments of two triangulated shells into
// polylines, and the intervals of a line that lie over a planar mesh.
//
// PointKey quantizes a point: key(c) = (c + 1e-6) / 2e-6 truncated toward
// zero, per coordinate. Cells are 2e-6 wide; the truncation makes the cell
// of key 0 span (−3e-6, 1e-6), twice the others. Points in one cell meet in
// a hash lookup instead of a geometric search.
//
// PolylineGraph maps each key to a node: the point first added under that
// key and, per neighbour key, how many segments to it are added and not yet
// walked. A node always has a neighbour; one whose last neighbour is walked
// is removed. Both maps iterate in insertion order, so the walks (the start
// of each polyline, the branch taken where more than two segments meet) are
// the same on every run for the same sequence of insertions.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "kernel/core/vector_math.hpp"
#include "kernel/mesh/polygon_mesh.hpp"
#include "kernel/topology/insertion_ordered_map.hpp"

namespace vantorel::kernel::topology {

struct PointKey {
  std::int64_t x = 0, y = 0, z = 0;
  friend bool operator==(const PointKey&, const PointKey&) = default;
};

struct PointKeyHash {
  std::size_t operator()(const PointKey& k) const noexcept;
};

// A coordinate whose cell is not a number or lies outside the range of a
// 64-bit integer (|c| beyond about 1.8e13) stops the operation.
PointKey point_key(const core::Point3& p);

class PolylineGraph {
 public:
  // One directed segment a → b (callers add both directions).
  void add_segment(const core::Point3& a, const core::Point3& b);

  // Walks one segment away from `from`, consuming one use of each of its
  // directions; the next point's key and stored point, or none when `from`
  // has no node (or the way back is missing).
  std::optional<std::pair<PointKey, core::Point3>> step(const PointKey& from);

  bool empty() const noexcept { return nodes_.empty(); }
  std::size_t node_count() const noexcept { return nodes_.size(); }

  // Empties the graph into polylines: while nodes remain, start at the
  // oldest node, walk forward as far as the segments go, then from the start
  // again, putting those points in front. A closed loop ends at its start.
  std::vector<std::vector<core::Point3>> take_polylines();

 private:
  struct Node {
    core::Point3 point;
    InsertionOrderedMap<PointKey, std::uint64_t, PointKeyHash> neighbours;
  };
  InsertionOrderedMap<PointKey, Node, PointKeyHash> nodes_;
};

using ParameterInterval = std::pair<double, double>;

// The parameters s of origin + s·d over the triangles of `mesh` as seen
// along `normal`, merged where pieces overlap or are at most tol apart,
// sorted by their start. Quads count as (w0, w1, w2), (w0, w2, w3), other
// polygons as fans from their first corner; a corner index outside the
// position list stops the operation.
std::vector<ParameterInterval> line_mesh_intervals(const mesh::PolygonMesh& mesh,
                                                   const core::Vector3& normal,
                                                   const core::Point3& origin,
                                                   const core::Vector3& direction, double tol);

}  // namespace vantorel::kernel::topology
