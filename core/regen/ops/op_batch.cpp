/*
 * Copies the document, then reads and applies the operations in order, so each one sees the result
 * of those before it. A failure to read and a failure to apply meet in one place below the branch,
 * where strict decides between ending the batch and listing the failure.
 */
#include "core/regen/ops/op_batch.hpp"

#include <utility>

#include "core/regen/ops/op.hpp"
#include "core/regen/ops/part_ops.hpp"

namespace vantorel::core::regen {

namespace {

// Works on the raw element, so an id is found even when the operation could not be read. Array
// forms and add_feature, whose id lies inside the feature, normally give none.
std::optional<std::string> element_id(const base::json::Value& element) {
  if (!element.is_object()) return std::nullopt;
  const base::json::Value* id = element.as_object().find("id");
  if (id == nullptr || !id->is_string()) return std::nullopt;
  return id->as_string();
}

}  // namespace

base::Result<AppliedOps, operation::OpError> apply_part_op_list(const part::PartDocument& document,
                                                                std::span<const base::json::Value> ops, bool strict) {
  AppliedOps out{document, {}, 0, {}, std::nullopt, std::nullopt};
  for (std::size_t i = 0; i < ops.size(); ++i) {
    std::string failure;
    auto op = read_op(ops[i]);
    if (!op) {
      failure = "invalid op: " + op.error();
    } else {
      const OpKind kind = kind_of(op.value());
      // Recorded before applying, so a failed operation counts too; one that cannot be read has no
      // kind and does not.
      if (kind == OpKind::kSetParameter || kind == OpKind::kDeleteParameter) out.last_parameter_op = i;
      if (kind == OpKind::kSetMaterial || kind == OpKind::kSetAppearance) out.last_style_op = i;
      auto applied = apply_part_op(out.document, op.value());
      if (applied) {
        ++out.applied;
        if (applied.value()) out.touched[*applied.value()] = i;
        continue;
      }
      failure = std::move(applied.error());
    }
    if (strict) {
      operation::OpError error = operation::OpError::make(operation::ErrorCode::kBadRequest,
                                                          "op " + std::to_string(i) + ": " + failure);
      error.hint = "nothing was applied; fix this op and resend the whole transaction";
      error.op_index = i;
      error.feature_id = element_id(ops[i]);
      return base::Err(std::move(error));
    }
    out.op_errors.push_back(OpFailure{i, element_id(ops[i]), std::move(failure)});
  }
  part::keep_face_numbering(document, out.document);
  return out;
}

}  // namespace vantorel::core::regen
