/*
 * Holds document paths until the page takes them, and sends later ones straight on as events.
 * ready_ decides which: push reads it and take_pending sets it under the same lock, and nothing
 * here sets it back.
 */
#include "shell/files/open_files_queue.hpp"

#include <iostream>
#include <unordered_set>

#include "base/json/writer.hpp"
#include "shell/files/path_access.hpp"

namespace vantorel::shell::files {

std::string open_files_payload(std::span<const std::string> paths) {
  base::json::Writer w;
  w.begin_object();
  w.key("paths");
  w.begin_array();
  for (const std::string& p : paths) w.string(p);
  w.end_array();
  w.end_object();
  return std::move(w).text();
}

void OpenFilesQueue::push(PathAccess* access, const EmitEvent& emit, std::vector<std::string> paths) {
  // One grant for the whole launch: the disk is written once, off this thread.
  if (access != nullptr) access->grant_launch(paths);
  if (paths.empty()) return;
  {
    std::lock_guard lock(lock_);
    if (!ready_) {
      // With a pending, pushing a, b, b leaves a, b: the set starts from the queue and also
      // catches repeats within this push.
      std::unordered_set<std::string> queued(pending_.begin(), pending_.end());
      for (std::string& p : paths) {
        if (queued.insert(p).second) pending_.push_back(std::move(p));
      }
      return;
    }
  }
  // Reached only once the page is ready; repeated paths are sent as given.
  auto sent = emit ? emit(kOpenFilesEvent, open_files_payload(paths))
                   : base::Result<void, std::string>(base::Err(std::string("no window to send it to")));
  if (!sent) std::cerr << "[vantorel] cannot emit " << kOpenFilesEvent << ": " << sent.error() << "\n";
}

std::vector<std::string> OpenFilesQueue::take_pending() {
  std::lock_guard lock(lock_);
  ready_ = true;
  return std::exchange(pending_, {});
}

bool OpenFilesQueue::ready() const {
  std::lock_guard lock(lock_);
  return ready_;
}

}  // namespace vantorel::shell::files
