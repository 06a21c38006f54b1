#pragma once
// Radius laws beyond the constant one (constant_radius, ball_sampling.hpp):
// a law that forwards to a caller's function, and the per-edge law of a
// tangent chain. Each is a RadiusFunction of the position t along the rail
// (0 at the start, 1 at the end).
#include <vector>

#include "kernel/fillet/geometry/ball_sampling.hpp"

namespace vantorel::kernel::fillet {

// Exactly what `law` gives, t passed unchanged (no clamping). The law is
// copied into the result, so it may be a temporary.
RadiusFunction forward_radius_law(RadiusFunction law);

// The end positions of a chain's edges along the chain from their lengths:
// each edge's share of the total, or 1/n each when the total is at most
// 1e-6, summed edge by edge.
std::vector<double> per_edge_breakpoints(const std::vector<double>& lengths);

// The radius of the edge that t falls on: t is clamped to [0, 1] (NaN
// behaves as 0), k = the number of breakpoints strictly below t, and the
// answer is radii[min(k, radii − 1)]: an edge's interval includes its end.
// With no radii there is nothing to answer: NaN, which no ball can take.
RadiusFunction per_edge_radius(std::vector<double> breakpoints, std::vector<double> radii);

}  // namespace vantorel::kernel::fillet
