/*
 * Runs the dimension pass on a small plate and checks its results, text anchors and sheet items.
 * The shared fixture places one view at scale 2 about the sheet point (200, 150), and the expected
 * coordinates follow from that. The cases cover the order of results, the stacking of rows, the
 * notes for rounded hole mouths and the choice of dimensions by sheet.
 */
#include "core/drawing/dimensions/dimension_pass.hpp"

#include <gtest/gtest.h>

namespace vantorel::core::drawing {
namespace {

// In the table below shape 0 marks a straight edge with its two ends. Shape 1 marks the circle,
// whose a and b are the same point (15, 0), 5 from its centre (10, 0).
struct FixtureEdge {
  std::string id;
  std::uint8_t shape;
  PlanePoint a;
  PlanePoint b;
  std::optional<PlanePoint> center;
  std::optional<double> radius;
};

// A 40 × 20 plate with a Ø10 hole, seen from the front.
const std::vector<FixtureEdge> kPlate = {
    {"b0:e0", 0, {-20, 10}, {20, 10}, {}, {}},
    {"b0:e1", 0, {-20, -10}, {20, -10}, {}, {}},
    {"b0:e2", 0, {-20, -10}, {-20, 10}, {}, {}},
    {"b0:e3", 1, {15, 0}, {15, 0}, PlanePoint{10, 0}, 5.0},
    {"b0:e4", 0, {20, -10}, {30, 0}, {}, {}},
};

// Sets no position, text or tolerance, so the pass has to place the label itself and show the
// measured value.
Dimension dimension(std::string id, std::string view, DrawingDimensionKind kind, std::vector<std::string> refs) {
  Dimension d;
  d.id = std::move(id);
  d.view = std::move(view);
  d.kind = kind;
  d.refs = std::move(refs);
  return d;
}

// Only v1 is handed to the pass as placed. The 40 × 20 plate at scale 2 fills the box from (160,
// 130) to (240, 170).
struct Fixture {
  DrawingDocument document;
  std::vector<ViewOnSheet> views = {
      {"v1", ViewMapping{{200, 150}, {0, 0}, 2}, ViewBox{{160, 130}, {240, 170}}, ViewReferences::over(kPlate)}};
  SheetBuilder builder;

  Fixture() {
    // s1 has to be listed first: v1 and v2 name no sheet and so fall to the first one.
    Sheet s1, s2;
    s1.id = "s1";
    s2.id = "s2";
    document.sheets = {s1, s2};
    View v1, v2, v3;
    v1.id = "v1";
    v2.id = "v2";          // on s1 but not projected
    v3.id = "v3";
    v3.sheet = "s2";
    document.views = {v1, v2, v3};
  }
};

TEST(DimensionPass, ResultsListFailuresFirstThenDrawnInDocumentOrder) {
  Fixture f;
  using K = DrawingDimensionKind;
  // Three references make the measurement fail before any text is composed, yet the failed result
  // still carries the user's text.
  Dimension with_text = dimension("d5", "v1", K::kLinear, {"b0:e0", "b0:e0", "b0:e0"});
  with_text.text = "SEE NOTE";
  f.document.dimensions = {
      dimension("d1", "v1", K::kHorizontal, {"b0:e0"}),
      dimension("d2", "v2", K::kHorizontal, {"b0:e0"}),
      dimension("d3", "v3", K::kHorizontal, {"b0:e0"}),   // another sheet: no result
      dimension("d4", "v404", K::kHorizontal, {"b0:e0"}),  // no such view: no result
      with_text,
      dimension("d6", "v1", K::kDiameter, {"b0:e3"}),
      dimension("d7", "v1", K::kAngle, {"b0:e1", "b0:e4"}),
      dimension("d8", "v1", K::kVertical, {"b0:e1", "b0:e9"}),
      dimension("d9", "v1", K::kOrdinate, {"b0:e2.start", "b0:e3.center"}),
  };
  const DimensionPassOutput out = run_dimension_pass(f.document, "s1", f.views, f.builder);
  // Nine dimensions less d3 and d4, which are not on this sheet, leave seven results.
  ASSERT_EQ(out.results.size(), 7u);
  EXPECT_EQ(out.results[0], (DimensionResult{"d2", std::nullopt, "", "view 'v2' has no projection"}));
  EXPECT_EQ(out.results[1], (DimensionResult{"d5", std::nullopt, "SEE NOTE", "a linear dimension takes 1 or 2 refs (got 3)"}));
  EXPECT_EQ(out.results[2], (DimensionResult{"d8", std::nullopt, "", "no projected edge 'b0:e9' in this view"}));
  EXPECT_EQ(out.results[3], (DimensionResult{"d1", 40.0, "40", std::nullopt}));
  // The literal is split in two because a hex escape takes in every hex digit that follows it, and
  // 10 would be read as part of the escape.
  EXPECT_EQ(out.results[4], (DimensionResult{"d6", 10.0, "\xC3\x98" "10", std::nullopt}));
  // The angle is compared field by field with a tolerance, as its value is computed in floating
  // point. From the shared corner (20, -10) the rays point at 180 and 45 degrees, which makes 135.
  EXPECT_EQ(out.results[5].id, "d7");
  EXPECT_NEAR(*out.results[5].value, 135, 1e-9);  // rays to the far ends: left and up-right
  // The ordinate runs from the left edge at x = -20 to the hole's centre at x = 10.
  EXPECT_EQ(out.results[6], (DimensionResult{"d9", 30.0, "30", std::nullopt}));

  // The three are d1, d6 and d7.
  EXPECT_EQ(out.text_anchors.size(), 3u);  // ordinates have none
  EXPECT_FALSE(out.text_anchors.contains("d9"));
  EXPECT_EQ(out.label_points.size(), 1u);  // the diameter's label
  // d1 measures the top edge: 10 mm above the view box, text 1 mm above the line.
  EXPECT_EQ(out.text_anchors.at("d1"), (DimensionTextAnchor{{200, 181}, 0}));

  std::size_t untagged = 0;  // the ordinate set's origin label belongs to no dimension
  for (const SheetItem& item : f.builder.items) {
    EXPECT_EQ(item.view, "v1");
    EXPECT_FALSE(item.ref);
    // The comparison adds 1 for each item that has no dimension id.
    untagged += !item.dim;
    // A dimension that failed must leave nothing on the sheet.
    EXPECT_NE(item.dim, "d2");
  }
  EXPECT_EQ(untagged, 2u);  // its leader and its "0"
  EXPECT_FALSE(f.builder.current_view || f.builder.current_dimension);

  OccupiedList occupied;
  add_dimension_text_boxes(occupied, f.document, out);
  EXPECT_EQ(occupied.size(), 3u);
}

// The longer dimension comes first in the document, so the test would fail if rows were stacked in
// document order. Their lengths are 40 and 30.
TEST(DimensionPass, RowsOfOneSideStackShortestFirst) {
  Fixture f;
  using K = DrawingDimensionKind;
  f.document.dimensions = {dimension("long", "v1", K::kHorizontal, {"b0:e1"}),
                           dimension("short", "v1", K::kHorizontal, {"b0:e1.start", "b0:e3.center"})};
  const DimensionPassOutput out = run_dimension_pass(f.document, "s1", f.views, f.builder);
  // The view box ends at y = 130 and the first row lies 10 below it, with the text 1 above its
  // line: 121. The second row lies 17 below, which puts its text at 114.
  EXPECT_EQ(out.text_anchors.at("short").middle.y, 130 - 10 + 1);
  EXPECT_EQ(out.text_anchors.at("long").middle.y, 130 - 17 + 1);
}

TEST(DimensionPass, AHolesDiameterCarriesTheRoundsOnItsMouthsNoCalloutCarries) {
  // The plate's Ø10 circle bounds a hole seen end-on whose mouths are
  // rounded 0.5 and 1.
  ViewProjection projection;
  // The projection is declared outside the loop because each fixture keeps only a pointer to it;
  // the hole flag is set anew for each case.
  projection.circles.push_back({PlanePoint{10, 0}, {}, {}, 5.0, true, true, true, {0.5, 1}});
  using V = std::vector<std::string>;
  struct Case {
    const char* what;
    DrawingDimensionKind kind;
    std::optional<std::string> text;
    bool hole;            // the circle bounds a hole
    bool called_out;      // a hole callout of the view names it
    V notes;
  };
  const Case cases[] = {
      {"plain", DrawingDimensionKind::kDiameter, std::nullopt, true, false, V{"R0.5", "R1"}},
      {"embedding", DrawingDimensionKind::kDiameter, "<> THRU", true, false, V{"R0.5", "R1"}},
      {"blank text", DrawingDimensionKind::kDiameter, "  ", true, false, V{"R0.5", "R1"}},
      {"a radius", DrawingDimensionKind::kRadius, std::nullopt, true, false, V{"R0.5", "R1"}},
      {"replaced", DrawingDimensionKind::kDiameter, "SEE NOTE", true, false, V{}},
      {"called out", DrawingDimensionKind::kDiameter, std::nullopt, true, true, V{}},
      {"no hole", DrawingDimensionKind::kDiameter, std::nullopt, false, false, V{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    projection.circles[0].hole = c.hole;
    f.views[0].projection = &projection;
    Dimension d = dimension("d1", "v1", c.kind, {"b0:e3"});
    d.text = c.text;
    f.document.dimensions = {d};
    // The callout refers to the same edge as the dimension, so the two centres coincide and the
    // notes are left to the callout.
    if (c.called_out) {
      Annotation a;
      a.id = "n1";
      a.type = AnnotationKind::kHoleCallout;
      a.view = "v1";
      a.refs = {"b0:e3"};
      f.document.annotations = {a};
    }
    const DimensionPassOutput out = run_dimension_pass(f.document, "s1", f.views, f.builder);
    EXPECT_EQ(out.resolved.at("d1").notes, c.notes);
    // Under the text, one line pitch apart, starting where it starts.
    std::vector<SheetText> texts;
    for (const SheetItem& item : f.builder.items)
      if (const auto* t = std::get_if<SheetText>(&item.shape)) texts.push_back(*t);
    // Stops the test here if texts are missing, since front() and the unsigned index below rely on
    // there being enough of them.
    ASSERT_GE(texts.size(), 1 + c.notes.size());
    const SheetText& first = texts.front();
    for (std::size_t i = 0; i < c.notes.size(); ++i) {
      // The notes are the last texts drawn, in the order of the radii.
      const SheetText& note = texts[texts.size() - c.notes.size() + i];
      EXPECT_EQ(note.text, c.notes[i]);
      EXPECT_EQ(note.p.x, first.p.x);
      // The first note is expected 5.6 below the text and the second 11.2.
      EXPECT_NEAR(note.p.y, first.p.y - 5.6 * static_cast<double>(i + 1), 1e-9);
    }
  }
}

// The pass gets no placed views for s2, so d3 fails for want of a projection, while d1 on the
// first sheet is not mentioned at all.
TEST(DimensionPass, AnotherSheetSeesOnlyItsOwnDimensions) {
  Fixture f;
  f.document.dimensions = {dimension("d1", "v1", DrawingDimensionKind::kHorizontal, {"b0:e0"}),
                           dimension("d3", "v3", DrawingDimensionKind::kHorizontal, {"b0:e0"})};
  const DimensionPassOutput out = run_dimension_pass(f.document, "s2", {}, f.builder);
  ASSERT_EQ(out.results.size(), 1u);
  EXPECT_EQ(out.results[0].error, "view 'v3' has no projection");
  EXPECT_TRUE(f.builder.items.empty());
}

}  // namespace
}  // namespace vantorel::core::drawing
