/*
 * Builds small sketches in memory, runs them through the builder and compares the resulting
 * system, or the error sentence, with exact expectations. Most tests go through the build helper,
 * which refuses expression texts; the last one also calls build_sketch_system directly with a
 * parameter map. Successful builds are checked through groups, variables, equations and scale,
 * which depend on the order of entities, constraints and dimensions in the sketch. Failing builds
 * are checked by their full message, so rewording an error or reordering the validation steps
 * breaks these tests.
 */
#include "core/sketch/solver/builder.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "core/sketch/solver/testing/solver_test_support.hpp"

namespace vantorel::core::sketch {
namespace {

using namespace solver_testing;
using ::testing::ElementsAre;

// Keeps the groups in system order, so one ElementsAre match covers both the naming and the
// sequence.
std::vector<std::string> group_names(const SketchSystem& sys) {
  std::vector<std::string> out;
  for (const EquationGroup& g : sys.groups) out.push_back(g.name);
  return out;
}

TEST(BuilderTest, GroupsComeEntityFirstThenConstraintsThenDimensions) {
  part::Sketch s;
  // The projection reference makes this one arc yield two groups: its own equal-radius condition,
  // then the projected one that pins its six coordinates.
  s.entities = {part::ArcEntity{"a1", {0, 0}, {1, 0}, {0, 1}, false, part::ProjectedRef{}},
                point("p", {2, 2})};
  // The empty id makes the first constraint fall back to its list position as a name, while the
  // second is quoted by id.
  s.constraints = {constraint("", ConstraintKind::kFix, {"p"}),
                   constraint("h", ConstraintKind::kHorizontal, {"p", "origin"})};
  // A reference dimension may name geometry that does not exist: it still gets a group, so group
  // positions match the sketch, but its refs must not stop the build.
  s.dimensions = {dimension("", DimensionKind::kDistance, {"nothing", "here"}, 3, true)};
  const auto sys = build(s);
  ASSERT_TRUE(sys.has_value()) << sys.error();
  EXPECT_THAT(group_names(*sys),
              ElementsAre("arc 'a1'", "projected 'a1'", "constraints[0]", "'h'", "dimensions[0]"));
  EXPECT_TRUE(sys->groups[0].auxiliary);
  EXPECT_TRUE(sys->groups[1].auxiliary);
  EXPECT_FALSE(sys->groups[2].auxiliary);
  // Three arc points and one free point, two coordinates each: 6 + 2 = 8.
  EXPECT_EQ(sys->geometry_variable_count, 8u);
  // 1 equal-radius + 6 projected + 2 fix + 1 horizontal; the reference dimension none.
  EXPECT_EQ(sys->equations.size(), 10u);
}

TEST(BuilderTest, VariablesFollowTheEntityLayouts) {
  part::SplineEntity sp;
  sp.id = "s";
  sp.points = {{0, 0}, {1, 1}, {2, 0}};
  // The end tangents are variables too and follow the points, so this spline takes 3 × 2 + 2 × 2 =
  // 10 slots and the next entity starts at index 10.
  sp.start_tangent = SketchPoint{5, 6};
  sp.end_tangent = SketchPoint{7, 8};
  part::Sketch s;
  s.entities = {sp, part::EllipticalArcEntity{"e", {10, 0}, {14, 0}, 2, {14, 0}, {10, 2}, false}};
  const auto sys = build(s);
  ASSERT_TRUE(sys.has_value()) << sys.error();
  EXPECT_THAT(std::vector<double>(sys->variables.begin(), sys->variables.begin() + 10),
              ElementsAre(0, 0, 1, 1, 2, 0, 5, 6, 7, 8));
  // Created centre, major, minor, start, end; listed with the minor last.
  EXPECT_THAT(std::vector<double>(sys->variables.begin() + 10, sys->variables.end()),
              ElementsAre(10, 0, 14, 0, 2, 14, 0, 10, 2));
  // The minor radius sits at index 14, after centre (10, 11) and major point (12, 13), yet the
  // listing puts it behind start and end. Code that maps listed positions back to variables must
  // not assume ascending indices.
  EXPECT_THAT(entity_variable_listing(sys->entity_vars[1]),
              ElementsAre(10, 11, 12, 13, 15, 16, 17, 18, 14));
  // The spline comes first in the sketch but adds no group, so the first group belongs to the
  // second entity.
  EXPECT_EQ(sys->groups[0].name, "elliptical arc 'e'");
  EXPECT_EQ(sys->equations.size(), 2u);
}

TEST(BuilderTest, ScaleIsTheDiagonalOrTheLargestLengthDimension) {
  struct Case {
    std::vector<part::SketchEntity> entities;
    std::vector<part::SketchDimension> dimensions;
    double scale;
  };
  // A lone point has no extent, so its distance from the origin does not matter and the scale
  // falls back to 1. The 30 by 40 line gives the diagonal 50; a length of 200 exceeds that and
  // wins, while an angle of 1000 is not a length and leaves 50.
  const Case cases[] = {
      {{}, {}, 1.0},
      {{point("p", {1000, 0})}, {}, 1.0},
      {{line("l", {0, 0}, {30, 40})}, {}, 50.0},
      {{line("l", {0, 0}, {30, 40})}, {dimension("d", DimensionKind::kLength, {"l"}, 200)}, 200.0},
      {{line("l", {0, 0}, {30, 40}), line("m", {0, 0}, {1, 0})},
       {dimension("a", DimensionKind::kAngle, {"l", "m"}, 1000)},
       50.0},
  };
  for (const Case& c : cases) {
    part::Sketch s;
    s.entities = c.entities;
    s.dimensions = c.dimensions;
    const auto sys = build(s);
    ASSERT_TRUE(sys.has_value()) << sys.error();
    EXPECT_DOUBLE_EQ(sys->scale, c.scale);
  }
}

TEST(BuilderTest, InvalidSketchesAreRefusedAtTheFirstProblem) {
  struct Case {
    std::vector<part::SketchEntity> entities;
    std::vector<part::SketchDimension> dimensions;
    std::string error;
  };
  // Starts with the closing quote, because each expected message appends it straight after the
  // offending id.
  const std::string id_rule = "' (use letters, digits, '_' or '-'; not origin/x_axis/y_axis)";
  // Several rows pin the order of checks. A circle with both a NaN centre and radius 0 reports the
  // radius, and a dimension's bad value is reported although its refs name nothing. The value is
  // checked for a reference dimension as well; the distance rule admits 0, the radius rule does
  // not.
  const Case cases[] = {
      {{point("origin", {0, 0})}, {}, "invalid sketch entity id 'origin" + id_rule},
      {{point(std::string(65, 'a'), {0, 0})}, {}, "invalid sketch entity id '" + std::string(65, 'a') + id_rule},
      {{point("", {0, 0})}, {}, "invalid sketch entity id '" + id_rule},
      {{point("a.b", {0, 0})}, {}, "invalid sketch entity id 'a.b" + id_rule},
      {{point("Ab-_9", {0, 0}), point("Ab-_9", {0, 0})}, {}, "duplicate sketch entity id 'Ab-_9'"},
      // The first problem in sketch order, whichever kind it is.
      {{point("z", {0, 0}), point("a", {0, 0}), point("m", {0, 0}), point("a", {1, 1}), circle("c", {0, 0}, 0)},
       {},
       "duplicate sketch entity id 'a'"},
      {{point("b", {0, 0}), circle("c", {0, 0}, 0), point("b", {1, 1})}, {}, "entity 'c': radius must be > 0 (got 0)"},
      {{point("b", {0, 0}), point("x_axis", {0, 0}), point("b", {1, 1})}, {}, "invalid sketch entity id 'x_axis" + id_rule},
      {{point("q", {0, 0}), point("p", {0, 0}), point("q", {1, 1}), point("p", {2, 2})}, {}, "duplicate sketch entity id 'q'"},
      {{circle("c", {NAN, 0}, 0)}, {}, "entity 'c': radius must be > 0 (got 0)"},
      {{circle("c", {NAN, 0}, 5)}, {}, "entity 'c': coordinates must be finite numbers (got [NaN, 0.0])"},
      {{line("l", {1, 0}, {INFINITY, 2.5})}, {}, "entity 'l': coordinates must be finite numbers (got [inf, 2.5])"},
      {{part::ConicEntity{"k", {0, 0}, {1, 0}, {0, 1}, 1, false}}, {}, "entity 'k': rho must be between 0 and 1 (got 1)"},
      {{part::EllipseEntity{"e", {0, 0}, {0, 0}, 1, false}}, {}, "entity 'e': ellipse major radius must be > 0"},
      {{part::EllipseEntity{"e", {0, 0}, {1, 0}, -2.5, false}}, {}, "entity 'e': ellipse minor radius must be > 0 (got -2.5)"},
      {{part::SlotEntity{"s", {0, 0}, {1, 0}, 0, false}}, {}, "entity 's': width must be > 0 (got 0)"},
      {{part::TextEntity{"t", {0, 0}, "   ", 5}}, {}, "entity 't': text is empty"},
      {{}, {dimension("d", DimensionKind::kDistance, {"a", "b"}, -1, true)}, "dimension 'd': value must be >= 0 (got -1)"},
      {{}, {dimension("", DimensionKind::kRadius, {"a"}, 0)}, "dimension dimensions[0]: value must be > 0 (got 0)"},
      {{point("p", {0, 0}), point("q", {1, 0})},
       {dimension("d", DimensionKind::kDistance, {"p", "q", "p"}, 1)}, "dimension 'd': needs 2 refs, got 3"},
      {{point("p", {0, 0}), part::EllipseEntity{"e", {0, 0}, {1, 0}, 1, false}},
       {dimension("d", DimensionKind::kDistance, {"p", "e"}, 1)},
       "dimension 'd': distance needs two points, a point and a line, two parallel lines, or a point and a circle"},
      {{part::EllipseEntity{"e", {0, 0}, {1, 0}, 1, false}},
       {dimension("d", DimensionKind::kRadius, {"e"}, 1)}, "dimension 'd': use major_radius / minor_radius for an ellipse"},
      {{line("l", {0, 0}, {1, 0})}, {dimension("d", DimensionKind::kWidth, {"l"}, 1)}, "dimension 'd': 'l' is not a slot or arc slot"},
      {{line("l", {0, 0}, {1, 0})}, {dimension("d", DimensionKind::kMajorRadius, {"l"}, 1)},
       "dimension 'd': 'l' is not an ellipse or elliptical arc"},
      {{line("l", {0, 0}, {1, 0})}, {dimension("d", DimensionKind::kRadius, {"l"}, 1)}, "dimension 'd': 'l' is not a circle or arc"},
      {{line("l", {0, 0}, {1, 0})}, {dimension("d", DimensionKind::kLength, {"l.start"}, 1)}, "dimension 'd': 'l.start' is not a line"},
  };
  for (const Case& c : cases) {
    part::Sketch s;
    s.entities = c.entities;
    s.dimensions = c.dimensions;
    const auto sys = build(s);
    // Streams the expected message, since that is what identifies the failing row of the table.
    ASSERT_FALSE(sys.has_value()) << c.error;
    EXPECT_EQ(sys.error(), c.error);
  }
}

TEST(BuilderTest, DimensionsKeepTheSidesAndAngleBranchOfTheSketchNow) {
  // Dimensions are built last, so the final equation is the one under test. The residual is
  // returned by value because the system dies with the lambda, and EXPECT is used since ASSERT
  // cannot appear in a function that returns a value.
  const auto first_residual = [](const part::Sketch& s) {
    auto sys = build(s);
    EXPECT_TRUE(sys.has_value()) << (sys ? "" : sys.error());
    return sys->equations.back().residual;
  };
  // Equal x now: s = +1, the second point goes to the right.
  part::Sketch h;
  h.entities = {point("p", {2, 0}), point("q", {2, 5})};
  h.dimensions = {dimension("d", DimensionKind::kHorizontalDistance, {"p", "q"}, 3)};
  EXPECT_EQ(std::get<AxisDistanceResidual>(first_residual(h)).sign, 1.0);
  // 30° between lines at −140° now: −150°; at 100°: 150°.
  for (const auto& [now, target] : {std::pair{-140.0, -150.0}, std::pair{100.0, 150.0}}) {
    // A 30° angle between undirected lines can be met at ±30° or ±150°. From −140° the nearest is
    // −150°, 10° away; from 100° it is 150°, 50° away against 70° for 30°.
    const double t = now * M_PI / 180;
    part::Sketch a;
    a.entities = {line("l", {0, 0}, {1, 0}), line("m", {0, 0}, {std::cos(t), std::sin(t)})};
    a.dimensions = {dimension("d", DimensionKind::kAngle, {"l", "m"}, 30)};
    EXPECT_NEAR(std::get<AngleResidual>(first_residual(a)).target, target * M_PI / 180, 1e-12);
  }
  // A point inside a circle stays inside.
  part::Sketch c;
  // The point lies 1 from the centre of a circle of radius 5, hence the negative side; the
  // dimension names the circle first, so the refs need not start with the point.
  c.entities = {point("p", {1, 0}), circle("c", {0, 0}, 5)};
  c.dimensions = {dimension("d", DimensionKind::kDistance, {"c", "p"}, 2)};
  EXPECT_EQ(std::get<PointCircleDistanceResidual>(first_residual(c)).sign, -1.0);
}

TEST(BuilderTest, ExpressionValuesComeFromTheCallersEvaluator) {
  part::Sketch s;
  s.entities = {line("l", {0, 0}, {1, 0})};
  s.dimensions = {dimension("d", DimensionKind::kLength, {"l"}, 1)};
  // Replaces the literal with a text; the later steps reuse this sketch and change just this
  // value.
  s.dimensions[0].value = part::Expr("width");
  EXPECT_EQ(build(s).error(), "dimension 'd': cannot evaluate 'width': no parameters given");
  const auto sys = build_sketch_system(s, parameter_values({{"width", 250.0}}));
  ASSERT_TRUE(sys.has_value());
  // The evaluated 250 also feeds the scale, outweighing the line's present length of 1.
  EXPECT_EQ(sys->scale, 250.0);
  s.dimensions[0].value = part::Expr(" width ");
  EXPECT_TRUE(build_sketch_system(s, parameter_values({{"width", 250.0}})).has_value());
  s.dimensions[0].value = part::Expr("depth");
  EXPECT_EQ(build_sketch_system(s, parameter_values({{"width", 250.0}})).error(),
            "dimension 'd': unknown parameter 'depth'");
}

}  // namespace
}  // namespace vantorel::core::sketch
