#pragma once
// Routines that several drawing edit operations share: a free view id and
// the merge of an update's patch into a record's written JSON object. The
// removal of views and of what lies on a sheet is DrawingDocument's
// (declared with the record, defined in edit_routines.cpp).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.hpp"
#include "base/result.hpp"
#include "core/drawing/records/drawing_document.hpp"

namespace vantorel::core::drawing {

// "v" and the smallest whole number from 1 that no view's id is.
std::string next_view_id(const std::vector<View>& views);

// Merges `patch` into `target` member by member at the top level, in the
// patch's key order: null removes a member, any other value replaces it
// whole. With a current id, an "id" member must repeat it unchanged; without
// one, "id" is ignored. On failure `target` may be half-merged: callers pass
// a fresh object built from the stored record.
base::Result<void, std::string> apply_patch(base::json::Value& target, const base::json::Value& patch,
                                            std::optional<std::string_view> current_id);

}  // namespace vantorel::core::drawing
