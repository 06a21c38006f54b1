#pragma once
// A memo of answers filed by a 64-bit hash of their key, for work whose
// threads look up side by side. The entries are split by the hash's top six
// bits into 64 shards, each behind a lock of its own (behind one lock the
// threads took turns) and holding its share of the byte budget: a shard that
// would grow past its share drops every entry it holds first. An answer must
// depend on its key alone, so which shard drops what changes no answer.
// Entries whose keys share a hash are filed side by side; the caller's read
// tells its own key from the others. The top bits choose the shard because a
// shard's map takes the low ones for its buckets.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vantorel::base {

// Entries kept (answers worked out) and look-ups answered from memory since
// the memo was made or last cleared.
struct ShardedMemoCounts {
  std::uint64_t measured = 0;
  std::uint64_t remembered = 0;
};

template <class Entry>
class ShardedMemo {
 public:
  static constexpr std::size_t kShards = 64;

  explicit ShardedMemo(std::size_t budget_bytes) : share_(budget_bytes / kShards) {}

  // read(const Entry&) gives a std::optional: the answer when the entry holds
  // the caller's key, none for another key. The first answer among the
  // entries filed under `hash` (a look-up answered), or none.
  template <class Read>
  std::invoke_result_t<Read&, const Entry&> find(std::uint64_t hash, Read&& read) {
    Shard& shard = shard_of(hash);
    const std::lock_guard lock(shard.mutex);
    if (const auto it = shard.entries.find(hash); it != shard.entries.end())
      for (const Entry& entry : it->second)
        if (auto answer = read(entry)) {
          remembered_.fetch_add(1, std::memory_order_relaxed);
          return answer;
        }
    return std::nullopt;
  }

  // Files the entry under `hash`; `bytes` is what it counts against the
  // budget.
  void keep(std::uint64_t hash, Entry entry, std::size_t bytes) {
    measured_.fetch_add(1, std::memory_order_relaxed);
    Shard& shard = shard_of(hash);
    const std::lock_guard lock(shard.mutex);
    if (shard.bytes + bytes > share_) {
      shard.entries.clear();
      shard.bytes = 0;
    }
    shard.bytes += bytes;
    shard.entries[hash].push_back(std::move(entry));
  }

  ShardedMemoCounts counts() const {
    return {measured_.load(std::memory_order_relaxed), remembered_.load(std::memory_order_relaxed)};
  }

  // Forgets every entry and sets the counts to zero.
  void clear() {
    for (Shard& shard : shards_) {
      const std::lock_guard lock(shard.mutex);
      shard.entries.clear();
      shard.bytes = 0;
    }
    measured_.store(0, std::memory_order_relaxed);
    remembered_.store(0, std::memory_order_relaxed);
  }

 private:
  struct Shard {
    std::mutex mutex;
    std::unordered_map<std::uint64_t, std::vector<Entry>> entries;
    std::size_t bytes = 0;
  };

  Shard& shard_of(std::uint64_t hash) { return shards_[(hash >> 58) % kShards]; }

  std::size_t share_;
  std::array<Shard, kShards> shards_;
  std::atomic<std::uint64_t> measured_{0};
  std::atomic<std::uint64_t> remembered_{0};
};

}  // namespace vantorel::base
