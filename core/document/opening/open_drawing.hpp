#pragma once
// A drawing file's text becomes an open drawing: read, its schema checked
// (both versions open alike), validated, its source model found (or opened
// from its file) and loaded, then registered. Views are projected later,
// when the drawing is first shown.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "core/document/store/model_store.hpp"
#include "core/regen/values/model_info.hpp"

namespace vantorel::core::document {

// `path` names the file (none: a recovery snapshot, which opens unsaved);
// `source_override` stands for the document's source reference when the
// source is looked up, and then becomes it (a recovered source's id in this
// run). A recovery snapshot without one must name its source by a file: a
// model id in it is of another run. A failing call never registers the
// drawing; a source it opened from a file stays open.
base::Result<regen::ModelInfo, operation::OpError> open_drawing(
    ModelStore& store, std::string_view text, const std::optional<std::filesystem::path>& path,
    const std::optional<std::string>& source_override, bool from_recovery);

}  // namespace vantorel::core::document
