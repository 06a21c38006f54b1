/*
 * Solves small sketches built by hand and checks the geometry, the count of freedoms, the named
 * constraints and the messages that come back. Most tests fill a part::Sketch with entities,
 * constraints and dimensions, pass it through solve_ok and read the solved entities by their
 * position in the sketch. The starting geometry is often drawn slightly off, so that the solver
 * has to move it to the expected place. Tests of refused input, cancelling and SolvedEntities call
 * SketchSolver::solve directly, since they need the error text, the exception or the extra
 * argument. The large chains and rings near the end check that size does not change an outcome.
 */
#include "core/sketch/solver/sketch_solver.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

#include "base/number_text.hpp"
#include "core/part/values/writing.hpp"
#include "core/sketch/regions/sketch_regions.hpp"
#include "core/sketch/solver/testing/solver_test_support.hpp"
#include "kernel/cancel/cancel.hpp"

namespace vantorel::core::sketch {
namespace {

using namespace solver_testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A set-up error is recorded as a test failure with its text, and the caller then gets a default
// result: solved false, status kFailed and no entities. EXPECT is used because an ASSERT cannot
// return from a function that has a return value.
SketchSolveResult solve_ok(const part::Sketch& s, const std::optional<DragSpec>& drag = std::nullopt) {
  auto r = SketchSolver::solve(s, literal_dimension_values(), drag);
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error());
  return r ? *r : SketchSolveResult{};
}

// k is the position in the sketch's entity list, and std::get throws if that entity is not a line.
// The reference points into r, so r has to be a named result that outlives it.
const part::LineEntity& line_of(const SketchSolveResult& r, std::size_t k) {
  return std::get<part::LineEntity>(r.entities[k]);
}

// The solved entities close exactly one region of the given area (its
// polygon follows the arcs closely, hence the loose tolerance).
void expect_one_region(const SketchSolveResult& r, double area) {
  const auto regions = build_sketch_regions(r.entities, false);
  ASSERT_TRUE(regions.has_value()) << regions.error();
  ASSERT_EQ(regions->loops.size(), 1u);
  const std::vector<Point2> poly = regions->loops[0].polygon();
  // Shoelace sum, which gives twice the signed area. For corners (0,0), (40,0), (40,20), (0,20)
  // the terms are 0, 800, 800 and 0, so twice is 1600 and the area 800.
  double twice = 0.0;
  for (std::size_t i = 0; i < poly.size(); ++i) {
    const Point2& a = poly[i];
    // The modulo pairs the last corner with the first; without it the closing edge would be
    // missing from the sum.
    const Point2& b = poly[(i + 1) % poly.size()];
    twice += a.x * b.y - b.x * a.y;
  }
  // fabs drops the sign, which depends on the direction the loop is walked. The tolerance is
  // relative: an area of 278.5 may be off by about 0.28.
  EXPECT_NEAR(std::fabs(twice) / 2, area, area * 1e-3);
}

// A position can be further off than the residual that allowed it, so the tolerance is much wider
// than the stop rule: at a scale of 40 that rule gives 4e-8, against 1e-6 here.
void expect_point(const SketchPoint& p, double x, double y) {
  // The solve stops once every residual is within scale × 1e-9.
  EXPECT_NEAR(p[0], x, 1e-6);
  EXPECT_NEAR(p[1], y, 1e-6);
}

// l1–l4 counter-clockwise from a corner on the origin, drawn slightly off.
part::Sketch rectangle(bool with_height) {
  part::Sketch s;
  s.entities = {line("l1", {0.3, -0.2}, {41, 0.5}), line("l2", {40.4, 0.2}, {39.5, 21}),
                line("l3", {40.2, 19.6}, {-0.4, 20.5}), line("l4", {0.2, 20.3}, {-0.3, 0.4})};
  // The relations just use up the 16 unknowns of four lines: five coincidences take 10, the
  // horizontal and vertical pairs take 4, and width and height take one each. Leaving out the
  // height therefore frees exactly one.
  s.constraints = {
      constraint("c1", ConstraintKind::kCoincident, {"l1.end", "l2.start"}),
      constraint("c2", ConstraintKind::kCoincident, {"l2.end", "l3.start"}),
      constraint("c3", ConstraintKind::kCoincident, {"l3.end", "l4.start"}),
      constraint("c4", ConstraintKind::kCoincident, {"l4.end", "l1.start"}),
      constraint("c5", ConstraintKind::kCoincident, {"l1.start", "origin"}),
      constraint("h1", ConstraintKind::kHorizontal, {"l1", "l3"}),
      constraint("v1", ConstraintKind::kVertical, {"l2", "l4"}),
  };
  s.dimensions = {dimension("w", DimensionKind::kLength, {"l1"}, 40)};
  // Dimensioning l2 alone is enough, because l4 gets the same height through the corners and the
  // two horizontal lines.
  if (with_height) s.dimensions.push_back(dimension("h", DimensionKind::kLength, {"l2"}, 20));
  return s;
}

TEST(SketchSolverTest, DimensionedRectangleIsFullyConstrainedWithExactCorners) {
  const SketchSolveResult r = solve_ok(rectangle(true));
  EXPECT_TRUE(r.solved);
  EXPECT_EQ(r.dof, 0u);
  EXPECT_EQ(r.status, SketchSolveStatus::kFullyConstrained);
  EXPECT_FALSE(r.message.has_value());
  EXPECT_THAT(r.redundant, IsEmpty());
  EXPECT_THAT(r.under_constrained, IsEmpty());
  // The four corners are read from one line each; the coincidences put the neighbouring line's end
  // on the same spot.
  expect_point(line_of(r, 0).start, 0, 0);
  expect_point(line_of(r, 0).end, 40, 0);
  expect_point(line_of(r, 1).end, 40, 20);
  expect_point(line_of(r, 2).end, 0, 20);
  EXPECT_LT(r.max_residual, 40 * 1e-9);
}

TEST(SketchSolverTest, RectangleWithoutHeightKeepsOneFreedomInTheUpperLines) {
  const SketchSolveResult r = solve_ok(rectangle(false));
  EXPECT_TRUE(r.solved);
  EXPECT_EQ(r.dof, 1u);
  EXPECT_EQ(r.status, SketchSolveStatus::kUnderConstrained);
  // l1 is pinned by the origin, its direction and its length, so it is not listed. l2 is listed
  // although its start sits on the fixed corner (40, 0), because its other end can still slide up
  // and down.
  EXPECT_THAT(r.under_constrained, ElementsAre("l2", "l3", "l4"));
  EXPECT_FALSE(r.message.has_value());
}

TEST(SketchSolverTest, ObroundOfTangentArcsIsFullyConstrained) {
  part::Sketch s;
  // Drawn off the exact shape, with the joints shared (the tangents take
  // their joint form).
  s.entities = {line("l1", {0.2, -5.1}, {19.7, -4.8}), arc("a1", {20.3, 0.1}, {19.7, -4.8}, {20.1, 5.2}),
                line("l2", {20.1, 5.2}, {-0.1, 4.9}), arc("a2", {0.1, -0.2}, {-0.1, 4.9}, {0.2, -5.1})};
  // Counted geometrically, two lines have 8 freedoms and two arcs 10 (centre, radius and two
  // angles each). Four joints remove 8, four tangents 4, equal and horizontal one each, the origin
  // 2 and the two dimensions 2, which makes 18 and leaves none.
  s.constraints = {
      constraint("j1", ConstraintKind::kCoincident, {"l1.end", "a1.start"}),
      constraint("j2", ConstraintKind::kCoincident, {"a1.end", "l2.start"}),
      constraint("j3", ConstraintKind::kCoincident, {"l2.end", "a2.start"}),
      constraint("j4", ConstraintKind::kCoincident, {"a2.end", "l1.start"}),
      constraint("t1", ConstraintKind::kTangent, {"l1", "a1"}),
      constraint("t2", ConstraintKind::kTangent, {"a1", "l2"}),
      constraint("t3", ConstraintKind::kTangent, {"l2", "a2"}),
      constraint("t4", ConstraintKind::kTangent, {"a2", "l1"}),
      constraint("e1", ConstraintKind::kEqual, {"a1", "a2"}),
      constraint("h1", ConstraintKind::kHorizontal, {"l1"}),
      constraint("o1", ConstraintKind::kCoincident, {"a2.center", "origin"}),
  };
  s.dimensions = {dimension("len", DimensionKind::kLength, {"l1"}, 20),
                  dimension("rad", DimensionKind::kRadius, {"a1"}, 5)};
  const SketchSolveResult r = solve_ok(s);
  // On a failure the solver's own message is printed, which tells which constraint stood in the
  // way.
  EXPECT_TRUE(r.solved) << r.message.value_or("");
  EXPECT_EQ(r.dof, 0u);
  const auto& a1 = std::get<part::ArcEntity>(r.entities[1]);
  expect_point(a1.center, 20, 0);
  expect_point(a1.start, 20, -5);
  expect_point(a1.end, 20, 5);
  expect_point(line_of(r, 2).end, 0, 5);
  // A 20 by 10 rectangle plus two half discs of radius 5. Unlike the point checks, this also shows
  // that both arcs bulge outwards, since an inward arc would take area away.
  expect_one_region(r, 20 * 10 + 25 * M_PI);
}

TEST(SketchSolverTest, SlotFromOriginIsFullyConstrained) {
  part::Sketch s;
  // The slot has five unknowns, two end points and a width. The origin takes two, and the
  // horizontal, the length and the width take one each.
  s.entities = {part::SlotEntity{"s1", {0.4, 0.3}, {29, 1.5}, 8, false}};
  s.constraints = {constraint("c1", ConstraintKind::kCoincident, {"s1.start", "origin"}),
                   constraint("c2", ConstraintKind::kHorizontal, {"s1"})};
  s.dimensions = {dimension("len", DimensionKind::kLength, {"s1"}, 30),
                  dimension("wid", DimensionKind::kWidth, {"s1"}, 10)};
  const SketchSolveResult r = solve_ok(s);
  EXPECT_TRUE(r.solved);
  EXPECT_EQ(r.dof, 0u);
  EXPECT_EQ(r.status, SketchSolveStatus::kFullyConstrained);
  const auto& slot = std::get<part::SlotEntity>(r.entities[0]);
  expect_point(slot.start, 0, 0);
  expect_point(slot.end, 30, 0);
  EXPECT_NEAR(slot.width, 10, 1e-6);
  // The width of 10 gives round ends of radius 5, which together add one full disc of 25π to the
  // 30 by 10 middle.
  expect_one_region(r, 30 * 10 + 25 * M_PI);
}

// A circle of radius 5 touches both axes at four possible centres, (±5, ±5). The equations alone
// cannot choose between them, so the quadrant of the drawn centre must: (12, -8) has to end at (5,
// -5) and not jump across a line.
TEST(SketchSolverTest, CircleTangentToTwoLinesKeepsItsSide) {
  struct Case {
    SketchPoint centre;
    double x, y;
  };
  for (const Case& c : {Case{{12, 8}, 5, 5}, Case{{12, -8}, 5, -5}, Case{{-9, 7}, -5, 5}}) {
    part::Sketch s;
    s.entities = {line("l1", {-50, 0}, {50, 0}), line("l2", {0, -50}, {0, 50}),
                  circle("c1", c.centre, 3)};
    // Both lines are fixed so that the circle has to do the moving. The two tangents name circle
    // and line in opposite order, which must make no difference.
    s.constraints = {constraint("f", ConstraintKind::kFix, {"l1", "l2"}),
                     constraint("t1", ConstraintKind::kTangent, {"c1", "l1"}),
                     constraint("t2", ConstraintKind::kTangent, {"l2", "c1"})};
    s.dimensions = {dimension("r", DimensionKind::kRadius, {"c1"}, 5)};
    const SketchSolveResult r = solve_ok(s);
    EXPECT_TRUE(r.solved);
    EXPECT_EQ(r.dof, 0u);
    const auto& circ = std::get<part::CircleEntity>(r.entities[2]);
    expect_point(circ.center, c.x, c.y);
  }
}

TEST(SketchSolverTest, PointAndLineAloneHaveSixFreedomsAndStayPut) {
  part::Sketch s;
  s.entities = {point("p1", {1, 2}), line("l1", {3, 4}, {5, 6})};
  const SketchSolveResult r = solve_ok(s);
  EXPECT_TRUE(r.solved);
  // With no relations there is nothing to reduce, so the solver must not take a single step. The
  // exact comparison of the entities below relies on that.
  EXPECT_EQ(r.iterations, 0u);
  EXPECT_EQ(r.dof, 6u);
  EXPECT_THAT(r.under_constrained, ElementsAre("p1", "l1"));
  EXPECT_EQ(r.status, SketchSolveStatus::kUnderConstrained);
  EXPECT_FALSE(r.message.has_value());
  EXPECT_EQ(r.entities, s.entities);
}

part::Sketch distance_twice(double second) {
  part::Sketch s;
  // p2 is drawn about 10.05 from p1, so even the first distance of 10 needs a small move.
  s.entities = {point("p1", {0, 0}), point("p2", {10, 1})};
  s.constraints = {constraint("f", ConstraintKind::kFix, {"p1"})};
  s.dimensions = {dimension("d1", DimensionKind::kDistance, {"p1", "p2"}, 10),
                  dimension("d2", DimensionKind::kDistance, {"p1", "p2"}, second)};
  return s;
}

TEST(SketchSolverTest, DistanceDimensionedTwiceIsRedundantOrConflicting) {
  const SketchSolveResult same = solve_ok(distance_twice(10));
  EXPECT_TRUE(same.solved);
  // Over-constrained takes precedence over under-constrained: p2 can still swing round p1, yet the
  // repeated distance decides the status.
  EXPECT_EQ(same.status, SketchSolveStatus::kOverConstrained);
  // Of two equal relations the later one is named as redundant, since the earlier one already does
  // the work.
  EXPECT_THAT(same.redundant, ElementsAre("'d2'"));
  EXPECT_EQ(same.message.value_or(""),
            "redundant constraints: 'd2' (satisfied, but they over-define the sketch)");

  const SketchSolveResult differ = solve_ok(distance_twice(12));
  EXPECT_FALSE(differ.solved);
  EXPECT_EQ(differ.status, SketchSolveStatus::kOverConstrained);
  // In a conflict both sides are named, because changing either of them would resolve it. The fix
  // on p1 plays no part and must stay off the list.
  EXPECT_THAT(differ.conflicting, ElementsAre("'d1'", "'d2'"));
  EXPECT_THAT(differ.redundant, IsEmpty());
  EXPECT_EQ(differ.message.value_or(""),
            "conflicting constraints: 'd1', 'd2'; remove or change one of them");
}

TEST(SketchSolverTest, TwoIndependentConflictsNameEveryUnmetRelation) {
  part::Sketch s;
  // The pairs p1, p2 and p3, p4 hang on separate fixed anchors, so neither conflict can hide or
  // explain the other. Stopping after the first one found would miss 'b1' and 'b2'.
  s.entities = {point("p1", {0, 0}), point("p2", {10, 1}), point("p3", {50, 0}), point("p4", {55, 1})};
  s.constraints = {constraint("f", ConstraintKind::kFix, {"p1", "p3"})};
  s.dimensions = {dimension("a1", DimensionKind::kDistance, {"p1", "p2"}, 10),
                  dimension("a2", DimensionKind::kDistance, {"p1", "p2"}, 12),
                  dimension("b1", DimensionKind::kDistance, {"p3", "p4"}, 5),
                  dimension("b2", DimensionKind::kDistance, {"p3", "p4"}, 7)};
  const SketchSolveResult r = solve_ok(s);
  EXPECT_FALSE(r.solved);
  EXPECT_EQ(r.status, SketchSolveStatus::kOverConstrained);
  EXPECT_THAT(r.conflicting, ElementsAre("'a1'", "'a2'", "'b1'", "'b2'"));
}

TEST(SketchSolverTest, RelationBetweenFixedReferencesOnlyIsRedundant) {
  part::Sketch s;
  s.entities = {point("p1", {0, 0})};
  // The origin has no unknowns, so fixing it adds a relation that removes no freedom. That makes
  // it redundant, while p1 keeps both of its freedoms.
  s.constraints = {constraint("f", ConstraintKind::kFix, {"origin"})};
  const SketchSolveResult r = solve_ok(s);
  EXPECT_TRUE(r.solved);
  EXPECT_THAT(r.redundant, ElementsAre("'f'"));
  EXPECT_EQ(r.status, SketchSolveStatus::kOverConstrained);
  EXPECT_EQ(r.dof, 2u);
}

TEST(SketchSolverTest, UnmetAuxiliaryEquationsFailWithTheLargestResidual) {
  // A projected arc whose end is off the circle through its start: only the
  // geometry's own groups are unmet, so nothing is named.
  part::Sketch s;
  // The start lies 10 from the centre and the end 10.5, and the projected geometry may not move to
  // close the gap of 0.5.
  s.entities = {part::ArcEntity{"a1", {0, 0}, {10, 0}, {0, 10.5}, false, part::ProjectedRef{}}};
  const SketchSolveResult r = solve_ok(s);
  EXPECT_FALSE(r.solved);
  EXPECT_EQ(r.status, SketchSolveStatus::kFailed);
  EXPECT_THAT(r.conflicting, IsEmpty());
  // A loose lower bound, enough to show a real mismatch and not rounding. The message below is
  // built from the same residual, so the test pins its wording without pinning the number.
  EXPECT_GT(r.max_residual, 0.01);
  EXPECT_EQ(r.message.value_or(""), "the sketch constraints cannot be satisfied (max residual " +
                                        base::fixed_number(r.max_residual, 3) + " mm)");
}

// The tangent's side is chosen with the line above the centre; the line is
// then pulled below it, so the radius variable ends at -2.
part::Sketch tangent_through_zero() {
  part::Sketch s;
  s.entities = {circle("c1", {0, 0}, 5), line("l1", {-10, 3}, {10, 3}), point("p1", {-10, -2}),
                point("p2", {10, -2})};
  // The fixed points pull the line from y = 3 down to y = -2 while the centre stays at the origin.
  // Measured on the side chosen at the start, the distance goes from 3 to -2, and the tangent
  // makes the radius follow it.
  s.constraints = {constraint("f", ConstraintKind::kFix, {"c1.center", "p1", "p2"}),
                   constraint("a", ConstraintKind::kCoincident, {"l1.start", "p1"}),
                   constraint("b", ConstraintKind::kCoincident, {"l1.end", "p2"}),
                   constraint("t", ConstraintKind::kTangent, {"c1", "l1"})};
  return s;
}

TEST(SketchSolverTest, NegativeSolvedRadiusIsWrittenAsItsMagnitude) {
  const SketchSolveResult r = solve_ok(tangent_through_zero());
  EXPECT_TRUE(r.solved);
  EXPECT_NEAR(std::get<part::CircleEntity>(r.entities[0]).radius, 2.0, 1e-9);
}

TEST(SketchSolverTest, UnmovedTellsWhetherTheSolveChangedAnyBitOfTheEntities) {
  part::SplineEntity spline;
  spline.id = "s1";
  spline.points = {{0, 0}, {3, 4}, {6, 0}};
  spline.start_tangent = SketchPoint{1, 1};
  spline.end_tangent = SketchPoint{1, -1};
  const auto sketch_of = [](std::vector<part::SketchEntity> entities) {
    part::Sketch s;
    s.entities = std::move(entities);
    return s;
  };
  // Free entities before the first that moves, and after it.
  part::Sketch moved_late = rectangle(true);
  moved_late.entities.insert(moved_late.entities.begin(), {point("p0", {7, 7}), spline});
  moved_late.entities.push_back(circle("c9", {50, 50}, 3));
  // The flag is the expected value of unmoved. The third case holds negative zeros, which compare
  // equal to zero but differ in their bits, so writing them back as plain zeros would count as a
  // change.
  const std::pair<part::Sketch, bool> cases[] = {
      {sketch_of({point("p1", {1, 2}), line("l1", {3, 4}, {5, 6}), circle("c1", {0, 0}, 5)}), true},
      {sketch_of({spline, arc("a1", {0, 0}, {5, 0}, {0, 5})}), true},
      {sketch_of({line("l1", {-0.0, 0}, {5, -0.0}), circle("c1", {-0.0, -0.0}, 2)}), true},
      {rectangle(true), false},
      {tangent_through_zero(), false},
      {moved_late, false},
  };
  // One text for each entity, so that a whole result compares as a list and the case of nothing
  // returned is simply an empty list.
  const auto texts = [](const std::vector<part::SketchEntity>& entities) {
    std::vector<std::string> out;
    for (const part::SketchEntity& e : entities) out.push_back(part::to_compact_text(e));
    return out;
  };
  for (const auto& [sketch, unmoved] : cases) {
    const SketchSolveResult r = solve_ok(sketch);
    // The id of the last entity labels the failing case.
    EXPECT_EQ(r.unmoved, unmoved) << part::entity_id(sketch.entities.back());
    if (unmoved) {
      EXPECT_EQ(texts(r.entities), texts(sketch.entities));
    }
    // A caller that keeps the sketch gets the same entities, or none when
    // nothing moved.
    auto kept = SketchSolver::solve(sketch, literal_dimension_values(), std::nullopt, SolvedEntities::kWhenMoved);
    ASSERT_TRUE(kept.has_value()) << kept.error();
    EXPECT_EQ(kept->unmoved, unmoved);
    EXPECT_EQ(texts(kept->entities), unmoved ? std::vector<std::string>{} : texts(r.entities));
  }
  // Without constraints the line is free to follow the pointer, so a drag away from it must report
  // a move.
  part::Sketch dragged = sketch_of({line("l1", {0, 0}, {10, 0})});
  EXPECT_FALSE(solve_ok(dragged, DragSpec{{5, 3}, "l1", std::nullopt}).unmoved);
}

TEST(SketchSolverTest, ProjectedLineKeepsItsStoredGeometry) {
  part::Sketch s;
  part::LineEntity l{"l1", {0, 0}, {10, 0}, false, part::ProjectedRef{}};
  s.entities = {l};
  const SketchSolveResult r = solve_ok(s);
  // A free line would count four freedoms; projected geometry is held and counts none.
  EXPECT_EQ(r.dof, 0u);
  EXPECT_EQ(r.entities[0], s.entities[0]);
}

TEST(SketchSolverTest, DragsMovePointsLinesArcsAndCircles) {
  part::Sketch s;
  s.entities = {point("p1", {0, 0}), line("l1", {0, 0}, {10, 0}), arc("a1", {0, 0}, {5, 0}, {0, 5}),
                circle("c1", {0, 0}, 2)};
  // Every call solves the same untouched sketch, so the drags do not build on each other. The
  // entities overlap at the origin but share no constraint, so one can move without the rest.
  const auto drag = [&](std::string id, SketchPoint at, std::optional<SketchPoint> grab = {}) {
    return solve_ok(s, DragSpec{at, std::move(id), grab});
  };
  const SketchSolveResult point_moved = drag("p1", {3, 4});
  expect_point(std::get<part::PointEntity>(point_moved.entities[0]).at, 3, 4);
  // Without a grab point the line follows by its middle: from (5, 0) to (5, 2) is a shift of (0,
  // 2) for both ends.
  const SketchSolveResult moved = drag("l1", {5, 2});
  expect_point(line_of(moved, 1).start, 0, 2);
  expect_point(line_of(moved, 1).end, 10, 2);
  // The same pointer with a grab at (10, 0) gives a shift of (-5, 2), which takes the end from
  // (10, 0) to (5, 2).
  const SketchSolveResult grabbed = drag("l1", {5, 2}, SketchPoint{10, 0});
  expect_point(line_of(grabbed, 1).end, 5, 2);
  // Dragging an arc changes its radius: the pointer is 10 from the centre, so the radius goes from
  // 5 to 10 while the centre and both end directions stay.
  const SketchSolveResult arc_moved = drag("a1", {0, 10});
  const auto& a = std::get<part::ArcEntity>(arc_moved.entities[2]);
  expect_point(a.center, 0, 0);
  expect_point(a.start, 10, 0);
  expect_point(a.end, 0, 10);
  const SketchSolveResult circle_moved = drag("c1", {3, 4});
  const auto& c = std::get<part::CircleEntity>(circle_moved.entities[3]);
  // The pointer at (3, 4) lies 5 from the centre, and that becomes the radius.
  EXPECT_NEAR(c.radius, 5, 1e-9);
  const SketchSolveResult end_moved = drag("l1.end", {7, 7});
  expect_point(line_of(end_moved, 1).start, 0, 0);
  expect_point(line_of(end_moved, 1).end, 7, 7);
}

TEST(SketchSolverTest, DraggingASplineHandleSetsItsVectorFromTheEndPoint) {
  part::SplineEntity fit;
  fit.id = "s";
  fit.points = {{1, 1}, {5, 5}, {10, 0}};
  fit.start_tangent = SketchPoint{1, 0};
  part::Sketch s;
  s.entities = {fit};
  // The handle is stored as a vector from the first fit point, not as a position: pointer (4, 5)
  // minus point (1, 1) gives (3, 4).
  const SketchSolveResult r = solve_ok(s, DragSpec{{4, 5}, "s.startTangent", std::nullopt});
  const auto& out = std::get<part::SplineEntity>(r.entities[0]);
  expect_point(*out.start_tangent, 3, 4);
  expect_point(out.points[0], 1, 1);
  // The drag must not create a tangent at the end that had none.
  EXPECT_FALSE(out.end_tangent.has_value());
}

TEST(SketchSolverTest, DragAgainstAConstraintFallsBackToTheConstraints) {
  part::Sketch s;
  s.entities = {point("p1", {1, 1}), point("p2", {4, 1})};
  s.constraints = {constraint("f", ConstraintKind::kFix, {"p1"})};
  s.dimensions = {dimension("d", DimensionKind::kDistance, {"p1", "p2"}, 3)};
  // The pointer asks for (9, 1) but p1 is fixed at (1, 1). The constraint wins, and the solve
  // still counts as solved and not as a conflict.
  const SketchSolveResult r = solve_ok(s, DragSpec{{9, 1}, "p1", std::nullopt});
  EXPECT_TRUE(r.solved);
  // The drag's own group is never judged: nothing redundant, nothing left free.
  EXPECT_THAT(r.redundant, IsEmpty());
  // p2 can still circle p1 at distance 3, which leaves the sketch under-constrained.
  EXPECT_EQ(r.status, SketchSolveStatus::kUnderConstrained);
  expect_point(std::get<part::PointEntity>(r.entities[0]).at, 1, 1);
  // p2 follows the pointer as far as the distance allows: it stays on its ray.
  const SketchSolveResult pulled = solve_ok(s, DragSpec{{1, 9}, "p2", std::nullopt});
  const SketchPoint p2 = std::get<part::PointEntity>(pulled.entities[1]).at;
  // The pointer is 8 away from p1, but the dimension holds p2 at 3.
  EXPECT_NEAR(std::hypot(p2[0] - 1, p2[1] - 1), 3, 1e-8);
}

TEST(SketchSolverTest, BadDragRequestsAreRefusedWithTheirSentence) {
  part::Sketch s;
  s.entities = {point("p1", {0, 0}), control_spline("s1", {{0, 0}, {5, 5}, {10, 0}})};
  struct Case {
    DragSpec drag;
    const char* error;
  };
  // The origin can be used in constraints but is no entity, so it cannot be dragged. The spline
  // here is given by control points and has no tangent handle to take hold of.
  const Case cases[] = {
      {{{NAN, 0}, "p1", {}}, "drag point must be finite"},
      {{{0, 0}, "origin", {}}, "unknown sketch entity 'origin'"},
      {{{0, 0}, "s1.startTangent", {}}, "spline 's1' has no startTangent handle"},
      {{{0, 0}, "p1.at", {}},
       "'p1.at': no such point (valid for 'p1': none (use the point id itself))"},
  };
  for (const Case& c : cases) {
    auto r = SketchSolver::solve(s, literal_dimension_values(), c.drag);
    ASSERT_FALSE(r.has_value()) << c.error;
    EXPECT_EQ(r.error(), c.error);
  }
}

TEST(SketchSolverTest, ClusterBeyondTheSizeLimitIsRefusedNamingBothSizes) {
  part::Sketch s;
  // 4200 lines of 4 unknowns, all tied to the first by one equal constraint.
  std::vector<std::string> ids;
  for (int i = 0; i < 4200; ++i) {
    ids.push_back("l" + std::to_string(i));
    s.entities.push_back(line(ids.back(), {double(i), 0}, {double(i + 1), 0}));
  }
  // This one constraint joins all the lines into a single group of 4200 × 4 = 16800 unknowns.
  // Without it they would be 4200 groups of four, since the limit applies to the largest connected
  // group and not to the whole sketch.
  s.constraints.push_back(constraint("", ConstraintKind::kEqual, ids));
  auto r = SketchSolver::solve(s, literal_dimension_values());
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(),
            "the sketch is too large to solve: its largest connected group of unknowns has 16800 "
            "unknowns, more than the 16384 the solver handles");
}

// Lines end to end from the origin, each with its length; `turns` alternates
// horizontal and vertical lines (a staircase), otherwise every line is
// horizontal. Drawn a little off so the solver has work to do.
part::Sketch dimensioned_chain(int count, bool turns) {
  part::Sketch s;
  double x = 0, y = 0;
  for (int k = 0; k < count; ++k) {
    const bool up = turns && k % 2 == 1;
    const double nx = up ? x : x + 10, ny = up ? y + 10 : y;
    // A repeatable offset of at most 0.2 that is zero for the first line. Neighbouring lines get
    // different offsets, so the joints start slightly open.
    const double e = 0.2 * std::sin(k);
    const std::string id = "l" + std::to_string(k);
    s.entities.push_back(line(id, {x + e, y - e}, {nx - e, ny + e}));
    s.constraints.push_back(constraint("", up ? ConstraintKind::kVertical : ConstraintKind::kHorizontal, {id}));
    // Each line adds exactly one dimension, so the dimension of line k has index k. Messages about
    // these unnamed dimensions can be matched by that index.
    s.dimensions.push_back(dimension("", DimensionKind::kLength, {id}, 10));
    s.constraints.push_back(constraint(
        "", ConstraintKind::kCoincident, {k ? "l" + std::to_string(k - 1) + ".end" : "origin", id + ".start"}));
    x = nx;
    y = ny;
  }
  return s;
}

// A closed ring of `count` lines on a circle, each end on the next start.
part::Sketch ring(int count) {
  part::Sketch s;
  // The circumference is count × 10, so each chord starts just under the wanted length of 10 and
  // the ring can close with a tiny change.
  const double radius = count * 10.0 / (2 * std::numbers::pi);
  auto corner = [&](int k, double off) {
    const double a = 2 * std::numbers::pi * k / count;
    return SketchPoint{(radius + off) * std::cos(a), (radius + off) * std::sin(a)};
  };
  for (int k = 0; k < count; ++k) {
    const std::string id = "l" + std::to_string(k);
    s.entities.push_back(line(id, corner(k, 0.1 * std::sin(k)), corner(k + 1, -0.1 * std::cos(k))));
    s.dimensions.push_back(dimension("", DimensionKind::kLength, {id}, 10));
    // The modulo ties the end of the last line back to the start of l0, which closes the ring.
    s.constraints.push_back(constraint(
        "", ConstraintKind::kCoincident, {id + ".end", "l" + std::to_string((k + 1) % count) + ".start"}));
  }
  return s;
}

// `count` horizontal lines of length 10 from the origin, one of them given
// a second, contradicting length.
part::Sketch contradicting_chain(int count) {
  part::Sketch s = dimensioned_chain(count, false);
  // The chain must have more than 1000 lines for l1000 to exist. This dimension is added last, so
  // it does not shift the index of the others.
  s.dimensions.push_back(dimension("twice", DimensionKind::kLength, {"l1000"}, 12));
  return s;
}

TEST(SketchSolverTest, LargeConnectedSketchesKeepTheirOutcome) {
  {
    const SketchSolveResult r = solve_ok(dimensioned_chain(1024, true));
    EXPECT_TRUE(r.solved);
    EXPECT_EQ(sketch_solve_status_name(r.status), "fully_constrained");
    EXPECT_EQ(r.dof, 0u);
    EXPECT_THAT(r.under_constrained, IsEmpty());
    EXPECT_THAT(r.redundant, IsEmpty());
    // 512 steps right and 512 up, 10 each (each joint within the tolerance).
    EXPECT_NEAR(line_of(r, 1023).end[0], 5120, 1e-3);
    EXPECT_NEAR(line_of(r, 1023).end[1], 5120, 1e-3);
  }
  {
    const SketchSolveResult r = solve_ok(ring(512));
    EXPECT_TRUE(r.solved);
    EXPECT_EQ(sketch_solve_status_name(r.status), "under_constrained");
    // 4 unknowns per line, 3 relations each (two coincident, one length).
    EXPECT_EQ(r.dof, 512u);
    EXPECT_EQ(r.under_constrained.size(), 512u);
    // The first line, one in between and the last, which is the one that closes the ring.
    for (std::size_t k : {0u, 277u, 511u}) {
      const auto& l = line_of(r, k);
      EXPECT_NEAR(std::hypot(l.end[0] - l.start[0], l.end[1] - l.start[1]), 10, 1e-6) << k;
    }
  }
  {
    // Redundant in a ring: the stated-again length is the one named.
    part::Sketch s = ring(512);
    s.dimensions.push_back(dimension("again", DimensionKind::kLength, {"l0"}, 10));
    const SketchSolveResult r = solve_ok(s);
    EXPECT_EQ(sketch_solve_status_name(r.status), "over_constrained");
    EXPECT_THAT(r.redundant, ElementsAre("'again'"));
    // The repeated length removes no further freedom, so the count is the same as for the plain
    // ring.
    EXPECT_EQ(r.dof, 512u);
  }
  {
    // Every length of an 80-line chain (320 unknowns) stated twice: more
    // dependencies than the Gram factor re-picks, so the pass in row order
    // names each restatement.
    part::Sketch s = dimensioned_chain(80, true);
    std::vector<std::string> again;
    for (int k = 0; k < 80; ++k) {
      const std::string name = "again" + std::to_string(k);
      s.dimensions.push_back(dimension(name, DimensionKind::kLength, {"l" + std::to_string(k)}, 10));
      again.push_back("'" + name + "'");
    }
    const SketchSolveResult r = solve_ok(s);
    EXPECT_EQ(sketch_solve_status_name(r.status), "over_constrained");
    // A plain comparison also checks the order: the names must come in the order in which the
    // dimensions were added.
    EXPECT_EQ(r.redundant, again);
    EXPECT_EQ(r.dof, 0u);
  }
  {
    // Redundant in a long chain: the length of the first line stated twice.
    part::Sketch s = dimensioned_chain(1024, true);
    s.dimensions.push_back(dimension("again", DimensionKind::kLength, {"l0"}, 10));
    const SketchSolveResult r = solve_ok(s);
    EXPECT_EQ(sketch_solve_status_name(r.status), "over_constrained");
    EXPECT_THAT(r.redundant, ElementsAre("'again'"));
    EXPECT_EQ(r.dof, 0u);
  }
  {
    const SketchSolveResult r = solve_ok(contradicting_chain(1024));
    EXPECT_FALSE(r.solved);
    EXPECT_EQ(sketch_solve_status_name(r.status), "over_constrained");
    // A dimension without an id is named by its list and zero-based index, one with an id by the
    // quoted id. Out of a chain of 1024 lines just the two lengths of l1000 may be named.
    EXPECT_THAT(r.conflicting, ElementsAre("dimensions[1000]", "'twice'"));
  }
}

TEST(SketchSolverTest, RaisedCancelTokenStopsALargeSolve) {
  // 2048 lines make 8192 unknowns, below the size limit, so the solve really starts. The
  // contradiction adds the work of isolating the conflict.
  const part::Sketch s = contradicting_chain(2048);
  {
    // Raised before the start: not one iteration runs.
    const kernel::CancelToken token = kernel::CancelToken::make();
    token.cancel();
    const kernel::CancelScope scope(token);
    EXPECT_THROW(SketchSolver::solve(s, literal_dimension_values()), kernel::Cancelled);
  }
  // Raised from another thread while the solve runs; a solve that finished
  // first is simply repeated.
  const kernel::CancelToken token = kernel::CancelToken::make();
  const kernel::CancelScope scope(token);
  std::atomic<bool> started = false;
  std::thread raiser([&] {
    while (!started) std::this_thread::yield();
    // The raiser waits for started first, so the pause is counted from the first attempt and the
    // token is likely to be raised in the middle of a solve.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    token.cancel();
  });
  bool cancelled = false;
  // Once raised, the token stays raised, so an attempt that begins afterwards is stopped as well.
  // The limit of 50 keeps the loop finite if cancelling does not work.
  for (int attempt = 0; attempt < 50 && !cancelled; ++attempt) {
    started = true;
    try {
      (void)SketchSolver::solve(s, literal_dimension_values());
    } catch (const kernel::Cancelled&) {
      cancelled = true;
    }
  }
  // The thread uses started and token by reference and must end before they do. Destroying a
  // std::thread that was not joined would also end the program.
  raiser.join();
  EXPECT_TRUE(cancelled);
}

TEST(SketchSolverTest, BuildErrorsPassThroughUnchanged) {
  part::Sketch s;
  // A radius of zero is refused while the sketch is set up, so it comes back as an error text and
  // not as a result with solved false.
  s.entities = {circle("c1", {0, 0}, 0)};
  auto r = SketchSolver::solve(s, literal_dimension_values());
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "entity 'c1': radius must be > 0 (got 0)");
}

}  // namespace
}  // namespace vantorel::core::sketch
