#pragma once
// Guide curves of a boundary skin. A guide crosses every section at one
// vertex of the section's loop; it is fitted as a cubic curve in the skin's
// own section parameter v that passes exactly through those vertices and
// follows the guide between them. The difference between each fitted guide
// and the free side curve through its vertex is then spread around the loop
// as corrections of the skin's control net.
#include <cstddef>
#include <span>
#include <vector>

#include "kernel/adapter/bodies/kernel_error.hpp"
#include "kernel/adapter/boundary/boundary_columns.hpp"
#include "kernel/api/skin/boundary_plan.hpp"

namespace vantorel::kernel::adapter {

// Per section, per loop (outline first), the segments.
using SectionLayout = std::vector<std::vector<api::skin::Loop>>;
// Per loop, per vertex, one homogeneous correction per side-curve control
// point.
using CorrectionTable = std::vector<std::vector<std::vector<core::Vector4>>>;

// The guide as a cubic with unit weights over v. `index` names the guide in
// messages. Refusals (kind 5, no hint): spacing along the guide that does
// not grow with v, a guide not followed within 100 × tolerance even at the
// densest sampling, and the curve checks of the geometry core. Polls the
// cancellation checkpoint once per sampling attempt.
KernelResult<HomogeneousCurve> fit_guide_curve(const SectionLayout& sections,
                                               std::span<const double> params, std::size_t index,
                                               const api::skin::GuideRail& guide, double tolerance);

// Fills the entries of loop 0 of `table`: each guide's difference to the
// side curve at its vertex, interpolated between neighbouring guides by
// length along `first_loop` (wrapping around the closed loop). The curves
// are compatible; `side_curves` has one curve per vertex of the loop.
void apply_guide_corrections(std::span<const HomogeneousCurve> side_curves,
                             std::span<const HomogeneousCurve> guide_curves,
                             std::span<const std::size_t> attach_indices,
                             const api::skin::Loop& first_loop, CorrectionTable& table);

}  // namespace vantorel::kernel::adapter
