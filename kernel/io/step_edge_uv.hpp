#pragma once
// The (u, v) polyline of an imported face's boundary edge on the face's
// surface, for triangulating the face in its parameter space.
//
// An edge uses the (u, v) form it already carries where it has one: a pcurve
// on this very surface (its division, unclamped), the matching pcurve of a
// surface curve, an exact image of an intersection curve's leader, or the
// surface parameters that an intersection curve finds for itself. Otherwise
// the curve is divided in space and every sample is located on the surface
// (exact-point search with the previous (u, v) as hint, then without, then
// the nearest-point search likewise, 100 trials each), and each located
// coordinate is brought into the surface's domain:
//   periodic direction (an angle)  the first point wrapped into [lo, hi];
//                                  every later point shifted by a multiple of
//                                  2π (−4π … 4π) to lie nearest its
//                                  predecessor, so the polyline stays
//                                  continuous across the seam
//   clamped direction              a value less than 1e-6 outside an end
//                                  snaps to it; farther values stay
// Which directions are periodic and clamped follows the surface's kind (see
// surface_directions). A sample that no search places, or whose value is not
// finite, makes the whole edge nothing.
//
// The searches belong to the imported surfaces and the intersection curves;
// the caller hands them in (UvSearches), so the walk itself stays a pure
// function. A missing search finds nothing.
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "kernel/core/vector_math.hpp"
#include "kernel/geometry/step_geometry.hpp"

namespace vantorel::kernel::io {

struct UvSearches {
  // (surface, point, hint, trials) → the (u, v) where the surface passes
  // through the point.
  std::function<std::optional<core::Point2>(const geometry::step_geometry::Surface&,
                                            const core::Point3&, std::optional<core::Point2>,
                                            std::size_t)>
      find_parameter;
  // (surface, point, hint, trials) → the (u, v) of the nearest surface point.
  std::function<std::optional<core::Point2>(const geometry::step_geometry::Surface&,
                                            const core::Point3&, std::optional<core::Point2>,
                                            std::size_t)>
      nearest_parameter;
  // (curve, surface) → the curve's exact (u, v) image with its surface.
  std::function<std::optional<geometry::step_geometry::StepParameterCurve>(
      const geometry::step_geometry::Curve&, const geometry::step_geometry::Surface&)>
      exact_uv_curve;
  // (intersection curve, leader parameters, target surface) → the (u, v) on
  // whichever of its two surfaces equals the target, one per parameter.
  std::function<std::optional<std::vector<core::Point2>>(
      const geometry::step_geometry::IntersectionCurve&, std::span<const double>,
      const geometry::step_geometry::Surface&)>
      uv_points_on;
};

inline constexpr std::size_t kUvSearchTrials = 100;

struct DirectionProperties {
  bool periodic = false;  // an angle with period 2π
  bool clamped = false;   // values are held to the domain
};

struct SurfaceDirections {
  DirectionProperties u;
  DirectionProperties v;
};

// By kind, u and v with the orientation flag set (exchanged when cleared):
// plane neither/neither; sphere longitude periodic+clamped, latitude clamped;
// cylinder and cone along the line nothing, angle periodic+clamped; torus
// both periodic+clamped; extrusion the curve direction clamped unless the
// curve is a line and periodic when it is an ellipse, the vector direction
// nothing; revolution the curve direction as for the extrusion, the angle
// periodic+clamped; B-spline kinds both clamped. Surface-curve wrappers are
// followed to their space curve before the swept curve is judged.
SurfaceDirections surface_directions(const geometry::step_geometry::Surface& surface);

// One coordinate: nothing for a non-finite x; with a previous point in a
// periodic direction the first nearest of x − 4π, x − 2π, x, x + 2π, x + 4π
// (the interval unused); otherwise, with an interval (lo, hi), a periodic x
// wrapped into it (lo when hi − lo ≤ 1e-6) and a clamped x snapped to an end
// it misses by less than 1e-6; without an interval x unchanged.
std::optional<double> clamp_uv_coordinate(double x, bool has_previous, double previous,
                                          bool periodic,
                                          std::optional<std::pair<double, double>> interval);

// The state of one edge's walk.
struct UvWalk {
  std::optional<core::Point2> previous;
  bool failed = false;
};

// The (u, v) of one sample in the surface's domain; updates the walk (a
// failure clears the previous point and sets the flag).
std::optional<core::Point2> locate_uv_point(const core::Point3& point,
                                            const geometry::step_geometry::Surface& surface,
                                            UvWalk& walk, const UvSearches& searches);

// The curve divided in space over its range (nothing below the division
// tolerance 1e-6) and every sample located in turn.
std::optional<std::vector<core::Point2>> project_curve_to_uv(
    const geometry::step_geometry::Curve& curve, const geometry::step_geometry::Surface& surface,
    double tolerance, const UvSearches& searches);

// The edge's (u, v) polyline in the curve's parameter order, or nothing.
// Curves and surfaces whose B-spline data are malformed (see
// step_conversion.hpp) give nothing. An open parameter range that must be
// divided stops with "Parameter range is unbounded.".
std::optional<std::vector<core::Point2>> edge_uv_polyline(
    const geometry::step_geometry::Curve& curve, const geometry::step_geometry::Surface& surface,
    double tolerance, const UvSearches& searches);

}  // namespace vantorel::kernel::io
