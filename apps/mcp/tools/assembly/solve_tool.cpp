/*
 * Asks the desktop to solve an assembly and reports the pose without committing it.
 * solve_assembly_tool reads the arguments, checks an optional drag, sends the request, and rounds
 * the numbers of the reply. It then gathers the ids that moved and uses moved_placements to keep
 * just their transforms. The answer is one sentence followed by JSON with the moved ids, the
 * placements and the solve state.
 */
#include "apps/mcp/tools/assembly/solve_tool.hpp"

#include <cmath>

#include "apps/mcp/control/text.hpp"
#include "apps/mcp/tools/answer/result_json.hpp"
#include "apps/mcp/tools/args/arguments.hpp"
#include "apps/mcp/tools/args/geometry_json.hpp"
#include "apps/mcp/tools/args/local_checks.hpp"

namespace vantorel::apps::mcp::tools {

namespace json = base::json;

namespace {

// A single NaN or infinity among the six coordinates fails the drag, since JSON has no way to
// write such numbers.
bool finite_points(const DragArg& drag) {
  for (const auto* point : {&drag.grab, &drag.target}) {
    for (double v : *point) {
      if (!std::isfinite(v)) return false;
    }
  }
  return true;
}

}  // namespace

// The output follows the order of `transforms`, not of `moved`. An id in `moved` with no matching
// entry adds nothing, so the result can be shorter than `moved`; entries without a string id are
// skipped.
json::Value::Array moved_placements(const json::Value::Array& transforms, const std::vector<std::string>& moved) {
  json::Value::Array out;
  for (const json::Value& entry : transforms) {
    const json::Value* id = reply_member(entry, "componentId");
    if (id == nullptr || !id->is_string()) continue;
    bool did_move = false;
    for (const std::string& m : moved) did_move = did_move || m == id->as_string();
    if (!did_move) continue;
    // A moved component without a transform is still listed, with null in its place.
    const json::Value* transform = entry.find("transform");
    out.emplace_back(json::Map{{"component", *id}, {"transform", transform != nullptr ? *transform : json::Value()}});
  }
  return out;
}

asio::awaitable<CallOutcome> solve_assembly_tool(ToolContext context, json::Value arguments) {
  auto args = read_arguments<SolveAssemblyArgs>(arguments);
  if (!args) co_return CallOutcome(base::Err(ArgumentRefusal{std::string(kArgumentRefusalPrefix) + args.error()}));
  json::Map params{{"modelId", args->model_id}};
  if (args->drag) {
    // Trimming serves only this test. The component is sent as it was given, so " c2 " passes and
    // goes out with its spaces.
    if (control::trim_unicode(args->drag->component).empty()) {
      co_return CallOutcome(
          control::tool_error_result(bad_request("drag.component is required (a component id from get_assembly)"), true));
    }
    if (!finite_points(*args->drag)) {
      co_return CallOutcome(control::tool_error_result(
          bad_request("drag.grab and drag.target must be finite [x, y, z] points (mm)"), true));
    }
    params.insert_or_assign("drag", json::Map{{"component", args->drag->component},
                                              {"grab", xyz_to_json(args->drag->grab)},
                                              {"target", xyz_to_json(args->drag->target)}});
  }
  json::Value sent(std::move(params));
  control::ReplyOutcome reply = co_await context.control->call("solve_assembly", std::move(sent));
  if (!reply) co_return CallOutcome(control::tool_error_result(reply.error(), true));
  json::Value result = std::move(reply).value();
  // Rounding comes before anything is copied out, so the placements and the solve state both carry
  // rounded numbers: 12.345678 is shown as 12.3457. The pointers taken below refer into `result`,
  // which must not change after this.
  round_result_numbers(result);
  std::vector<std::string> moved;
  if (const json::Value* list = reply_member(result, "moved"); list != nullptr && list->is_array()) {
    // Entries that are not strings are dropped and not counted: ["c2", 5, "c3"] gives two
    // components.
    for (const json::Value& id : list->as_array()) {
      if (id.is_string()) moved.push_back(id.as_string());
    }
  }
  json::Value::Array placements;
  if (const json::Value* transforms = reply_member(result, "transforms"); transforms != nullptr && transforms->is_array()) {
    placements = moved_placements(transforms->as_array(), moved);
  }
  const json::Value* solve = reply_member(result, "solve");
  const std::size_t n = moved.size();
  // Missing parts of the reply do not fail the call; they appear as empty lists and a null solve.
  json::Value answer(json::Map{{"moved", json::Value::Array(moved.begin(), moved.end())},
                               {"placements", std::move(placements)},
                               {"solve", solve != nullptr ? *solve : json::Value()}});
  std::string text = args->drag ? "Dragged (not committed): " + std::to_string(n) +
                                      " component(s) would move. To keep this pose, apply update_component with these "
                                      "transforms.\n"
                                : "Solved (not committed): " + std::to_string(n) +
                                      " component(s) differ from the saved placement.\n";
  write_result_json(answer, 0, text);
  co_return CallOutcome(control::ToolResult::text(std::move(text)));
}

}  // namespace vantorel::apps::mcp::tools
