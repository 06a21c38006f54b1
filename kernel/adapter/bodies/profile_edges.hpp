#pragma once
// Edge builders of profiles and primitives: straight edges between two
// vertices, placed circular arcs and the full circle as four quarter arcs.
// Every vertex and edge made here has stable id 0 and every edge flag true.
// Two vertices count as one only when they are the same handle; joining a
// vertex to itself stops with "Edge::new: front and back vertices must
// differ".
#include "kernel/core/vector_math.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

// The edge whose curve is the line from the front vertex's point to the back
// vertex's point (copies of the points as they are now).
topology::Edge line_edge(const topology::Vertex& front, const topology::Vertex& back);

// The rational arc of the unit circle (cos t, sin t, 0) for t from a0 to a1
// (radians) with its homogeneous control points mapped by `placement`, so
// that its point at t is placement·(cos t, sin t, 0, 1); reversed when
// `forward` is false.
geometry::Curve placed_nurbs_arc(double a0, double a1, const core::Matrix4& placement,
                                 bool forward);

// The full circle that `start` traces about the line through `centre` along
// the unit `axis`, counter-clockwise seen from the axis tip: four new
// vertices (the first at `start`, then turned by 90°, 180°, 270°) and four
// quarter arcs, edge k from vertex k to vertex (k + 1) mod 4. `start` must
// not lie on the axis.
topology::Wire revolve_vertex_edge(const core::Point3& start, const core::Point3& centre,
                                   const core::Vector3& axis);

}  // namespace vantorel::kernel::adapter
