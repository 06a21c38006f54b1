#pragma once
// Pieces of the revolution searches shared by the nearest-point and the
// exact-point search (used by this folder only). Notation as in
// revolution_nearest.hpp.
#include "kernel/geometry/model_surface.hpp"

namespace vantorel::kernel::geometry::revolution_detail {

// The first of the 51 samples t_i = (i/50)·t_b + (1 − i/50)·t_a over the
// profile's bounds whose circle is strictly nearest to `local`, scored by
// (ρ − |r(t_i)|)² + (h_Q − h(t_i))²; t_a when none is comparable. Stops with
// "Parameter range is unbounded." for an open profile.
double profile_presearch(const RevolutionSurface& entity, const Point3& local);

// The angle in [0, 2π] of the rotation about `axis` that turns the direction
// of `from` into that of `to` (both perpendicular to the axis).
double turning_angle(const Vector3& from, const Vector3& to, const Vector3& axis);

// Every component of x within 1e-6 of 0.
bool near_zero(const Vector3& x);

}  // namespace vantorel::kernel::geometry::revolution_detail
