#pragma once
// The boundary operation: a closed solid whose side is a smooth skin through
// two or more planar sections, taken in the order given, optionally steered
// by guide curves and constrained at its first and last section, closed by
// planar caps at both ends.
#include <optional>
#include <vector>

#include "kernel/adapter/bodies/kernel_error.hpp"
#include "kernel/adapter/boundary/boundary_conditions.hpp"
#include "kernel/api/shape_handle.hpp"
#include "kernel/api/skin/boundary_plan.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

struct BoundaryInput {
  BoundaryEndCondition start;
  BoundaryEndCondition end;
  std::vector<api::skin::PlanarProfile> sections;
  std::vector<api::skin::Chain> guides;
};

// The driver, meant to run inside the operation's guard. Refusals are kind
// 5 without advice; a target body that cannot be read keeps its own error.
KernelResult<topology::Solid> build_boundary_solid(const BoundaryInput& input,
                                                   const std::optional<api::ShapeHandle>& target);

// Every section has the loops of section 0 and, loop by loop, as many
// curves: "section <s> does not match section 0" (kind 5) otherwise.
KernelResult<void> check_matching_sections(const SectionCurves& curves);

// Runs the driver under the guard labelled "boundary" (a raised cancel flag
// wins over any outcome), then checks the solid: an invalid one gives "the
// boundary solid is invalid: <detail>" with advice about intersecting
// sections and guides.
KernelResult<api::ShapeHandle> boundary_operation(const BoundaryInput& input,
                                                  const std::optional<api::ShapeHandle>& target);

// The kernel's entry, with the end conditions as the kernel interface
// passes them (types 0 to 3; anything else is refused, kind 5).
KernelResult<api::ShapeHandle> boundary_operation(
    const std::vector<api::skin::PlanarProfile>& sections,
    const std::vector<api::skin::Loop>& guides, double start_weight, std::uint8_t start_type,
    double end_weight, std::uint8_t end_type, const std::optional<api::ShapeHandle>& target);

}  // namespace vantorel::kernel::adapter
