/*
 * Checks a material argument, sends it as one change to a part or to an assembly component, and
 * turns a library reply into rows for the answer. Both tools read their arguments first, and a
 * read failure leaves as the refusal side of the outcome; an unusable material or a failed call
 * becomes an error result instead. Nothing is sent until the arguments have passed. The part road
 * goes through apply_material_operations, while the component road and the library search call the
 * control connection directly.
 */
#include "apps/mcp/tools/materials/material_tools.hpp"

#include <cmath>

#include "apps/mcp/control/text.hpp"
#include "apps/mcp/tools/answer/part_summary.hpp"
#include "apps/mcp/tools/answer/result_json.hpp"
#include "apps/mcp/tools/args/arguments.hpp"
#include "apps/mcp/tools/args/local_checks.hpp"
#include "apps/mcp/tools/materials/material_sender.hpp"

namespace vantorel::apps::mcp::tools {

namespace json = base::json;

namespace {

// The densest engineering materials (osmium, iridium) stay below 23 g/cm³;
// the bound leaves room for them and refuses slips of unit (kg/m³).
constexpr double kMaxDensity = 30.0;

// The refusal is the shared prefix followed by the reader's own words, so a tool can pass it on as
// its outcome unchanged.
template <class T>
base::Result<T, ArgumentRefusal> read_call(const json::Value& arguments) {
  auto read = read_arguments<T>(arguments);
  if (!read) return base::Err(ArgumentRefusal{std::string(kArgumentRefusalPrefix) + read.error()});
  return std::move(read).value();
}

// Takes the result of a find as it is: null means the member is absent. A numeric text such as
// "0.05" is refused, since the type is tested before the number is read. Zero is outside the range
// and the upper bound inside it: 30 passes, 30.0001 does not.
bool is_usable_density(const json::Value* density) {
  if (density == nullptr || !density->is_number()) return false;
  const double d = density->as_number().as_f64();
  return std::isfinite(d) && d > 0.0 && d <= kMaxDensity;
}

// An absent text and one of blanks only both come back empty, so callers need just one test for
// "not given".
std::string trimmed_or_empty(const std::optional<std::string>& text) {
  return text ? std::string(control::trim_unicode(*text)) : std::string();
}

// The result points into `reply`, which must outlive it. Null means that a member on the path is
// absent or that `bodies` is no list.
const json::Value::Array* bodies_of_report(const json::Value& reply) {
  const json::Value* report = reply_member(reply, "report");
  const json::Value* bodies = report != nullptr ? reply_member(*report, "bodies") : nullptr;
  return bodies != nullptr && bodies->is_array() ? &bodies->as_array() : nullptr;
}

// Joins colour and finish with a space; the trim removes that space where one of them is absent or
// no text. A lone finish "brushed" gives "brushed", and an appearance that is no object gives an
// empty text.
std::string look_of(const json::Value& appearance) {
  auto text = [&](std::string_view key) {
    const json::Value* v = appearance.is_object() ? appearance.find(key) : nullptr;
    return v != nullptr && v->is_string() ? v->as_string() : std::string();
  };
  return std::string(control::trim_unicode(text("color") + " " + text("finish")));
}

}  // namespace

base::Result<AcceptedMaterial, control::ControlClientError> accept_material(const json::Value& material) {
  // "none" is only the label for the answer; the value sent stays JSON null, which removes the
  // material.
  if (material.is_null()) return AcceptedMaterial{json::Value(nullptr), "none"};
  if (material.is_string()) {
    const std::string trimmed(control::trim_unicode(material.as_string()));
    if (trimmed.empty()) {
      return base::Err(bad_request(
          "`material` is empty; give a library id such as \"aluminium_6061\" (list_materials) or null to remove"));
    }
    // Value and label are both the trimmed id, so "  aluminium_6061 " is sent and named without
    // its blanks.
    return AcceptedMaterial{json::Value(trimmed), trimmed};
  }
  if (material.is_object()) {
    const json::Value* name = material.find("name");
    if (name == nullptr || !name->is_string() || control::trim_unicode(name->as_string()).empty() ||
        !is_usable_density(material.find("density"))) {
      return base::Err(bad_request(
          "a custom material needs `name` and `density` in g/cm³ (0..30), e.g. {\"name\": \"PU foam\", \"density\": "
          "0.05}"));
    }
    // The object goes out whole, with extra members and the blanks around its name; trimming
    // served only to refuse a blank name.
    return AcceptedMaterial{material, name->as_string()};
  }
  return base::Err(bad_request("`material` must be a library id string, a custom material object or null"));
}

json::Value material_list(const json::Value& reply) {
  json::Value::Array rows;
  if (const json::Value* materials = reply_member(reply, "materials"); materials != nullptr && materials->is_array()) {
    // Each entry gives a row, even one that is no object (an empty row), so `count` equals the
    // length of the reply's list.
    for (const json::Value& m : materials->as_array()) {
      json::Map row;
      if (m.is_object()) {
        for (std::string_view key :
             {"id", "name", "category", "density", "youngsModulus", "yieldStrength", "tensileStrength"}) {
          // A member that is present but null is kept as null; only an absent one is left out.
          if (const json::Value* v = m.find(key)) row.insert_or_assign(std::string(key), *v);
        }
        if (const json::Value* appearance = m.find("appearance")) row.insert_or_assign("look", look_of(*appearance));
      }
      rows.emplace_back(std::move(row));
    }
  }
  const json::Value* finishes = reply_member(reply, "finishes");
  // The entries in the braces are evaluated from left to right, so `count` has to stay above
  // `materials`, which moves the rows away.
  json::Value out(json::Map{
      {"count", static_cast<std::uint64_t>(rows.size())},
      {"units", "density g/cm³, youngsModulus GPa, yieldStrength / tensileStrength MPa"},
      {"finishes", finishes != nullptr ? *finishes : json::Value(json::Value::Array{})},
      {"materials", json::Value(std::move(rows))},
      {"next",
       "set_material with an id (or a custom {name, density}); set_appearance for colour and finish; render_views "
       "quality \"render\" for a product shot"},
  });
  // Rounds the copied figures in place, so it must run after the object is filled: 275.123456
  // becomes 275.1235.
  round_result_numbers(out);
  return out;
}

asio::awaitable<CallOutcome> set_material_tool(ToolContext context, json::Value arguments) {
  auto args = read_call<SetMaterialArgs>(arguments);
  if (!args) co_return CallOutcome(base::Err(std::move(args).error()));
  auto accepted = accept_material(args->material);
  if (!accepted) co_return CallOutcome(control::tool_error_result(accepted.error(), true));
  const std::string component = trimmed_or_empty(args->component_id);
  // A blank component id counts as none and takes the part road. A given one wins over `body_id`,
  // which is then not sent.
  if (component.empty()) {
    json::Map op{{"op", "set_material"}, {"material", accepted->value}};
    const std::string body = trimmed_or_empty(args->body_id);
    if (!body.empty()) op.insert_or_assign("body", body);
    std::string title = "Set material " + accepted->label;
    if (args->body_id) title += " on body " + *args->body_id;
    json::Value::Array ops;
    ops.emplace_back(std::move(op));
    control::ToolResult applied =
        co_await apply_material_operations(context, args->model_id, std::move(ops), std::move(title));
    co_return CallOutcome(std::move(applied));
  }
  json::Value::Array ops;
  ops.emplace_back(json::Map{{"op", "update_component"},
                             {"id", component},
                             {"patch", json::Map{{"material", accepted->value}}}});
  json::Value params(json::Map{{"modelId", args->model_id}, {"strict", true}, {"ops", json::Value(std::move(ops))}});
  control::ReplyOutcome reply = co_await context.control->call("apply_assembly_operations", std::move(params));
  if (!reply) co_return CallOutcome(control::tool_error_result(reply.error(), true));
  json::Value::Array bodies;
  if (const json::Value::Array* listed = bodies_of_report(reply.value())) {
    // The reply may list bodies of other components; only those whose owner equals the trimmed id
    // are shown. A reply without such a list still reports success, with empty `bodies`.
    for (const json::Value& b : *listed) {
      const json::Value* owner = b.is_object() ? b.find("componentId") : nullptr;
      if (owner != nullptr && owner->is_string() && owner->as_string() == component) bodies.push_back(summarize_body(b));
    }
  }
  std::string text = "Component " + component + " of assembly " + args->model_id + " now uses material " +
                     accepted->label + " (one undo step).\n";
  write_result_json(json::Value(json::Map{{"bodies", json::Value(std::move(bodies))}}), 0, text);
  co_return CallOutcome(control::ToolResult::text(std::move(text)));
}

asio::awaitable<CallOutcome> list_materials_tool(ToolContext context, json::Value arguments) {
  auto args = read_call<ListMaterialsArgs>(arguments);
  if (!args) co_return CallOutcome(base::Err(std::move(args).error()));
  // Indexed by the enum's integer value, so the words must stand in the order of the enumerators.
  static constexpr const char* kCategories[] = {"metal", "plastic", "other"};
  json::Map params;
  const std::string query = trimmed_or_empty(args->query);
  if (!query.empty()) params.insert_or_assign("query", query);
  if (args->category) params.insert_or_assign("category", kCategories[static_cast<int>(*args->category)]);
  control::ReplyOutcome reply = co_await context.control->call("list_materials", json::Value(std::move(params)));
  if (!reply) co_return CallOutcome(control::tool_error_result(reply.error(), false));
  co_return CallOutcome(control::ToolResult::text(result_json_text(material_list(reply.value()))));
}

}  // namespace vantorel::apps::mcp::tools
