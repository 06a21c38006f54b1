/*
 * Sends the "get_document" request for a model and reads reports about parts. mark_sweep_accuracy
 * fetches the document itself and edits a measured answer in place, while part_has_no_body looks
 * only at an answer the caller already holds. In both, a missing or misshapen member means no
 * finding rather than an error.
 */
#include "apps/mcp/tools/core_profile/part_document.hpp"

#include "apps/mcp/tools/answer/sweep_accuracy.hpp"

namespace vantorel::apps::mcp::tools {

namespace json = base::json;

asio::awaitable<control::ReplyOutcome> fetch_part_document(ToolContext context, std::string model_id) {
  json::Value params(json::Map{{"modelId", std::move(model_id)}});
  control::ReplyOutcome reply = co_await context.control->call("get_document", std::move(params));
  co_return reply;
}

bool part_has_no_body(const json::Value& answer) {
  const json::Value* report = answer.is_object() ? answer.find("report") : nullptr;
  const json::Value* bodies = report != nullptr && report->is_object() ? report->find("bodies") : nullptr;
  return bodies != nullptr && bodies->is_array() && bodies->as_array().empty();
}

// The answer is held by reference across the co_await, so the caller must keep it alive until this
// coroutine has finished.
asio::awaitable<void> mark_sweep_accuracy(ToolContext context, std::string model_id, json::Value& answer) {
  if (!answer.is_object()) co_return;
  control::ReplyOutcome reply = co_await fetch_part_document(context, std::move(model_id));
  // An error reply ends here with the answer untouched.
  if (!reply || !reply.value().is_object()) co_return;
  const json::Value* document = reply.value().find("document");
  const json::Value* report = reply.value().find("report");
  if (document == nullptr || report == nullptr) co_return;
  const std::vector<std::string> notes = sweep_accuracy_notes(*document, *report);
  if (notes.empty()) co_return;
  json::Map& m = answer.as_object();
  m.insert_or_assign("exact", false);
  m.insert_or_assign("accuracy", json::Value::Array(notes.begin(), notes.end()));
}

}  // namespace vantorel::apps::mcp::tools
