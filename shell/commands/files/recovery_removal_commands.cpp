#include "shell/commands/files/recovery_removal_commands.hpp"

#include <algorithm>
#include <functional>
#include <optional>
#include <shared_mutex>
#include <type_traits>
#include <variant>

#include "base/json/json.hpp"
#include "core/document/recovery/recovery_store.hpp"
#include "core/document/store/model_store.hpp"
#include "shell/commands/base/states.hpp"
#include "shell/commands/frame/command.hpp"
#include "shell/files/recovery_state.hpp"

namespace vantorel::shell::commands::files {

namespace {

namespace json = base::json;
using core::operation::OpError;
using StoreCall = base::Result<void, OpError>;

// Runs `fn` on the store under its lock, then `after` without it before
// the answer; with recovery disabled nothing on disk is touched.
template <class Fn>
void answer_store_call(CommandCall& call, Fn&& fn, const std::function<void()>& after = {}) {
  const auto recovery = call.shell.states.get<shell::files::RecoveryState>();
  StoreCall done = recovery->with_store([&](const core::document::RecoveryStore* store) -> StoreCall {
    if (store == nullptr) {
      return base::Err(OpError::make(core::operation::ErrorCode::kUnsupported,
                                     std::string(shell::files::kRecoveryUnavailableMessage)));
    }
    return fn(*store);
  });
  if (!done) return frame::answer_error(call.reply, std::move(done).error());
  if (after) after();
  call.reply.resolve("null");
}

// Whether the open model holds unsaved changes past `revision`.
bool changed_since(const core::document::OpenModel& model, std::uint64_t revision) {
  const auto past = [&](std::uint64_t now, const std::optional<std::uint64_t>& saved) {
    return now > revision && saved != now;
  };
  return std::visit(
      [&](const auto& m) {
        using T = std::decay_t<decltype(*m)>;
        if constexpr (std::is_same_v<T, core::document::OpenPart>) {
          std::shared_lock lock(m->state_lock());
          return past(m->state().revision, m->state().saved_revision);
        } else if constexpr (std::is_same_v<T, core::document::OpenImport>) {
          return false;
        } else if constexpr (std::is_same_v<T, core::document::OpenDrawing>) {
          std::shared_lock lock(m->document_lock);
          return past(m->revision, m->saved_revision);
        } else {
          std::shared_lock lock(m->state_lock);
          return past(m->revision, m->saved_revision);
        }
      },
      model.model);
}

}  // namespace

void recovery_remove(CommandCall& call) {
  const std::string model_id = call.args.string("modelId");
  const json::Value* revision = call.args.get("revision");
  const std::optional<std::uint64_t> seen_revision =
      revision != nullptr ? std::optional(revision->as_number().u64()) : std::nullopt;
  // Work kept for recovery as its model closed (an AI client's close asks
  // nobody) outlives the run: a removal that comes during or after that
  // close, such as the window's word of a save from before the last change,
  // still on its way, would lose that work. Decided under the store's lock,
  // which the close's keep takes too, so that a keep cannot slip in between.
  const auto recovery = call.shell.states.get<shell::files::RecoveryState>();
  const auto state = call.shell.states.get<VantorelState>();
  // The page removes a snapshot once nothing of the model needs one: no open
  // sketch work either.
  recovery->set_open_sketch(model_id, std::nullopt);
  answer_store_call(
      call,
      [&](const core::document::RecoveryStore& store) -> StoreCall {
        const std::optional<core::document::OpenModel> open =
            state && state->store ? state->store->find_model(model_id) : std::nullopt;
        const std::vector<std::string> kept = recovery->kept_after_exit();
        if ((!open && std::find(kept.begin(), kept.end(), model_id) != kept.end()) ||
            recovery->in_kept_close(model_id))
          return {};
        // The page's word that the model was saved at `revision` reaches the
        // shell after the model changed again (its event still on its way to
        // the page), and after a snapshot of that change: the newer work
        // keeps its snapshot.
        if (open && seen_revision && changed_since(*open, *seen_revision)) return {};
        return store.remove(model_id);
      },
      [&] {
        // The page's word that a model needs no snapshot follows its save: a
        // drawing kept while its source had no file now names that file.
        if (state && state->store) recovery->follow_source_file(model_id, *state->store);
      });
}

void recovery_discard(CommandCall& call) {
  const std::optional<std::string> id = call.args.optional_string("id");
  answer_store_call(call, [&](const core::document::RecoveryStore& store) { return store.discard(id); });
}

}  // namespace vantorel::shell::commands::files
