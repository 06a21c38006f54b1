/*
 * Checks reference splitting, lookup and component paths against one small fixed view. Most cases
 * are table rows that go through `resolve_ref_point`, so splitting, the search by id and the
 * choice of geometry are exercised together. The fixture holds edges with missing centres or radii
 * and a repeated id, which pin down the fallbacks and the search order.
 */
#include "core/drawing/dimensions/references.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace vantorel::core::drawing {
namespace {

// A projected edge as a view's projection holds it.
struct FixtureEdge {
  std::string id;
  std::uint8_t shape;
  PlanePoint a;
  PlanePoint b;
  std::optional<PlanePoint> center;
  std::optional<double> radius;
};

// The id "b0:e7" occurs twice, the second time with ends at (99, 99), so a search that did not
// stop at the first match would show up in the expected numbers.
const std::vector<FixtureEdge>& fixture_view() {
  static const std::vector<FixtureEdge> edges = {
      {"b0:e7", 0, {0, 0}, {10, 4}, {}, {}},
      {"b0:e3", 1, {5, 0}, {5, 0}, PlanePoint{0, 0}, 5.0},
      {"b0:e4", 2, {10, 0}, {0, 10}, PlanePoint{0, 0}, 10.0},
      {"b0:e5", 2, {10, 0}, {0, -10}, PlanePoint{0, 0}, 10.0},  // stored 0° to 270°
      {"b0:e6", 2, {10, 0}, {-10, 0}, PlanePoint{0, 0}, 10.0},  // ends opposite
      {"b0:e8", 3, {0, 0}, {2, 2}, {}, {}},
      {"b0:e9", 4, {3, 3}, {3, 3}, {}, {}},
      {"b0:e10", 1, {1, 2}, {1, 2}, {}, {}},
      {"b0:e11", 2, {1, 0}, {0, 1}, {}, 1.0},  // an arc without centre
      {"b0:e7", 0, {99, 99}, {99, 99}, {}, {}},
      {"s1/pin2.b0:e7", 0, {1, 1}, {2, 3}, {}, {}},
  };
  return edges;
}

TEST(SplitPointSuffix, TakesOnlyAKnownWordAfterTheLastDot) {
  struct Row {
    const char* reference;
    const char* base;
    PointSuffix suffix;
  };
  // The rows cover case (".START" is no suffix), a bare trailing dot, a dot inside a component
  // path, and ".end" alone, which leaves an empty base with a valid suffix.
  const Row rows[] = {
      {"b0:e7", "b0:e7", PointSuffix::kNone},
      {"  b0:e7.start ", "b0:e7", PointSuffix::kStart},
      {"b0:e7.end", "b0:e7", PointSuffix::kEnd},
      {"b0:e7.mid", "b0:e7", PointSuffix::kMid},
      {"b0:e3.center", "b0:e3", PointSuffix::kCenter},
      {"b0:e3.centre", "b0:e3", PointSuffix::kCenter},
      {"b0:e7.START", "b0:e7.START", PointSuffix::kNone},
      {"b0:e7.top", "b0:e7.top", PointSuffix::kNone},
      {"b0:e7.", "b0:e7.", PointSuffix::kNone},
      {"s1/pin2.b0:e7", "s1/pin2.b0:e7", PointSuffix::kNone},
      {"s1/pin2.b0:e7.mid", "s1/pin2.b0:e7", PointSuffix::kMid},
      {"\xE3\x80\x80" "b0:e1.end\t", "b0:e1", PointSuffix::kEnd},  // ideographic space
      {"", "", PointSuffix::kNone},
      {".end", "", PointSuffix::kEnd},
  };
  // The split base is a view into the row's literal, so it stays valid for the comparison.
  for (const auto& row : rows) {
    const SplitReference split = split_point_suffix(row.reference);
    EXPECT_EQ(split.base, row.base) << row.reference;
    EXPECT_EQ(split.suffix, row.suffix) << row.reference;
  }
}

TEST(ResolveRefPoint, GivesPointsSegmentsAndCircles) {
  struct Row {
    const char* reference;
    RefGeometry geometry;
  };
  // "b0:e10" has neither centre nor radius and yields its first point with radius 0; "b0:e11.mid"
  // has no centre and yields the chord's middle, (0.5, 0.5).
  const Row rows[] = {
      {"b0:e7", RefSegment{{0, 0}, {10, 4}}},
      {" b0:e7.start ", RefPoint{{0, 0}}},
      {"b0:e7.end", RefPoint{{10, 4}}},
      {"b0:e7.mid", RefPoint{{5, 2}}},
      {"b0:e3", RefCircle{{0, 0}, 5, true}},
      {"b0:e3.center", RefPoint{{0, 0}}},
      {"b0:e3.centre", RefPoint{{0, 0}}},
      {"b0:e3.mid", RefPoint{{5, 0}}},
      {"b0:e4", RefCircle{{0, 0}, 10, false}},
      {"b0:e8", RefSegment{{0, 0}, {2, 2}}},
      {"b0:e9", RefPoint{{3, 3}}},
      {"b0:e9.end", RefPoint{{3, 3}}},
      {"b0:e10", RefCircle{{1, 2}, 0, true}},
      {"b0:e11.mid", RefPoint{{0.5, 0.5}}},
      {"s1/pin2.b0:e7", RefSegment{{1, 1}, {2, 3}}},
      {"s1/pin2.b0:e7.end", RefPoint{{2, 3}}},
  };
  for (const auto& row : rows) {
    auto r = resolve_ref_point(fixture_view(), row.reference);
    ASSERT_TRUE(r) << row.reference << ": " << r.error();
    // Exact equality works here because the expected values are copies or exact halves; arc
    // middles need a tolerance and have their own test.
    EXPECT_EQ(r.value(), row.geometry) << row.reference;
  }
}

TEST(ResolveRefPoint, MiddleOfAnArcLiesHalfWayTheShorterWay) {
  const struct {
    const char* reference;
    double x;
    double y;
  } rows[] = {
      {"b0:e4.mid", 7.0710678118654755, 7.0710678118654755},
      {"b0:e5.mid", 7.0710678118654755, -7.0710678118654755},  // 0° to 270°: at −45°
      {"b0:e6.mid", 0, 10},                                     // δ = π: at α + 90°
  };
  for (const auto& row : rows) {
    const auto p = std::get<RefPoint>(resolve_ref_point(fixture_view(), row.reference).value()).p;
    // The middle comes out of atan2, cos and sin, so a coordinate that should be 0 may differ from
    // it by a rounding error.
    EXPECT_NEAR(p.x, row.x, 1e-12) << row.reference;
    EXPECT_NEAR(p.y, row.y, 1e-12) << row.reference;
  }
}

TEST(ResolveRefPoint, FailsNamingTheBase) {
  EXPECT_EQ(resolve_ref_point(fixture_view(), "b0:e7.START").error(),
            "no projected edge 'b0:e7.START' in this view");
  // The message names the base after trimming and splitting, so neither the blanks nor ".end"
  // appear in it.
  EXPECT_EQ(resolve_ref_point(fixture_view(), " b0:e99.end ").error(), "no projected edge 'b0:e99' in this view");
  EXPECT_EQ(resolve_ref_point(fixture_view(), "b0:e7.center").error(),
            "'b0:e7' is not a circle or arc in this view, so it has no centre");
  EXPECT_EQ(resolve_ref_point(std::vector<FixtureEdge>{}, "").error(), "no projected edge '' in this view");
}

TEST(EdgeComponentPath, JoinsComponentLevelsWithSlashes) {
  EXPECT_EQ(edge_component_path("pin1/b0:e4"), "pin1");
  EXPECT_EQ(edge_component_path("s1/pin2.b0:e7.mid"), "s1/pin2");
  EXPECT_EQ(edge_component_path("s1/s2.pin3.b0:e1"), "s1/s2/pin3");
  // An empty component path is a result of its own, distinct from the nullopt of an id without a
  // slash.
  EXPECT_EQ(edge_component_path("/b0:e1"), "");
  EXPECT_EQ(edge_component_path("pin1/b0"), "pin1");
  EXPECT_EQ(edge_component_path("b0:e12"), std::nullopt);
  EXPECT_EQ(edge_component_path("b0:e1/x"), std::nullopt);  // '/' after the ':' counts for nothing
}

}  // namespace
}  // namespace vantorel::core::drawing
