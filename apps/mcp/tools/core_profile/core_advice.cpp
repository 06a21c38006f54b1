/*
 * Builds one extra text item for a tool result from two independent sources: the words of the
 * result, searched in a lower-case copy, and a table of example calls looked up by tool name.
 * Either can be missing, and when both are, the result goes back unchanged. The error flag is not
 * examined, so the caller decides which results get advice.
 */
#include "apps/mcp/tools/core_profile/core_advice.hpp"

#include <array>
#include <utility>

namespace vantorel::apps::mcp::tools {

namespace json = base::json;

namespace {

// Both pieces begin with a line feed, so they can be appended in turn without a separator between
// them.
constexpr std::string_view kModelIdAdvice =
    "\nmodel_id must be the id from new_part (like \"m1\"), not the part name. Call list_models to see the open ids.";
constexpr std::string_view kExamplePrefix = "\nCorrect input: ";

// One correct call per core tool that takes arguments, as compact JSON.
constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kExamples{{
    {"new_part", R"({"name":"Plate"})"},
    {"add_feature",
     R"({"model_id":"m1","feature":{"id":"s1","type":"sketch","plane":{"base":"XY"},"profiles":[{"kind":"rect","center":[0,0],"width":80,"height":40}]}})"},
    {"apply_operations",
     R"({"model_id":"m1","operations":[{"op":"set_parameter","name":"w","value":80},{"op":"add_feature","feature":{"id":"s1","type":"sketch","plane":{"base":"XY"},"profiles":[{"kind":"rect","center":[0,0],"width":"w","height":40}]}},{"op":"add_feature","feature":{"id":"e1","type":"extrude","sketch":"s1","distance":10}}]})"},
    {"get_part", R"({"model_id":"m1"})"},
    {"set_parameters", R"({"model_id":"m1","values":{"thickness":15}})"},
    {"mass_properties", R"({"model_id":"m1"})"},
    {"set_material", R"({"model_id":"m1","material":"aluminium_6061"})"},
    {"render_views", R"({"model_id":"m1","views":["iso","top"]})"},
    {"export_model", R"({"model_id":"m1","path":"/Users/me/part.step"})"},
    {"save_part", R"({"model_id":"m1","path":"/Users/me/part.vtpt"})"},
    {"undo", R"({"model_id":"m1"})"},
    {"close_model", R"({"model_id":"m1"})"},
}};

bool contains(std::string_view text, std::string_view phrase) { return text.find(phrase) != std::string_view::npos; }

// Expects lower-case text. The bare phrase not found is too general, so it counts only when model
// also occurs somewhere: "[not_found]: model m9" matches, "file not found" does not.
bool names_missing_model(std::string_view t) {
  return contains(t, "unknown model") || contains(t, "no such model") || contains(t, "no open model") ||
         ((contains(t, "not found") || contains(t, "not_found")) && contains(t, "model"));
}

}  // namespace

std::string result_text(const control::ToolResult& result) {
  std::string text;
  bool first = true;
  for (const json::Value& item : result.content) {
    const json::Value* t = item.is_object() ? item.find("text") : nullptr;
    if (t == nullptr || !t->is_string()) continue;
    // A flag rather than a test for empty text, so an empty first item still gets its separator:
    // "" and "b" give "\nb".
    if (!first) text += '\n';
    text += t->as_string();
    first = false;
  }
  return text;
}

control::ToolResult append_core_advice(std::string_view tool, control::ToolResult result) {
  // The search uses a copy because the result's own text must keep its case.
  std::string lower = result_text(result);
  for (char& c : lower) {
    // Only ASCII letters are changed, independent of the locale; bytes of other UTF-8 characters
    // stay as they are.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  std::string advice;
  if (names_missing_model(lower)) advice += kModelIdAdvice;
  for (const auto& [name, example] : kExamples) {
    // The comparison is exact and case-sensitive, so Get_part gets no example. Tools outside the
    // table, such as list_models, can still get the model reminder.
    if (name != tool) continue;
    advice += kExamplePrefix;
    advice += example;
  }
  // An empty item is never added, and both hints share one item.
  if (!advice.empty()) result.content.push_back(json::Map{{"type", "text"}, {"text", std::move(advice)}});
  return result;
}

}  // namespace vantorel::apps::mcp::tools
