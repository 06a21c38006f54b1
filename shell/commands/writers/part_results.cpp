/*
 * Builds answers by joining finished JSON texts: the document and the report are each written to a
 * string, and document_result_text places both in one object without parsing them again.
 */
#include "shell/commands/writers/part_results.hpp"

#include "base/json/json.hpp"
#include "shell/commands/writers/shaped_json.hpp"

namespace vantorel::shell::commands::writers {

std::string part_document_text(const core::part::PartDocument& document) {
  std::string out;
  core::part::PartDocument::write_compact_json(document, out);
  return out;
}

std::string regen_report_text(const core::regen::RegenReport& report) {
  // These bytes replace the value tree's bodies, yet to_json_value must still give a bodies
  // member, because write_shaped calls an own writer only for a key it finds.
  const OwnMember bodies{
      "bodies", [&](base::json::Writer& w) { core::operation::write_bodies(w, report.bodies); }};
  base::json::Writer w;
  write_shaped(w, core::regen::to_json_value(report), &shapes::kRegenReport, {&bodies, 1});
  return std::move(w).text();
}

void append_member(std::string& out, std::string_view key, std::string_view json_text) {
  if (!out.empty() && out.back() != '{') out.push_back(',');
  out += base::json::to_text(base::json::Value(key));
  out.push_back(':');
  out += json_text;
}

std::string document_result_text(const core::part::PartDocument& document, const core::regen::RegenReport& report) {
  std::string out = "{";
  append_member(out, "document", part_document_text(document));
  append_member(out, "report", regen_report_text(report));
  out.push_back('}');
  return out;
}

}  // namespace vantorel::shell::commands::writers
