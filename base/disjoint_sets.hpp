#pragma once
// Union-find over the indices 0 … n−1. Every set's root is its lowest index:
// unite() hangs the larger of the two roots under the smaller, so a root
// names its set the same way whatever order the unions came in, and a map
// keyed by root runs in the order of each set's lowest member. find() halves
// the path it walks. An index outside 0 … n−1 is a KernelPanic.
#include <concepts>
#include <cstddef>
#include <vector>

#include "base/checked.hpp"

namespace vantorel::base {

template <std::unsigned_integral Index = std::size_t>
class DisjointSets {
 public:
  DisjointSets() = default;
  explicit DisjointSets(std::size_t n) { reset(n); }

  // n singletons, keeping the storage of an earlier use.
  void reset(std::size_t n) {
    parent_.resize(n);
    for (std::size_t i = 0; i < n; ++i) parent_[i] = static_cast<Index>(i);
  }

  std::size_t size() const noexcept { return parent_.size(); }

  // The lowest index of i's set.
  Index find(Index i) {
    (void)checked_index(i, parent_.size());
    while (parent_[i] != i) {
      parent_[i] = parent_[parent_[i]];
      i = parent_[i];
    }
    return i;
  }

  // Joins the sets of a and b; true when they were two.
  bool unite(Index a, Index b) {
    a = find(a);
    b = find(b);
    if (a == b) return false;
    if (a < b) {
      parent_[b] = a;
    } else {
      parent_[a] = b;
    }
    return true;
  }

 private:
  std::vector<Index> parent_;
};

}  // namespace vantorel::base
