#pragma once
// Rounding edges of an exact body with fillets whose cross-section meets both
// faces with matching curvature (a quartic profile in place of the circular
// arc). It runs the same shell preparation and analytic blend construction as
// the circular fillet, in the construction's curvature-continuous mode, and
// tries nothing else when the construction refuses: the refusal is reported,
// and one the construction does not handle points the user to the circular
// profile. The answer carries the construction's notices, such as how many
// corner patches are only tangent-continuous.
#include <cstdint>
#include <span>
#include <string_view>

#include "kernel/adapter/bodies/kernel_error.hpp"
#include "kernel/api/operation_records.hpp"
#include "kernel/api/shape_handle.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

inline constexpr std::string_view kCurvatureContinuousLabel = "curvature-continuous fillet";
// The advice beside a selection the construction cannot blend in this mode.
inline constexpr std::string_view kCurvatureContinuousHint =
    "curvature-continuous fillets currently support straight edges between flat faces; use the "
    "circular profile for curved faces or edges";

// The driver on the exact solid (edge ids in the body's numbering, each
// below the body's edge count; an id given again is blended once).
KernelResult<api::CurvatureContinuousFillet> curvature_continuous_fillet_solid(
    const topology::Solid& solid, std::span<const std::uint32_t> edge_ids, std::string_view label,
    double radius);

// The operation: the body's admission, the radius and selection checks, the
// driver under the crash guard, the cancellation flag read afterwards.
KernelResult<api::CurvatureContinuousFillet> curvature_continuous_fillet_operation(
    const api::ShapeHandle& body, std::span<const std::uint32_t> edge_ids, double radius);

}  // namespace vantorel::kernel::adapter
