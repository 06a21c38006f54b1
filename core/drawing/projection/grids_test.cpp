#include "core/drawing/projection/grids.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace vantorel::core::drawing::projection {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(GridCells, FloorWithSaturationAndNaNAtZero) {
  EXPECT_EQ(grid_cell_of(2.5, 1.0), 2);
  EXPECT_EQ(grid_cell_of(-0.5, 1.0), -1);
  EXPECT_EQ(grid_cell_of(kNaN, 1.0), 0);
  EXPECT_EQ(grid_cell_of(1e300, 1e-9), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(grid_cell_of(-kInf, 1.0), std::numeric_limits<std::int64_t>::min());
}

TEST(PointWeldGrid, WeldsWithinTheToleranceAndAppendsEverythingElse) {
  PointWeldGrid grid{1.0, 0.5, {}};
  std::vector<Point2> points = {{99, 99}};  // the caller's list already holds a point
  EXPECT_EQ(grid.weld({0, 0}, points), 1u);
  EXPECT_EQ(grid.weld({0.5, 0}, points), 1u);   // exactly the tolerance away
  EXPECT_EQ(grid.weld({0.51, 0}, points), 2u);  // beyond it
  EXPECT_EQ(grid.weld({kNaN, 0}, points), 3u);  // NaN never welds
  EXPECT_EQ(grid.weld({kNaN, 0}, points), 4u);
  EXPECT_EQ(points.size(), 5u);
}

TEST(PointWeldGrid, ScansCellsFromTheLowestIThenJNotForTheNearestPoint) {
  PointWeldGrid grid{1.0, 0.6, {}};
  std::vector<Point2> points;
  EXPECT_EQ(grid.weld({0.5, 0.5}, points), 0u);  // cell (0, 0)
  EXPECT_EQ(grid.weld({1.5, 0.5}, points), 1u);  // cell (1, 0), 1.0 away
  // 0.55 from the first and 0.45 from the second: the lower cell is scanned first.
  EXPECT_EQ(grid.weld({1.05, 0.5}, points), 0u);
  // Within one cell, insertion order decides.
  PointWeldGrid one{10.0, 0.6, {}};
  std::vector<Point2> same_cell;
  one.weld({1.0, 1.0}, same_cell);
  one.weld({2.0, 1.0}, same_cell);
  EXPECT_EQ(one.weld({1.55, 1.0}, same_cell), 0u);
}

TEST(SegmentGrid, NearAndCoversFollowTheSegmentAndItsEnds) {
  SegmentGrid grid{1.0, {}, {}};
  EXPECT_FALSE(grid.is_near({0, 0}, 1.0));
  EXPECT_FALSE(grid.covers({0, 0}, 1.0));
  grid.insert({0, 0}, {10, 0});
  grid.insert({20, 5}, {20, 5});  // zero length: a point
  struct Case {
    const char* name;
    Point2 p;
    double t;
    bool near, covers;
  };
  const Case cases[] = {
      {"on the segment", {5, 0}, 0.1, true, true},
      {"exactly t beside it", {5, 0.25}, 0.25, true, true},
      {"beyond t", {5, 0.3}, 0.25, false, false},
      {"past the end within t of it", {10.2, 0}, 0.25, true, true},   // 102 %
      {"at 104 % beside the end", {10.4, 0.0}, 0.5, true, true},
      {"at 106 %, within t of the end", {10.6, 0.0}, 0.7, true, false},
      {"at −6 %, within t of the start", {-0.6, 0.0}, 0.7, true, false},
      {"at the zero-length segment", {20.1, 5}, 0.2, true, true},
      {"NaN point", {kNaN, 0}, 1.0, false, false},
      {"NaN tolerance", {5, 0}, kNaN, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(grid.is_near(c.p, c.t), c.near) << c.name;
    EXPECT_EQ(grid.covers(c.p, c.t), c.covers) << c.name;
  }
}

TEST(SegmentGrid, AMidpointInTheGapBetweenTwoCollinearSegmentsIsNotCovered) {
  SegmentGrid grid{1.0, {}, {}};
  grid.insert({0, 0}, {4, 0});
  grid.insert({6, 0}, {10, 0});
  const double t = 0.01;
  // A segment from 3 to 7: both ends on drawn lines, its middle in the gap.
  EXPECT_TRUE(grid.is_near({3, 0}, t));
  EXPECT_TRUE(grid.is_near({7, 0}, t));
  EXPECT_FALSE(grid.covers({5, 0}, t));
}

// Asked point after point along runs that lie on, beside and across runs
// drawn before (as a hole's second ring follows its first), with segments
// added between the questions, a grid answers as a fresh grid of the same
// segments that was never asked anything.
TEST(SegmentGrid, AnswersDoNotDependOnTheQuestionsAskedBefore) {
  const double t = 0.05;
  struct Layout {
    const char* name;
    Point2 offset;  // of the second run from the first
    bool reversed;  // the second run walks the other way
  };
  const Layout layouts[] = {
      {"on the first run", {0, 0}, false},
      {"on it, walked the other way", {0, 0}, true},
      {"just within t beside it", {0, 0.049}, false},
      {"just beyond t beside it", {0, 0.051}, true},
      {"shifted along it by half a segment", {0.02, 0}, false},
  };
  const auto ring = [](int k, int n) {
    const double a = 6.283185307179586 * k / n;
    return Point2{2.0 + 1.5 * std::cos(a), 2.0 + 1.5 * std::sin(a)};
  };
  const int n = 120;
  for (const Layout& layout : layouts) {
    for (const double cell : {0.3, 1.0, 7.0}) {
      SegmentGrid grid{cell, {}, {}};
      std::vector<std::pair<Point2, Point2>> drawn;
      const auto add = [&](Point2 p, Point2 q) {
        grid.insert(p, q);
        drawn.emplace_back(p, q);
      };
      for (int k = 0; k < n; ++k) add(ring(k, n), ring(k + 1, n));
      for (int k = 0; k < n; ++k) {
        const int i = layout.reversed ? n - k : k;
        const Point2 p{ring(i, n).x + layout.offset.x, ring(i, n).y + layout.offset.y};
        const Point2 mid{(ring(i, n).x + ring(i + 1, n).x) / 2 + layout.offset.x,
                         (ring(i, n).y + ring(i + 1, n).y) / 2 + layout.offset.y};
        SegmentGrid fresh{cell, {}, {}};
        for (const auto& [a, b] : drawn) fresh.insert(a, b);
        ASSERT_EQ(grid.is_near(p, t), fresh.is_near(p, t)) << layout.name << ", cell " << cell << ", point " << k;
        ASSERT_EQ(grid.covers(mid, t), fresh.covers(mid, t)) << layout.name << ", cell " << cell << ", point " << k;
        // Now and then a segment across the ring lands in the asked cells.
        if (k % 17 == 0) add({p.x - 1, p.y - 1}, {p.x + 1, p.y + 1});
      }
    }
  }
}

// Where one cell lists many segments, stored in turn with those of other
// cells, and questions come between the inserts: the grid answers as a scan
// of every segment stored so far, with and without a table of cells.
TEST(SegmentGrid, CellsListingManySegmentsAnswerAsAScanOfEverySegment) {
  using Stored = std::pair<Point2, Point2>;
  const auto distance_to = [](Point2 p, const Stored& s, bool alongside) -> std::optional<double> {
    const double du = s.second.x - s.first.x, dv = s.second.y - s.first.y;
    const double len2 = du * du + dv * dv;
    double tau = 0.0;
    if (len2 > 0.0) {
      tau = ((p.x - s.first.x) * du + (p.y - s.first.y) * dv) / len2;
      if (alongside && !(-0.05 <= tau && tau <= 1.05)) return std::nullopt;
      tau = std::clamp(tau, 0.0, 1.0);
    }
    const double eu = p.x - (s.first.x + tau * du), ev = p.y - (s.first.y + tau * dv);
    return std::sqrt(eu * eu + ev * ev);
  };
  const auto scan = [&](const std::vector<Stored>& stored, Point2 p, double t, bool alongside) {
    for (const Stored& s : stored)
      if (const auto d = distance_to(p, s, alongside); d && t >= *d) return true;
    return false;
  };
  struct Window {
    const char* name;
    bool held;
    GridCell first;
    std::size_t nu, nv;
  };
  const Window windows[] = {
      {"no table", false, {0, 0}, 0, 0}, {"a table over all", true, {-1, -1}, 6, 6}, {"a table over part", true, {1, 0}, 2, 2}};
  for (const Window& w : windows) {
    SegmentGrid grid{1.0, {}, {}};
    if (w.held) grid.hold_window(w.first, w.nu, w.nv);
    std::vector<Stored> stored;
    const auto add = [&](Point2 p, Point2 q) {
      grid.insert(p, q);
      stored.emplace_back(p, q);
    };
    for (int k = 0; k < 45; ++k) {
      // A stack of short segments in cell (0, 0), one in cell (2, 1) and a
      // step of a long diagonal across cells, in turn.
      add({0.1, 0.05 + 0.02 * k}, {0.9, 0.06 + 0.02 * k});
      add({2.2 + 0.01 * k, 1.5}, {2.3 + 0.01 * k, 1.6});
      add({0.07 * k, 0.07 * k + 0.3}, {0.07 * (k + 1), 0.07 * (k + 1) + 0.3});
      if (k % 9 != 8) continue;
      for (int i = -4; i <= 64; ++i) {
        for (int j = -4; j <= 64; ++j) {
          const Point2 p{0.05 * i + 0.003, 0.05 * j + 0.001};
          for (const double t : {0.004, 0.03}) {
            ASSERT_EQ(grid.is_near(p, t), scan(stored, p, t, false)) << w.name << ", " << k << " at " << p.x << ", " << p.y;
            ASSERT_EQ(grid.covers(p, t), scan(stored, p, t, true)) << w.name << ", " << k << " at " << p.x << ", " << p.y;
          }
        }
      }
    }
  }
}

// Cells held in a table answer as the map does: a window over all the
// segments, over part of them, away from them, at the integer's top (where
// far points' cells saturate), one too large to hold, and one asked after
// the first insert (which stays the map).
TEST(SegmentGrid, AWindowOfCellsChangesNoAnswer) {
  constexpr std::int64_t kTop = std::numeric_limits<std::int64_t>::max();
  struct Window {
    const char* name;
    GridCell first;
    std::size_t nu, nv;
    bool after_insert;
  };
  const Window windows[] = {
      {"over all", {-2, -2}, 12, 12, false},     {"over part", {1, 0}, 3, 2, false},
      {"away from them", {100, 100}, 4, 4, false}, {"at the top", {kTop - 1, kTop - 2}, 2, 3, false},
      {"too large", {0, 0}, 1u << 12, 1u << 12, false}, {"after an insert", {-2, -2}, 12, 12, true},
  };
  std::vector<std::pair<Point2, Point2>> segments;
  for (int k = 0; k < 48; ++k) {
    const double a = 6.283185307179586 * k / 48, b = 6.283185307179586 * (k + 1) / 48;
    segments.push_back({{4 + 3 * std::cos(a), 4 + 3 * std::sin(a)}, {4 + 3 * std::cos(b), 4 + 3 * std::sin(b)}});
  }
  segments.push_back({{-1, 4}, {9, 4}});
  segments.push_back({{1e300, 1e300}, {1e300, 1e300}});
  segments.push_back({{kNaN, 1}, {2, 2}});
  std::vector<Point2> asked = {{1e300, 1e300}, {kNaN, 0}, {-1e300, 4}};
  for (int i = -4; i <= 40; ++i)
    for (int j = -4; j <= 40; ++j) asked.push_back({0.25 * i, 0.25 * j});
  SegmentGrid plain{1.0, {}, {}};
  for (const auto& [p, q] : segments) plain.insert(p, q);
  for (const Window& w : windows) {
    SegmentGrid grid{1.0, {}, {}};
    if (w.after_insert) grid.insert(segments[0].first, segments[0].second);
    grid.hold_window(w.first, w.nu, w.nv);
    for (std::size_t k = w.after_insert ? 1 : 0; k < segments.size(); ++k)
      grid.insert(segments[k].first, segments[k].second);
    for (const Point2& p : asked) {
      for (const double t : {0.05, 0.3}) {
        ASSERT_EQ(grid.is_near(p, t), plain.is_near(p, t)) << w.name << " at " << p.x << ", " << p.y;
        ASSERT_EQ(grid.covers(p, t), plain.covers(p, t)) << w.name << " at " << p.x << ", " << p.y;
      }
    }
  }
}

TEST(SimplifyPolyline, KeepsThePointsThatMatterForTheTolerance) {
  struct Case {
    const char* name;
    std::vector<Point2> in;
    double e;
    std::vector<Point2> out;
  };
  const Case cases[] = {
      {"empty", {}, 1, {}},
      {"one point", {{1, 1}}, 1, {{1, 1}}},
      {"two points", {{0, 0}, {1, 1}}, 1, {{0, 0}, {1, 1}}},
      {"collinear", {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, 0.1, {{0, 0}, {3, 0}}},
      {"exactly e from the chord", {{0, 0}, {1, 0.5}, {2, 0}}, 0.5, {{0, 0}, {2, 0}}},
      {"just over e", {{0, 0}, {1, 0.5}, {2, 0}}, 0.49, {{0, 0}, {1, 0.5}, {2, 0}}},
      {"first of equal maxima survives", {{0, 0}, {1, 1}, {2, 1}, {3, 0}}, 0.9, {{0, 0}, {1, 1}, {3, 0}}},
      // Beyond the chord's end: measured to the end (1 away), not to the line (0).
      {"beyond the chord", {{0, 0}, {3, 0}, {2, 0}}, 0.5, {{0, 0}, {3, 0}, {2, 0}}},
  };
  for (const Case& c : cases) EXPECT_EQ(simplify_polyline(c.in, c.e), c.out) << c.name;
}

TEST(RevolutionSilhouette, TheRadialDirectionAtTheMiddlePointIsAcrossTheSight) {
  const Point3 o{0, 0, 0};
  const Vector3 z{0, 0, 1}, y{0, 1, 0};
  const std::vector<Point3> side = {{10, 0, 0}, {10, 0, 5}, {10, 0, 10}};  // at +X
  const std::vector<Point3> front = {{0, -10, 0}, {0, -10, 10}};          // at −Y
  const std::vector<Point3> on_axis = {{5, 0, 0}, {0, 0, 5}, {5, 0, 9}};
  // The later of two middle points decides: (10, 0, ·).
  const std::vector<Point3> even = {{0, -10, 0}, {10, 0, 0}};
  EXPECT_TRUE(lies_on_revolution_silhouette(side, o, z, y));
  EXPECT_FALSE(lies_on_revolution_silhouette(front, o, z, y));
  EXPECT_FALSE(lies_on_revolution_silhouette(on_axis, o, z, y));
  EXPECT_TRUE(lies_on_revolution_silhouette(even, o, z, y));
  EXPECT_FALSE(lies_on_revolution_silhouette(side, o, z, z));  // axis along the sight
  const Vector3 tilted = normalize(Vector3{0, 1e-6, 1});
  EXPECT_TRUE(std::abs(dot(tilted, z)) > 0.999999999);
  EXPECT_FALSE(lies_on_revolution_silhouette(side, o, z, tilted));
}

}  // namespace
}  // namespace vantorel::core::drawing::projection
