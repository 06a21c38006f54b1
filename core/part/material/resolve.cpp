/*
 * Turns a material specification into an owned material: an inline one is validated and copied, a
 * text is looked up in the library. A text that finds nothing becomes a message with hints from
 * the wider search.
 */
#include "core/part/material/resolve.hpp"

#include <variant>

#include "core/part/material/lookup.hpp"

namespace vantorel::core::part {
namespace {

constexpr std::string_view kExamples =
    "e.g. aluminium_6061, steel_1018, stainless_304, abs, pla (list_materials lists all)";

std::string unknown_material(const std::string& text) {
  std::string hint;
  // The search also accepts parts of a text, so "alumin", which names no entry, still suggests
  // both aluminium alloys. An empty text matches every entry, and the hint then lists them all.
  const std::vector<const Material*> close = suggest_materials(text, std::nullopt);
  if (close.empty()) {
    hint = kExamples;
  } else {
    hint = "did you mean ";
    for (std::size_t i = 0; i < close.size(); ++i) {
      if (i > 0) hint += ", ";
      hint += close[i]->id;
    }
    hint += "?";
  }
  return "unknown material '" + text + "': " + hint + "; or give a custom material {name, density}";
}

}  // namespace

base::Result<ResolvedMaterial, std::string> resolve_material(const MaterialSpec& spec) {
  if (const auto* inline_material = std::get_if<DeepBox<Material>>(&spec)) {
    // The validator's sentence is handed on unchanged.
    if (auto bad = validate_material(**inline_material)) return base::Err(std::move(*bad));
    return ResolvedMaterial{**inline_material, true};
  }
  const std::string& text = std::get<std::string>(spec);
  if (const Material* found = find_material(text)) return ResolvedMaterial{*found, false};
  return base::Err(unknown_material(text));
}

}  // namespace vantorel::core::part
