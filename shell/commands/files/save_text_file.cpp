/*
 * Vets a save request on the thread that decoded it, by the shape of the path first and the
 * session's grants second, and answers either refusal at once without starting a task. A path that
 * passes both goes with its text into a body on the blocking pool, and a failed write returns
 * through the frame as that body's own error.
 */
#include "shell/commands/files/save_text_file.hpp"

#include <utility>

#include "core/document/files/output_file.hpp"
#include "shell/commands/base/error_bodies.hpp"
#include "shell/commands/frame/command.hpp"
#include "shell/commands/records/saved_file.hpp"
#include "shell/files/path_access.hpp"

namespace vantorel::shell::commands::files {

namespace doc = core::document;
using core::operation::ErrorCode;
using core::operation::OpError;

std::optional<std::string> text_export_extension(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  // In ".." the last dot is at 1, so the test for a leading dot misses it. A closing dot is not
  // "none": "/d/bom." gives an empty extension, which is_text_export_path then refuses.
  if (dot == std::string_view::npos || dot == 0 || name == "..") return std::nullopt;
  std::string ext(name.substr(dot + 1));
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext;
}

bool is_text_export_path(std::string_view path) {
  if (path.empty() || path.front() != '/') return false;
  const std::optional<std::string> ext = text_export_extension(path);
  return ext && (*ext == "csv" || *ext == "txt" || *ext == "json");
}

void save_text_file(CommandCall& call) {
  std::string path = call.args.string("path");
  std::string contents = call.args.string("contents");
  if (!is_text_export_path(path)) {
    frame::answer_error(call.reply, OpError::make(ErrorCode::kBadRequest, std::string(kTextExportRefusal)));
    return;
  }
  auto access = call.shell.states.get<shell::files::PathAccess>();
  if (!access->is_allowed(path)) {
    frame::answer_error(call.reply, OpError::make(ErrorCode::kBadRequest, std::string(shell::files::kPathRefusal.message)));
    return;
  }
  // The body runs after this function may have returned, so it owns both strings; path and
  // contents are moved from here on.
  frame::start_command<doc::SavedFile>(
      call, {.body = [path = std::move(path), contents = std::move(contents)]() -> frame::Outcome<doc::SavedFile> {
               if (auto written = doc::write_output_file(path, contents); !written) return base::Err(written.error());
               return doc::SavedFile{path, std::nullopt, std::nullopt, std::nullopt};
             },
             .answer = [](doc::SavedFile& saved) -> frame::Written {
               return records::serialize_saved_file(std::move(saved));
             }});
}

}  // namespace vantorel::shell::commands::files
