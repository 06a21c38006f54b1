#pragma once
// What a drawing about to be saved says about its source: the source
// model's file, named so that the drawing finds it again when opened (by
// file name when the drawing is saved beside it, else by its path), and the
// kind of source where it is not a part.
#include <filesystem>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "core/document/store/model_store.hpp"

namespace vantorel::core::document {

// Rewrites `copy.source`. A source without a file keeps a reference that
// already names a part, assembly or STEP file; otherwise "the drawing's
// source <what> has not been saved yet" (bad_request, hint "save the <what>
// first, then save the drawing"), <what> "assembly (.vtasm)" or "part
// (.vtpt)". Only the folder of `target` is used.
base::Result<void, operation::OpError> prepare_drawing_source(
    const ModelStore& store, drawing::DrawingDocument& copy,
    const std::optional<std::string>& source_model_id, drawing::SourceKind kind,
    const std::filesystem::path& target);

}  // namespace vantorel::core::document
