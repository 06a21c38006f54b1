#pragma once
// The frame of every asynchronous document command: the entry (on a worker
// thread) has decoded the arguments and copies what the body needs; the body
// runs on the blocking pool through run_blocking; back on a worker, a
// success announces its change and writes the answer, a failure answers the
// error body. No lock is taken here and no operation is opened: a command
// that needs one opens it in its body.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "shell/commands/base/command_call.hpp"
#include "shell/commands/frame/run_blocking.hpp"

namespace vantorel::core::document {
class ModelStore;
}

namespace vantorel::shell::commands::frame {

// An answer as written on the worker: its JSON text, or the plain sentence
// of why the value cannot be written (sent as a JSON string).
using Written = base::Result<std::string, std::string>;

template <class T>
struct CommandPlan {
  std::function<Outcome<T>()> body = {};
  // On success, on a worker thread: emits the command's event, if any, then
  // writes the answer.
  std::function<Written(T& result)> answer = {};
  // The model a body may have changed before its task failed (it threw after
  // the core committed): the page is told of it, so it does not fall behind
  // the store. Failures the body answers itself change nothing and emit
  // nothing.
  std::optional<std::string> changes_model = std::nullopt;
};

// The document store of the shell's VantorelState (the row's "state").
std::shared_ptr<core::document::ModelStore> store_of(const CommandCall& call);

// Emits "vantorel://model-changed" for the model, from the store's current
// state; without a window nothing is sent.
void announce_model_change(const Shell& shell, const core::document::ModelStore& store, const std::string& model_id);

// Answers of the frame.
void answer_written(Reply& reply, Written written);
void answer_error(Reply& reply, core::operation::OpError error);

template <class T>
void start_command(CommandCall& call, CommandPlan<T> plan) {
  std::shared_ptr<Reply> reply = call.shared_reply;
  const Shell* shell = &call.shell;
  auto store = store_of(call);
  run_blocking<T>(call.shell.async_runtime(), std::move(plan.body),
                  [reply, shell, store, answer = std::move(plan.answer), changes = std::move(plan.changes_model)](
                      Outcome<T> outcome, bool task_failed) mutable {
                    if (!outcome) {
                      if (task_failed && changes && store) announce_model_change(*shell, *store, *changes);
                      answer_error(*reply, std::move(outcome).error());
                      return;
                    }
                    answer_written(*reply, answer(*outcome));
                  });
}

}  // namespace vantorel::shell::commands::frame
