#include "shell/commands/sketches/dxf_commands.hpp"

#include <optional>
#include <string>
#include <utility>

#include "base/freed_memory.hpp"
#include "base/json/json.hpp"
#include "core/document/exchange/dxf_import.hpp"
#include "core/document/exchange/dxf_inspection.hpp"
#include "core/document/exchange/sketch_dxf_export.hpp"
#include "shell/commands/documents/path_checks.hpp"
#include "shell/commands/frame/command.hpp"
#include "shell/commands/records/drawing_records.hpp"
#include "shell/commands/writers/part_results.hpp"

namespace vantorel::shell::commands::sketches {

namespace json = base::json;
namespace doc = core::document;

namespace {

// The grant covers the path as sent; a refusal answers before any work.
bool path_refused(CommandCall& call, const doc::ModelStore& store, const std::string& path) {
  const auto access = call.shell.states.get<files::PathAccess>();
  auto checked = documents::check_path(*access, store, path);
  if (checked) return false;
  frame::answer_error(call.reply, std::move(checked).error());
  return true;
}

std::string import_answer_text(const doc::DxfImportOutcome& outcome) {
  json::Writer w;
  w.begin_object();
  w.key("modelId");
  w.string(outcome.model_id);
  w.key("sketchId");
  w.string(outcome.sketch_id);
  w.key("newPart");
  w.boolean(outcome.new_part);
  w.end_object();
  std::string out = std::move(w).text();
  out.pop_back();
  // The document's text is written into the answer itself, not beside it.
  writers::append_member(out, "document", "");
  out += outcome.document_records;
  writers::append_member(out, "report", writers::regen_report_text(outcome.state.report));
  json::Writer report;
  doc::write_dxf_import_report(report, outcome);
  writers::append_member(out, "import", std::move(report).text());
  out += '}';
  return out;
}

}  // namespace

void inspect_dxf(CommandCall& call) {
  auto store = frame::store_of(call);
  std::string path = call.args.string("path");
  std::optional<std::string> units = call.args.optional_string("units");
  std::optional<double> scale;
  if (const json::Value* given = call.args.get("scale")) scale = given->as_number().as_f64();
  if (path_refused(call, *store, path)) return;
  frame::start_command<doc::DxfReport>(
      call, {.body = [path, units, scale] { return doc::inspect_dxf(path, units, scale); },
             .answer = [](doc::DxfReport& report) -> frame::Written { return doc::dxf_report_json(report); }});
}

void import_dxf(CommandCall& call) {
  auto store = frame::store_of(call);
  std::string path = call.args.string("path");
  const json::Value* given = call.args.get("options");
  json::Value options = given != nullptr ? *given : json::Value(json::Map{});
  if (path_refused(call, *store, path)) return;
  // An open part named by the options may have taken the sketch before a
  // task failure; a new part's id is only known from the answer.
  std::optional<std::string> target;
  if (const json::Value* id = options.is_object() ? options.find("modelId") : nullptr; id != nullptr && id->is_string())
    target = id->as_string();
  const Shell* shell = &call.shell;
  frame::start_command<doc::DxfImportOutcome>(
      call, {.body = [store, path, options = std::move(options)] { return doc::import_dxf(*store, path, options); },
             .answer = [shell, store](doc::DxfImportOutcome& outcome) -> frame::Written {
               // Written before the change is announced, so that the
               // outcome's text of the document is gone before the event's
               // text is made; the event still goes out first. What the
               // conversion and the regeneration freed goes back to the
               // system first too (glibc keeps it resident unless asked).
               std::string answer = import_answer_text(outcome);
               outcome.document_records = std::string();
               base::give_back_freed_memory(base::Freed::kWorkersScratch);
               frame::announce_model_change(*shell, *store, outcome.model_id);
               return answer;
             },
             .changes_model = std::move(target)});
}

void export_sketch_dxf(CommandCall& call) {
  auto store = frame::store_of(call);
  std::string model_id = call.args.string("modelId");
  std::string sketch_id = call.args.string("sketchId");
  std::string path = call.args.string("path");
  if (path_refused(call, *store, path)) return;
  frame::start_command<doc::ExportResult>(
      call, {.body = [store, model_id, sketch_id, path] { return doc::export_sketch_dxf(*store, model_id, sketch_id, path); },
             .answer = [](doc::ExportResult& result) -> frame::Written {
               return records::serialize_export_result(
                   {std::move(result.path), result.bytes, std::move(result.warnings), std::move(result.files)});
             }});
}

}  // namespace vantorel::shell::commands::sketches
