#pragma once
// A hash map that iterates in insertion order. Walks that take "the first
// entry" (the polyline graph, the vertex table of the manifold test) use it
// so that their results are the same on every run for the same input,
// whatever the hash function does. Erasing keeps the order of the rest;
// re-inserting a key puts it at the end.
#include <cstddef>
#include <functional>
#include <iterator>
#include <list>
#include <tuple>
#include <unordered_map>
#include <utility>

namespace vantorel::kernel::topology {

template <class K, class V, class Hash = std::hash<K>>
class InsertionOrderedMap {
 public:
  using Entry = std::pair<const K, V>;

  InsertionOrderedMap() = default;
  InsertionOrderedMap(const InsertionOrderedMap& other) { *this = other; }
  InsertionOrderedMap& operator=(const InsertionOrderedMap& other) {
    if (this != &other) {
      clear();
      for (const Entry& e : other.entries_) try_emplace(e.first, e.second);
    }
    return *this;
  }
  // List iterators stay valid when the list is moved.
  InsertionOrderedMap(InsertionOrderedMap&&) noexcept = default;
  InsertionOrderedMap& operator=(InsertionOrderedMap&&) noexcept = default;

  bool empty() const noexcept { return entries_.empty(); }
  std::size_t size() const noexcept { return entries_.size(); }
  auto begin() noexcept { return entries_.begin(); }
  auto end() noexcept { return entries_.end(); }
  auto begin() const noexcept { return entries_.begin(); }
  auto end() const noexcept { return entries_.end(); }
  // The oldest entry; the map must not be empty.
  Entry& front() { return entries_.front(); }
  const Entry& front() const { return entries_.front(); }

  V* find(const K& key) {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &it->second->second;
  }
  const V* find(const K& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &it->second->second;
  }
  bool contains(const K& key) const { return index_.count(key) != 0; }

  // The entry of `key`, appended with V(args...) when absent; the flag says
  // whether it was appended.
  template <class... Args>
  std::pair<V&, bool> try_emplace(const K& key, Args&&... args) {
    auto it = index_.find(key);
    if (it != index_.end()) return {it->second->second, false};
    entries_.emplace_back(std::piecewise_construct, std::forward_as_tuple(key),
                          std::forward_as_tuple(std::forward<Args>(args)...));
    index_.emplace(key, std::prev(entries_.end()));
    return {entries_.back().second, true};
  }

  bool erase(const K& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return false;
    entries_.erase(it->second);
    index_.erase(it);
    return true;
  }

  void clear() noexcept {
    index_.clear();
    entries_.clear();
  }

 private:
  std::list<Entry> entries_;
  std::unordered_map<K, typename std::list<Entry>::iterator, Hash> index_;
};

}  // namespace vantorel::kernel::topology
