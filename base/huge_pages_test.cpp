#include "base/huge_pages.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

namespace vantorel::base {
namespace {

// Advice is asked only where whole huge pages fit in a buffer of the size
// that warrants it, and never changes what the buffer holds.
TEST(HugePages, LargeBuffersAreAdvisedAndKeepTheirContents) {
  std::vector<std::uint64_t> small(1000);
  EXPECT_FALSE(advise_huge_pages(small));
  EXPECT_FALSE(advise_huge_pages(nullptr, std::size_t{64} << 20));
  std::vector<std::uint64_t> empty;
  EXPECT_FALSE(advise_huge_pages(empty));

  std::vector<std::uint64_t> large;
  large.reserve(kHugePageAdviceBytes / sizeof(std::uint64_t) + 1000);
  large.resize(5000);
  std::iota(large.begin(), large.end(), std::uint64_t{7});
  EXPECT_TRUE(advise_huge_pages(large));
  for (std::size_t k = 0; k < 5000; ++k) ASSERT_EQ(large[k], k + 7);
  large.resize(large.capacity(), 3);
  EXPECT_EQ(large.back(), 3u);
}

}  // namespace
}  // namespace vantorel::base
