/*
 * Sends a list of material operations as a single apply_operations request and turns the reply
 * into the tool's answer. A failure becomes an error text with a note that depends on its kind. A
 * success becomes a line with the new revision, a shortened part summary and a hint for the next
 * step.
 */
#include "apps/mcp/tools/materials/material_sender.hpp"

#include "apps/mcp/tools/answer/part_summary.hpp"
#include "apps/mcp/tools/answer/result_json.hpp"
#include "apps/mcp/tools/args/local_checks.hpp"

namespace vantorel::apps::mcp::tools {

namespace json = base::json;

// The strings are taken by value because they are used again after the co_await, when a caller's
// temporaries could be gone.
asio::awaitable<control::ToolResult> apply_material_operations(ToolContext context, std::string model_id,
                                                               json::Value::Array operations, std::string summary) {
  // The model id is copied, not moved, since the success line needs it later.
  json::Map params{{"modelId", model_id}, {"ops", std::move(operations)}, {"strict", true}};
  control::ReplyOutcome reply = co_await context.control->call("apply_operations", json::Value(std::move(params)));
  if (!reply) {
    const control::ControlClientError& e = reply.error();
    // Stays empty for other kinds of failure, so the answer then makes no claim here about whether
    // the part changed.
    std::optional<std::string_view> note;
    if (e.kind == control::ErrorKind::kBadRequest) {
      note = "Nothing was sent to Vantorel.";
    } else if (e.kind == control::ErrorKind::kRemote) {
      note = "Nothing was changed. Fix the argument and retry (get_part shows body ids; list_materials the library).";
    }
    co_return control::tool_error_result(e, true, note);
  }
  // Both pointers refer into the reply, which must stay alive while they are used. Either may be
  // null, and a null JSON value then takes its place in the summary.
  const json::Value* document = reply_member(reply.value(), "document");
  const json::Value* report = reply_member(reply.value(), "report");
  const json::Value null_value;
  json::Value part = format_part_summary(document ? *document : null_value, report ? *report : null_value, nullptr);
  // Drops the two lists an appearance change has no bearing on, which keeps the answer short.
  if (part.is_object()) {
    part.as_object().erase("parameters");
    part.as_object().erase("features");
  }
  // A report without a readable revision gives "?" here and not an error, because the operations
  // were accepted.
  std::string text = summary + " on part " + model_id + ": now at revision " + revision_text(report_revision(report)) +
                     " (one undo step; geometry unchanged).\n";
  write_result_json(part, 0, text);
  text += "\nNext: render_views with quality \"render\" to see the look; mass_properties for the mass.";
  co_return control::ToolResult::text(std::move(text));
}

}  // namespace vantorel::apps::mcp::tools
