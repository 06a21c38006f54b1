/*
 * Asks the desktop which components clash or which mate types fit two references, and answers with
 * a header line followed by the whole rounded reply. Both tools read their arguments, send one
 * request and turn a failed call into a tool error result. The interference answer puts a warning
 * between header and reply when some pairs rest on mesh estimates. The mate tool first makes sure
 * that both references name a component.
 */
#include "apps/mcp/tools/assembly/check_tools.hpp"

#include "apps/mcp/tools/answer/result_json.hpp"
#include "apps/mcp/tools/args/arguments.hpp"
#include "apps/mcp/tools/args/local_checks.hpp"

namespace vantorel::apps::mcp::tools {

namespace json = base::json;

namespace {

// Only the `component` string is looked at; the other members of a reference go to the desktop
// untouched.
bool is_mate_reference(const json::Value& v) {
  const json::Value* component = v.find("component");
  return component != nullptr && component->is_string();
}

// Marginal pairs are those the exact solids did not settle: the exact check
// failed, or its answer contradicted the meshes. Their figures are the mesh
// estimate, which the caller must not take for a measured overlap.
std::string unsettled_pairs_note(const json::Value* pairs) {
  // A reply without a list of pairs yields an empty note, so the caller can append the result
  // without a test.
  if (pairs == nullptr || !pairs->is_array()) return {};
  std::string names;
  std::size_t count = 0;
  for (const json::Value& pair : pairs->as_array()) {
    const json::Value* kind = reply_member(pair, "classification");
    const json::Value* exact = reply_member(pair, "exact");
    if (kind == nullptr || !kind->is_string() || kind->as_string() != "marginal") continue;
    // Only an explicit `true` settles a marginal pair; a missing or non-boolean `exact` leaves it
    // in the note.
    if (exact != nullptr && exact->is_bool() && exact->as_bool()) continue;
    // Counted before the names are looked at, so a pair without names still adds to the total.
    ++count;
    const json::Value* a = reply_member(pair, "aName");
    const json::Value* b = reply_member(pair, "bName");
    // The limit goes by the count, not by the names collected. Five named pairs give `5 marginal
    // pair(s)` with three names and an ellipsis; if the first of them had no names, only the
    // second and third would be shown.
    if (count <= 3 && a != nullptr && a->is_string() && b != nullptr && b->is_string())
      names += std::string(names.empty() ? "" : ", ") + a->as_string() + " / " + b->as_string();
  }
  if (count == 0) return {};
  return std::to_string(count) + " marginal pair(s)" +
         (names.empty() ? "" : " (" + names + (count > 3 ? ", …" : "") + ")") +
         ": the exact check of the solids could not settle them (it failed or disagreed with the "
         "meshes), so their volume and depth are the mesh estimate only; treat them as possible "
         "clashes and look at them.\n";
}

}  // namespace

asio::awaitable<CallOutcome> check_interference_tool(ToolContext context, json::Value arguments) {
  auto args = read_arguments<InterferenceArgs>(arguments);
  if (!args) co_return CallOutcome(base::Err(ArgumentRefusal{std::string(kArgumentRefusalPrefix) + args.error()}));
  json::Map params{{"modelId", args->model_id}};
  // An empty list is sent as `[]`, which differs from leaving the member out when no list was
  // given.
  if (args->components) {
    params.insert_or_assign("components", json::Value::Array(args->components->begin(), args->components->end()));
  }
  json::Value sent(std::move(params));
  control::ReplyOutcome reply = co_await context.control->call("check_interference", std::move(sent));
  if (!reply) co_return CallOutcome(control::tool_error_result(reply.error(), true));
  json::Value result = std::move(reply).value();
  round_result_numbers(result);
  // `pairs` points into `result`, so `result` must stay alive and unchanged until the header and
  // the note are built.
  const json::Value* pairs = reply_member(result, "pairs");
  // The header counts all entries of `pairs`, marginal ones included. A reply with no such list,
  // even a plain null, gets the no-interference line.
  std::string text =
      pairs != nullptr && pairs->is_array() && !pairs->as_array().empty()
          ? std::to_string(pairs->as_array().size()) +
                " interfering pair(s) (approximate shared volume in mm³, deepest overlap in mm):\n"
          : std::string("No interference: no two components clash (contacts, if any, are listed under `contacts`).\n");
  text += unsettled_pairs_note(pairs);
  write_result_json(result, 0, text);
  co_return CallOutcome(control::ToolResult::text(std::move(text)));
}

asio::awaitable<CallOutcome> mate_options_tool(ToolContext context, json::Value arguments) {
  auto args = read_arguments<MateOptionsArgs>(arguments);
  if (!args) co_return CallOutcome(base::Err(ArgumentRefusal{std::string(kArgumentRefusalPrefix) + args.error()}));
  // `a` is tested before `b`, so when both are faulty only `a` is named. The pairs hold pointers,
  // which avoids copying the references.
  for (auto [name, reference] : {std::pair{"a", &args->a}, std::pair{"b", &args->b}}) {
    if (!is_mate_reference(*reference)) {
      co_return CallOutcome(control::tool_error_result(
          bad_request("`" + std::string(name) +
                      "` must be a mate reference with a component, e.g. {\"component\": \"c1\", \"face\": "
                      "{\"normal\": \"+Z\"}}"),
          true));
    }
  }
  // The references are moved out of `args` here, so they must not be read after this point.
  json::Value sent(json::Map{{"modelId", args->model_id}, {"a", std::move(args->a)}, {"b", std::move(args->b)}});
  control::ReplyOutcome reply = co_await context.control->call("mate_options", std::move(sent));
  if (!reply) co_return CallOutcome(control::tool_error_result(reply.error(), true));
  json::Value result = std::move(reply).value();
  round_result_numbers(result);
  // The header is the same whatever the reply holds, even if no type fits.
  std::string text = "Mate types that fit these references (best first):\n";
  write_result_json(result, 0, text);
  co_return CallOutcome(control::ToolResult::text(std::move(text)));
}

}  // namespace vantorel::apps::mcp::tools
