#pragma once
// Readers of the assembly commands' arguments. Each refuses with the JSON
// layer's own sentence (the dispatcher puts "invalid args `<key>` for
// command `<name>`: " in front) and reads nothing on a refusal.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "base/json/value.hpp"
#include "base/result.hpp"
#include "core/assembly/bom/bill_of_materials.hpp"
#include "core/assembly/records/mate_ref.hpp"
#include "core/assembly/regen/assembly_regen.hpp"

namespace vantorel::shell::commands::assemblies {

// An array of exactly three numbers (integers taken as doubles).
base::Result<std::array<double, 3>, std::string> read_point3(const base::json::Value& value);

// {"component", "grab", "target"} with exactly these keys, or the array
// [component, grab, target]; the points through read_point3.
base::Result<core::assembly::regen::AssemblyDrag, std::string> read_drag(const base::json::Value& value);

// "top", "indented" or "flat", or an object with one of them as its only
// key and null as its value.
base::Result<core::assembly::BomStructure, std::string> read_bom_structure(const base::json::Value& value);

base::Result<core::assembly::MateRef, std::string> read_mate_ref(const base::json::Value& value);

// The table's argument checks over the same readers.
std::optional<std::string> drag_reason(const base::json::Value& value);
std::optional<std::string> bom_structure_reason(const base::json::Value& value);
std::optional<std::string> mate_ref_reason(const base::json::Value& value);

}  // namespace vantorel::shell::commands::assemblies
