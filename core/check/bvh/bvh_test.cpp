#include "core/check/bvh/bvh.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

namespace vantorel::core::check {
namespace {

using kernel::core::Point3;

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
    EXPECT_EQ(bvh.nodes()[0].bounds, (BvhBox{{0, 0, 0}, {n - 0.5, 1, 1}}));
  }
  const Bvh same(std::vector<Triangle>(5, at_x(2)));
  ASSERT_EQ(same.nodes().size(), 1u);
  EXPECT_EQ(same.nodes()[0].count, 5u);
}

TEST(BvhTest, FiveAlongXSplitTwoAndThree) {
  const Bvh bvh({at_x(4), at_x(0), at_x(3), at_x(1), at_x(2)});
  ASSERT_EQ(bvh.nodes().size(), 3u);
  EXPECT_EQ(bvh.nodes()[0].count, 0u);
  EXPECT_EQ(bvh.nodes()[0].first, 1u);
  EXPECT_EQ(bvh.nodes()[1].count, 2u);
  EXPECT_EQ(bvh.nodes()[2].count, 3u);
  // The left child holds the two smallest centroids: triangles 1 and 3.
  const std::set<std::uint32_t> left(bvh.indices().begin(), bvh.indices().begin() + 2);
  EXPECT_EQ(left, (std::set<std::uint32_t>{1, 3}));
}

TEST(BvhTest, NanCornerTakesItsBoxFromTheOtherTwo) {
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
  std::vector<int> seen(tris.size(), 0);
  // Walk from the root, checking that each node's box holds its subtree.
  struct Item {
    std::uint32_t node;
    BvhBox outer;
  };
  std::vector<Item> stack{{0, bvh.nodes()[0].bounds}};
  auto inside = [](const BvhBox& in, const BvhBox& out) {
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
    EXPECT_LE(n.count, 4u);
    for (std::uint32_t k = n.first; k < n.first + n.count; ++k) {
      const std::uint32_t t = bvh.indices()[k];
      ++seen[t];
      for (const Point3& corner : tris[t]) EXPECT_TRUE(inside(BvhBox{corner, corner}, n.bounds));
    }
  }
  for (const int s : seen) EXPECT_EQ(s, 1);
}

}  // namespace
}  // namespace vantorel::core::check
