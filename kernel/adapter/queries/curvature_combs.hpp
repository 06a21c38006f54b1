#pragma once
// Curvature combs of edges: at evenly spaced parameters of an edge's curve,
// the point, the unit principal normal and the curvature κ = |C′ × C″| / |C′|³.
// Scaling the bristles for display is the caller's business.
//
// The curve's derivatives come from curve_differential_at, which falls back
// to central differences where an analytic derivative stops or is not
// finite, so that a curve whose first derivative vanishes at an end (two
// coincident control points) still gives a sample there.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "kernel/adapter/bodies/kernel_error.hpp"
#include "kernel/api/operation_records.hpp"
#include "kernel/api/shape_handle.hpp"
#include "kernel/core/vector_math.hpp"
#include "kernel/geometry/model_curve.hpp"

namespace vantorel::kernel::adapter {

struct CurveDifferential {
  core::Point3 point;
  core::Vector3 d1;  // dC/dt
  core::Vector3 d2;  // d²C/dt², possibly not finite
};

// The point and derivatives at t; differences stay inside [t_lo, t_hi] (a
// NaN bound is ignored). None when the first derivative is still not finite
// or zero after the fallback, or the point is not finite.
std::optional<CurveDifferential> curve_differential_at(const geometry::Curve& curve, double t,
                                                       double t_lo, double t_hi);

// A larger sample count is refused (kind 5): it would only allocate.
inline constexpr std::uint64_t kMaxCombSamples = 65536;

// One comb per requested edge index (in request order), `samples` samples
// each (at least 2, both ends included), each edge's curve sampled in its
// own direction. An index beyond the body's edges refuses the whole request
// with "no edge <i>" (kind 1). The body is admitted inside the guard, so a
// cancellation wins over a refused handle.
KernelResult<std::vector<api::CurvatureComb>> curvature_combs_operation(
    const api::ShapeHandle& body, std::span<const std::uint32_t> edges, std::uint64_t samples);

}  // namespace vantorel::kernel::adapter
