#pragma once
// Tables keyed by handle ids, for the walks and look-ups that meet every
// edge use of a shell (the first use of each edge or vertex in every
// tessellation pass, the loops that hold a vertex or an edge in a boolean's
// insertion), which a node-based map paid an allocation and a cache miss per
// id for. Only asked, never walked.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/hash_mix.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::topology {

// Values by id, an id being the address of a shared cell (never 0, which
// marks a free slot): a flat array probed linearly and kept at most half
// full, growing by doubling. An id is dropped by moving the entries of its
// run behind it back, so no slot is ever marked dead.
template <class V>
class IdTable {
 public:
  IdTable() = default;
  // Room for `most` ids without growing.
  explicit IdTable(std::size_t most) {
    if (most > 0) rehash(most);
  }

  // The value under `id`, made from `value` when the id is new; true then.
  std::pair<V*, bool> try_emplace(std::uintptr_t id, V value = V{}) {
    if (2 * (count_ + 1) > keys_.size()) rehash(count_ + 1);
    const std::size_t k = slot_of(id);
    if (keys_[k] == id) return {&values_[k], false};
    keys_[k] = id;
    values_[k] = std::move(value);
    ++count_;
    return {&values_[k], true};
  }

  const V* find(std::uintptr_t id) const {
    if (keys_.empty()) return nullptr;
    const std::size_t k = slot_of(id);
    return keys_[k] == id ? &values_[k] : nullptr;
  }

  // Drops `id` and its value, if held.
  void erase(std::uintptr_t id) {
    if (keys_.empty()) return;
    std::size_t hole = slot_of(id);
    if (keys_[hole] != id) return;
    // Each entry of the run behind the hole whose home does not lie in the
    // cyclic range (hole, its slot] moves into the hole, which moves to it.
    for (std::size_t j = (hole + 1) & mask_; keys_[j] != 0; j = (j + 1) & mask_) {
      const std::size_t h = home(keys_[j]);
      const bool stays = hole <= j ? (hole < h && h <= j) : (hole < h || h <= j);
      if (stays) continue;
      keys_[hole] = keys_[j];
      values_[hole] = std::move(values_[j]);
      hole = j;
    }
    keys_[hole] = 0;
    values_[hole] = V{};
    --count_;
  }

  std::size_t size() const noexcept { return count_; }

 private:
  std::size_t home(std::uintptr_t id) const noexcept {
    return static_cast<std::size_t>(base::fibonacci_hash(static_cast<std::uint64_t>(id)) >> shift_);
  }
  // The slot of `id`, or the free one it would take.
  std::size_t slot_of(std::uintptr_t id) const noexcept {
    std::size_t k = home(id);
    while (keys_[k] != 0 && keys_[k] != id) k = (k + 1) & mask_;
    return k;
  }

  // At least twice `most` slots, a power of two.
  void rehash(std::size_t most) {
    const std::size_t slots = std::bit_ceil(std::max<std::size_t>({16, 2 * most, 2 * keys_.size()}));
    std::vector<std::uintptr_t> keys = std::exchange(keys_, std::vector<std::uintptr_t>(slots, 0));
    std::vector<V> values = std::exchange(values_, std::vector<V>(slots));
    mask_ = slots - 1;
    shift_ = 64 - static_cast<unsigned>(std::countr_zero(slots));
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (keys[i] == 0) continue;
      const std::size_t k = slot_of(keys[i]);
      keys_[k] = keys[i];
      values_[k] = std::move(values[i]);
    }
  }

  std::vector<std::uintptr_t> keys_;
  std::vector<V> values_;
  std::size_t mask_ = 0;
  unsigned shift_ = 64;
  std::size_t count_ = 0;
};

// The same with the ids of one kind of handle as keys.
template <class Tag, class V>
class HandleIdTable {
 public:
  explicit HandleIdTable(std::size_t most = 0) : table_(most) {}
  std::pair<V*, bool> try_emplace(HandleId<Tag> id, V value) {
    return table_.try_emplace(id.value(), std::move(value));
  }
  const V* find(HandleId<Tag> id) const { return table_.find(id.value()); }
  std::size_t size() const noexcept { return table_.size(); }

 private:
  IdTable<V> table_;
};

// A set of handle ids.
template <class Tag>
class HandleIdSet {
 public:
  explicit HandleIdSet(std::size_t most) : table_(most) {}
  // True when `id` is new.
  bool insert(HandleId<Tag> id) { return table_.try_emplace(id.value(), 1).second; }
  bool contains(HandleId<Tag> id) const { return table_.find(id.value()) != nullptr; }
  std::size_t size() const noexcept { return table_.size(); }

 private:
  IdTable<unsigned char> table_;
};

}  // namespace vantorel::kernel::topology
