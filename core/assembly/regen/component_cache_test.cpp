/*
 * Checks the cache's eviction order, its first-insertion rule and its dropping of stale trees,
 * using sources that carry little beyond a key. Handles are compared as pointers, so two sources
 * with one key still count as different.
 */
#include "core/assembly/regen/component_cache.hpp"

#include <gtest/gtest.h>

namespace vantorel::core::assembly::regen {
namespace {

// Returned non-const so that a test can add members or raise `stale` after building it.
std::shared_ptr<LoadedSource> source(std::string key) {
  auto s = std::make_shared<LoadedSource>();
  s->key = std::move(key);
  return s;
}

TEST(ComponentCache, KeepsTheSixtyFourMostRecentlyUsedKeys) {
  ComponentCache cache;
  const SourceHandle first = cache.insert(source("k0"));
  const SourceHandle second = cache.insert(source("k1"));
  for (int i = 2; i < 64; ++i) cache.insert(source("k" + std::to_string(i)));
  // Looking k1 up moves it to the back, so the 65th key evicts k0 only.
  EXPECT_EQ(cache.lookup("k1"), second);
  // The order is now k0, k2 to k63, k1, k64: 65 keys, so the front one goes.
  cache.insert(source("k64"));
  EXPECT_EQ(cache.size(), 64u);
  EXPECT_EQ(cache.lookup("k0"), nullptr);
  EXPECT_EQ(first.use_count(), 1);  // released by the cache
  EXPECT_EQ(cache.lookup("k1"), second);
  cache.insert(source("k65"));
  EXPECT_EQ(cache.lookup("k2"), nullptr);
  EXPECT_EQ(cache.lookup("k1"), second);
}

TEST(ComponentCache, TheFirstInsertionOfAKeyWins) {
  ComponentCache cache;
  const SourceHandle winner = cache.insert(source("k"));
  EXPECT_EQ(cache.insert(source("k")), winner);
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_EQ(cache.next_model_id(), "d1");
  EXPECT_EQ(cache.next_model_id(), "d2");
}

TEST(ComponentCache, StaleEntriesAndEntriesWithStaleMembersAreDropped) {
  ComponentCache cache;
  auto part = source("part");
  auto inner = source("inner");
  inner->members.push_back({"c1", "part", part, {}});
  auto outer = source("outer");
  // The chain is outer, inner, part. Inner is never inserted itself, so part's flag can reach
  // outer only through the walk over members.
  outer->members.push_back({"c2", "inner", inner, {}});
  cache.insert(part);
  cache.insert(outer);
  EXPECT_EQ(cache.lookup("outer"), outer);
  part->stale = true;
  EXPECT_EQ(cache.lookup("outer"), nullptr);
  EXPECT_EQ(cache.lookup("part"), nullptr);
  EXPECT_EQ(cache.size(), 0u);

  // Removal takes only the very source it is given.
  auto kept = source("k");
  cache.insert(kept);
  // Same key but another object, so nothing may be removed.
  cache.remove_entry(source("k"));
  EXPECT_EQ(cache.lookup("k"), kept);
  cache.remove_entry(kept);
  EXPECT_EQ(cache.lookup("k"), nullptr);
  // Replacing stores the new source under the key.
  cache.insert(kept);
  auto fresh = source("k");
  cache.replace(fresh);
  EXPECT_EQ(cache.lookup("k"), fresh);
}

}  // namespace
}  // namespace vantorel::core::assembly::regen
