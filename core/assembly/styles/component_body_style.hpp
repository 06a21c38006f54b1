#pragma once
// The material and look of one body of a placed component. A part keeps
// what its own regeneration gave each body; every other source (a STEP
// file, a sub-assembly) has no styles of its own, so the component's
// material decides both, over the default look.
#include <optional>
#include <utility>

#include "core/assembly/regen/assembly_regen.hpp"
#include "core/operation/appearance.hpp"

namespace vantorel::core::assembly {

struct ComponentBodyStyle {
  std::optional<operation::BodyMaterial> material;
  std::optional<operation::ResolvedAppearance> appearance;
};

ComponentBodyStyle component_body_style(const regen::ComponentState& component, const regen::SourceBody& body);

}  // namespace vantorel::core::assembly
