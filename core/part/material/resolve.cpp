#include "core/part/material/resolve.hpp"

#include "core/part/material/lookup.hpp"

namespace vantorel::core::part {

base::Result<ResolvedMaterial, std::string> resolve_material(const MaterialSpec& spec) {
  if (const auto* inline_material = std::get_if<DeepBox<Material>>(&spec)) {
    if (auto bad = validate_material(**inline_material)) return base::Err(*bad);
    return ResolvedMaterial{**inline_material, true};
  }
  const std::string& id = std::get<std::string>(spec);
  if (const Material* found = find_material(id)) return ResolvedMaterial{*found, false};
  const auto close = suggest_materials(id, std::nullopt);
  std::string hint;
  if (!close.empty()) {
    hint = "did you mean ";
    for (std::size_t i = 0; i < close.size(); ++i) hint += (i ? ", " : "") + close[i]->id;
    hint += "?";
  } else {
    hint = "e.g. aluminium_6061, steel_1018, stainless_304, abs, pla (list_materials lists all)";
  }
  return base::Err("unknown material '" + id + "': " + hint + "; or give a custom material {name, density}");
}

}  // namespace vantorel::core::part
