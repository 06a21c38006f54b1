#pragma once
// The exact pieces of blend faces along straight edges: control nets of
// rational arcs (booleans/circle_arcs.hpp) moved along an edge axis, the
// five-point cross-section of curvature-continuous blends and its quartic
// curve, the stations where a strip ends, and the in-face direction at right
// angles to a face's edge.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/result.hpp"
#include "kernel/adapter/blends/blend_records.hpp"
#include "kernel/adapter/booleans/circle_arcs.hpp"
#include "kernel/geometry/knot_vec.hpp"
#include "kernel/geometry/model_curve.hpp"

namespace vantorel::kernel::adapter::blend {

using core::Vector4;

// One row per homogeneous point: the point moved by O + s0·D, then by
// O + s1·D (each scaled by the point's weight).
std::vector<std::vector<Vector4>> extruded_control_net(const std::vector<Vector4>& points,
                                                       const Point3& origin, const Vector3& d,
                                                       double s0, double s1);

// The station along the blend's direction of the blend's end point on its
// face_a at its front (end 0) or back (end 1) vertex, from `blend_ends`:
// measured from the centre, or from `front_point`.
double end_station_from_centre(const BlendMap<VertexBlendFace, Vertex>& blend_ends,
                               const EdgeBlend& blend, std::uint64_t index, int end);
double end_station_from_front(const BlendMap<VertexBlendFace, Vertex>& blend_ends,
                              const EdgeBlend& blend, std::uint64_t index, int end,
                              const Point3& front_point);

// A, (A + B)/2, B, (B + C)/2, C moved by s·direction, with A and C the
// contacts and B the front vertex point.
using SectionPolygon = std::array<Point3, 5>;
SectionPolygon section_polygon(const EdgeBlend& blend, double s);

// Rows [a_i, b_i] for i in [first, last); an index of 5 or more is an
// internal fault.
std::vector<std::vector<Point3>> pair_section_polygons(const SectionPolygon& a,
                                                       const SectionPolygon& b, std::size_t first,
                                                       std::size_t last);

// The degree-4 Bézier curve over the five points (a B-spline curve).
geometry::Curve quartic_section_curve(const SectionPolygon& points);

// The first edge of the walk with the target's identity, as the face runs it.
std::optional<Edge> find_edge_in_boundary(topology::WireEdgeIter<geometry::Curve> walk,
                                          const Edge& target);

// n × (the unit direction of the edge as the face runs it): into the face
// when n is its outward normal. "internal: edge not on its face" (Failed)
// when no boundary wire of the face holds the edge.
base::Result<Vector3, BlendError> in_face_normal(const std::vector<Face>& faces,
                                                 std::uint64_t index, const Edge& edge,
                                                 const Vector3& n);

}  // namespace vantorel::kernel::adapter::blend
