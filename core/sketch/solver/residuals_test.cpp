/*
 * Checks the residual functions numerically. One table holds a sample record for every residual
 * kind, and three tests run over it: partials against central differences, finite results on
 * collapsed geometry, and zeros where a condition has no direction left to measure. The remaining
 * tests work single cases by hand and check how equations bind variables and constants to inputs,
 * including the limit on their number.
 */
#include "core/sketch/solver/residuals.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "base/panic.hpp"
#include "core/sketch/solver/system.hpp"

namespace vantorel::core::sketch {
namespace {

// `inputs` has to cover the highest position the record reads, counting both coordinates of a
// point. The name labels failures and also selects cases in the zero-vector test, so it must match
// the list there.
struct Case {
  std::string name;
  Residual residual;
  std::size_t inputs;
};

// The first set reads positions 0 to 5 and the second 6 to 11, so a residual using both fills all
// twelve inputs without overlap.
const CurvaturePositions kCurv0{0, 2, 4, 3.0, 6.0, 1.0, 1.0};
const CurvaturePositions kCurv6{6, 8, 10, 2.0, 2.0, 0.5, 1.0};

std::vector<Case> all_residuals() {
  using R = RadiusPositions;
  // Kinds that branch on a flag are listed once per branch. As an example of the counting, the
  // internal circle tangency puts a centre at 0, a radius at 2, a centre at 3, and the second
  // radius between the points at 5 and 7, which makes 9 inputs.
  return {
      {"input_offset", InputOffsetResidual{0, 0.3}, 1},
      {"input_difference", InputDifferenceResidual{0, 1}, 2},
      {"midpoint", MidpointResidual{0, 1, 2}, 3},
      {"equal_radius", EqualRadiusResidual{0, 2, 4}, 6},
      {"equal_length", EqualLengthResidual{0, 2, 4, 6}, 8},
      {"equal_size", EqualSizeResidual{R::of_value(0), R::between(1, 3)}, 5},
      {"point_on_ellipse", PointOnEllipseResidual{0, 2, 4, 6}, 7},
      {"projection", ProjectionResidual{0, 2, 4, 6}, 8},
      {"midpoint_line_distance", MidpointLineDistanceResidual{0, 2, 4, 6}, 8},
      {"point_distance", PointDistanceResidual{0, 2, 1.5}, 4},
      {"axis_distance", AxisDistanceResidual{1, 0, -1.0, 0.5}, 2},
      {"point_circle_distance", PointCircleDistanceResidual{0, 2, R::between(4, 6), -1.0, 0.5}, 8},
      {"point_line_distance", PointLineDistanceResidual{0, 2, 4, 1.0, 0.2}, 6},
      {"radius_value", RadiusValueResidual{R::between(0, 2), 2.0, 1.0}, 4},
      {"angle", AngleResidual{0, 2, 4, 6, 0.7, 3.0}, 8},
      {"axis_alignment_h", AxisAlignmentResidual{0, 2, true}, 4},
      {"axis_alignment_v", AxisAlignmentResidual{0, 2, false}, 4},
      {"line_direction_parallel", LineDirectionResidual{0, 2, 4, 6, 3.0, true}, 8},
      {"line_direction_perpendicular", LineDirectionResidual{0, 2, 4, 6, 3.0, false}, 8},
      {"joined_line_arc_tangent", JoinedLineArcTangentResidual{0, 2, 4, 6, 3.0}, 8},
      {"joined_arcs_tangent", JoinedArcsTangentResidual{0, 2, 4, 3.0}, 6},
      {"line_circle_tangent", LineCircleTangentResidual{0, 2, 4, R::of_value(6), -1.0}, 7},
      {"circles_tangent_internal",
       CirclesTangentResidual{0, R::of_value(2), 3, R::between(5, 7), 1.0, false}, 9},
      {"circles_tangent_external",
       CirclesTangentResidual{0, R::of_value(2), 3, R::of_value(5), 1.0, true}, 6},
      {"line_ellipse_tangent", LineEllipseTangentResidual{0, 2, 4, 6, 8, 1.0}, 9},
      {"point_on_line", PointOnLineResidual{0, 2, 4}, 6},
      {"point_on_circle", PointOnCircleResidual{0, 2, R::of_value(4)}, 5},
      {"spline_line_tangent_points", SplineLineTangentResidual{{true, 0, 2}, 4, 6, 3.0}, 8},
      {"spline_line_tangent_handle", SplineLineTangentResidual{{false, 0, 0}, 2, 4, 3.0}, 6},
      {"spline_circle_tangent", SplineCircleTangentResidual{{true, 0, 2}, 4, 6, 3.0}, 8},
      {"spline_ellipse_tangent", SplineEllipseTangentResidual{{false, 0, 0}, 2, 4, 6, 8, 3.0}, 9},
      {"spline_tangent", SplineTangentResidual{{true, 0, 2}, {false, 4, 0}, 3.0}, 6},
      {"spline_line_curvature", SplineLineCurvatureResidual{kCurv0, 3.0}, 6},
      {"spline_circle_curvature",
       SplineCircleCurvatureResidual{kCurv0, R::between(6, 8), 1.0, 3.0}, 10},
      {"spline_curvature", SplineCurvatureResidual{kCurv0, kCurv6, -1.0, 3.0}, 12},
      {"pin", PinResidual{0.5}, 1},
  };
}

// Seeds input i into slot i, so `partial(i)` of the result is the derivative by input i.
Dual eval(const Residual& r, const std::vector<double>& x) {
  std::vector<Dual> in;
  for (std::size_t i = 0; i < x.size(); ++i) in.push_back(Dual::seeded(x[i], i));
  return evaluate_residual(r, in);
}

TEST(ResidualsTest, DualPartialsMatchCentralDifferences) {
  // The fixed seed repeats the same samples from run to run, so a failure can be reproduced.
  std::mt19937 rng(12345);
  std::uniform_real_distribution<double> coordinate(-5.0, 5.0);
  for (const Case& c : all_residuals()) {
    for (int trial = 0; trial < 5; ++trial) {
      std::vector<double> x(c.inputs);
      for (double& v : x) v = coordinate(rng);
      const Dual d = eval(c.residual, x);
      for (std::size_t i = 0; i < c.inputs; ++i) {
        constexpr double h = 1e-6;
        std::vector<double> up = x, down = x;
        up[i] += h;
        down[i] -= h;
        const double numeric = (eval(c.residual, up).value() - eval(c.residual, down).value()) / (2 * h);
        // The tolerance is relative for derivatives larger than 1 and absolute below that, so
        // steep samples, such as those near a small radius, are not held to a fixed error.
        EXPECT_NEAR(d.partial(i), numeric, 1e-5 * std::fmax(1.0, std::fabs(numeric)))
            << c.name << " input " << i << " trial " << trial;
      }
    }
  }
}

TEST(ResidualsTest, DegenerateGeometryGivesFiniteValuesAndPartials) {
  // Every point on one spot and every size 0: zero-length segments, zero
  // radii and minor radii, zero tangents and end derivatives.
  for (const double spot : {0.0, 1.0}) {
    // Spot 0 makes the single radius inputs 0 as well. At spot 1 all points coincide at (1, 1) but
    // those radii are 1, which exercises zero-length segments beside a nonzero size.
    for (const Case& c : all_residuals()) {
      const Dual d = eval(c.residual, std::vector<double>(c.inputs, spot));
      EXPECT_TRUE(std::isfinite(d.value())) << c.name;
      // Runs over every slot and not just the case's own inputs, so a stray value in an unused
      // slot fails too.
      for (std::size_t i = 0; i < kMaxEquationInputs; ++i)
        EXPECT_TRUE(std::isfinite(d.partial(i))) << c.name << " slot " << i;
    }
  }
}

TEST(ResidualsTest, NormalisedConditionsReadAsSatisfiedOnZeroVectors) {
  // Only cases built wholly from differences of points belong here. `point_on_circle`, for
  // example, reads a radius input of 2 at this setting and gives 0 − 2, not 0.
  const char* zero_at_degenerate[] = {
      "equal_length", "equal_radius", "projection", "point_on_line", "line_direction_parallel",
      "line_direction_perpendicular", "spline_line_tangent_points", "spline_tangent",
      "spline_line_curvature", "spline_curvature", "joined_arcs_tangent"};
  for (const Case& c : all_residuals()) {
    if (std::find(std::begin(zero_at_degenerate), std::end(zero_at_degenerate), c.name) ==
        std::end(zero_at_degenerate))
      continue;
    const Dual d = eval(c.residual, std::vector<double>(c.inputs, 2.0));
    EXPECT_EQ(d.value(), 0.0) << c.name;
    // The partials must vanish along with the value: a zero vector has no direction, so the
    // condition must not push the solver any way.
    for (std::size_t i = 0; i < kMaxEquationInputs; ++i) EXPECT_EQ(d.partial(i), 0.0) << c.name;
  }
}

TEST(ResidualsTest, EllipseWithZeroMinorRadiusMeasuresAlongTheMajorAxis) {
  // Centre (0, 0), major point (4, 0), point (1, 3), minor 0: |u| − A = 1 − 4.
  const Dual d = eval(PointOnEllipseResidual{0, 2, 4, 6}, {0, 0, 4, 0, 1, 3, 0});
  // The point is 3 off the major axis, yet that offset adds nothing: the guarded reciprocal of the
  // zero minor radius has to come out as 0 for this value to hold.
  EXPECT_DOUBLE_EQ(d.value(), -3.0);
}

TEST(ResidualsTest, AngleDifferenceIsWrappedIntoHalfAPeriod) {
  // θ = 3.1 rad from the x axis, target −3.1: e = 6.2 wraps to 6.2 − 2π.
  const double theta = 3.1;
  const Dual d = eval(AngleResidual{0, 2, 4, 6, -3.1, 10.0},
                      {0, 0, 1, 0, 0, 0, std::cos(theta), std::sin(theta)});
  // The expected value is about −0.832; without the wrap it would be 62.
  EXPECT_NEAR(d.value(), (6.2 - 2 * std::numbers::pi) * 10.0, 1e-12);
}

TEST(ResidualsTest, EquationsSeedVariablesAndLeaveConstantsWithoutSlots) {
  SketchSystem system;
  system.variables = {7.0, 2.0, 3.0};
  EquationInputs in;
  in.push(EquationInput::variable(0));
  in.push(EquationInput::fixed(0.0));
  in.push(EquationInput::variable(2));
  push_equation(system, 0, in, MidpointResidual{0, 1, 2});
  const Dual d = evaluate_equation(system.equations[0], system.variables);
  // Variable 0 is 7, the constant is 0 and variable 2 is 3, so 2·7 − 0 − 3 = 11. Input 1 has the
  // factor −1 in the formula, but as a constant it gets no slot and its partial stays 0.
  EXPECT_EQ(d.value(), 11.0);
  EXPECT_EQ(d.partial(0), 2.0);
  EXPECT_EQ(d.partial(1), 0.0);
  EXPECT_EQ(d.partial(2), -1.0);

  EquationInputs pair;
  pair.push(EquationInput::variable(1));
  pair.push(EquationInput::variable(2));
  push_equation(system, 0, pair, InputDifferenceResidual{0, 1});
  const Dual w = evaluate_equation(system.equations[1], system.variables);
  EXPECT_EQ(w.value(), -1.0);
  // Partials are numbered by input position and not by variable: variable 1 is input 0 here, and
  // variable 2 is input 1.
  EXPECT_EQ(w.partial(0), 1.0);
  EXPECT_EQ(w.partial(1), -1.0);
}

TEST(ResidualsTest, ThirteenthInputStopsTheProgram) {
  EquationInputs in;
  for (std::size_t i = 0; i < kMaxEquationInputs; ++i) in.push(EquationInput::fixed(0.0));
  // Twelve is just enough for the largest record in the table, the curvature match of two splines.
  EXPECT_EQ(in.size(), 12u);
  try {
    in.push(EquationInput::fixed(0.0));
    FAIL() << "no stop";
  } catch (const base::KernelPanic& stop) {
    EXPECT_STREQ(stop.what(), "equation with too many inputs");
  }
}

}  // namespace
}  // namespace vantorel::core::sketch
