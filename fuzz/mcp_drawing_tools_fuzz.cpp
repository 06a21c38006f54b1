// The drawing and inspection tools' pure steps on random replies and path
// texts: the drawing summary, the selection's entities and their check,
// the recognition body steps, the export path and format resolver, the
// material test and list, the bug-report text and the drawing batch check.
//
// Input: one selector byte, one parameter byte, then the text (a reply as
// JSON, or a path). Checks: nothing throws; every summary's text reads back
// to the value; no view lists more than 80 edges unless all are asked; an
// entity that passes its check carries what its kind needs; an accepted
// export target's extension names its format.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "apps/mcp/tools/answer/result_json.hpp"
#include "apps/mcp/tools/drawing/drawing_ops.hpp"
#include "apps/mcp/tools/drawing/drawing_summary.hpp"
#include "apps/mcp/tools/drawing/export_target.hpp"
#include "apps/mcp/tools/inspect/entity.hpp"
#include "apps/mcp/tools/inspect/recognition.hpp"
#include "apps/mcp/tools/materials/material_tools.hpp"
#include "apps/mcp/tools/report/bug_report.hpp"
#include "base/json/json.hpp"
#include "fuzz/harness.hpp"

namespace {

namespace tools = vantorel::apps::mcp::tools;
namespace json = vantorel::base::json;

void expect(bool holds, std::string_view what, std::span<const std::uint8_t> input) {
  if (!holds) vantorel::fuzz::fail(what, input);
}

void expect_reads_back(const json::Value& v, std::span<const std::uint8_t> input) {
  auto back = json::parse(tools::result_json_text(v));
  expect(back && back.value() == v, "the written text does not read back to the value", input);
}

void summary(const json::Value& reply, bool all_edges, std::span<const std::uint8_t> input) {
  const json::Value s = tools::drawing_summary(reply, all_edges);
  expect_reads_back(s, input);
  for (const json::Value& view : s.find("views")->as_array()) {
    const json::Value* edges = view.find("edges");
    expect(all_edges || edges == nullptr || edges->as_array().size() <= 80, "more than 80 edges listed", input);
  }
}

void entities(const json::Value& reply, std::span<const std::uint8_t> input) {
  const json::Value* items = reply.is_object() ? reply.find("items") : nullptr;
  const json::Value::Array one{reply};
  for (const json::Value& item : items != nullptr && items->is_array() ? items->as_array() : one) {
    const tools::EntityArg e = tools::selection_entity(item);
    const json::Value sent = tools::entity_arg_json(e);
    expect(sent.find("kind") != nullptr && sent.find("kind")->is_string(), "an entity without its kind", input);
    if (tools::check_entity_arg(e, "a")) continue;
    const bool carries = e.kind == tools::EntityKind::kPoint ? e.point.has_value()
                         : e.kind == tools::EntityKind::kBody ? e.body_id.has_value()
                                                              : e.body_id.has_value() && e.id.has_value();
    expect(carries, "an entity passed its check without what its kind needs", input);
  }
}

void export_target(std::string_view path, unsigned parameter, std::span<const std::uint8_t> input) {
  std::optional<tools::DrawingFormatArg> format;
  if (parameter % 4 < 3) format = static_cast<tools::DrawingFormatArg>(parameter % 4);
  auto target = tools::resolve_export_target(path, format);
  if (!target) {
    expect(!target.error().detail.empty(), "a refusal without its sentence", input);
    return;
  }
  const auto extension = tools::path_extension(target->path);
  if (!extension) return;  // a path without file name stays for the desktop to refuse
  std::string lower(*extension);
  for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  expect(lower == tools::drawing_format_name(target->format), "the target's extension names another format", input);
  expect(!format || *format == target->format, "the target's format contradicts the given one", input);
}

void one(std::span<const std::uint8_t> input) {
  if (input.size() < 2) return;
  const unsigned parameter = input[1];
  const std::string_view text(reinterpret_cast<const char*>(input.data()) + 2, input.size() - 2);
  if (input[0] % 3 == 0) {
    export_target(text, parameter, input);
    return;
  }
  auto parsed = json::parse(text);
  if (!parsed) return;
  const json::Value& reply = parsed.value();
  summary(reply, parameter % 2 == 1, input);
  entities(reply, input);
  json::Value condensed = reply;
  tools::condense_recognition(condensed, 1 + parameter % 70, parameter % 3 == 0);
  expect_reads_back(condensed, input);
  (void)tools::accept_material(reply);
  expect_reads_back(tools::material_list(reply), input);
  const std::optional<std::string> session_model = parameter % 5 == 0 ? std::optional<std::string>("m1") : std::nullopt;
  expect(tools::bug_report_text(reply, parameter % 2 == 0, session_model).find("NOTHING HAS BEEN SENT") != std::string::npos,
         "a bug-report answer that does not say nothing was sent", input);
  (void)tools::drawing_operations_refusal(reply);
}

}  // namespace

VANTOREL_FUZZ_MAIN(mcp_drawing_tools) { return vantorel::fuzz::run(argc, argv, "mcp_drawing_tools", one); }
