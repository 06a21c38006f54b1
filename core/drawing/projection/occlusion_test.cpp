#include "core/drawing/projection/occlusion.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "core/drawing/projection/tolerances.hpp"

namespace vantorel::core::drawing::projection {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A unit right triangle at (u0, v0) with one depth for all three corners.
OccluderTriangle flat(double u0, double v0, double depth) {
  return make_occluder({u0, v0}, {u0 + 1, v0}, {u0, v0 + 1}, depth, depth, depth);
}

OccluderList row(int n) {
  OccluderList t;
  for (int i = 0; i < n; ++i) t.push_back(flat(2.0 * i, 0, 0));
  return t;
}

TEST(OccluderBvh, LeavesHoldOneToFourTrianglesAndChildrenFollowTheirParent) {
  EXPECT_TRUE(make_occluder_bvh({}).nodes.empty());
  for (int n = 1; n <= 4; ++n) {
    const OccluderBvh bvh = make_occluder_bvh(row(n));
    ASSERT_EQ(bvh.nodes.size(), 1u) << n;
    EXPECT_EQ(bvh.nodes[0].count, static_cast<std::size_t>(n));
  }
  const OccluderBvh five = make_occluder_bvh(row(5));
  ASSERT_EQ(five.nodes.size(), 3u);
  EXPECT_EQ(five.nodes[0].count, 0u);
  EXPECT_EQ(five.nodes[five.nodes[0].left].count, 2u);
  EXPECT_EQ(five.nodes[five.nodes[0].right].count, 3u);
  // The left half holds the two smallest keys along u.
  for (std::size_t k = 0; k < 2; ++k) EXPECT_LT(five.triangles[five.order[k]].min.x, 3.0);

  const OccluderBvh big = make_occluder_bvh(row(37));
  for (std::size_t i = 0; i < big.nodes.size(); ++i) {
    const OccluderBvhNode& node = big.nodes[i];
    if (node.count == 0) {
      EXPECT_GT(node.left, i);
      EXPECT_GT(node.right, i);
    } else {
      EXPECT_LE(node.count, 4u);
    }
  }
  EXPECT_EQ(big.nodes[0].min.x, 0.0);
  EXPECT_EQ(big.nodes[0].max.x, 73.0);
}

TEST(OccluderBvh, BoxesIgnoreCoordinatesThatAreNotNumbers) {
  const OccluderTriangle t = make_occluder({0, 0}, {kNaN, 1}, {2, 2}, 0, 0, 0);
  EXPECT_EQ(t.min.x, 0.0);
  EXPECT_EQ(t.max.x, 2.0);
  EXPECT_EQ(t.min.y, 0.0);
  EXPECT_EQ(t.max.y, 2.0);
}

// Inner nodes are bounded from their children: the root holds the box of
// every coordinate that is a number and a nearest depth no greater than any
// triangle's (−∞ once a depth is not finite), also where a whole leaf has
// corners off the numbers, and the walk answers as a scan does.
TEST(OccluderBvh, NodesAreBoundedFromTheirChildrenWhatTheTrianglesHold) {
  struct Case {
    const char* name;
    std::vector<int> nan_corner;  // triangles whose B has a NaN u
    int infinite_depth;           // the triangle with an infinite depth at A, or −1
  };
  const Case cases[] = {
      {"finite", {}, -1},
      {"one NaN corner", {7}, -1},
      {"a leaf of NaN corners", {0, 1, 2}, -1},
      {"one infinite depth", {}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OccluderList tris;
    for (int i = 0; i < 13; ++i) {
      const bool nan = std::find(c.nan_corner.begin(), c.nan_corner.end(), i) != c.nan_corner.end();
      const double u0 = 2.0 * i, v0 = 0.5 * (i % 3);
      tris.push_back(make_occluder({u0, v0}, {nan ? kNaN : u0 + 1, v0}, {u0, v0 + 1},
                                   i == c.infinite_depth ? kInf : 1.0 + i, 2.0 + i, 3.0 + i));
    }
    const OccluderBvh bvh = make_occluder_bvh(tris);
    ASSERT_GT(bvh.nodes.size(), 3u);
    Point2 lo{kInf, kInf}, hi{-kInf, -kInf};
    double least = kInf;
    for (const OccluderTriangle& t : tris) {
      lo = {std::min(lo.x, t.min.x), std::min(lo.y, t.min.y)};
      hi = {std::max(hi.x, t.max.x), std::max(hi.y, t.max.y)};
      least = std::min({least, t.depth_a, t.depth_b, t.depth_c});
    }
    EXPECT_EQ(bvh.nodes[0].min, lo);
    EXPECT_EQ(bvh.nodes[0].max, hi);
    if (c.infinite_depth >= 0) EXPECT_EQ(bvh.nodes[0].nearest, -kInf);
    else EXPECT_LE(bvh.nodes[0].nearest, least);
    OccluderBvh scan;
    scan.triangles = tris;
    for (std::size_t i = 0; i < tris.size(); ++i) scan.order.push_back(i);
    scan.nodes.push_back({{-kInf, -kInf}, {kInf, kInf}, 0, tris.size(), 0, 0});
    const OcclusionTest test{&bvh, 0.01, nullptr, std::nullopt};
    const OcclusionTest brute{&scan, 0.01, nullptr, std::nullopt};
    for (double u = -0.25; u < 26.0; u += 0.25)
      for (double v = 0.0; v < 2.0; v += 0.25)
        for (const double d : {2.5, 20.0}) ASSERT_EQ(test.is_hidden(u, v, d), brute.is_hidden(u, v, d)) << u << " " << v;
  }
}

TEST(OcclusionTest, HidesOnlyPointsMoreThanTheToleranceBehindATriangle) {
  const OccluderBvh bvh = make_occluder_bvh({flat(0, 0, 5)});
  const OcclusionTest test{&bvh, 0.5, nullptr, std::nullopt};
  struct Case {
    const char* name;
    double u, v, depth;
    bool hidden;
  };
  const Case cases[] = {
      {"inside, far behind", 0.25, 0.25, 9, true},
      {"on a vertex", 0, 0, 9, true},
      {"on the hypotenuse", 0.5, 0.5, 9, true},
      {"just outside the hypotenuse", 0.5 + 1e-6, 0.5 + 1e-6, 9, false},
      {"in front", 0.25, 0.25, 1, false},
      {"on the face", 0.25, 0.25, 5, false},
      {"exactly tol behind", 0.25, 0.25, 5.5, false},
      {"just over tol behind", 0.25, 0.25, 5.5000001, true},
      {"NaN u", kNaN, 0.25, 9, false},
      {"NaN depth", 0.25, 0.25, kNaN, false},
  };
  for (const Case& c : cases) EXPECT_EQ(test.is_hidden(c.u, c.v, c.depth), c.hidden) << c.name;
}

TEST(OcclusionTest, InterpolatesTheDepthAcrossASlantedTriangle) {
  // Depth 0 at A, 10 at B and at C: 5 at the midpoint of A and B.
  const OccluderBvh bvh = make_occluder_bvh({make_occluder({0, 0}, {2, 0}, {0, 2}, 0, 10, 10)});
  const OcclusionTest test{&bvh, 0.0, nullptr, std::nullopt};
  EXPECT_FALSE(test.is_hidden(1, 0, 5));
  EXPECT_TRUE(test.is_hidden(1, 0, 5.001));
  EXPECT_FALSE(test.is_hidden(1, 0, 4.999));
}

TEST(OcclusionTest, TheCutFaceHidesPointsBehindItInsideTheLoopsByEvenOdd) {
  const std::vector<ViewLoop> loops = {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{4, 4}, {6, 4}, {6, 6}, {4, 6}}};
  const OccluderBvh none;
  const OcclusionTest test{&none, 0.5, &loops, 2.0};
  EXPECT_TRUE(test.is_hidden(2, 2, 3));     // inside the outer loop, well behind
  EXPECT_FALSE(test.is_hidden(5, 5, 3));    // inside the inner loop: a hole
  EXPECT_FALSE(test.is_hidden(2, 2, 2.5));  // exactly tol behind the cut
  EXPECT_FALSE(test.is_hidden(2, 2, 1));    // in front
  EXPECT_FALSE(test.is_hidden(12, 2, 3));   // outside
  EXPECT_FALSE(test.is_hidden(kNaN, 2, 3));
  const OcclusionTest no_depth{&none, 0.5, &loops, std::nullopt};
  EXPECT_FALSE(no_depth.is_hidden(2, 2, 3));
  // Empty loops and one-point loops contribute nothing.
  EXPECT_FALSE(inside_loops({{}, {{1, 1}}}, 1, 1));
}

TEST(OcclusionTest, AgreesWithABruteForceScanOnRandomSoups) {
  std::mt19937_64 rng(20261219);
  std::uniform_real_distribution<double> coord(0.0, 10.0), depth(0.0, 10.0);
  for (int soup = 0; soup < 20; ++soup) {
    OccluderList tris;
    for (int k = 0; k < 60; ++k) {
      const Point2 a{coord(rng), coord(rng)}, b{coord(rng), coord(rng)}, c{coord(rng), coord(rng)};
      if ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x) == 0.0) continue;
      tris.push_back(make_occluder(a, b, c, depth(rng), depth(rng), depth(rng)));
    }
    // Ties in the split: many equal keys.
    for (int k = 0; k < 10; ++k) tris.push_back(flat(3, 3, depth(rng)));
    const OccluderBvh bvh = make_occluder_bvh(tris);
    const OcclusionTest test{&bvh, 0.01, nullptr, std::nullopt};
    OccluderBvh flat_list;  // a single leaf scanned in order
    flat_list.triangles = tris;
    for (std::size_t i = 0; i < tris.size(); ++i) flat_list.order.push_back(i);
    flat_list.nodes.push_back({{-kInf, -kInf}, {kInf, kInf}, 0, tris.size(), 0, 0});
    const OcclusionTest brute{&flat_list, 0.01, nullptr, std::nullopt};
    for (int q = 0; q < 300; ++q) {
      const double u = coord(rng), v = coord(rng), d = depth(rng);
      ASSERT_EQ(test.is_hidden(u, v, d), brute.is_hidden(u, v, d)) << soup << " " << q;
    }
  }
}

// A hierarchy large enough that its halves are built on the pool: laid out
// depth first as one built in order (each inner node followed by its left
// subtree, then its right one), its leaves tiling the order, every box and
// nearest depth those of the node's triangles or children, and its answers
// a plain scan's. Sizes at, just over and well over the size from which the
// halves are forked, odd ones too.
TEST(OccluderBvh, AHierarchyBuiltOnThePoolIsLaidOutDepthFirstAndAnswersAsAScan) {
  std::mt19937_64 rng(20270103);
  std::uniform_real_distribution<double> coord(0.0, 100.0), size(0.05, 2.0), depth(0.0, 10.0);
  for (const std::size_t n : {std::size_t{32768}, std::size_t{32769}, std::size_t{70001}, std::size_t{262147}}) {
    SCOPED_TRACE(n);
    OccluderList tris;
    while (tris.size() < n) {
      const Point2 a{coord(rng), coord(rng)};
      const Point2 b{a.x + size(rng), a.y}, c{a.x, a.y + size(rng)};
      tris.push_back(make_occluder(a, b, c, depth(rng), depth(rng), depth(rng)));
    }
    const OccluderBvh bvh = make_occluder_bvh(tris);
    ASSERT_EQ(bvh.triangles.size(), n);
    std::size_t next_leaf_start = 0;
    // The number of the node past the subtree at `index`.
    const auto check = [&](const auto& self, std::size_t index) -> std::size_t {
      const OccluderBvhNode& node = bvh.nodes.at(index);
      Point2 lo{kInf, kInf}, hi{-kInf, -kInf};
      double nearest = kInf;
      for (std::size_t k = node.start; k < node.start + node.count; ++k) {
        const OccluderTriangle& t = bvh.triangles.at(bvh.order.at(k));
        lo = {std::min(lo.x, t.min.x), std::min(lo.y, t.min.y)};
        hi = {std::max(hi.x, t.max.x), std::max(hi.y, t.max.y)};
        nearest = std::min({nearest, t.depth_a, t.depth_b, t.depth_c});
      }
      if (node.count != 0) {
        EXPECT_LE(node.count, 4u);
        EXPECT_EQ(node.start, next_leaf_start);
        next_leaf_start += node.count;
        EXPECT_EQ(node.min, lo);
        EXPECT_EQ(node.max, hi);
        EXPECT_LE(node.nearest, nearest);
        return index + 1;
      }
      EXPECT_EQ(node.left, index + 1);
      const std::size_t right = self(self, node.left);
      EXPECT_EQ(node.right, right);
      const std::size_t past = self(self, node.right);
      const OccluderBvhNode& l = bvh.nodes.at(node.left);
      const OccluderBvhNode& r = bvh.nodes.at(node.right);
      EXPECT_EQ(node.min, (Point2{std::min(l.min.x, r.min.x), std::min(l.min.y, r.min.y)}));
      EXPECT_EQ(node.max, (Point2{std::max(l.max.x, r.max.x), std::max(l.max.y, r.max.y)}));
      EXPECT_EQ(node.nearest, std::min(l.nearest, r.nearest));
      EXPECT_EQ(node.start, l.start);
      return past;
    };
    EXPECT_EQ(check(check, 0), bvh.nodes.size());
    EXPECT_EQ(next_leaf_start, n);
    OccluderBvh flat_list;  // a single leaf scanned in order
    flat_list.triangles = tris;
    for (std::size_t i = 0; i < n; ++i) flat_list.order.push_back(i);
    flat_list.nodes.push_back({{-kInf, -kInf}, {kInf, kInf}, 0, n, 0, 0});
    const OcclusionTest test{&bvh, 0.01, nullptr, std::nullopt};
    const OcclusionTest brute{&flat_list, 0.01, nullptr, std::nullopt};
    for (int q = 0; q < 200; ++q) {
      const double u = coord(rng), v = coord(rng), d = depth(rng);
      ASSERT_EQ(test.is_hidden(u, v, d), brute.is_hidden(u, v, d)) << q;
    }
  }
}

// Large subtrees are split on the pool: each half of a node holds the
// smaller keys (its triangles' box centres along the longer extent, here u)
// of the node's, whatever ties the keys make across the runs, and the
// hierarchy holds the triangles it was given, each once. Sizes just over
// the size from which the split runs on the pool, and well over it (split
// there at two levels), with keys all different, from a few values, and
// all one value.
TEST(OccluderBvh, HalvesSplitOnThePoolHoldTheSmallerAndTheLargerKeys) {
  std::mt19937_64 rng(20270103);
  std::uniform_real_distribution<double> along(0.0, 1000.0), across(0.0, 1.0), depth(0.0, 10.0);
  std::uniform_int_distribution<int> few(0, 6);
  const auto key = [](const OccluderTriangle& t) { return t.min.x + t.max.x; };
  for (const std::size_t n : {std::size_t{131073}, std::size_t{600001}}) {
    for (const int keys : {0, 1, 2}) {  // all different, a few values, one value
      SCOPED_TRACE(testing::Message() << n << " " << keys);
      OccluderList tris;
      tris.reserve(n);
      while (tris.size() < n) {
        const double u = keys == 0 ? along(rng) : keys == 1 ? 150.0 * few(rng) : 500.0;
        const Point2 a{u, across(rng)};
        tris.push_back(make_occluder(a, {a.x + 0.5, a.y}, {a.x, a.y + 0.5}, depth(rng), depth(rng), depth(rng)));
      }
      std::vector<std::array<double, 4>> given;
      for (const OccluderTriangle& t : tris) given.push_back({t.a.x, t.a.y, t.depth_a, t.depth_b});
      const OccluderBvh bvh = make_occluder_bvh(tris);
      std::vector<std::array<double, 4>> held;
      for (const OccluderTriangle& t : bvh.triangles) held.push_back({t.a.x, t.a.y, t.depth_a, t.depth_b});
      std::sort(given.begin(), given.end());
      std::sort(held.begin(), held.end());
      EXPECT_EQ(held, given);
      // Every node of at least 4096 triangles: the left half's keys are at
      // most the right half's. Children follow their parent, so the sizes
      // of the subtrees are found from the last node back.
      std::vector<std::size_t> size(bvh.nodes.size(), 0);
      for (std::size_t i = bvh.nodes.size(); i-- > 0;) {
        const OccluderBvhNode& node = bvh.nodes[i];
        size[i] = node.count != 0 ? node.count : size.at(node.left) + size.at(node.right);
      }
      ASSERT_EQ(size[0], n);
      for (std::size_t i = 0; i < bvh.nodes.size(); ++i) {
        const OccluderBvhNode& node = bvh.nodes[i];
        if (node.count != 0 || size[i] < 4096) continue;
        const OccluderBvhNode& l = bvh.nodes.at(node.left);
        const OccluderBvhNode& r = bvh.nodes.at(node.right);
        ASSERT_EQ(size[node.left], size[i] / 2);
        double left_most = -kInf, right_least = kInf;
        for (std::size_t k = l.start; k < l.start + size[node.left]; ++k)
          left_most = std::max(left_most, key(bvh.triangles[k]));
        for (std::size_t k = r.start; k < r.start + size[node.right]; ++k)
          right_least = std::min(right_least, key(bvh.triangles[k]));
        EXPECT_LE(left_most, right_least) << i;
      }
    }
  }
}

// The walk leaves out the nodes whose triangles all lie behind a point: on
// scenes where that happens most (stacks of triangles seen through one
// another, as the rings of a row of holes seen side-on), on slanted
// triangles, and on depths off the finite numbers, its answers are a plain
// scan's; asked too just over the tolerance behind a triangle's nearest
// corner and edges, where the weights meet their slack.
TEST(OcclusionTest, LeavingOutWhatLiesBehindChangesNoAnswer) {
  std::mt19937_64 rng(20270102);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  struct Corner {
    Point2 at;
    double depth;
  };
  using Triangle = std::array<Corner, 3>;
  struct Soup {
    const char* name;
    std::vector<Triangle> triangles;
  };
  std::vector<Soup> soups;
  {
    Soup stack{"a stack of 40 rows seen through one another", {}};
    for (int row = 0; row < 40; ++row)
      for (int k = 0; k < 12; ++k) {
        const double d = 10.0 * row;
        stack.triangles.push_back({{{{0.5 * k, 0}, d + 2}, {{0.5 * k + 0.5, 0}, d}, {{0.5 * k, 1}, d + 1}}});
      }
    soups.push_back(std::move(stack));
  }
  {
    Soup slanted{"slanted triangles spanning large depths", {}};
    for (int k = 0; k < 200; ++k)
      slanted.triangles.push_back({{{{10 * unit(rng), 10 * unit(rng)}, 1e6 * unit(rng)},
                                    {{10 * unit(rng), 10 * unit(rng)}, -1e6 * unit(rng)},
                                    {{10 * unit(rng), 10 * unit(rng)}, 1e3 * unit(rng)}}});
    soups.push_back(std::move(slanted));
  }
  {
    Soup odd{"depths off the finite numbers among ordinary ones", {}};
    const double depths[] = {kInf, -kInf, kNaN, 5.0};
    for (int k = 0; k < 120; ++k)
      odd.triangles.push_back({{{{unit(rng), unit(rng)}, depths[k % 4]},
                                {{unit(rng) + 1, unit(rng)}, depths[(k / 4) % 4]},
                                {{unit(rng), unit(rng) + 1}, 5.0 * unit(rng)}}});
    soups.push_back(std::move(odd));
  }
  for (Soup& soup : soups) {
    std::erase_if(soup.triangles, [](const Triangle& t) {
      const Point2 a = t[0].at, b = t[1].at, c = t[2].at;
      return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x) == 0.0;
    });
    OccluderList occluders;
    for (const Triangle& t : soup.triangles)
      occluders.push_back(make_occluder(t[0].at, t[1].at, t[2].at, t[0].depth, t[1].depth, t[2].depth));
    const OccluderBvh bvh = make_occluder_bvh(occluders);
    OccluderBvh scan;
    scan.triangles = occluders;
    for (std::size_t i = 0; i < occluders.size(); ++i) scan.order.push_back(i);
    scan.nodes.push_back({{-kInf, -kInf}, {kInf, kInf}, 0, occluders.size(), 0, 0});
    for (const double tol : {0.0, 0.01, 3.0}) {
      const OcclusionTest test{&bvh, tol, nullptr, std::nullopt};
      const OcclusionTest brute{&scan, tol, nullptr, std::nullopt};
      int hidden = 0;
      for (int q = 0; q < 3000; ++q) {
        const Triangle& t = soup.triangles[static_cast<std::size_t>(q) % soup.triangles.size()];
        const std::size_t n =
            t[0].depth <= t[1].depth ? (t[0].depth <= t[2].depth ? 0 : 2) : (t[1].depth <= t[2].depth ? 1 : 2);
        const Corner& near = t[n];
        const Corner& other = t[(n + 1 + static_cast<std::size_t>(q) % 2) % 3];
        const double s = q % 3 == 0 ? 0.0 : 1e-3 * unit(rng);
        const double u = q % 4 == 3 ? 10 * unit(rng) : near.at.x + s * (other.at.x - near.at.x);
        const double v = q % 4 == 3 ? 10 * unit(rng) : near.at.y + s * (other.at.y - near.at.y);
        const double just_over = near.depth + s * (other.depth - near.depth) + tol;
        const double d = q % 4 == 3 ? std::lerp(-50.0, 450.0, unit(rng))
                                    : just_over + std::abs(just_over) * 1e-13 * static_cast<double>(q % 4);
        const bool expected = brute.is_hidden(u, v, d);
        hidden += expected ? 1 : 0;
        ASSERT_EQ(test.is_hidden(u, v, d), expected) << soup.name << ", tol " << tol << ", query " << q;
      }
      EXPECT_GT(hidden, 0) << soup.name;
    }
  }
}

// Random boxes of edges' probes and random occluder boxes: whatever the
// grid's cells, an occluder box that meets an asked box is kept. The rows
// reach the grid's limits: a crowd of short boxes on one line (cells much
// finer than the extent), a strip of no height, and boxes that each span
// the whole extent (listed in so many cells that the grid coarsens).
TEST(AskedCells, KeepEveryOccluderBoxThatMeetsAnAskedBox) {
  std::mt19937_64 rng(20270103);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const auto edge = [](std::vector<Point3> probes) {
    ProbedEdge e;
    e.points = std::move(probes);
    return e;
  };
  struct Case {
    const char* name;
    std::vector<ProbedEdge> edges;
  };
  std::vector<Case> cases;
  {
    Case crowd{"600 short edges stacked on one line", {}};
    for (int k = 0; k < 600; ++k) {
      const double u = 0.01 * (k % 60);
      crowd.edges.push_back(edge({{u, 0, 0}, {u + 0.004, 0, 0.001 * (k / 60)}, {u + 0.008, 0, 0}}));
    }
    cases.push_back(std::move(crowd));
  }
  {
    Case strip{"a strip of no height", {}};
    for (int k = 0; k < 50; ++k) strip.edges.push_back(edge({{2.0 * k, 0, 3}, {2.0 * k + 1, 0, 3}}));
    cases.push_back(std::move(strip));
  }
  {
    Case wide{"edges each spanning the whole extent", {}};
    for (int k = 0; k < 300; ++k)
      wide.edges.push_back(edge({{0, 0, 100 * unit(rng)}, {100, 0, 100 * unit(rng)}, {100 * unit(rng), 0, 100}}));
    cases.push_back(std::move(wide));
  }
  const Vector3 x{1, 0, 0}, y{0, 0, 1};
  for (const Case& c : cases) {
    const AskedCells asked = asked_cells(c.edges, x, y);
    ASSERT_FALSE(asked.boxes.empty()) << c.name;
    EXPECT_LE(asked.listed.size(), 64 * asked.boxes.size()) << c.name;
    EXPECT_LE(asked.nu, 8192u) << c.name;
    EXPECT_LE(asked.nv, 8192u) << c.name;
    const double span_u = asked.max.x - asked.min.x, span_v = asked.max.y - asked.min.y;
    for (int q = 0; q < 4000; ++q) {
      const Point2 lo{asked.min.x - 0.1 * span_u + 1.2 * span_u * unit(rng),
                      asked.min.y - 0.1 * span_v + 1.2 * span_v * unit(rng)};
      const double size = q % 2 == 0 ? 1e-3 : 0.05 * unit(rng) * (span_u + span_v);
      const Point2 hi{lo.x + size * unit(rng), lo.y + size * unit(rng)};
      bool meets = false;
      for (const AskedCells::Box& b : asked.boxes)
        meets = meets || !(b.max.x < lo.x || b.min.x > hi.x || b.max.y < lo.y || b.min.y > hi.y);
      if (meets) {
        ASSERT_TRUE(asked.may_ask_within(lo, hi)) << c.name << ", query " << q;
      }
    }
  }
}

// The asked boxes of several edges, of every length up to a few boxes and
// none: in edge order, each holding the probes from the end of the one
// before it on its edge (the first, its edge's first probe alone) to every
// fourth probe and the last; a probe off the finite numbers in any edge
// makes every occluder kept.
TEST(AskedCells, BoxesListEachEdgesProbesInEdgeOrder) {
  const Vector3 x{1, 0, 0}, y{0, 0, 1};
  std::vector<ProbedEdge> edges;
  std::vector<std::pair<Point2, Point2>> want;
  for (const std::size_t n : {1, 0, 2, 4, 5, 6, 9, 3}) {
    ProbedEdge e;
    std::vector<Point3> probes;
    // A zigzag, so that each box's corners come from different probes.
    for (std::size_t i = 0; i < n; ++i)
      probes.push_back({static_cast<double>(edges.size()) * 10 + static_cast<double>(i), 0, (i % 2 == 0 ? 1.0 : -1.0) * static_cast<double>(i)});
    std::size_t from = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (i % 4 != 0 && i + 1 != n) continue;
      Point2 lo{kInf, kInf}, hi{-kInf, -kInf};
      for (std::size_t j = from; j <= i; ++j) {
        lo = {std::min(lo.x, probes[j].x), std::min(lo.y, probes[j].z)};
        hi = {std::max(hi.x, probes[j].x), std::max(hi.y, probes[j].z)};
      }
      want.push_back({lo, hi});
      from = i;
    }
    e.points = std::move(probes);
    edges.push_back(std::move(e));
  }
  const AskedCells asked = asked_cells(edges, x, y);
  ASSERT_FALSE(asked.everywhere);
  ASSERT_EQ(asked.boxes.size(), want.size());
  for (std::size_t k = 0; k < want.size(); ++k) {
    const AskedCells::Box& b = asked.boxes[k];
    // Grown by the margin for rounding alone.
    EXPECT_NEAR(b.min.x, want[k].first.x, 1e-6) << k;
    EXPECT_NEAR(b.min.y, want[k].first.y, 1e-6) << k;
    EXPECT_NEAR(b.max.x, want[k].second.x, 1e-6) << k;
    EXPECT_NEAR(b.max.y, want[k].second.y, 1e-6) << k;
    EXPECT_LE(b.min.x, want[k].first.x) << k;
    EXPECT_GE(b.max.y, want[k].second.y) << k;
  }
  for (const double off : {kNaN, kInf}) {
    std::vector<ProbedEdge> odd = edges;
    std::vector<Point3> probes = odd.back().points.items();
    probes[1].z = off;
    odd.back().points = std::move(probes);
    const AskedCells everywhere = asked_cells(odd, x, y);
    EXPECT_TRUE(everywhere.everywhere) << off;
    EXPECT_TRUE(everywhere.boxes.empty()) << off;
  }
}

// Rings of a row of holes seen side-on lie on one another to rounding: each
// copy within the margin of the first stands in the boxes once, and the
// boxes still hold every copy's probe segments grown by the margin (a copy
// that pokes out of the first is not dropped). A copy farther off, and one
// with other probes, keep boxes of their own. Rows of 2 to 9 copies, in
// both orders of the one that pokes out.
TEST(AskedCells, EdgesLyingOnOneAnotherStandOnceAndStayHeld) {
  const Vector3 x{1, 0, 0}, y{0, 0, 1};
  constexpr double kPi = 3.14159265358979323846;
  // A ring in the view plane at depth `depth`, its radius off by dr.
  const auto ring = [&](double depth, double dr, int n) {
    std::vector<Point3> probes;
    for (int i = 0; i <= n; ++i) {
      const double a = 2 * kPi * i / n;
      probes.push_back({5 + (1 + dr) * std::cos(a), depth, 5 + (1 + dr) * std::sin(a)});
    }
    ProbedEdge e;
    e.points = std::move(probes);
    return e;
  };
  for (const int copies : {2, 3, 9}) {
    for (const bool out_first : {false, true}) {
      // Below the margin, which grows with the largest |x|+|y|+|z|.
      const double below = (11.0 + copies) * kAskedMarginPerMagnitude;
      std::vector<ProbedEdge> edges;
      for (int k = 0; k < copies; ++k) {
        const double dr = (k % 2 == (out_first ? 0 : 1) ? 0.45 : -0.45) * below;
        edges.push_back(ring(1.0 + k, dr, 32));
      }
      const std::size_t one = asked_cells(std::span(edges).first(1), x, y).boxes.size();
      edges.push_back(ring(0.5, 10 * below, 32));  // off by more than the margin
      edges.push_back(ring(0.7, 0.0, 36));         // other probes
      // The largest lies at 45°, the end of a box of each ring.
      double magnitude = 0.0;
      for (const ProbedEdge& e : edges)
        for (const Point3& p : e.probe_points()) magnitude = std::max(magnitude, std::abs(p.x) + std::abs(p.y) + std::abs(p.z));
      const double q = magnitude * kAskedMarginPerMagnitude;
      const std::size_t other = asked_cells(std::span(edges).last(1), x, y).boxes.size();
      const AskedCells asked = asked_cells(edges, x, y);
      const std::string name = std::to_string(copies) + (out_first ? " copies, first pokes out" : " copies");
      ASSERT_FALSE(asked.everywhere) << name;
      EXPECT_EQ(asked.boxes.size(), 2 * one + other) << name;
      for (std::size_t k = 0; k < edges.size(); ++k) {
        const std::vector<Point3>& p = edges[k].probe_points();
        for (std::size_t i = 0; i + 1 < p.size(); ++i) {
          const Point2 lo{std::min(p[i].x, p[i + 1].x) - q, std::min(p[i].z, p[i + 1].z) - q};
          const Point2 hi{std::max(p[i].x, p[i + 1].x) + q, std::max(p[i].z, p[i + 1].z) + q};
          const bool held = std::ranges::any_of(asked.boxes, [&](const AskedCells::Box& b) {
            return b.min.x <= lo.x && b.min.y <= lo.y && b.max.x >= hi.x && b.max.y >= hi.y;
          });
          EXPECT_TRUE(held) << name << ", edge " << k << ", segment " << i;
        }
      }
    }
  }
}

TEST(EdgePieceOrder, VisibleThenByClassThenNearerByTotalOrder) {
  std::vector<ProbedEdge> edges(6);
  edges[0].edge_class = EdgeClass::Tangent;
  edges[1].edge_class = EdgeClass::Sharp;
  edges[1].mean_depth = 3;
  edges[2].edge_class = EdgeClass::Silhouette;
  edges[3].mean_depth = 0.0;
  edges[4].mean_depth = -0.0;
  edges[5].mean_depth = -std::numeric_limits<double>::quiet_NaN();
  const auto piece = [](std::size_t edge, bool visible) { return EdgePiece{{}, edge, visible}; };
  std::vector<EdgePiece> pieces = {piece(1, false), piece(0, true), piece(2, true), piece(1, true),
                                   piece(3, true), piece(4, true), piece(5, true), piece(3, true)};
  std::stable_sort(pieces.begin(), pieces.end(),
                   [&](const EdgePiece& a, const EdgePiece& b) { return edge_piece_order(a, b, edges) < 0; });
  // Sharp visible: −NaN, −0.0, +0.0 (two pieces, in their order), 3; then silhouette, tangent, hidden.
  const std::size_t want[] = {5, 4, 3, 3, 1, 2, 0, 1};
  for (std::size_t k = 0; k < pieces.size(); ++k) EXPECT_EQ(pieces[k].edge, want[k]) << k;
  EXPECT_FALSE(pieces.back().visible);

  edges[3].mean_depth = std::numeric_limits<double>::quiet_NaN();
  edges[4].mean_depth = kInf;
  EXPECT_TRUE(edge_piece_order(piece(4, true), piece(3, true), edges) < 0);  // +inf before +NaN
}

}  // namespace
}  // namespace vantorel::core::drawing::projection
