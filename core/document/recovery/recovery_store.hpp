#pragma once
// The crash-recovery store: one session folder per run inside the recovery
// folder, and per saved model a record "<modelId>.json" beside its snapshot
// "<modelId>.<vtpt|vtasm|vtdrw>". Listings skip whatever does not fit and
// never fail; deletions ignore single failures.
//
// Deletions never follow links: a link named like a session folder, or a
// link inside one, is removed as a link and its target is left untouched.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "core/document/recovery/recovery_entry.hpp"
#include "core/operation/op_error.hpp"

namespace vantorel::core::document {

// Record files larger than this are skipped unread: a record is a few
// hundred bytes, so anything near this size is not one.
inline constexpr std::size_t kRecoveryRecordLimit = std::size_t{1} << 20;

// The empty file a session folder holds when its run ended by a clean exit
// that kept snapshots: its entries were kept at quit, not left by a crash.
inline constexpr std::string_view kKeptAtQuitMarker = "kept-at-quit";

class RecoveryStore {
 public:
  RecoveryStore(std::filesystem::path root, std::string session) : root_(std::move(root)), session_(std::move(session)) {}

  const std::filesystem::path& root() const { return root_; }
  const std::string& session() const { return session_; }

  // The valid entries of one session folder, in directory order, with ids
  // "<session>/<modelId>".
  static std::vector<RecoveryEntry> list_folder(const std::filesystem::path& folder, std::string_view session);
  std::vector<RecoveryEntry> list_current() const;
  // The current run's entry of one model, when it has a valid one.
  std::optional<RecoveryEntry> current_entry(std::string_view model_id) const;
  // The entries of earlier runs: parts, then assemblies, then the rest, each
  // newest first. An earlier run's folder without a valid entry is deleted.
  std::vector<RecoveryEntry> list_recoverable() const;
  // The same entries, deleting nothing: for a look at what could be
  // recovered that must not change the folder.
  std::vector<RecoveryEntry> peek_recoverable() const;

  // Marks the current run's folder as ended by a clean exit that kept its
  // snapshots; listings then give its entries `kept_at_quit`.
  base::Result<void, operation::OpError> mark_kept_at_quit() const;
  // At a clean exit: the entries earlier runs left that are still here were
  // kept through it too (left for later, or never answered), so their
  // folders get the same mark; an earlier folder without an entry goes.
  // Failures are ignored: an unmarked folder is only told as a crash.
  void mark_earlier_kept_at_quit() const;
  // At start: an earlier run's folder without the mark is a run that ended
  // without a clean exit since the marks were made, so the offer must tell
  // of that end: every earlier folder loses its mark.
  void forget_kept_at_quit_after_unclean_end() const;

  // Deletes the current run's files of one model.
  base::Result<void, operation::OpError> remove(std::string_view model_id) const;
  // Deletes one entry of any run ("invalid recovery id '<id>'" for a
  // malformed one), or without an id every entry of the earlier runs.
  base::Result<void, operation::OpError> discard(const std::optional<std::string>& id) const;

 private:
  base::Result<void, operation::OpError> discard_one(std::string_view id) const;
  std::vector<RecoveryEntry> earlier_entries(bool delete_empty) const;

  std::filesystem::path root_;
  std::string session_;
};

}  // namespace vantorel::core::document
