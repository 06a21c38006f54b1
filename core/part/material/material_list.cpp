/*
 * Runs the library search and returns copies of its hits, next to a finish list and a unit table
 * that do not depend on the query.
 */
#include "core/part/material/material_list.hpp"

#include "core/part/material/lookup.hpp"

namespace vantorel::core::part {

MaterialList material_list(std::optional<std::string_view> query, std::optional<std::string_view> category) {
  MaterialList list;
  // A missing query becomes the empty text, which excludes no entry, while a missing category is
  // passed on unset.
  for (const Material* m : suggest_materials(query.value_or(std::string_view()), category))
    list.materials.push_back(*m);
  list.finishes = {Finish::kPolished, Finish::kBrushed, Finish::kSatin,
                   Finish::kMatte,    Finish::kGlossy,  Finish::kTextured};
  list.units = {{"density", "g/cm\u00b3"},
                {"youngsModulus", "GPa"},
                {"yieldStrength", "MPa"},
                {"tensileStrength", "MPa"}};
  return list;
}

}  // namespace vantorel::core::part
