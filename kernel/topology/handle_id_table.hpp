#pragma once
// A table from handle ids to values, sized once for the most ids it will
// hold: a flat array probed linearly. For the walks that meet every edge
// use of a shell to keep the first use of each edge or vertex, which a
// node-based set paid an allocation and a cache miss per id for (a plate of
// twenty holes, five hundred edge uses, in each pass of a measurement).
// Ids are never removed; the table is only asked, never walked.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::topology {

template <class Tag, class V>
class HandleIdTable {
 public:
  // Room for `most` ids without growing (it grows past them).
  explicit HandleIdTable(std::size_t most) { rehash(most); }

  // The value under `id`, made from `value` when the id is new; true then.
  std::pair<V*, bool> try_emplace(HandleId<Tag> id, V value) {
    if (2 * (count_ + 1) > keys_.size()) rehash(2 * (count_ + 1));
    std::size_t k = slot_of(id.value());
    while (keys_[k] != 0) {
      if (keys_[k] == id.value()) return {&values_[k], false};
      k = (k + 1) & mask_;
    }
    keys_[k] = id.value();
    values_[k] = std::move(value);
    ++count_;
    return {&values_[k], true};
  }

  const V* find(HandleId<Tag> id) const {
    std::size_t k = slot_of(id.value());
    while (keys_[k] != 0) {
      if (keys_[k] == id.value()) return &values_[k];
      k = (k + 1) & mask_;
    }
    return nullptr;
  }

  std::size_t size() const noexcept { return count_; }

 private:
  // An address of a live cell is never 0, which marks a free slot.
  std::size_t slot_of(std::uintptr_t key) const noexcept {
    return static_cast<std::size_t>((static_cast<std::uint64_t>(key) * 0x9E3779B97F4A7C15ull) >> shift_);
  }

  // At least twice `most` slots, a power of two.
  void rehash(std::size_t most) {
    const std::size_t slots = std::bit_ceil(std::max<std::size_t>(16, 2 * most));
    std::vector<std::uintptr_t> keys(slots, 0);
    std::vector<V> values(slots);
    mask_ = slots - 1;
    shift_ = 64 - static_cast<unsigned>(std::countr_zero(slots));
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      if (keys_[i] == 0) continue;
      std::size_t k = slot_of(keys_[i]);
      while (keys[k] != 0) k = (k + 1) & mask_;
      keys[k] = keys_[i];
      values[k] = std::move(values_[i]);
    }
    keys_ = std::move(keys);
    values_ = std::move(values);
  }

  std::vector<std::uintptr_t> keys_;
  std::vector<V> values_;
  std::size_t mask_ = 0;
  unsigned shift_ = 64;
  std::size_t count_ = 0;
};

// A set of handle ids, as the table above.
template <class Tag>
class HandleIdSet {
 public:
  explicit HandleIdSet(std::size_t most) : table_(most) {}
  // True when `id` is new.
  bool insert(HandleId<Tag> id) { return table_.try_emplace(id, 1).second; }
  bool contains(HandleId<Tag> id) const { return table_.find(id) != nullptr; }
  std::size_t size() const noexcept { return table_.size(); }

 private:
  HandleIdTable<Tag, unsigned char> table_;
};

}  // namespace vantorel::kernel::topology
