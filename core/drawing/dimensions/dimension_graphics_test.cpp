#include "core/drawing/dimensions/dimension_graphics.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "core/drawing/layout/text_metrics.hpp"

namespace vantorel::core::drawing {
namespace {

const ViewMapping kIdentity{{0, 0}, {0, 0}, 1};
const ViewBox kBox{{0, 0}, {60, 40}};

ResolvedDimension linear(PlanePoint a, PlanePoint b, PlanePoint dir, const char* text) {
  ResolvedDimension r;
  r.shape = DimensionShape::kLinear;
  r.a = a;
  r.b = b;
  r.dir = dir;
  r.value = std::fabs((b.x - a.x) * dir.x + (b.y - a.y) * dir.y);
  r.text.main = text;
  return r;
}

template <class S>
std::vector<S> shapes_of(const SheetBuilder& b) {
  std::vector<S> out;
  for (const SheetItem& item : b.items) {
    if (const auto* s = std::get_if<S>(&item.shape)) out.push_back(*s);
  }
  return out;
}

TEST(LinearDimension, BelowTheViewWithArrowsInsideAndCentredText) {
  SheetBuilder b;
  const auto r = linear({10, 0}, {50, 0}, {1, 0}, "40");
  EXPECT_EQ(stack_side(r, kIdentity, kBox), StackSide::kBelow);
  const DimensionTextAnchor anchor = draw_linear_dimension(b, kIdentity, kBox, r, std::nullopt, StackSide::kBelow, 0);
  const auto lines = shapes_of<SheetLine>(b);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], (SheetLine{{10, -1}, {10, -12}}));  // 1 mm gap, 2 mm beyond the line at −10
  EXPECT_EQ(lines[1], (SheetLine{{50, -1}, {50, -12}}));
  EXPECT_EQ(lines[2], (SheetLine{{10, -10}, {50, -10}}));
  const auto fills = shapes_of<SheetFill>(b);
  ASSERT_EQ(fills.size(), 2u);
  EXPECT_EQ(fills[0].pts[0], (PlanePoint{10, -10}));
  EXPECT_EQ(fills[0].pts[1].x, 13);  // base inside, towards the middle
  EXPECT_EQ(fills[1].pts[1].x, 47);
  EXPECT_EQ(anchor, (DimensionTextAnchor{{30, -9}, 0}));
  const auto texts = shapes_of<SheetText>(b);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_DOUBLE_EQ(texts[0].p.x, 30 - text_width("40", 3.5) / 2);
  EXPECT_EQ(texts[0].p.y, -9);
  for (const SheetItem& item : b.items) EXPECT_FALSE(item.ref);
}

TEST(LinearDimension, StacksShortestNearestAndKeepsDocumentOrderOnTies) {
  StackingGroups groups;
  groups.enter("v1", "d40", linear({10, 0}, {50, 0}, {1, 0}, ""), kIdentity, kBox);
  groups.enter("v1", "d20", linear({10, 0}, {30, 0}, {1, 0}, ""), kIdentity, kBox);
  groups.enter("v1", "d50", linear({5, 0}, {55, 0}, {1, 0}, ""), kIdentity, kBox);
  groups.enter("v1", "d20b", linear({30, 0}, {50, 0}, {1, 0}, ""), kIdentity, kBox);
  groups.enter("v1", "top", linear({0, 40}, {60, 40}, {1, 0}, ""), kIdentity, kBox);
  groups.enter("v2", "other", linear({10, 0}, {11, 0}, {1, 0}, ""), kIdentity, kBox);
  groups.enter("v1", "left", linear({0, 0}, {0, 40}, {0, 1}, ""), kIdentity, kBox);
  groups.enter("v1", "slant", linear({0, 0}, {30, 40}, {0.6, 0.8}, ""), kIdentity, kBox);
  groups.assign_stack_indices();
  EXPECT_EQ(groups.stack_index("d20"), 0u);
  EXPECT_EQ(groups.stack_index("d20b"), 1u);
  EXPECT_EQ(groups.stack_index("d40"), 2u);
  EXPECT_EQ(groups.stack_index("d50"), 3u);
  EXPECT_EQ(groups.stack_index("top"), 0u);
  EXPECT_EQ(groups.side("top"), StackSide::kAbove);
  EXPECT_EQ(groups.stack_index("other"), 0u);
  EXPECT_EQ(groups.side("left"), StackSide::kLeft);
  EXPECT_EQ(groups.side("slant"), StackSide::kAligned);
  EXPECT_EQ(stack_side(linear({0, 0}, {1, 0}, {1, 0}, ""), kIdentity, std::nullopt), StackSide::kBelow);
  EXPECT_EQ(stack_side(linear({1, 0}, {0, 0}, {-1, 0}, ""), kIdentity, kBox), StackSide::kAligned);

  SheetBuilder b;
  draw_linear_dimension(b, kIdentity, kBox, linear({10, 0}, {50, 0}, {1, 0}, "40"), std::nullopt, StackSide::kBelow, 1);
  EXPECT_EQ(shapes_of<SheetLine>(b)[2].a.y, -17);
}

TEST(LinearDimension, ShortLinesPutArrowsAndTextOutside) {
  SheetBuilder b;
  const auto r = linear({10, 0}, {15, 0}, {1, 0}, "5");
  draw_linear_dimension(b, kIdentity, kBox, r, std::nullopt, StackSide::kBelow, 0);
  const auto fills = shapes_of<SheetFill>(b);
  EXPECT_EQ(fills[0].pts[1].x, 7);  // base outside, arrow pointing in
  EXPECT_EQ(fills[1].pts[1].x, 18);
}

// A text that does not fit between the arrows stands beyond the end it
// reads towards, 2 mm past the arrow (or the extension line where the
// arrows are inside), on the dimension line drawn on under it.
TEST(LinearDimension, AnOutsideTextStandsOnTheLineCloseAfterItsArrow) {
  struct Case {
    const char* what;
    PlanePoint a, b, dir;
    const char* text;
    StackSide side;
    PlanePoint far_end;     // the line's end away from the text
    PlanePoint text_end;    // the line's end under the text, before its width
    PlanePoint along;       // the reading direction
    PlanePoint text_start;  // where the text starts
  };
  const Case cases[] = {
      {"5 mm, arrows outside", {10, 0}, {15, 0}, {1, 0}, "5.25", StackSide::kBelow, {4, -10}, {20, -10}, {1, 0}, {20, -9}},
      {"12 mm with a wide text, arrows inside", {10, 0}, {22, 0}, {1, 0}, "12.345", StackSide::kBelow, {10, -10},
       {24, -10}, {1, 0}, {24, -9}},
      {"10 mm upright, measured downwards", {0, 22}, {0, 12}, {0, 1}, "10.25", StackSide::kLeft, {-10, 12}, {-10, 24},
       {0, 1}, {-11, 24}},
      {"6 mm upright, arrows outside", {0, 12}, {0, 18}, {0, 1}, "6.25", StackSide::kLeft, {-10, 6}, {-10, 23}, {0, 1},
       {-11, 23}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SheetBuilder b;
    const auto r = linear(c.a, c.b, c.dir, c.text);
    const double w = measure_dimension_text(r.text);
    ASSERT_LT(std::hypot(c.b.x - c.a.x, c.b.y - c.a.y), w + 2);
    const DimensionTextAnchor anchor = draw_linear_dimension(b, kIdentity, kBox, r, std::nullopt, c.side, 0);
    const auto lines = shapes_of<SheetLine>(b);
    ASSERT_EQ(lines.size(), 3u);
    const PlanePoint under_text = c.text_end + w * c.along;
    const SheetLine& dim = lines[2];
    const bool forward = dim.a == c.far_end;
    const PlanePoint at_text = forward ? dim.b : dim.a;
    EXPECT_EQ(forward ? dim.a : dim.b, c.far_end);
    EXPECT_NEAR(at_text.x, under_text.x, 1e-12);
    EXPECT_NEAR(at_text.y, under_text.y, 1e-12);
    const auto texts = shapes_of<SheetText>(b);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NEAR(texts[0].p.x, c.text_start.x, 1e-12);
    EXPECT_NEAR(texts[0].p.y, c.text_start.y, 1e-12);
    EXPECT_NEAR(anchor.middle.x, c.text_start.x + (w / 2) * c.along.x, 1e-12);
    EXPECT_NEAR(anchor.middle.y, c.text_start.y + (w / 2) * c.along.y, 1e-12);
  }
}

// A text no wider than the gap between the extension lines less 1 mm on
// each side stands centred on its own line, 1 mm above it, whether the
// arrows fit inside (from 8 mm) or stand outside.
TEST(LinearDimension, ATextThatFitsBetweenTheExtensionLinesIsCentredOnItsLine) {
  struct Case {
    const char* what;
    PlanePoint a, b, dir;
    const char* text;
    StackSide side;
    PlanePoint middle;  // of the text, 1 mm to the reading left of the line's middle
    bool arrows_inside;
  };
  const Case cases[] = {
      {"10 mm, a 5.4 mm text, arrows inside", {10, 0}, {20, 0}, {1, 0}, "10", StackSide::kBelow, {15, -9}, true},
      {"8 mm, a 2.7 mm text", {10, 0}, {18, 0}, {1, 0}, "8", StackSide::kBelow, {14, -9}, true},
      {"5 mm, a 2.7 mm text, arrows outside", {10, 0}, {15, 0}, {1, 0}, "5", StackSide::kBelow, {12.5, -9}, false},
      {"5 mm upright", {0, 12}, {0, 17}, {0, 1}, "5", StackSide::kLeft, {-11, 14.5}, false},
      {"10 mm upright, measured downwards", {0, 22}, {0, 12}, {0, 1}, "10", StackSide::kLeft, {-11, 17}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SheetBuilder b;
    const auto r = linear(c.a, c.b, c.dir, c.text);
    const DimensionTextAnchor anchor = draw_linear_dimension(b, kIdentity, kBox, r, std::nullopt, c.side, 0);
    EXPECT_NEAR(anchor.middle.x, c.middle.x, 1e-12);
    EXPECT_NEAR(anchor.middle.y, c.middle.y, 1e-12);
    const auto texts = shapes_of<SheetText>(b);
    ASSERT_EQ(texts.size(), 1u);
    const double w = measure_dimension_text(r.text);
    const PlanePoint t = c.side == StackSide::kLeft ? PlanePoint{0, 1} : PlanePoint{1, 0};
    EXPECT_NEAR(texts[0].p.x, c.middle.x - w / 2 * t.x, 1e-12);
    EXPECT_NEAR(texts[0].p.y, c.middle.y - w / 2 * t.y, 1e-12);
    // The arrowheads' bases: towards the middle when inside.
    const auto fills = shapes_of<SheetFill>(b);
    ASSERT_EQ(fills.size(), 2u);
    const PlanePoint tip = fills[0].pts[0], base = fills[0].pts[1];
    const PlanePoint other = fills[1].pts[0];
    const double inward = (base.x - tip.x) * (other.x - tip.x) + (base.y - tip.y) * (other.y - tip.y);
    EXPECT_EQ(inward > 0, c.arrows_inside);
  }
}

// Rows stack by the extent a dimension spans along its direction: a hole
// placed from a corner, its points far apart on the slant, stands nearer
// the view than the overall size it lies within, so that the extension
// line from the hole does not run through the overall size's text.
TEST(LinearDimension, RowsStackByTheExtentAlongTheMeasuringDirection) {
  StackingGroups groups;
  groups.enter("v", "overall", linear({0, 0}, {0, 20}, {0, 1}, "20"), kIdentity, kBox);
  groups.enter("v", "hole", linear({0, 0}, {40, 10}, {0, 1}, "10"), kIdentity, kBox);
  groups.enter("v", "wide", linear({0, 0}, {30, 40}, {0, 1}, "40"), kIdentity, kBox);
  groups.assign_stack_indices();
  EXPECT_EQ(groups.side("hole"), StackSide::kLeft);
  EXPECT_EQ(groups.stack_index("hole"), 0u);
  EXPECT_EQ(groups.stack_index("overall"), 1u);
  EXPECT_EQ(groups.stack_index("wide"), 2u);
}

TEST(LinearDimension, VerticalTextReadsBottomToTop) {
  SheetBuilder b;
  // Measured downwards, placed left of the view.
  const auto r = linear({0, 40}, {0, 0}, {0, 1}, "40");
  const DimensionTextAnchor anchor = draw_linear_dimension(b, kIdentity, kBox, r, std::nullopt, StackSide::kLeft, 0);
  EXPECT_EQ(anchor.rotation, 90);
  EXPECT_EQ(anchor.middle, (PlanePoint{-11, 20}));
  EXPECT_EQ(shapes_of<SheetText>(b)[0].rot, 90);

  // A point already on the dimension line gets no extension line.
  SheetBuilder c;
  draw_linear_dimension(c, kIdentity, kBox, linear({0, 0}, {40, 0}, {1, 0}, "40"), PlanePoint{20, 0.5},
                        StackSide::kBelow, 0);
  EXPECT_EQ(shapes_of<SheetLine>(c).size(), 1u);
}

TEST(RadialLabel, DiagonalAwayFromTheViewThenFallbacks) {
  std::vector<PlanePoint> placed;
  // A circle left of the box centre: the left diagonals come first.
  const PlanePoint q = place_radial_label(kBox, {10, 20}, 5, placed);
  EXPECT_LT(q.x, 10);
  EXPECT_GT(q.y, 20);
  EXPECT_FALSE(q.x >= -3 && q.x <= 63 && q.y >= -3 && q.y <= 43);  // pushed out of the grown box
  ASSERT_EQ(placed.size(), 1u);

  // Every diagonal crowded and too deep inside a big box: R + 8, then R + 8 + 6·N.
  const ViewBox big{{-1000, -1000}, {1000, 1000}};
  std::vector<PlanePoint> crowd;
  const PlanePoint first = place_radial_label(big, {0, 0}, 5, crowd);
  EXPECT_NEAR(std::hypot(first.x, first.y), 13, 1e-12);
  for (int i = 0; i < 3; ++i) place_radial_label(big, {0, 0}, 5, crowd);
  EXPECT_EQ(crowd.size(), 4u);
  const PlanePoint fallback = place_radial_label(big, {0, 0}, 5, crowd);
  EXPECT_NEAR(std::hypot(fallback.x, fallback.y), 13 + 6 * 4, 1e-12);
  EXPECT_EQ(fallback.x > 0, crowd[0].x > 0);
}

TEST(RadialDimension, LeaderArrowShoulderAndText) {
  SheetBuilder b;
  DimensionText text;
  text.main = "R5";
  const DimensionTextAnchor anchor = draw_radial_dimension(b, {0, 0}, 5, {20, 0}, text);
  ASSERT_EQ(b.items.size(), 4u);
  EXPECT_EQ(std::get<SheetLine>(b.items[0].shape), (SheetLine{{5, 0}, {20, 0}}));
  EXPECT_EQ(std::get<SheetFill>(b.items[1].shape).pts[1].x, 8);  // pointing at the circle from outside
  EXPECT_EQ(std::get<SheetLine>(b.items[2].shape), (SheetLine{{20, 0}, {22, 0}}));
  EXPECT_EQ(std::get<SheetText>(b.items[3].shape).p, (PlanePoint{22.8, -1.75}));
  EXPECT_DOUBLE_EQ(anchor.middle.x, 22.8 + text_width("R5", 3.5) / 2);

  SheetBuilder inside;
  draw_radial_dimension(inside, {0, 0}, 5, {-2, 0}, text);
  EXPECT_EQ(std::get<SheetFill>(inside.items[1].shape).pts[1].x, -2);  // pointing outward
  EXPECT_EQ(std::get<SheetLine>(inside.items[2].shape).b, (PlanePoint{-4, 0}));
  EXPECT_EQ(std::get<SheetText>(inside.items[3].shape).p.x, -4.8 - text_width("R5", 3.5));
}

TEST(AngularDimension, ArcRadiusFromPositionAndTextAlignment) {
  ResolvedDimension r;
  r.shape = DimensionShape::kAngular;
  r.a = {0, 0};
  r.b = {1, 0};
  r.dir = {0, 1};
  r.text.main = "90";
  SheetBuilder b;
  DimensionTextAnchor anchor = draw_angular_dimension(b, kIdentity, r, std::nullopt);
  ASSERT_EQ(b.items.size(), 6u);
  EXPECT_EQ(std::get<SheetArc>(b.items[0].shape), (SheetArc{{0, 0}, 15, 0, 90}));
  EXPECT_EQ(std::get<SheetLine>(b.items[1].shape), (SheetLine{{2.25, 0}, {17, 0}}));
  EXPECT_EQ(std::get<SheetFill>(b.items[3].shape).pts[0], (PlanePoint{15, 0}));
  EXPECT_EQ(std::get<SheetFill>(b.items[3].shape).pts[1].y, 3);  // base along the arc, tip pointing out
  EXPECT_NEAR(anchor.middle.x, 17.5 * std::cos(M_PI / 4), 1e-12);
  EXPECT_EQ(std::get<SheetText>(b.items[5].shape).p.x, anchor.middle.x);  // start alignment

  SheetBuilder small;
  draw_angular_dimension(small, kIdentity, r, PlanePoint{3, 0});
  EXPECT_EQ(std::get<SheetArc>(small.items[0].shape).r, 5);
  SheetBuilder far;
  draw_angular_dimension(far, kIdentity, r, PlanePoint{0, 30});
  EXPECT_EQ(std::get<SheetArc>(far.items[0].shape).r, 30);

  // Middle direction straight up: centred; at 180°: ending at the anchor.
  r.b = {1, 0};
  r.dir = {-1, 0};
  SheetBuilder up;
  anchor = draw_angular_dimension(up, kIdentity, r, std::nullopt);
  EXPECT_NEAR(std::get<SheetText>(up.items[5].shape).p.x, anchor.middle.x - text_width("90", 3.5) / 2, 1e-9);
  r.b = {0, 1};
  r.dir = {0, -1};
  SheetBuilder left;
  anchor = draw_angular_dimension(left, kIdentity, r, std::nullopt);
  EXPECT_NEAR(std::get<SheetText>(left.items[5].shape).p.x, anchor.middle.x - text_width("90", 3.5), 1e-9);
}

}  // namespace
}  // namespace vantorel::core::drawing

namespace vantorel::core::drawing {
namespace {

TEST(RadialLabel, HugeCirclesInsideHugeViewsStillEndTheWalk) {
  const ViewBox huge{{-1e18, -1e18}, {1e18, 1e18}};
  std::vector<PlanePoint> placed;
  const PlanePoint q = place_radial_label(huge, {0, 0}, 1e17, placed);
  EXPECT_TRUE(std::isfinite(q.x));
  EXPECT_EQ(placed.size(), 1u);
}

}  // namespace
}  // namespace vantorel::core::drawing
