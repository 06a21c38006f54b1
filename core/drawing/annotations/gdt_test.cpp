#include "core/drawing/annotations/gdt.hpp"

#include <gtest/gtest.h>

#include "core/drawing/layout/text_metrics.hpp"

namespace vantorel::core::drawing {
namespace {

TEST(ParseDatumRefs, ReadsLettersAndModifier) {
  struct Row {
    const char* text;
    DatumRef ref;
  };
  const Row rows[] = {
      {"A", {"A", std::nullopt}},
      {"B ( M )", {"B", MaterialCondition::kMaximum}},
      {"A-B(L)))", {"A-B", MaterialCondition::kLeast}},
      {"  AB ", {"AB", std::nullopt}},
      {"A-B (L)", {"A-B", MaterialCondition::kLeast}},
  };
  for (const auto& row : rows) EXPECT_EQ(parse_datum_refs(row.text).value(), row.ref) << row.text;
}

TEST(ParseDatumRefs, RefusesUnknownModifiersAndBadLetters) {
  struct Row {
    const char* text;
    const char* error;
  };
  const Row rows[] = {
      {"C(X)", "unknown datum modifier 'X' (M or L)"},
      {"C()", "unknown datum modifier '' (M or L)"},
      {"C( MM )", "unknown datum modifier 'MM' (M or L)"},
      {"ABCD", "datum reference 'ABCD' must be letters like \"A\" or \"A-B\""},
      {"a", "datum reference 'a' must be letters like \"A\" or \"A-B\""},
      {" A1 ", "datum reference ' A1 ' must be letters like \"A\" or \"A-B\""},
      {"", "datum reference '' must be letters like \"A\" or \"A-B\""},
      {"(M)", "datum reference '(M)' must be letters like \"A\" or \"A-B\""},
  };
  for (const auto& row : rows) EXPECT_EQ(parse_datum_refs(row.text).error(), row.error) << row.text;
}

Annotation position_frame() {
  Annotation a;
  a.id = "n1";
  a.type = AnnotationKind::kFeatureControlFrame;
  a.characteristic = GdtCharacteristic::kPosition;
  a.tolerance = 0.05;
  a.diameter = true;
  a.modifier = MaterialCondition::kMaximum;
  a.datums = {"A", "B(M)"};
  return a;
}

TEST(FeatureControlFrame, CellWidths) {
  const Annotation a = position_frame();
  EXPECT_EQ(tolerance_cell_text(a), "\xC3\x98" "0.05");
  EXPECT_DOUBLE_EQ(tolerance_cell_width(a), text_width("\xC3\x98" "0.05", 3.5) + 3 + 5.34);
  EXPECT_DOUBLE_EQ(datum_cell_width("A"), 7);
  EXPECT_DOUBLE_EQ(datum_cell_width("B(M)"), text_width("B", 3.5) + 3 + 5.34);
  EXPECT_DOUBLE_EQ(datum_cell_width("abcdef"), text_width("abcdef", 3.5) + 3);  // drawn as written
  EXPECT_DOUBLE_EQ(feature_control_frame_width(a),
                   7 + tolerance_cell_width(a) + datum_cell_width("A") + datum_cell_width("B(M)"));
  Annotation plain;
  plain.tolerance = 0.1;
  EXPECT_EQ(tolerance_cell_width(plain), 10);
  EXPECT_EQ(feature_control_frame_width(plain), 17);
  plain.tolerance.reset();
  EXPECT_EQ(tolerance_cell_text(plain), "0");
}

TEST(FeatureControlFrame, DrawsOutlineSymbolDividersTextsAndModifiers) {
  const Annotation a = position_frame();
  std::vector<DrawnShape> g;
  draw_feature_control_frame(g, a, {100, 50});
  const double w = feature_control_frame_width(a);
  const double wt = tolerance_cell_width(a);
  ASSERT_EQ(g.size(), 14u);
  EXPECT_EQ(g[0], (DrawnShape{SheetPolyline{{{100, 50}, {100 + w, 50}, {100 + w, 57}, {100, 57}}, true},
                              SheetLayer::kDim}));
  // Position symbol: circle and two strokes around the cell centre.
  EXPECT_EQ(g[1], (DrawnShape{SheetCircle{{103.5, 53.5}, 1.302}, SheetLayer::kText}));
  EXPECT_EQ(g[4], (DrawnShape{SheetLine{{107, 50}, {107, 57}}, SheetLayer::kDim}));
  EXPECT_EQ(g[5], (DrawnShape{SheetText{"\xC3\x98" "0.05", {108.5, 51.75}, 3.5, 0, false, TextAnchor::kStart},
                              SheetLayer::kText}));
  const double mx = 108.5 + text_width("\xC3\x98" "0.05", 3.5) + 0.8;
  EXPECT_EQ(g[6], (DrawnShape{SheetCircle{{mx + 2.17, 53.5}, 2.17}, SheetLayer::kText}));
  EXPECT_EQ(g[7], (DrawnShape{SheetText{"M", {mx + 2.17, 53.5 - 1.12}, 2.17, 0, false, TextAnchor::kMiddle},
                              SheetLayer::kText}));
  // Datum A: divider at the tolerance cell's end, letter centred in 7 mm.
  const double xa = 107 + wt;
  EXPECT_EQ(g[8], (DrawnShape{SheetLine{{xa, 50}, {xa, 57}}, SheetLayer::kDim}));
  EXPECT_DOUBLE_EQ(std::get<SheetText>(g[9].shape).p.x, (7 - text_width("A", 3.5)) / 2 + xa);
  // Datum B(M): letter and circled M share the cell.
  const double xb = xa + 7;
  const double tb = text_width("B", 3.5);
  const double bx = (datum_cell_width("B(M)") - tb - 5.34) / 2 + xb;
  EXPECT_EQ(g[10], (DrawnShape{SheetLine{{xb, 50}, {xb, 57}}, SheetLayer::kDim}));
  EXPECT_DOUBLE_EQ(std::get<SheetText>(g[11].shape).p.x, bx);
  EXPECT_DOUBLE_EQ(std::get<SheetCircle>(g[12].shape).c.x, bx + tb + 0.8 + 2.17);
  EXPECT_EQ(std::get<SheetText>(g[13].shape).text, "M");

  Annotation empty;
  g.clear();
  draw_feature_control_frame(g, empty, {0, 0});
  ASSERT_EQ(g.size(), 3u);  // outline, divider, tolerance text "0"
}

TEST(FeatureControlFrame, SymbolsDrawTheirStrokes) {
  struct Row {
    GdtCharacteristic c;
    std::size_t shapes;
  };
  const Row rows[] = {
      {GdtCharacteristic::kStraightness, 1}, {GdtCharacteristic::kFlatness, 1},      {GdtCharacteristic::kCircularity, 1},
      {GdtCharacteristic::kCylindricity, 3}, {GdtCharacteristic::kProfileLine, 1},   {GdtCharacteristic::kProfileSurface, 2},
      {GdtCharacteristic::kPerpendicularity, 2}, {GdtCharacteristic::kParallelism, 2}, {GdtCharacteristic::kAngularity, 2},
      {GdtCharacteristic::kPosition, 3},     {GdtCharacteristic::kConcentricity, 2}, {GdtCharacteristic::kSymmetry, 3},
      {GdtCharacteristic::kRunout, 2},       {GdtCharacteristic::kTotalRunout, 5},
  };
  for (const auto& row : rows) {
    std::vector<DrawnShape> g;
    draw_characteristic_symbol(g, row.c, {10, 20});
    EXPECT_EQ(g.size(), row.shapes) << static_cast<int>(row.c);
  }
  std::vector<DrawnShape> g;
  draw_characteristic_symbol(g, GdtCharacteristic::kRunout, {10, 20});
  EXPECT_EQ(g[1].layer, SheetLayer::kDim);
  const auto& tri = std::get<SheetFill>(g[1].shape).pts;
  EXPECT_NEAR(tri[0].x, 11.6492, 1e-12);
  EXPECT_NEAR(tri[0].y, 22.2568, 1e-12);
  g.clear();
  draw_characteristic_symbol(g, GdtCharacteristic::kProfileSurface, {0, 0});
  EXPECT_EQ(g[0], (DrawnShape{SheetArc{{0, -1.085}, 1.953, 0, 180}, SheetLayer::kText}));
}

TEST(FeatureControlFrame, LeaderLeavesTheNearestSideWithAnArrowAtTheEdge) {
  std::vector<DrawnShape> g;
  draw_frame_leader(g, {0, 0, 20, 7}, {30, 3.5});
  ASSERT_EQ(g.size(), 2u);
  EXPECT_EQ(g[0], (DrawnShape{SheetLine{{20, 3.5}, {30, 3.5}}, SheetLayer::kDim}));
  EXPECT_EQ(std::get<SheetFill>(g[1].shape).pts[0], (PlanePoint{30, 3.5}));
  g.clear();
  draw_frame_leader(g, {0, 0, 20, 7}, {20, 3.5});  // anchor on the side: no arrow
  EXPECT_EQ(g.size(), 1u);
}

TEST(FeatureControlFrame, CornerAtADimensionText) {
  Annotation a;
  const DimensionTextAnchor horizontal{{100, 50}, 0};
  const DimensionTextAnchor vertical{{100, 50}, 90};
  EXPECT_EQ(frame_corner_at_dimension(a, horizontal, 30), (PlanePoint{85, 41.5}));
  EXPECT_EQ(frame_corner_at_dimension(a, vertical, 30), (PlanePoint{102, 46.5}));
  EXPECT_EQ(frame_corner_at_dimension(a, DimensionTextAnchor{{100, 50}, -45}, 30), (PlanePoint{102, 46.5}));
  a.position = Pair{10, 20};
  EXPECT_EQ(frame_corner_at_dimension(a, horizontal, 30), (PlanePoint{10, 20}));
  a.view = "v1";  // a position in view coordinates does not move a frame on a dimension
  EXPECT_EQ(frame_corner_at_dimension(a, horizontal, 30), (PlanePoint{85, 41.5}));
}

TEST(DatumSymbol, BoxLetterTriangleAndLeader) {
  std::vector<DrawnShape> g;
  const Anchor on_top_edge{{50, 40}, {1, 0}};
  draw_datum_symbol(g, "A", {50, 55}, on_top_edge);
  ASSERT_EQ(g.size(), 4u);
  EXPECT_EQ(g[0], (DrawnShape{SheetPolyline{{{46.5, 51.5}, {53.5, 51.5}, {53.5, 58.5}, {46.5, 58.5}}, true},
                              SheetLayer::kDim}));
  EXPECT_EQ(g[1], (DrawnShape{SheetText{"A", {50, 53.25}, 3.5, 0, false, TextAnchor::kMiddle}, SheetLayer::kText}));
  // Label above the edge: the apex points up towards it.
  EXPECT_EQ(g[2], (DrawnShape{SheetFill{{{51.7, 40}, {48.3, 40}, {50, 42.9}}}, SheetLayer::kDim}));
  EXPECT_EQ(g[3], (DrawnShape{SheetLine{{50, 51.5}, {50, 42.9}}, SheetLayer::kDim}));

  g.clear();
  draw_datum_symbol(g, "A", {50, 25}, on_top_edge);  // label below
  EXPECT_EQ(std::get<SheetFill>(g[2].shape).pts[2], (PlanePoint{50, 37.1}));
  g.clear();
  draw_datum_symbol(g, "A", {60, 40}, on_top_edge);  // on the line: (−u.y, u.x)
  EXPECT_EQ(std::get<SheetFill>(g[2].shape).pts[2], (PlanePoint{50, 42.9}));
  g.clear();
  draw_datum_symbol(g, "AB", {0, 0}, on_top_edge);
  const auto& box = std::get<SheetPolyline>(g[0].shape).pts;
  EXPECT_NEAR(box[1].x - box[0].x, 9.5028, 1e-4);
}

TEST(DatumSymbol, PlacedLabelIsRecordedAndLettersDefaultToA) {
  Annotation a;
  a.type = AnnotationKind::kDatum;
  OccupiedList occupied;
  std::vector<DrawnShape> g;
  layout_datum_symbol(g, a, Anchor{{50, 40}, {1, 0}}, std::nullopt, ViewBox{{0, 0}, {100, 40}}, occupied);
  ASSERT_EQ(occupied.size(), 1u);
  EXPECT_EQ(occupied[0], (OccupiedBox{45.5, 47.5, 54.5, 56.5}));
  EXPECT_EQ(std::get<SheetText>(g[1].shape).text, "A");
  a.text = "  C ";
  g.clear();
  layout_datum_symbol(g, a, Anchor{{50, 40}, {1, 0}}, PlanePoint{0, 0}, ViewBox{{0, 0}, {100, 40}}, occupied);
  EXPECT_EQ(std::get<SheetText>(g[1].shape).text, "C");
  EXPECT_EQ(occupied.size(), 1u);  // a given label position occupies nothing
}

TEST(FeatureControlFrame, OnAnEdgeIsCentredOnItsLabelWithALeader) {
  Annotation a;
  a.tolerance = 0.1;
  a.characteristic = GdtCharacteristic::kFlatness;
  OccupiedList occupied;
  std::vector<DrawnShape> g;
  layout_frame_on_edge(g, a, Anchor{{50, 40}, {1, 0}}, PlanePoint{60, 60}, ViewBox{{0, 0}, {100, 40}}, occupied);
  EXPECT_EQ(std::get<SheetPolyline>(g[0].shape).pts[0], (PlanePoint{51.5, 56.5}));
  EXPECT_EQ(std::get<SheetLine>(g[g.size() - 2].shape), (SheetLine{{60, 56.5}, {50, 40}}));
  EXPECT_TRUE(occupied.empty());
}

}  // namespace
}  // namespace vantorel::core::drawing
