#pragma once
// The summary of an open part: its bodies from the latest regeneration with
// their combined box, whether it has unsaved changes, and the warnings that
// tell the user what is wrong with it (no bodies although something should
// have made one, failed features, parameters that do not evaluate, bodies
// with a warning, linked external files).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/part/part_document.hpp"
#include "core/regen/result/regen_result.hpp"
#include "core/regen/values/model_info.hpp"

namespace vantorel::core::regen {

inline constexpr std::string_view kNoBodiesWarning = "model has no bodies (nothing to show, measure or export)";

// What the summary reads of an open part; the caller holds the part's state
// lock for as long as the summary is built.
struct PartState {
  const part::PartDocument& document;
  const RegenResult& result;  // the latest regeneration
  std::optional<std::string> source_path;
  std::optional<std::string> origin_path;
  std::uint64_t revision = 0;
  std::optional<std::uint64_t> saved_revision;  // none: never saved
};

// Dirty when never saved or saved at another revision.
bool is_dirty(std::uint64_t revision, std::optional<std::uint64_t> saved_revision);

ModelInfo describe_part(std::string_view model_id, const PartState& state);

}  // namespace vantorel::core::regen
