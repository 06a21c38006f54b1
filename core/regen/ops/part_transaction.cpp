/*
 * Five steps can each end a transaction with an OpError: applying the operations, embedding
 * imports, checking the document, regenerating it and, under strict, comparing the two results.
 * AppliedOps travels through them, and its touched map and last-operation positions let a problem
 * found after the whole batch has run be traced back to one operation. The comparison helpers look
 * for differences between the old and new results, so a part that already has errors can still be
 * edited.
 */
#include "core/regen/ops/part_transaction.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "core/part/checks/part_document_check.hpp"

namespace vantorel::core::regen {

namespace {

using operation::ErrorCode;
using operation::OpError;

OpError bad_request(std::string message, const char* hint) {
  OpError e = OpError::make(ErrorCode::kBadRequest, std::move(message));
  e.hint = hint;
  return e;
}

std::optional<std::uint64_t> touch_of(const AppliedOps& applied, const std::optional<std::string>& id) {
  // A missing id and an id that no operation touched both give nullopt, so callers must allow for
  // an unknown position.
  if (!id) return std::nullopt;
  auto found = applied.touched.find(*id);
  if (found == applied.touched.end()) return std::nullopt;
  return found->second;
}

// The zero case keeps op_count - 1 from wrapping round to a huge unsigned value.
std::uint64_t last_position(std::size_t op_count) { return op_count == 0 ? 0 : op_count - 1; }

std::optional<OpError> parameter_error(const RegenResult& before, const RegenResult& after, const AppliedOps& applied) {
  for (const auto& [name, message] : after.parameters.errors) {
    auto old = before.parameters.errors.find(name);
    // Name and text must both match for an error to count as old. If 'k' had a cycle before and
    // divides by zero now, that is a new error.
    if (old != before.parameters.errors.end() && old->second == message) continue;
    OpError e = bad_request("parameter '" + name + "': " + message, "nothing was applied; fix the parameter expression");
    // The failing name is not looked up among the operations, so the position is that of the last
    // parameter operation even when it set a different parameter.
    e.op_index = applied.last_parameter_op;
    return e;
  }
  return std::nullopt;
}

std::optional<OpError> feature_error(const RegenResult& before, const RegenResult& after, const AppliedOps& applied,
                                     std::size_t op_count) {
  // Keyed by id and message together, so a feature that failed before and now fails for another
  // reason is reported as new.
  std::set<std::pair<std::string, std::optional<std::string>>> old_failures;
  for (const FeatureReport& r : before.features)
    if (r.status == FeatureStatus::kError) old_failures.emplace(r.id, r.message);
  for (const FeatureReport& r : after.features) {
    if (r.status != FeatureStatus::kError || old_failures.contains({r.id, r.message})) continue;
    std::string name;
    // The name comes from the edited document, so a rename in the same batch shows up in the
    // message. An unnamed feature gives empty brackets.
    for (const part::Feature& f : applied.document.features) {
      if (f.id == r.id) {
        name = f.name.value_or("");
        break;
      }
    }
    OpError e = OpError::make(ErrorCode::kGeometry, "feature '" + r.id + "' (" + name +
                                                        ") failed: " + r.message.value_or("error"));
    e.hint = "nothing was applied; change the feature's values or references, or use strict: false to keep the error";
    e.feature_id = r.id;
    // The position falls back in steps. An operation that touched the feature is the closest
    // match; failing that, a parameter operation may have broken a feature it never names; failing
    // that, the last operation stands in, so the index is never empty here.
    e.op_index = touch_of(applied, r.id);
    if (!e.op_index) e.op_index = applied.last_parameter_op;
    if (!e.op_index) e.op_index = last_position(op_count);
    return e;
  }
  return std::nullopt;
}

std::optional<OpError> appearance_error(const RegenResult& before, const RegenResult& after, const AppliedOps& applied,
                                        std::size_t op_count) {
  const auto& old = before.appearance.warnings;
  for (const std::string& warning : after.appearance.warnings) {
    // Warnings are matched by their whole text, so a changed wording counts as new.
    if (std::find(old.begin(), old.end(), warning) != old.end()) continue;
    OpError e = bad_request(warning,
                            "nothing was applied; use a body id from the report, a known material (list_materials) "
                            "and a face selector that picks faces of that body");
    e.op_index = applied.last_style_op ? applied.last_style_op : std::optional<std::uint64_t>(last_position(op_count));
    return e;
  }
  return std::nullopt;
}

}  // namespace

std::optional<OpError> strict_result_error(const RegenResult& before, const RegenResult& after,
                                           const AppliedOps& applied, std::size_t op_count) {
  // The order matters when a batch causes several problems. A bad parameter can make the features
  // that use it fail, so the parameter is reported first.
  if (auto e = parameter_error(before, after, applied)) return e;
  if (auto e = feature_error(before, after, applied, op_count)) return e;
  return appearance_error(before, after, applied, op_count);
}

base::Result<PartTransactionOutcome, OpError> run_part_transaction(const part::PartDocument& snapshot,
                                                                   const RegenResult& current,
                                                                   std::span<const base::json::Value> ops, bool strict,
                                                                   const PartTransactionSteps& steps) {
  auto applied = apply_part_op_list(snapshot, ops, strict);
  if (!applied) return base::Err(std::move(applied.error()));
  PartTransactionOutcome outcome{std::move(applied).value(), nullptr};

  // Calling an empty std::function throws, hence the test. Embedding comes before the check and
  // the comparison with the snapshot, so both see what it wrote.
  if (steps.embed_imports) {
    if (auto error = steps.embed_imports(outcome.applied)) return base::Err(std::move(*error));
  }
  if (auto problem = part::check_part_document(outcome.applied.document)) {
    OpError e = bad_request(problem->message, "nothing was applied; fix the feature and resend the whole transaction");
    e.feature_id = problem->feature_id;
    e.op_index = touch_of(outcome.applied, problem->feature_id);
    return base::Err(std::move(e));
  }
  // Equality is by content, so operations that write the values already there also end here, with
  // a null result and no regeneration.
  if (outcome.applied.document == snapshot) return outcome;

  auto regenerated = steps.regenerate(outcome.applied.document);
  if (!regenerated) return base::Err(std::move(regenerated.error()));
  outcome.result = std::move(regenerated).value();
  if (strict) {
    // The result is dereferenced here, so a successful regenerate must hand back a non-null
    // pointer.
    if (auto e = strict_result_error(current, *outcome.result, outcome.applied, ops.size())) return base::Err(std::move(*e));
  }
  return outcome;
}

}  // namespace vantorel::core::regen
