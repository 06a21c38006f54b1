#pragma once
// Skinned solids through two or more one-region section sketches: the loft
// (smooth or ruled), and the boundary, which may also follow open guide
// curves drawn in further sketches. Either may hold a normal, tangent or
// curvature condition at its first and last section; such a solid is
// registered for gluing onto the body it touches.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/part/features/loft.hpp"
#include "core/regen/features/tool_solid.hpp"

namespace vantorel::core::regen {

SolidsResult evaluate_loft(RegenContext& context, const part::Loft& loft,
                           const Placement& placement);
SolidsResult evaluate_boundary(RegenContext& context, const part::Boundary& boundary,
                               const Placement& placement);

// The sketch's one region on its plane, or "<label> must contain exactly one
// region (one outer profile), it has <n>".
base::Result<kernel::api::PlanarProfile, std::string> section_from_sketch(
    const SolvedSketch& sketch, const std::vector<sketch::SketchProfile>& profiles,
    const std::string& label);

// (type 0 to 3, weight); an absent condition is (none, 1). `field` names the
// condition ("startCondition"); its weight is read as "<field>.weight".
base::Result<std::pair<std::uint8_t, double>, std::string> evaluate_loft_condition(
    const part::ParameterScope& scope, const std::optional<part::LoftCondition>& condition,
    const std::string& field);
// The same with the weight's field name given whole; a weight that is not
// positive and finite reads "weight must be > 0 (got <w>)".
base::Result<std::pair<std::uint8_t, double>, std::string> evaluate_boundary_condition(
    const part::ParameterScope& scope, const std::optional<part::BoundaryCondition>& condition,
    const std::string& weight_field);

// The solids of every body, or of the bodies with the target id.
std::vector<ShapeHandle> condition_bodies(const std::vector<BodyEntry>& bodies,
                                          const std::optional<std::string>& target);

// The open curves of a sketch joined into one chain of model-space pieces.
base::Result<kernel::api::skin::Loop, std::string> guide_from_sketch(const SolvedSketch& sketch,
                                                                     const std::string& label);

}  // namespace vantorel::core::regen
