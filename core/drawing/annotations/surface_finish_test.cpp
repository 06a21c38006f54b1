/*
 * Checks the shapes, their order and their layers by drawing into a plain vector and reading it by
 * index. Coordinates are compared for equality, so the expected values repeat the sums the drawing
 * code makes. The symbol's strokes and text come first, then the layout's choice between edge,
 * free space and given position, where the occupied list shows whether a label spot was taken.
 */
#include "core/drawing/annotations/surface_finish.hpp"

#include <gtest/gtest.h>

#include "core/drawing/layout/text_metrics.hpp"

namespace vantorel::core::drawing {
namespace {

// A part seen from the front: a 100 × 40 box on the sheet.
const ViewBox kView{{50, 50}, {150, 90}};

// kind is the index of the alternative in the shape variant: 0 is counted as lines and 3 as
// circles, so reordering the variant would change what the checks mean.
std::size_t count(const std::vector<DrawnShape>& g, std::size_t kind) {
  std::size_t n = 0;
  for (const DrawnShape& s : g) n += s.shape.index() == kind;
  return n;
}

TEST(SurfaceFinish, ProcessesDrawTheirStrokes) {
  const struct {
    std::optional<FinishProcess> process;
    std::size_t lines;
    std::size_t circles;
  } rows[] = {{std::nullopt, 2, 0}, {FinishProcess::kAny, 2, 0}, {FinishProcess::kRemoval, 3, 0},
              {FinishProcess::kNoRemoval, 2, 1}};
  for (const auto& row : rows) {
    std::vector<DrawnShape> g;
    draw_surface_finish_symbol(g, {0, 0}, row.process, "");
    EXPECT_EQ(g.size(), row.lines + row.circles);
    EXPECT_EQ(count(g, 0), row.lines);
    EXPECT_EQ(count(g, 3), row.circles);
    for (const DrawnShape& s : g) EXPECT_EQ(s.layer, SheetLayer::kDim);
  }
  std::vector<DrawnShape> g;
  draw_surface_finish_symbol(g, {10, 20}, FinishProcess::kRemoval, "");
  const PlanePoint e{10, 20};
  EXPECT_EQ(g[2], (DrawnShape{SheetLine{e + PlanePoint{-2.5, 4.330127018922193}, e + PlanePoint{2.5, 4.330127018922193}},
                              SheetLayer::kDim}));
}

TEST(SurfaceFinish, TextSitsOnAnExtensionOfTheLongLeg) {
  std::vector<DrawnShape> g;
  draw_surface_finish_symbol(g, {10, 20}, std::nullopt, "1.6");
  ASSERT_EQ(g.size(), 4u);
  // The long leg's tip: 10 + 5 and 20 + 8.66.
  const PlanePoint v{15, 28.660254037844386};
  EXPECT_EQ(g[2], (DrawnShape{SheetLine{v, {v.x + text_width("1.6", 2.5) + 2, v.y}}, SheetLayer::kDim}));
  EXPECT_EQ(g[3], (DrawnShape{SheetText{"1.6", {16, v.y + 0.8}, 2.5, 0, false, TextAnchor::kStart}, SheetLayer::kText}));
}

TEST(SurfaceFinish, StandsOnATopEdgeWithoutLeader) {
  Annotation a;
  a.type = AnnotationKind::kSurfaceFinish;
  OccupiedList occupied;
  std::vector<DrawnShape> g;
  layout_surface_finish(g, a, Anchor{{100, 90}, {1, 0}}, std::nullopt, kView, occupied);
  ASSERT_EQ(g.size(), 2u);
  EXPECT_EQ(g[0], (DrawnShape{SheetLine{{100, 90}, {97.5, 94.330127018922193}}, SheetLayer::kDim}));
  EXPECT_TRUE(occupied.empty());
  // Exactly 45° counts as horizontal.
  g.clear();
  // The components are equal, so the edge passes only because the slope test is >=. The outward
  // walk goes from y = 90.71 to 92.12, past the limit of 92 and above the anchor.
  layout_surface_finish(g, a, Anchor{{60, 90}, {0.7071067811865476, 0.7071067811865476}}, std::nullopt,
                        ViewBox{{50, 50}, {150, 90}}, occupied);
  EXPECT_EQ(g.size(), 2u);
}

TEST(SurfaceFinish, BottomAndSteepEdgesGetALeaderFromFreeSpace) {
  Annotation a;
  OccupiedList occupied;
  std::vector<DrawnShape> g;
  // Flat enough, but the outward walk leaves the grown box at y = 47, below the anchor at 50, so a
  // leader is needed.
  layout_surface_finish(g, a, Anchor{{100, 50}, {1, 0}}, std::nullopt, kView, occupied);
  ASSERT_EQ(occupied.size(), 1u);
  // The layout does not return the label's centre, so it is recovered from the recorded box.
  const PlanePoint c{(occupied[0].min_x + occupied[0].max_x) / 2, (occupied[0].min_y + occupied[0].max_y) / 2};
  const PlanePoint q = c + PlanePoint{-11, -5.5};
  ASSERT_EQ(g.size(), 5u);  // leader, arrow, shoulder, two legs
  EXPECT_EQ(g[0], (DrawnShape{SheetLine{{100, 50}, q}, SheetLayer::kDim}));
  EXPECT_EQ(std::get<SheetFill>(g[1].shape).pts[0], (PlanePoint{100, 50}));
  EXPECT_EQ(g[2], (DrawnShape{SheetLine{q, q + PlanePoint{8, 0}}, SheetLayer::kDim}));
  EXPECT_EQ(std::get<SheetLine>(g[3].shape).a, (q + PlanePoint{5, 0}));
  EXPECT_LT(c.y, 50);  // below the view

  g.clear();
  // A vertical edge fails on slope alone. The list still holds the first label, hence two entries
  // afterwards.
  layout_surface_finish(g, a, Anchor{{150, 70}, {0, 1}}, std::nullopt, kView, occupied);
  EXPECT_EQ(g.size(), 5u);
  EXPECT_EQ(occupied.size(), 2u);
}

TEST(SurfaceFinish, GivenPositionAlwaysGetsALeader) {
  Annotation a;
  a.process = FinishProcess::kNoRemoval;
  a.text = "Ra 3.2";
  OccupiedList occupied;
  std::vector<DrawnShape> g;
  // This top edge could carry the symbol itself; the given point takes precedence and no label
  // space is recorded.
  layout_surface_finish(g, a, Anchor{{100, 90}, {1, 0}}, PlanePoint{120, 110}, kView, occupied);
  EXPECT_EQ(g[0], (DrawnShape{SheetLine{{100, 90}, {120, 110}}, SheetLayer::kDim}));
  EXPECT_EQ(std::get<SheetLine>(g[3].shape).a, (PlanePoint{125, 110}));
  EXPECT_EQ(g.size(), 8u);  // leader, arrow, shoulder, legs, circle, extension, text
  EXPECT_TRUE(occupied.empty());
  // Coincident anchor and leader point still draw the arrow, along +x.
  g.clear();
  // The direction a − q is zero here; the expected corner lies 3 mm behind the tip and 0.5 mm to
  // its side.
  draw_finish_leader(g, {5, 5}, {5, 5});
  EXPECT_EQ(std::get<SheetFill>(g[1].shape).pts[1], (PlanePoint{2, 5.5}));
}

}  // namespace
}  // namespace vantorel::core::drawing
