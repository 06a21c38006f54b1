#pragma once
// The answer of a material search for pickers and assistants: the matching
// library materials, every appearance finish, and the units of the library's
// mechanical values.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/part/styles/material.hpp"

namespace vantorel::core::part {

struct MaterialList {
  std::vector<Material> materials;  // copies, in library search order
  std::vector<Finish> finishes;     // all six, polished to textured
  // density "g/cm³", youngsModulus "GPa", yieldStrength and tensileStrength
  // "MPa"; the Poisson ratio has no unit.
  std::map<std::string, std::string> units;
};

MaterialList material_list(std::optional<std::string_view> query, std::optional<std::string_view> category);

}  // namespace vantorel::core::part
