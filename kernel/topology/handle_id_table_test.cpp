#include "kernel/topology/handle_id_table.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

namespace vantorel::kernel::topology {
namespace {

// Against a node-based map over random ids, some met again, with the table
// sized for a tenth of them (so that it grows) and for all of them: the
// first value under an id stays, every id is found after every insert, and
// ids never inserted are not.
TEST(HandleIdTable, KeepsTheFirstValueOfEveryIdAsItGrows) {
  for (const std::size_t room : {std::size_t{100}, std::size_t{1000}}) {
    SCOPED_TRACE(room);
    std::mt19937_64 random(7);
    // Addresses of 16-byte cells, as handle ids are, from a small range so
    // that ids recur.
    const auto draw = [&] { return (1 + random() % 1500) * 16; };
    HandleIdTable<EdgeTag, int> table(room);
    std::unordered_map<std::uintptr_t, int> expected;
    for (int i = 0; i < 1000; ++i) {
      const std::uintptr_t key = draw();
      const auto [value, added] = table.try_emplace(EdgeId(reinterpret_cast<const void*>(key)), i);
      const auto [it, fresh] = expected.try_emplace(key, i);
      ASSERT_EQ(added, fresh);
      ASSERT_EQ(*value, it->second);
    }
    EXPECT_EQ(table.size(), expected.size());
    for (std::uintptr_t key = 16; key <= 1500 * 16; key += 16) {
      const int* found = table.find(EdgeId(reinterpret_cast<const void*>(key)));
      const auto it = expected.find(key);
      ASSERT_EQ(found != nullptr, it != expected.end()) << key;
      if (found) {
        EXPECT_EQ(*found, it->second);
      }
    }
  }
}

TEST(HandleIdTable, SetTellsNewIdsFromThoseMet) {
  HandleIdSet<VertexTag> set(2);
  const int cells[40] = {};
  for (int round = 0; round < 2; ++round)
    for (const int& cell : cells) EXPECT_EQ(set.insert(VertexId(&cell)), round == 0);
  EXPECT_EQ(set.size(), 40u);
  EXPECT_TRUE(set.contains(VertexId(&cells[39])));
  EXPECT_FALSE(set.contains(VertexId(&set)));
}

}  // namespace
}  // namespace vantorel::kernel::topology
