/*
 * Runs the page's edits of an open model through one pattern: a handler reads its arguments from
 * the call, then gives frame::start_command a body that works on the store and an answer that
 * turns the result into JSON text. The answers announce the changed model before they return that
 * text, and a batch does so only if it committed. The closures hold their own copies of the store
 * handle, the id and the flags, while the shell is held as a plain pointer that must outlive the
 * command.
 */
#include "shell/commands/documents/part_edit_commands.hpp"

#include <string>
#include <utility>

#include "base/json/json.hpp"
#include "core/document/assemblies/undo_redo.hpp"
#include "core/document/store/model_store.hpp"
#include "core/document/store/part_edits.hpp"
#include "core/document/store/rebuild.hpp"
#include "shell/commands/documents/part_answers.hpp"
#include "shell/commands/frame/command.hpp"
#include "shell/commands/writers/part_results.hpp"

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
               // Announced before the text is returned, so the event with the restored state goes
               // out ahead of the reply.
               frame::announce_model_change(*shell, *store, model_id);
               return json::to_text(answer);
             },
             .changes_model = model_id});
}

}  // namespace

void apply_operations(CommandCall& call) {
  auto store = frame::store_of(call);
  std::string model_id = call.args.string("modelId");
  // The result of get is dereferenced unchecked, so this relies on a missing or non-array "ops"
  // being refused before the handler runs.
  std::vector<json::Value> ops = call.args.get("ops")->as_array();
  // Three-state flags: only an explicit value departs from the default.
  const json::Value* dry = call.args.get("dryRun");
  const json::Value* strict_arg = call.args.get("strict");
  // Left out, the flags give dry_run false and strict true: by default a batch is committed, and
  // one invalid operation rejects all of it.
  const bool dry_run = dry != nullptr && dry->as_bool();
  const bool strict = strict_arg == nullptr || strict_arg->as_bool();
  const Shell* shell = &call.shell;
  frame::start_command<doc::PartOpsResult>(
      call, {.body = [store, model_id, ops = std::move(ops), dry_run,
                      strict] { return doc::apply_part_operations(*store, model_id, ops, dry_run, strict); },
             .answer = [shell, store, model_id](doc::PartOpsResult& result) -> frame::Written {
               // The outcome decides, not the flags: a lenient batch that
               // skipped some operations still committed the others.
               if (result.committed) frame::announce_model_change(*shell, *store, model_id);
               return part_ops_answer_text(result);
             },
             .changes_model = model_id});
}

void rebuild_part(CommandCall& call) {
  auto store = frame::store_of(call);
  std::string model_id = call.args.string("modelId");
  const bool force = call.args.boolean("force");
  const Shell* shell = &call.shell;
  frame::start_command<doc::RebuiltPart>(
      call, {.body = [store, model_id, force] { return doc::rebuild_part(*store, model_id, force); },
             .answer = [shell, store, model_id](doc::RebuiltPart& rebuilt) -> frame::Written {
               // Sent after a successful rebuild whatever `force` was, with no committed flag to
               // ask as there is for a batch.
               frame::announce_model_change(*shell, *store, model_id);
               return writers::document_result_text(rebuilt.document, rebuilt.report);
             },
             .changes_model = model_id});
}

void undo(CommandCall& call) { undo_redo_command(call, true); }
void redo(CommandCall& call) { undo_redo_command(call, false); }

}  // namespace vantorel::shell::commands::documents
