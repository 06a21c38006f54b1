/*
 * Holds the models in a vector ordered by insertion, so that eviction simply takes from the front.
 * A lookup hands out a shared pointer copied under the lock, which keeps the model alive for its
 * user even if it is evicted right after.
 */
#include "core/regen/imports/import_cache.hpp"

#include <algorithm>

namespace vantorel::core::regen {

void ImportCache::insert(std::string key, std::shared_ptr<const ImportedModel> model) {
  // Released handles are dropped after the lock, so that freeing a large
  // model never holds up other lookups.
  std::vector<std::shared_ptr<const ImportedModel>> released;
  {
    std::lock_guard lock(mutex_);
    // Removing the old entry first keeps keys unique, so the first match in get is the only one.
    for (auto it = entries_.begin(); it != entries_.end();) {
      if (it->first == key) {
        released.push_back(std::move(it->second));
        it = entries_.erase(it);
      } else {
        ++it;
      }
    }
    entries_.emplace_back(std::move(key), std::move(model));
    while (entries_.size() > kCapacity) {
      released.push_back(std::move(entries_.front().second));
      entries_.erase(entries_.begin());
    }
  }
}

std::shared_ptr<const ImportedModel> ImportCache::get(std::string_view key) const {
  std::lock_guard lock(mutex_);
  for (const auto& [k, model] : entries_)
    if (k == key) return model;
  return nullptr;
}

std::size_t ImportCache::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace vantorel::core::regen
