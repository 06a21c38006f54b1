/*
 * Settles a body's material and look with early returns: first the kind of source is tested, then
 * whether the component has a material, and only then is a look built up.
 */
#include "core/assembly/styles/component_body_style.hpp"

#include "core/regen/appearance/body_appearances.hpp"

namespace vantorel::core::assembly {

ComponentBodyStyle component_body_style(const regen::ComponentState& component, const regen::SourceBody& body) {
  ComponentBodyStyle style;
  // A component without a source counts as not a part and goes on to the component's material.
  const bool part = component.source && component.source->kind == ComponentSourceKind::kPart;
  if (part) {
    // The component's material is no fallback here: a part's body without an appearance record
    // returns with both members empty.
    if (body.appearance) {
      style.material = body.appearance->material;
      style.appearance = body.appearance->appearance;
    }
    return style;
  }
  if (!component.material) return style;
  const part::Material& m = component.material->material;
  style.material = operation::BodyMaterial{m.id, m.name, m.density, component.material->custom,
                                           operation::MaterialSource::kComponent};
  operation::ResolvedAppearance look;
  look.color = "#c3ccd6";
  look.metalness = 0.15;
  look.roughness = 0.55;
  look.clearcoat = 0.0;
  look.clearcoat_roughness = 0.1;
  look.opacity = 1.0;
  // Applied last, so that whatever the material's appearance sets replaces the base values above.
  if (m.appearance) core::regen::apply_appearance(look, *m.appearance);
  style.appearance = std::move(look);
  return style;
}

}  // namespace vantorel::core::assembly
