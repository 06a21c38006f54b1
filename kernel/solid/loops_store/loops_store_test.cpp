#include "kernel/solid/loops_store/loops_store.hpp"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

namespace vantorel::kernel::solid {
namespace {

// A long run of adds and drops against an ordered map, over a pool of ids
// that grows so that the table grows with it: a drop inside a probe run or
// across the end of the table must leave every other id findable.
TEST(LoopRefsById, AgreesWithAnOrderedMapThroughAddsDropsAndGrowth) {
  LoopRefsById table;
  std::map<std::uintptr_t, std::multiset<LoopRef>> expected;
  std::mt19937_64 random(7);
  for (int step = 0; step < 20000; ++step) {
    // 16-byte aligned ids, as block addresses are, from a pool that grows.
    const std::uintptr_t id = 16 * (1 + random() % (50 + static_cast<std::uintptr_t>(step) / 20));
    const LoopRef at{random() % 3, random() % 4};
    if (random() % 3 != 0) {
      table.try_emplace(id).first->push_back(at);
      expected[id].insert(at);
    } else {
      table.erase(id);
      expected.erase(id);
    }
    if (step % 97 != 0) continue;
    ASSERT_EQ(table.size(), expected.size()) << step;
    const std::uintptr_t last = 16 * (51 + static_cast<std::uintptr_t>(step) / 20);
    for (std::uintptr_t probe = 16; probe <= last; probe += 16) {
      const LoopRefs* found = table.find(probe);
      const auto want = expected.find(probe);
      ASSERT_EQ(found != nullptr, want != expected.end()) << step << " " << probe;
      if (found) {
        EXPECT_EQ(found->sorted(), std::vector<LoopRef>(want->second.begin(), want->second.end()))
            << step;
      }
    }
  }
}

}  // namespace
}  // namespace vantorel::kernel::solid
