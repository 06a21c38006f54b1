#pragma once
// Finding library materials by loosely typed names, searching the library,
// and checking custom materials before they are stored.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/part/styles/material.hpp"

namespace vantorel::core::part {

// The letters and digits of a text (Unicode alphabetic or numeric), each in
// its full lower-case form; everything else is dropped:
// "Aluminium 6061-T6" -> "aluminium6061t6".
std::string fold_material_text(std::string_view text);

// The library entry a typed name means (its id, name or an alias, folded,
// with "aluminum" read as "aluminium" and "fiber" as "fibre"), or null.
const Material* find_material(std::string_view name);

// The library entries whose folded id, name, category or alias contains the
// folded query, in library order; with a category, only entries of exactly
// that category.
std::vector<const Material*> suggest_materials(std::string_view query,
                                               std::optional<std::string_view> category);

// The first reason a custom material cannot be stored, or none.
std::optional<std::string> validate_material(const Material& material);

}  // namespace vantorel::core::part
