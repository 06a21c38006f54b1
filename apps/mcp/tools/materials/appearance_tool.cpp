/*
 * Turns the arguments of an appearance request into one set_appearance operation with a summary
 * line, or into a refusal. The work is split so that appearance_change decides everything without
 * input or output, while the coroutine reads the arguments, calls it, and passes the result to
 * apply_material_operations. Thus a bad value is refused before a request goes out.
 */
#include "apps/mcp/tools/materials/appearance_tool.hpp"

#include <cmath>

#include "apps/mcp/control/text.hpp"
#include "apps/mcp/tools/args/local_checks.hpp"
#include "apps/mcp/tools/materials/material_sender.hpp"
#include "base/number_text.hpp"

namespace vantorel::apps::mcp::tools {

namespace json = base::json;

namespace {

std::string_view finish_text(FinishArg f) {
  switch (f) {
    case FinishArg::kPolished: return "polished";
    case FinishArg::kBrushed: return "brushed";
    case FinishArg::kSatin: return "satin";
    case FinishArg::kMatte: return "matte";
    case FinishArg::kGlossy: return "glossy";
    case FinishArg::kTextured: return "textured";
  }
  // Reached only by a value outside the listed enumerators. The switch has no default, so a
  // compiler can warn when a new finish lacks its case.
  return "satin";
}

// The text trimmed, or none when it is blank.
std::optional<std::string> non_blank(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const std::string_view t = control::trim_unicode(*text);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

}  // namespace

// The first failed check gives the refusal: faces and body, then the ranges, then zero opacity,
// then reset against fields. Callers see one problem at a time, and reordering the checks changes
// which.
base::Result<AppearanceChange, control::ControlClientError> appearance_change(const SetAppearanceArgs& a) {
  const std::optional<std::string> body = non_blank(a.body_id);
  // A JSON null for faces counts as not given, so it needs no body.
  const bool faces_given = a.faces && !a.faces->is_null();
  if (faces_given && !body) {
    return base::Err(bad_request(
        "`faces` needs `body_id` (the body the faces belong to; see get_part bodies or get_selection)"));
  }
  if (faces_given && !a.faces->is_object()) {
    return base::Err(bad_request("`faces` must be a face selector object, e.g. {\"normal\": \"+Z\"}"));
  }
  // Points into the arguments and serves twice: for the range check and for filling the
  // appearance. The row order decides which of several bad values is named; metalness 2 with
  // roughness 3 reports metalness.
  const std::pair<const char*, const std::optional<double>*> fractions[] = {
      {"metalness", &a.metalness}, {"roughness", &a.roughness}, {"clearcoat", &a.clearcoat}, {"opacity", &a.opacity}};
  for (const auto& [name, value] : fractions) {
    if (!*value) continue;
    const double v = **value;
    // Both ends are allowed. NaN and infinities are refused as well.
    if (!(std::isfinite(v) && v >= 0.0 && v <= 1.0)) {
      return base::Err(bad_request(std::string(name) + " must be between 0 and 1 (got " + base::plain_number(v) + ")"));
    }
  }
  // Zero passes the range check, so it needs a refusal of its own. Only exact zero is caught; 0.01
  // goes through.
  if (a.opacity && *a.opacity == 0.0) {
    return base::Err(bad_request("opacity 0 would make it invisible; use 0.05 or more (or hide the body in the UI)"));
  }
  // Holds just the fields that were given. Blank colours and names are dropped, so an empty map
  // means there is nothing to set, and a blank colour does not clash with reset.
  json::Map look;
  if (auto color = non_blank(a.color)) look.insert_or_assign("color", *color);
  if (a.finish) look.insert_or_assign("finish", std::string(finish_text(*a.finish)));
  for (const auto& [name, value] : fractions) {
    if (*value) look.insert_or_assign(name, json::Value(**value));
  }
  if (auto name = non_blank(a.name)) look.insert_or_assign("name", *name);
  const bool reset = a.reset.value_or(false);
  if (reset && !look.empty()) {
    return base::Err(
        bad_request("give either reset: true (remove the appearance) or appearance fields, not both"));
  }
  if (!reset && look.empty()) {
    return base::Err(bad_request(
        "nothing to set: give color, finish, metalness, roughness, clearcoat, opacity or name (or reset: true)"));
  }
  // A null appearance is how the operation expresses removal. In that case the map is empty, so
  // nothing is lost by leaving it out.
  json::Map op{{"op", "set_appearance"}, {"appearance", reset ? json::Value(nullptr) : json::Value(std::move(look))}};
  if (body) op.insert_or_assign("body", *body);
  if (faces_given) op.insert_or_assign("faces", *a.faces);
  // Written only when true. It is not an appearance field, so replace alone is still refused above
  // as nothing to set.
  if (a.replace.value_or(false)) op.insert_or_assign("replace", true);
  const std::string target = !body ? std::string("the part") : faces_given ? "faces of body " + *body : "body " + *body;
  return AppearanceChange{json::Value(std::move(op)),
                          (reset ? "Removed the appearance of " : "Set the appearance of ") + target};
}

// Both parameters are taken by value, so they live in the coroutine frame across the wait for the
// desktop. Arguments that cannot be read end as an ArgumentRefusal, while values that fail a check
// become an ordinary tool error result.
asio::awaitable<CallOutcome> set_appearance_tool(ToolContext context, json::Value arguments) {
  auto args = read_arguments<SetAppearanceArgs>(arguments);
  if (!args) co_return CallOutcome(base::Err(ArgumentRefusal{std::string(kArgumentRefusalPrefix) + args.error()}));
  auto change = appearance_change(*args);
  if (!change) co_return CallOutcome(control::tool_error_result(change.error(), true));
  json::Value::Array operations;
  operations.push_back(std::move(change->operation));
  // The model id is passed on untrimmed, unlike the body id.
  control::ToolResult result = co_await apply_material_operations(context, std::move(args->model_id),
                                                                  std::move(operations), std::move(change->summary));
  co_return CallOutcome(std::move(result));
}

}  // namespace vantorel::apps::mcp::tools
