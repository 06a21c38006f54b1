#pragma once
// Reading open parts and turning opened STEP models into editable parts.
#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "base/result.hpp"
#include "core/document/store/model_store.hpp"
#include "core/regen/values/regen_report.hpp"

namespace vantorel::core::document {

struct PartSnapshot {
  part::PartDocument document;
  regen::RegenReport report;
};

// A copy of the part's document and the report of its current result, taken
// under the part's read lock so they belong to one revision.
base::Result<PartSnapshot, operation::OpError> part_snapshot(const ModelStore& store, const std::string& id);

// The STEP import of these bytes (both import options off) from the
// store's import cache, or imported now and cached; none when the kernel
// has no direct edits or the import fails or crashes (nothing is cached).
regen::ImportedModel cached_step_import(const ModelStore& store, std::span<const std::uint8_t> bytes);
// The same for bytes whose step content key the caller has taken already.
regen::ImportedModel cached_step_import(const ModelStore& store,
                                        std::span<const std::uint8_t> bytes,
                                        const std::string& key);

// Makes sure the import cache holds the STEP import of these bytes (both
// import options off); answers whether hidden solids were left out and
// whether unplaced solids were. Never fails: an import it cannot make is
// made, and reported, by the import feature when the part regenerates.
std::pair<bool, bool> load_step_for_import(const ModelStore& store, std::span<const std::uint8_t> bytes);

struct ConvertedPart {
  std::string model_id;
  PartSnapshot snapshot;
};

// A new part whose one feature imports the STEP model's file, stored inside
// the part. The imported model stays open; a part whose import fails is
// closed again.
base::Result<ConvertedPart, operation::OpError> convert_step_to_part(ModelStore& store, const std::string& id);

}  // namespace vantorel::core::document
