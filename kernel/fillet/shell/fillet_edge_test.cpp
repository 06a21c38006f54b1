/*
 * Checks edge tangents, junction angles, polyline lengths and cuts on straight lines, a quarter
 * circle and a segment on a plane. Lines give exact expected values, while the arc is compared
 * with finite differences and a hand-written chord sum. The cut tests cover when a cut is allowed,
 * how the two parts are ordered and connected, and which vertices are refused.
 */
#include "kernel/fillet/shell/fillet_edge.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "kernel/fillet/geometry/testing/test_fixtures.hpp"

namespace vantorel::kernel::fillet {
namespace {

using testing::expect_near;
using testing::plane_patch;
using testing::quarter_circle;
using testing::rational_line;
using testing::stop_text;

TEST(EdgeEndTangent, PointsIntoTheEdgeFromEitherEnd) {
  const SharedCurve line = SharedCurve(rational_line({0, 0, 0}, {2, 0, 0}));
  struct Case {
    bool orientation, at_start;
    Vector3 expected;
  };
  // The sign turns once for a reversed edge and once for its end, so the last row, with both,
  // points along +x again. The line is 2 long, so a result that was not normalized would show.
  const Case cases[] = {{true, true, {1, 0, 0}},
                        {true, false, {-1, 0, 0}},
                        {false, true, {-1, 0, 0}},
                        {false, false, {1, 0, 0}}};
  for (const Case& c : cases)
    EXPECT_EQ(oriented_edge_end_tangent(line, c.orientation, c.at_start), c.expected)
        << c.orientation << c.at_start;
}

TEST(EdgeEndTangent, MatchesTheChordDirectionAtTheEndsOfAnArc) {
  const FilletCurve arc = quarter_circle();
  const SharedCurve shared = SharedCurve(arc);
  // A chord this short strays from the tangent by an amount of the order of h, below the 1e-6
  // tolerance.
  constexpr double h = 1e-7;
  const auto chord = [&](double from, double to) {
    return normalize(arc.evaluate(to) - arc.evaluate(from));
  };
  expect_near(oriented_edge_end_tangent(shared, true, true), chord(0.0, h), 1e-6, "start");
  // The chord runs backwards from 1 because the tangent at the end must point into the edge.
  expect_near(oriented_edge_end_tangent(shared, true, false), chord(1.0, 1.0 - h), 1e-6, "end");
  // Reversed, the edge starts where the arc ends.
  expect_near(oriented_edge_end_tangent(shared, false, true), chord(1.0, 1.0 - h), 1e-6,
              "reversed start");
}

TEST(EdgeJunction, CosineOfTheTurnBetweenEdges) {
  const SharedCurve first = SharedCurve(rational_line({0, 0, 0}, {2, 0, 0}));
  const SharedCurve straight_on = SharedCurve(rational_line({2, 0, 0}, {5, 0, 0}));
  const SharedCurve turned = SharedCurve(rational_line({2, 0, 0}, {2, 3, 0}));
  const SharedCurve back_to_front = SharedCurve(rational_line({5, 0, 0}, {2, 0, 0}));
  EXPECT_EQ(edge_junction_tangent_cosine(first, true, straight_on, true), 1.0);
  EXPECT_EQ(edge_junction_tangent_cosine(first, true, turned, true), 0.0);
  // This line is stored from x = 5 to x = 2; its false flag turns it round, so it continues the
  // first edge straight on. Ignoring the flag would give -1.
  EXPECT_EQ(edge_junction_tangent_cosine(first, true, back_to_front, false), 1.0);
}

TEST(PolylineLength, SumsChordsOverEvenParameterSteps) {
  EXPECT_EQ(curve_polyline_length(SharedCurve(rational_line({0, 0, 0}, {2, 0, 0})), 8), 2.0);
  const SharedCurve arc = SharedCurve(quarter_circle());
  // The chord sum of the rational arc at ten even parameter steps.
  const double w = std::sqrt(2.0) / 2.0;
  double expected = 0.0;
  for (int i = 0; i < 10; ++i) {
    const auto at = [w](double t) {
      // Weighted quadratic Bernstein terms for the control points (1,0), (1,1) and (0,1), with
      // weight w on the middle one; dividing by their sum d puts the point on the unit circle.
      const double b0 = (1 - t) * (1 - t), b1 = 2 * t * (1 - t) * w, b2 = t * t;
      const double d = b0 + b1 + b2;
      return Point3{(b0 + b1) / d, (b1 + b2) / d, 0.0};
    };
    expected += distance(at(i / 10.0), at((i + 1) / 10.0));
  }
  const double length = curve_polyline_length(arc, 10);
  EXPECT_NEAR(length, expected, 1e-14);
  EXPECT_NEAR(length, 1.56917, 5e-6);
  // Chords cut inside the arc, so the sum stays below the true length π/2, about 1.5708.
  EXPECT_LT(length, std::numbers::pi / 2);
  // The error falls with the square of the step count: about 0.0016 at 10 steps, so 200 times as
  // many leave about 4e-8.
  EXPECT_NEAR(curve_polyline_length(arc, 2000), std::numbers::pi / 2, 1e-6);
  EXPECT_EQ(curve_polyline_length(arc, 0), 0.0);
}

struct CutCase {
  std::string name;
  FilletCurve curve;
  double t;
  bool cuts;
};

// The segment is held to the fixed bounds 1e-6 and 0.999999, the line to its knots 0 and 2. That
// is why t = 1.5 cuts the line although it lies beyond the unit range.
TEST(CutEdgeInside, CutsOnlyAtLeastOneMicronInsideTheRange) {
  const NurbsSurface plane = plane_patch({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  const ParameterCurve segment{plane, {0.1, 0.1}, {0.9, 0.5}};
  const RationalCurve line = rational_line({0, 0, 0}, {2, 0, 0}, 0.0, 2.0);
  const CutCase cases[] = {
      {"segment middle", segment, 0.5, true},
      {"segment lower end", segment, 1e-6, true},
      {"segment near end", segment, 0.9999995, false},
      {"segment near start", segment, 5e-7, false},
      {"segment not a number", segment, std::numeric_limits<double>::quiet_NaN(), false},
      {"line inside", line, 1.5, true},
      {"line near end", line, 1.9999995, false},
      {"line near start", line, 5e-7, false},
      {"line beyond", line, 2.5, false},
  };
  for (const CutCase& c : cases) {
    const Edge edge(Vertex(c.curve.evaluate(c.curve.parameter_range().first)),
                    Vertex(c.curve.evaluate(c.curve.parameter_range().second)), c.curve);
    // The new vertex sits at parameter 0.5 whatever t is, since only whether a cut happens is
    // checked here.
    const auto parts = cut_edge_inside(edge, Vertex(c.curve.evaluate(0.5)), c.t);
    EXPECT_EQ(parts.has_value(), c.cuts) << c.name;
  }
}

TEST(EdgeCut, PartsMeetAtTheNewVertexInWalkingOrder) {
  const Vertex start({0, 0, 0}), end({2, 0, 0});
  const Vertex middle({1.5, 0, 0});
  const FilletCurve line = rational_line({0, 0, 0}, {2, 0, 0}, 0.0, 2.0);
  for (const bool orientation : {true, false}) {
    Edge edge(start, end, line);
    if (!orientation) edge.invert();
    const auto parts = cut_edge_inside(edge, middle, 1.5);
    ASSERT_TRUE(parts);
    // The parts come back in walking order; before and after rename them by curve direction, so
    // the same vertex checks serve both orientations.
    const Edge& before = orientation ? (*parts)[0] : (*parts)[1];
    const Edge& after = orientation ? (*parts)[1] : (*parts)[0];
    EXPECT_EQ(before.vertices().first.id(), start.id());
    EXPECT_EQ(before.vertices().second.id(), middle.id());
    EXPECT_EQ(after.vertices().first.id(), middle.id());
    EXPECT_EQ(after.vertices().second.id(), end.id());
    EXPECT_EQ(before.orientation(), orientation);
    EXPECT_EQ(after.orientation(), orientation);
    // Walking order: the first part returned begins at the edge's front.
    EXPECT_EQ((*parts)[0].front().id(), edge.front().id());
    EXPECT_EQ((*parts)[1].back().id(), edge.back().id());
    // Each part keeps its stretch of the original parameters and is not rescaled to start at 0 or
    // end at 1.
    EXPECT_EQ(before.curve().parameter_range(), (std::pair{0.0, 1.5}));
    EXPECT_EQ(after.curve().parameter_range(), (std::pair{1.5, 2.0}));
    // New curve handles; the edge's own curve is untouched.
    EXPECT_FALSE(before.curve_handle().same_as(edge.curve_handle()));
    EXPECT_EQ(edge.curve().parameter_range(), (std::pair{0.0, 2.0}));
  }
}

TEST(EdgeCut, RefusesAnEndVertexAsTheNewVertex) {
  const Vertex start({0, 0, 0}), end({2, 0, 0});
  const FilletCurve line = rational_line({0, 0, 0}, {2, 0, 0});
  const Edge edge(start, end, line);
  const std::string refusal = "Edge::new: front and back vertices must differ: SameVertex";
  // The start vertex would make the part before t begin and end at one vertex, the end vertex the
  // part after it.
  for (const Vertex& v : {start, end})
    EXPECT_EQ(stop_text([&] { (void)cut_edge(edge, v, line, 0.5); }), refusal);
  EXPECT_EQ(stop_text([&] { (void)Edge(start, start, line); }), refusal);
}

TEST(PassesNearEdgeVertices, NeedsBothEndsStrictlyWithinEpsilon) {
  const FilletCurve line = rational_line({0, 0, 0}, {2, 0, 0});
  // The back vertex sits 0.001 off the curve's end.
  const Edge edge(Vertex({0, 0, 0}), Vertex({2, 0.001, 0}), line);
  // The comparison is strict: an epsilon equal to this squared distance, about 1e-6, fails, and
  // the next larger double passes.
  const double back_distance2 = distance2(line.evaluate(1.0), Point3{2, 0.001, 0});
  EXPECT_FALSE(passes_near_edge_vertices(line, back_distance2, edge));
  EXPECT_TRUE(passes_near_edge_vertices(line, std::nextafter(back_distance2, 1.0), edge));
  // Here the back vertex fits exactly and the front one is 0.5 off, squared 0.25, so the front
  // check alone must refuse.
  const Edge far(Vertex({0, 0.5, 0}), Vertex({2, 0, 0}), line);
  EXPECT_FALSE(passes_near_edge_vertices(line, 1e-3, far));
}

}  // namespace
}  // namespace vantorel::kernel::fillet
