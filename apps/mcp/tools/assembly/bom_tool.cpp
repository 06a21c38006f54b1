/*
 * Checks the arguments for a bill of materials, asks the desktop for it and returns the reply as
 * JSON text with rounded numbers and a fixed `units` line. Unreadable arguments end in an argument
 * refusal, while a bad density or a failed call ends in a tool error result.
 */
#include "apps/mcp/tools/assembly/bom_tool.hpp"

#include <cmath>

#include "apps/mcp/tools/answer/result_json.hpp"
#include "apps/mcp/tools/args/arguments.hpp"
#include "apps/mcp/tools/args/local_checks.hpp"

namespace vantorel::apps::mcp::tools {

namespace json = base::json;

asio::awaitable<CallOutcome> assembly_bom_tool(ToolContext context, json::Value arguments) {
  auto args = read_arguments<BomArgs>(arguments);
  if (!args) co_return CallOutcome(base::Err(ArgumentRefusal{std::string(kArgumentRefusalPrefix) + args.error()}));
  json::Map params{{"modelId", args->model_id}};
  if (args->density_g_cm3) {
    const double density = *args->density_g_cm3;
    // Zero, negative, infinite and NaN densities are stopped before anything is sent.
    if (!std::isfinite(density) || !(density > 0.0)) {
      co_return CallOutcome(control::tool_error_result(
          bad_request("density_g_cm3 must be a positive number (e.g. steel 7.85)"), true));
    }
    params.insert_or_assign("density", density);
  }
  if (args->structure) {
    // The enum value is the index, so the words must keep the order of the enumerators: `flat` is
    // third and reads index 2.
    static constexpr const char* kWords[] = {"top", "indented", "flat"};
    params.insert_or_assign("structure", kWords[static_cast<int>(*args->structure)]);
  }
  json::Value sent(std::move(params));
  control::ReplyOutcome reply = co_await context.control->call("assembly_bom", std::move(sent));
  if (!reply) co_return CallOutcome(control::tool_error_result(reply.error(), true));
  json::Value result = std::move(reply).value();
  round_result_numbers(result);
  // Only an object can take the extra member; a null reply is passed on as `null`. A `units`
  // member already in the reply is replaced.
  if (result.is_object()) {
    result.as_object().insert_or_assign("units", "volume mm³ per unit, mass g per unit (totalMass g)");
  }
  co_return CallOutcome(control::ToolResult::text(result_json_text(result)));
}

}  // namespace vantorel::apps::mcp::tools
