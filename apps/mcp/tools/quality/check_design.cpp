/*
 * Checks the arguments, sends one check_design request and edits the reply into the JSON answer.
 * Shape errors are refused while reading, and value errors and control failures become tool error
 * results. The reply is edited in place in a fixed order: numbers are rounded, bulky members
 * removed, the issue list cut, and guidance added from the summary counts. A reply that is not an
 * object is just rounded and written out.
 */
#include "apps/mcp/tools/quality/check_design.hpp"

#include "apps/mcp/control/text.hpp"
#include "apps/mcp/tools/answer/result_json.hpp"
#include "apps/mcp/tools/args/local_checks.hpp"
#include "base/json/spelling.hpp"

namespace vantorel::apps::mcp::tools {

namespace json = base::json;

namespace {

// Used while the answer is made; the request carries no limit, so the cut happens on this side.
constexpr std::uint64_t kDefaultMaxIssues = 40;
constexpr std::string_view kUnits = "mm, mm², degrees; ratios are multiples of the hole diameter / pocket width";

// These words are sent as the "process" param, so changing one changes the request.
std::string_view process_word(Process p) {
  switch (p) {
    case Process::kCnc: return "cnc";
    case Process::kPrintFdm: return "print_fdm";
    case Process::kPrintSla: return "print_sla";
    case Process::kInjection: return "injection";
    case Process::kSheetMetal: return "sheet_metal";
    case Process::kGeneral: return "general";
  }
  return "general";
}

// Tests the shape alone: a string passes whatever it says, so "up" is sent on, and an array needs
// exactly three numbers. [0, 0] and [0, "0", 1] fail.
bool is_direction(const json::Value& v) {
  if (v.is_string()) return true;
  if (!v.is_array() || v.as_array().size() != 3) return false;
  for (const json::Value& e : v.as_array()) {
    if (!e.is_number()) return false;
  }
  return true;
}

// A count of the summary, 0 unless it is a non-negative integer.
std::uint64_t summary_count(const json::Value* summary, std::string_view key) {
  // A missing summary, or one that is not an object, leads to a count of 0 here.
  const json::Value* v = summary != nullptr && summary->is_object() ? summary->find(key) : nullptr;
  return v != nullptr && v->is_number() && v->as_number().is_u64() ? v->as_number().u64() : 0;
}

// Infos do not influence the choice: a reply with infos alone gets the "No errors or warnings"
// sentence.
std::string next_step(std::uint64_t errors, std::uint64_t warnings) {
  if (errors == 0 && warnings == 0) {
    return "No errors or warnings for this process. Mention any infos to the user as advice.";
  }
  return std::to_string(errors) + " error(s), " + std::to_string(warnings) +
         " warning(s). Explain them to the user (value vs limit, where), propose fixes as apply_operations batches "
         "(change the responsible parameter/feature; use location.point in near selectors), ask before changing the "
         "design, then run check_design again.";
}

}  // namespace

// The checks run in a fixed order and the first failure is returned: model id, build direction,
// then max_issues. A blank model id with max_issues 0 is therefore reported as a missing model id.
base::Result<json::Value, control::ControlClientError> check_design_params(const CheckDesignArgs& args) {
  const std::string_view model = control::trim_unicode(args.model_id);
  if (model.empty()) return base::Err(bad_request("model_id is required (from vantorel_status or list_models)"));
  // The process is sent even when the caller leaves it out, as "general".
  json::Map params{{"modelId", std::string(model)},
                   {"process", std::string(process_word(args.process.value_or(Process::kGeneral)))}};
  if (args.params) {
    std::vector<json::Member> members;
    members.reserve(args.params->size());
    // Keys and values are copied without a check, nulls included, and an empty params object is
    // still sent as {}.
    for (const auto& [key, value] : *args.params) members.push_back(json::Member{key, value});
    params.insert_or_assign("params", json::Map::from_members(std::move(members)));
  }
  if (args.build_direction) {
    if (!is_direction(*args.build_direction)) {
      return base::Err(bad_request("build_direction must be \"+Z\", \"-Z\", \"+X\", ... or [x, y, z]"));
    }
    params.insert_or_assign("buildDirection", *args.build_direction);
  }
  if (args.body_id) {
    const std::string_view body = control::trim_unicode(*args.body_id);
    if (!body.empty()) params.insert_or_assign("bodyId", std::string(body));
  }
  // Not part of the request, but checked here so that a zero is refused before the call.
  if (args.max_issues && args.max_issues->value == 0) return base::Err(bad_request("max_issues must be at least 1"));
  return json::Value(std::move(params));
}

std::string check_design_answer(json::Value reply, std::uint64_t max_issues) {
  // Runs ahead of the object test, so a reply that is an array is rounded too: [2.000049, 12]
  // becomes [2.0, 12].
  round_result_numbers(reply);
  if (reply.is_object()) {
    json::Map& m = reply.as_object();
    m.erase("heatmap");
    m.erase("ms");
    if (json::Value* issues = m.find("issues"); issues != nullptr && issues->is_array()) {
      json::Value::Array& list = issues->as_array();
      if (list.size() > max_issues) {
        // Taken before the resize, which changes the size: 45 issues with a limit of 40 give 5.
        // The subtraction cannot wrap because the list is longer than the limit.
        const std::uint64_t cut = list.size() - max_issues;
        // Keeps the front of the list. The note below calls the rest lower in severity, which
        // relies on the reply being sorted with the gravest issues first.
        list.resize(static_cast<std::size_t>(max_issues));
        m.insert_or_assign("issuesNotListed", std::to_string(cut) +
                                                  " more issues (lower severity) not listed; pass max_issues to see more");
      }
    }
    // Looked up after the erasures and the insert above, so the pointer does not have to survive
    // those changes to the map.
    const json::Value* summary = m.find("summary");
    // The sentence is complete before the insert starts, as arguments are evaluated first, so
    // summary is not read after this change.
    m.insert_or_assign("next", next_step(summary_count(summary, "errors"), summary_count(summary, "warnings")));
    m.insert_or_assign("units", std::string(kUnits));
  }
  std::string text;
  write_result_json(reply, 0, text, &json::append_plain_float);
  return text;
}

asio::awaitable<CallOutcome> check_design_tool(ToolContext context, json::Value arguments) {
  auto read = read_arguments<CheckDesignArgs>(arguments);
  if (!read) co_return CallOutcome(base::Err(ArgumentRefusal{std::string(kArgumentRefusalPrefix) + read.error()}));
  const CheckDesignArgs args = std::move(read).value();
  // The model id is mandatory here, so there is no model list to ask for and the check needs no
  // await.
  auto params = check_design_params(args);
  if (!params) co_return CallOutcome(control::tool_error_result(params.error(), false));
  control::ReplyOutcome reply = co_await context.control->call("check_design", std::move(params).value());
  if (!reply) co_return CallOutcome(control::tool_error_result(reply.error(), false));
  const std::uint64_t max_issues = args.max_issues ? args.max_issues->value : kDefaultMaxIssues;
  // The reply is moved in because the answer is made by editing it, and it is not needed
  // afterwards.
  co_return CallOutcome(control::ToolResult::text(check_design_answer(std::move(reply).value(), max_issues)));
}

}  // namespace vantorel::apps::mcp::tools
