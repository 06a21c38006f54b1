/*
 * Runs three tools, each of which reads its arguments, checks them locally, sends a request over
 * the control connection and shapes the reply into text. Arguments that cannot be read end as the
 * error side of CallOutcome, while failed checks and failed requests end as results marked as
 * errors. measure may send get_selection first to learn what to measure. The checks come before
 * the request that depends on them, so a refused call never reaches that request.
 */
#include "apps/mcp/tools/inspect/inspect_tools.hpp"

#include <vector>

#include "apps/mcp/control/text.hpp"
#include "apps/mcp/tools/answer/part_summary.hpp"
#include "apps/mcp/tools/answer/result_json.hpp"
#include "apps/mcp/tools/args/arguments.hpp"
#include "apps/mcp/tools/args/local_checks.hpp"
#include "apps/mcp/tools/core_profile/part_document.hpp"
#include "apps/mcp/tools/inspect/entity.hpp"
#include "apps/mcp/tools/inspect/recognition.hpp"

namespace vantorel::apps::mcp::tools {

namespace json = base::json;

namespace {

// Items per recognized list when the caller names no limit.
constexpr std::size_t kDefaultListedItems = 60;

// Turns a read error into an ArgumentRefusal with the common prefix in front. The tools return
// that as the error side of their outcome, which keeps it apart from the error results that
// refused() builds.
template <class T>
base::Result<T, ArgumentRefusal> read_call(const json::Value& arguments) {
  auto read = read_arguments<T>(arguments);
  if (!read) return base::Err(ArgumentRefusal{std::string(kArgumentRefusalPrefix) + read.error()});
  return std::move(read).value();
}

// The outcome holds a value here: a tool result marked as an error, with the code bad_request.
// measure passes false for modeling_advice, the other two tools pass true.
CallOutcome refused(std::string message, bool modeling_advice) {
  return CallOutcome(control::tool_error_result(bad_request(std::move(message)), modeling_advice));
}

// The trimmed model id, or none when nothing is left of it.
std::optional<std::string> required_model_id(const std::string& model_id) {
  const std::string_view trimmed = control::trim_unicode(model_id);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}
constexpr std::string_view kModelIdRequired = "model_id is required (from vantorel_status or list_models)";

// Gives a null value for a missing member, so that the part summary can be built from an
// incomplete reply too.
json::Value member_or_null(const json::Value& reply, std::string_view key) {
  const json::Value* m = reply_member(reply, key);
  return m != nullptr ? *m : json::Value(nullptr);
}

// What one measurement will send. Without b, a is measured alone.
struct Measured {
  std::string model_id;
  EntityArg a;
  std::optional<EntityArg> b;
};

// The selection's entities and model id, or the refusal.
base::Result<Measured, std::string> selected_entities(const json::Value& selection,
                                                      const std::optional<std::string>& model_id) {
  const json::Value* items = reply_member(selection, "items");
  // Stands in for the list when the reply has no items array. It is a named local because list is
  // a reference and may refer to it until the function returns.
  const json::Value::Array none;
  const json::Value::Array& list = items != nullptr && items->is_array() ? items->as_array() : none;
  if (list.empty()) {
    return base::Err(std::string(
        "nothing is selected: ask the user to click one or two faces/edges in Vantorel (Ctrl/Cmd-click for a "
        "second), or pass a and b"));
  }
  // The count is tested before the items are read, so three items of any shape give the message
  // about their number.
  if (list.size() >= 3) {
    return base::Err(std::to_string(list.size()) + " items are selected; measure takes one or two: pass a and b explicitly");
  }
  std::vector<EntityArg> entities;
  std::optional<std::string> selected_model;
  for (const json::Value& item : list) {
    entities.push_back(selection_entity(item));
    // The first item that names a model decides. With a face that has no modelId followed by a
    // body of m4, the model is m4.
    if (!selected_model && entities.back().model_id) selected_model = entities.back().model_id;
  }
  // This holds even if the caller gave a model_id: a selection that names no model at all is
  // refused.
  if (!selected_model) return base::Err(std::string("the selection has no modelId"));
  // The caller's model_id goes before the selected one, but the entities keep their own: model_id
  // m9 with edges of m1 sends modelId m9 at the top and m1 inside a and b.
  Measured m{model_id.value_or(*selected_model), entities[0], std::nullopt};
  if (entities.size() == 2) m.b = entities[1];
  return m;
}

}  // namespace

asio::awaitable<CallOutcome> measure_tool(ToolContext context, json::Value arguments) {
  auto args = read_call<MeasureArgs>(arguments);
  if (!args) co_return CallOutcome(base::Err(std::move(args).error()));
  // b alone is refused before the selection is asked for, so it is never paired with a selected
  // item.
  if (!args->a && args->b) co_return refused("give a (and optionally b), or neither to measure the selection", false);
  Measured measured;
  if (args->a) {
    // The call's own model_id comes first, then the one inside a. One given only inside b is not
    // used, and an empty string counts as given.
    const std::optional<std::string> id = args->model_id ? args->model_id : args->a->model_id;
    if (!id) co_return refused("model_id is required when a is given", false);
    measured = Measured{*id, *args->a, args->b};
  } else {
    control::ReplyOutcome selection = co_await context.control->call("get_selection", json::Value(json::Map{}));
    if (!selection) co_return CallOutcome(control::tool_error_result(selection.error(), false));
    auto picked = selected_entities(selection.value(), args->model_id);
    if (!picked) co_return refused(std::move(picked).error(), false);
    measured = std::move(picked).value();
  }
  // Entities from the arguments and from the selection meet the same check. A selected face whose
  // id was dropped for being too large is refused here instead of being sent without an id.
  if (auto bad = check_entity_arg(measured.a, "a")) co_return CallOutcome(control::tool_error_result(*bad, false));
  if (measured.b) {
    if (auto bad = check_entity_arg(*measured.b, "b")) co_return CallOutcome(control::tool_error_result(*bad, false));
  }
  json::Map params{{"modelId", measured.model_id}, {"a", entity_arg_json(measured.a)}};
  if (measured.b) params.insert_or_assign("b", entity_arg_json(*measured.b));
  control::ReplyOutcome reply = co_await context.control->call("measure", json::Value(std::move(params)));
  if (!reply) co_return CallOutcome(control::tool_error_result(reply.error(), false));
  json::Value answer = std::move(reply).value();
  // Works on the reply in place and also when it is not an object: [1.23456] becomes [1.2346].
  round_result_numbers(answer);
  if (answer.is_object()) {
    const json::Value* exact = answer.find("exact");
    // Only a boolean true counts as exact; a missing member or another type skips the extra step.
    // The pointer is not used after the await, which is handed the answer itself.
    if (exact != nullptr && exact->is_bool() && exact->as_bool()) {
      co_await mark_sweep_accuracy(context, measured.model_id, answer);
    }
    // Replaces a "units" member that the reply may carry, so the caller sees one fixed statement
    // of units.
    answer.as_object().insert_or_assign("units", "lengths mm, areas mm², volumes mm³, angles degrees");
  }
  co_return CallOutcome(control::ToolResult::text(result_json_text(answer)));
}

asio::awaitable<CallOutcome> convert_to_part_tool(ToolContext context, json::Value arguments) {
  auto args = read_call<ModelIdArgs>(arguments);
  if (!args) co_return CallOutcome(base::Err(std::move(args).error()));
  const std::optional<std::string> id = required_model_id(args->model_id);
  if (!id) co_return refused(std::string(kModelIdRequired), true);
  json::Value params(json::Map{{"modelId", *id}});
  control::ReplyOutcome reply = co_await context.control->call("convert_to_part", std::move(params));
  if (!reply) co_return CallOutcome(control::tool_error_result(reply.error(), true));
  const json::Value* new_id_value = reply_member(reply.value(), "modelId");
  // The request has succeeded by now, so a reply without a usable modelId still gives an answer,
  // with "?" in place of the id.
  const std::string new_id = new_id_value != nullptr && new_id_value->is_string() ? new_id_value->as_string() : std::string("?");
  json::Value summary =
      format_part_summary(member_or_null(reply.value(), "document"), member_or_null(reply.value(), "report"), nullptr);
  std::string warning;
  if (summary.is_object()) {
    summary.as_object().insert_or_assign("modelId", new_id);
    // The count comes from the summary, not from the raw reply, so the warning agrees with the
    // list it points to.
    const json::Value* mesh_only = summary.find("meshOnlyBodies");
    if (mesh_only != nullptr && mesh_only->is_array() && !mesh_only->as_array().empty()) {
      warning = " WARNING: " + std::to_string(mesh_only->as_array().size()) +
                " of its bodies could not be converted to exact solids and are mesh-only (see meshOnlyBodies); they "
                "cannot be edited.";
    }
  }
  std::string text = "Converted imported model " + *id + " into part " + new_id +
                     " (base feature \"import\"); it is open in the user's Vantorel window and the imported model "
                     "stays open." +
                     warning + " Next: recognize_features (model_id \"" + new_id +
                     "\") to find holes and fillets, then apply_operations on \"" + new_id + "\".\n";
  // Appends the summary to the sentence above, whose closing newline puts the JSON on a line of
  // its own.
  write_result_json(summary, 0, text);
  co_return CallOutcome(control::ToolResult::text(std::move(text)));
}

asio::awaitable<CallOutcome> recognize_features_tool(ToolContext context, json::Value arguments) {
  auto args = read_call<RecognizeArgs>(arguments);
  if (!args) co_return CallOutcome(base::Err(std::move(args).error()));
  const std::optional<std::string> id = required_model_id(args->model_id);
  if (!id) co_return refused(std::string(kModelIdRequired), true);
  // Comes after the model id check, so a blank id together with max_items 0 is reported as the
  // missing id.
  if (args->max_items && args->max_items->value == 0) co_return refused("max_items must be at least 1", true);
  json::Map params{{"modelId", *id}};
  if (args->body_id) {
    const std::string_view body = control::trim_unicode(*args->body_id);
    // A blank body_id counts as not given: the request then goes out without a bodyId instead of
    // with an empty one.
    if (!body.empty()) params.insert_or_assign("bodyId", std::string(body));
  }
  control::ReplyOutcome reply = co_await context.control->call("recognize_features", json::Value(std::move(params)));
  if (!reply) co_return CallOutcome(control::tool_error_result(reply.error(), true));
  json::Value answer = std::move(reply).value();
  // max_items and include_planes are not part of the request. They shape the reply afterwards,
  // with 60 items and no planes when the caller says nothing.
  const std::size_t m = args->max_items ? static_cast<std::size_t>(args->max_items->value) : kDefaultListedItems;
  condense_recognition(answer, m, args->include_planes.value_or(false));
  co_return CallOutcome(control::ToolResult::text(result_json_text(answer)));
}

}  // namespace vantorel::apps::mcp::tools
