#include "kernel/core/gauss_legendre.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace vantorel::kernel::core {
namespace {

// An n-point rule integrates every power up to 2n − 1 exactly: ∫ x^k over
// [−1, 1] is 2 / (k + 1) for even k and 0 for odd k. The first power it
// misses, 2n, tells a rule whose nodes are off.
TEST(GaussLegendreRule, IntegratesPowersUpToTwiceItsPointsLessOne) {
  for (std::size_t n = 1; n <= 16; ++n) {
    SCOPED_TRACE(n);
    const GaussLegendreRule rule = gauss_legendre_rule(n);
    ASSERT_EQ(rule.nodes.size(), n);
    for (int k = 0; k <= static_cast<int>(2 * n); ++k) {
      double sum = 0.0;
      for (std::size_t i = 0; i < n; ++i) sum += rule.weights[i] * std::pow(rule.nodes[i], k);
      const double exact = k % 2 == 1 ? 0.0 : 2.0 / (k + 1);
      if (k < static_cast<int>(2 * n))
        EXPECT_NEAR(sum, exact, 1e-14) << k;
      else
        EXPECT_GT(std::abs(sum - exact), 1e-12) << k;
    }
  }
}

}  // namespace
}  // namespace vantorel::kernel::core
