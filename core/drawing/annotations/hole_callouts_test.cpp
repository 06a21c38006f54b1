/*
 * Exercises hole callouts at two levels. The first tests call the helpers directly, from matching
 * a circle to a cached hole through building the text to placing and drawing it. The later ones
 * send one annotation through run_annotation_pass with CalloutFixture and compare the drawn texts
 * and the warnings. Placement keeps state between calls in the placed points and, when a room is
 * given, in the occupied boxes, so tests that place twice depend on call order.
 */
#include "core/drawing/annotations/hole_callouts.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "core/drawing/annotations/annotation_pass.hpp"
#include "core/drawing/layout/text_metrics.hpp"

namespace vantorel::core::drawing {
namespace {

// The front view: looking along +y, right +x, up +z.
const ViewAxes kFront{{0, 1, 0}, {1, 0, 0}, {0, 0, 1}};

// The bore has radius 3.3 and the counterbore 5.5. The default axis runs along kFront's viewing
// direction, so (x, z) is the centre as that view sees it.
CachedHole hole(double x, double z, ModelVector axis = {0, 1, 0}) {
  CachedHole h;
  h.feature = "f1";
  h.origin = {x, 0, z};
  h.axis = axis;
  h.diameter = 6.6;
  h.counterbore = HoleStep{11};
  // The literals are split after \x98 because a hex escape takes in every hex digit that follows;
  // joined, the 6 or the 11 would become part of it.
  h.callout = {"\xC3\x98" "6.6 THRU", "\xE2\x8C\xB4\xC3\x98" "11 \xE2\x86\xA7 6.8"};
  h.wizard = true;
  return h;
}

// A match needs the wizard flag, an axis along the view, the same centre (0.01 off already misses)
// and half the diameter of some step: 6.6 gives 3.3 and 11 gives 5.5, while 4 fits neither.
TEST(HoleCallouts, FindsRecognisedHolesByCentreAndAnyStepRadius) {
  std::vector<CachedHole> holes = {hole(10, 10), hole(30, 10)};
  holes[0].wizard = false;
  EXPECT_EQ(find_hole_at_circle(holes, kFront, {30, 10}, 3.3), &holes[1]);
  EXPECT_EQ(find_hole_at_circle(holes, kFront, {30, 10}, 5.5), &holes[1]);  // the counterbore
  EXPECT_EQ(find_hole_at_circle(holes, kFront, {30, 10}, 4), nullptr);
  EXPECT_EQ(find_hole_at_circle(holes, kFront, {10, 10}, 3.3), nullptr);  // not from the hole wizard
  EXPECT_EQ(find_hole_at_circle(holes, kFront, {30.01, 10}, 3.3), nullptr);
  holes[1].axis = {0, 0, 1};
  EXPECT_EQ(find_hole_at_circle(holes, kFront, {30, 10}, 3.3), nullptr);  // seen from the side
}

TEST(HoleCallouts, CountsEqualHolesOfTheFeatureOnce) {
  // Seven entries count as 4: the second (20, 20) repeats a centre, the sixth has a unit axis that
  // leans away from the view direction, and the last gets a different callout below.
  std::vector<CachedHole> holes = {hole(0, 0), hole(20, 0), hole(0, 20), hole(20, 20), hole(20, 20),
                                   hole(40, 0, {0, 0.9, 0.43588989435406733}), hole(60, 0)};
  holes[6].callout = {"other"};
  EXPECT_EQ(count_equal_holes(holes, holes[0], kFront), 4u);
  EXPECT_EQ(recognised_callout_lines(holes[0], 4),
            (std::vector<std::string>{"4X \xC3\x98" "6.6 THRU", holes[0].callout[1]}));
  EXPECT_EQ(recognised_callout_lines(holes[0], 1), holes[0].callout);
  CachedHole empty = hole(0, 0);
  empty.callout.clear();
  EXPECT_TRUE(recognised_callout_lines(empty, 3).empty());
}

TEST(HoleCallouts, CircleTextsAndUserTexts) {
  // The radius goes in and the diameter is printed, 2 * 3.3 = 6.6. A count of 0 or 1 adds no
  // prefix, and empty hole info adds neither THRU nor DEPTH.
  EXPECT_EQ(circle_callout_text(3.3, {true, std::nullopt}, 1), "\xC3\x98" "6.6 THRU");
  EXPECT_EQ(circle_callout_text(3.3, {true, std::nullopt}, 3), "3X \xC3\x98" "6.6 THRU");
  EXPECT_EQ(circle_callout_text(3.3, {false, 10.0}, 1), "\xC3\x98" "6.6 DEPTH 10");
  EXPECT_EQ(circle_callout_text(3.3, {}, 0), "\xC3\x98" "6.6");
  // Each <> is replaced by the generated text. A text without <> replaces it whole, outer spaces
  // kept, while a blank or absent one leaves it unchanged.
  EXPECT_EQ(apply_callout_user_text("<> TYP", "\xC3\x98" "6.6"), "\xC3\x98" "6.6 TYP");
  EXPECT_EQ(apply_callout_user_text("<>/<>", "A"), "A/A");
  EXPECT_EQ(apply_callout_user_text("   ", "A"), "A");
  EXPECT_EQ(apply_callout_user_text(" SEE NOTE ", "A"), " SEE NOTE ");
  EXPECT_EQ(apply_callout_user_text(std::nullopt, "A"), "A");
  // Only \n splits, so the \r stays on its line and a final newline yields an empty last line.
  EXPECT_EQ(split_callout_lines("a\r\nb\n"), (std::vector<std::string>{"a\r", "b", ""}));
}

// Symbols drawn as shapes become runs of their own, while the diameter sign stays in the text.
// Each symbol adds 3.675 to the width, 1.05 times the text height of 3.5.
TEST(HoleCallouts, RunsAndWidthsOfLinesWithSymbols) {
  const std::string line = "\xE2\x8C\xB4\xC3\x98" "11 \xE2\x86\xA7 6.8";
  const auto runs = split_callout_runs(line);
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(std::get<CalloutSymbol>(runs[0]).code_point, 0x2334u);
  EXPECT_EQ(std::get<CalloutText>(runs[1]).text, "\xC3\x98" "11 ");
  EXPECT_EQ(std::get<CalloutSymbol>(runs[2]).code_point, 0x21A7u);
  EXPECT_EQ(std::get<CalloutText>(runs[3]).text, " 6.8");
  EXPECT_DOUBLE_EQ(callout_line_width(line),
                   2 * 3.675 + text_width("\xC3\x98" "11 ", 3.5) + text_width(" 6.8", 3.5));
  EXPECT_TRUE(split_callout_runs("").empty());
  EXPECT_EQ(split_callout_runs("\xE2\x8C\xB5").size(), 1u);
}

TEST(HoleCallouts, PlacementFacesAwayFromTheViewAndMarksItsBox) {
  const ViewBox box{{100, 100}, {200, 160}};
  std::vector<PlanePoint> placed;
  const std::vector<std::string> lines = {"\xC3\x98" "6.6 THRU"};
  // A hole near the top-right corner: the callout goes up-right, clear of the view.
  const PlanePoint p = place_hole_callout(box, {190, 150}, 3, lines, placed);
  EXPECT_GT(p.x, 190);
  EXPECT_GT(p.y, 150);
  const double left = p.x - 1, bottom = p.y - 5.6 - 0.5;  // the grown text box clears the view
  EXPECT_TRUE(left >= 200 || bottom >= 160);
  // One placement appends 21 points to the shared list, starting at the lower left corner of the
  // grown box. The next call treats them as taken and adds 21 more.
  ASSERT_EQ(placed.size(), 21u);
  EXPECT_EQ(placed[0], (PlanePoint{p.x - 1, p.y - 5.6 - 0.5}));
  // The same hole again: the first spot is taken, the callout moves farther out.
  const PlanePoint again = place_hole_callout(box, {190, 150}, 3, lines, placed);
  EXPECT_NE(again, p);
  EXPECT_EQ(placed.size(), 42u);
  // No free candidate anywhere: pushed along the first direction.
  const ViewBox huge{{-1000, -1000}, {1000, 1000}};
  std::vector<PlanePoint> none;
  const PlanePoint fallback = place_hole_callout(huge, {0, 0}, 3, lines, none);
  EXPECT_NEAR(std::hypot(fallback.x, fallback.y), 3 + 8, 1e-12);
}

TEST(HoleCallouts, PlacementStaysInsideTheFrameAndOffWhatIsPlaced) {
  // An A3 sheet whose view ends 20 mm left of the frame's right edge, a
  // hole by the view's top-right corner and a callout wider than the room
  // right of the view.
  const std::vector<std::string> lines = {"400X \xC3\x98" "4 THRU"};
  const double w = 3 + callout_line_width(lines[0]);
  for (const double right : {390.0, 400.0, 405.0}) {
    SCOPED_TRACE(right);
    const ViewBox box{{250, 90}, {right, 215}};
    OccupiedList occupied;
    SheetView view;
    view.min = box.min;
    view.max = box.max;
    seed_occupied(occupied, {view}, 420, 297);
    CalloutRoom room{occupied, frame_inside(420, 297)};
    const std::size_t seeded = occupied.size();
    std::vector<PlanePoint> placed;
    const PlanePoint p = place_hole_callout(box, {right - 5, 210}, 2, lines, placed, &room);
    // The text runs right from p when p is right of the hole's centre and otherwise ends at p, so
    // the left edge depends on the side. The limits lie 11 inside either edge of the 420 wide
    // sheet.
    const double left = p.x >= right - 5 ? p.x : p.x - w;
    EXPECT_GE(left - 1, 11);
    EXPECT_LE(left + w + 1, 409);
    // Its box joins the occupied ones: the next callout keeps clear of it.
    ASSERT_EQ(occupied.size(), seeded + 1);
    const PlanePoint next = place_hole_callout(box, {right - 5, 210}, 2, lines, placed, &room);
    const OccupiedBox& first = occupied[seeded];
    const double next_left = next.x >= right - 5 ? next.x : next.x - w;
    // The boxes are apart when any one of the four sides separates them; touching counts as apart.
    // Vertically a box reaches from 6.1 below p.y to 3.5 above it.
    EXPECT_TRUE(next_left + w + 1 <= first.min_x || next_left - 1 >= first.max_x || next.y + 3.5 <= first.min_y ||
                next.y - 5.6 - 0.5 >= first.max_y);
  }
  // Nowhere free (the view fills the frame): moved inside the frame.
  const ViewBox everywhere{{11, 11}, {409, 286}};
  SheetView filling;
  filling.min = everywhere.min;
  filling.max = everywhere.max;
  OccupiedList occupied;
  seed_occupied(occupied, {filling}, 420, 297);
  CalloutRoom room{occupied, frame_inside(420, 297)};
  std::vector<PlanePoint> none;
  const PlanePoint p = place_hole_callout(everywhere, {405, 280}, 2, lines, none, &room);
  const double left = p.x >= 405 ? p.x : p.x - w;
  // The 1e-9 leaves room for rounding when the callout is shifted back inside the frame.
  EXPECT_GE(left - 1, 11 - 1e-9);
  EXPECT_LE(left + w + 1, 409 + 1e-9);
  EXPECT_LE(p.y + 3.5, 286 + 1e-9);
}

// Fixes the item order: leader, arrow, shoulder, then the runs line by line. The leader starts on
// the rim at (3, 0), not at the centre, and the arrow reaches 3 back from there, to x = 6.
TEST(HoleCallouts, DrawsLeaderShoulderTextsAndSymbols) {
  SheetBuilder b;
  const std::vector<std::string> lines = {"A", "\xE2\x8C\xB4" "B"};
  draw_recognised_callout(b, {0, 0}, 3, {10, 0}, lines);
  ASSERT_EQ(b.items.size(), 6u);
  EXPECT_EQ(std::get<SheetLine>(b.items[0].shape), (SheetLine{{3, 0}, {10, 0}}));
  EXPECT_EQ(std::get<SheetFill>(b.items[1].shape).pts[0], (PlanePoint{3, 0}));
  EXPECT_EQ(std::get<SheetFill>(b.items[1].shape).pts[1].x, 6);  // pointing at the centre
  EXPECT_EQ(std::get<SheetLine>(b.items[2].shape), (SheetLine{{10, 0}, {12, 0}}));
  // The text starts 0.8 past the shoulder's end at 12 and sits half its height, 3.5 / 2 = 1.75,
  // below the shoulder.
  EXPECT_EQ(std::get<SheetText>(b.items[3].shape).p, (PlanePoint{12.8, -1.75}));
  const auto& bore = std::get<SheetPolyline>(b.items[4].shape);
  EXPECT_FALSE(bore.closed);
  // The second line is 5.6 lower. Its symbol is a U open at the top, and the text after it starts
  // 3.675 further on, the advance used for line widths.
  const double x = 12.8, y = -1.75 - 5.6;
  EXPECT_EQ(bore.pts, (std::vector<PlanePoint>{{x, y + 2.975}, {x, y}, {x + 2.8, y}, {x + 2.8, y + 2.975}}));
  EXPECT_EQ(std::get<SheetText>(b.items[5].shape).p, (PlanePoint{x + 3.675, y}));

  // Left of the circle: lines end at the shoulder; text inside the circle: arrow outward.
  SheetBuilder left;
  // The rim point is (-5, 0) and the text point lies inside the circle, so the arrow's base is at
  // -5 + 3 = -2 and its tip points outward.
  draw_recognised_callout(left, {0, 0}, 5, {-2, 0}, {"A"});
  EXPECT_EQ(std::get<SheetFill>(left.items[1].shape).pts[1].x, -2);
  EXPECT_EQ(std::get<SheetLine>(left.items[2].shape).b, (PlanePoint{-4, 0}));
  EXPECT_DOUBLE_EQ(std::get<SheetText>(left.items[3].shape).p.x, -4.8 - text_width("A", 3.5));

  SheetBuilder bare;
  draw_recognised_callout(bare, {0, 0}, 3, {10, 10}, {});
  EXPECT_EQ(bare.items.size(), 3u);
}

}  // namespace
}  // namespace vantorel::core::drawing

namespace vantorel::core::drawing {
namespace {

// A front view of a plate with four Ø6.6 through holes at (±10, ±10) and
// one blind hole at (0, 0); the holes at the top come from the hole wizard.
struct CalloutFixture {
  ViewProjection projection;
  std::vector<CachedHole> holes;
  DrawingDocument document;
  std::vector<ViewOnSheet> views;
  // Not cleared by run, so points pile up over the runs of one fixture, while warnings and
  // occupied boxes start afresh.
  std::vector<PlanePoint> label_points;
  std::map<std::string, DimensionTextAnchor, std::less<>> texts;

  CalloutFixture() {
    const PlanePoint centres[] = {{-10, 10}, {10, 10}, {-10, -10}, {10, -10}};
    for (int i = 0; i < 4; ++i) {
      const PlanePoint c = centres[i];
      // Edge b0:e<i> and circles[i] share a centre, which lets a test put rounds on a chosen hole
      // by its index.
      projection.edges.push_back({"b0:e" + std::to_string(i), 1, {c.x + 3.3, c.y}, {c.x + 3.3, c.y}, c, 3.3,
                                  EdgeHoleInfo{true, std::nullopt}});
      projection.circles.push_back({c, {}, {}, 3.3, true, true, true});
    }
    // The blind hole gets an edge but no entry in circles.
    projection.edges.push_back({"b0:e4", 1, {3.3, 0}, {3.3, 0}, PlanePoint{0, 0}, 3.3, EdgeHoleInfo{false, 10.0}});
    projection.edges.push_back({"b0:e5", 0, {-20, 20}, {20, 20}, {}, {}, {}});
    // Only the top pair is cached. L1 and L2 cannot come from a radius, so they show that a text
    // was taken from the cached hole.
    for (PlanePoint c : {centres[0], centres[1]}) {
      CachedHole h;
      h.feature = "hole1";
      h.origin = {c.x, 0, c.y};
      h.axis = {0, 1, 0};
      h.diameter = 6.6;
      h.callout = {"L1", "L2"};
      h.wizard = true;
      holes.push_back(h);
    }
    View v;
    v.id = "v1";
    document.views = {v};
    // Holds the address of the projection member, so a fixture must stay where it was built.
    // Changes a test makes to the circles later are seen through that pointer.
    views.push_back({"v1", ViewMapping{{200, 150}, {0, 0}, 1}, ViewBox{{175, 125}, {225, 175}},
                     ViewReferences::over(projection.edges), &projection,
                     ViewAxes{{0, 1, 0}, {1, 0, 0}, {0, 0, 1}}});
  }

  // Replaces the document's annotations, so each run draws just the one given. The occupied list
  // starts empty, without the view or the sheet margins in it.
  std::vector<std::string> run(const Annotation& a, SheetBuilder& builder) {
    document.annotations = {a};
    std::vector<std::string> warnings;
    OccupiedList occupied;
    AnnotationPassInputs in{document, "s1", views, texts, nullptr, 420, BalloonOptions{}, nullptr, &holes, &label_points};
    run_annotation_pass(in, builder, occupied, warnings);
    return warnings;
  }
};

Annotation callout(std::string ref, std::optional<std::string> text = std::nullopt) {
  Annotation a;
  a.id = "n1";
  a.type = AnnotationKind::kHoleCallout;
  a.view = "v1";
  a.refs = {std::move(ref)};
  a.text = std::move(text);
  return a;
}

std::vector<std::string> texts_of(const SheetBuilder& b) {
  std::vector<std::string> out;
  for (const SheetItem& item : b.items) {
    if (const auto* t = std::get_if<SheetText>(&item.shape)) out.push_back(t->text);
  }
  return out;
}

// No cached hole lies at either edge, so the text is built from the circle. Both get 4X, which
// matches the four entries of radius 3.3 in circles. Such a callout adds a single label point,
// against 21 for a recognised hole.
TEST(HoleCalloutPass, CircleOnlyTextsCountEqualHoles) {
  CalloutFixture f;
  SheetBuilder b;
  EXPECT_TRUE(f.run(callout("b0:e2"), b).empty());
  EXPECT_EQ(texts_of(b), (std::vector<std::string>{"4X \xC3\x98" "6.6 THRU"}));
  EXPECT_EQ(f.label_points.size(), 1u);
  SheetBuilder blind;
  EXPECT_TRUE(f.run(callout("b0:e4", "<> TYP"), blind).empty());
  EXPECT_EQ(texts_of(blind), (std::vector<std::string>{"4X \xC3\x98" "6.6 DEPTH 10 TYP"}));
}

TEST(HoleCalloutPass, RecognisedHolesUseTheirLines) {
  CalloutFixture f;
  SheetBuilder b;
  EXPECT_TRUE(f.run(callout("b0:e0"), b).empty());
  EXPECT_EQ(texts_of(b), (std::vector<std::string>{"2X L1", "L2"}));
  EXPECT_EQ(f.label_points.size(), 21u);
  for (const SheetItem& item : b.items) EXPECT_EQ(item.ann, "n1");
  SheetBuilder replaced;
  f.run(callout("b0:e1", " SEE NOTE "), replaced);
  EXPECT_EQ(texts_of(replaced), (std::vector<std::string>{" SEE NOTE "}));
}

// The rounds of one hole do not split the group: the count stays 2X, and only the callout of the
// hole that has them gets the R lines. Here <> stands for the whole block of lines, so TYP lands
// after the last one, R1.
TEST(HoleCalloutPass, TheRoundsOnAHolesMouthsAreOneLineEachOfItsOwnCallout) {
  CalloutFixture f;
  f.projection.circles[0].mouth_rounds = {0.5, 1};
  SheetBuilder rounded;
  EXPECT_TRUE(f.run(callout("b0:e0"), rounded).empty());
  EXPECT_EQ(texts_of(rounded), (std::vector<std::string>{"2X L1", "L2", "R0.5", "R1"}));
  SheetBuilder neighbour;
  EXPECT_TRUE(f.run(callout("b0:e1"), neighbour).empty());
  EXPECT_EQ(texts_of(neighbour), (std::vector<std::string>{"2X L1", "L2"}));
  SheetBuilder embedded;
  f.run(callout("b0:e0", "<> TYP"), embedded);
  EXPECT_EQ(texts_of(embedded), (std::vector<std::string>{"2X L1", "L2", "R0.5", "R1 TYP"}));
}

// Unlike on a recognised hole, <> covers only the diameter line, so TYP comes before the R lines.
// A text without <> drops the rounds too.
TEST(HoleCalloutPass, ACircleOnlyCalloutCarriesTheRoundsOnItsHolesMouths) {
  struct Case {
    std::optional<std::string> text;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {std::nullopt, {"4X \xC3\x98" "6.6 THRU", "R1", "R2"}},
      {"<> TYP", {"4X \xC3\x98" "6.6 THRU TYP", "R1", "R2"}},
      {" SEE NOTE ", {" SEE NOTE "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.value_or("no text"));
    CalloutFixture f;
    f.projection.circles[2].mouth_rounds = {1, 2};
    SheetBuilder b;
    EXPECT_TRUE(f.run(callout("b0:e2", c.text), b).empty());
    EXPECT_EQ(texts_of(b), c.texts);
    // The hole beside it has a sharp mouth.
    SheetBuilder neighbour;
    f.run(callout("b0:e3", c.text), neighbour);
    EXPECT_EQ(texts_of(neighbour).size(), 1u);
  }
}

// The five runs share one builder, so the final check shows that none of the failures left a
// partly drawn callout. A .center suffix names a point, which is refused even though its edge is a
// circle.
TEST(HoleCalloutPass, Failures) {
  CalloutFixture f;
  SheetBuilder b;
  EXPECT_EQ(f.run(callout("b0:e0.center"), b),
            (std::vector<std::string>{"annotation n1: 'b0:e0.center' is not a circle in this view"}));
  EXPECT_EQ(f.run(callout("b0:e5"), b), (std::vector<std::string>{"annotation n1: 'b0:e5' is not a circle in this view"}));
  EXPECT_EQ(f.run(callout("b0:e9"), b),
            (std::vector<std::string>{"annotation n1: no projected edge 'b0:e9' in this view"}));
  Annotation no_refs = callout("");
  no_refs.refs.clear();
  EXPECT_EQ(f.run(no_refs, b), (std::vector<std::string>{"annotation n1: hole callouts need refs: [a circle edge]"}));
  Annotation no_view = callout("b0:e0");
  no_view.view.reset();
  EXPECT_EQ(f.run(no_view, b), (std::vector<std::string>{"annotation n1: hole callouts need a view"}));
  EXPECT_TRUE(b.items.empty());
}

}  // namespace
}  // namespace vantorel::core::drawing
