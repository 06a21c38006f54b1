#pragma once
// How the bodies of a regeneration look: the part's material and appearance,
// then each body's style, then its face styles, laid over the default look.
// Problems never stop the resolution; they become warnings.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/operation/display_body.hpp"
#include "core/part/expr/parameters.hpp"
#include "core/part/styles/material.hpp"
#include "core/regen/result/regen_result.hpp"

namespace vantorel::core::regen {

// Lays one appearance record over a resolved one: a finish sets its preset
// numbers, a readable colour replaces the colour, finite numbers are clamped
// to [0, 1] and win over the preset, a name is trimmed.
void apply_appearance(operation::ResolvedAppearance& resolved, const part::Appearance& appearance);

AppearanceResult resolve_body_appearances(const KernelOperations& kernel, const std::optional<part::MaterialSpec>& material,
                                          const std::optional<part::Appearance>& appearance,
                                          const part::BodyStyles& styles, std::span<const operation::DisplayBody> bodies,
                                          const part::ParameterScope& parameters);

}  // namespace vantorel::core::regen
