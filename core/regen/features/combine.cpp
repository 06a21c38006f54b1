/*
 * Joins one tool solid to the part, either as a new body or by a glue or boolean with its target
 * body. The target's solid is replaced after the kernel has succeeded and the result has a box, so
 * a failed single operation leaves the body as it was. The result holds the id of a new body, is
 * empty when an existing one was changed, or carries an error text. A tool registered as a cut
 * batch is tried whole and then, if need be, piece by piece through the same function.
 */
#include "core/regen/features/combine.hpp"

#include <algorithm>
#include <string_view>

#include "core/regen/features/feature_helpers.hpp"
#include "kernel/cancel/cancel.hpp"

namespace vantorel::core::regen {

using part::BodyOperation;
using Combined = base::Result<std::optional<std::string>, std::string>;

namespace {

// The name goes into error texts. kNew leaves the switch so that the last return serves it and any
// value outside the list.
std::string_view operation_name(BodyOperation operation) {
  switch (operation) {
    case BodyOperation::kAdd:
      return "add";
    case BodyOperation::kCut:
      return "cut";
    case BodyOperation::kIntersect:
      return "intersect";
    case BodyOperation::kNew:
      break;
  }
  return "new";
}

kernel::api::BooleanKind boolean_kind(BodyOperation operation) {
  switch (operation) {
    case BodyOperation::kCut:
      return kernel::api::BooleanKind::Cut;
    case BodyOperation::kIntersect:
      return kernel::api::BooleanKind::Intersect;
    default:
      return kernel::api::BooleanKind::Union;
  }
}

// The id counts from 0 and the shown name from 1: the first body is "b0", "Body 1". Numbers come
// from the context's counter and not from the list's length.
std::string append_body(RegenContext& context, ShapeHandle tool) {
  const std::uint64_t n = context.next_body_number;
  context.next_body_number = n + 1;
  std::string id = "b" + std::to_string(n);
  context.bodies.push_back({id, "Body " + std::to_string(n + 1), std::move(tool)});
  return id;
}

// A failed box, or an empty one, means the boolean left nothing.
bool has_box(const RegenContext& context, const ShapeHandle& solid) {
  auto box = context.kernel.bounding_box(solid);
  return box && !box.value().empty();
}

bool is_glue_candidate(RegenContext& context, const ShapeHandle& tool) {
  return context.glue_candidates.with([&](const std::vector<ShapeHandle>& candidates) {
    return std::any_of(candidates.begin(), candidates.end(),
                       [&](const ShapeHandle& c) { return c.same_shape(tool); });
  });
}

std::optional<std::vector<ShapeHandle>> take_cut_batch(RegenContext& context,
                                                       const ShapeHandle& tool) {
  // The entry is removed as it is taken, so a batch is used once and its pieces belong to the
  // caller from then on.
  return context.cut_batches.with(
      [&](std::vector<CutBatch>& batches) -> std::optional<std::vector<ShapeHandle>> {
        auto it = std::find_if(batches.begin(), batches.end(),
                               [&](const CutBatch& b) { return b.merged.same_shape(tool); });
        if (it == batches.end()) return std::nullopt;
        std::vector<ShapeHandle> pieces = std::move(it->pieces);
        batches.erase(it);
        return pieces;
      });
}

// The whole merged cut, or (when it fails or leaves no box) each piece in turn.
Combined cut_batch(RegenContext& context, std::size_t index, const ShapeHandle& tool,
                   std::vector<ShapeHandle> pieces, const std::optional<std::string>& target) {
  auto cut = context.kernel.boolean(context.bodies[index].body, tool, kernel::api::BooleanKind::Cut);
  // A merged cut that leaves nothing is also retried in pieces, so the error comes from the piece
  // that takes the last of the body.
  if (cut && has_box(context, cut.value())) {
    context.bodies[index].body = std::move(cut).value();
    return std::optional<std::string>();
  }
  for (ShapeHandle& piece : pieces) {
    kernel::cancel_checkpoint();
    // The target is resolved again for each piece. The first failing piece ends the loop, and the
    // pieces cut before it stay applied.
    auto one = combine_feature_result(context, std::move(piece), BodyOperation::kCut, target);
    if (!one) return one;
  }
  return std::optional<std::string>();
}

}  // namespace

Combined combine_feature_result(RegenContext& context, ShapeHandle tool, BodyOperation operation,
                                const std::optional<std::string>& target) {
  // A new body needs no target, so this comes before the lookup, which could fail in a part
  // without bodies.
  if (operation == BodyOperation::kNew) return std::optional<std::string>(append_body(context, tool));

  const std::string name(operation_name(operation));
  auto found = resolve_target_body(context, target, "operation \"" + name + "\"");
  if (!found) return base::Err(found.error());
  const std::size_t index = found.value();

  std::optional<ShapeHandle> glued;
  // Glue is tried for an add whose tool was registered as a candidate; if it fails, its error is
  // returned and no union is attempted.
  if (operation == BodyOperation::kAdd && is_glue_candidate(context, tool)) {
    auto glue = context.kernel.glue(context.bodies[index].body, tool);
    if (!glue) return base::Err(kernel_error_text(glue.error()));
    glued = std::move(glue).value();
  }

  if (auto pieces = take_cut_batch(context, tool))
    return cut_batch(context, index, tool, std::move(*pieces), target);

  ShapeHandle result = glued ? *glued : tool;
  if (!glued) {
    auto merged = context.kernel.boolean(context.bodies[index].body, tool, boolean_kind(operation));
    if (!merged) return base::Err(kernel_error_text(merged.error()));
    result = std::move(merged).value();
  }
  // For a cut that swallows its target the text reads "cut removed the whole body b0", and the
  // body keeps its former solid.
  if (!has_box(context, result))
    return base::Err(name + " removed the whole body " + context.bodies[index].id);
  context.bodies[index].body = std::move(result);
  return std::optional<std::string>();
}

}  // namespace vantorel::core::regen
