#pragma once
// Sketch profile loops turned into closed wires on their plane, and the edge
// builders they need beyond line_edge and revolve_vertex_edge
// (bodies/profile_edges.hpp): the arc through a transit point and the one
// cubic curve of a chain of smoothly joined Bézier pieces.
//
// Every vertex and edge made here has stable id 0 and every edge flag true.
// Joining a vertex to itself is a programming error and stops the operation
// (the Edge constructor's check); the loop conversion never does it.
#include <span>

#include "kernel/adapter/bodies/kernel_error.hpp"
#include "kernel/api/skin/profile_loops.hpp"
#include "kernel/core/vector_math.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter::profile {

// The edge from `front` to `back` along their circle through `transit`,
// passing it, as a placed rational arc that turns counter-clockwise about
// (back − transit) × (front − transit). The three points must not lie on one
// line (the circle's numbers are then not finite).
topology::Edge circle_arc_edge(const topology::Vertex& front, const topology::Vertex& back,
                               const core::Point3& transit);

// One cubic curve (weights 1) through a chain of Bézier pieces given as
// 3n + 1 plane points (the first start, then c1, c2 and the end of each
// piece), placed on `plane`. Each piece's parameter length follows the ratio
// of the legs at its start joint, so collinear legs give a continuous first
// derivative; every knot whose removal leaves the curve unchanged (within
// 1e-6 on the homogeneous control points) is then removed, so a chain that is
// one C2 spline comes back with single knots. Fewer than four points, or a
// count not of the form 3n + 1, stops the operation.
geometry::Curve cubic_chain_curve(const api::skin::ProfilePlane& plane,
                                  std::span<const core::Point2> points);

// The closed wire of one profile loop on `plane`: a circle as four quarter
// arcs starting on the plane's x direction from the centre, counter-clockwise
// about the plane normal; a path as one edge per line, per arc and per run of
// smoothly joined cubic pieces, closed by a line back to the start when its
// last end misses the start by more than the profile tolerance
// (1e-9 × max(1, its largest coordinate)). Refusals (kind 5, no advice):
//   "invalid circle radius <r>"                      radius not above 1e-6,
//                                                    or a non-finite centre
//   "profile path has no segments"
//   "profile path must enclose an area"              one closed segment, or
//                                                    two lines after closing
//   "profile path has a zero-length segment at point [x, y]"
//   "profile path has a non-finite point"            a corner, an arc's
//                                                    through point or a
//                                                    cubic control point
//   "arc through [x, y] is degenerate (the three points are collinear)"
// Points in plane coordinates, each number in the debug form (1.0, 1e-5).
KernelResult<topology::Wire> profile_path_to_wire(const api::skin::ProfilePlane& plane,
                                                  const api::skin::ProfileLoop& path);

}  // namespace vantorel::kernel::adapter::profile
