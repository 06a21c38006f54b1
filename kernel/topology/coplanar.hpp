#pragma once
// Plane geometry of coplanar faces, in the 2-D frame of their common plane.
//
// A region is a list of loops; a loop is a list of points closed implicitly
// (edge i runs from point i to point (i + 1) mod n, so one point is one
// zero-length edge and an empty loop has none). Outer boundaries and holes
// are not told apart: the even-odd rule over all loops decides what is
// inside. The distance from q to an edge s → e is |q − (s + t·d)| with
// d = e − s and t = ((q − s)·d) / max(|d|², 1e-300) clamped to [0, 1].
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "kernel/core/vector_math.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::topology {

using core::Point2;
using PlaneLoop = std::vector<Point2>;

// ½·Σ (x_i·y_(i+1) − x_(i+1)·y_i); counter-clockwise is positive.
double polygon_signed_area(std::span<const Point2> points);

// A point inside the region and at least tol from every edge: probed at six
// offsets (factors ±0.001, ±0.01, ±0.1 of the edge length, at least 4·tol)
// on both sides of the midpoints of the 16 longest edges, longest first;
// then, for a region narrower than those offsets, the point midway from
// each of those midpoints to the nearest edge straight across, either side.
// None when no probe qualifies.
std::optional<Point2> interior_point(std::span<const PlaneLoop> region, double tol);

// True when some edge of the region is closer than tol to `point`.
bool point_near_loops(std::span<const PlaneLoop> region, const Point2& point, double tol);

// Index of the first pool vertex closer than tol to p; otherwise a vertex is
// appended (`existing`, sharing its point, when given; else a new vertex at
// p) and its index returned. Each pool point is read under its own lock.
std::size_t find_or_add_vertex(std::vector<Vertex>& pool, const Point3& p, double tol,
                               const Vertex* existing = nullptr);

}  // namespace vantorel::kernel::topology
