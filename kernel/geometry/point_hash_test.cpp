#include "kernel/geometry/point_hash.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

#include "kernel/geometry/polygon.hpp"
#include "kernel/geometry/testing/test_support.hpp"

namespace vantorel::kernel::geometry {
namespace {

using core::Point2;
using core::Point3;

TEST(PointHash, RecordedValuesAtTheOrigin) {
  EXPECT_NEAR(point_hash(Point2(0, 0)), 0.658763, 1e-6);
  EXPECT_NEAR(point_hash(Point3(0, 0, 0)), 0.330631, 1e-6);
  EXPECT_NEAR(point_hash_pair(Point3(0, 0, 0)).second, 0.466660, 1e-6);
}

TEST(PointHash, StaysInTheUnitIntervalAndSeparatesNearbyPoints) {
  testing::Lcg random(7);
  for (int i = 0; i < 2000; ++i) {
    const Point3 p(random.uniform(-1e3, 1e3), random.uniform(-1, 1), random.uniform(-1e-3, 1e-3));
    const auto [h1, h2] = point_hash_pair(p);
    EXPECT_EQ(h1, point_hash(p));
    for (const double h : {h1, h2, point_hash(Point2(p.x, p.y))}) {
      ASSERT_GE(h, 0.0);
      ASSERT_LE(h, 1.0);
    }
  }
  // The coordinate order matters: swapped coordinates hash differently.
  EXPECT_NE(point_hash(Point2(0.25, 0.5)), point_hash(Point2(0.5, 0.25)));
  EXPECT_NE(point_hash(Point3(1, 2, 3)), point_hash(Point3(3, 2, 1)));
}

// The recipes written out with their fixed grouping: the polygon test's ray
// angle over two coordinates, and the space hash over three. Any regrouping
// in the library (or a contraction into FMA) moves every probe and ray.
double fract(double z) { return z - std::floor(z); }
double coordinate(double c) {
  return fract(std::sin(c * 61.909685033545934 + 8.436303256302796) * 220.6786200836378);
}
double pair(double x, double y) {
  return fract(std::sin(y * 68.94807014710901 + x * 9.784225605373198) * 81.49907289737997);
}

TEST(PointHash, FollowsTheFixedRecipesBitForBit) {
  testing::Lcg random(11);
  for (int i = 0; i < 200; ++i) {
    const double x = random.uniform(-10, 10), y = random.uniform(-10, 10);
    const double z = random.uniform(-1e3, 1e3);
    const double h = pair(coordinate(x), coordinate(y));
    ASSERT_EQ(point_hash(Point2(x, y)), h);
    const double theta = h * 6.283185307179586;
    const core::Vector2 ray = polygon_test_ray_direction(x, y);
    ASSERT_EQ(ray.x, std::cos(theta));
    ASSERT_EQ(ray.y, std::sin(theta));

    const double b1 = pair(coordinate(y), coordinate(z));
    const double b2 = pair(coordinate(z), coordinate(x));
    const double b3 = pair(coordinate(x), coordinate(y));
    const double h1 = fract(std::sin((98.54090184430027 * b1 + 67.78141684128485 * b2) +
                                     2.0948068876946224 * b3) *
                            280.4659654793662);
    const double h2 = fract(std::sin((31.298218789251166 * b1 + 20.629869323489913 * b2) +
                                     49.45405453340679 * b3) *
                            65.41804793662531);
    ASSERT_EQ(point_hash_pair(Point3(x, y, z)), std::pair(h1, h2));
  }
}

// The space recipe of the test above, for the tests below.
std::pair<double, double> space_recipe(const Point3& p) {
  const double b1 = pair(coordinate(p.y), coordinate(p.z));
  const double b2 = pair(coordinate(p.z), coordinate(p.x));
  const double b3 = pair(coordinate(p.x), coordinate(p.y));
  return {
      fract(std::sin((98.54090184430027 * b1 + 67.78141684128485 * b2) + 2.0948068876946224 * b3) *
            280.4659654793662),
      fract(std::sin((31.298218789251166 * b1 + 20.629869323489913 * b2) + 49.45405453340679 * b3) *
            65.41804793662531)};
}

// Grid points share coordinates and pairs of them (as the cell centres of
// a cylinder's grid share x, y along a row and z along a column), which the
// hash remembers per thread. Whatever was hashed before, in whatever order,
// every value stays the recipe's bit for bit: also for coordinates one ulp
// apart, for both zeros, and after more distinct values than any memo holds.
TEST(PointHash, RepeatedCoordinatesHashAsTheRecipeInAnyOrder) {
  std::vector<double> rows, columns;
  for (int i = 0; i < 12; ++i) rows.push_back(std::cos(0.13 * i) * 2.5);
  for (int j = 0; j < 2100; ++j) {
    const double z = -4.0 + 0.004 * j;
    columns.push_back(z);
    columns.push_back(std::nextafter(z, 10.0));
  }
  columns.push_back(0.0);
  columns.push_back(-0.0);
  std::vector<Point3> grid;
  for (const double r : rows)
    for (const double z : columns) grid.emplace_back(r, 1.5 * r - 0.25, z);
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t n = 0; n < grid.size(); ++n) {
      // The second pass runs column by column, so that each value meets
      // memo slots that other values have taken in the meantime.
      const std::size_t k = pass == 0 ? n : (n % rows.size()) * columns.size() + n / rows.size();
      const Point3& p = grid[k];
      ASSERT_EQ(point_hash_pair(p), space_recipe(p)) << "pass " << pass << " point " << k;
      ASSERT_EQ(point_hash(p), space_recipe(p).first);
      ASSERT_EQ(point_hash(Point2(p.z, p.x)), pair(coordinate(p.z), coordinate(p.x)));
    }
  }
}

// NaN coordinates give NaN, whatever their bits: the all-ones pattern is
// the one the empty slots of a thread's fresh memo would claim, so the
// checks run on a new thread.
TEST(PointHash, NanCoordinatesGiveNan) {
  std::thread([] {
    const double quiet = std::numeric_limits<double>::quiet_NaN();
    const double all_ones = std::bit_cast<double>(~std::uint64_t{0});
    for (const double nan : {all_ones, quiet, -quiet}) {
      EXPECT_TRUE(std::isnan(point_hash(Point2(nan, 0.5))));
      EXPECT_TRUE(std::isnan(point_hash(Point2(0.5, nan))));
      const auto [h1, h2] = point_hash_pair(Point3(0.5, nan, 0.5));
      EXPECT_TRUE(std::isnan(h1) && std::isnan(h2));
      // A NaN leaves nothing behind that a later finite point could meet.
      EXPECT_EQ(point_hash_pair(Point3(0.5, 0.25, 0.5)), space_recipe(Point3(0.5, 0.25, 0.5)));
    }
  }).join();
}

}  // namespace
}  // namespace vantorel::kernel::geometry
