#pragma once
// Exact circular arcs as rational curves, for the edges the boolean builds
// or recognises and for the cross-sections of blends.
#include <optional>
#include <vector>

#include "kernel/core/vector_math.hpp"
#include "kernel/geometry/knot_vec.hpp"
#include "kernel/geometry/model_curve.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

// Knot vector and homogeneous control points of a degree-2 rational curve.
struct RationalArc {
  geometry::KnotVec knots;
  std::vector<core::Vector4> points;
};

// The arc C + cos θ·U + sin θ·V, θ from a0 to a1, in n = ⌈|a1 − a0|/(π/2)⌉
// spans (at least one, also for a zero or NaN sweep), knots 0, 0, 0, 1, 1,
// …, n, n, n (one unit per span). Exactly circular when U ⟂ V, |U| = |V|.
RationalArc rational_arc(const core::Point3& c, const core::Vector3& u, const core::Vector3& v,
                         double a0, double a1);

// The arc C + cos θ·U + sin θ·W, θ from 0 to a (signed), as a rational
// curve of ⌈|a|/(π/2)⌉ spans (at least one), parameter 0 .. n.
geometry::Curve arc_curve(const core::Point3& c, const core::Vector3& u, const core::Vector3& w,
                          double a);

// The arc about `centre` that starts at centre + x (angle 0) and turns by
// `sweep` towards centre + y (a negative sweep turns the other way), x and y
// perpendicular and of the radius' length. Its first point is `start`
// exactly (the caller's vertex point, which centre + x only approximates).
topology::Curve placed_arc(const core::Point3& start, const core::Point3& centre,
                           const core::Vector3& x, const core::Vector3& y, double sweep);

// A new edge from `start` to `end` (different vertices) along the circle
// through `transit`, passing it; none when the three points lie on a line
// or the circle is not finite.
std::optional<topology::Edge> circle_arc_edge(const topology::Vertex& start,
                                              const topology::Vertex& end,
                                              const core::Point3& transit);

}  // namespace vantorel::kernel::adapter
