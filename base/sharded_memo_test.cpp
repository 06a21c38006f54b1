#include "base/sharded_memo.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vantorel::base {
namespace {

struct Entry {
  std::string key;
  int value = 0;
};

// Hashes in shard s: the shard is chosen by the top six bits.
constexpr std::uint64_t in_shard(std::uint64_t s, std::uint64_t low) { return s << 58 | low; }

std::optional<int> lookup(ShardedMemo<Entry>& memo, std::uint64_t hash, const std::string& key) {
  return memo.find(hash, [&](const Entry& e) { return e.key == key ? std::optional(e.value) : std::nullopt; });
}

TEST(ShardedMemo, AnswersTheKeyAmongEntriesSharingAHash) {
  ShardedMemo<Entry> memo(1 << 20);
  EXPECT_EQ(lookup(memo, 7, "a"), std::nullopt);
  memo.keep(7, {"a", 1}, 10);
  memo.keep(7, {"b", 2}, 10);
  EXPECT_EQ(lookup(memo, 7, "a"), 1);
  EXPECT_EQ(lookup(memo, 7, "b"), 2);
  EXPECT_EQ(lookup(memo, 7, "c"), std::nullopt);
  EXPECT_EQ(lookup(memo, 8, "a"), std::nullopt);
  const ShardedMemoCounts counts = memo.counts();
  EXPECT_EQ(counts.measured, 2u);
  EXPECT_EQ(counts.remembered, 2u);
}

// With 6400 bytes each shard holds 100: the shard that would pass its
// share starts over, the others keep theirs. An entry larger than a share
// is still kept, alone.
TEST(ShardedMemo, AShardPastItsShareOfTheBudgetDropsOnlyItsOwnEntries) {
  ShardedMemo<Entry> memo(6400);
  memo.keep(in_shard(0, 1), {"first", 1}, 60);
  memo.keep(in_shard(1, 1), {"other shard", 3}, 60);
  memo.keep(in_shard(0, 2), {"fits", 2}, 40);
  EXPECT_EQ(lookup(memo, in_shard(0, 1), "first"), 1);
  memo.keep(in_shard(0, 3), {"too many", 4}, 1);
  EXPECT_EQ(lookup(memo, in_shard(0, 1), "first"), std::nullopt);
  EXPECT_EQ(lookup(memo, in_shard(0, 2), "fits"), std::nullopt);
  EXPECT_EQ(lookup(memo, in_shard(0, 3), "too many"), 4);
  EXPECT_EQ(lookup(memo, in_shard(1, 1), "other shard"), 3);
  memo.keep(in_shard(63, 0), {"large", 5}, 500);
  EXPECT_EQ(lookup(memo, in_shard(63, 0), "large"), 5);
}

TEST(ShardedMemo, ClearForgetsEntriesAndCounts) {
  ShardedMemo<Entry> memo(1 << 20);
  memo.keep(in_shard(5, 9), {"a", 1}, 10);
  ASSERT_EQ(lookup(memo, in_shard(5, 9), "a"), 1);
  memo.clear();
  EXPECT_EQ(memo.counts().measured, 0u);
  EXPECT_EQ(memo.counts().remembered, 0u);
  EXPECT_EQ(lookup(memo, in_shard(5, 9), "a"), std::nullopt);
}

// Threads keep and find side by side; every answer is the one kept for its
// key and every look-up is counted once.
TEST(ShardedMemo, ThreadsSideBySideGetTheirOwnAnswers) {
  ShardedMemo<Entry> memo(1 << 24);
  constexpr int kThreads = 4, kKeys = 500;
  std::vector<std::thread> threads;
  std::vector<int> wrong(kThreads, 0);
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int k = 0; k < kKeys; ++k) {
        const std::string key = std::to_string(t) + ":" + std::to_string(k);
        const std::uint64_t hash = in_shard(static_cast<std::uint64_t>(k % 64), static_cast<std::uint64_t>(k % 3));
        memo.keep(hash, {key, t * kKeys + k}, 1);
        if (lookup(memo, hash, key) != t * kKeys + k) ++wrong[t];
      }
    });
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
  EXPECT_EQ(memo.counts().measured, std::uint64_t{kThreads * kKeys});
  EXPECT_EQ(memo.counts().remembered, std::uint64_t{kThreads * kKeys});
}

}  // namespace
}  // namespace vantorel::base
