#pragma once
// A set of 64-bit edge keys in one flat table (open addressing, linear
// probing). The triangulation records every constraint edge here, once per
// grid edge of a face, so a node-per-key set spent an allocation on each and
// as many frees when the triangulation went away. Only membership and the
// count are asked for; no caller sees an order.
//
// Two key values mark the table's free and vacated slots; those two keys
// themselves are held in flags beside the table, so every 64-bit key can be
// stored.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace vantorel::kernel::meshing {

class EdgeKeySet {
 public:
  // Whether the key was new.
  bool insert(std::uint64_t key) {
    if (key == kFree) return take_flag(has_free_key_);
    if (key == kVacated) return take_flag(has_vacated_key_);
    if (2 * (used_ + vacated_ + 1) > slots_.size()) grow();
    const std::size_t mask = slots_.size() - 1;
    std::size_t reuse = slots_.size();
    for (std::size_t i = home(key);; i = (i + 1) & mask) {
      const std::uint64_t at = slots_[i];
      if (at == key) return false;
      if (at == kVacated && reuse == slots_.size()) reuse = i;
      if (at == kFree) {
        if (reuse != slots_.size()) {
          --vacated_;
          i = reuse;
        }
        slots_[i] = key;
        ++used_;
        return true;
      }
    }
  }

  // Whether the key was present.
  bool erase(std::uint64_t key) {
    if (key == kFree) return drop_flag(has_free_key_);
    if (key == kVacated) return drop_flag(has_vacated_key_);
    const std::size_t at = find(key);
    if (at == slots_.size()) return false;
    slots_[at] = kVacated;
    --used_;
    ++vacated_;
    return true;
  }

  std::size_t count(std::uint64_t key) const {
    if (key == kFree) return has_free_key_ ? 1 : 0;
    if (key == kVacated) return has_vacated_key_ ? 1 : 0;
    return find(key) == slots_.size() ? 0 : 1;
  }

  std::size_t size() const {
    return used_ + (has_free_key_ ? 1 : 0) + (has_vacated_key_ ? 1 : 0);
  }
  bool empty() const { return size() == 0; }

  // Room for `keys` keys without growing the table.
  void reserve(std::size_t keys) {
    if (2 * keys > slots_.size()) rebuild(2 * keys);
  }

 private:
  static constexpr std::uint64_t kFree = std::numeric_limits<std::uint64_t>::max();
  static constexpr std::uint64_t kVacated = kFree - 1;

  static bool take_flag(bool& flag) {
    const bool was = flag;
    flag = true;
    return !was;
  }
  static bool drop_flag(bool& flag) {
    const bool was = flag;
    flag = false;
    return was;
  }

  std::size_t home(std::uint64_t key) const {
    // Fibonacci hashing: the product's top bits index the table.
    return static_cast<std::size_t>((key * 0x9e3779b97f4a7c15ULL) >> shift_);
  }

  // The slot holding the key, slots_.size() when it is absent.
  std::size_t find(std::uint64_t key) const {
    if (slots_.empty()) return 0;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = home(key);; i = (i + 1) & mask) {
      const std::uint64_t at = slots_[i];
      if (at == key) return i;
      if (at == kFree) return slots_.size();
    }
  }

  void grow() { rebuild(2 * (used_ + 1)); }

  // A table of at least `minimum` slots (a power of two, at least 16) holding
  // the present keys; vacated slots are dropped.
  void rebuild(std::size_t minimum) {
    std::size_t slots = 16;
    int bits = 4;
    while (slots < minimum) {
      slots *= 2;
      ++bits;
    }
    std::vector<std::uint64_t> old(slots, kFree);
    old.swap(slots_);
    shift_ = 64 - bits;
    vacated_ = 0;
    const std::size_t mask = slots - 1;
    for (const std::uint64_t key : old) {
      if (key == kFree || key == kVacated) continue;
      std::size_t i = home(key);
      while (slots_[i] != kFree) i = (i + 1) & mask;
      slots_[i] = key;
    }
  }

  std::vector<std::uint64_t> slots_;
  std::size_t used_ = 0;     // keys in the table
  std::size_t vacated_ = 0;  // slots emptied by erase since the last rebuild
  int shift_ = 64;
  bool has_free_key_ = false;
  bool has_vacated_key_ = false;
};

}  // namespace vantorel::kernel::meshing
