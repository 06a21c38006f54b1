#pragma once
// Facts measured on single shells (a box, a volume), remembered on the
// thread from one call to the next, so that a body grown a piece at a time
// is not measured whole again at every step: a shell it shares with the body
// measured last is looked up, only the new ones are measured.
//
// Two shells are the same shell when their faces are, one by one: the same
// wire list (copies of a face share it), the same surface block and the same
// orientation. An entry holds a copy of its shell, which keeps those blocks
// alive, so an address in the memo is never reused by another face while the
// entry lasts. Each entry carries the number of the last round (one
// measuring call) that met it; when a round ends with more than twice as
// many entries as it met, those it did not meet are dropped. So the memo
// holds at most about twice the shells of the last body measured on the
// thread, and a body that only grows never pays for a sweep.
//
// The memos live on the pool's threads as long as the program, so what they
// hold of the last body outlives the model it came from: when no model is
// open any more, release_shell_facts_memos() empties every thread's memo.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

// What every memo has, whatever its facts: its place in the list of live
// memos that a release walks, and the lock that keeps a release from
// emptying a memo while a round on its thread reads it.
class ShellFactsMemoBase {
 public:
  ShellFactsMemoBase(const ShellFactsMemoBase&) = delete;
  ShellFactsMemoBase& operator=(const ShellFactsMemoBase&) = delete;

 protected:
  ShellFactsMemoBase() = default;
  ~ShellFactsMemoBase() = default;

  // Enters the memo in the list a release walks, and takes it out: called
  // by the memo's own constructor and destructor, so that a release never
  // meets a memo being taken apart.
  void enlist();
  void delist();

  // Drops every entry; called with `lock_` held and no round open.
  virtual void forget() = 0;

  std::mutex lock_;       // held to open or close an outermost round, and by a release
  bool in_round_ = false;  // under `lock_`
  int depth_ = 0;          // the owning thread's rounds open, read by that thread only

 private:
  friend void release_shell_facts_memos();
};

// Empties the memo of every thread that has no round open on it. Meant for
// the moment no model is open any more.
void release_shell_facts_memos();

template <class Facts>
class ShellFactsMemo final : public ShellFactsMemoBase {
 public:
  ShellFactsMemo() { enlist(); }
  ~ShellFactsMemo() { delist(); }

  // Opens a round on the thread's memo; nested rounds join the outer one.
  class Round {
   public:
    explicit Round(ShellFactsMemo& memo) : memo_(memo) {
      if (memo_.depth_ != 0) {
        ++memo_.depth_;
        return;
      }
      const std::lock_guard lock(memo_.lock_);
      memo_.depth_ = 1;
      memo_.in_round_ = true;
      ++memo_.round_;
      memo_.met_ = 0;
    }
    ~Round() {
      if (memo_.depth_ > 1) {
        --memo_.depth_;
        return;
      }
      const std::lock_guard lock(memo_.lock_);
      memo_.depth_ = 0;
      memo_.in_round_ = false;
      if (memo_.table_.size() > 2 * memo_.met_) std::erase_if(memo_.table_, [&](const auto& item) {
        return item.second.round != memo_.round_;
      });
    }
    Round(const Round&) = delete;
    Round& operator=(const Round&) = delete;

    // The facts of `shell`: remembered, or measured now by measure(shell).
    template <class Measure>
    Facts& facts(const topology::Shell& shell, Measure&& measure) {
      const std::uintptr_t key = key_of(shell);
      if (Entry* e = memo_.find(key, shell)) {
        if (e->round != memo_.round_) ++memo_.met_;
        e->round = memo_.round_;
        return e->facts;
      }
      Facts facts = std::forward<Measure>(measure)(shell);
      ++memo_.measured_;
      ++memo_.met_;
      return memo_.table_.emplace(key, Entry{shell, std::move(facts), memo_.round_})->second.facts;
    }

   private:
    ShellFactsMemo& memo_;
  };

  // Shells measured (not looked up) on this memo so far, for tests.
  std::uint64_t measured() const noexcept { return measured_; }

 private:
  struct Entry {
    topology::Shell shell;
    Facts facts;
    std::uint64_t round = 0;
  };
  using Table = std::unordered_multimap<std::uintptr_t, Entry>;

  static std::uintptr_t key_of(const topology::Shell& shell) {
    if (shell.faces.empty()) return 0;
    return reinterpret_cast<std::uintptr_t>(&shell.faces.front().boundaries()) ^ shell.faces.size();
  }

  static bool same_shell(const topology::Shell& a, const topology::Shell& b) {
    if (a.faces.size() != b.faces.size()) return false;
    for (std::size_t i = 0; i < a.faces.size(); ++i) {
      const topology::Face& f = a.faces[i];
      const topology::Face& g = b.faces[i];
      if (&f.boundaries() != &g.boundaries() || !f.surface_handle().same_as(g.surface_handle()) ||
          f.orientation() != g.orientation())
        return false;
    }
    return true;
  }

  void forget() override { Table().swap(table_); }

  Entry* find(std::uintptr_t key, const topology::Shell& shell) {
    auto [first, last] = table_.equal_range(key);
    for (auto it = first; it != last; ++it)
      if (same_shell(it->second.shell, shell)) return &it->second;
    return nullptr;
  }

  Table table_;
  std::uint64_t round_ = 0;
  std::size_t met_ = 0;  // entries the open round has met
  std::uint64_t measured_ = 0;
};

}  // namespace vantorel::kernel::adapter
