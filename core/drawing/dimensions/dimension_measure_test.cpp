/*
 * Feeds hand-built points, segments and circles straight to measure_dimension and checks the
 * value, the chosen points and the direction for each kind of dimension. The last test goes
 * through resolve_dimension instead, so that reference lookup, measurement and text composition
 * run in sequence. Error sentences are compared whole, so rewording one in the code breaks a row
 * here. The tests share only the small builder functions and no state.
 */
#include "core/drawing/dimensions/dimension_measure.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace vantorel::core::drawing {
namespace {

using K = DrawingDimensionKind;

// The refs stay empty because measure_dimension receives its geometry as a separate argument; only
// the resolving test fills them in. The id "d1" comes back in the results that test expects.
Dimension dim(K kind, std::optional<Pair> position = std::nullopt) {
  Dimension d;
  d.id = "d1";
  d.kind = kind;
  d.position = position;
  return d;
}

RefGeometry seg(double ax, double ay, double bx, double by) { return RefSegment{{ax, ay}, {bx, by}}; }
RefGeometry pt(double x, double y) { return RefPoint{{x, y}}; }
RefGeometry circ(double x, double y, double r) { return RefCircle{{x, y}, r, false}; }

// Every ray starts at the origin, so two of them meet at (0, 0) and the far tip fixes the
// direction. The length has no influence on the angle.
RefGeometry ray(double degrees, double length = 10) {
  const double a = degrees * std::numbers::pi / 180;
  return RefSegment{{0, 0}, {length * std::cos(a), length * std::sin(a)}};
}

TEST(MeasureDimension, LinearFamilyValues) {
  // The sine between the edges is then about 1e-4, a hundred times kParallelLinear, so the row
  // using it must fall back to ends. The midpoint's x is 5, equally far from both ends of the
  // first edge; the tie keeps (0, 0), whose nearer end opposite is (0, 20).
  const double tilt = 0.0001;
  struct Row {
    K kind;
    std::vector<RefGeometry> refs;
    double value;
  } rows[] = {
      {K::kHorizontal, {pt(0, 0), pt(30, 40)}, 30},
      {K::kVertical, {pt(0, 0), pt(30, 40)}, 40},
      {K::kLinear, {pt(0, 0), pt(30, 40)}, 50},
      {K::kLinear, {seg(0, 0, 10, 0), seg(-5, 20, 50, 20)}, 20},   // parallel edges
      {K::kLinear, {seg(0, 0, 10, 0), seg(50, 20, -5, 20)}, 20},   // one reversed
      {K::kLinear, {seg(0, 0, 10, 0), seg(0, 20, 10, 20 + 10 * tilt)}, 20},  // not parallel: nearest ends
      {K::kLinear, {seg(0, 0, 30, 40)}, 50},
      {K::kHorizontal, {circ(0, 0, 5), seg(10, -3, 10, 3)}, 10},
      {K::kHorizontal, {seg(0, 0, 0, 10), seg(20, 10, 30, 10)}, 20},  // a: end nearer the midpoint (25, 10)
  };
  for (const auto& row : rows) {
    // The assertion comes before value() is read and ends the whole test at the first row that
    // fails to measure.
    auto r = measure_dimension(dim(row.kind), row.refs);
    ASSERT_TRUE(r) << r.error();
    EXPECT_NEAR(r.value().value, row.value, 1e-9);
    EXPECT_EQ(r.value().shape, DimensionShape::kLinear);
  }
  const auto horizontal = measure_dimension(dim(K::kHorizontal), {seg(0, 0, 0, 10), seg(20, 10, 30, 10)}).value();
  EXPECT_EQ(horizontal.a, (PlanePoint{0, 10}));
  EXPECT_EQ(horizontal.b, (PlanePoint{20, 10}));
  const auto parallel = measure_dimension(dim(K::kLinear), {seg(0, 0, 10, 0), seg(-5, 20, 50, 20)}).value();
  // Negative zero equals zero in a comparison; the sign only mirrors the negated y of the first
  // edge's direction.
  EXPECT_EQ(parallel.dir, (PlanePoint{-0.0, 1}));
  // The second edge's first end is kept even though it is shifted by 5 along the edge, since that
  // shift is square to the measuring direction.
  EXPECT_EQ(parallel.b, (PlanePoint{-5, 20}));
}

TEST(MeasureDimension, Failures) {
  struct Row {
    K kind;
    std::vector<RefGeometry> refs;
    const char* error;
  } rows[] = {
      {K::kHorizontal, {pt(5, 0), pt(5, 10)}, "the two points coincide along the measuring direction"},
      {K::kLinear, {pt(1, 1), pt(1, 1)}, "the two points coincide along the measuring direction"},
      {K::kLinear, {pt(0, 0), pt(1, 0), pt(2, 0)}, "a linear dimension takes 1 or 2 refs (got 3)"},
      {K::kVertical, {}, "a vertical dimension takes 1 or 2 refs (got 0)"},
      {K::kLinear, {circ(0, 0, 5)}, "a linear dimension needs two points or one straight edge (got a circle)"},
      {K::kHorizontal, {pt(0, 0)}, "a horizontal dimension needs two points or one straight edge (got a point)"},
      {K::kDiameter, {seg(0, 0, 1, 0)}, "diameter dimensions need a circle or arc seen along its axis (got a line)"},
      {K::kRadius, {pt(0, 0)}, "radius dimensions need a circle or arc seen along its axis (got a point)"},
      {K::kDiameter, {circ(0, 0, 1), circ(0, 0, 2)}, "diameter dimensions take exactly one ref"},
      {K::kAngle, {seg(0, 0, 1, 0), pt(0, 0)}, "angle dimensions need two straight edges"},
      {K::kAngle, {seg(0, 0, 1, 0)}, "angle dimensions need two straight edges"},
      {K::kAngle, {seg(0, 0, 1, 0), seg(0, 1, 5, 1)}, "the two edges are parallel"},
      {K::kOrdinate, {pt(0, 0)}, "ordinate dimensions take refs [origin, point]"},
  };
  for (const auto& row : rows) {
    auto r = measure_dimension(dim(row.kind), row.refs);
    // Streaming the expected sentence names the row that measured when it should have failed.
    ASSERT_FALSE(r) << row.error;
    EXPECT_EQ(r.error(), row.error);
  }
}

TEST(MeasureDimension, RadialValues) {
  auto r = measure_dimension(dim(K::kDiameter), {circ(3, 4, 5)}).value();
  EXPECT_EQ(r.value, 10);
  EXPECT_EQ(r.shape, DimensionShape::kRadial);
  EXPECT_EQ(r.a, (PlanePoint{3, 4}));
  // The radius is carried in x, unaffected by the centre at (3, 4) and by the value being a
  // diameter.
  EXPECT_EQ(r.b, (PlanePoint{5, 0}));
  EXPECT_EQ(measure_dimension(dim(K::kRadius), {circ(0, 0, 2.5)}).value().value, 2.5);
}

// The position at 195° lies opposite both rays, so both are reversed and the angle stays 30°. The
// one straight below turns a single ray, which leaves 150°.
TEST(MeasureDimension, PositionPicksOneOfTheFourAngles) {
  const struct {
    std::optional<Pair> position;
    double value;
  } rows[] = {
      {std::nullopt, 30},
      {Pair{0, -10}, 150},  // straight below: the 30° ray is reversed
      {Pair{10 * std::cos(195 * std::numbers::pi / 180), 10 * std::sin(195 * std::numbers::pi / 180)}, 30},
  };
  for (const auto& row : rows) {
    auto r = measure_dimension(dim(K::kAngle, row.position), {ray(0), ray(30)});
    ASSERT_TRUE(r) << r.error();
    EXPECT_NEAR(r.value().value, row.value, 1e-9);
  }
  // One position in each quadrant reverses none, one or both of the rays. At (-5, 5) only the 0°
  // ray turns, with dot and cross both -0.707, and the angle is still 90°.
  for (Pair p : {Pair{5, 5}, Pair{-5, 5}, Pair{-5, -5}, Pair{5, -5}}) {
    EXPECT_NEAR(measure_dimension(dim(K::kAngle, p), {ray(0), ray(90)}).value().value, 90, 1e-9);
  }
  // Sweeping counter-clockwise from the first ray to the second covers the angle.
  const auto r = measure_dimension(dim(K::kAngle), {ray(30), ray(0)}).value();
  // From 30° to 0° the signed angle is -30°, so the rays are swapped: b becomes the 0° ray and dir
  // the 30° one, whose y is 0.5.
  EXPECT_NEAR(r.b.x, 1, 1e-12);
  EXPECT_NEAR(r.dir.y, 0.5, 1e-12);
  // Edges meeting away from their ends: the vertex is the lines' crossing.
  const auto crossing = measure_dimension(dim(K::kAngle), {seg(2, 0, 10, 0), seg(0, 2, 0, 10)}).value();
  EXPECT_NEAR(crossing.a.x, 0, 1e-12);
  EXPECT_NEAR(crossing.a.y, 0, 1e-12);
  EXPECT_NEAR(crossing.value, 90, 1e-12);
}

TEST(MeasureDimension, OrdinatesAreSignedAlongTheirAxis) {
  Dimension x = dim(K::kOrdinate);
  // The axis is unset here, which measures along x: -2.26 - 10 = -12.26, with the sign kept.
  EXPECT_EQ(measure_dimension(x, {pt(10, 0), pt(-2.26, 5)}).value().value, -12.26);
  x.axis = DimensionAxis::kY;
  EXPECT_EQ(measure_dimension(x, {pt(10, 0), pt(-2.26, 5)}).value().value, 5);
  // A segment origin gives its end nearer the point; a segment point its end nearer the origin.
  x.axis.reset();
  // The second segment's midpoint (25, 9) picks (0, 10) as origin, and that origin then picks (20,
  // 9). Their difference in y does not count along x.
  const auto r = measure_dimension(x, {seg(0, 0, 0, 10), seg(20, 9, 30, 9)}).value();
  EXPECT_EQ(r.a, (PlanePoint{0, 10}));
  EXPECT_EQ(r.b, (PlanePoint{20, 9}));
  EXPECT_EQ(r.value, 20);
}

// resolve_dimension takes the edge collection as a template parameter, so a plain struct is enough
// to supply its edges.
struct FixtureEdge {
  std::string id;
  std::uint8_t shape;
  PlanePoint a;
  PlanePoint b;
  std::optional<PlanePoint> center;
  std::optional<double> radius;
};

TEST(ResolveDimension, FirstFailingReferenceWinsAndTextsAreComposed) {
  const std::vector<FixtureEdge> edges = {{"b0:e1", 1, {10, 0}, {10, 0}, PlanePoint{0, 0}, 10.0}};
  Dimension d = dim(K::kDiameter);
  d.refs = {"b0:e1"};
  Tolerance fit;
  fit.type = ToleranceKind::kFit;
  fit.fit = "H7";
  fit.show = FitDisplay::kDeviations;
  d.tolerance = fit;
  auto r = resolve_dimension(d, edges);
  ASSERT_TRUE(r) << r.error();
  // The literal is split after the two bytes of the diameter sign because a hexadecimal escape
  // would otherwise take in the digits 2 and 0.
  EXPECT_EQ(drawn_dimension_result(d, r.value()),
            (DimensionResult{"d1", 20.0, "\xC3\x98" "20 H7 (+0.021/0)", std::nullopt}));

  d.refs = {"b0:e8", "b0:e9"};
  EXPECT_EQ(resolve_dimension(d, edges).error(), "no projected edge 'b0:e8' in this view");
  // Two references are also too many for a diameter, but the lookup of the second fails before the
  // measurement can count them.
  d.refs = {"b0:e1", "b0:e9"};
  EXPECT_EQ(resolve_dimension(d, edges).error(), "no projected edge 'b0:e9' in this view");
  d.refs = {"b0:e1"};
  // The circle still resolves and measures; the error now comes from composing the text, the last
  // step.
  d.tolerance->fit = "H7/z9";
  EXPECT_EQ(resolve_dimension(d, edges).error(),
            "tolerance class 'z9' is not supported (holes D E F G H JS K M N P, shafts d e f g h js k m n p)");

  d.text = "SEE NOTE";
  EXPECT_EQ(failed_dimension_result(d, "why"), (DimensionResult{"d1", std::nullopt, "SEE NOTE", "why"}));
  d.text.reset();
  EXPECT_EQ(failed_dimension_result(d, "why").text, "");
}

}  // namespace
}  // namespace vantorel::core::drawing
