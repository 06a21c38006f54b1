#pragma once
// The shell's crash-recovery state, one per process: this run's recovery
// store and the table of entries reopened in this run.
//
// The two parts have separate locks and no caller holds both at once: the
// store lock guards reading an entry's files and deleting it, the table
// lock guards looking up and recording which model an entry became. The
// store is absent until the setup has created this run's session folder,
// and stays absent for the whole run when that failed (recovery disabled).
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "core/document/recovery/recovery_entry.hpp"
#include "core/document/recovery/recovery_store.hpp"
#include "core/operation/op_error.hpp"

namespace vantorel::core::document {
class ModelStore;
}

namespace vantorel::shell::files {

// The answer of every recovery operation while the store is absent.
inline constexpr std::string_view kRecoveryUnavailableMessage =
    "crash recovery is not available (the recovery folder could not be created)";

class RecoveryState {
 public:
  RecoveryState() = default;
  RecoveryState(const RecoveryState&) = delete;
  RecoveryState& operator=(const RecoveryState&) = delete;

  // Sets the recovery folder and this run's session name, replacing an
  // earlier value. The setup calls it once the session folder exists.
  void set_store(std::filesystem::path root, std::string session) {
    std::lock_guard lock(store_mutex_);
    store_.emplace(std::move(root), std::move(session));
  }

  // Runs `fn` with the store (nullptr while recovery is disabled) under the
  // store lock and returns its result. `fn` must not take the table lock.
  template <class Fn>
  decltype(auto) with_store(Fn&& fn) const {
    std::lock_guard lock(store_mutex_);
    return std::forward<Fn>(fn)(store_ ? &*store_ : nullptr);
  }

  // A copy of the store's folder and session, taken under the store lock.
  std::optional<core::document::RecoveryStore> store() const {
    std::lock_guard lock(store_mutex_);
    return store_;
  }

  // The model an entry became in this run; the key is "<session>/<modelId>"
  // of the entry's own record.
  std::optional<std::string> reopened_model(std::string_view key) const {
    std::lock_guard lock(reopened_mutex_);
    auto found = reopened_.find(key);
    if (found == reopened_.end()) return std::nullopt;
    return found->second;
  }

  // Records (or replaces) the model an entry became; kept until the process
  // ends, so that drawings of the same run can be pointed at it.
  void record_reopened(std::string key, std::string model_id) {
    std::lock_guard lock(reopened_mutex_);
    reopened_.insert_or_assign(std::move(key), std::move(model_id));
  }

  // Marks a model whose snapshot must outlive a clean exit of this run: its
  // work was not confirmed as discarded (it was closed by an AI client, or
  // the page that would have asked is gone).
  void keep_after_exit(std::string model_id) {
    std::lock_guard lock(reopened_mutex_);
    kept_.insert(std::move(model_id));
  }
  std::vector<std::string> kept_after_exit() const {
    std::lock_guard lock(reopened_mutex_);
    return {kept_.begin(), kept_.end()};
  }

  // Marks a model an AI client is closing, from the snapshot its close kept
  // until the page has let the model go: a removal in between is a stale
  // word of an earlier save, not a user's choice.
  void begin_kept_close(std::string model_id) {
    std::lock_guard lock(reopened_mutex_);
    ++closing_[std::move(model_id)];
  }
  void end_kept_close(const std::string& model_id) {
    std::lock_guard lock(reopened_mutex_);
    auto found = closing_.find(model_id);
    if (found != closing_.end() && --found->second == 0) closing_.erase(found);
  }
  bool in_kept_close(const std::string& model_id) const {
    std::lock_guard lock(reopened_mutex_);
    return closing_.count(model_id) != 0;
  }

  // Writes (or removes, when the model needs none) the snapshot of one open
  // model in this run's session folder. Absent entry: nothing was written.
  // A part with open sketch work (below) is snapshotted with it, whoever
  // asks: the page's timer, a client's close, an exit that keeps work.
  base::Result<std::optional<core::document::RecoveryEntry>, core::operation::OpError> snapshot(
      std::string_view model_id, core::document::ModelStore& models) const;

  // The work of a sketch the user has open on a part and not confirmed, as
  // the page last gave it (JSON text of {"name", "ops": one add_feature of
  // a sketch or update_feature of one}), or none. It is unsaved work of the
  // part: its snapshot holds the part with it applied (a saved part gets one
  // for it alone) and its record names the sketch.
  void set_open_sketch(const std::string& model_id, std::optional<std::string> work) {
    std::lock_guard lock(sketch_mutex_);
    if (work) {
      open_sketches_.insert_or_assign(model_id, std::move(*work));
    } else {
      open_sketches_.erase(model_id);
    }
  }
  std::optional<std::string> open_sketch(std::string_view model_id) const {
    std::lock_guard lock(sketch_mutex_);
    auto found = open_sketches_.find(model_id);
    if (found == open_sketches_.end()) return std::nullopt;
    return found->second;
  }

  // After a model has got a file: this run's snapshots of drawings that name
  // it by its id, taken while it had none, are written again naming the
  // file, so that a later run brings them back on it. A snapshot that
  // cannot be rewritten stays as it was.
  void follow_source_file(std::string_view source_id, core::document::ModelStore& models) const;

  // The entries earlier runs left behind.
  base::Result<std::vector<core::document::RecoveryEntry>, core::operation::OpError> list_recoverable() const;

 private:
  mutable std::mutex store_mutex_;
  std::optional<core::document::RecoveryStore> store_;

  mutable std::mutex reopened_mutex_;
  std::map<std::string, std::string, std::less<>> reopened_;
  std::set<std::string> kept_;
  std::map<std::string, int> closing_;

  mutable std::mutex sketch_mutex_;
  std::map<std::string, std::string, std::less<>> open_sketches_;
};

}  // namespace vantorel::shell::files
