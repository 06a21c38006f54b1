#pragma once
// Polylines of the edges that bound faces to be divided, computed once per
// edge so that the division of both operands can share them.
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "kernel/cancel/cancel.hpp"
#include "kernel/solid/divide/loop_polygons.hpp"
#include "kernel/solid/loops_store/loops_store.hpp"

namespace vantorel::kernel::solid {

// A value in [0, 1) that depends only on the point (the shared point hash).
double point_unit_hash(const Point3& p);

// polyline_point and polyline_direction of the leader at t, bit for bit,
// with the segment t falls in found once.
std::pair<Point3, Vector3> leader_point_and_direction(const geometry::Polyline<Point3>& leader, double t);

// The edges to sample: operand A, then B; of each face with a loop whose
// status is not Unknown, every edge use of every loop, each edge once (by
// identity) over the whole gathering.
std::vector<WorkingEdge> edges_to_sample(const std::vector<WorkingFace>& working_a,
                                         const GeometricStore& store_a,
                                         const std::vector<WorkingFace>& working_b,
                                         const GeometricStore& store_b);

// The points of the edge's curve from its start to its end within tol. Stops
// (the caller's guard catches them): an unbounded model curve; tol below
// 1e-6 for an intersection curve.
std::vector<Point3> sample_edge(const WorkingEdge& edge, double tol);
// The same points; `parameters` receives, for an intersection edge divided on
// a closed form, each point's (u, v) on the curve's two surfaces where the
// form gave them as those surfaces' own (the points as `of` received the
// surfaces; a spline recognised as flat keeps none), and stays empty
// otherwise.
std::vector<Point3> sample_edge(const WorkingEdge& edge, double tol, DivisionParameters& parameters);

using EdgePolyline = std::pair<topology::EdgeId, std::vector<Point3>>;

// One polyline per edge whose sampling succeeded, in edge order. Each edge
// runs with `token` installed and under a guard that catches everything
// raised while it is sampled, cancellation included: such an edge just gets
// no polyline. `parameters`, when given, receives the (u, v) sample_edge
// gives for each polyline's points, for the edges it gives any.
std::vector<EdgePolyline> sample_edge_polylines(
    const std::vector<WorkingEdge>& edges, double tol, const std::optional<CancelToken>& token,
    DivisionParameterMap* parameters = nullptr);

}  // namespace vantorel::kernel::solid
