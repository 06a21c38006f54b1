#pragma once
// Steps of the projection of a 3-D curve into a surface's (u, v) domain:
// reuse tests for (u, v) curves the model already carries, the domain that
// projected points must fall into, the projection of one point by a fixed
// chain of searches, and the per-thread statistics and trace line of that
// chain (both active only with MT_MODELING_DEBUG_PROJECTION set).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "kernel/geometry/model_curve.hpp"
#include "kernel/geometry/model_surface.hpp"

namespace vantorel::kernel::geometry {

// Whether a and b are the same surface with the same parametrisation: of one
// kind, and either with identical defining data (identity streams), or
// through the same points within 1e-6 per coordinate at the corners and the
// middle of both (bounded) parameter rectangles.
bool surfaces_coincide(const Surface& a, const Surface& b);

// Whether `uv` mapped through `surface` reproduces `curve` at the start,
// middle and end of both ranges (the ends matched to each other); false for
// an open curve range. The (u, v) curve's own surface is not consulted.
bool uv_curve_matches_curve(const Curve& curve, const UvCurve& uv, const Surface& surface);

// The accepted parameter region. An absent range is not tested; a period
// (2π when present) lets a value wrap by whole turns into its range.
struct ProjectionDomain {
  std::optional<std::pair<double, double>> u_range;
  std::optional<std::pair<double, double>> v_range;
  std::optional<double> u_period;
  std::optional<double> v_period;

  friend bool operator==(const ProjectionDomain&, const ProjectionDomain&) = default;
};

// Bounded ranges by kind; angle directions periodic; no ranges for a plane
// and none along the generator of a revolved Line (cylinders and cones).
ProjectionDomain projection_domain(const Surface& surface);

// Whether (u, v) lies in the domain within 1e-6 (periodic directions
// measured to the nearer end across the period).
bool domain_contains(const ProjectionDomain& domain, const Point2& uv);

// Counters of the point projections on one thread.
struct ProjectionChainStats {
  std::uint64_t a0 = 0, a1 = 0, a2 = 0, a3 = 0;  // successes of tries 0 … 3
  std::uint64_t rejected = 0;                    // successes after an out-of-domain result
  std::uint64_t fallback = 0;                    // calls that returned an out-of-domain result
  std::uint64_t none = 0;                        // calls that returned nothing
  std::uint64_t solves = 0;                      // searches started
  std::uint64_t nonfinite = 0;                   // search results with a non-finite u or v

  friend bool operator==(const ProjectionChainStats&, const ProjectionChainStats&) = default;
};

// Whether MT_MODELING_DEBUG_PROJECTION is present (read once per process).
bool projection_debug_enabled();
// The calling thread's statistics, and their reset to zero (the driver
// resets them before each curve).
ProjectionChainStats& projection_chain_stats();
void reset_projection_chain_stats();

// One point by the "nearest-first" chain: the nearest-point search with the
// hint, the exact-point search with the hint, then both without a hint (only
// when a hint was given), 100 trials each. The first finite in-domain result
// is returned as the search gave it (not wrapped). When every result lies
// outside the domain, the first of them is returned: the caller cannot tell
// that fallback from an in-domain result. Nothing when no try gives a finite
// result. The counters change only while the debug switch is on.
std::optional<Point2> project_to_domain_nearest_first(const Surface& surface, const Point3& point,
                                                      std::optional<Point2> hint,
                                                      const ProjectionDomain& domain);

// "plane", "bspline", "nurbs", "revolution", "tspline", "sphere", "torus".
std::string_view surface_kind_name(const Surface& surface);

// FNV-1a over the raw 64-bit patterns of u, v of every point in order.
std::uint64_t projection_point_digest(std::span<const Point2> points);

// The trace line (with its line end) for one projected curve.
std::string projection_chain_trace_line(std::size_t samples,
                                        std::optional<std::span<const Point2>> points,
                                        std::size_t point_count, const Surface& surface,
                                        const ProjectionDomain& domain,
                                        const ProjectionChainStats& stats);

}  // namespace vantorel::kernel::geometry
