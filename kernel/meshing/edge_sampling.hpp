#pragma once
// The 3-D polyline of an edge curve: its chord division within the
// tolerance, with every division segment split further (at its parameter
// midpoint, at most 6 levels, so at most 64 pieces) while the tangent turns
// by more than the limit L across it: turning = ∠(C′(a), C′(m)) + ∠(C′(m),
// C′(b)) over derivatives longer than 1e-6 and finite. L is the option's
// angle limit capped at π/2 (π/2 without one, and for NaN). Every point of
// the division is kept; a cancellation checkpoint runs before each division
// segment.
#include <optional>
#include <vector>

#include "kernel/core/vector_math.hpp"
#include "kernel/geometry/model_curve.hpp"
#include "kernel/geometry/step_geometry.hpp"

namespace vantorel::kernel::meshing {

inline constexpr unsigned kTurningDepth = 6;

// The turning limit used for an optional angle limit.
double turning_limit(std::optional<double> angle_limit);

std::vector<core::Point3> sample_edge_polyline(const geometry::Curve& curve, double tolerance,
                                               std::optional<double> angle_limit);
std::vector<core::Point3> sample_edge_polyline(const geometry::step_geometry::Curve& curve,
                                               double tolerance, std::optional<double> angle_limit);

}  // namespace vantorel::kernel::meshing
