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
// entry lasts. A round (one measuring call) keeps what it looked up or
// measured and drops the rest when it ends: the memo never holds more than
// the shells of the last body measured on the thread.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

template <class Facts>
class ShellFactsMemo {
 public:
  // Opens a round on the thread's memo; nested rounds join the outer one.
  class Round {
   public:
    explicit Round(ShellFactsMemo& memo) : memo_(memo) { ++memo_.depth_; }
    ~Round() {
      if (--memo_.depth_ == 0) {
        memo_.previous_ = std::move(memo_.current_);
        memo_.current_.clear();
      }
    }
    Round(const Round&) = delete;
    Round& operator=(const Round&) = delete;

    // The facts of `shell`: remembered, or measured now by measure(shell).
    template <class Measure>
    Facts& facts(const topology::Shell& shell, Measure&& measure) {
      const std::uintptr_t key = key_of(shell);
      if (Entry* e = find(memo_.current_, key, shell)) return e->facts;
      if (Entry* e = find(memo_.previous_, key, shell)) {
        auto moved = memo_.current_.emplace(key, std::move(*e));
        e->shell.faces.clear();  // marks the moved entry as gone
        return moved->second.facts;
      }
      ++memo_.measured_;
      auto placed = memo_.current_.emplace(key, Entry{shell, std::forward<Measure>(measure)(shell)});
      return placed->second.facts;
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

  static Entry* find(Table& table, std::uintptr_t key, const topology::Shell& shell) {
    auto [first, last] = table.equal_range(key);
    for (auto it = first; it != last; ++it)
      if (!it->second.shell.faces.empty() && same_shell(it->second.shell, shell)) return &it->second;
    return nullptr;
  }

  Table previous_;
  Table current_;
  int depth_ = 0;
  std::uint64_t measured_ = 0;
};

}  // namespace vantorel::kernel::adapter
