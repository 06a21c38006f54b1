#include "apps/mcp/tools/modeling/part_tools.hpp"

#include <cmath>

#include "apps/mcp/control/text.hpp"
#include "apps/mcp/tools/answer/part_summary.hpp"
#include "apps/mcp/tools/answer/result_json.hpp"
#include "apps/mcp/tools/args/local_checks.hpp"
#include "apps/mcp/tools/args/operation_list.hpp"
#include "apps/mcp/tools/core_profile/part_document.hpp"
#include "apps/mcp/tools/modeling/change_report.hpp"
#include "apps/mcp/tools/modeling/operation_checks.hpp"
#include "apps/mcp/tools/modeling/save_part.hpp"
#include "base/number_text.hpp"

namespace vantorel::apps::mcp::tools {

namespace json = base::json;

namespace {

// Whole parameter values below this magnitude are labelled as integers.
constexpr double kWholeLabelLimit = 1e15;

template <class T>
base::Result<T, ArgumentRefusal> read_call(const json::Value& arguments) {
  auto read = read_arguments<T>(arguments);
  if (!read) return base::Err(ArgumentRefusal{std::string(kArgumentRefusalPrefix) + read.error()});
  return std::move(read).value();
}

json::Value member_or_null(const json::Value& reply, std::string_view key) {
  const json::Value* m = reply_member(reply, key);
  return m != nullptr ? *m : json::Value(nullptr);
}

control::ToolResult refused_change(const std::string& message, const std::string& model_id, bool dry_run) {
  const control::ControlClientError error = bad_request(message);
  return control::tool_error_result(error, true, change_error_note(error, model_id, std::nullopt, dry_run));
}

std::string number_label(double v) {
  if (v == std::trunc(v) && std::fabs(v) < kWholeLabelLimit) {
    return std::to_string(static_cast<std::int64_t>(v));  // -0 gives "0"
  }
  return base::plain_number(v);
}

}  // namespace

asio::awaitable<CallOutcome> new_part_tool(ToolContext context, json::Value arguments) {
  auto args = read_call<NewPartArgs>(arguments);
  if (!args) co_return CallOutcome(base::Err(std::move(args).error()));
  json::Map params;
  if (args->name) {
    const std::string_view name = control::trim_unicode(*args->name);
    if (!name.empty()) params.insert_or_assign("name", std::string(name));
  }
  json::Value sent(std::move(params));
  control::ReplyOutcome reply = co_await context.control->call("new_part", std::move(sent));
  if (!reply) co_return CallOutcome(control::tool_error_result(reply.error(), true));
  const json::Value& result = reply.value();
  const json::Value* id = reply_member(result, "modelId");
  const std::string model_id = id != nullptr && id->is_string() ? id->as_string() : std::string("?");
  const json::Value document = member_or_null(result, "document");
  const json::Value* name = reply_member(document, "name");
  const std::string part_name = name != nullptr && name->is_string() ? name->as_string() : std::string("part");
  json::Value summary = format_part_summary(document, member_or_null(result, "report"), nullptr);
  summary.as_object().insert_or_assign("modelId", model_id);
  const std::string next =
      context.core_profile
          ? "Use model_id \"" + model_id +
                "\" in every call. Next: set_parameters with all sizes, then one add_feature per feature (see the "
                "worked example), then get_part."
          : "Next: add named parameters and features with apply_operations (model_id \"" + model_id +
                "\"); read modeling_reference first if you have not.";
  std::string text = "Created part " + model_id + " \"" + part_name + "\"; it is open in the user's Vantorel window. " +
                     next + "\n";
  write_result_json(summary, 0, text);
  co_return CallOutcome(control::ToolResult::text(std::move(text)));
}

asio::awaitable<CallOutcome> get_part_tool(ToolContext context, json::Value arguments) {
  auto args = read_call<ModelIdArgs>(arguments);
  if (!args) co_return CallOutcome(base::Err(std::move(args).error()));
  control::ReplyOutcome reply = co_await fetch_part_document(context, args->model_id);
  if (!reply) co_return CallOutcome(control::tool_error_result(reply.error(), true));
  json::Value document = member_or_null(reply.value(), "document");
  json::Value summary = format_part_summary(document, member_or_null(reply.value(), "report"), nullptr);
  json::Map& m = summary.as_object();
  m.erase("parameters");  // the document carries them
  m.insert_or_assign("modelId", args->model_id);
  m.insert_or_assign("document", std::move(document));  // unrounded, as received
  co_return CallOutcome(control::ToolResult::text(result_json_text(summary)));
}

asio::awaitable<CallOutcome> apply_operations_tool(ToolContext context, json::Value arguments) {
  auto args = read_call<ApplyOperationsArgs>(arguments);
  arguments = json::Value();  // the batch lives on in `args` only
  if (!args) co_return CallOutcome(base::Err(std::move(args).error()));
  const bool dry_run = args->dry_run.value_or(false);
  auto list = normalize_operations(std::move(args->operations));
  if (!list) co_return CallOutcome(refused_change(list.error(), args->model_id, dry_run));
  for (std::size_t i = 0; i < list->size(); ++i) {
    if (auto refusal = check_operation((*list)[i], i)) {
      co_return CallOutcome(refused_change(*refusal, args->model_id, dry_run));
    }
  }
  ChangeBatch batch;
  batch.label = "Applied " + std::to_string(list->size()) + " operation(s)";
  batch.model_id = std::move(args->model_id);
  batch.operations = std::move(list).value();
  batch.request_id = std::move(args->request_id);
  batch.dry_run = dry_run;
  control::ToolResult result = co_await apply_and_report(context, std::move(batch));
  co_return CallOutcome(std::move(result));
}

std::string parameter_batch_label(const std::map<std::string, Expr>& values) {
  std::string label = "Set ";
  bool first = true;
  for (const auto& [name, expr] : values) {
    if (!first) label += ", ";
    first = false;
    label += name + " = ";
    if (const double* number = std::get_if<double>(&expr.value)) {
      label += number_label(*number);
    } else {
      label += "\"" + std::get<std::string>(expr.value) + "\"";
    }
  }
  return label;
}

asio::awaitable<CallOutcome> set_parameters_tool(ToolContext context, json::Value arguments) {
  auto args = read_call<SetParametersArgs>(arguments);
  if (!args) co_return CallOutcome(base::Err(std::move(args).error()));
  const bool dry_run = args->dry_run.value_or(false);
  if (args->values.empty()) {
    co_return CallOutcome(refused_change(
        "`values` is empty; give at least one parameter, e.g. {\"width\": 120}", args->model_id, dry_run));
  }
  json::Value::Array operations;
  // std::map holds the names in byte order: the order they are checked and sent.
  for (const auto& [name, expr] : args->values) {
    if (!is_valid_parameter_name(name)) {
      co_return CallOutcome(refused_change("parameter name \"" + name +
                                               "\" is invalid; use letters, digits and _ and start with a letter or _",
                                           args->model_id, dry_run));
    }
    const std::string* text = std::get_if<std::string>(&expr.value);
    if (text != nullptr && control::trim_unicode(*text).empty()) {
      co_return CallOutcome(
          refused_change("value of \"" + name + "\" is an empty expression", args->model_id, dry_run));
    }
    json::Value value = text != nullptr ? json::Value(*text) : json::Value(std::get<double>(expr.value));
    operations.emplace_back(json::Map{{"op", "set_parameter"}, {"name", name}, {"value", std::move(value)}});
  }
  ChangeBatch batch;
  batch.label = parameter_batch_label(args->values);
  batch.model_id = std::move(args->model_id);
  batch.operations = std::move(operations);
  batch.request_id = std::move(args->request_id);
  batch.dry_run = dry_run;
  control::ToolResult result = co_await apply_and_report(context, std::move(batch));
  co_return CallOutcome(std::move(result));
}

asio::awaitable<CallOutcome> save_part_tool(ToolContext context, json::Value arguments) {
  auto args = read_call<SavePartArgs>(arguments);
  if (!args) co_return CallOutcome(base::Err(std::move(args).error()));
  control::ToolResult result = co_await save_part(context, std::move(args).value());
  co_return CallOutcome(std::move(result));
}

}  // namespace vantorel::apps::mcp::tools
