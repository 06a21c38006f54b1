#pragma once
// The searches that the (u, v) walk of imported edges takes (UvSearches of
// step_edge_uv.hpp), filled with the imported geometry's own: the exact- and
// nearest-point searches of step_geometry::Surface and the point search of
// imported intersection curves, and the exact (u, v) image of an edge on a
// surface from the curve-on-surface matching (parameter_curve_on).
#include <optional>
#include <span>
#include <vector>

#include "kernel/core/vector_math.hpp"
#include "kernel/geometry/step_geometry.hpp"
#include "kernel/io/step_edge_uv.hpp"

namespace vantorel::kernel::io {

UvSearches step_uv_searches();

// The (u, v) on `target` of the intersection curve's point at each leader
// parameter, in order: the leader's point brought onto both surfaces in the
// leader's normal plane, else onto their intersection nearest to it (100
// trials each, no starts), read on surface0 when it equals the target
// exactly, else on surface1. Nothing when a point cannot be found or the
// target is neither surface; an empty list for no parameters.
std::optional<std::vector<core::Point2>> intersection_uv_points_on(
    const geometry::step_geometry::IntersectionCurve& curve, std::span<const double> parameters,
    const geometry::step_geometry::Surface& target);

}  // namespace vantorel::kernel::io
