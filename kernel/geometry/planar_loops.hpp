#pragma once
// Planar loop routines of the profile and planar-face builders: the plane
// that carries a set of closed point loops, the signed area of a plane
// polygon and a right-handed frame completing a normal. (Whether a point
// lies in a polygon is polygon_contains_point_2d, polygon.hpp.)
//
// Loops are closed implicitly: the last point connects to the first.
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "kernel/core/vector_math.hpp"
#include "kernel/geometry/plane.hpp"

namespace vantorel::kernel::geometry {

// The bounded plane of the loops, or nothing when they do not span a plane
// (every component of the summed normal within 1e-6) or do not lie in one
// (their extent along the unit normal above 1e-6). The normal is the sum of
// (p_k − c) × (p_k+1 − c) over every loop's edges, c being the sum of all
// points divided by the number of loops. The plane's parameter square
// [0, 1]² is the loops' bounding rectangle in the frame of
// plane_axes_of_normal: o at its lower corner when the loops' total signed
// area in that frame is not negative, at the upper corner otherwise.
std::optional<Plane> attach_plane_to_loops(std::vector<std::vector<core::Point3>> loops);

// ½ Σ (y_k+1 − y_k)·(x_k + x_k+1), indices modulo the point count: positive
// for a counter-clockwise polygon; −0.0 for no points.
double polygon_signed_area(std::span<const core::Point2> points);

// Unit axes (u, v) with u × v = n for a unit n: u = (−y, x, 0)/√(x² + y²)
// when |x| or |y| exceeds |z|, otherwise u = (−z, 0, x)/√(x² + z²); v = n × u.
std::pair<core::Vector3, core::Vector3> plane_axes_of_normal(const core::Vector3& n);

}  // namespace vantorel::kernel::geometry
