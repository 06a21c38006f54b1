#pragma once
// What an assembly is made of: one row per distinct loaded source (and
// override material), with its quantity, the volume and mass of one unit,
// its material, the component instances it stands for and an item number.
//
// Built from the document's components and the component entries of the
// assembly's latest regeneration, which the caller keeps together under the
// assembly's read lock. Rows keep the order in which their first member
// appears; components that did not load (or are not ok) are listed apart.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.hpp"
#include "core/assembly/records/component.hpp"
#include "core/assembly/regen/assembly_regen.hpp"

namespace vantorel::core::assembly {

enum class BomStructure : std::uint8_t { kTop, kIndented, kFlat };

std::string_view bom_structure_word(BomStructure structure);
// "top", "indented" or "flat"; nothing for any other text.
std::optional<BomStructure> parse_bom_structure(std::string_view text);

struct BomItem {
  std::uint64_t item = 0;
  std::string number;
  std::uint64_t level = 0;
  std::string name;
  std::string source;  // "part", "path", "step" or "assembly"
  std::optional<std::string> path;
  std::uint64_t quantity = 0;
  std::vector<std::string> components;
  std::optional<double> volume;    // mm³, one unit
  std::optional<double> mass;      // g, one unit
  std::optional<std::string> material;

  friend bool operator==(const BomItem&, const BomItem&) = default;
};

struct BillOfMaterials {
  BomStructure structure = BomStructure::kTop;
  std::vector<BomItem> items;
  std::uint64_t total_components = 0;
  std::optional<double> total_mass;  // g
  std::optional<double> density;     // g/cm³, when it was used
  std::vector<std::string> excluded;
};

// Never fails. A density counts only when positive and finite.
BillOfMaterials bill_of_materials(std::span<const Component> components,
                                  std::span<const regen::ComponentState> entries,
                                  std::optional<double> density, BomStructure structure);

base::json::Value to_json_value(const BomItem& item);
base::json::Value to_json_value(const BillOfMaterials& bom);

// The path as UTF-8 text, every byte that does not begin a well-formed
// sequence replaced by U+FFFD.
std::string lossy_path_text(std::string_view bytes);

}  // namespace vantorel::core::assembly
