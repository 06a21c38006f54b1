#pragma once
// The rows of an assembly source's bill of materials as the drawing reads
// them: one list per structure, file paths cut to file names. A part or
// STEP source has none.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/drawing/records/vocabularies.hpp"

namespace vantorel::core::drawing {

struct BomRow {
  std::string item;        // item number, "1", "1.2"
  std::uint32_t level = 0;  // depth below the top in the indented structure
  std::string name;
  std::optional<std::string> path;  // file name
  std::uint64_t quantity = 0;
  std::vector<std::string> components;  // '/'-separated component paths counted
  std::optional<double> volume;          // mm³
  std::optional<double> mass;            // g
  std::optional<std::string> material;
};

struct BomRows {
  std::vector<BomRow> top;
  std::vector<BomRow> indented;
  std::vector<BomRow> flat;

  const std::vector<BomRow>& of(BomStructure structure) const {
    return structure == BomStructure::kIndented ? indented : structure == BomStructure::kFlat ? flat : top;
  }
};

}  // namespace vantorel::core::drawing
