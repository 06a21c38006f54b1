/*
 * Links the command frame to the shell: it looks up the document store, emits the model event when
 * there is a window, and turns a written answer or an error into a resolve or reject of the reply.
 */
#include "shell/commands/frame/command.hpp"

#include "base/json/json.hpp"
#include "core/document/store/model_store.hpp"
#include "shell/commands/base/error_bodies.hpp"
#include "shell/commands/base/states.hpp"
#include "shell/commands/events/model_changed.hpp"

namespace vantorel::shell::commands::frame {

std::shared_ptr<core::document::ModelStore> store_of(const CommandCall& call) {
  auto state = call.shell.states.get<VantorelState>();
  // Without a managed state the store is null, and start_command then skips the announcement but
  // still answers.
  return state ? state->store : nullptr;
}

void announce_model_change(const Shell& shell, const core::document::ModelStore& store, const std::string& model_id) {
  if (shell.app) emit_model_changed(*shell.app, store, model_id);
}

void answer_written(Reply& reply, Written written) {
  if (written) return reply.resolve(std::move(written).value());
  reply.reject(base::json::to_text(base::json::Value(std::move(written).error())));
}

void answer_error(Reply& reply, core::operation::OpError error) { reply.reject(command_error_text(std::move(error))); }

}  // namespace vantorel::shell::commands::frame
