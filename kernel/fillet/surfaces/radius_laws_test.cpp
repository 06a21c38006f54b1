/*
 * Exercises the radius laws on small chains whose answers can be worked out by hand. Breakpoints
 * are checked alone first, then fed or written out as input to the per-edge law, and the constant
 * and forwarding laws come last.
 */
#include "kernel/fillet/surfaces/radius_laws.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace vantorel::kernel::fillet {
namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

TEST(PerEdgeBreakpoints, SharesOfTheChainLength) {
  const std::vector<double> shares = per_edge_breakpoints({1.0, 1.0, 2.0});
  ASSERT_EQ(shares.size(), 3u);
  EXPECT_DOUBLE_EQ(shares[0], 0.25);
  EXPECT_DOUBLE_EQ(shares[1], 0.5);
  EXPECT_DOUBLE_EQ(shares[2], 1.0);
}

// The total of 0 is not above the zero-length threshold, so dividing by it is avoided and each
// edge gets 1/3.
TEST(PerEdgeBreakpoints, ZeroLengthChainGetsEqualShares) {
  const std::vector<double> shares = per_edge_breakpoints({0.0, 0.0, 0.0});
  ASSERT_EQ(shares.size(), 3u);
  EXPECT_DOUBLE_EQ(shares[0], 1.0 / 3.0);
  EXPECT_DOUBLE_EQ(shares[1], 2.0 / 3.0);
  EXPECT_NEAR(shares[2], 1.0, 1e-15);
}

TEST(PerEdgeRadius, EachEdgeIntervalIncludesItsEnd) {
  const RadiusFunction law = per_edge_radius({0.25, 0.5, 1.0}, {10.0, 20.0, 30.0});
  struct Case {
    double t;
    double radius;
  };
  // 0.25 and 0.5 lie exactly on breakpoints and must still give the radius of the edge that ends
  // there.
  const Case cases[] = {{0.0, 10.0}, {0.25, 10.0}, {0.3, 20.0},  {0.5, 20.0}, {0.50001, 30.0},
                        {1.0, 30.0}, {1.5, 30.0},  {-1.0, 10.0}, {kNan, 10.0}};
  for (const Case& c : cases) EXPECT_EQ(law(c.t), c.radius) << c.t;
}

TEST(PerEdgeRadius, BinarySearchCountsBreakpointsOverLongChains) {
  // Seven edges of equal length: t inside edge k gives radius k.
  std::vector<double> radii;
  for (int k = 0; k < 7; ++k) radii.push_back(k);
  const RadiusFunction law =
      per_edge_radius(per_edge_breakpoints(std::vector<double>(7, 2.0)), radii);
  // Midpoints keep t clear of the rounding in the summed breakpoints: k = 3 gives t = 0.5, between
  // 3/7 and 4/7.
  for (int k = 0; k < 7; ++k) EXPECT_EQ(law((k + 0.5) / 7.0), k) << k;
}

TEST(PerEdgeRadius, MoreBreakpointsThanRadiiKeepsTheLastRadius) {
  const RadiusFunction law = per_edge_radius({0.5, 0.75, 1.0}, {1.0, 2.0});
  // Two breakpoints lie below 0.9, so the index 2 is capped to 1, the last radius.
  EXPECT_EQ(law(0.9), 2.0);
}

TEST(PerEdgeRadius, WithoutRadiiTheLawGivesNoNumber) {
  EXPECT_TRUE(std::isnan(per_edge_radius({0.5, 1.0}, {})(0.3)));
  EXPECT_TRUE(std::isnan(per_edge_radius({}, {})(0.3)));
}

TEST(RadiusLaws, ConstantAndForwardedLaws) {
  const RadiusFunction two = constant_radius(2.0);
  for (const double t : {0.0, 0.5, 7.0}) EXPECT_EQ(two(t), 2.0);
  // The forwarded law sees t unchanged, also outside [0, 1].
  std::vector<double> seen;
  // The lambda holds seen by reference, so seen must outlive forwarded.
  const RadiusFunction forwarded = forward_radius_law([&seen](double t) {
    seen.push_back(t);
    return 3.0 * t;
  });
  EXPECT_EQ(forwarded(-0.5), -1.5);
  EXPECT_EQ(forwarded(2.0), 6.0);
  EXPECT_EQ(seen, (std::vector<double>{-0.5, 2.0}));
}

}  // namespace
}  // namespace vantorel::kernel::fillet
