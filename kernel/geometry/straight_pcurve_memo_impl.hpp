#pragma once
// The per-thread memo of the straight parameter-curve search (used by
// straight_pcurve.cpp and its test only).
//
// A key is the pair of identity digests (d1 of the curve, d2 of the surface)
// together with the two identity streams they were computed from. The
// digests only pick the bucket: an entry is a hit only when both streams are
// equal byte for byte, so two inputs whose digests happen to collide never
// share an outcome. Entries are dropped oldest first once the memo is full.
#include <cstddef>
#include <cstdint>
#include <list>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/hash_mix.hpp"
#include "kernel/geometry/model_curve.hpp"
#include "kernel/geometry/model_surface.hpp"

namespace vantorel::kernel::geometry::straight_pcurve_detail {

struct MemoKey {
  std::uint64_t d1 = 0;
  std::uint64_t d2 = 0;
  std::vector<std::byte> curve_stream;
  std::vector<std::byte> surface_stream;

  bool same_data(const MemoKey& other) const {
    return curve_stream == other.curve_stream && surface_stream == other.surface_stream;
  }
};

class StraightPcurveMemo {
 public:
  explicit StraightPcurveMemo(std::size_t capacity) : capacity_(capacity) {}

  // The stored outcome (itself possibly "nothing"), or no entry.
  const std::optional<ParameterCurve>* find(const MemoKey& key) const {
    const auto [first, last] = index_.equal_range(Digests{key.d1, key.d2});
    for (auto it = first; it != last; ++it)
      if (it->second->key.same_data(key)) return &it->second->outcome;
    return nullptr;
  }

  // Stores the outcome, replacing an entry with the same data; drops the
  // oldest entries beyond the capacity.
  void store(MemoKey key, std::optional<ParameterCurve> outcome) {
    if (capacity_ == 0) return;
    erase_same(key);
    const Digests digests{key.d1, key.d2};
    entries_.push_back(Entry{std::move(key), std::move(outcome)});
    index_.emplace(digests, std::prev(entries_.end()));
    while (entries_.size() > capacity_) erase(entries_.begin());
  }

  std::size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    MemoKey key;
    std::optional<ParameterCurve> outcome;
  };
  using Digests = std::pair<std::uint64_t, std::uint64_t>;
  struct DigestsHash {
    std::size_t operator()(const Digests& d) const {
      return static_cast<std::size_t>(d.first ^ base::fibonacci_hash(d.second));
    }
  };
  using EntryList = std::list<Entry>;

  void erase_same(const MemoKey& key) {
    const auto [first, last] = index_.equal_range(Digests{key.d1, key.d2});
    for (auto it = first; it != last; ++it) {
      if (it->second->key.same_data(key)) {
        const auto entry = it->second;
        index_.erase(it);
        entries_.erase(entry);
        return;
      }
    }
  }

  void erase(EntryList::iterator entry) {
    const auto [first, last] = index_.equal_range(Digests{entry->key.d1, entry->key.d2});
    for (auto it = first; it != last; ++it) {
      if (it->second == entry) {
        index_.erase(it);
        break;
      }
    }
    entries_.erase(entry);
  }

  std::size_t capacity_;
  EntryList entries_;  // oldest first
  std::unordered_multimap<Digests, EntryList::iterator, DigestsHash> index_;
};

}  // namespace vantorel::kernel::geometry::straight_pcurve_detail
