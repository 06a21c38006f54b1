#pragma once
// Part edit operations applied to a part document held in memory: features
// added, updated, removed, moved and suppressed, the rollback marker, the
// part's name, parameters, reference images, sketch edits through the
// sketch editor, materials and appearances.
//
// No kernel call and no regeneration: the batch regenerates afterwards. An
// operation makes its checks on a working copy and the document changes
// only when the whole operation succeeds, so a refused operation leaves it
// exactly as it was.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.hpp"
#include "base/result.hpp"
#include "core/part/part_document.hpp"
#include "core/regen/ops/op.hpp"

namespace vantorel::core::regen {

// The id of the feature, reference image or sketch the operation touched
// (none for parameters, the name, the marker without a feature and
// styles), or the sentence for the user.
using PartOpResult = base::Result<std::optional<std::string>, std::string>;

PartOpResult apply_part_op(part::PartDocument& document, const Op& op);

// The labels of the items whose expressions name the parameter, in order:
// "parameter '<name>'", then "feature '<id>'", then "reference '<id>'".
std::vector<std::string> parameter_users(const part::PartDocument& document, std::string_view name);

// None when the body id has 1 to 64 ASCII letters, digits, '-', '.' or '_';
// else the sentence.
std::optional<std::string> validate_body_id(std::string_view id);

// An appearance patch (absent, null or an object) merged over the current
// appearance (or over nothing when `replace`): the appearance, none when it
// sets nothing, or the sentence.
base::Result<std::optional<part::Appearance>, std::string> merge_appearance(
    const std::optional<base::json::Value>& patch, bool replace, const std::optional<part::Appearance>& current);

// Scales the placement and the second calibration point about the first
// so that the two points lie the calibration's distance apart.
void apply_reference_calibration(part::Reference& reference);

}  // namespace vantorel::core::regen
