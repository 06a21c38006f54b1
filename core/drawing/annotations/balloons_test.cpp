/*
 * Exercises balloons in two stages: the free functions for text, sort order, radius, drawing and
 * placement on hand-built input, then the sheet pass that joins them. The row and balloon helpers
 * build the records both stages share. The placement tests check distances, sides and leader
 * crossings rather than exact layouts, so the arrangement may change as long as those rules hold.
 * The last test shows the order the sheet needs: boxes of fixed balloons first, then the
 * arrangement, then the drawing pass, which reads the arranged centres through a pointer.
 */
#include "core/drawing/annotations/balloons.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/drawing/annotations/annotation_pass.hpp"
#include "core/drawing/layout/text_metrics.hpp"

namespace vantorel::core::drawing {
namespace {

BomRow row(std::string item, std::vector<std::string> components, std::uint32_t level = 0) {
  BomRow r;
  r.item = std::move(item);
  r.components = std::move(components);
  r.level = level;
  r.quantity = 1;
  return r;
}

// An empty ref still makes one entry in refs, so a test of missing refs has to clear the list
// itself.
Annotation balloon(std::string id, std::string ref, std::optional<std::string> text = std::nullopt) {
  Annotation a;
  a.id = std::move(id);
  a.type = AnnotationKind::kBalloon;
  a.view = "v1";
  a.refs = {std::move(ref)};
  a.text = std::move(text);
  return a;
}

TEST(Balloons, ItemTextFromTextOrBomRow) {
  BomRows rows;
  rows.top = {row("1", {"s1"}), row("2", {"base"})};
  rows.indented = {row("1", {"s1"}), row("1.1", {"s1/pin2"}, 1), row("1.2", {"s1/pin2"}, 1)};
  // Two indented rows list s1/pin2 at the same depth, so the later one, 1.2, wins over 1.1.
  EXPECT_EQ(balloon_item_text(&rows, BomStructure::kIndented, balloon("n1", "s1/pin2.b0:e7")).value(), "1.2");
  // The top rows don't list s1/pin2, so the search climbs to its parent s1 and gives 1. The blanks
  // around the reference and the .mid suffix must not disturb the component path.
  EXPECT_EQ(balloon_item_text(&rows, BomStructure::kTop, balloon("n1", " s1/pin2.b0:e7.mid ")).value(), "1");
  // rows.flat was left empty, so even the parent s1 finds no row and the error names the full
  // component path.
  EXPECT_EQ(balloon_item_text(&rows, BomStructure::kFlat, balloon("n1", "s1/pin2.b0:e7")).error(),
            "component 's1/pin2' is not in the BOM");
  // A text of the annotation's own wins without any rows, and is handed back with its blanks.
  EXPECT_EQ(balloon_item_text(nullptr, BomStructure::kTop, balloon("n1", "b0:e7", " 7 ")).value(), " 7 ");
  // A text of blanks counts as none. The two null-rows errors differ by the reference: b0:e7 names
  // no component, pin/b0:e7 does.
  EXPECT_EQ(balloon_item_text(nullptr, BomStructure::kTop, balloon("n1", "b0:e7", "  ")).error(),
            "balloons on part drawings need 'text' (the item number)");
  EXPECT_EQ(balloon_item_text(nullptr, BomStructure::kTop, balloon("n1", "pin/b0:e7")).error(),
            "the drawing's source has no bill of materials");
  Annotation no_refs = balloon("n1", "");
  no_refs.refs.clear();
  EXPECT_EQ(balloon_item_text(&rows, BomStructure::kTop, no_refs).error(), "balloons need refs: [an edge]");
}

TEST(Balloons, ItemNumbersSortNumerically) {
  // Plain byte order would put 10 before 2 and 1.10 before 1.9; +3 is there to show that a signed
  // number sorts by its value.
  std::vector<std::string> items = {"10", "A", "2", "1.10", "10.2", "1.9", "10.1", "+3"};
  std::stable_sort(items.begin(), items.end(),
                   [](const std::string& a, const std::string& b) { return compare_item_numbers(a, b) < 0; });
  EXPECT_EQ(items, (std::vector<std::string>{"1.9", "1.10", "2", "+3", "10", "10.1", "10.2", "A"}));
  EXPECT_EQ(compare_item_numbers("2", "2"), std::strong_ordering::equal);
  EXPECT_EQ(compare_item_numbers("02", "2"), std::strong_ordering::less);  // equal values, then bytes
  EXPECT_EQ(compare_item_numbers("99999999999999999999", "A"), std::strong_ordering::less);  // bytes decide words
}

// One- and two-character texts share the 4.5 mm circle; a long text gets half its width at 3.5 mm
// height plus 1.2 mm.
TEST(Balloons, RadiusGrowsWithTheText) {
  EXPECT_EQ(balloon_radius("12"), 4.5);
  const std::string long_text = "ASSEMBLY-12";
  EXPECT_DOUBLE_EQ(balloon_radius(long_text), 1.2 + text_width(long_text, 3.5) / 2);
}

TEST(Balloons, DrawnWithLeaderAndDotOnlyWhenTheAnchorIsAway) {
  std::vector<DrawnShape> g;
  draw_balloon(g, {0, 0}, "3", {20, 0});
  ASSERT_EQ(g.size(), 5u);
  // The shapes are compared by index, so the order circle, text, leader, dot outline, dot fill is
  // part of what is tested.
  EXPECT_EQ(g[0], (DrawnShape{SheetCircle{{0, 0}, 4.5}, SheetLayer::kDim}));
  EXPECT_EQ(g[1], (DrawnShape{SheetText{"3", {0, -1.75}, 3.5, 0, false, TextAnchor::kMiddle}, SheetLayer::kText}));
  // The leader starts on the rim, 4.5 mm from the centre, not at the centre itself.
  EXPECT_EQ(g[2], (DrawnShape{SheetLine{{4.5, 0}, {20, 0}}, SheetLayer::kDim}));
  EXPECT_EQ(g[3], (DrawnShape{SheetCircle{{20, 0}, 0.6}, SheetLayer::kDim}));
  EXPECT_EQ(std::get<SheetFill>(g[4].shape).pts.size(), 8u);
  g.clear();
  // Here the anchor lies just 0.4 mm outside the rim, less than the dot's 0.6 mm radius, and
  // circle and text stand alone.
  draw_balloon(g, {0, 0}, "3", {4.9, 0});
  EXPECT_EQ(g.size(), 2u);
}

double distance(PlanePoint a, PlanePoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

TEST(ArrangeBalloons, SpreadsEqualAnchorsApartSymmetrically) {
  const ViewBox view{{100, 100}, {200, 160}};
  std::vector<BalloonRequest> requests = {{"n1", "1", {200, 130}, 4.5}, {"n2", "2", {200, 130}, 4.5}};
  const auto points = arrange_balloons(view, requests, {}, BalloonOptions{});
  ASSERT_EQ(points.size(), 2u);
  // Centres must be both radii plus the default spacing apart, 4.5 + 4.5 + 2 = 11 mm; the
  // tolerance absorbs rounding.
  EXPECT_GE(distance(points[0], points[1]), 4.5 + 4.5 + 2 - 1e-6);
  // Both on the right side of the rectangle (x1 = 200 + 12 + 4.5), the later counter-clockwise (up).
  EXPECT_DOUBLE_EQ(points[0].x, 216.5);
  EXPECT_DOUBLE_EQ(points[1].x, 216.5);
  EXPECT_LT(points[0].y, 130);
  EXPECT_GT(points[1].y, 130);
  EXPECT_NEAR(130 - points[0].y, points[1].y - 130, 1e-9);
}

// Twelve balloons at 11 mm need 121 mm between the outermost centres, but the left side of the
// rectangle is 60 + 2 * 16.5 = 93 mm high. They can't all stand on that line, which is why the
// check accepts centres further out.
TEST(ArrangeBalloons, ManyBalloonsDoNotOverlapAndKeepTheirSide) {
  const ViewBox view{{100, 100}, {200, 160}};
  std::vector<BalloonRequest> requests;
  for (int i = 0; i < 12; ++i) requests.push_back({"n" + std::to_string(i), std::to_string(i + 1), {150, 130}, 4.5});
  BalloonOptions left;
  left.side = BalloonSide::kLeft;
  const auto points = arrange_balloons(view, requests, {}, left);
  for (std::size_t i = 0; i < points.size(); ++i) {
    EXPECT_LE(points[i].x, 100 - 16.5 + 1e-9);  // on the left side line or further out
    for (std::size_t k = i + 1; k < points.size(); ++k) EXPECT_GE(distance(points[i], points[k]), 11 - 1e-6);
  }
  // Around the view, with an obstacle over the natural spot: the balloon moves off it.
  OccupiedList occupied = {{210, 120, 230, 140}};
  const auto avoided = arrange_balloons(view, {{"n1", "1", {200, 130}, 4.5}}, occupied, BalloonOptions{});
  EXPECT_TRUE(box_is_free(occupied, avoided[0], 5, 5));
}

TEST(ArrangeBalloons, LeadersOfEqualBalloonsDoNotCross) {
  const ViewBox view{{100, 100}, {200, 160}};
  // Anchors left and right, both pointing to the top-middle: whichever way
  // they land, their leaders must not cross.
  std::vector<BalloonRequest> requests = {{"n1", "1", {190, 150}, 4.5}, {"n2", "2", {110, 150}, 4.5},
                                          {"n3", "3", {150, 159}, 4.5}};
  const auto p = arrange_balloons(view, requests, {}, BalloonOptions{});
  // Twice the signed area of the triangle a, b, c: its sign tells on which side of the line a-b
  // the point c lies.
  const auto orient = [](PlanePoint a, PlanePoint b, PlanePoint c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  };
  for (std::size_t i = 0; i < p.size(); ++i) {
    for (std::size_t k = i + 1; k < p.size(); ++k) {
      const PlanePoint a = requests[i].anchor, c = requests[k].anchor;
      // Two leaders cross when the ends of each lie on opposite sides of the other, making both
      // products negative. Leaders that merely touch give a zero and don't count.
      const bool cross = orient(a, p[i], c) * orient(a, p[i], p[k]) < 0 && orient(c, p[k], a) * orient(c, p[k], p[i]) < 0;
      EXPECT_FALSE(cross) << i << " " << k;
    }
  }
}

struct FixtureEdge {
  std::string id;
  std::uint8_t shape;
  PlanePoint a;
  PlanePoint b;
  std::optional<PlanePoint> center;
  std::optional<double> radius;
};

// The sides of a 40 by 20 rectangle around the view origin, each owned by a different component.
// No BOM row lists the component named nothing, which drives the missing-row warning.
const std::vector<FixtureEdge> kAssembly = {
    {"base/b0:e0", 0, {-20, 10}, {20, 10}, {}, {}},
    {"s1/pin2.b0:e1", 0, {-20, -10}, {20, -10}, {}, {}},
    {"s1/pin3.b0:e2", 0, {-20, -10}, {-20, 10}, {}, {}},
    {"nothing/b0:e3", 0, {20, -10}, {20, 10}, {}, {}},
};

TEST(Balloons, SheetPassArrangesInItemOrderAndDrawsAtFixedPositions) {
  DrawingDocument document;
  View v;
  v.id = "v1";
  document.views = {v};
  Annotation fixed = balloon("n9", "base/b0:e0");
  // The position is relative to the view: with the view centre at (200, 150) and scale 1, (0, 40)
  // lands at (200, 190) on the sheet.
  fixed.position = Pair{0, 40};
  document.annotations = {balloon("n1", "s1/pin3.b0:e2"), balloon("n2", "s1/pin2.b0:e1"), fixed,
                          balloon("n3", "b0:e77", "5"), balloon("n4", "nothing/b0:e3")};
  BomRows rows;
  rows.top = {row("10", {"s1/pin3"}), row("2", {"s1/pin2"}), row("1", {"base"})};
  const std::vector<ViewOnSheet> views = {
      {"v1", ViewMapping{{200, 150}, {0, 0}, 1}, ViewBox{{180, 140}, {220, 160}}, ViewReferences::over(kAssembly)}};
  const std::map<std::string, DimensionTextAnchor, std::less<>> texts;
  AnnotationPassInputs in{document, "s1", views, texts, &rows, 420};
  OccupiedList occupied;
  // Fixed balloons reserve their boxes before the arrangement runs, so that the arranged ones can
  // keep clear of them.
  add_fixed_balloon_boxes(in, occupied);
  ASSERT_EQ(occupied.size(), 1u);
  EXPECT_EQ(occupied[0], balloon_box({200, 190}, 4.5));
  const auto centres = arrange_sheet_balloons(in, occupied);
  EXPECT_EQ(centres.size(), 2u);  // n3 fails its anchor, n4 its row
  EXPECT_EQ(occupied.size(), 3u);
  // The pass reads the centres through this pointer, so the map has to outlive the call.
  in.balloon_centres = &centres;
  SheetBuilder builder;
  std::vector<std::string> warnings;
  run_annotation_pass(in, builder, occupied, warnings);
  EXPECT_EQ(warnings, (std::vector<std::string>{"annotation n3: no projected edge 'b0:e77' in this view",
                                                "annotation n4: component 'nothing' is not in the BOM"}));
  std::vector<std::pair<std::string, PlanePoint>> circles;
  for (const SheetItem& item : builder.items) {
    // The radius test keeps the balloon circles and drops the 0.6 mm dots at the leader ends.
    if (const auto* c = std::get_if<SheetCircle>(&item.shape); c && c->r == 4.5) circles.emplace_back(*item.ann, c->c);
  }
  ASSERT_EQ(circles.size(), 3u);
  // Drawing follows the document order, so n1 comes first although its item 10 sorts after item 2
  // of n2.
  EXPECT_EQ(circles[0].second, centres.at("n1"));
  EXPECT_EQ(circles[2], (std::pair<std::string, PlanePoint>{"n9", {200, 190}}));
}

}  // namespace
}  // namespace vantorel::core::drawing
