#pragma once
// Ids given to drawing items added without one: a letter and the smallest
// whole number from 1 that the item's own list does not use (compared as
// exact texts, so "D1" or "d01" leave "d1" free).
#include <string>
#include <unordered_set>
#include <vector>

namespace vantorel::core::drawing {

template <class T, class IdOf>
std::string next_free_id(char letter, const std::vector<T>& items, IdOf id_of) {
  std::unordered_set<std::string> used;
  used.reserve(items.size());
  for (const T& item : items) used.insert(id_of(item));
  // At most items.size() candidates are taken, so the loop ends.
  for (std::size_t n = 1;; ++n) {
    std::string candidate = letter + std::to_string(n);
    if (!used.contains(candidate)) return candidate;
  }
}

}  // namespace vantorel::core::drawing
