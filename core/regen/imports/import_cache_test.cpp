/*
 * Checks the eviction order, the release of replaced models and use from several threads. Models
 * are default-constructed and told apart by pointer, since the cache does not look inside them.
 */
#include "core/regen/imports/import_cache.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace vantorel::core::regen {
namespace {

std::shared_ptr<const ImportedModel> model() { return std::make_shared<const ImportedModel>(); }

TEST(ImportCache, KeepsTheSixNewestInsertionsAndLookupsDoNotRefresh) {
  ImportCache cache;
  std::vector<std::shared_ptr<const ImportedModel>> models;
  for (int i = 0; i < 6; ++i) {
    models.push_back(model());
    cache.insert("k" + std::to_string(i), models.back());
  }
  EXPECT_EQ(cache.get("k0"), models[0]);  // looked up, still the oldest
  cache.insert("k6", model());
  EXPECT_EQ(cache.size(), 6u);
  EXPECT_EQ(cache.get("k0"), nullptr);
  EXPECT_EQ(cache.get("k1"), models[1]);
  EXPECT_EQ(cache.get("K1"), nullptr) << "keys compare byte for byte";
}

TEST(ImportCache, ReinsertingAKeyMakesItNewestAndReleasesTheOldModel) {
  ImportCache cache;
  auto first = model();
  std::weak_ptr<const ImportedModel> watch = first;
  // The pointer is moved in, so the cache is the sole owner and the weak pointer expires as soon
  // as the entry is replaced.
  cache.insert("a", std::move(first));
  for (int i = 0; i < 5; ++i) cache.insert("k" + std::to_string(i), model());
  auto second = model();
  // "a" is the oldest of six entries here; reinserting it must not evict another one.
  cache.insert("a", second);
  EXPECT_EQ(cache.size(), 6u);
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(cache.get("a"), second);
  cache.insert("n", model());  // evicts k0, the oldest now
  EXPECT_EQ(cache.get("k0"), nullptr);
  EXPECT_EQ(cache.get("a"), second);
}

TEST(ImportCache, ManyThreadsMayInsertAndLookUpAtOnce) {
  ImportCache cache;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&cache, t] {
      for (int i = 0; i < 500; ++i) {
        // The threads start at different offsets over the same nine keys, so insertions,
        // replacements and evictions overlap, and the cache must still end up exactly full.
        cache.insert("k" + std::to_string((t * 7 + i) % 9), model());
        (void)cache.get("k" + std::to_string(i % 9));
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(cache.size(), 6u);
}

}  // namespace
}  // namespace vantorel::core::regen
