/*
 * Tries edits on a sketch through the desktop and answers with the outcome, without the drawing
 * data. The sketch may be an object, the same object as JSON text, or an id; an id costs an extra
 * request, which fetches the part document to copy the sketch from. The sketch is settled before
 * the edits are checked, so with two bad arguments the sketch is the one reported. The answer is
 * rounded, given a hint for the next step and held within a size budget.
 */
#include "apps/mcp/tools/sketch/edit_sketch.hpp"

#include <optional>
#include <string>

#include "apps/mcp/control/limits.hpp"
#include "apps/mcp/control/text.hpp"
#include "apps/mcp/tools/answer/answer_size.hpp"
#include "apps/mcp/tools/answer/result_json.hpp"
#include "apps/mcp/tools/args/arguments.hpp"
#include "apps/mcp/tools/args/local_checks.hpp"
#include "apps/mcp/tools/core_profile/part_document.hpp"
#include "base/json/budget.hpp"
#include "base/json/json.hpp"

namespace vantorel::apps::mcp::tools {

namespace json = base::json;

namespace {

// Text that does not parse becomes null, which the callers' type checks then refuse with their own
// message; the parser's error is dropped.
json::Value parsed_or_null(std::string_view text) {
  auto v = json::parse_within(text, control::kMaxMessageBytes);
  return v ? std::move(v).value() : json::Value();
}

// A text that begins with "{" (after blanks) is the sketch object as JSON;
// any other text is a sketch id.
json::Value sketch_value(json::Value sketch) {
  if (!sketch.is_string()) return sketch;
  // Trimming serves the test alone: an id is returned with its blanks, so " s1" is looked up as
  // written and does not match "s1". Broken JSON such as "{broken" becomes null and is never tried
  // as an id.
  if (control::trim_unicode(sketch.as_string()).starts_with('{')) return parsed_or_null(sketch.as_string());
  return sketch;
}

// The first feature with that id, when it is a sketch.
std::optional<json::Value> stored_sketch(const json::Value& reply, const std::string& id) {
  const json::Value* document = reply_member(reply, "document");
  const json::Value* features = document != nullptr ? reply_member(*document, "features") : nullptr;
  if (features == nullptr || !features->is_array()) return std::nullopt;
  for (const json::Value& f : features->as_array()) {
    const json::Value* fid = reply_member(f, "id");
    if (fid == nullptr || !fid->is_string() || fid->as_string() != id) continue;
    const json::Value* type = reply_member(f, "type");
    if (type != nullptr && type->is_string() && type->as_string() == "sketch") return f;
    // Stops at the first match even when it has another type: an extrude "e1" gives no sketch, and
    // a later feature with the same id is not considered.
    return std::nullopt;
  }
  return std::nullopt;
}

control::ToolResult refused(std::string message) { return control::tool_error_result(bad_request(std::move(message)), true); }

}  // namespace

asio::awaitable<CallOutcome> edit_sketch_tool(ToolContext context, json::Value arguments) {
  auto args = read_arguments<EditSketchArgs>(arguments);
  if (!args) co_return CallOutcome(base::Err(ArgumentRefusal{std::string(kArgumentRefusalPrefix) + args.error()}));
  json::Value sketch = sketch_value(std::move(args->sketch));
  // After `sketch_value`, a string can only be an id. An empty string takes this way too and ends
  // in the "no sketch with id" refusal.
  if (sketch.is_string()) {
    const std::string id = sketch.as_string();
    control::ReplyOutcome document = co_await fetch_part_document(context, args->model_id);
    if (!document) co_return CallOutcome(control::tool_error_result(document.error(), true));
    std::optional<json::Value> stored = stored_sketch(document.value(), id);
    if (!stored) co_return CallOutcome(refused("the part has no sketch with id '" + id + "'"));
    // From here on the stored copy is handled just like a sketch given as an object.
    sketch = std::move(*stored);
  } else if (!sketch.is_object()) {
    co_return CallOutcome(refused("`sketch` must be a sketch feature object or a sketch id"));
  }
  // Edits may also arrive as JSON text. Unlike a sketch, a string has no second meaning here, so
  // "trim" parses to null and is refused below.
  json::Value edits = args->edits.is_string() ? parsed_or_null(args->edits.as_string()) : std::move(args->edits);
  // A single edit object is let through as it is, without being wrapped in an array. The contents
  // of the edits are not looked at here, so an unknown edit name goes on to the desktop.
  if (!edits.is_array() && !edits.is_object()) {
    co_return CallOutcome(refused(
        "`edits` must be an array of edit objects, e.g. [{\"edit\": \"trim\", \"entity\": \"l2\", \"at\": [10, 0]}]"));
  }
  json::Value params(json::Map{{"modelId", args->model_id}, {"sketch", std::move(sketch)}, {"edits", std::move(edits)}});
  control::ReplyOutcome reply = co_await context.control->call("edit_sketch", std::move(params));
  if (!reply) co_return CallOutcome(control::tool_error_result(reply.error(), true));
  json::Value answer = rounded_json_copy(reply.value());
  if (answer.is_object()) {
    json::Map& m = answer.as_object();
    m.erase("frame");
    m.erase("outlines");
    const json::Value* solved = m.find("solved");
    // Demands a real boolean: the string "true" counts as not solved.
    const bool solves = solved != nullptr && solved->is_bool() && solved->as_bool();
    // A missing count reads as 0, so the hint then says "0 closed region(s)".
    const std::uint64_t regions = reply_count(m.find("regions")).value_or(0);
    // Overwrites a `next` the reply may bring along.
    m.insert_or_assign("next", solves ? "Edited sketch solves (" + std::to_string(regions) +
                                            " closed region(s)). To keep it, write entities, constraints and dimensions "
                                            "back with apply_operations update_feature (or use the edit_sketch "
                                            "operation on the stored sketch)."
                                      : std::string("The edited sketch does not solve; see message/conflicting."));
  }
  // Runs last, so that the budget covers the hint as well; the two texts name the answer and tell
  // the caller how to get at the rest.
  co_return CallOutcome(control::ToolResult::text(answer_text_within_budget(
      std::move(answer), "The edited sketch",
      "Edit a smaller part of the sketch to see the rest, or commit the edits with the edit_sketch operation of "
      "apply_operations and read the sketch a page at a time with get_part {\"model_id\", \"feature\", "
      "\"start\"}.")));
}

}  // namespace vantorel::apps::mcp::tools
