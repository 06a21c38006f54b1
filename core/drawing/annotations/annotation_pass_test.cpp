/*
 * Checks the drawing of notes, centrelines and centre marks, first by direct calls and then
 * through the whole pass. The direct tests hand a shape group, and the placed plate view where one
 * is needed, to a draw function and compare exact sheet coordinates. The pass tests fill the
 * document of a Pass, call run() once, and read back the builder's items, the occupied boxes and
 * the warnings. Expected numbers follow from the plate's mapping: a view point (x, y) lands on the
 * sheet at (100 + 2x, 80 + 2y).
 */
#include "core/drawing/annotations/annotation_pass.hpp"

#include <gtest/gtest.h>

namespace vantorel::core::drawing {
namespace {

// a and b are the ends in view coordinates. In the plate, center and radius are filled for the
// circles, whose a and b both repeat one point on the rim.
struct FixtureEdge {
  std::string id;
  std::uint8_t shape;
  PlanePoint a;
  PlanePoint b;
  std::optional<PlanePoint> center;
  std::optional<double> radius;
};

// A 40 × 20 plate with a hole, seen from the front.
const std::vector<FixtureEdge> kPlate = {
    {"b0:e0", 0, {-20, 10}, {20, 10}, {}, {}},     // top
    {"b0:e1", 0, {-20, -10}, {20, -10}, {}, {}},   // bottom
    {"b0:e2", 1, {5, 0}, {5, 0}, PlanePoint{0, 0}, 5.0},
    {"b0:e3", 1, {10.5, 0}, {10.5, 0}, PlanePoint{10, 0}, 0.5},
    {"b0:e4", 4, {-15, 0}, {-15, 0}, {}, {}},
};

// The plate placed at (100, 80) at scale 2 on sheet "s1".
ViewOnSheet plate_view() {
  // The box is written out by hand, not derived from the mapping: x from 100 − 20 × 2 = 60 to 140,
  // y from 80 − 10 × 2 = 60 to 100.
  return {"v1", ViewMapping{{100, 80}, {0, 0}, 2}, ViewBox{{60, 60}, {140, 100}}, ViewReferences::over(kPlate)};
}

// Leaving out the view puts the annotation in the plate's view, so a test for a missing view must
// pass std::nullopt.
Annotation annotation(std::string id, AnnotationKind kind, std::vector<std::string> refs = {},
                      std::optional<std::string> view = "v1") {
  Annotation a;
  a.id = std::move(id);
  a.type = kind;
  a.refs = std::move(refs);
  a.view = std::move(view);
  return a;
}

// View v1 is entered without a sheet, so it belongs to the drawing's first one. Its id must match
// that of plate_view().
struct Pass {
  DrawingDocument document;
  std::vector<ViewOnSheet> views = {plate_view()};
  // A dimension id absent here counts as a dimension that is not drawn.
  std::map<std::string, DimensionTextAnchor, std::less<>> texts;
  SheetBuilder builder;
  OccupiedList occupied;
  std::vector<std::string> warnings;

  Pass() {
    View v;
    v.id = "v1";
    document.views.push_back(v);
  }
  void run(std::string_view sheet = "s1") {
    // The braces fill the first four inputs in declaration order; the rest keep their defaults, so
    // there are no BOM rows, holes or arranged balloon centres.
    run_annotation_pass({document, sheet, views, texts}, builder, occupied, warnings);
  }
};

TEST(Notes, LinesStepDownByOnePointSixHeights) {
  std::vector<DrawnShape> g;
  Annotation note = annotation("n1", AnnotationKind::kNote, {}, std::nullopt);
  // The carriage return is dropped, and the empty middle line draws nothing yet still takes its
  // step: B stands at 20 − 2 × 5.6 = 8.8.
  note.text = "A\r\n\nB\n";
  ASSERT_TRUE(draw_note(g, note));
  ASSERT_EQ(g.size(), 2u);
  EXPECT_EQ(g[0], (DrawnShape{SheetText{"A", {20, 20}, 3.5, 0, false, TextAnchor::kStart}, SheetLayer::kText}));
  EXPECT_EQ(std::get<SheetText>(g[1].shape).p, (PlanePoint{20, 20 - 2 * 1.6 * 3.5}));
  g.clear();
  note.text = "one\ntwo";
  note.position = Pair{50, 60};
  note.height = 5;
  ASSERT_TRUE(draw_note(g, note));
  EXPECT_EQ(std::get<SheetText>(g[1].shape).p, (PlanePoint{50, 52}));
  EXPECT_EQ(std::get<SheetText>(g[1].shape).h, 5);
  g.clear();
  // A note without text succeeds with an empty group, so it is not a failure.
  note.text.reset();
  EXPECT_TRUE(draw_note(g, note));
  EXPECT_TRUE(g.empty());
}

TEST(Centerlines, RunThreeMillimetresBeyondBothPoints) {
  const ViewOnSheet view = plate_view();
  std::vector<DrawnShape> g;
  ASSERT_TRUE(draw_centerline(g, annotation("n1", AnnotationKind::kCenterline, {"b0:e4", "b0:e2"}), &view));
  // (−15, 0) → (70, 80); circle centre (0, 0) → (100, 80).
  EXPECT_EQ(g[0], (DrawnShape{SheetLine{{67, 80}, {103, 80}}, SheetLayer::kCenter}));
  g.clear();
  // The circle and its own centre give the same point, (100, 80). With no direction to follow, the
  // line is expected to be horizontal, reaching 3 to both sides.
  ASSERT_TRUE(draw_centerline(g, annotation("n1", AnnotationKind::kCenterline, {"b0:e2", "b0:e2.center"}), &view));
  EXPECT_EQ(g[0], (DrawnShape{SheetLine{{97, 80}, {103, 80}}, SheetLayer::kCenter}));
  g.clear();
  ASSERT_TRUE(draw_centerline(g, annotation("n1", AnnotationKind::kCenterline, {"b0:e0", "b0:e1"}), &view));
  EXPECT_EQ(g[0], (DrawnShape{SheetLine{{100, 103}, {100, 57}}, SheetLayer::kCenter}));  // segment midpoints
}

TEST(CenterMarks, ArmsReachBeyondTheCircle) {
  const ViewOnSheet view = plate_view();
  std::vector<DrawnShape> g;
  ASSERT_TRUE(draw_center_mark(g, annotation("n1", AnnotationKind::kCenterMark, {"b0:e2", "ignored"}), &view));
  ASSERT_EQ(g.size(), 2u);
  EXPECT_EQ(g[0], (DrawnShape{SheetLine{{87, 80}, {113, 80}}, SheetLayer::kCenter}));  // 5 × 2 + 3
  EXPECT_EQ(g[1], (DrawnShape{SheetLine{{100, 67}, {100, 93}}, SheetLayer::kCenter}));
  g.clear();
  // Radius 0.5 at scale 2 is 1 on the sheet, where the arm is 1.5 instead of ρ + 3 = 4, around the
  // centre (120, 80).
  ASSERT_TRUE(draw_center_mark(g, annotation("n1", AnnotationKind::kCenterMark, {"b0:e3"}), &view));
  EXPECT_EQ(g[0], (DrawnShape{SheetLine{{118.5, 80}, {121.5, 80}}, SheetLayer::kCenter}));  // ρ = 1: 1.5
  ViewOnSheet at_three = view;
  // The limit itself already takes the ρ + 3 arm, so the line is 2 × 4.5 = 9 long.
  at_three.mapping.scale = 3;  // ρ exactly 1.5: 4.5
  g.clear();
  ASSERT_TRUE(draw_center_mark(g, annotation("n1", AnnotationKind::kCenterMark, {"b0:e3"}), &at_three));
  EXPECT_EQ(std::get<SheetLine>(g[0].shape).b.x - std::get<SheetLine>(g[0].shape).a.x, 9);
}

TEST(AnnotationPass, FailuresBecomeWarningsAndDrawNothing) {
  Pass p;
  // The drawable n11 stands among the failing ones to show that a failure does not stop the
  // annotations after it.
  p.document.annotations = {
      annotation("n1", AnnotationKind::kCenterline, {"b0:e2"}),
      annotation("n2", AnnotationKind::kCenterline, {"b0:e2", "b0:e3"}, std::nullopt),
      annotation("n3", AnnotationKind::kCenterMark, {}),
      annotation("n4", AnnotationKind::kCenterMark, {" b0:e0.start "}),
      annotation("n5", AnnotationKind::kCenterMark, {"b0:e0"}),
      annotation("n6", AnnotationKind::kCenterMark, {"b0:e9"}),
      annotation("n7", AnnotationKind::kDatum, {"b0:e0"}, "v9"),
      annotation("n8", AnnotationKind::kFeatureControlFrame, {"b0:e0"}, std::nullopt),
      annotation("n9", AnnotationKind::kSurfaceFinish, {"b0:e0"}, std::nullopt),
      annotation("n10", AnnotationKind::kDatum, {"b0:e77"}),
      annotation("n11", AnnotationKind::kCenterMark, {"b0:e2"}),
  };
  Annotation attached = annotation("n12", AnnotationKind::kFeatureControlFrame, {}, std::nullopt);
  attached.dimension = "d4";
  p.document.annotations.push_back(attached);
  p.run();
  // Warnings come in document order and quote the reference as written, so n4 keeps its
  // surrounding spaces. n7 names a view that does not exist and is reported like one without a
  // view.
  EXPECT_EQ(p.warnings, (std::vector<std::string>{
                            "annotation n1: centerlines need refs: [point or circle, point or circle]",
                            "annotation n2: centerlines need a view",
                            "annotation n3: center marks need refs: [a circle edge]",
                            "annotation n4: ' b0:e0.start ' is not a circle in this view",
                            "annotation n5: 'b0:e0' is not a circle in this view",
                            "annotation n6: no projected edge 'b0:e9' in this view",
                            "annotation n7: datum symbols need a view",
                            "annotation n8: feature control frames need a view",
                            "annotation n9: surface finish symbols need a view",
                            "annotation n10: no projected edge 'b0:e77' in this view",
                            "annotation n12: dimension 'd4' is not drawn",
                        }));
  ASSERT_EQ(p.builder.items.size(), 2u);  // only the centre mark n11
  for (const SheetItem& item : p.builder.items) {
    EXPECT_EQ(item.ann, "n11");
    EXPECT_EQ(item.view, "v1");
    EXPECT_FALSE(item.dim || item.ref);
  }
  // The tags are cleared at the end, so shapes added to the builder later do not inherit the last
  // annotation's id or view.
  EXPECT_FALSE(p.builder.current_annotation || p.builder.current_view);
}

TEST(AnnotationPass, KeepsOnlyThisSheetsAnnotations) {
  Pass p;
  Sheet s1, s2;
  s1.id = "s1";
  s2.id = "s2";
  p.document.sheets = {s1, s2};
  View other;
  other.id = "v2";
  other.sheet = "s2";
  p.document.views.push_back(other);
  Dimension on_other;
  on_other.id = "d2";
  on_other.view = "v2";
  p.document.dimensions.push_back(on_other);

  Annotation note_here = annotation("n1", AnnotationKind::kNote, {}, std::nullopt);
  note_here.text = "HERE";
  Annotation note_there = note_here;
  note_there.id = "n2";
  note_there.sheet = "s2";
  Annotation on_view_there = annotation("n3", AnnotationKind::kCenterMark, {"b0:e2"}, "v2");
  Annotation missing_view = annotation("n4", AnnotationKind::kNote, {}, "v404");  // falls to its own sheet
  missing_view.text = "ORPHAN";
  Annotation follows = annotation("n5", AnnotationKind::kFeatureControlFrame, {}, std::nullopt);
  follows.dimension = "d2";
  p.document.annotations = {note_here, note_there, on_view_there, missing_view, follows};
  p.run("s1");
  ASSERT_EQ(p.builder.items.size(), 2u);
  EXPECT_EQ(std::get<SheetText>(p.builder.items[0].shape).text, "HERE");
  EXPECT_FALSE(p.builder.items[0].view);
  EXPECT_EQ(std::get<SheetText>(p.builder.items[1].shape).text, "ORPHAN");
  // The tag is the id as written in the annotation, although no such view exists.
  EXPECT_EQ(p.builder.items[1].view, "v404");
  EXPECT_TRUE(p.warnings.empty());  // n5 belongs with its dimension on s2: no warning here
}

TEST(AnnotationPass, FramesAttachToDrawnDimensionTexts) {
  Pass p;
  Annotation frame = annotation("n1", AnnotationKind::kFeatureControlFrame, {}, std::nullopt);
  frame.dimension = "d1";
  frame.tolerance = 0.1;
  p.document.annotations = {frame};
  // This anchor alone makes d1 count as drawn: the document holds no such dimension, and the frame
  // has neither refs nor a view. The first corner is expected 8.5 left of and 8.5 below the
  // anchor.
  p.texts["d1"] = DimensionTextAnchor{{100, 50}, 0};
  p.run();
  ASSERT_FALSE(p.builder.items.empty());
  EXPECT_EQ(std::get<SheetPolyline>(p.builder.items[0].shape).pts[0], (PlanePoint{91.5, 41.5}));
  EXPECT_TRUE(p.warnings.empty());
}

TEST(AnnotationPass, PlacedSymbolsAvoidEachOther) {
  Pass p;
  // All three point at the same edge, so the second datum label has to give way to the first.
  p.document.annotations = {annotation("n1", AnnotationKind::kDatum, {"b0:e0"}),
                            annotation("n2", AnnotationKind::kDatum, {"b0:e0"}),
                            annotation("n3", AnnotationKind::kSurfaceFinish, {"b0:e0"})};
  p.run();
  EXPECT_TRUE(p.warnings.empty());
  ASSERT_EQ(p.occupied.size(), 2u);  // two datum labels; the finish stands on the top edge
  EXPECT_FALSE(box_overlaps(p.occupied[0], {(p.occupied[1].min_x + p.occupied[1].max_x) / 2,
                                            (p.occupied[1].min_y + p.occupied[1].max_y) / 2},
                            4.5, 4.5));
  // The finish stands on the top edge's middle: (0, 10) → (100, 100).
  bool found_leg = false;
  // The leg is looked for among all lines of n3, so the test does not depend on the order in which
  // the symbol's shapes are added.
  for (const SheetItem& item : p.builder.items) {
    if (item.ann == "n3" && std::holds_alternative<SheetLine>(item.shape)) {
      found_leg = found_leg || std::get<SheetLine>(item.shape).a == PlanePoint{100, 100};
    }
  }
  EXPECT_TRUE(found_leg);
}

}  // namespace
}  // namespace vantorel::core::drawing
