/*
 * These tests pin how a chain's total length is split among its edges, and what an empty chain
 * gives, using straight polylines whose lengths can be checked by hand.
 */
#include "kernel/fillet/chain/chain_parameters.hpp"

#include <gtest/gtest.h>

#include "kernel/fillet/entry/testing/entry_test_shells.hpp"

namespace vantorel::kernel::fillet {
namespace {

using testing::straight_line;

std::vector<Edge> straight_chain(const std::vector<Point3>& points) {
  std::vector<Vertex> v(points.begin(), points.end());
  std::vector<Edge> edges;
  for (std::size_t i = 0; i + 1 < v.size(); ++i)
    edges.emplace_back(v[i], v[i + 1], SharedCurve(FilletCurve(straight_line(points[i], points[i + 1]))));
  return edges;
}

TEST(FilletChainParameters, SharesFollowLengthsAndFallBackToEqualShares) {
  // The lengths are 1, 2 and 1 of a total of 4, so the shares are 0.25, 0.5 and 0.25; each start
  // is the sum of the shares before it.
  const auto p = chain_parameters(straight_chain({{0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {2, 2, 0}}));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->shares, (std::vector<double>{0.25, 0.5, 0.25}));
  EXPECT_EQ(p->starts, (std::vector<double>{0, 0.25, 0.75}));
  EXPECT_EQ(chain_parameter_ends(*p), (std::vector<double>{0.25, 0.75, 1}));

  const auto tiny = chain_parameters(straight_chain({{0, 0, 0}, {1e-7, 0, 0}, {1e-7, 1e-7, 0}}));
  ASSERT_TRUE(tiny);
  EXPECT_EQ(tiny->shares, (std::vector<double>{0.5, 0.5}));
  // A chain without edges has no parameters to give.
  EXPECT_FALSE(chain_parameters({}));
}

}  // namespace
}  // namespace vantorel::kernel::fillet
