/*
 * Turns a list of items into one set_selection request and reports how many of them the window
 * selected. Arguments that cannot be read end in an ArgumentRefusal and items that break a rule in
 * a bad_request error; in both cases nothing is sent. An empty list is a valid request that clears
 * the selection.
 */
#include "apps/mcp/tools/view/set_selection.hpp"

#include "apps/mcp/tools/args/arguments.hpp"
#include "apps/mcp/tools/args/local_checks.hpp"

namespace vantorel::apps::mcp::tools {

namespace json = base::json;

namespace {

// Converts all items or none: the first bad one ends the conversion and is named by its index,
// counted from 0. The length is checked before the items themselves.
base::Result<json::Value::Array, std::string> selection_items(const std::vector<SelectItem>& items) {
  if (items.size() > kMaxSelectionItems) return base::Err("at most " + std::to_string(kMaxSelectionItems) + " items");
  json::Value::Array out;
  out.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    const SelectItem& item = items[i];
    const bool with_id = item.kind == "face" || item.kind == "edge" || item.kind == "vertex";
    if (!with_id && item.kind != "body") {
      return base::Err("items[" + std::to_string(i) + "]: kind \"" + item.kind + "\" must be body, face, edge or vertex");
    }
    // An id given with a body is dropped, not refused.
    json::Map entry{{"modelId", item.model_id}, {"kind", item.kind}, {"bodyId", item.body_id}};
    if (with_id) {
      if (!item.id) return base::Err("items[" + std::to_string(i) + "]: a " + item.kind + " needs its numeric id");
      entry.insert_or_assign("id", *item.id);
    }
    out.emplace_back(std::move(entry));
  }
  return out;
}

}  // namespace

asio::awaitable<CallOutcome> set_selection_tool(ToolContext context, json::Value arguments) {
  auto args = read_arguments<SetSelectionArgs>(arguments);
  if (!args) co_return CallOutcome(base::Err(ArgumentRefusal{std::string(kArgumentRefusalPrefix) + args.error()}));
  auto items = selection_items(args->items);
  if (!items) co_return CallOutcome(control::tool_error_result(bad_request(items.error()), false));
  // Taken before the items are moved into the request.
  const std::size_t asked = items->size();
  json::Value sent(json::Map{{"items", std::move(items).value()}});
  control::ReplyOutcome reply = co_await context.control->call("set_selection", std::move(sent));
  if (!reply) co_return CallOutcome(control::tool_error_result(reply.error(), false));
  if (asked == 0) co_return CallOutcome(control::ToolResult::text("Cleared the selection in the user's Vantorel window."));
  // A reply without a usable count reads as 0, so all the items asked for are then reported as
  // skipped.
  const std::uint64_t selected = reply_count(reply_member(reply.value(), "selected")).value_or(0);
  std::string note;
  // Both counts are unsigned: without this test, 3 asked and 5 selected would wrap around to a
  // huge number instead of giving no note.
  if (asked > selected) {
    note = "; " + std::to_string(asked - selected) +
           " unknown id(s) were skipped (ids change when the model regenerates; get them again)";
  }
  co_return CallOutcome(control::ToolResult::text("Selected " + std::to_string(selected) +
                                                  " item(s) in the user's Vantorel window" + note + "."));
}

}  // namespace vantorel::apps::mcp::tools
