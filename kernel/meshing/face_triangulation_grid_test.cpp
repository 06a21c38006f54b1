#include "kernel/meshing/face_triangulation_grid.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "kernel/meshing/face_triangulation.hpp"
#include "kernel/meshing/mesh_trace.hpp"
#include "kernel/meshing/testing/meshing_test_support.hpp"

namespace vantorel::kernel::meshing {
namespace {

using testing::kPi;

mesh::BoundaryLoop uv_loop(const std::vector<Point2>& points) {
  mesh::BoundaryLoop loop;
  for (const Point2& p : points) loop.push_back({p.x, p.y, p.x, p.y, 0.0});
  return loop;
}

// The rectangle [0, 4] × [1, 3] with `per_side` pieces on its sides (bottom,
// right, top, left), unevenly spaced, starting `shift` points after the
// lower left corner.
mesh::BoundaryLoop rectangle_loop(const std::array<int, 4>& per_side, int shift = 0) {
  const std::array<Point2, 4> corners{Point2(0, 1), Point2(4, 1), Point2(4, 3), Point2(0, 3)};
  std::vector<Point2> points;
  for (int s = 0; s < 4; ++s) {
    const Point2 a = corners[s], b = corners[(s + 1) % 4];
    for (int k = 0; k < per_side[s]; ++k) {
      const double t = std::pow(static_cast<double>(k) / per_side[s], 1.3);
      points.emplace_back(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t);
    }
  }
  std::rotate(points.begin(), points.begin() + shift, points.end());
  return uv_loop(points);
}

// Whether the triangles tile the loop's region exactly once with the loop
// as their border: each counter-clockwise with positive area, their areas
// summing to the region's, every directed edge used once, and every edge without a
// partner a piece of the loop run counter-clockwise (through the side
// points that split it, in their order).
void expect_tiles(const DirectTriangulation& grid, double expected_area) {
  double area = 0.0;
  std::map<std::pair<std::uint32_t, std::uint32_t>, int> edges;
  for (const auto& t : grid.triangles) {
    const PlanePoint a = grid.uv[t[0]], b = grid.uv[t[1]], c = grid.uv[t[2]];
    const double doubled = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    ASSERT_GT(doubled, 0.0);
    area += 0.5 * doubled;
    for (int k = 0; k < 3; ++k) ++edges[{t[k], t[(k + 1) % 3]}];
  }
  EXPECT_NEAR(area, expected_area, 1e-12);
  // The border walked: each loop point, then the side points on its piece.
  const std::size_t nb = grid.boundary.size();
  std::vector<std::uint32_t> walk;
  for (std::uint32_t k = 0; k < nb; ++k) {
    walk.push_back(k);
    for (std::size_t s = 0; s < grid.side_points.size(); ++s)
      if (grid.side_points[s].from == k) {
        EXPECT_EQ(grid.side_points[s].to, (k + 1) % nb);
        walk.push_back(static_cast<std::uint32_t>(nb + s));
      }
  }
  std::map<std::uint32_t, std::uint32_t> next;
  for (std::size_t k = 0; k < walk.size(); ++k) next[walk[k]] = walk[(k + 1) % walk.size()];
  std::size_t border = 0;
  for (const auto& [edge, count] : edges) {
    ASSERT_EQ(count, 1);
    if (edges.contains({edge.second, edge.first})) continue;
    ++border;
    ASSERT_TRUE(next.contains(edge.first));
    EXPECT_EQ(edge.second, next[edge.first]);
  }
  EXPECT_EQ(border, walk.size());
}

TEST(RectangleGrid, TilesTheBoxForEveryGridAndSideDivision) {
  struct Case {
    const char* name;
    mesh::BoundaryLoop loop;
    std::vector<double> u, v;
  };
  const std::vector<double> one_u{1.5}, one_v{2.2}, many_u{0.01, 0.5, 1.7, 2.0, 3.99},
      many_v{1.1, 1.5, 2.9};
  std::vector<double> fine_u;
  for (int k = 1; k < 64; ++k) fine_u.push_back(4.0 * k / 64.0);
  mesh::BoundaryLoop repeated = rectangle_loop({3, 2, 5, 1});
  repeated.insert(repeated.begin() + 2, repeated[2]);
  repeated.push_back(repeated.front());
  // Points projected onto the surface: a few ulps off their sides and
  // corners, as a cylinder quarter's loop comes.
  mesh::BoundaryLoop noisy = rectangle_loop({6, 3, 6, 2}, 2);
  for (std::size_t k = 0; k < noisy.size(); k += 2) {
    mesh::BoundaryPoint& p = noisy[k];
    p.u = std::nextafter(std::nextafter(p.u, 9.0), 9.0);
    if (p.v == 3.0) p.v = std::nextafter(p.v, 0.0);
  }
  const Case cases[] = {
      {"points a few ulps off their sides", noisy, many_u, many_v},
      {"corners only, one node", rectangle_loop({1, 1, 1, 1}), one_u, one_v},
      {"corners only, grid", rectangle_loop({1, 1, 1, 1}), many_u, many_v},
      {"dense sides, one column", rectangle_loop({40, 3, 17, 2}), one_u, many_v},
      {"dense sides, one row", rectangle_loop({40, 3, 17, 2}), many_u, one_v},
      {"dense pole side, fine columns", rectangle_loop({7, 1, 90, 1}), fine_u, many_v},
      {"starting mid-side", rectangle_loop({5, 4, 3, 6}, 7), many_u, many_v},
      {"repeated and closing points", repeated, many_u, one_v},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const mesh::PolyBoundary loops({c.loop});
    const std::optional<RectangleSides> sides = rectangle_sides(loops);
    ASSERT_TRUE(sides.has_value());
    const std::optional<DirectTriangulation> grid = rectangle_grid(*sides, c.u, c.v);
    ASSERT_TRUE(grid.has_value());
    EXPECT_EQ(grid->uv.size(), sides->points.size() + c.u.size() * c.v.size());
    const Point2 lo = loops.uv_min(), hi = loops.uv_max();
    expect_tiles(*grid, (hi.x - lo.x) * (hi.y - lo.y));
  }
}

// Side pieces marked for splitting get a vertex on every grid line they
// span, on the side in (u, v); centred grids split every piece so and fan
// each of the (nc + 1) × (nr + 1) cells between the sides and the grid
// lines about its centre. Either way the triangles tile the box once with
// the loop, through its side points, as their border.
TEST(RectangleGrid, SidePointsAndCentredCellsTileTheBox) {
  const std::vector<double> many_u{0.01, 0.5, 1.7, 2.0, 3.99}, many_v{1.1, 1.5, 2.9}, one_v{2.2};
  const struct {
    const char* name;
    mesh::BoundaryLoop loop;
    std::vector<double> v;
    bool centred;
  } cases[] = {
      {"corners only", rectangle_loop({1, 1, 1, 1}), many_v, false},
      {"dense sides", rectangle_loop({40, 3, 17, 2}), many_v, false},
      {"starting mid-side", rectangle_loop({5, 4, 3, 6}, 7), one_v, false},
      {"corners only, centred", rectangle_loop({1, 1, 1, 1}), many_v, true},
      {"dense sides, centred", rectangle_loop({40, 3, 17, 2}), many_v, true},
      {"starting mid-side, one row, centred", rectangle_loop({5, 4, 3, 6}, 7), one_v, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const mesh::PolyBoundary loops({c.loop});
    const std::optional<RectangleSides> sides = rectangle_sides(loops);
    ASSERT_TRUE(sides.has_value());
    // Every other piece of every side marked (ignored when centred).
    SideSplits splits;
    std::size_t expected_side_points = 0;
    for (int side = 0; side < 4; ++side)
      for (std::size_t k = 0; k + 1 < sides->side[side].size(); ++k) {
        splits[side].push_back(k % 2 == 0);
        const auto [first, last] = spanned_grid_lines(*sides, side, k, many_u, c.v);
        if (c.centred || k % 2 == 0) expected_side_points += last - first;
      }
    const std::optional<DirectTriangulation> grid =
        rectangle_grid(*sides, many_u, c.v, &splits, c.centred);
    ASSERT_TRUE(grid.has_value());
    EXPECT_EQ(grid->side_points.size(), expected_side_points);
    const std::size_t centres = c.centred ? (many_u.size() + 1) * (c.v.size() + 1) : 0;
    EXPECT_EQ(grid->cell_centres, centres);
    EXPECT_EQ(grid->uv.size(),
              sides->points.size() + expected_side_points + many_u.size() * c.v.size() + centres);
    // A side point lies on its side where a grid line crosses it.
    for (std::size_t s = 0; s < grid->side_points.size(); ++s) {
      const PlanePoint p = grid->uv[sides->points.size() + s];
      const bool on_u_line = std::find(many_u.begin(), many_u.end(), p.x) != many_u.end();
      const bool on_v_line = std::find(c.v.begin(), c.v.end(), p.y) != c.v.end();
      EXPECT_TRUE((on_u_line && (p.y == 1.0 || p.y == 3.0)) ||
                  (on_v_line && (p.x == 0.0 || p.x == 4.0)))
          << p.x << " " << p.y;
    }
    expect_tiles(*grid, 8.0);
    if (c.centred) {
      EXPECT_GE(grid->triangles.size(), 4 * centres);
    }
  }
}

// The grid lines spanned between a side's consecutive points, found in one
// walk along the side, are those a bisection finds for each two, on grids
// that put lines between the points, on them (a line through a point is
// not spanned) and none at all across a side.
TEST(RectangleGrid, SideSpansWalkedAlongTheSideAreThoseBisected) {
  const struct {
    const char* name;
    mesh::BoundaryLoop loop;
  } loops[] = {
      {"corners only", rectangle_loop({1, 1, 1, 1})},
      {"dense sides", rectangle_loop({40, 3, 17, 2})},
      {"starting mid-side", rectangle_loop({5, 4, 3, 6}, 7)},
  };
  for (const auto& c : loops) {
    SCOPED_TRACE(c.name);
    const std::optional<RectangleSides> sides = rectangle_sides(mesh::PolyBoundary({c.loop}));
    ASSERT_TRUE(sides.has_value());
    // Lines on every other loop point's coordinates, and between.
    std::vector<double> on_u, on_v;
    for (std::size_t k = 0; k < sides->uv.size(); k += 2) {
      on_u.push_back(sides->uv[k].x);
      on_v.push_back(sides->uv[k].y);
    }
    const auto grid = [](std::vector<double> values, double lo, double hi) {
      const std::size_t n = values.size();
      for (std::size_t k = 0; k < n; ++k) values.push_back(values[k] * 0.5 + 0.3);
      std::sort(values.begin(), values.end());
      values.erase(std::unique(values.begin(), values.end()), values.end());
      std::erase_if(values, [&](double x) { return !(x > lo && x < hi); });
      return values;
    };
    const std::vector<std::vector<double>> us{grid(on_u, 0.0, 4.0), {0.01, 1.7, 3.99}, {2.0}, {}};
    const std::vector<std::vector<double>> vs{grid(on_v, 1.0, 3.0), {1.1, 1.5, 2.9}, {}};
    for (const std::vector<double>& u : us)
      for (const std::vector<double>& v : vs)
        for (int side = kBottom; side <= kLeft; ++side) {
          const auto spans = side_spanned_grid_lines(*sides, side, u, v);
          ASSERT_EQ(spans.size(), sides->side[side].size() - 1);
          for (std::size_t k = 0; k < spans.size(); ++k)
            EXPECT_EQ(spans[k], spanned_grid_lines(*sides, side, k, u, v)) << side << " " << k;
        }
  }
}

// A side collapsed into a pole (every point at one place in space) whose
// parameters run past its corner and off the bottom side, as a sphere
// quarter's loops come: the points between the run's ends are dropped and
// the box is that of the points kept.
TEST(RectangleGrid, APoleSideKeepsTheEndsOfItsRunOnly) {
  mesh::BoundaryLoop loop =
      uv_loop({{0, 3e-10}, {0.5, 0}, {1, 0}, {1, 1}, {0.5, 1}, {0, 1}, {0, 2}});
  for (const std::size_t k : {0u, 5u, 6u}) {
    loop[k].x = 9.0;
    loop[k].y = 9.0;
    loop[k].z = 9.0;
  }
  const mesh::PolyBoundary loops({loop});
  const std::optional<RectangleSides> sides = rectangle_sides(loops);
  ASSERT_TRUE(sides.has_value());
  EXPECT_EQ(sides->points, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(sides->box.v_lo, 0.0);
  EXPECT_EQ(sides->box.v_hi, 1.0);
  const std::vector<double> u{0.25, 0.75}, v{0.5};
  const std::optional<DirectTriangulation> grid = rectangle_grid(*sides, u, v);
  ASSERT_TRUE(grid.has_value());
  expect_tiles(*grid, 1.0);
  // The same loop with the spike's point elsewhere in space is no rectangle.
  loop[6].x = 8.0;
  EXPECT_FALSE(rectangle_sides(mesh::PolyBoundary({loop})).has_value());
}

// Loops that are no single counter-clockwise run once around their box
// along its sides never take the grid.
TEST(RectangleGrid, RefusesLoopsThatDoNotRunOnceAroundTheirBox) {
  const auto square = [](bool clockwise) {
    std::vector<Point2> p{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    if (clockwise) std::reverse(p.begin(), p.end());
    return uv_loop(p);
  };
  std::vector<Point2> twice{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const struct {
    const char* name;
    std::vector<mesh::BoundaryLoop> loops;
  } cases[] = {
      {"clockwise", {square(true)}},
      {"with a hole", {square(false), uv_loop({{0.4, 0.4}, {0.4, 0.6}, {0.6, 0.6}, {0.6, 0.4}})}},
      {"cut by a tilted line", {uv_loop({{0, 0}, {1, 0}, {1, 0.7}, {0, 1}})}},
      {"L-shaped", {uv_loop({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}})}},
      {"notch into a side", {uv_loop({{0, 0}, {0.4, 0}, {0.5, 0.1}, {0.6, 0}, {1, 0}, {1, 1}, {0, 1}})}},
      {"back along a side", {uv_loop({{0, 0}, {0.6, 0}, {0.3, 0}, {1, 0}, {1, 1}, {0, 1}})}},
      {"twice around", {uv_loop(twice)}},
      {"a point off its side beyond the margin", {uv_loop({{0, 0}, {0.5, 1e-8}, {1, 0}, {1, 1}, {0, 1}})}},
      {"flat", {uv_loop({{0, 0}, {1, 0}, {2, 0}})}},
      {"two points merged into one corner", {uv_loop({{0, 0}, {1 - 1e-12, 0}, {1, 0}, {1, 1}, {0, 1}})}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(rectangle_sides(mesh::PolyBoundary(c.loops)).has_value());
  }
  EXPECT_TRUE(rectangle_sides(mesh::PolyBoundary({square(false)})).has_value());
}

mesh::BoundaryLoop circle_loop(std::size_t n, double turns = 1.0) {
  std::vector<Point2> points;
  for (std::size_t k = 0; k < n; ++k) {
    const double a = turns * 2.0 * kPi * static_cast<double>(k) / static_cast<double>(n);
    points.emplace_back(1.0 + std::cos(a), -2.0 + std::sin(a));
  }
  return uv_loop(points);
}

TEST(ConvexLoopStrip, TilesConvexLoopsAndRefusesAllOthers) {
  mesh::BoundaryLoop repeated = circle_loop(40);
  repeated.insert(repeated.begin() + 5, repeated[5]);
  repeated.push_back(repeated.front());
  const struct {
    const char* name;
    mesh::BoundaryLoop loop;
    double area;
  } convex[] = {
      {"triangle", uv_loop({{0, 0}, {2, 0}, {0, 1}}), 1.0},
      {"circle", circle_loop(451), 0.5 * 451 * std::sin(2.0 * kPi / 451)},
      {"repeated and closing points", repeated, 0.5 * 40 * std::sin(2.0 * kPi / 40)},
  };
  for (const auto& c : convex) {
    SCOPED_TRACE(c.name);
    const std::optional<DirectTriangulation> strip = convex_loop_strip(mesh::PolyBoundary({c.loop}));
    ASSERT_TRUE(strip.has_value());
    expect_tiles(*strip, c.area);
  }
  std::vector<Point2> pentagram;
  for (int k = 0; k < 5; ++k) {
    const double a = 2.0 * kPi * (2 * k % 5) / 5.0;
    pentagram.emplace_back(std::cos(a), std::sin(a));
  }
  mesh::BoundaryLoop clockwise = circle_loop(30);
  std::reverse(clockwise.begin(), clockwise.end());
  const struct {
    const char* name;
    std::vector<mesh::BoundaryLoop> loops;
  } refused[] = {
      {"clockwise", {clockwise}},
      {"not convex", {uv_loop({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}})}},
      {"points in line", {uv_loop({{0, 0}, {1, 0}, {2, 0}, {2, 2}, {0, 2}})}},
      {"pentagram", {uv_loop(pentagram)}},
      {"twice around", {circle_loop(61, 2.0)}},
      {"with a hole", {circle_loop(30), uv_loop({{1, -2}, {1.1, -2}, {1, -1.9}})}},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(convex_loop_strip(mesh::PolyBoundary(c.loops)).has_value());
  }
}

// A cell is made directly only when every loop piece stays clear of it
// (beyond the margin) and its corners are inside: on the grid 0, 1, …, 10
// both ways, a square loop leaves exactly the cells strictly within it,
// whether its sides run between grid lines, on them, or a hair beside them.
TEST(DirectCells, OnlyCellsClearOfEveryLoopPieceAreDirect) {
  std::vector<double> lines;
  for (int k = 0; k <= 10; ++k) lines.push_back(k);
  struct Case {
    const char* name;
    double lo, hi;             // the square [lo, hi]²
    std::size_t first, last;   // direct cells (i, j) for first ≤ i, j ≤ last
  };
  const Case cases[] = {
      {"between grid lines", 2.5, 7.5, 3, 6},
      {"on grid lines", 2.0, 8.0, 3, 6},
      {"a hair inside grid lines", 2.0 + 1e-12, 8.0 - 1e-12, 3, 6},
      {"a hair outside grid lines", 2.0 - 1e-12, 8.0 + 1e-12, 3, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const mesh::PolyBoundary loops(
        {uv_loop({{c.lo, c.lo}, {5.0, c.lo}, {c.hi, c.lo}, {c.hi, c.hi}, {c.lo, c.hi}})});
    const std::vector<std::uint8_t> inside = loops.contains_grid(lines, lines);
    const DirectCells cells = direct_cells(loops, lines, lines, inside);
    std::size_t expected = 0;
    for (std::size_t i = 0; i < 10; ++i)
      for (std::size_t j = 0; j < 10; ++j) {
        const bool want = i >= c.first && i <= c.last && j >= c.first && j <= c.last;
        expected += want ? 1 : 0;
        EXPECT_EQ(cells.is_direct(i, j), want) << i << " " << j;
        EXPECT_EQ(cells.covers({i + 0.5, j + 0.5}), want) << i << " " << j;
      }
    EXPECT_EQ(cells.count, expected);
    // Nodes of the ring; a node with four direct cells around it is not.
    EXPECT_TRUE(cells.on_ring(c.first, c.first));
    EXPECT_FALSE(cells.on_ring(c.first + 1, c.first + 1));
    // Grid edges beside a direct cell, and edges that are not grid edges.
    const double f = static_cast<double>(c.first);
    EXPECT_TRUE(cells.borders({f, f}, {f, f + 1}));
    EXPECT_TRUE(cells.borders({f + 1, f}, {f, f}));
    EXPECT_FALSE(cells.borders({f - 1, f}, {f - 1, f + 1}));
    EXPECT_FALSE(cells.borders({f, f}, {f, f + 2}));
    EXPECT_FALSE(cells.borders({f, f}, {f + 1, f + 1}));
  }
  // The ring in one pass, on a grid longer in u than in v (so that a
  // transposed index shows), is on_ring node by node.
  const std::vector<double> short_lines{0, 1, 2, 3, 4, 5, 6};
  const mesh::PolyBoundary band({uv_loop({{1.5, 1.5}, {8.5, 1.5}, {8.5, 4.5}, {1.5, 4.5}})});
  const DirectCells wide =
      direct_cells(band, lines, short_lines, band.contains_grid(lines, short_lines));
  ASSERT_GT(wide.count, 0u);
  const std::vector<std::uint8_t> ring = wide.ring_nodes();
  ASSERT_EQ(ring.size(), lines.size() * short_lines.size());
  std::size_t on = 0;
  for (std::size_t i = 0; i < lines.size(); ++i)
    for (std::size_t j = 0; j < short_lines.size(); ++j) {
      EXPECT_EQ(ring[i * short_lines.size() + j] != 0, wide.on_ring(i, j)) << i << " " << j;
      on += ring[i * short_lines.size() + j];
    }
  EXPECT_LT(on, ring.size());
  // A loop with a point off the plane leaves every cell to the triangulation.
  const mesh::PolyBoundary broken({uv_loop({{2, 2}, {8, 2}, {std::nan(""), 5}, {8, 8}, {2, 8}})});
  EXPECT_EQ(direct_cells(broken, lines, lines, std::vector<std::uint8_t>(121, 1)).count, 0u);
}

// The ring of any pattern of direct cells, on grids of every small shape
// (one line, two lines, long and short ways), is on_ring node by node.
TEST(DirectCells, RingNodesAreOnRingForEveryPattern) {
  std::mt19937_64 random(20261229);
  for (std::size_t nu = 1; nu <= 7; ++nu)
    for (std::size_t nv = 1; nv <= 7; ++nv)
      for (int round = 0; round < 20; ++round) {
        DirectCells cells;
        for (std::size_t i = 0; i < nu; ++i) cells.u.push_back(static_cast<double>(i));
        for (std::size_t j = 0; j < nv; ++j) cells.v.push_back(0.5 * static_cast<double>(j));
        cells.direct.resize((nu - 1) * (nv - 1));
        // Mostly direct, so that inner nodes off the ring occur.
        for (std::uint8_t& d : cells.direct) {
          d = random() % 5 != 0 ? 1 : 0;
          cells.count += d;
        }
        const std::vector<std::uint8_t> ring = cells.ring_nodes();
        ASSERT_EQ(ring.size(), nu * nv);
        for (std::size_t i = 0; i < nu; ++i)
          for (std::size_t j = 0; j < nv; ++j)
            ASSERT_EQ(ring[i * nv + j] != 0, cells.on_ring(i, j)) << nu << "x" << nv << " " << i << " " << j;
      }
}

// A point on a grid line or at a node lies in every cell beside it, and
// beyond the outer lines in none: covers agrees with closed containment in
// the direct cells for every half-step point from outside the grid across
// it, nodes and lines included.
TEST(DirectCells, CoversPointsOnGridLinesFromEitherSide) {
  std::vector<double> lines;
  for (int k = 0; k <= 10; ++k) lines.push_back(k);
  const mesh::PolyBoundary loops({uv_loop({{2.5, 2.5}, {7.5, 2.5}, {7.5, 7.5}, {2.5, 7.5}})});
  const DirectCells cells = direct_cells(loops, lines, lines, loops.contains_grid(lines, lines));
  ASSERT_EQ(cells.count, 16u);  // cells 3..6 both ways
  for (int a = -1; a <= 21; ++a)
    for (int b = -1; b <= 21; ++b) {
      const double x = 0.5 * a, y = 0.5 * b;
      bool want = false;
      for (std::size_t i = 0; i < 10; ++i)
        for (std::size_t j = 0; j < 10; ++j)
          if (cells.is_direct(i, j) && lines[i] <= x && x <= lines[i + 1] && lines[j] <= y &&
              y <= lines[j + 1])
            want = true;
      EXPECT_EQ(cells.covers({x, y}), want) << x << " " << y;
    }
}

std::string traced(const std::function<void()>& run) {
  setenv("MT_MESH_TRACE", "", 1);
  ::testing::internal::CaptureStderr();
  run();
  std::string text = ::testing::internal::GetCapturedStderr();
  unsetenv("MT_MESH_TRACE");
  return text;
}

// A cylinder side and a sphere zone between parameter lines, meshed on
// their grids, keep the chord tolerance and the surface's area; a loop
// cut across the box, a mesh with an angle limit (whose refinement works on
// the Delaunay triangulation), a display-style grid and a boolean's decision
// mesh (without the length minimum) take the Delaunay path.
TEST(RectangleGrid, RectangleFacesMeshedOnTheirGridKeepTheChordTolerance) {
  constexpr double kTolerance = 1e-3;
  constexpr traits::GridMarking kMeasuring = traits::GridMarking::kBendingDirection;
  const ModelSurface cylinder = testing::cylinder(2.0, 5.0);
  const ModelSurface sphere = testing::sphere(3.0);
  struct Case {
    const char* name;
    const ModelSurface* surface;
    std::vector<Point2> corners;
    std::size_t per_edge;
    double area;
    std::function<double(const Point3&)> distance;
  };
  const auto off_cylinder = [](const Point3& p) { return std::abs(std::hypot(p.x, p.y) - 2.0); };
  const auto off_sphere = [](const Point3& p) { return std::abs(core::magnitude(p.to_vec()) - 3.0); };
  const Case cases[] = {
      {"cylinder side", &cylinder, {{0, 0}, {1, 0}, {1, 2 * kPi}, {0, 2 * kPi}}, 160,
       2 * kPi * 2 * 5, off_cylinder},
      {"sphere zone", &sphere, {{0.4, 0}, {2.5, 0}, {2.5, 2 * kPi}, {0.4, 2 * kPi}}, 200,
       2 * kPi * 9 * (std::cos(0.4) - std::cos(2.5)), off_sphere},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const mesh::PolyBoundary loops({testing::uv_polygon_loop(*c.surface, c.corners, c.per_edge)});
    mesh::PolygonMesh m;
    const std::string trace = traced(
        [&] { m = triangulate_face(*c.surface, loops, kTolerance, std::nullopt, 1, kMeasuring); });
    EXPECT_NE(trace.find("stage=rectangle_grid"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("stage=cdt_boundary"), std::string::npos);
    EXPECT_EQ(testing::misoriented_triangles(m), 0u);
    // The grid lines keep the tolerance; the two triangles of a cell of a
    // doubly curved surface lie up to 16/9 of it off at their centroids.
    EXPECT_LE(testing::max_centroid_deviation(m, c.distance), 2.0 * kTolerance);
    EXPECT_NEAR(testing::mesh_area(m), c.area, 1e-3 * c.area);
    // Every vertex is used: the mesh tiles the face.
    std::vector<bool> used(m.positions.size(), false);
    for (const auto& t : m.tri_faces)
      for (const auto& corner : t) used[corner.pos] = true;
    EXPECT_EQ(std::count(used.begin(), used.end(), false), 0);

    const std::string with_angle =
        traced([&] { triangulate_face(*c.surface, loops, kTolerance, 0.3, 1, kMeasuring); });
    EXPECT_EQ(with_angle.find("stage=rectangle_grid"), std::string::npos);
    const std::string display_grid =
        traced([&] { triangulate_face(*c.surface, loops, kTolerance, std::nullopt, 1); });
    EXPECT_EQ(display_grid.find("stage=rectangle_grid"), std::string::npos);
    const std::string deciding = traced([&] {
      triangulate_face(*c.surface, loops, kTolerance, std::nullopt, 1,
                       traits::GridMarking::kSlenderBendingDirection, false);
    });
    EXPECT_EQ(deciding.find("stage=rectangle_grid"), std::string::npos);
  }
  const mesh::PolyBoundary tilted({testing::uv_polygon_loop(
      cylinder, {{0, 0}, {1, 0}, {0.8, 2 * kPi}, {0, 2 * kPi}}, 20)});
  const std::string trace = traced(
      [&] { triangulate_face(cylinder, tilted, kTolerance, std::nullopt, 1, kMeasuring); });
  EXPECT_EQ(trace.find("stage=rectangle_grid"), std::string::npos);
  EXPECT_NE(trace.find("stage=cdt_boundary"), std::string::npos);
}

}  // namespace
}  // namespace vantorel::kernel::meshing
