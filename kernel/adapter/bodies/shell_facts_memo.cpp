/*
 * Keeps one list of the live memos of all threads and empties them on request. The list's lock is
 * held for the whole walk, so no memo can leave the list while it is being emptied.
 */
#include "kernel/adapter/bodies/shell_facts_memo.hpp"

#include <algorithm>
#include <vector>

namespace vantorel::kernel::adapter {
namespace {

struct LiveMemos {
  std::mutex lock;
  std::vector<ShellFactsMemoBase*> memos;
};

// Never destroyed: a thread's memo may end after the program's statics.
LiveMemos& live_memos() {
  static auto* live = new LiveMemos;
  return *live;
}

}  // namespace

void ShellFactsMemoBase::enlist() {
  LiveMemos& live = live_memos();
  const std::lock_guard lock(live.lock);
  live.memos.push_back(this);
}

void ShellFactsMemoBase::delist() {
  LiveMemos& live = live_memos();
  const std::lock_guard lock(live.lock);
  std::erase(live.memos, this);
}

void release_shell_facts_memos() {
  LiveMemos& live = live_memos();
  const std::lock_guard lock(live.lock);
  for (ShellFactsMemoBase* memo : live.memos) {
    // Taken after the list's lock; a round about to open waits here, and a memo with an open round
    // keeps its entries.
    const std::lock_guard memo_lock(memo->lock_);
    if (!memo->in_round_) memo->forget();
  }
}

}  // namespace vantorel::kernel::adapter
