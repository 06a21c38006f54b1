/*
 * Checks a sketch with the desktop's solver and returns the reply together with a one-line
 * summary. The tool reads the arguments, unpacks a sketch that came as JSON text, sends it and
 * merges the reply into the answer. The summary is built from the reply alone and tolerates
 * missing or mistyped members, so an odd reply still gives a sentence. The merged answer is then
 * put through the size budget.
 */
#include "apps/mcp/tools/modeling/solve_sketch.hpp"

#include <string>

#include "apps/mcp/control/limits.hpp"
#include "apps/mcp/tools/answer/answer_size.hpp"
#include "apps/mcp/tools/answer/result_json.hpp"
#include "apps/mcp/tools/args/arguments.hpp"
#include "apps/mcp/tools/args/local_checks.hpp"
#include "base/json/budget.hpp"
#include "base/json/json.hpp"

namespace vantorel::apps::mcp::tools {

namespace json = base::json;

namespace {

// The string elements of an array member joined by ", "; empty when the
// member is no array.
std::string id_list(const json::Value& reply, std::string_view key) {
  const json::Value* v = reply_member(reply, key);
  if (v == nullptr || !v->is_array()) return {};
  std::string out;
  // Elements that are not strings are skipped, so ["c1", 7, "c2"] gives "c1, c2".
  for (std::string_view id : json_string_items(v->as_array())) {
    if (!out.empty()) out += ", ";
    out += id;
  }
  return out;
}

}  // namespace

// The views point into the strings held by `items`, so the array must outlive the result and stay
// unchanged while it is in use.
std::vector<std::string_view> json_string_items(const json::Value::Array& items) {
  std::vector<std::string_view> out;
  for (const json::Value& item : items) {
    if (item.is_string()) out.emplace_back(item.as_string());
  }
  return out;
}

// Reads the reply without changing it. The status picks the opening words; the region count
// follows in every case, and the other clauses are added only when their member has something to
// report.
std::string solve_summary(const json::Value& reply) {
  const json::Value* status_value = reply_member(reply, "status");
  const std::string status = status_value != nullptr && status_value->is_string() ? status_value->as_string() : "unknown";
  // A count that is missing, negative or fractional becomes 0: a dof of -1 reads as "0 degree(s)".
  const std::uint64_t dof = reply_count(reply_member(reply, "dof")).value_or(0);
  const std::uint64_t regions = reply_count(reply_member(reply, "regions")).value_or(0);
  const json::Value* solved = reply_member(reply, "solved");
  // Only a real JSON true counts as solved; the string "yes" does not.
  const bool solves = solved != nullptr && solved->is_bool() && solved->as_bool();
  std::string text;
  if (status == "fully_constrained") {
    text = "Fully constrained";
  } else if (status == "under_constrained") {
    text = "Under-constrained: " + std::to_string(dof) + " degree(s) of freedom left (can move: " +
           id_list(reply, "underConstrained") + ")";
  } else if (status == "over_constrained") {
    // The same status covers two cases: constraints that are merely redundant while the sketch
    // still solves, and constraints that contradict each other. Each names its own list.
    text = solves ? "Over-constrained: redundant " + id_list(reply, "redundant")
                  : "NOT solvable: conflicting " + id_list(reply, "conflicting");
  } else {
    // A status that is missing, no string or not known here also lands in this branch.
    text = "NOT solvable: the constraints cannot be satisfied";
  }
  text += "; " + std::to_string(regions) + " closed region(s)";
  const json::Value* open = reply_member(reply, "openSegments");
  // Tests the array, not the joined ids, so [1, 2] still adds the clause though it names nothing.
  if (open != nullptr && open->is_array() && !open->as_array().empty()) {
    text += "; open (not closed) segments: " + id_list(reply, "openSegments");
  }
  const json::Value* inner = reply_member(reply, "innerSegments");
  if (inner != nullptr && inner->is_array() && !inner->as_array().empty()) {
    text += "; inside an outline, not used as a region: " + id_list(reply, "innerSegments");
  }
  const json::Value* profile_error = reply_member(reply, "profileError");
  if (profile_error != nullptr && profile_error->is_string()) text += "; profile error: " + profile_error->as_string();
  return text;
}

asio::awaitable<CallOutcome> solve_sketch_tool(ToolContext context, json::Value arguments) {
  auto args = read_arguments<SolveSketchArgs>(arguments);
  // Arguments that do not fit the tool's shape end as a refusal of the call, while a bad sketch
  // below is an ordinary tool answer marked as an error.
  if (!args) co_return CallOutcome(base::Err(ArgumentRefusal{std::string(kArgumentRefusalPrefix) + args.error()}));
  json::Value sketch = std::move(args->sketch);
  // A sketch sent as a string is parsed once, within the message size limit. Text that fails to
  // parse becomes null and so meets the same object check as any other wrong value.
  if (sketch.is_string()) {
    auto parsed = json::parse_within(sketch.as_string(), control::kMaxMessageBytes);
    sketch = parsed ? std::move(parsed).value() : json::Value();
  }
  if (!sketch.is_object()) {
    co_return CallOutcome(control::tool_error_result(
        bad_request("`sketch` must be a sketch feature object, e.g. {\"type\": \"sketch\", \"plane\": {\"base\": "
                    "\"XY\"}, \"entities\": [...], \"constraints\": [...], \"dimensions\": [...]}"),
        true));
  }
  // Only the outer type has been checked here; what the sketch contains is left for the desktop to
  // judge.
  json::Value params(json::Map{{"modelId", args->model_id}, {"sketch", std::move(sketch)}});
  control::ReplyOutcome reply = co_await context.control->call("solve_sketch", std::move(params));
  if (!reply) co_return CallOutcome(control::tool_error_result(reply.error(), true));
  json::Map answer{{"summary", solve_summary(reply.value())}};
  if (reply.value().is_object()) {
    // The reply is merged after the summary, so a member of the same name in the reply replaces
    // the one made here. A reply that is no object leaves the summary alone in the answer.
    for (const json::Member& m : reply.value().as_object()) answer.insert_or_assign(m.key, m.value);
  }
  co_return CallOutcome(control::ToolResult::text(answer_text_within_budget(
      json::Value(std::move(answer)), "The solution",
      "Solve a smaller part of the sketch to see the rest; a sketch added to the part is read a page at a time "
      "with get_part {\"model_id\", \"feature\", \"start\"}.")));
}

}  // namespace vantorel::apps::mcp::tools
