#pragma once
// Results of the part methods: the part's state, an edit batch's outcome,
// a created part and a saved file. The document and the report are the
// core's own values (one writer each for files, commands and here).
#include <string>

#include "base/json/value.hpp"
#include "core/document/io/saved_file.hpp"
#include "core/document/store/part_access.hpp"
#include "core/document/store/part_edits.hpp"
#include "core/document/store/rebuild.hpp"

namespace vantorel::shell::control {

// {document, report}: get_document and rebuild_part.
base::json::Value part_state_json(const core::part::PartDocument& document, const core::regen::RegenReport& report);
// {applied, committed, document, dryRun, opErrors, report}.
base::json::Value part_edit_result_json(const core::document::PartOpsResult& result);
// [{opIndex, featureId?, message}], in batch order.
base::json::Value op_errors_json(const std::vector<core::regen::OpFailure>& failures);
// {document, modelId, report}: new_part and convert_to_part.
base::json::Value part_created_json(const std::string& model_id, const core::document::PartSnapshot& snapshot);
// {bytes?, path, revision?, sha256?}.
base::json::Value save_result_json(const core::document::SavedFile& saved);

}  // namespace vantorel::shell::control
