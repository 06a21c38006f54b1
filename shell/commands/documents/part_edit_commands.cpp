#include "shell/commands/documents/part_edit_commands.hpp"

#include <string>
#include <utility>

#include "base/json/json.hpp"
#include "core/document/store/model_store.hpp"
#include "core/document/store/undo_redo.hpp"
#include "shell/commands/frame/command.hpp"

namespace vantorel::shell::commands::documents {

namespace json = base::json;
namespace doc = core::document;

namespace {

// undo and redo differ only in the direction they step; both always
// announce the model, whose state is now the restored one.
void undo_redo_command(CommandCall& call, bool undo) {
  auto store = frame::store_of(call);
  std::string model_id = call.args.string("modelId");
  const Shell* shell = &call.shell;
  frame::start_command<json::Value>(
      call, {.body = [store, model_id, undo] { return doc::undo_redo(*store, model_id, undo); },
             .answer = [shell, store, model_id](json::Value& answer) -> frame::Written {
               frame::announce_model_change(*shell, *store, model_id);
               return json::to_text(answer);
             },
             .changes_model = model_id});
}

}  // namespace

void undo(CommandCall& call) { undo_redo_command(call, true); }
void redo(CommandCall& call) { undo_redo_command(call, false); }

}  // namespace vantorel::shell::commands::documents
