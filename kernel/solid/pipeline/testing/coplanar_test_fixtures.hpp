#pragma once
// Hand-built faces for the coplanar imprint tests (tests only); the boxes
// are the boolean tests' own.
//
// Plane faces in z = 0 are given in the frame coordinates of the plane with
// normal +z: the frame's axes are u = (0, 1, 0) and v = (−1, 0, 0), so the
// frame point (x, y) is the space point (−y, x, 0). Loops are listed
// counter-clockwise for a face facing +z (holes clockwise).
#include <cstddef>
#include <vector>

#include "kernel/core/vector_math.hpp"
#include "kernel/solid/pipeline/testing/test_solids.hpp"
#include "kernel/topology/coplanar.hpp"
#include "kernel/topology/testing/test_solids.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::solid::testing {

using core::Point2;
using core::Point3;

inline Point3 frame_to_space(const Point2& q, double z = 0.0) { return {-q.y, q.x, z}; }
inline Point2 space_to_frame(const Point3& p) { return {p.y, -p.x}; }

// One face over the given loops (the first is the outer one), at height z.
inline topology::Face frame_face(const std::vector<std::vector<Point2>>& loops, double z = 0.0) {
  std::vector<Point3> points;
  std::vector<topology::testing::Loop> indices;
  for (const auto& loop : loops) {
    topology::testing::Loop l;
    for (const Point2& q : loop) {
      l.push_back(points.size());
      points.push_back(frame_to_space(q, z));
    }
    indices.push_back(l);
  }
  return topology::testing::build_shell(points, {indices}).faces[0];
}

// The front points of the face's edges as walked, in frame coordinates,
// wire by wire.
inline std::vector<std::vector<Point2>> walked_frame_points(const topology::Face& face) {
  std::vector<std::vector<Point2>> wires;
  for (topology::WireEdgeIter<topology::Curve> iter : face.boundary_iters()) {
    std::vector<Point2> points;
    while (std::optional<topology::Edge> e = iter.next())
      points.push_back(space_to_frame(e->front().point()));
    wires.push_back(points);
  }
  return wires;
}

// The area of a planar face seen from +z (negative for a face facing −z),
// from its walked frame points.
inline double frame_area(const topology::Face& face) {
  double area = 0.0;
  for (const auto& wire : walked_frame_points(face)) area += topology::polygon_signed_area(wire);
  return area;
}

}  // namespace vantorel::kernel::solid::testing
