/*
 * Writes recovery snapshots of open models from the shell's model store and, at a clean exit,
 * decides which of them stay on disk. The other keeping functions choose their models and then go
 * through keep_unsaved_work, which takes the snapshot and marks the model id in RecoveryState when
 * the work has to outlive the exit. clear_session_at_clean_exit reads those marks back, so it has
 * to run after the last keeping: files of a model not marked by then are deleted with the session
 * folder.
 */
#include "shell/commands/events/recovery_keep.hpp"

#include <filesystem>
#include <set>

#include "core/document/store/model_summary.hpp"
#include "shell/commands/base/states.hpp"
#include "shell/files/recovery_state.hpp"

namespace vantorel::shell::commands::files {

namespace doc = core::document;
using core::operation::OpError;

base::Result<std::optional<doc::RecoveryEntry>, OpError> keep_unsaved_work(Shell& shell, const std::string& model_id,
                                                                          bool past_exit) {
  const auto state = shell.states.get<VantorelState>();
  const auto recovery = shell.states.get<shell::files::RecoveryState>();
  // A missing state is an error here, since the caller asked for this model to be kept; the
  // functions below treat a missing VantorelState as nothing to keep.
  if (!state || !recovery) {
    return base::Err(OpError::make(core::operation::ErrorCode::kUnsupported, "crash recovery is not available"));
  }
  auto info = doc::describe_model(*state->store, model_id);
  if (!info) return base::Err(std::move(info).error());
  // A view-only import is its source file; there is nothing of it to lose.
  if (info->kind == core::regen::ModelKind::kImported) return std::optional<doc::RecoveryEntry>{};
  auto written = recovery->snapshot(model_id, *state->store);
  if (!written) return base::Err(std::move(written).error());
  // The snapshot can succeed without an entry; such a model gets no mark, so the exit cleanup does
  // not hold names for it.
  if (written.value() && past_exit) recovery->keep_after_exit(model_id);
  return std::move(written).value();
}

base::Result<std::optional<doc::RecoveryEntry>, OpError> keep_work_past_answer(Shell& shell, const std::string& model_id,
                                                                              std::uint64_t answered) {
  const auto state = shell.states.get<VantorelState>();
  if (!state) return std::optional<doc::RecoveryEntry>{};
  auto info = doc::describe_model(*state->store, model_id);
  if (!info) return base::Err(std::move(info).error());
  // The revisions are compared for equality, not order: with 4 answered, revision 4 returns
  // nothing and revision 5 is kept. A model without a revision counts as 0.
  if (info->dirty != true || info->revision.value_or(0) == answered) return std::optional<doc::RecoveryEntry>{};
  return keep_unsaved_work(shell, model_id, true);
}

KeptWork keep_all_unsaved_work(Shell& shell, bool past_exit) {
  KeptWork out;
  const auto state = shell.states.get<VantorelState>();
  if (!state) return out;
  for (const auto& model : doc::summarize_open_models(*state->store)) {
    auto kept = keep_unsaved_work(shell, model.model_id, past_exit);
    // One model's failure is recorded and the loop goes on to the next; a model with nothing to
    // keep lands in neither list.
    if (!kept) out.failures.push_back(model.model_id + ": " + kept.error().message);
    else if (kept.value()) out.kept.push_back(std::move(*kept.value()));
  }
  return out;
}

KeptWork keep_unanswered_work(Shell& shell) {
  KeptWork out;
  const auto state = shell.states.get<VantorelState>();
  if (!state) return out;
  const auto guard = shell.states.get<CloseGuard>();
  const auto answered = guard ? guard->answered() : std::nullopt;
  const auto recovery = shell.states.get<shell::files::RecoveryState>();
  for (const auto& model : doc::summarize_open_models(*state->store)) {
    // A saved part with a sketch open and not confirmed has unsaved work too.
    const bool sketching = recovery && recovery->open_sketch(model.model_id);
    if (model.dirty == false && !sketching) continue;
    // An answer covers exactly one revision: a model answered at 6 is skipped while still at 6 and
    // kept at 7. A model absent from the map, or no answers at all, leads to keeping.
    if (answered) {
      const auto found = answered->find(model.model_id);
      if (found != answered->end() && found->second == model.revision.value_or(0)) continue;
    }
    auto kept = keep_unsaved_work(shell, model.model_id, true);
    if (!kept) out.failures.push_back(model.model_id + ": " + kept.error().message);
    else if (kept.value()) out.kept.push_back(std::move(*kept.value()));
  }
  return out;
}

void clear_session_at_clean_exit(const shell::files::RecoveryState& recovery) {
  const auto kept = recovery.kept_after_exit();
  recovery.with_store([&kept](const doc::RecoveryStore* store) {
    if (store == nullptr) return;
    // What earlier runs left and is still offered was kept through this
    // quit as well: the next start tells of the quit, not of their crash.
    store->mark_earlier_kept_at_quit();
    const std::filesystem::path folder = store->root() / store->session();
    std::error_code ignored;
    if (kept.empty()) {
      std::filesystem::remove_all(folder, ignored);
      return;
    }
    // Names are matched whole, so the id "edge" protects edge.vtpt, edge.vtasm, edge.vtdrw and
    // edge.json. A snapshot file with a new extension must be added here, or the loop below
    // deletes it.
    std::set<std::string> keep;
    for (const auto& id : kept) {
      for (const char* extension : {".vtpt", ".vtasm", ".vtdrw", ".json"}) keep.insert(id + extension);
    }
    // Stays false when no marked id has a file here; the folder is then removed instead of being
    // marked as kept.
    bool any = false;
    for (auto it = std::filesystem::directory_iterator(folder, ignored); !ignored && it != std::filesystem::directory_iterator();
         it.increment(ignored)) {
      if (keep.count(it->path().filename().string())) {
        any = true;
        continue;
      }
      // Has its own error code because the loop condition reads `ignored`: an entry that cannot be
      // removed must not end the sweep early.
      std::error_code skipped;
      std::filesystem::remove_all(it->path(), skipped);
    }
    // What stays was kept when the user quit: the next start says so, not
    // that the program ended uncleanly (a mark that cannot be written only
    // leaves that older wording).
    if (!any) std::filesystem::remove_all(folder, ignored);
    else (void)store->mark_kept_at_quit();
  });
}

std::string kept_work_note(const doc::RecoveryEntry& entry) {
  return "The unsaved changes of " + entry.name + " (revision " + std::to_string(entry.revision) +
         ") were kept as the recovery snapshot " + entry.id +
         "; Vantorel offers to reopen it at its next start.";
}

}  // namespace vantorel::shell::commands::files
