/*
 * Checks the closest-point routines, the splitting of the hierarchy and the search that descends
 * two hierarchies at once. The table of hand-worked distances comes first because the later
 * brute-force loop measures its pairs with the same closest_points. Random soups then compare the
 * search with that loop: first the minimum, next the number of group pairs within the band, then
 * each candidate. Empty and coincident inputs close the set.
 */
#include "core/check/measure/distance_search.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

namespace vantorel::core::check {
namespace {

using kernel::core::magnitude;

double gap(const std::pair<Point3, Point3>& pq) { return magnitude(pq.second - pq.first); }

TEST(ClosestPointsTest, PairsOfPrimitivesByTheirRoutines) {
  using P = DistancePrimitive;
  // Right triangle in the plane z = 0 with its long side on x + y = 4. For the segment starting at
  // (5, 5, 0) the nearest point is (2, 2, 0) on that side, so the distance is sqrt(3² + 3²) =
  // sqrt(18).
  const P tri = P::triangle({0, 0, 0}, {4, 0, 0}, {0, 4, 0});
  struct Case {
    const char* what;
    P first, second;
    double distance;
  } cases[] = {
      {"point and point", P::point({0, 0, 0}), P::point({3, 4, 0}), 5},
      {"point and itself", P::point({1, 2, 3}), P::point({1, 2, 3}), 0},
      {"point and segment interior", P::point({1, 1, 0}), P::segment({0, 0, 0}, {2, 0, 0}), 1},
      {"point beyond a segment's end", P::point({5, 0, 0}), P::segment({0, 0, 0}, {2, 0, 0}), 3},
      {"degenerate segment acts as a point", P::segment({1, 1, 1}, {1, 1, 1}), P::point({1, 1, 4}), 3},
      {"parallel segments", P::segment({0, 0, 0}, {2, 0, 0}), P::segment({1, 1, 0}, {3, 1, 0}), 1},
      {"crossing segments", P::segment({-1, 0, 0}, {1, 0, 0}), P::segment({0, -1, 2}, {0, 1, 2}), 2},
      {"segment piercing a triangle", P::segment({1, 1, -1}, {1, 1, 1}), tri, 0},
      {"segment above a triangle", P::segment({1, 1, 2}, {2, 1, 3}), tri, 2},
      {"segment in the triangle's plane, outside", P::segment({5, 5, 0}, {6, 5, 0}), tri, std::sqrt(18.0)},
      {"segment in the triangle's plane, across it", P::segment({-1, 1, 0}, {5, 1, 0}), tri, 0},
      {"triangle and point", tri, P::point({1, 1, 3}), 3},
      {"triangle and segment", tri, P::segment({1, 1, 2}, {1, 1, 5}), 2},
      {"stacked triangles", tri, P::triangle({0, 0, 1}, {4, 0, 1}, {0, 4, 1}), 1},
      {"intersecting triangles", tri, P::triangle({1, 1, -1}, {1, 1, 1}, {2, 2, 0}), 0},
  };
  for (const Case& c : cases) EXPECT_NEAR(gap(closest_points(c.first, c.second)), c.distance, 1e-12) << c.what;

  // The first primitive's point comes first, whatever the routine.
  const auto [on_tri, on_seg] = closest_points(tri, P::segment({1, 1, 2}, {1, 1, 5}));
  // The distance is the same either way round, so only the points reveal a swap:
  // segment_triangle_points gives the segment's point first, while here the triangle is the first
  // argument.
  EXPECT_EQ(on_tri.z, 0.0);
  EXPECT_EQ(on_seg.z, 2.0);
}

TEST(PrimitiveBvhTest, SmallListsAreOneLeafAndFiveSplitTwoThree) {
  std::vector<DistancePrimitive> four, five;
  for (int i = 0; i < 5; ++i) {
    const auto p = DistancePrimitive::point({static_cast<double>(i), 0, 0});
    if (i < 4) four.push_back(p);
    five.push_back(p);
  }
  EXPECT_EQ(build_primitive_bvh(four).nodes.size(), 1u);
  const PrimitiveBvh bvh = build_primitive_bvh(five);
  ASSERT_EQ(bvh.nodes.size(), 3u);
  EXPECT_FALSE(bvh.nodes[0].leaf);
  // Five points halve to 5 / 2 = 2 and the remaining 3, both within the leaf limit of four, so the
  // root needs just these two children.
  EXPECT_EQ(bvh.nodes[1].count, 2u);
  EXPECT_EQ(bvh.nodes[2].count, 3u);
  EXPECT_TRUE(build_primitive_bvh({}).nodes.empty());
}

// Random soups of mixed primitives in several groups, two clusters apart.
std::vector<DistancePrimitive> soup(std::mt19937_64& rng, int n, double offset) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  // Each coordinate spans 3 either side of its centre. Offset 0 lays the two soups over each
  // other, 4 leaves them sharing x from 1 to 3, and 9 parts them by at least 3.
  auto pt = [&] { return Point3{offset + u(rng) * 3, u(rng) * 3, u(rng) * 3}; };
  std::vector<DistancePrimitive> out;
  for (int i = 0; i < n; ++i) {
    // Seven and three share no factor, so within 21 items each group gets all three primitive
    // kinds.
    const auto group = static_cast<std::uint32_t>(i % 7);
    switch (i % 3) {
      case 0: out.push_back(DistancePrimitive::point(pt(), group)); break;
      case 1: out.push_back(DistancePrimitive::segment(pt(), pt(), group)); break;
      default: out.push_back(DistancePrimitive::triangle(pt(), pt(), pt(), group)); break;
    }
  }
  return out;
}

TEST(NearestPrimitivePairsTest, AgreesWithBruteForceOnMinimumAndCandidates) {
  std::mt19937_64 rng(20261219);
  for (const double tolerance : {0.0, 0.05, 0.5}) {
    for (const double offset : {0.0, 4.0, 9.0}) {
      const auto a = soup(rng, 150, 0.0);
      const auto b = soup(rng, 120, offset);
      // Brute force: the closest pair per group pair and the minimum.
      std::map<std::pair<std::uint32_t, std::uint32_t>, double> per_group;
      double best = INFINITY;
      for (const auto& pa : a) {
        for (const auto& pb : b) {
          const double d = gap(closest_points(pa, pb));
          best = std::min(best, d);
          auto [it, fresh] = per_group.emplace(std::pair(pa.group, pb.group), d);
          if (!fresh) it->second = std::min(it->second, d);
        }
      }
      const PrimitiveBvh ha = build_primitive_bvh(a), hb = build_primitive_bvh(b);
      const auto found = nearest_primitive_pairs(ha, hb, tolerance);
      ASSERT_FALSE(found.empty());
      // Compared without slack, so the search has to arrive at the very double that closest_points
      // and gap give here.
      EXPECT_EQ(found.front().distance, best) << tolerance << " " << offset;
      std::size_t within = 0;
      // The band's edge is inclusive and each true adds one. With best = 1 and tolerance 0.05, a
      // group pair at 1.08 counts and one at 1.12 does not.
      for (const auto& [key, d] : per_group) within += d <= best + 2 * tolerance;
      EXPECT_EQ(found.size(), within);
      for (std::size_t i = 0; i < found.size(); ++i) {
        const DistanceCandidate& c = found[i];
        EXPECT_EQ(c.distance, per_group.at({c.group_a, c.group_b}));
        EXPECT_NEAR(magnitude(c.point_b - c.point_a), c.distance, 1e-12);
        if (i > 0) {
          EXPECT_LE(found[i - 1].distance, c.distance);
        }
      }
    }
  }
}

TEST(NearestPrimitivePairsTest, EmptySideGivesNothingAndTouchingGivesZero) {
  const std::vector<DistancePrimitive> none;
  const std::vector<DistancePrimitive> one = {DistancePrimitive::point({0, 0, 0})};
  const PrimitiveBvh empty = build_primitive_bvh(none), single = build_primitive_bvh(one);
  EXPECT_TRUE(nearest_primitive_pairs(empty, single, 1).empty());
  EXPECT_TRUE(nearest_primitive_pairs(single, empty, 1).empty());
  // At tolerance 0 the band has no width; the pair is kept because a gap of 0 does not exceed 0 +
  // 0.
  const auto self = nearest_primitive_pairs(single, single, 0);
  ASSERT_EQ(self.size(), 1u);
  EXPECT_EQ(self[0].distance, 0.0);
}

}  // namespace
}  // namespace vantorel::core::check
