#include "kernel/mesh/poly_boundary.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "kernel/geometry/polygon.hpp"
#include "kernel/geometry/testing/test_support.hpp"

namespace vantorel::kernel::mesh {
namespace {

using core::Point2;

constexpr double kPi = 3.141592653589793;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

BoundaryLoop uv_loop(std::initializer_list<std::pair<double, double>> uvs) {
  BoundaryLoop loop;
  for (const auto& [u, v] : uvs) loop.push_back({u, v, u, v, 0});
  return loop;
}

// n vertices on the circle of radius r about (cu, cv); clockwise when asked.
BoundaryLoop circle(std::size_t n, double r, double cu, double cv, bool clockwise) {
  BoundaryLoop loop;
  for (std::size_t i = 0; i < n; ++i) {
    const double a = (clockwise ? -2.0 : 2.0) * kPi * double(i) / double(n);
    loop.push_back({cu + r * std::cos(a), cv + r * std::sin(a), 0, 0, 0});
  }
  return loop;
}

TEST(PolyBoundaryContains, SquareWithAHole) {
  const BoundaryLoop outer = uv_loop({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  const BoundaryLoop hole = uv_loop({{0.4, 0.4}, {0.4, 0.6}, {0.6, 0.6}, {0.6, 0.4}});
  const PolyBoundary square({outer});
  const PolyBoundary holed({outer, hole});
  struct Case {
    double u, v;
    bool in_square, in_holed;
  };
  const Case cases[] = {
      {0.5, 0.5, true, false},   // centre: in the hole
      {0.2, 0.8, true, true},    //
      {0.5, 0.45, true, false},  // in the hole, off centre
      {1.5, 0.5, false, false},  // beyond the box
      {0.5, 0.0, false, false},  // on the outer loop, away from its vertices
      {0.0, 0.3, false, false},  //
      {0.4, 0.5, true, false},   // on the hole's edge
      {kNaN, 0.5, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(square.contains(c.u, c.v), c.in_square) << c.u << ", " << c.v;
    EXPECT_EQ(holed.contains(c.u, c.v), c.in_holed) << c.u << ", " << c.v;
  }
}

TEST(PolyBoundaryContains, RecordWithoutLoopsContainsNothing) {
  const PolyBoundary empty({});
  EXPECT_EQ(empty.uv_min().x, std::numeric_limits<double>::infinity());
  EXPECT_EQ(empty.uv_max().y, -std::numeric_limits<double>::infinity());
  EXPECT_FALSE(empty.contains(0, 0));
  // A loop of only NaN passes the box test with NaN and still holds nothing.
  EXPECT_FALSE(PolyBoundary({uv_loop({{kNaN, kNaN}, {kNaN, kNaN}})}).contains(kNaN, kNaN));
}

// Many chunks, most skipped by the slab test for any one ray: the answers
// must be those of the annulus between the two circles.
TEST(PolyBoundaryContains, ChunkedAnnulusAgreesWithTheGeometry) {
  const PolyBoundary annulus({circle(200, 1.0, 3, -2, false), circle(90, 0.4, 3, -2, true)});
  geometry::testing::Lcg random(7);
  int inside = 0;
  for (int i = 0; i < 2000; ++i) {
    const double u = random.uniform(1.8, 4.2), v = random.uniform(-3.2, -0.8);
    const double r = std::hypot(u - 3, v + 2);
    if (std::abs(r - 1.0) < 1e-3 || std::abs(r - 0.4) < 1e-3) continue;  // chords vs arcs
    const bool expected = r < 1.0 && r > 0.4;
    EXPECT_EQ(annulus.contains(u, v), expected) << u << ", " << v;
    inside += expected;
  }
  EXPECT_GT(inside, 500);
}

TEST(PolyBoundaryContains, SameAnswersFromRacingThreadsAndCopies) {
  const PolyBoundary b({circle(100, 1.0, 0, 0, false)});
  std::vector<int> answers(8, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) answers[t] += b.contains(0.01 * i, 0.013 * i) ? 1 : 0;
    });
  for (auto& th : threads) th.join();
  for (int a : answers) EXPECT_EQ(a, answers[0]);
  EXPECT_GT(answers[0], 0);

  const PolyBoundary copy = b;
  for (int i = 0; i < 50; ++i)
    EXPECT_EQ(copy.contains(0.01 * i, 0.013 * i), b.contains(0.01 * i, 0.013 * i));
  EXPECT_EQ(copy.chunks(), b.chunks());
}

TEST(PolyBoundaryContains, RayDirectionIsTheFixedHashOfThePoint) {
  struct Case {
    double u, v, theta;
  };
  for (const Case& c : {Case{0.25, 0.75, 3.3225159}, Case{0.0, 0.0, 4.1391309}}) {
    const core::Vector2 d = geometry::polygon_test_ray_direction(c.u, c.v);
    EXPECT_NEAR(d.x, std::cos(c.theta), 1e-6);
    EXPECT_NEAR(d.y, std::sin(c.theta), 1e-6);
  }
}

// The grid form answers exactly as contains() does point by point, on grids
// that run along edges, through vertices and just beside them, over loops of
// every orientation, nested holes, an overlapping pair, a loop crossing
// itself and a loop with NaN.
TEST(PolyBoundaryContainsGrid, EqualsThePointTestOnEveryGridPoint) {
  struct Case {
    const char* name;
    std::vector<BoundaryLoop> loops;
  };
  const BoundaryLoop square = uv_loop({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  const BoundaryLoop hole = uv_loop({{0.4, 0.4}, {0.4, 0.6}, {0.6, 0.6}, {0.6, 0.4}});
  const BoundaryLoop star = uv_loop({{0.5, 0}, {0.6, 0.4}, {1, 0.5}, {0.6, 0.6}, {0.5, 1},
                                     {0.4, 0.6}, {0, 0.5}, {0.4, 0.4}, {0.5, 0}});
  // A star-shaped loop of 97 vertices at radii of a fixed pseudo-random run.
  BoundaryLoop jagged;
  std::uint64_t state = 12345;
  for (int i = 0; i < 97; ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    const double r = 0.2 + 0.3 * static_cast<double>(state >> 11) / 9007199254740992.0;
    const double a = 2.0 * kPi * i / 97.0;
    jagged.push_back({0.5 + r * std::cos(a), 0.5 + r * std::sin(a), 0, 0, 0});
  }
  const Case cases[] = {
      {"square", {square}},
      {"jagged star", {jagged}},
      {"square with hole", {square, hole}},
      {"clockwise square", {uv_loop({{0, 0}, {0, 1}, {1, 1}, {1, 0}})}},
      {"star repeating its first vertex", {star}},
      {"annulus of 200 edges", {circle(200, 0.5, 0.5, 0.5, false), circle(150, 0.25, 0.5, 0.5, true)}},
      {"overlapping squares", {square, uv_loop({{0.5, 0.5}, {1.5, 0.5}, {1.5, 1.5}, {0.5, 1.5}})}},
      // Crossing itself: one lobe winds +1, the other −1.
      {"bow tie", {uv_loop({{0, 0}, {1, 1}, {1, 0}, {0, 1}})}},
      {"large coordinates", {circle(64, 300.0, 1000.0, -2000.0, false)}},
      {"a NaN vertex", {uv_loop({{0, 0}, {1, 0}, {kNaN, 0.5}, {1, 1}, {0, 1}})}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PolyBoundary boundary(c.loops);
    const double u0 = boundary.uv_min().x, u1 = boundary.uv_max().x;
    const double v0 = boundary.uv_min().y, v1 = boundary.uv_max().y;
    const double du = std::isfinite(u1 - u0) ? u1 - u0 : 1.0, dv = std::isfinite(v1 - v0) ? v1 - v0 : 1.0;
    const double lo_u = std::isfinite(u0) ? u0 : 0.0, lo_v = std::isfinite(v0) ? v0 : 0.0;
    // An even grid through the vertices of the square-based loops, and
    // lines a hair beside them.
    std::vector<double> us, vs;
    for (int i = -2; i <= 42; ++i) {
      us.push_back(lo_u + du * i / 40.0);
      vs.push_back(lo_v + dv * i / 40.0);
    }
    for (double hair : {1e-7, 2e-6, 1e-5}) {
      us.push_back(lo_u + 0.4 * du + hair);
      vs.push_back(lo_v + 0.6 * dv - hair);
      // Lines beside the box's sides, which only the margin brings near the
      // loop edges running along them.
      for (double side : {lo_u, lo_u + du})
        for (double sign : {-1.0, 1.0}) us.push_back(side + sign * hair);
    }
    us.push_back(kNaN);
    // As given (the hairs out of order), and ascending with values repeated
    // (as a surface's grid comes), which the line walk takes in one sweep.
    std::vector<double> ascending = vs;
    ascending.insert(ascending.end(), {lo_v, lo_v + 0.5 * dv, lo_v + dv, lo_v + 0.6 * dv - 2e-6});
    std::sort(ascending.begin(), ascending.end());
    std::size_t inside = 0, differing = 0;
    for (const std::vector<double>* line : {&vs, &ascending}) {
      const std::vector<std::uint8_t> grid = boundary.contains_grid(us, *line);
      ASSERT_EQ(grid.size(), us.size() * line->size());
      for (std::size_t i = 0; i < us.size(); ++i)
        for (std::size_t j = 0; j < line->size(); ++j) {
          const bool expected = boundary.contains(us[i], (*line)[j]);
          if (grid[i * line->size() + j] != (expected ? 1 : 0)) ++differing;
          inside += expected;
        }
    }
    EXPECT_EQ(differing, 0u);
    // A clockwise loop alone winds −1 about its inside and holds nothing.
    const std::string name = c.name;
    if (name != "a NaN vertex" && name != "clockwise square") {
      EXPECT_GT(inside, 0u);
    }
    // The point-list form on the same pairs, in a scrambled order.
    std::vector<Point2> points;
    for (std::size_t j = 0; j < vs.size(); ++j)
      for (std::size_t i = us.size(); i-- > 0;) points.emplace_back(us[i], vs[j]);
    points.emplace_back(lo_u + 0.5 * du, kNaN);
    const std::vector<std::uint8_t> listed = boundary.contains_points(points);
    ASSERT_EQ(listed.size(), points.size());
    differing = 0;
    for (std::size_t k = 0; k < points.size(); ++k)
      if (listed[k] != (boundary.contains(points[k].x, points[k].y) ? 1 : 0)) ++differing;
    EXPECT_EQ(differing, 0u);
  }
}

// A plate face drilled by a 5 × 4 grid of holes (hundreds of edges, so many
// slabs, with the long outer edges in all of them): scattered points, points
// on and a hair beside every vertex and edge midpoint, and the centroids of
// fans between neighbouring vertices all answer as contains() does.
TEST(PolyBoundaryContainsPoints, EqualsThePointTestOnAPlateWithManyHoles) {
  std::vector<BoundaryLoop> loops{uv_loop({{0, 0}, {100, 0}, {100, 100}, {0, 100}})};
  for (int k = 0; k < 20; ++k)
    loops.push_back(circle(48 + k, 2.0, 10.0 + 20.0 * (k % 5), 12.5 + 25.0 * (k / 5), true));
  const PolyBoundary boundary(loops);
  std::vector<Point2> points;
  std::uint64_t state = 99;
  const auto uniform = [&state] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  };
  for (int i = 0; i < 4000; ++i) {
    const double u = -2.0 + 104.0 * uniform();
    points.emplace_back(u, -2.0 + 104.0 * uniform());
  }
  for (const BoundaryLoop& loop : loops)
    for (std::size_t i = 0; i < loop.size(); ++i) {
      const BoundaryPoint& a = loop[i];
      const BoundaryPoint& b = loop[(i + 1) % loop.size()];
      const double mu = 0.5 * (a.u + b.u), mv = 0.5 * (a.v + b.v);
      for (double hair : {0.0, 1e-7, -1e-7, 3e-6, -3e-6, 1e-4}) {
        points.emplace_back(a.u + hair, a.v - hair);
        points.emplace_back(mu + hair, mv + hair);
      }
      const BoundaryPoint& c = loop[(i + 2) % loop.size()];
      points.emplace_back((a.u + b.u + c.u) / 3.0, (a.v + b.v + c.v) / 3.0);
    }
  const std::vector<std::uint8_t> listed = boundary.contains_points(points);
  ASSERT_EQ(listed.size(), points.size());
  std::size_t differing = 0, inside = 0;
  for (std::size_t k = 0; k < points.size(); ++k) {
    const bool expected = boundary.contains(points[k].x, points[k].y);
    inside += expected;
    if (listed[k] != (expected ? 1 : 0)) ++differing;
  }
  EXPECT_EQ(differing, 0u);
  EXPECT_GT(inside, points.size() / 4);
  EXPECT_LT(inside, points.size());
}

// Over many loops contains() walks a grid of cells along its ray instead of
// testing every chunk; its answers must be the scan's, for points anywhere,
// on and a hair beside the edges (whose answer the ray decides), on faces
// long in one direction, and with a loop that has a NaN vertex (a chunk
// without a finite box, which every ray must still examine).
TEST(PolyBoundaryContains, GridWalkAnswersAsTheScanOfEveryChunk) {
  struct Case {
    const char* name;
    double width, height;
    bool nan_loop;
  };
  const Case cases[] = {{"square plate", 100, 100, false},
                        {"long strip", 1000, 3, false},
                        {"tall strip", 2, 400, false},
                        {"with a NaN vertex", 100, 100, true}};
  for (const Case& c : cases) {
    std::vector<BoundaryLoop> loops{uv_loop({{0, 0}, {c.width, 0}, {c.width, c.height}, {0, c.height}})};
    const double r = 0.2 * std::min(c.width / 10.0, c.height / 4.0);
    for (int k = 0; k < 40; ++k)
      loops.push_back(circle(24 + k % 7, r, c.width * (0.05 + 0.1 * (k % 10)),
                             c.height * (0.125 + 0.25 * (k / 10)), true));
    if (c.nan_loop) {
      loops.push_back(circle(8, 1.0, 50, 50, true));
      loops.back()[3].u = kNaN;
    }
    const PolyBoundary boundary(loops);
    ASSERT_GE(boundary.chunks().size(), 40u) << c.name;
    std::vector<Point2> points;
    std::uint64_t state = 7;
    const auto uniform = [&state] {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      return static_cast<double>(state >> 11) / 9007199254740992.0;
    };
    for (int i = 0; i < 3000; ++i)
      points.emplace_back(-0.01 * c.width + 1.02 * c.width * uniform(),
                          -0.01 * c.height + 1.02 * c.height * uniform());
    for (const BoundaryLoop& loop : loops)
      for (std::size_t i = 0; i < loop.size(); ++i) {
        const BoundaryPoint& a = loop[i];
        const BoundaryPoint& b = loop[(i + 1) % loop.size()];
        for (double f : {0.0, 0.5, 0.999})
          for (double hair : {0.0, 5e-7, -5e-7, 2e-6, -1e-5}) {
            points.emplace_back(a.u + f * (b.u - a.u) + hair, a.v + f * (b.v - a.v) - hair);
          }
      }
    std::size_t differing = 0, inside = 0;
    for (const Point2& p : points) {
      const bool expected = boundary.contains_by_scan(p.x, p.y);
      inside += expected;
      if (boundary.contains(p.x, p.y) != expected) ++differing;
    }
    EXPECT_EQ(differing, 0u) << c.name;
    EXPECT_GT(inside, points.size() / 4) << c.name;
    EXPECT_LT(inside, points.size()) << c.name;
  }
}

TEST(BuildLoopChunks, RunsOfThirtyTwoEdgesWithTheClosingVertex) {
  BoundaryLoop loop;
  for (int i = 0; i < 70; ++i) loop.push_back({double(i), -double(i), 0, 0, 0});
  loop[5].u = kNaN;
  const auto chunks = build_loop_chunks({uv_loop({{0, 0}, {1, 1}}), loop});
  ASSERT_EQ(chunks.size(), 4u);
  EXPECT_EQ(chunks[0], (LoopChunk{0, 0, 1, 1, 0, 0, 2}));
  EXPECT_EQ(chunks[1], (LoopChunk{0, -32, 32, 0, 1, 0, 32}));  // NaN left out
  EXPECT_EQ(chunks[2], (LoopChunk{32, -64, 64, -32, 1, 32, 64}));
  EXPECT_EQ(chunks[3], (LoopChunk{0, -69, 69, 0, 1, 64, 70}));  // includes vertex 0
}

TEST(PolyBoundary, BoxIgnoresNaN) {
  const PolyBoundary b({uv_loop({{1, 2}, {kNaN, 7}, {-3, kNaN}}), uv_loop({{0.5, -1}})});
  EXPECT_EQ(b.uv_min(), core::Point2(-3, -1));
  EXPECT_EQ(b.uv_max(), core::Point2(1, 7));
}

TEST(SurfacePointCache, KeysOnExactBits) {
  SurfacePointCache cache;
  cache.emplace(UvBits::of(0.0, 1.0), core::Point3(1, 2, 3));
  EXPECT_EQ(cache.count(UvBits::of(0.0, 1.0)), 1u);
  EXPECT_EQ(cache.count(UvBits::of(-0.0, 1.0)), 0u);
  EXPECT_EQ(cache.count(UvBits::of(0.0, std::nextafter(1.0, 2.0))), 0u);
}

}  // namespace
}  // namespace vantorel::kernel::mesh
