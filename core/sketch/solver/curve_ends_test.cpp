/*
 * Checks the end frames of splines and conics and the equations built on them: derivative factors,
 * refusals, which end is chosen, the signs fixed at build time, and the distance measure behind
 * that choice. Two tests query a system made straight from entities; the others build a sketch
 * with one constraint and inspect the last equation or the error.
 */
#include "core/sketch/solver/curve_ends.hpp"

#include <gtest/gtest.h>

#include "core/sketch/solver/testing/solver_test_support.hpp"

namespace vantorel::core::sketch {
namespace {

using namespace solver_testing;

// Returns the concrete spline type rather than the entity variant, so that a test can edit its
// degree, knots or weights before use.
part::SplineEntity spline(std::vector<SketchPoint> pts) {
  return std::get<part::SplineEntity>(control_spline("s", std::move(pts)));
}

HeldSystem system_of(std::vector<part::SketchEntity> entities) {
  part::Sketch s;
  s.entities = std::move(entities);
  return held_system(std::move(s));
}

TEST(CurveEndsTest, CubicEndsCarryTheClampedDerivativeFactors) {
  const HeldSystem held = system_of({spline({{0, 0}, {1, 1}, {2, 1}, {3, 0}})});
  const SketchSystem& sys = held.system;
  const auto frames = curve_end_frames(sys, 0);
  ASSERT_TRUE(frames.has_value());
  const EndCurvature& c = *frames->first.curvature;
  // Four points give degree 3, and the three knot spans come out as 1, so b = 3 / 1, s = 3 · 2 /
  // 1, and r and q are 1.
  EXPECT_EQ(c.b, 3.0);
  EXPECT_EQ(c.s, 6.0);
  EXPECT_EQ(c.r, 1.0);
  EXPECT_EQ(c.q, 1.0);
  // The end frame runs backwards: P0 the last point, P1 its neighbour.
  const auto& back = *frames->second.curvature;
  // Each point holds an x and a y variable in turn, so the fourth point starts at variable 6 and
  // the third at 4.
  EXPECT_EQ(back.p0.x, EquationInput::variable(6));
  EXPECT_EQ(back.p1.x, EquationInput::variable(4));
}

TEST(CurveEndsTest, EndsThatCannotCarryAConditionSayWhy) {
  part::SplineEntity closed = spline({{0, 0}, {1, 1}, {2, 0}, {3, 1}});
  closed.closed = true;
  part::SplineEntity unclamped = spline({{0, 0}, {1, 1}, {2, 0}});
  unclamped.degree = 2;
  // Degree 2 needs three equal knots at each end. The last three match, but the third knot is 0.5
  // and not 0, so the start is not clamped.
  unclamped.knots = std::vector<double>{0, 0, 0.5, 2, 2, 2};
  part::SplineEntity weighted = spline({{0, 0}, {1, 1}, {2, 0}});
  weighted.weights = std::vector<double>{1, 2, 1};
  part::SplineEntity fit;
  fit.id = "s";
  fit.points = {{0, 0}, {5, 5}, {10, 0}};
  // Only the end handle is set. The line near (0, 0) therefore meets the missing start handle and
  // is refused, while the line near (10, 0) is accepted.
  fit.end_tangent = SketchPoint{1, 0};
  struct Case {
    part::SketchEntity curve;
    ConstraintKind kind;
    SketchPoint line_at;  // a short line near the end meant
    std::string error;
  };
  const std::string curvature_msg =
      "curvature needs a non-rational control-point spline of degree \xe2\x89\xa5 2 with at least 3 "
      "points ('s')";
  // The two-point spline is refused because its degree falls to 1. The conic and the weighted
  // spline do have usable ends, but no curvature data.
  const Case cases[] = {
      {closed, ConstraintKind::kTangent, {0, -1}, "spline 's' is closed: it has no ends to constrain"},
      {unclamped, ConstraintKind::kTangent, {0, -1},
       "spline 's' has unclamped knots: its ends cannot be constrained"},
      {spline({{0, 0}, {3, 1}}), ConstraintKind::kCurvature, {0, -1}, curvature_msg},
      {weighted, ConstraintKind::kCurvature, {0, -1}, curvature_msg},
      {part::ConicEntity{"s", {0, 0}, {4, 0}, {2, 2}, 0.5, false}, ConstraintKind::kCurvature, {0, -1},
       curvature_msg},
      {fit, ConstraintKind::kTangent, {0, -1},
       "spline 's' needs a tangent handle (startTangent) at that end for tangent constraints"},
      {fit, ConstraintKind::kTangent, {10, -1}, ""},
  };
  for (const Case& c : cases) {
    part::Sketch s;
    s.entities = {c.curve, line("l", c.line_at, {c.line_at[0] + 1, c.line_at[1]})};
    s.constraints = {constraint("k", c.kind, {"s", "l"})};
    auto sys = build(s);
    const std::string prefix =
        std::string("constraint 'k' (") + (c.kind == ConstraintKind::kTangent ? "tangent" : "curvature") + "): ";
    // An empty expected error means that the build must succeed, so no prefix is added in that
    // case.
    EXPECT_EQ(sys ? "" : sys.error(), c.error.empty() ? "" : prefix + c.error);
  }
}

TEST(CurveEndsTest, TheNearerEndIsUsedAndTheStartOnATie) {
  // The spline's ends lie at x = 0 and x = 3. A line at −1 is 1 and 4 away, at 4 it is 4 and 1
  // away, and at 1.5 both distances are equal.
  for (const auto& [line_x, start] : {std::pair{-1.0, true}, std::pair{4.0, false}, std::pair{1.5, true}}) {
    part::Sketch s;
    s.entities = {control_spline("s", {{0, 0}, {1, 1}, {2, 1}, {3, 0}}),
                  line("l", {line_x, -5}, {line_x, 5})};
    s.constraints = {constraint("k", ConstraintKind::kTangent, {"s", "l"})};
    const auto sys = build(s);
    const Equation& eq = sys->equations.back();
    // The tangent's first input is the chosen end point's x.
    EXPECT_EQ(eq.inputs[0], EquationInput::variable(start ? 0 : 6)) << line_x;
  }
}

TEST(CurveEndsTest, CircleCurvatureSignFollowsTheCentresSide) {
  // The spline leaves (0, 0) along (1, 0), so the cross product with the centre's offset is just
  // cy, 3 or −3. The circle passes through that start point, which makes it the nearer end.
  for (const auto& [cy, sign] : {std::pair{3.0, 1.0}, std::pair{-3.0, -1.0}}) {
    part::Sketch s;
    s.entities = {control_spline("s", {{0, 0}, {1, 0}, {2, 0.5}, {3, 1}}), circle("c", {0, cy}, 3)};
    s.constraints = {constraint("k", ConstraintKind::kCurvature, {"s", "c"})};
    const auto sys = build(s);
    ASSERT_TRUE(sys.has_value());
    const auto& r = std::get<SplineCircleCurvatureResidual>(sys->equations.back().residual);
    EXPECT_EQ(r.sign, sign);
    EXPECT_EQ(sys->equations.back().inputs.size(), 9u);  // 6 curvature, centre, radius
  }
}

TEST(CurveEndsTest, CurvatureBetweenTwoSplineEndsTakesTwelveInputs) {
  part::Sketch s;
  s.entities = {control_spline("s", {{0, 0}, {1, 1}, {2, 1}, {3, 0}}),
                control_spline("t", {{3, 0}, {4, -1}, {5, -1}, {6, 0}})};
  s.constraints = {constraint("k", ConstraintKind::kCurvature, {"s", "t"})};
  // The curves meet at (3, 0). The inward directions there are (−1, 1) and (1, −1), whose dot
  // product is −2.
  const auto sys = build(s);
  ASSERT_TRUE(sys.has_value());
  const Equation& eq = sys->equations.back();
  EXPECT_EQ(eq.inputs.size(), 12u);
  // Inward directions of ends that meet point apart: equal curvature along the join.
  EXPECT_EQ(std::get<SplineCurvatureResidual>(eq.residual).sign, -1.0);
}

TEST(CurveEndsTest, DistanceToReferencesMeasuresEachKind) {
  const HeldSystem held = system_of({line("l", {0, 0}, {10, 0}), circle("c", {0, 0}, 2),
                                     part::EllipseEntity{"e", {0, 0}, {4, 0}, 1, false}});
  const SketchSystem& sys = held.system;
  const auto at = [&](const char* ref, double x, double y) {
    return distance_to_reference(sys, *resolve_ref(sys, ref), x, y, sys.variables);
  };
  // The foot of (−3, 4) falls before the line's start, so the distance is to (0, 0); the next
  // point projects inside the segment.
  EXPECT_DOUBLE_EQ(at("l", -3, 4), 5.0);
  EXPECT_DOUBLE_EQ(at("l", 5, 4), 4.0);
  EXPECT_DOUBLE_EQ(at("c", 5, 0), 3.0);
  // The major radius is 4, so the result is the smaller of 6 and |6 − 4|.
  EXPECT_DOUBLE_EQ(at("e", 6, 0), 2.0);
  EXPECT_DOUBLE_EQ(at("origin", 3, 4), 5.0);
}

}  // namespace
}  // namespace vantorel::core::sketch
