/*
 * Pins the shape of the tree that Bvh builds, then compares its queries with plain loops over the
 * same triangles. The build tests read nodes() and indices() directly: a node with count 0 is
 * interior with its children at first and first + 1, while a leaf's first and count select a range
 * of indices(). The random inputs come from fixed seeds, so a failing case comes back on the next
 * run. Results of tree and loop are compared as exact doubles, so both must reach a distance by
 * the same arithmetic.
 */
#include "core/check/bvh/bvh.hpp"
#include "core/check/bvh/point_triangle.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <set>

namespace vantorel::core::check {
namespace {

using kernel::core::Point3;

// The box runs from (x, 0, 0) to (x + 0.5, 1, 1), so a change of x moves the centroid along x
// alone and leaves the split a single useful axis.
Triangle at_x(double x) { return {Point3{x, 0, 0}, Point3{x + 0.5, 1, 0}, Point3{x, 0, 1}}; }

TEST(BvhTest, SmallAndCoincidentRangesAreOneLeaf) {
  EXPECT_TRUE(Bvh({}).nodes().empty());
  EXPECT_TRUE(Bvh({}).indices().empty());
  for (int n = 1; n <= 4; ++n) {
    std::vector<Triangle> tris;
    for (int i = 0; i < n; ++i) tris.push_back(at_x(i));
    const Bvh bvh(tris);
    ASSERT_EQ(bvh.nodes().size(), 1u);
    EXPECT_EQ(bvh.nodes()[0].first, 0u);
    EXPECT_EQ(bvh.nodes()[0].count, static_cast<std::uint32_t>(n));
    // The last triangle starts at n - 1 and is 0.5 wide: for n = 3 it spans 2 to 2.5, which is n -
    // 0.5.
    EXPECT_EQ(bvh.nodes()[0].bounds, (Aabb{{0, 0, 0}, {n - 0.5, 1, 1}}));
  }
  // Equal centroids cannot be separated by a split, so all five stay in one leaf although that
  // exceeds the four of the loop above.
  const Bvh same(std::vector<Triangle>(5, at_x(2)));
  ASSERT_EQ(same.nodes().size(), 1u);
  EXPECT_EQ(same.nodes()[0].count, 5u);
}

TEST(BvhTest, FiveAlongXSplitTwoAndThree) {
  // Sorted by x, the input indices read 1, 3, 4, 2, 0, so a build that left indices() in input
  // order would fail the check of the left child.
  const Bvh bvh({at_x(4), at_x(0), at_x(3), at_x(1), at_x(2)});
  ASSERT_EQ(bvh.nodes().size(), 3u);
  EXPECT_EQ(bvh.nodes()[0].count, 0u);
  // The children are adjacent: the left one is node 1 and the right one node 2.
  EXPECT_EQ(bvh.nodes()[0].first, 1u);
  EXPECT_EQ(bvh.nodes()[1].count, 2u);
  EXPECT_EQ(bvh.nodes()[2].count, 3u);
  // The left child holds the two smallest centroids: triangles 1 and 3.
  const std::set<std::uint32_t> left(bvh.indices().begin(), bvh.indices().begin() + 2);
  EXPECT_EQ(left, (std::set<std::uint32_t>{1, 3}));
}

TEST(BvhTest, NanCornerTakesItsBoxFromTheOtherTwo) {
  // The x range has to come from 0 and 3 alone; a min or max that depends on operand order could
  // let the NaN through.
  const Triangle t = {Point3{0, 0, 0}, Point3{std::nan(""), 2, 0}, Point3{3, 1, 1}};
  const Bvh bvh({t});
  EXPECT_EQ(bvh.nodes()[0].bounds.min.x, 0.0);
  EXPECT_EQ(bvh.nodes()[0].bounds.max.x, 3.0);
}

TEST(BvhTest, EveryTriangleInOneLeafInsideAllItsAncestorsBoxes) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(-10, 10);
  std::vector<Triangle> tris;
  for (int i = 0; i < 500; ++i) {
    const Point3 c{u(rng), u(rng), u(rng)};
    tris.push_back({c, Point3{c.x + 0.3, c.y, c.z}, Point3{c.x, c.y + 0.3, c.z}});
  }
  const Bvh bvh(tris);
  // Counts the leaves that reach each triangle: 0 at the end means a lost triangle, 2 a duplicated
  // one.
  std::vector<int> seen(tris.size(), 0);
  // Walk from the root, checking that each node's box holds its subtree.
  struct Item {
    std::uint32_t node;
    // The parent's box. Containment is transitive, so comparing each node with its parent covers
    // all its ancestors.
    Aabb outer;
  };
  std::vector<Item> stack{{0, bvh.nodes()[0].bounds}};
  // Touching faces count as inside, which the root needs because it is compared with its own box.
  auto inside = [](const Aabb& in, const Aabb& out) {
    for (std::size_t i = 0; i < 3; ++i) {
      if (in.min[i] < out.min[i] || in.max[i] > out.max[i]) return false;
    }
    return true;
  };
  while (!stack.empty()) {
    const Item item = stack.back();
    stack.pop_back();
    const BvhNode& n = bvh.nodes()[item.node];
    ASSERT_TRUE(inside(n.bounds, item.outer));
    if (n.count == 0) {
      stack.push_back({n.first, n.bounds});
      stack.push_back({n.first + 1, n.bounds});
      continue;
    }
    // The limit of 4 holds here because the random centroids differ; a range with one common
    // centroid may exceed it.
    EXPECT_LE(n.count, 4u);
    for (std::uint32_t k = n.first; k < n.first + n.count; ++k) {
      const std::uint32_t t = bvh.indices()[k];
      ++seen[t];
      // A box of zero size at the corner turns the box test into a point test.
      for (const Point3& corner : tris[t]) EXPECT_TRUE(inside(Aabb{corner, corner}, n.bounds));
    }
  }
  for (const int s : seen) EXPECT_EQ(s, 1);
}

using kernel::core::Vector3;

// A fixed-seed soup of small triangles with degenerate (repeated corner),
// coplanar (a grid in z = 0) and NaN-cornered ones mixed in.
std::vector<Triangle> soup(std::uint64_t seed, int n) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(-5, 5);
  std::vector<Triangle> tris;
  for (int i = 0; i < n; ++i) {
    const Point3 c{u(rng), u(rng), u(rng)};
    Triangle t{c, Point3{c.x + u(rng) / 4, c.y + u(rng) / 4, c.z}, Point3{c.x, c.y + u(rng) / 4, c.z + u(rng) / 4}};
    if (i % 17 == 0) t[2] = t[1];
    // The x position repeats with i % 5, so i = 23 and i = 138 both start at x = 3 and are exact
    // duplicates. Such pairs give hits with equal t.
    if (i % 23 == 0) t = {Point3{double(i % 5), 0, 0}, Point3{double(i % 5) + 1, 0, 0}, Point3{double(i % 5), 1, 0}};
    // Comes last so that the NaN survives: at i = 0 all three conditions hold, and the grid
    // triangle would otherwise overwrite it.
    if (i % 31 == 0) t[1].y = std::nan("");
    tris.push_back(t);
  }
  return tris;
}

TEST(BvhQueryTest, QueriesAgreeWithBruteForce) {
  const std::vector<Triangle> tris = soup(11, 400);
  const Bvh bvh(tris);
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> u(-6, 6);
  for (int q = 0; q < 200; ++q) {
    const Point3 o{u(rng), u(rng), u(rng)};
    Vector3 d{u(rng), u(rng), u(rng)};
    if (q % 10 == 0) d = {0, 0, -1};  // straight through the coplanar grid
    d = kernel::core::normalize(d);
    std::vector<RayHit> brute;
    for (std::uint32_t i = 0; i < tris.size(); ++i) {
      const auto t = ray_triangle_hit(o, d, tris[i]);
      // Hits at or behind the origin are dropped, and ray_hits must leave out the same ones.
      if (t && *t > 0) brute.push_back({*t, i});
    }
    // The sort is stable, so equal t keeps ascending triangle index, the order ray_hits has to
    // deliver.
    std::stable_sort(brute.begin(), brute.end(), [](const RayHit& a, const RayHit& b) { return a.t < b.t; });
    EXPECT_EQ(bvh.ray_hits(o, d), brute);
    // The last argument is an exclusive lower bound on t, matched by the h.t > 1e-9 test below.
    const auto nearest = bvh.ray_nearest(o, d, 1e-9);
    std::optional<double> want;
    for (const RayHit& h : brute)
      if (h.t > 1e-9) {
        want = h.t;
        break;
      }
    ASSERT_EQ(nearest.has_value(), want.has_value());
    if (want) {
      // Compares t and not the triangle, since several triangles may share the nearest t.
      EXPECT_EQ(nearest->t, *want);
    }

    double best = std::numeric_limits<double>::infinity();
    std::vector<NearTriangle> within;
    for (std::uint32_t i = 0; i < tris.size(); ++i) {
      const double dist = kernel::core::distance(o, point_triangle_query(o, tris[i][0], tris[i][1], tris[i][2]));
      // fmin ignores a NaN operand, so a triangle with a NaN distance leaves best as it was.
      best = std::fmin(best, dist);
      // The radius is inclusive, and a NaN distance fails the comparison and stays out.
      if (dist <= 1.5) within.push_back({i, dist});
    }
    EXPECT_EQ(bvh.nearest_distance(o), best);
    std::vector<NearTriangle> got = bvh.triangles_within(o, 1.5);
    // Sorting by triangle index makes the comparison independent of the order in which the tree
    // was visited.
    std::sort(got.begin(), got.end(), [](auto& a, auto& b) { return a.triangle < b.triangle; });
    EXPECT_EQ(got, within);
  }
}

TEST(BvhQueryTest, EmptyTreeAnswersNothing) {
  // There is no root node here, so a query must return before it reads node 0.
  const Bvh bvh({});
  EXPECT_FALSE(bvh.ray_nearest({0, 0, 0}, {1, 0, 0}, 0).has_value());
  EXPECT_TRUE(bvh.ray_hits({0, 0, 0}, {1, 0, 0}).empty());
  EXPECT_TRUE(bvh.triangles_within({0, 0, 0}, 10).empty());
  EXPECT_EQ(bvh.nearest_distance({0, 0, 0}), std::numeric_limits<double>::infinity());
}

TEST(BvhQueryTest, ARayInABoxPlaneGrazesTheBoxWhateverTheSignOfZero) {
  const Aabb box{{1, 0, -1}, {2, 1, 1}};
  // Along +x in the plane y = 0 (the box's minimum y): the slab's 0 × ∞
  // bound is NaN, and a NaN slab restricts nothing, for +0 and -0 alike.
  const Vector3 plus{1, 0.0, 0}, minus{1, -0.0, 0};
  // In y the reciprocals are +∞ and -∞. In z the origin lies strictly between the planes, so the
  // products are -∞ and +∞ and do not limit the ray.
  const Vector3 inv_plus{1 / plus.x, 1 / plus.y, 1 / plus.z};
  const Vector3 inv_minus{1 / minus.x, 1 / minus.y, 1 / minus.z};
  EXPECT_TRUE(box.ray_hit({0, 0, 0}, inv_plus, 100));
  EXPECT_TRUE(box.ray_hit({0, 0, 0}, inv_minus, 100));
  EXPECT_TRUE(box.ray_hit({0, 1, 0}, inv_plus, 100));  // the maximum plane too
  // Behind the origin, and a flat box the ray crosses.
  EXPECT_FALSE(box.ray_hit({3, 0.5, 0}, {1, 1 / 0.0, 1 / 0.0}, 100));
  // Both x planes lie at 1, so the ray enters and leaves at t = 1; the test must accept an empty
  // interval length.
  const Aabb flat{{1, 0, 0}, {1, 1, 1}};
  EXPECT_TRUE(flat.ray_hit({0, 0.5, 0.5}, {1, 1 / 0.0, 1 / 0.0}, 100));
  // Beyond t_max.
  EXPECT_FALSE(box.ray_hit({0, 0.5, 0}, {1, 1 / 0.0, 1 / 0.0}, 0.5));
}

TEST(BvhQueryTest, SharedEdgeGivesBothTrianglesInIndexOrder) {
  const std::vector<Triangle> tris = {
      {Point3{0, 0, 0}, Point3{1, 0, 0}, Point3{1, 1, 0}},
      {Point3{0, 0, 0}, Point3{1, 1, 0}, Point3{0, 1, 0}},
      {Point3{0, 0, 1}, Point3{1, 0, 1}, Point3{0, 0, 1}},  // degenerate
      {Point3{0, 0, 2}, Point3{1, 0, 2}, Point3{0, 0, 3}},  // parallel to the ray
  };
  const Bvh bvh(tris);
  // The ray meets the diagonal shared by triangles 0 and 1 at t = 1.
  const auto hits = bvh.ray_hits({0.5, 0.5, -1}, {0, 0, 1});
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].triangle, 0u);
  EXPECT_EQ(hits[1].triangle, 1u);
  EXPECT_EQ(hits[0].t, hits[1].t);
  // A ray starting on the triangle: all hits keep the tiny t, nearest skips it.
  const auto on = bvh.ray_hits({0.75, 0.25, -1e-12}, {0, 0, 1});
  // The point (0.75, 0.25) lies below the diagonal, so triangle 0 is the single hit, at t = 1e-12.
  ASSERT_EQ(on.size(), 1u);
  EXPECT_FALSE(bvh.ray_nearest({0.75, 0.25, -1e-12}, {0, 0, 1}, 1e-9).has_value());
  // Triangle 3 lies in the plane y = 0 and the ray runs along x at y = 0.5, so they are parallel.
  EXPECT_FALSE(ray_triangle_hit({0, 0.5, 2.5}, {1, 0, 0}, tris[3]).has_value());
}

TEST(BvhQueryTest, TrianglesWithinRadiusZeroOnASharedCorner) {
  const Bvh bvh({{Point3{0, 0, 0}, Point3{1, 0, 0}, Point3{0, 1, 0}},
                 {Point3{0, 0, 0}, Point3{0, 1, 0}, Point3{-1, 0, 0}},
                 {Point3{5, 5, 5}, Point3{6, 5, 5}, Point3{5, 6, 5}}});
  // With radius 0 a triangle still counts when its distance is exactly 0.
  auto near = bvh.triangles_within({0, 0, 0}, 0);
  std::sort(near.begin(), near.end(), [](auto& a, auto& b) { return a.triangle < b.triangle; });
  EXPECT_EQ(near, (std::vector<NearTriangle>{{0, 0.0}, {1, 0.0}}));
  EXPECT_TRUE(bvh.triangles_within({0, 0, 3}, 1).empty());
  // The point lies on an edge of triangle 0.
  EXPECT_EQ(bvh.nearest_distance({0.5, 0, 0}), 0.0);
}

TEST(BvhQueryTest, TwoSidedSpanAcrossASlab) {
  // Two faces of a slab 10 thick, and nothing beyond x = 20.
  const Bvh slab({{Point3{-50, -50, 0}, Point3{50, -50, 0}, Point3{0, 50, 0}},
                  {Point3{-50, -50, 10}, Point3{50, -50, 10}, Point3{0, 50, 10}}});
  // The span adds the hits on both sides of the origin, 5 + 5, so reversing the direction gives
  // the same 10.
  EXPECT_EQ(slab.two_sided_span({0, 0, 5}, {0, 0, 1}), 10.0);
  EXPECT_EQ(slab.two_sided_span({0, 0, 5}, {0, 0, -1}), 10.0);
  EXPECT_FALSE(slab.two_sided_span({0, 0, 20}, {0, 0, 1}));
  // Both faces lie ahead of the origin and none behind it, so there is no span.
  EXPECT_FALSE(slab.two_sided_span({0, 0, -5}, {0, 0, 1}));
  EXPECT_FALSE(Bvh({}).two_sided_span({0, 0, 0}, {0, 0, 1}));
}

}  // namespace
}  // namespace vantorel::core::check
