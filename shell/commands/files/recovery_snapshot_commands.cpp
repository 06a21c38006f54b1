#include "shell/commands/files/recovery_snapshot_commands.hpp"

#include "base/json/json.hpp"
#include "core/document/recovery/recovery_entry.hpp"
#include "shell/commands/base/states.hpp"
#include "shell/commands/files/recovery_open.hpp"
#include "shell/commands/frame/command.hpp"
#include "shell/files/open_files_queue.hpp"
#include "shell/files/recovery_state.hpp"

namespace vantorel::shell::commands::files {

namespace json = base::json;

void recovery_snapshot(CommandCall& call) {
  const auto state = call.shell.states.get<VantorelState>();
  const auto recovery = call.shell.states.get<shell::files::RecoveryState>();
  const std::string id = call.args.string("modelId");
  // The page says with every snapshot whether the part has open sketch work;
  // the shell keeps the last word, so that its own snapshots (a client's
  // close, an exit) hold it too. Work that is refused never replaces it.
  const json::Value* sketch = call.args.get("sketch");
  const std::optional<std::string> before = recovery->open_sketch(id);
  recovery->set_open_sketch(
      id, sketch != nullptr ? std::optional(json::to_text(*sketch)) : std::nullopt);
  auto written = recovery->snapshot(id, *state->store);
  if (!written && sketch != nullptr) recovery->set_open_sketch(id, before);
  if (!written) return frame::answer_error(call.reply, std::move(written).error());
  call.reply.resolve(written.value() ? json::to_text(*written.value()) : "null");
}

void recovery_list(CommandCall& call) {
  const auto recovery = call.shell.states.get<shell::files::RecoveryState>();
  auto listed = recovery->list_recoverable();
  if (!listed) return frame::answer_error(call.reply, std::move(listed).error());
  // The offer says which files another program wrote since the crash.
  for (core::document::RecoveryEntry& entry : listed.value()) {
    entry.file_changed = recovered_file_changed(entry) ? std::optional(true) : std::nullopt;
  }
  call.reply.resolve(json::to_text(listed.value()));
}

void take_pending_open_files(CommandCall& call) {
  const auto queue = call.shell.states.get<shell::files::OpenFilesQueue>();
  call.reply.resolve(json::to_text(queue->take_pending()));
}

}  // namespace vantorel::shell::commands::files
