/*
 * Feeds small literal inputs to the unit, layer, move, weld and id helpers and compares whole
 * results with expected values. The tests share no state, as each builds its own drawing, shape
 * list, points or counters. Most expectations are worked out by hand, but the scattered-point weld
 * test derives its own by comparing each pair of points directly, so the grid search is checked
 * against a simpler method.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/exchange/dxf/dxf_routines.hpp"

namespace vantorel::core::exchange {
namespace {

using sketch::Curve2d;
using sketch::Point2;

TEST(DxfUnits, OverrideThenFileThenMillimetres) {
  struct Case {
    std::optional<std::int64_t> insunits;
    std::optional<std::string> override_unit;
    DxfUnits expected;
  };
  // Codes 0, 3 and -4 name no known unit, so file_unit stays empty and, without an override,
  // millimetres apply. With code 1 and " MM " the trimmed, lower-cased override sets the unit,
  // while file_unit still reports "in".
  const Case cases[] = {
      {4, std::nullopt, {"mm", 1, "mm"}},
      {1, " MM ", {"mm", 1, "in"}},
      {1, std::nullopt, {"in", 25.4, "in"}},
      {0, std::nullopt, {"mm", 1, std::nullopt}},
      {3, std::nullopt, {"mm", 1, std::nullopt}},
      {std::nullopt, std::nullopt, {"mm", 1, std::nullopt}},
      {13, std::nullopt, {"um", 0.001, "um"}},
      {std::nullopt, "µm", {"µm", 0.001, std::nullopt}},
      {-4, "yd", {"yd", 914.4, std::nullopt}},
      {7, std::nullopt, {"km", 1000000, "km"}},
  };
  for (const Case& c : cases) {
    std::optional<std::string_view> o;
    // The view borrows the string held in cases, which outlives the call.
    if (c.override_unit) o = *c.override_unit;
    auto r = dxf_units(c.insunits, o);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(r.value(), c.expected);
  }
  EXPECT_EQ(dxf_units(4, "inch").error(), "unknown units 'inch' (use mm, cm, m, in, ft or um)");
  // The accented capital must come back in lower case, which ASCII-only folding would not do.
  EXPECT_EQ(dxf_units(4, "\xC3\x8DNCH").error(), "unknown units '\xC3\xADnch' (use mm, cm, m, in, ft or um)");
  // A blank override still counts as given: it trims to nothing and fails instead of falling back
  // to code 4.
  EXPECT_EQ(dxf_units(4, "   ").error(), "unknown units '' (use mm, cm, m, in, ft or um)");
}

TEST(DxfLayers, SummaryListsDeclaredLayersThenUsedOnesByName) {
  DxfDrawing d;
  // "A" is declared twice. The first row takes both of its entities and removes the tally entry,
  // so the second row shows 0.
  d.layers = {{"0", 7, false, false}, {"Empty", 1, true, false}, {"A", std::nullopt, false, true}, {"A", 2, false, false}};
  for (const char* layer : {"B", "A", "0", "B", "A", "C"}) d.entities.push_back(DxfEntity{DxfPoint{}, layer});
  const std::vector<DxfLayerSummary> expected = {{"0", 1, 7, false, false},
                                                 {"Empty", 0, 1, true, false},
                                                 {"A", 2, std::nullopt, false, true},
                                                 {"A", 0, 2, false, false},
                                                 {"B", 2, std::nullopt, false, false},
                                                 {"C", 1, std::nullopt, false, false}};
  EXPECT_EQ(summarize_layers(d), expected);
}

TEST(DxfShapes, TranslationMovesEveryKindAndNormalisesArcStarts) {
  std::vector<std::pair<DxfShape, bool>> shapes;
  shapes.emplace_back(Curve2d{Curve2d::Line{{0, 0}, {1, 1}}}, true);
  shapes.emplace_back(Curve2d{Curve2d::Arc{1, 4.0, 1.0, {0, 0}}}, false);
  shapes.emplace_back(Curve2d{Curve2d::Ellipse{0.5, 1, {1, 1}, {2, 0}, {0, 1}}}, false);
  shapes.emplace_back(Curve2d{Curve2d::Bezier{{{{0, 0, 1}, {2, 2, 2}}}}}, false);
  shapes.emplace_back(DxfPoint{1, 2}, false);
  shapes.emplace_back(DxfText{"t", 3, 4, 1, 0, DxfTextAlign::kLeft}, false);
  translate_shapes(shapes, 10, -1);
  EXPECT_EQ(std::get<Curve2d::Line>(std::get<Curve2d>(shapes[0].first).kind).end, (Point2{11, 0}));
  EXPECT_TRUE(shapes[0].second);
  const auto& arc = std::get<Curve2d::Arc>(std::get<Curve2d>(shapes[1].first).kind);
  EXPECT_EQ(arc.center, (Point2{10, -1}));
  // atan2 answers within -π to π, so a start angle of 4.0 comes back as 4.0 - 2π, about -2.283.
  // The trip through cosine and sine rounds, hence the tolerance.
  EXPECT_NEAR(arc.start_angle, 4.0 - 2 * std::numbers::pi, 1e-12);
  const auto& e = std::get<Curve2d::Ellipse>(std::get<Curve2d>(shapes[2].first).kind);
  // The axes are vectors from the centre, so only the centre moves.
  EXPECT_EQ(e, (Curve2d::Ellipse{0.5, 1, {11, 0}, {2, 0}, {0, 1}}));
  const auto& chain = std::get<Curve2d::Bezier>(std::get<Curve2d>(shapes[3].first).kind);
  // The control point (2, 2) with weight 2 stands for (1, 1). It moves to (11, 0) and is
  // multiplied by its weight again, giving (22, 0).
  EXPECT_EQ(chain.segments[0][1], (sketch::HomogeneousPoint{22, 0, 2}));
  EXPECT_EQ(std::get<DxfPoint>(shapes[4].first), (DxfPoint{11, 1}));
  EXPECT_EQ(std::get<DxfText>(shapes[5].first).x, 13);
}

TEST(DxfWelding, ClustersTakeThePreferredPositionOrTheirMean) {
  const std::vector<WeldPoint> pts = {{0, 0, false}, {0.05, 0, true}, {0.2, 0, false}};
  // The third point is 0.15 from its nearest neighbour, beyond 0.1, so it stays alone.
  EXPECT_EQ(weld_points(pts, 0.1), (std::vector<Point2>{{0.05, 0}, {0.05, 0}, {0.2, 0}}));
  const std::vector<WeldPoint> plain = {{0, 0, false}, {0.05, 0, false}, {0.2, 0, false}};
  EXPECT_EQ(weld_points(plain, 0.1), (std::vector<Point2>{{0.025, 0}, {0.025, 0}, {0.2, 0}}));
  const std::vector<WeldPoint> chain = {{0, 0, false}, {0.09, 0, false}, {0.18, 0, false}};
  // The outer points are 0.18 apart and join only through the middle one. Adding in index order,
  // as weld_points does, keeps the rounding equal.
  const Point2 mean{(0 + 0.09 + 0.18) / 3, 0};
  EXPECT_EQ(weld_points(chain, 0.1), (std::vector<Point2>{mean, mean, mean}));
  EXPECT_EQ(weld_points(plain, 0), (std::vector<Point2>{{0, 0}, {0.05, 0}, {0.2, 0}}));
  EXPECT_EQ(weld_points(plain, -1), (std::vector<Point2>{{0, 0}, {0.05, 0}, {0.2, 0}}));
}

TEST(DxfWelding, GridMatchesPairwiseClusteringOnScatteredPoints) {
  // A fixed pseudo-random cloud, clustered by brute force for comparison.
  std::vector<WeldPoint> pts;
  // The fixed seed gives the same cloud on every run.
  std::uint64_t s = 12345;
  const auto next = [&] {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(s >> 11) / 9007199254740992.0;
  };
  for (int i = 0; i < 600; ++i) pts.push_back({next() * 3, next() * 3, next() < 0.1});
  pts.push_back({std::nan(""), 0, false});
  // This coordinate is too large for a cell number, so it saturates and exercises the limits of
  // the neighbour sweep.
  pts.push_back({1e300, 1e300, false});
  const double tol = 0.07;
  const std::vector<Point2> got = weld_points(pts, tol);

  std::vector<std::size_t> root(pts.size());
  for (std::size_t i = 0; i < pts.size(); ++i) root[i] = i;
  const auto find = [&](std::size_t i) {
    while (root[i] != i) i = root[i];
    return i;
  };
  for (std::size_t i = 0; i < pts.size(); ++i) {
    for (std::size_t j = i + 1; j < pts.size(); ++j) {
      if (std::hypot(pts[i].x - pts[j].x, pts[i].y - pts[j].y) <= tol) {
        const std::size_t a = find(i), b = find(j);
        // Linking the higher root under the lower keeps parents from forming a cycle, so find
        // ends.
        if (a != b) root[std::max(a, b)] = std::min(a, b);
      }
    }
  }
  // The last two points are left out because NaN differs even from itself, which would fail the i
  // == j comparison.
  for (std::size_t i = 0; i + 2 < pts.size(); ++i) {
    for (std::size_t j = 0; j + 2 < pts.size(); ++j) {
      EXPECT_EQ(find(i) == find(j), got[i] == got[j]) << i << " " << j;
    }
  }
  EXPECT_TRUE(std::isnan(got[pts.size() - 2].x));
  EXPECT_EQ(got.back(), (Point2{1e300, 1e300}));
}

TEST(DxfIds, EachPrefixCountsOnItsOwn) {
  SketchIdCounters counters;
  EXPECT_EQ(next_sketch_id(counters, "l"), "l1");
  EXPECT_EQ(next_sketch_id(counters, "l"), "l2");
  EXPECT_EQ(next_sketch_id(counters, "a"), "a1");
  EXPECT_EQ(next_sketch_id(counters, "ea"), "ea1");
  EXPECT_EQ(next_sketch_id(counters, "l"), "l3");
}

}  // namespace
}  // namespace vantorel::core::exchange
