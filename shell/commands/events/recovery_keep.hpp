#pragma once
// Keeping unsaved work when the page cannot: the shell writes the recovery
// snapshots itself, from its own model store, when a model leaves without
// the user having been asked (an AI client closed it) or when the page
// that would write them is gone. Such snapshots outlive a clean exit.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "core/document/recovery/recovery_entry.hpp"
#include "core/operation/op_error.hpp"
#include "shell/commands/base/shell.hpp"

namespace vantorel::shell::files {
class RecoveryState;
}

namespace vantorel::shell::commands::files {

// The snapshot of one open model with unsaved changes, kept past a clean
// exit when `past_exit`; none when it has nothing unsaved (saved, or an
// imported file). An error means the work could not be kept.
base::Result<std::optional<core::document::RecoveryEntry>, core::operation::OpError> keep_unsaved_work(
    Shell& shell, const std::string& model_id, bool past_exit = true);

// Before the page closes a model the user answered for: keep_unsaved_work
// past the exit when the model has unsaved changes past `answered`, the
// revision the answer covered (chosen not to be saved, saved, or shown
// without changes). A change an assistant made after the question, or that
// the page had not seen yet, was never asked about.
base::Result<std::optional<core::document::RecoveryEntry>, core::operation::OpError> keep_work_past_answer(
    Shell& shell, const std::string& model_id, std::uint64_t answered);

struct KeptWork {
  std::vector<core::document::RecoveryEntry> kept;
  std::vector<std::string> failures;  // "<modelId>: <message>"
};
// keep_unsaved_work for every open model, in list order.
KeptWork keep_all_unsaved_work(Shell& shell, bool past_exit);

// At the exit, once no client can change anything: keep_unsaved_work past
// the exit for every model with unsaved changes that no answer of the page
// covers (see CloseGuard::answered): changed after the page's last look, or
// never asked about because the close passed without the page.
KeptWork keep_unanswered_work(Shell& shell);

// At a clean exit: this run's session folder goes, except the snapshots
// marked to outlive it (the folder stays while it holds one, marked as kept
// at quit); so are the folders of earlier runs whose entries are still here.
void clear_session_at_clean_exit(const shell::files::RecoveryState& recovery);

// The sentence an answer carries about a kept snapshot.
std::string kept_work_note(const core::document::RecoveryEntry& entry);

}  // namespace vantorel::shell::commands::files
