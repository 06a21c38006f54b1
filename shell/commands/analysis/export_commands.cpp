/*
 * Checks an export request's path and format straight away, then hands the export itself to
 * frame::start_command, with a body that does the work and an answer step that turns its result
 * into the reply.
 */
#include "shell/commands/analysis/export_commands.hpp"

#include <optional>
#include <string>
#include <utility>

#include "core/document/export/model_export.hpp"
#include "core/document/values/export_format.hpp"
#include "shell/commands/documents/path_checks.hpp"
#include "shell/commands/frame/command.hpp"
#include "shell/commands/records/drawing_records.hpp"

namespace vantorel::shell::commands::analysis {

namespace doc = core::document;

void export_model(CommandCall& call) {
  auto store = frame::store_of(call);
  std::string model_id = call.args.string("modelId");
  std::optional<std::string> path = call.args.optional_string("path");
  // Both judged here, before any work: the grant covers the path as sent
  // (its completed extension stays beside it in the chosen folder).
  if (path) {
    // A request without a path skips this check and is not refused here; the none is passed on to
    // doc::export_model, which answers it.
    const auto access = call.shell.states.get<files::PathAccess>();
    if (auto checked = documents::check_path(*access, *store, *path); !checked) {
      return frame::answer_error(call.reply, std::move(checked).error());
    }
  }
  auto format = doc::parse_export_format(call.args.string("format"));
  if (!format) return frame::answer_error(call.reply, std::move(format).error());
  // The body captures its values by copy and nothing of `call`, so it doesn't depend on the call
  // outliving this function.
  frame::start_command<doc::ExportResult>(
      call, {.body = [store, model_id, path, format = *format] { return doc::export_model(*store, model_id, path, format); },
             .answer = [](doc::ExportResult& result) -> frame::Written {
               return records::serialize_export_result(
                   {std::move(result.path), result.bytes, std::move(result.warnings), std::move(result.files)});
             }});
}

}  // namespace vantorel::shell::commands::analysis
