/*
 * Turns the result of a batch of part operations into one JSON object, built as text instead of as
 * a value tree so that the members stay in the order they are appended.
 */
#include "shell/commands/documents/part_answers.hpp"

#include "base/json/writer.hpp"
#include "shell/commands/writers/part_results.hpp"

namespace vantorel::shell::commands::documents {

std::string op_errors_text(std::span<const core::regen::OpFailure> failures) {
  base::json::Writer w;
  w.begin_array();
  for (const auto& f : failures) {
    w.begin_object();
    w.key("opIndex");
    w.u64(f.op_index);
    if (f.feature_id) {
      w.key("featureId");
      w.string(*f.feature_id);
    }
    w.key("message");
    w.string(f.message);
    w.end_object();
  }
  w.end_array();
  return std::move(w).text();
}

std::string part_ops_answer_text(const core::document::PartOpsResult& result) {
  std::string out = "{";
  writers::append_member(out, "document", writers::part_document_text(result.document));
  writers::append_member(out, "report", writers::regen_report_text(result.report));
  // append_member takes text that is already JSON, so numbers and bools are spelled out here; a
  // plain string would have to be quoted and escaped first.
  writers::append_member(out, "applied", std::to_string(result.applied));
  writers::append_member(out, "opErrors", op_errors_text(result.op_errors));
  writers::append_member(out, "committed", result.committed ? "true" : "false");
  writers::append_member(out, "dryRun", result.dry_run ? "true" : "false");
  out.push_back('}');
  return out;
}

}  // namespace vantorel::shell::commands::documents
