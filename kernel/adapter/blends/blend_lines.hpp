#pragma once
// Small geometric tests and builders of the blend construction: straight
// edges, where two lines (nearly) meet, where three planes meet, chamfer
// planes, and measurements against a blend's rolling-ball axis. The arc of a
// fillet cross-section is `arc_curve` (booleans/circle_arcs.hpp), the exact
// arc of edges the booleans recognise as circular.
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "kernel/adapter/blends/blend_records.hpp"
#include "kernel/adapter/booleans/circle_arcs.hpp"
#include "kernel/geometry/model_curve.hpp"

namespace vantorel::kernel::adapter::blend {

// A Line curve, or a curve whose seven inner samples at t0 + k·(t1 − t0)/8
// lie within max(L, 1)·1e-7 of the chord (L ≥ 1e-9 its length).
bool edge_is_straight(const Edge& edge);

// The midpoint of the two lines' closest points and their distance; none
// for parallel lines (1e-12·|d1|²·|d2|² > |det|). Directions need not be
// unit vectors.
struct LineMeeting {
  Point3 midpoint;
  double gap;
};
std::optional<LineMeeting> line_meeting_point(const Point3& p1, const Vector3& d1, const Point3& p2,
                                              const Vector3& d2);

// x with n_i·x = r_i, or none when |n1·(n2 × n3)| < 1e-12.
std::optional<Point3> three_plane_point(const Vector3& n1, const Vector3& n2, const Vector3& n3,
                                        const Vector3& r);

// C + cos t·U + sin t·W.
Point3 ellipse_point(const Point3& c, const Vector3& u, const Vector3& w, double t);

// (unit normal, offset) of the chamfer face of each listed blend.
std::vector<std::pair<Vector3, double>> chamfer_planes(std::span<const std::uint64_t> indices,
                                                       const std::vector<EdgeBlend>& blends);

// The point of the edge's end that is not `v`, minus x.
Vector3 far_vertex_offset(const Vertex& v, const Point3& x, const Edge& edge);

// Along the ray P + t·d, the first crossing (beyond 10·margin) of the
// cylinder of radius r about the blend's axis, +inf when it misses; none
// when the ray runs along the axis or P is not outside the cylinder by
// more than the margin (in squared distance).
std::optional<double> ball_cylinder_hit(const EdgeBlend& blend, const Point3& p, const Vector3& d,
                                        double r, double margin);

// The angle of P about the blend's axis: 0 towards contact_a, arc_angle
// towards contact_b.
double angle_about_blend(const EdgeBlend& blend, const Point3& p);

}  // namespace vantorel::kernel::adapter::blend
