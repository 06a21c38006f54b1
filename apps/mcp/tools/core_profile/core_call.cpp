/*
 * Wraps a full tool handler in a coroutine that mends the arguments before the call and reshapes
 * the answer after it. Arguments pass first through the add_feature rewrite, then through
 * operation repair or the save and export guard, and only then to the full handler. Repair and
 * guard both rest on one fetched part document, and a failed fetch lets the call go on. On the way
 * back, errors gain advice and a successful get_part is compacted. The order matters: the rewrite
 * yields the "model_id" and "operations" members that the repair looks for.
 */
#include "apps/mcp/tools/core_profile/core_call.hpp"

#include <array>
#include <utility>

#include "apps/mcp/tools/answer/result_json.hpp"
#include "apps/mcp/tools/core_profile/add_feature_ops.hpp"
#include "apps/mcp/tools/core_profile/core_advice.hpp"
#include "apps/mcp/tools/core_profile/part_document.hpp"
#include "base/json/json.hpp"

namespace vantorel::apps::mcp::tools {

namespace json = base::json;

namespace {

// Must match the start of the message with which full tools report unreadable arguments; a message
// worded otherwise stays a plain error without advice.
constexpr std::string_view kUnreadablePrefix = "failed to deserialize parameters:";
// Wider than the feature types the compact schema lists: loft, sweep and boundary count here too,
// since a caller may send them anyway.
constexpr std::array<std::string_view, 8> kSolidFeatureTypes = {"box",  "cylinder", "sphere", "extrude",
                                                                "revolve", "loft", "sweep",  "boundary"};

// An absent key gives nullopt, while a key present with a null value gives that value. The move
// comes before the erase because v points into the map.
std::optional<json::Value> take_member(json::Map& object, std::string_view key) {
  json::Value* v = object.find(key);
  if (v == nullptr) return std::nullopt;
  json::Value taken = std::move(*v);
  object.erase(key);
  return taken;
}

// A pointer into `object`, valid only while that value stays put. Non-object, missing key and
// non-string all give null, so callers need a single check.
const std::string* string_member(const json::Value& object, std::string_view key) {
  const json::Value* v = object.is_object() ? object.find(key) : nullptr;
  return v != nullptr && v->is_string() ? &v->as_string() : nullptr;
}

// Whether some operation's feature is a solid that asks for "add": only
// then can the first-solid rule need to know whether the part has a body.
bool asks_to_add_a_solid(const json::Value::Array& operations) {
  for (const json::Value& element : operations) {
    const json::Value* feature = element.is_object() ? element.find("feature") : nullptr;
    if (feature == nullptr || !feature->is_object()) continue;
    const std::string* type = string_member(*feature, "type");
    const std::string* operation = string_member(*feature, "operation");
    // A solid with no "operation" is passed over, so {"type": "box"} alone costs no document
    // fetch.
    if (type == nullptr || operation == nullptr || *operation != "add") continue;
    for (std::string_view t : kSolidFeatureTypes) {
      if (t == *type) return true;
    }
  }
  return false;
}

// The model id the save and export guard checks: "model_id" when present
// (a string, else no guard), else a string "modelId".
const std::string* guarded_model_id(const json::Value& arguments) {
  if (!arguments.is_object()) return nullptr;
  // A "model_id" of the wrong type is not replaced by the other key: {"model_id": 7, "modelId":
  // "m1"} gives null, and the full tool judges the arguments.
  if (const json::Value* id = arguments.find("model_id")) return id->is_string() ? &id->as_string() : nullptr;
  return string_member(arguments, "modelId");
}

asio::awaitable<CallOutcome> core_call(ToolContext context, std::string_view tool,
                                       std::shared_ptr<const ToolHandler> full, json::Value arguments) {
  const bool edits = tool == "add_feature" || tool == "apply_operations";
  if (tool == "add_feature" && arguments.is_object()) arguments = rewrite_add_feature(std::move(arguments.as_object()));
  if (const std::string* id = edits ? string_member(arguments, "model_id") : nullptr) {
    const std::string model_id = *id;
    json::Value* operations = arguments.as_object().find("operations");
    if (operations != nullptr && operations->is_array()) {
      // The first pass takes the part to have a body, which keeps an "add". The question below is
      // put to the operations as this pass left them, and only a document that shows no body leads
      // to the second pass with false.
      normalize_add_feature_ops(operations->as_array(), true);
      if (asks_to_add_a_solid(operations->as_array())) {
        control::ReplyOutcome document = co_await fetch_part_document(context, model_id);
        // A failed fetch leaves the first pass: the full tool meets the
        // same problem and reports it.
        if (document && part_has_no_body(document.value())) normalize_add_feature_ops(operations->as_array(), false);
      }
    }
  }
  if (tool == "save_part" || tool == "export_model") {
    if (const std::string* id = guarded_model_id(arguments)) {
      const std::string model_id = *id;
      control::ReplyOutcome document = co_await fetch_part_document(context, model_id);
      if (document && part_has_no_body(document.value())) {
        co_return CallOutcome(control::ToolResult::text(
            "Refusing to " + std::string(tool) + ": part " + model_id +
                " has no body yet (nothing built, or every feature failed). Build it with add_feature, check "
                "get_part (bodyCount 1 or more, features ok), then try again.",
            true));
      }
    }
  }
  CallOutcome outcome = co_await (*full)(std::move(arguments));
  if (!outcome) {
    // Other errors travel on as errors; unreadable arguments turn into an error result, which can
    // carry the advice text.
    if (!outcome.error().message.starts_with(kUnreadablePrefix)) co_return outcome;
    co_return CallOutcome(append_core_advice(tool, control::ToolResult::text(std::move(outcome.error().message), true)));
  }
  control::ToolResult result = std::move(outcome).value();
  if (result.is_error) co_return CallOutcome(append_core_advice(tool, std::move(result)));
  if (tool == "get_part") co_return CallOutcome(compact_get_part_answer(std::move(result)));
  co_return CallOutcome(std::move(result));
}

}  // namespace

// Takes the id, "after" and "feature" out first, so that whatever remains in `arguments` can be
// treated as flat feature members.
json::Value rewrite_add_feature(json::Map arguments) {
  std::optional<json::Value> model_id = take_member(arguments, "model_id");
  if (!model_id) model_id = take_member(arguments, "modelId");
  json::Map operation{{"op", "add_feature"}};
  std::optional<json::Value> after = take_member(arguments, "after");
  std::optional<json::Value> feature = take_member(arguments, "feature");
  if (feature && !feature->is_object()) {
    // Not a feature object: sent on as given for the full tool to refuse;
    // the flat members have nothing to go into.
    operation.insert_or_assign("feature", std::move(*feature));
  } else {
    json::Map members = feature ? std::move(feature->as_object()) : json::Map();
    for (const json::Member& m : arguments) {
      // The nested feature wins over a flat member of the same name: with {"id": "x"} nested and
      // "id": "y" beside it, x is sent.
      if (!members.contains(m.key)) members.insert_or_assign(m.key, m.value);
    }
    operation.insert_or_assign("feature", std::move(members));
  }
  if (after) operation.insert_or_assign("after", std::move(*after));
  // Without an id the key still appears, holding a default value that is no string, so core_call
  // skips the repair and the full tool answers.
  return json::Map{{"model_id", model_id ? std::move(*model_id) : json::Value()},
                   {"operations", json::Value::Array{json::Value(std::move(operation))}}};
}

std::optional<std::string> parameter_line(const json::Value& parameter) {
  const std::string* name = string_member(parameter, "name");
  const json::Value* value = parameter.is_object() ? parameter.find("value") : nullptr;
  if (name == nullptr || value == nullptr) return std::nullopt;
  // A string value goes in without quotes, so an expression reads "d = w/2"; other values use
  // their JSON text, as in "w = 80" or "on = true".
  return *name + " = " + (value->is_string() ? value->as_string() : json::to_text(*value));
}

control::ToolResult compact_get_part_answer(control::ToolResult result) {
  auto parsed = json::parse(result_text(result));
  if (!parsed || !parsed.value().is_object()) return result;
  json::Value answer = std::move(parsed).value();
  json::Map& m = answer.as_object();
  m.erase("documentNote");  // how to read the rest of a document this form leaves out anyway
  // Taking the document out also keeps it alive in this optional while `parameters` points into
  // it. It is dropped even when it has no parameter array.
  if (std::optional<json::Value> document = take_member(m, "document")) {
    const json::Value* parameters = document->is_object() ? document->find("parameters") : nullptr;
    if (parameters != nullptr && parameters->is_array()) {
      json::Value::Array lines;
      for (const json::Value& p : parameters->as_array()) {
        if (auto line = parameter_line(p)) lines.emplace_back(std::move(*line));
      }
      m.insert_or_assign("parameters", std::move(lines));
    }
  }
  result.content.clear();
  result.content.push_back(json::Map{{"type", "text"}, {"text", result_json_text(answer)}});
  return result;
}

ToolHandler core_call_wrapper(std::string_view tool, std::shared_ptr<const ToolHandler> full, ToolContext context) {
  return [tool, full = std::move(full), context = std::move(context)](json::Value arguments) {
    // The coroutine receives its own copies of the context and the share of `full`, so a suspended
    // call does not lean on this lambda. `tool` is just a view: its characters must outlive the
    // handler.
    return core_call(context, tool, full, std::move(arguments));
  };
}

}  // namespace vantorel::apps::mcp::tools
