/*
 * Keeps loaded sources in a map by key, with a separate list of keys that orders eviction, and
 * runs the queue of background checks under a mutex of its own. Handles taken out of the map are
 * parked in locals declared before the lock guard: locals die in reverse order, so a large source
 * is freed only after the mutex is released.
 */
#include "core/assembly/regen/component_cache.hpp"

#include <algorithm>

namespace vantorel::core::assembly::regen {
namespace {

// Linear in the list, which the limit keeps short; an absent key changes nothing.
void forget(std::deque<std::string>& recency, const std::string& key) {
  recency.erase(std::remove(recency.begin(), recency.end(), key), recency.end());
}

}  // namespace

SourceHandle ComponentCache::lookup(const std::string& key) {
  SourceHandle dropped;  // released after the lock
  std::lock_guard guard(lock_);
  const auto found = entries_.find(key);
  if (found == entries_.end()) return nullptr;
  SourceHandle entry = found->second;
  // Done before the stale test so that both outcomes start without the key in the list: a hit
  // appends it again, a stale entry leaves none behind.
  forget(recency_, key);
  if (is_stale_tree(*entry)) {
    dropped = std::move(found->second);
    entries_.erase(found);
    return nullptr;
  }
  recency_.push_back(key);
  return entry;
}

std::string ComponentCache::next_model_id() {
  std::lock_guard guard(lock_);
  return "d" + std::to_string(++model_counter_);
}

SourceHandle ComponentCache::insert(SourceHandle source) {
  std::vector<SourceHandle> evicted;  // released after the lock
  std::lock_guard guard(lock_);
  // The losing source is freed with the parameter, after the guard has gone.
  if (const auto found = entries_.find(source->key); found != entries_.end()) return found->second;
  recency_.push_back(source->key);
  entries_.emplace(source->key, source);
  // The new key is at the back, so it cannot evict itself: with 64 keys held, a 65th pops just the
  // front one.
  while (recency_.size() > kComponentCacheLimit) {
    if (const auto old = entries_.find(recency_.front()); old != entries_.end()) {
      evicted.push_back(std::move(old->second));
      entries_.erase(old);
    }
    recency_.pop_front();
  }
  return source;
}

void ComponentCache::replace(SourceHandle source) {
  SourceHandle old;
  std::lock_guard guard(lock_);
  SourceHandle& slot = entries_[source->key];
  old = std::exchange(slot, std::move(source));
}

// The mutex is not recursive, so `match` must not call back into this cache.
SourceHandle ComponentCache::find_if(const std::function<bool(const LoadedSource&)>& match) const {
  std::lock_guard lock(lock_);
  for (const auto& [key, source] : entries_) {
    if (source && match(*source)) return source;
  }
  return nullptr;
}

void ComponentCache::clear() {
  std::map<std::string, SourceHandle> old;  // released after the lock
  std::lock_guard guard(lock_);
  old.swap(entries_);
  // The model counter keeps running, so ids given out before a clear are not given out again.
  recency_.clear();
}

void ComponentCache::remove_entry(const SourceHandle& source) {
  SourceHandle old;
  std::lock_guard guard(lock_);
  const auto found = entries_.find(source->key);
  if (found == entries_.end() || found->second != source) return;
  old = std::move(found->second);
  entries_.erase(found);
  forget(recency_, source->key);
}

bool ComponentCache::replace_entry(const SourceHandle& old, SourceHandle fresh) {
  std::lock_guard guard(lock_);
  auto found = entries_.find(old->key);
  if (found == entries_.end() || found->second != old) return false;
  // The caller's `old` still holds the former source, so this assignment does not destroy it under
  // the lock.
  found->second = std::move(fresh);
  return true;
}

std::size_t ComponentCache::size() const {
  std::lock_guard guard(lock_);
  return entries_.size();
}

void ComponentLoading::queue_check(BackgroundCheckJob job) {
  std::lock_guard guard(checks_lock_);
  checks_.push_back(std::move(job));
}

std::vector<BackgroundCheckJob> ComponentLoading::take_checks() {
  std::lock_guard guard(checks_lock_);
  return std::exchange(checks_, {});
}

bool ComponentLoading::has_checks() {
  std::lock_guard guard(checks_lock_);
  return !checks_.empty();
}

std::optional<BackgroundCheckJob> ComponentLoading::next_check_or_stop() {
  std::lock_guard guard(checks_lock_);
  if (checks_.empty()) {
    verifier_running.store(false);
    return std::nullopt;
  }
  BackgroundCheckJob job = std::move(checks_.front());
  checks_.erase(checks_.begin());
  return job;
}

}  // namespace vantorel::core::assembly::regen
