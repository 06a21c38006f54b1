#pragma once
// Regenerating an open part's current document without changing it. Without
// force the display bodies and feature results of what did not change are
// taken over and imported files come from the store's import cache; with
// force nothing is taken over and every linked file is read again through a
// cache of the rebuild's own. The histories stay as they are.
#include <string>

#include "base/result.hpp"
#include "core/document/store/model_store.hpp"
#include "core/regen/values/regen_report.hpp"

namespace vantorel::core::document {

struct RebuiltPart {
  part::PartDocument document;
  regen::RegenReport report;  // at the new revision
};

// Runs inside the caller's operation scope when there is one; a cancel
// request seen before the commit leaves the part as it was.
base::Result<RebuiltPart, operation::OpError> rebuild_part(ModelStore& store, const std::string& model_id, bool force);

}  // namespace vantorel::core::document
