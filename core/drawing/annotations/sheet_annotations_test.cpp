/*
 * Runs one sheet with a dimension, a BOM table, a fixed balloon and an arranged one through the
 * dimension pass and then the annotation layout. It checks the position of each kind of box in the
 * returned list and that the arranged balloon avoids all the earlier ones.
 */
#include "core/drawing/annotations/sheet_annotations.hpp"

#include <gtest/gtest.h>

namespace vantorel::core::drawing {
namespace {

struct FixtureEdge {
  std::string id;
  std::uint8_t shape;
  PlanePoint a;
  PlanePoint b;
  std::optional<PlanePoint> center;
  std::optional<double> radius;
};

// The pin/ prefix matches the component listed in the BOM row below, which gives the balloons an
// item to show.
const std::vector<FixtureEdge> kEdges = {
    {"pin/b0:e0", 0, {-20, 10}, {20, 10}, {}, {}},
    {"pin/b0:e1", 0, {-20, -10}, {20, -10}, {}, {}},
};

TEST(SheetAnnotations, OccupiedBoxesFollowTheirOrderBeforeTheAnnotationsAreDrawn) {
  DrawingDocument document;
  View v;
  v.id = "v1";
  document.views = {v};
  Dimension d;
  d.id = "d1";
  d.view = "v1";
  d.kind = DrawingDimensionKind::kHorizontal;
  d.refs = {"pin/b0:e0"};
  document.dimensions = {d};
  Annotation table;
  table.id = "n1";
  table.type = AnnotationKind::kBomTable;
  Annotation fixed;
  fixed.id = "n2";
  fixed.type = AnnotationKind::kBalloon;
  fixed.view = "v1";
  fixed.refs = {"pin/b0:e1"};
  // Relative to the view's place on the sheet: (200, 150) plus (0, -40) gives the (200, 110)
  // expected below.
  fixed.position = Pair{0, -40};
  Annotation arranged = fixed;
  arranged.id = "n3";
  arranged.position.reset();
  document.annotations = {table, fixed, arranged};

  BomRows rows;
  BomRow pin;
  pin.item = "1";
  pin.name = "Pin";
  pin.quantity = 2;
  pin.components = {"pin"};
  rows.top = {pin};

  SheetView sheet_view;
  sheet_view.id = "v1";
  sheet_view.min = {180, 140};
  sheet_view.max = {220, 160};
  sheet_view.label = "SCALE 1:1";
  const std::vector<SheetView> sheet_views = {sheet_view};
  const std::vector<ViewOnSheet> views = {
      {"v1", ViewMapping{{200, 150}, {0, 0}, 1}, ViewBox{{180, 140}, {220, 160}}, ViewReferences::over(kEdges)}};
  SheetBuilder builder;
  // Must run before the layout, which reads the text anchors and label points from its output.
  const DimensionPassOutput dims = run_dimension_pass(document, "s1", views, builder);
  std::vector<std::string> warnings;
  const OccupiedList occupied =
      lay_out_sheet_annotations({document, "s1", sheet_views, views, dims, &rows, BalloonOptions{}, 420, 297}, builder,
                                warnings);
  EXPECT_TRUE(warnings.empty());
  // The seeding gives six boxes, with the view first and the title block last; the table,
  // dimension text, caption and two balloons add one each.
  ASSERT_EQ(occupied.size(), 6u + 1 + 1 + 1 + 1 + 1);
  EXPECT_EQ(occupied[0], (OccupiedBox{180, 140, 220, 160}));  // the view
  EXPECT_EQ(occupied[5], (OccupiedBox{228, 10, 410, 52}));   // the title block
  EXPECT_EQ(occupied[6].max_x, 412);                          // the BOM table, grown by 2
  EXPECT_EQ(occupied[7], dimension_text_box(dims.text_anchors.at("d1").middle, 0,
                                            measure_dimension_text(dims.resolved.at("d1").text)));
  EXPECT_EQ(occupied[8], *view_label_box(sheet_view));
  EXPECT_EQ(occupied[9], balloon_box({200, 110}, 4.5));  // the fixed balloon
  // The arranged balloon avoids everything before it.
  const OccupiedBox last = occupied[10];
  // The centre is recovered from the box. The slice before it leaves out the balloon's own box,
  // which would otherwise make the spot look taken.
  const PlanePoint centre{(last.min_x + last.max_x) / 2, (last.min_y + last.max_y) / 2};
  OccupiedList before(occupied.begin(), occupied.begin() + 10);
  EXPECT_TRUE(box_is_free(before, centre, 5, 5));
  std::size_t balloons = 0;
  for (const SheetItem& item : builder.items) balloons += item.ann == "n3" && std::holds_alternative<SheetCircle>(item.shape);
  EXPECT_EQ(balloons, 2u);  // its circle and the dot's circle
}

}  // namespace
}  // namespace vantorel::core::drawing
