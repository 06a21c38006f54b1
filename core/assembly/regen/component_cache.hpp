#pragma once
// The loaded component sources a model store keeps for every assembly and
// thread: at most kComponentCacheLimit sources by key, least recently used
// first out, with the counter that numbers new loads ("d<n>") under the
// same mutex. The mutex is held only to look up, to take an id, to insert,
// replace or remove, never while a source is loaded, so two threads may load
// one key at once: the first insertion wins and both use its source.
//
// Beside it, what the component loader counts and queues: parts taken from
// their geometry cache and parts regenerated, whether geometry caches may
// be used for components at all, and the parts shown from a geometry cache
// that wait for their background check.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/assembly/regen/loaded_source.hpp"
#include "core/part/part_document.hpp"
#include "core/regen/imports/part_files.hpp"
#include "core/regen/result/regen_result.hpp"

namespace vantorel::core::assembly::regen {

inline constexpr std::size_t kComponentCacheLimit = 64;

class ComponentCache {
 public:
  // The fresh entry under `key`, moved to the back of the recency list. A
  // stale entry (or one with a stale member at any depth) is dropped and
  // counts as a miss.
  SourceHandle lookup(const std::string& key);
  // "d<n>" with the next number, from 1.
  std::string next_model_id();
  // The entry the cache holds for the source's key afterwards: the one
  // already there (the caller's is dropped, the recency list untouched), or
  // the caller's, appended, the oldest keys evicted beyond the limit.
  SourceHandle insert(SourceHandle source);
  // Stores `source` under its key in place of what is there; the recency
  // list is not touched.
  void replace(SourceHandle source);
  // Removes the key only while it maps to this very source.
  void remove_entry(const SourceHandle& source);
  // Puts `fresh` under the key only while it maps to `old` itself; false
  // (and `fresh` dropped) when the key was closed or loaded again meanwhile.
  bool replace_entry(const SourceHandle& old, SourceHandle fresh);
  // The first entry, in key order, that `match` accepts (called with the
  // cache's lock held), or null.
  SourceHandle find_if(const std::function<bool(const LoadedSource&)>& match) const;
  // Forgets every entry, so each source is read and loaded again.
  void clear();
  std::size_t size() const;

 private:
  mutable std::mutex lock_;
  std::deque<std::string> recency_;  // oldest first
  std::map<std::string, SourceHandle> entries_;
  std::uint64_t model_counter_ = 0;
};

// A part shown from its geometry cache, waiting to be regenerated and
// compared in the background.
struct BackgroundCheckJob {
  part::PartDocument document;  // as validated
  core::regen::PartFiles files;
  std::shared_ptr<const core::regen::RegenResult> result;
  SourceHandle source;
};

struct ComponentLoading {
  ComponentCache cache;
  std::atomic<std::uint64_t> loads_from_cache{0};
  std::atomic<std::uint64_t> regenerations{0};
  // Geometry caches serve components only while this is set: a component
  // shown from its cache is confirmed by the store's verifier afterwards.
  // A store that cannot run the verifier drops the checks instead.
  std::atomic<bool> geometry_caches_allowed{true};
  // True from the moment a guarded regeneration claims the single verifier
  // until the verifier finds the queue empty.
  std::atomic<bool> verifier_running{false};

  void queue_check(BackgroundCheckJob job);
  std::vector<BackgroundCheckJob> take_checks();
  bool has_checks();
  // The oldest waiting check; none, with the running flag cleared under
  // the same lock, when the queue is empty (so a check queued afterwards
  // finds the flag clear and starts a new verifier).
  std::optional<BackgroundCheckJob> next_check_or_stop();

 private:
  std::mutex checks_lock_;
  std::vector<BackgroundCheckJob> checks_;
};

}  // namespace vantorel::core::assembly::regen
