#include "kernel/fillet/geometry/ball_sampling.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "kernel/cancel/cancel.hpp"
#include "kernel/fillet/geometry/testing/test_fixtures.hpp"

namespace vantorel::kernel::fillet {
namespace {

using testing::plane_patch;
using testing::rational_line;

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// A floor and a wall meeting along the y axis, and a spine along that axis
// over the knots 1 … 3: the spine point at t is (0, 2·(t − 1), 0), so a
// cross-section's centre tells the parameter it was placed at.
struct BallSamplingTest : ::testing::Test {
  NurbsSurface floor = plane_patch({0, -3, 0}, {4, 0, 0}, {0, 10, 0});
  NurbsSurface wall = plane_patch({0, -3, 0}, {0, 10, 0}, {0, 0, 4});
  FilletCurve spine = rational_line({0, 0, 0}, {0, 4, 0}, 1.0, 3.0);
  std::vector<double> asked;  // every position the radius function was given

  // Radius 0.5, or NaN (a ball that cannot be placed) where `refuse` says so.
  template <class Refuse>
  RadiusFunction recording(Refuse refuse) {
    return [this, refuse](double x) {
      asked.push_back(x);
      return refuse(x) ? kNan : 0.5;
    };
  }
  RadiusFunction recording() {
    return recording([](double) { return false; });
  }

  static std::vector<double> parameters(const std::vector<BallContact>& contacts) {
    std::vector<double> ts;
    for (const BallContact& c : contacts) ts.push_back(c.ball_center.y / 2.0 + 1.0);
    return ts;
  }
};

void expect_all_near(const std::vector<double>& actual, const std::vector<double>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-9) << i;
}

TEST_F(BallSamplingTest, EvenSectionsOverTheSpine) {
  const auto contacts = sample_ball_contacts(spine, floor, wall, 4, recording(), false, false, {});
  ASSERT_TRUE(contacts);
  expect_all_near(parameters(*contacts), {1.0, 1.5, 2.0, 2.5, 3.0});
  expect_all_near(asked, {0.0, 0.25, 0.5, 0.75, 1.0});
}

TEST_F(BallSamplingTest, ExtensionAddsOneStepBeyondEachEnd) {
  const auto contacts = sample_ball_contacts(spine, floor, wall, 4, recording(), true, false, {});
  ASSERT_TRUE(contacts);
  expect_all_near(parameters(*contacts), {0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 3.5});
  expect_all_near(asked, {-0.25, 0.0, 0.25, 0.5, 0.75, 1.0, 1.25});
}

TEST_F(BallSamplingTest, FixedStartIsKeptAndMovesTheSamplingRange) {
  BallContact fixed{};
  fixed.ball_center = {9, 9, 9};
  FixedEnds ends;
  ends.start = std::pair{fixed, 2.0};
  const auto contacts =
      sample_ball_contacts(spine, floor, wall, 2, recording(), false, false, ends);
  ASSERT_TRUE(contacts);
  ASSERT_EQ(contacts->size(), 3u);
  EXPECT_EQ((*contacts)[0].ball_center, fixed.ball_center);
  // Index 1 lies halfway through (2, 3); its radius position still counts from 1.
  EXPECT_NEAR(parameters(*contacts)[1], 2.5, 1e-9);
  expect_all_near(asked, {0.75, 1.0});
}

// The same line along y, paced as y = 4·s³ (s = (t − 1)/2): it crawls off
// its start, as fitted curves crowd their spans near their ends. Sections at
// even parameters would stand at y = 0, 0.06, 0.5, 1.69 and 4; they go at
// even lengths instead, each at its own parameter (the radius is asked
// there), and one more at an even parameter step beyond each end.
TEST_F(BallSamplingTest, ASpineAtUnevenPaceIsSampledAtEvenLengths) {
  const FilletCurve crawling = RationalCurve::new_unchecked(
      geometry::KnotVec::from_vec({1, 1, 1, 1, 3, 3, 3, 3}),
      {Vector4{0, 0, 0, 1}, Vector4{0, 0, 0, 1}, Vector4{0, 0, 0, 1}, Vector4{0, 4, 0, 1}});
  const auto contacts =
      sample_ball_contacts(crawling, floor, wall, 4, recording(), true, false, {});
  ASSERT_TRUE(contacts);
  ASSERT_EQ(contacts->size(), 7u);
  for (std::size_t i = 1; i <= 5; ++i)
    EXPECT_NEAR((*contacts)[i].ball_center.y, (i - 1.0), 5e-3) << i;
  ASSERT_EQ(asked.size(), 7u);
  EXPECT_DOUBLE_EQ(asked.front(), -0.25);
  EXPECT_DOUBLE_EQ(asked.back(), 1.25);
  for (std::size_t i = 1; i <= 5; ++i) EXPECT_NEAR(asked[i], std::cbrt((i - 1.0) / 4.0), 2e-3) << i;
}

TEST_F(BallSamplingTest, RetriesANudgedFractionWhereTheBallCannotBePlaced) {
  const auto contacts = sample_ball_contacts(
      spine, floor, wall, 4, recording([](double x) { return x == 0.5; }), false, false, {});
  ASSERT_TRUE(contacts);
  // f = 0.5 fails; f − 0.25/4 is used and nothing after it is tried.
  expect_all_near(parameters(*contacts), {1.0, 1.5, 1.875, 2.5, 3.0});
  expect_all_near(asked, {0.0, 0.25, 0.5, 0.4375, 0.75, 1.0});
}

TEST_F(BallSamplingTest, NothingWhenEveryFractionOfAnIndexFails) {
  const auto contacts = sample_ball_contacts(
      spine, floor, wall, 4, recording([](double x) { return x > 0.6; }), false, false, {});
  EXPECT_FALSE(contacts);
  // Index 3 tried all five fractions, index 4 was never reached.
  expect_all_near(asked, {0.0, 0.25, 0.5, 0.75, 0.6875, 0.8125, 0.625, 0.875});
}

TEST_F(BallSamplingTest, StopsWhenCancelled) {
  const CancelToken token = CancelToken::make();
  token.cancel();
  const CancelScope scope(token);
  bool cancelled = false;
  try {
    (void)sample_ball_contacts(spine, floor, wall, 4, recording(), false, false, {});
  } catch (const Cancelled&) {
    cancelled = true;
  }
  EXPECT_TRUE(cancelled);
  EXPECT_TRUE(asked.empty());
}

TEST(RadiusFunction, ChainEdgeClampsItsPositionIntoTheChain) {
  std::vector<double> asked;
  const RadiusFunction chain = [&asked](double x) {
    asked.push_back(x);
    return 1.0 + x;
  };
  const RadiusFunction second_edge = chain_edge_radius(0.5, 0.5, chain);
  EXPECT_EQ(second_edge(0.0), 1.5);
  EXPECT_EQ(second_edge(1.0), 2.0);
  EXPECT_EQ(second_edge(1.25), 2.0);
  EXPECT_EQ(second_edge(-3.0), 1.0);
  EXPECT_EQ(asked, (std::vector<double>{0.5, 1.0, 1.0, 0.0}));
  EXPECT_EQ(constant_radius(3.0)(0.7), 3.0);
}

}  // namespace
}  // namespace vantorel::kernel::fillet
