#pragma once
// Nearest-point searches on surfaces of revolution (a profile curve C turned
// about an axis and placed by a Processor).
//
// Notation. Entity parameters (t, θ): t on the profile, θ the right-handed
// rotation about the unit axis k through the origin o; the entity point is
// o + R(θ)·(C(t) − o). M is the placement, orientation false exchanges the
// surface's (u, v) into the entity's (v, u). In the entity frame a point Q has
// the height h_Q = (Q − o)·k and the radial part r_Q = (Q − o) − h_Q·k at the
// distance ρ = |r_Q| from the axis; a profile point C(t) has h(t) and r(t)
// likewise. The distance from Q to the circle swept by C(t) depends on t only:
// (|r(t)| − ρ)² + (h(t) − h_Q)², so the local search is one-dimensional in t,
// with the angle in closed form. A profile end on the axis is a pole, where
// the angle is undefined.
//
// Hints are always given in the surface's own (u, v) order; they reach the
// entity as (t, θ) = (u, v), or (v, u) when the orientation is false.
#include <cstddef>
#include <optional>
#include <utility>

#include "kernel/geometry/bspline_surface.hpp"
#include "kernel/geometry/model_surface.hpp"

namespace vantorel::kernel::geometry {

// The environment switch that forces every fast-path answer through the
// model-space refinement. Set with any valid UTF-8 value (also "0" or empty);
// read on every call.
inline constexpr const char* kDisableRevolutionNearestFastPath =
    "MT_BOOL_DISABLE_REVOLUTION_NEAREST_FAST_PATH";

// S, S_u, S_v, S_uu, S_uv, S_vv of the placed revolution at (u, v): point
// through M with the homogeneous divide, derivatives by its linear part.
SurfaceSecondDerivatives revolution_second_derivatives(const RevolutedCurve& surface, double u,
                                                       double v);

// The one-dimensional search in the entity frame. `hint` is in entity order
// (t, θ). Poles first: Q on the axis beyond a profile end on the axis (on the
// side of the surface normal there) gives (t0, h_θ or 0) or (t1, h_θ or 2π).
// Otherwise t starts at h_t, or at the best of 51 profile samples, and Newton
// steps on the derivative of half the squared circle distance run at most
// trials + 1 times; the angle turns r(t) into r_Q (h_θ or 0 for Q on the
// axis), in [0, 2π]. Nothing when the Newton derivative is exactly 0 or the
// budget runs out. Stops with "Parameter range is unbounded." for an open
// profile.
std::optional<Point2> revolution_nearest_local(const RevolutionSurface& entity, const Point3& local,
                                               std::optional<Point2> hint, std::size_t trials);

// The local search on the point brought into the entity frame. Under a
// similarity placement (equal, orthogonal axis columns, affine last row, all
// within 1e-10) its answer is final; otherwise, or with the switch set, it
// only starts the model-space foot-point iteration. Nothing when either
// search fails. A singular placement stops the operation on the refining way.
std::optional<Point2> revolution_nearest_fast_path(const RevolutedCurve& surface, const Point3& point,
                                                   std::optional<Point2> hint, std::size_t trials);

// The same with the refinement always taken (whatever the placement and the
// switch): the search of cylinders and cones, whose profile is a segment.
std::optional<Point2> revolution_nearest_refined(const RevolutedCurve& surface, const Point3& point,
                                                 std::optional<Point2> hint, std::size_t trials);

// The nearest of 101 × 101 samples over the given ranges in the surface's
// (u, v) order (ends included; u outer, strictly nearer replaces, so ties keep
// the first; (0, 0) when no distance is comparable). The profile is evaluated
// 101 times and the rotations built 101 times.
Point2 revolution_nearest_presearch(const RevolutedCurve& surface, const Point3& point,
                                    std::pair<double, double> u_range,
                                    std::pair<double, double> v_range);

// The foot-point iteration on the placed revolution from `start` (surface
// order).
std::optional<Point2> revolution_search_nearest_parameter(const RevolutedCurve& surface,
                                                          const Point3& point, const Point2& start,
                                                          std::size_t trials);

}  // namespace vantorel::kernel::geometry
