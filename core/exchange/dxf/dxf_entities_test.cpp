/*
 * Checks how DXF entities turn into drawing shapes by reading small files that are built in memory
 * from pairs of group code and value. Except in the last test, which calls polyline_segments
 * directly, the pairs pass through read_entities, which wraps them in a file for read_dxf, and
 * curve_at and kind_at then pick shapes out of the drawing. Entities are addressed by position:
 * they come out in file order, one DXF entity may give several or none, and a refused one leaves
 * no gap. Refusals are checked through the skipped counts and the warnings of the same drawing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/exchange/dxf/dxf_drawing.hpp"
#include "core/exchange/dxf/dxf_pairs.hpp"
#include "core/exchange/dxf/testing/dxf_test_support.hpp"

namespace vantorel::core::exchange {
namespace {

using sketch::Curve2d;
using sketch::Point2;
using testing::block;
using testing::bytes_of;
using testing::concat;
using testing::dxf_file;
using testing::Pairs;

constexpr double kPi = std::numbers::pi;

// A failed read is recorded with its error text and gives an empty drawing, so the test goes on
// and a later at() throws instead of reading past the end.
DxfDrawing read_entities(const Pairs& entities, const Pairs& blocks = {}) {
  auto r = read_dxf(bytes_of(dxf_file(entities, {}, {}, blocks)));
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error());
  return r ? std::move(r.value()) : DxfDrawing{};
}

const Curve2d& curve_at(const DxfDrawing& d, std::size_t i) { return std::get<Curve2d>(d.entities.at(i).shape); }
// std::get throws on another alternative, so fetching a shape also checks that it is a K. The
// reference points into the drawing, which has to outlive it.
template <class K>
const K& kind_at(const DxfDrawing& d, std::size_t i) {
  return std::get<K>(curve_at(d, i).kind);
}

void expect_near(Point2 a, Point2 b, double tol = 1e-12) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
}

// A normal of (0, 0, -1) gives the entity an x axis that points along world -x while y stays. The
// centre (5, 0) lands at (-5, 0), and the arc from 0° to 90° runs from (-1, 0) to (0, 1), that is
// from π by -π/2. The ARC gives group 230 alone, so the other two components of its normal have to
// default to 0.
TEST(DxfEntities, MirroredExtrusionTurnsCirclesAndArcsClockwise) {
  const DxfDrawing d = read_entities({
      {0, "CIRCLE"}, {10, "5"}, {20, "0"}, {40, "2"}, {210, "0"}, {220, "0"}, {230, "-1"},
      {0, "ARC"}, {10, "0"}, {20, "0"}, {40, "1"}, {50, "0"}, {51, "90"}, {230, "-1.0"},
  });
  const auto& circle = kind_at<Curve2d::Arc>(d, 0);
  expect_near(circle.center, {-5, 0});
  EXPECT_DOUBLE_EQ(circle.sweep, -2 * kPi);
  const auto& arc = kind_at<Curve2d::Arc>(d, 1);
  EXPECT_NEAR(arc.start_angle, kPi, 1e-12);
  EXPECT_NEAR(arc.sweep, -kPi / 2, 1e-12);
  expect_near(curve_at(d, 1).point_at(1.0), {0, 1});
}

// Angles run counterclockwise from start to end: 350° to 10° passes through 0° and gives 20°,
// while equal angles mean a full turn and not an empty arc. Those two arcs are the entities that
// remain; the others must each raise a counter.
TEST(DxfEntities, ArcSweepsWrapAndDegenerateShapesAreCounted) {
  const DxfDrawing d = read_entities({
      {0, "ARC"}, {40, "1"}, {50, "350"}, {51, "10"},
      {0, "ARC"}, {40, "1"}, {50, "10"}, {51, "10"},
      {0, "CIRCLE"}, {40, "0"},
      {0, "ARC"}, {40, "nan"},
      {0, "ELLIPSE"}, {11, "0"}, {21, "0"}, {40, "0.5"},
      {0, "ELLIPSE"}, {11, "2"}, {40, "-1"},
      {0, "HATCH"}, {0, "3DFACE"}, {0, "3DFACE"},
  });
  ASSERT_EQ(d.entities.size(), 2u);
  EXPECT_NEAR(kind_at<Curve2d::Arc>(d, 0).sweep, 20 * kPi / 180, 1e-12);
  EXPECT_DOUBLE_EQ(kind_at<Curve2d::Arc>(d, 1).sweep, 2 * kPi);
  // The NaN radius is counted as a zero radius. Both ellipses, one without a major axis and one
  // with a negative ratio, share one key. Entity types that are not converted are counted under
  // their bare type name.
  const std::map<std::string, std::uint64_t> skipped{{"3DFACE", 2}, {"ARC (zero radius)", 1},
                                                     {"CIRCLE (zero radius)", 1}, {"ELLIPSE (degenerate)", 2},
                                                     {"HATCH", 1}};
  EXPECT_EQ(d.skipped, skipped);
}

// A circle whose plane is tilted by 45° looks like an ellipse from above: radius 2 stays 2 along
// the tilt axis and shrinks to 2·√½ ≈ 1.414 across it.
TEST(DxfEntities, TiltedArcsBecomeEllipsesAndEllipsesKeepTheirAxes) {
  const double c = std::sqrt(0.5);
  const DxfDrawing d = read_entities({
      {0, "ARC"}, {40, "2"}, {50, "0"}, {51, "180"}, {210, "0"}, {220, std::to_string(c)}, {230, std::to_string(c)},
      {0, "ELLIPSE"}, {10, "1"}, {20, "1"}, {11, "0"}, {21, "3"}, {40, "0.5"}, {41, "0"}, {42, "3.141592653589793"},
  });
  const auto& tilted = kind_at<Curve2d::Ellipse>(d, 0);
  EXPECT_NEAR(std::hypot(tilted.major.x, tilted.major.y), 2.0, 1e-9);
  // std::to_string rounds √½ to 0.707107, an error of about 2e-7, which stays within this wider
  // tolerance.
  EXPECT_NEAR(std::hypot(tilted.minor.x, tilted.minor.y), 2.0 * c, 1e-6);
  const auto& e = kind_at<Curve2d::Ellipse>(d, 1);
  // Minor axis = ratio · (N × M): (−1.5, 0) for M = (0, 3).
  expect_near(curve_at(d, 1).point_at(0.0), {1, 4}, 1e-9);
  // Half of the sweep from 0 to π is the parameter π/2, where the minor axis alone counts: (1, 1)
  // + (-1.5, 0) = (-0.5, 1).
  expect_near(curve_at(d, 1).point_at(0.5), {-0.5, 1}, 1e-9);
  EXPECT_NEAR(e.sweep, kPi, 1e-12);
}

// A bulge belongs to the vertex that starts the piece, and the sweep is 4·atan(bulge), so 1 gives
// a half circle. From (0, 0) to (2, 0) it runs counterclockwise through (1, -1). The piece between
// the two equal vertices is dropped, and the closing piece is the line back to (0, 0). The second
// polyline's bulge is so small that a line replaces an arc of enormous radius.
TEST(DxfEntities, LightweightPolylineBulgesAndClosure) {
  const DxfDrawing d = read_entities({
      {0, "LWPOLYLINE"}, {90, "3"}, {70, "1"},
      {10, "0"}, {20, "0"}, {42, "1"},
      {10, "2"}, {20, "0"},
      {10, "2"}, {20, "0"},  // coincident: no zero-length piece
      {0, "LWPOLYLINE"}, {10, "0"}, {20, "0"}, {42, "0.5e-12"}, {10, "1"}, {20, "0"},
  });
  ASSERT_EQ(d.entities.size(), 3u);
  const auto& arc = kind_at<Curve2d::Arc>(d, 0);
  expect_near(arc.center, {1, 0});
  EXPECT_DOUBLE_EQ(arc.sweep, kPi);
  expect_near(curve_at(d, 0).point_at(0.5), {1, -1});
  const auto& back = kind_at<Curve2d::Line>(d, 1);
  EXPECT_EQ(back.start, (Point2{2, 0}));
  EXPECT_EQ(back.end, (Point2{0, 0}));
  EXPECT_TRUE(std::holds_alternative<Curve2d::Line>(curve_at(d, 2).kind));
  EXPECT_TRUE(d.warnings.empty());
}

// Four polylines give three entities: the mirrored arc, the tilted one flattened to a line with a
// warning, and the 3-D one. The mesh is counted and adds no warning.
TEST(DxfEntities, PolylinesUnderExtrusionsAndTiltedOnesWarn) {
  const DxfDrawing d = read_entities({
      // Mirrored OCS: x flips and the bulge turns clockwise.
      {0, "LWPOLYLINE"}, {8, "M"}, {230, "-1"}, {10, "0"}, {20, "0"}, {42, "1"}, {10, "2"}, {20, "0"},
      {0, "LWPOLYLINE"}, {8, "T"}, {210, "1"}, {230, "0"}, {10, "0"}, {20, "0"}, {10, "2"}, {20, "0"},
      {0, "POLYLINE"}, {70, "16"}, {0, "VERTEX"}, {10, "0"}, {0, "SEQEND"},
      {0, "POLYLINE"}, {70, "8"}, {230, "-1"},
      {0, "VERTEX"}, {10, "1"}, {20, "1"}, {30, "5"}, {42, "1"},
      {0, "VERTEX"}, {70, "16"}, {10, "9"}, {20, "9"},
      {0, "VERTEX"}, {10, "3"}, {20, "1"}, {30, "5"},
      {0, "SEQEND"},
  });
  ASSERT_EQ(d.entities.size(), 3u);
  // In the entity's own axes the half circle passes (1, -1) about (1, 0). Flipping x moves both to
  // negative x and reverses the direction, hence the sweep of -π.
  const auto& m = kind_at<Curve2d::Arc>(d, 0);
  expect_near(m.center, {-1, 0});
  EXPECT_DOUBLE_EQ(m.sweep, -kPi);
  expect_near(curve_at(d, 0).point_at(0.5), {-1, -1});
  EXPECT_EQ(d.warnings, std::vector<std::string>{"a polyline on layer 'T' is not parallel to XY; it was projected"});
  // The 3-D polyline keeps world x and y and its bulge's sign.
  const auto& three_d = kind_at<Curve2d::Arc>(d, 2);
  // The vertex at (9, 9) carries flag 16 and has to be left out. If it were kept, the polyline
  // would have two pieces and the first would not be centred between (1, 1) and (3, 1).
  expect_near(three_d.center, {2, 1});
  EXPECT_DOUBLE_EQ(three_d.sweep, kPi);
  EXPECT_EQ(d.skipped.at("POLYLINE (mesh)"), 1u);
}

// Four control points of degree 3 need 4 + 3 + 1 = 8 knots. The list of seven is therefore refused
// alone and accepted once another 1 is appended. The third spline has enough knots but a weight of
// 0, and the last has a single fit point, too few for a curve. The control points after the first
// omit group 30, so z has to be optional.
TEST(DxfEntities, SplinesFromControlOrFitPointsAndTheirRefusals) {
  const Pairs controls = {{10, "0"}, {20, "0"}, {30, "0"}, {10, "1"}, {20, "1"}, {10, "2"}, {20, "-1"}, {10, "3"}, {20, "0"}};
  const Pairs seven = {{40, "0"}, {40, "0"}, {40, "0"}, {40, "0"}, {40, "1"}, {40, "1"}, {40, "1"}};
  const DxfDrawing d = read_entities(concat({
      {{0, "SPLINE"}, {8, "S"}, {71, "3"}}, controls, seven,
      {{0, "SPLINE"}, {71, "3"}}, controls, seven, {{40, "1"}},
      {{0, "SPLINE"}, {8, "W"}, {71, "3"}}, controls, seven, {{40, "1"}, {41, "1"}, {41, "0"}, {41, "1"}, {41, "1"}},
      {{0, "SPLINE"}, {8, "F"}, {11, "0"}, {21, "0"}, {11, "10"}, {21, "0"}, {11, "20"}, {21, "5"}, {12, "0"}, {22, "1"}},
      {{0, "SPLINE"}, {8, "E"}, {11, "0"}, {21, "0"}},
  }));
  ASSERT_EQ(d.entities.size(), 2u);
  // The knots 0 and 1 are each repeated four times, which leaves one span: a single cubic piece
  // with four control points.
  const auto& chain = kind_at<Curve2d::Bezier>(d, 0);
  ASSERT_EQ(chain.segments.size(), 1u);
  EXPECT_EQ(chain.segments[0].size(), 4u);
  // The start handle is a third of the first chord along (0, 1).
  const auto& fit = kind_at<Curve2d::Bezier>(d, 1);
  // The first chord runs from (0, 0) to (10, 0), so its length is 10 and the handle sits at 10/3
  // along the given start tangent.
  expect_near({fit.segments[0][1].wx, fit.segments[0][1].wy}, {0, 10.0 / 3.0}, 1e-9);
  expect_near(curve_at(d, 1).point_at(1.0), {20, 5}, 1e-9);
  // Warnings keep file order and name the spline's layer, while the counter below puts the three
  // reasons under one key.
  const std::vector<std::string> warnings = {
      "a spline on layer 'S' was skipped: 7 knots for 4 control points of degree 3",
      "a spline on layer 'W' was skipped: non-positive weight",
      "a spline on layer 'E' was skipped: no control or fit points"};
  EXPECT_EQ(d.warnings, warnings);
  EXPECT_EQ(d.skipped.at("SPLINE (invalid)"), 3u);
}

// The %% codes stand for signs, and "%%%c" reads as a plain % followed by the code %%c. Text that
// consists of blanks gives no entity.
TEST(DxfEntities, TextJustificationAndCodes) {
  const DxfDrawing d = read_entities({
      {0, "TEXT"}, {10, "1"}, {20, "2"}, {40, "3"}, {1, "%%c10 %%d %%p1 %%%c"},
      {0, "TEXT"}, {10, "1"}, {20, "2"}, {72, "1"}, {1, "centred"},
      {0, "TEXT"}, {10, "1"}, {20, "2"}, {11, "5"}, {21, "6"}, {72, "2"}, {50, "90"}, {1, "right"},
      {0, "TEXT"}, {10, "1"}, {20, "2"}, {11, "5"}, {21, "6"}, {73, "2"}, {1, "aligned by 11"},
      {0, "TEXT"}, {1, "   "},
  });
  ASSERT_EQ(d.entities.size(), 4u);
  const auto t = [&](std::size_t i) { return std::get<DxfText>(d.entities[i].shape); };
  EXPECT_EQ(t(0), (DxfText{"Ø10 ° ±1 %Ø", 1, 2, 3, 0, DxfTextAlign::kLeft}));
  // As soon as a justification is set, the position comes from groups 11 and 21. They are missing
  // here, so the text sits at (0, 0) and not at (1, 2). The height falls back to 2.5.
  EXPECT_EQ(t(1), (DxfText{"centred", 0, 0, 2.5, 0, DxfTextAlign::kCenter}));
  EXPECT_EQ(t(2), (DxfText{"right", 5, 6, 2.5, 90, DxfTextAlign::kRight}));
  // Vertical justification alone also switches to the second point, though the text stays left
  // aligned.
  EXPECT_EQ(t(3).x, 5);
  EXPECT_EQ(t(3).align, DxfTextAlign::kLeft);
}

// Group 3 holds the leading part of a long text and group 1 its end. They have to be joined before
// decoding, because the brace opened in the first part closes in the second and "Hel" and "lo"
// form one word. \P then splits the result into one entity per line. The direction (0, 1) in
// groups 11 and 21 gives the rotation of 90°.
TEST(DxfEntities, MtextFormattingIsDecodedAndLinesStackDownwards) {
  const DxfDrawing d = read_entities({
      {0, "MTEXT"}, {10, "0"}, {20, "10"}, {40, "2"}, {71, "5"}, {11, "0"}, {21, "1"},
      {3, "{\\fArial|b0;Hel"}, {1, "lo}\\PWorld"},
  });
  ASSERT_EQ(d.entities.size(), 2u);
  const auto a = std::get<DxfText>(d.entities[0].shape), b = std::get<DxfText>(d.entities[1].shape);
  EXPECT_EQ(a.text, "Hello");
  EXPECT_EQ(b.text, "World");
  EXPECT_EQ(a.align, DxfTextAlign::kCenter);
  EXPECT_DOUBLE_EQ(a.rotation, 90);
  // Rotated by 90°: the next line lies along +x.
  EXPECT_NEAR(b.x, 1.667 * 2, 1e-12);
  EXPECT_NEAR(b.y, 10, 1e-12);

  struct Case {
    std::string in, out;
  };
  // Malformed codes have fixed results too. \U+ takes four characters even when they are not
  // hexadecimal, so "zz12" vanishes and "ab" stays. \U without the plus is skipped up to the
  // semicolon, a lone surrogate such as D800 is dropped, and a backslash at the very end is kept.
  const Case cases[] = {
      {"\\S1#2;", "1/2"},          {"\\S1^2;x", "1/2x"},       {"\\U+00B0", "°"},
      {"\\U+zz12ab", "ab"},        {"a\\~b", "a b"},           {"\\\\ \\{ \\}", "\\ { }"},
      {"\\H2.5x;big", "big"},      {"\\Lunder\\l", "under"},   {"end\\", "end\\"},
      {"%%d\\P%%c", "°\nØ"},       {"\\Uxy;z", "z"},           {"\\U+D800!", "!"},
  };
  for (const Case& c : cases) EXPECT_EQ(decode_mtext(c.in), c.out) << c.in;
}

// Three columns 10 apart and two rows 1 apart. The block's base (1, 1) is subtracted first, so its
// point (1, 1) falls on the insertion point (100, 0). Rows vary fastest: both points at x = 100
// come before those at x = 110.
TEST(DxfEntities, InsertArraysRunColumnByColumn) {
  const DxfDrawing d = read_entities({{0, "INSERT"}, {2, "P"}, {10, "100"}, {20, "0"}, {70, "3"}, {71, "2"},
                                      {44, "10"}, {45, "1"}},
                                     block("P", 1, 1, {{0, "POINT"}, {10, "1"}, {20, "1"}}));
  std::vector<DxfPoint> got;
  for (const DxfEntity& e : d.entities) got.push_back(std::get<DxfPoint>(e.shape));
  const std::vector<DxfPoint> expected = {{100, 0}, {100, 1}, {110, 0}, {110, 1}, {120, 0}, {120, 1}};
  EXPECT_EQ(got, expected);
}

// The inherited layer passes down through nesting. The inner INSERT is on layer 0 and takes
// "Doors", so its own layer 0 point does too, as does the point without a group 8. An explicit
// "Own" stays. An INSERT that is itself on layer 0 at the top level leaves its content on "0".
TEST(DxfEntities, LayerZeroInsideBlocksTakesTheInsertsLayer) {
  const Pairs blocks = concat({block("Inner", 0, 0, {{0, "POINT"}, {8, "0"}, {0, "POINT"}, {8, "Own"}}),
                               block("Outer", 0, 0, {{0, "INSERT"}, {8, "0"}, {2, "Inner"}, {0, "POINT"}})});
  const DxfDrawing d = read_entities({{0, "INSERT"}, {8, "Doors"}, {2, "Outer"}, {0, "INSERT"}, {8, "0"}, {2, "Inner"}},
                                     blocks);
  std::vector<std::string> layers;
  for (const DxfEntity& e : d.entities) layers.push_back(e.layer);
  EXPECT_EQ(layers, (std::vector<std::string>{"Doors", "Own", "Doors", "0", "Own"}));
}

// The block's arc runs from (2, 0) to (1, 1) about (1, 0), and the four inserts map it
// differently. The inner transform has to be applied before the outer one.
TEST(DxfEntities, NestedInsertsScaleRotateAndMirror) {
  const Pairs blocks = concat({
      block("Arc", 0, 0, {{0, "ARC"}, {10, "1"}, {20, "0"}, {40, "1"}, {50, "0"}, {51, "90"}}),
      block("Turned", 0, 0, {{0, "INSERT"}, {2, "Arc"}, {50, "90"}, {10, "0"}, {20, "0"}}),
  });
  const DxfDrawing d = read_entities({
      {0, "INSERT"}, {2, "Turned"}, {10, "10"}, {20, "0"}, {41, "2"}, {42, "2"},
      {0, "INSERT"}, {2, "Arc"}, {41, "-1"},
      {0, "INSERT"}, {2, "Arc"}, {41, "2"}, {42, "1"},
      {0, "INSERT"}, {2, "Arc"}, {230, "-1"},
  }, blocks);
  ASSERT_EQ(d.entities.size(), 4u);
  // Turned by 90° then scaled by 2 about the origin, moved by (10, 0).
  const auto& turned = kind_at<Curve2d::Arc>(d, 0);
  // Turning by 90° takes the centre (1, 0) to (0, 1), scaling takes it to (0, 2) and the move to
  // (10, 2). The start (2, 0) goes by way of (0, 2) and (0, 4) to (10, 4).
  expect_near(turned.center, {10, 2});
  EXPECT_DOUBLE_EQ(turned.radius, 2);
  EXPECT_NEAR(turned.sweep, kPi / 2, 1e-12);
  expect_near(curve_at(d, 0).point_at(0), {10, 4}, 1e-12);
  // Negative scale mirrors: the sweep changes sign.
  EXPECT_NEAR(kind_at<Curve2d::Arc>(d, 1).sweep, -kPi / 2, 1e-12);
  expect_near(curve_at(d, 1).point_at(1), {-1, 1}, 1e-12);
  // A non-uniform scale makes an ellipse through the mapped points.
  ASSERT_TRUE(std::holds_alternative<Curve2d::Ellipse>(curve_at(d, 2).kind));
  expect_near(curve_at(d, 2).point_at(0), {4, 0}, 1e-9);
  expect_near(curve_at(d, 2).point_at(1), {2, 1}, 1e-9);
  // A mirrored extrusion on the INSERT flips x.
  expect_near(curve_at(d, 3).point_at(1), {-1, 1}, 1e-12);
}

// A block that inserts itself ends at a nesting limit, with one warning and one count. An array of
// 100 × 101 = 10100 copies is refused as a whole and not cut short, while 100 × 100 = 10000 is
// still expanded.
TEST(DxfEntities, InsertProblemsWarnAndCount) {
  const Pairs blocks = concat({block("Self", 0, 0, {{0, "INSERT"}, {2, "Self"}}), block("Dot", 0, 0, {{0, "POINT"}})});
  const DxfDrawing d = read_entities({
      {0, "INSERT"}, {2, "Nowhere"},
      {0, "INSERT"}, {2, "Self"},
      {0, "INSERT"}, {2, "Dot"}, {70, "100"}, {71, "101"},
      {0, "INSERT"}, {2, "Dot"}, {70, "100"}, {71, "100"},
  }, blocks);
  // These points come from the last INSERT alone, since the three before it add nothing.
  EXPECT_EQ(d.entities.size(), 10000u);
  EXPECT_EQ(d.warnings, (std::vector<std::string>{"block 'Nowhere' is missing", "block 'Self' is nested too deeply"}));
  const std::map<std::string, std::uint64_t> skipped{
      {"INSERT (array too large)", 1}, {"INSERT (missing block)", 1}, {"INSERT (nesting)", 1}};
  EXPECT_EQ(d.skipped, skipped);
}

// Rows are x, y and the bulge of the piece that starts there. The first chord has no length and is
// dropped, the second is a half circle, and the third has a bulge of 1e-13 and becomes a line. The
// bulge -1 on the last vertex has no effect while the polyline is open and shapes the closing arc
// once it is closed.
TEST(DxfEntities, PolylineSegmentsLeaveOutEmptyChordsAndFlatBulges) {
  const std::vector<std::array<double, 3>> v = {{0, 0, 0}, {0, 0, 1}, {1, 0, 1e-13}, {1, 1, -1}};
  const auto open = polyline_segments(v, false);
  ASSERT_EQ(open.size(), 2u);
  EXPECT_DOUBLE_EQ(std::get<Curve2d::Arc>(open[0].kind).sweep, kPi);
  EXPECT_TRUE(std::holds_alternative<Curve2d::Line>(open[1].kind));
  const auto closed = polyline_segments(v, true);
  ASSERT_EQ(closed.size(), 3u);
  EXPECT_DOUBLE_EQ(std::get<Curve2d::Arc>(closed[2].kind).sweep, -kPi);
  // A single vertex closed on itself has just an empty chord, so nothing comes out.
  EXPECT_TRUE(polyline_segments({{0, 0, 0}}, true).empty());
}

}  // namespace
}  // namespace vantorel::core::exchange
