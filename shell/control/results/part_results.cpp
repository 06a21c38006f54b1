/*
 * Turns the core's part values into reply objects. part_state_json makes the common base of
 * document and report, and the edit and creation results call it first and then add their own
 * members to the object it returned. op_errors_json supplies the failure rows of an edit, and
 * save_result_json stands apart, as it carries no part state.
 */
#include "shell/control/results/part_results.hpp"

namespace vantorel::shell::control {

namespace json = base::json;

json::Value part_state_json(const core::part::PartDocument& document, const core::regen::RegenReport& report) {
  json::Map out;
  out.insert_or_assign("document", core::part::to_json_value(document));
  core::regen::add_report_member(out, report);
  return json::Value(std::move(out));
}

json::Value op_errors_json(const std::vector<core::regen::OpFailure>& failures) {
  json::Value::Array rows;
  rows.reserve(failures.size());
  for (const auto& failure : failures) {
    json::Map row;
    row.insert_or_assign("opIndex", json::Value(failure.op_index));
    // A failure tied to no feature gets no "featureId" key, so opIndex is the member a reader can
    // count on.
    if (failure.feature_id) row.insert_or_assign("featureId", json::Value(*failure.feature_id));
    row.insert_or_assign("message", json::Value(failure.message));
    rows.emplace_back(std::move(row));
  }
  return json::Value(std::move(rows));
}

json::Value part_edit_result_json(const core::document::PartOpsResult& result) {
  json::Value out = part_state_json(result.document, result.report);
  // m refers to the object inside out, so these inserts extend the value that is returned. This
  // needs part_state_json to return an object.
  json::Map& m = out.as_object();
  m.insert_or_assign("applied", json::Value(result.applied));
  m.insert_or_assign("opErrors", op_errors_json(result.op_errors));
  m.insert_or_assign("committed", json::Value(result.committed));
  m.insert_or_assign("dryRun", json::Value(result.dry_run));
  return out;
}

json::Value part_created_json(const std::string& model_id, const core::document::PartSnapshot& snapshot) {
  json::Value out = part_state_json(snapshot.document, snapshot.report);
  out.as_object().insert_or_assign("modelId", json::Value(model_id));
  return out;
}

json::Value save_result_json(const core::document::SavedFile& saved) {
  json::Map out;
  // The check is for presence, not for size: a count of 0 that is present is still written.
  if (saved.bytes) out.insert_or_assign("bytes", json::Value(*saved.bytes));
  out.insert_or_assign("path", json::Value(saved.path));
  if (saved.revision) out.insert_or_assign("revision", json::Value(*saved.revision));
  if (saved.sha256) out.insert_or_assign("sha256", json::Value(*saved.sha256));
  return json::Value(std::move(out));
}

}  // namespace vantorel::shell::control
