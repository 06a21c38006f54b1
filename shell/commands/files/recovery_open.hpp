#pragma once
// recovery_open: one crash-recovery snapshot reopened as a new, unsaved
// model, answered with its summary; the entry leaves the recovery folder
// and the model it became is remembered for this run, so that drawings of
// the same run can be pointed at their reopened source.
//
// The entry's files are read under the recovery store's lock, the table of
// reopened entries is consulted and written under its own, never both at
// once; the document work runs on the blocking pool under the model
// store's own locking.
#include <optional>

#include "core/document/recovery/recovery_entry.hpp"
#include "core/document/store/model_store.hpp"
#include "shell/commands/base/command_call.hpp"

namespace vantorel::shell::commands::files {

void recovery_open(CommandCall& call);

// What the entry's session knew of the model's file. A record without a
// readable stamp (older runs, a damaged record) gives the stamp of device 0
// that no file has, so the file is known by its content key alone, or,
// without one, not known at all (any file there counts as changed).
core::document::KnownFile known_file_of(const core::document::RecoveryEntry& entry);
// Whether another program put other bytes at the entry's file since its
// session last read or wrote it (a file that is gone counts as unchanged:
// a save there loses nothing).
bool recovered_file_changed(const core::document::RecoveryEntry& entry);

}  // namespace vantorel::shell::commands::files
