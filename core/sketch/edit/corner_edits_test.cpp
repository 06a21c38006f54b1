/*
 * Checks fillet and chamfer edits on small sketches whose results can be worked out by hand.
 * Accepted edits go through run_batch, and the batch is then compared by list position and given
 * to solved_regions, so new geometry and constraints must also agree in the solver. Refused edits
 * go straight to a SketchEditor, whose lists can still be compared after the failure.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/sketch/curves/testing/entity_fixtures.hpp"
#include "core/sketch/edit/testing/edit_test_support.hpp"

namespace vantorel::core::sketch::edit {
namespace {

namespace fx = fixtures;
using part::ConstraintKind;
using testing::constraint;

// Two lines of length 10 at a right angle, joined at their starts. The tests rely on the ids: with
// l1, l2 and k1 to k3 taken, the first new line is l3 and the first new constraint k4, even after
// an edit removes k1.
part::Sketch corner_sketch() {
  part::Sketch s;
  s.entities = {fx::line("l1", {0, 0}, {10, 0}), fx::line("l2", {0, 0}, {0, 10})};
  s.constraints = {constraint("k1", ConstraintKind::kCoincident, {"l1.start", "l2.start"}),
                   constraint("k2", ConstraintKind::kHorizontal, {"l1"}),
                   constraint("k3", ConstraintKind::kVertical, {"l2"})};
  return s;
}

// A closed 40 x 20 rectangle l1..l4, counter-clockwise from the origin.
part::Sketch rectangle() {
  part::Sketch s;
  s.entities = {fx::line("l1", {0, 0}, {40, 0}), fx::line("l2", {40, 0}, {40, 20}), fx::line("l3", {40, 20}, {0, 20}),
                fx::line("l4", {0, 20}, {0, 0})};
  s.constraints = {constraint("k1", ConstraintKind::kCoincident, {"l1.end", "l2.start"}),
                   constraint("k2", ConstraintKind::kCoincident, {"l2.end", "l3.start"}),
                   constraint("k3", ConstraintKind::kCoincident, {"l3.end", "l4.start"}),
                   constraint("k4", ConstraintKind::kCoincident, {"l4.end", "l1.start"}),
                   constraint("k5", ConstraintKind::kHorizontal, {"l1"}),
                   constraint("k6", ConstraintKind::kVertical, {"l2"})};
  return s;
}

TEST(FilletEdit, RoundsAPerpendicularCornerThatTheSolveKeeps) {
  const SketchEditBatch batch = testing::run_batch(corner_sketch(), {{SketchEdit::Fillet{"l1.start", 2, true}}});
  // Feet come from a closest-point search on the extended curve, good to
  // well inside the editor's tolerance (1e-5 here).
  const auto near = [](const part::SketchPoint& p, double x, double y) {
    EXPECT_NEAR(p[0], x, 1e-6);
    EXPECT_NEAR(p[1], y, 1e-6);
  };
  // The edited lines keep places 0 and 1 and the arc is appended. A right-angled corner takes 2 /
  // tan(45°) = 2 off each line, which puts the centre at (2, 2).
  near(std::get<part::LineEntity>(batch.entities[0]).start, 2, 0);
  near(std::get<part::LineEntity>(batch.entities[1]).start, 0, 2);
  const auto& arc = std::get<part::ArcEntity>(batch.entities[2]);
  EXPECT_EQ(arc.id, "a1");
  EXPECT_NEAR(arc.center[0], 2, 1e-9);
  EXPECT_NEAR(arc.center[1], 2, 1e-9);
  // Counter-clockwise from the point on l2 round to the point on l1.
  near(arc.start, 0, 2);
  near(arc.end, 2, 0);
  // With k1 gone, k2 and k3 move up to places 0 and 1, so the added constraints start at 2.
  const std::vector<part::SketchConstraint> added(batch.constraints.begin() + 2, batch.constraints.end());
  EXPECT_EQ(added, (std::vector<part::SketchConstraint>{constraint("k4", ConstraintKind::kCoincident, {"l1.start", "a1.end"}),
                                                         constraint("k5", ConstraintKind::kCoincident, {"l2.start", "a1.start"}),
                                                         constraint("k6", ConstraintKind::kTangent, {"l1", "a1"}),
                                                         constraint("k7", ConstraintKind::kTangent, {"l2", "a1"})}));
  // k1 held the two starts together; they now lie at (2, 0) and (0, 2), so keeping it would
  // contradict the arc between them.
  EXPECT_EQ(batch.notes, (std::vector<std::string>{"fillet: removed k1"}));
  ASSERT_EQ(batch.dimensions.size(), 1u);
  EXPECT_EQ(batch.dimensions[0].id, "d1");
  EXPECT_EQ(batch.dimensions[0].value, part::Expr(2.0));
  SketchSolveResult solve;
  testing::solved_regions(batch, &solve);
  EXPECT_TRUE(solve.conflicting.empty());
}

TEST(FilletEdit, FourFilletsOnARectangleLeaveTheRoundedArea) {
  // Each edit names the end of a different side, so no corner comes up twice. Every side loses 5
  // at both ends, which leaves 10 of the 20 in l2.
  const std::vector<SketchEdit> edits{{SketchEdit::Fillet{"l1.end", 5, false}}, {SketchEdit::Fillet{"l2.end", 5, false}},
                                      {SketchEdit::Fillet{"l3.end", 5, false}}, {SketchEdit::Fillet{"l4.end", 5, false}}};
  const SketchEditBatch batch = testing::run_batch(rectangle(), edits);
  EXPECT_EQ(batch.created, (std::vector<std::string>{"a1", "a2", "a3", "a4"}));
  const SketchRegions regions = testing::solved_regions(batch);
  ASSERT_EQ(regions.loops.size(), 1u);
  // Each corner loses a 5 x 5 square less a quarter disc, 25 - 25π/4, about 21.46 for all four, so
  // the area is about 778.54. The absolute value leaves the loop's direction open.
  EXPECT_NEAR(std::fabs(testing::polygon_area(regions.loops[0])), 800 - (4 - std::numbers::pi) * 25, 1e-6);
}

TEST(CornerEdits, RefuseBeforeAnyChange) {
  part::Sketch s = corner_sketch();
  // l5.end, l6.start and the start of a9 all lie at (30, 0), which makes the corner with three
  // ends.
  s.entities.push_back(fx::line("l5", {20, 0}, {30, 0}));
  s.entities.push_back(fx::line("l6", {30, 0}, {40, 0}));
  s.entities.push_back(fx::arc("a9", {30, 5}, {30, 0}, {35, 5}));
  s.entities.push_back(fx::line("l7", {50, 0}, {60, 0}));
  // l8 starts where l7 does but is construction geometry; the expected count of 1 at l7.start
  // shows that it must not serve as a second side.
  part::LineEntity helper = fx::line("l8", {50, 0}, {50, 9});
  helper.construction = true;
  s.entities.push_back(helper);
  struct Case {
    SketchEdit edit;
    const char* message;
  };
  // The value 10 is a limit case, as it would use up the whole of a line of length 10. A chamfer
  // angle of 90 makes the cut parallel to l2, so the two never meet.
  const Case cases[] = {
      {{SketchEdit::Fillet{"l1.start", 0, false}}, "fillet radius must be > 0 (got 0)"},
      {{SketchEdit::Fillet{"l1.start", std::nan(""), false}}, "fillet radius must be > 0 (got NaN)"},
      {{SketchEdit::Fillet{"l1", 1, false}}, "corner must be an end point ref such as 'l1.end'"},
      {{SketchEdit::Fillet{"l1.mid", 1, false}}, "corner must be the start or end of a line or arc"},
      {{SketchEdit::Fillet{"l1.start", 10, false}}, "radius 10 is too large for the selected corner"},
      {{SketchEdit::Fillet{"l5.end", 1, false}}, "3 lines/arcs meet at 'l5.end'; a fillet or chamfer needs exactly two"},
      {{SketchEdit::Fillet{"l7.start", 1, false}}, "1 lines/arcs meet at 'l7.start'; a fillet or chamfer needs exactly two"},
      {{SketchEdit::Fillet{"l9.start", 1, false}}, "unknown sketch entity 'l9'"},
      {{SketchEdit::Chamfer{"l1.start", -1, {}, {}}}, "chamfer distance must be > 0 (got -1)"},
      {{SketchEdit::Chamfer{"l1.start", 2, 3.0, 45.0}}, "give distance2 or angle, not both"},
      {{SketchEdit::Chamfer{"l1.start", 10, {}, {}}}, "the chamfer is longer than a selected line"},
      {{SketchEdit::Chamfer{"l1.start", 2, {}, 90.0}}, "the chamfer angle does not fit this corner"},
      {{SketchEdit::Chamfer{"l1.start", 2, -1.0, {}}}, "chamfer distance2 must be > 0"},
  };
  for (const Case& c : cases) {
    // A fresh editor keeps one case from affecting the next, and calling apply directly gives the
    // message without the "edits[0]: " that a batch puts in front.
    SketchEditor editor(s.entities, s.constraints, s.dimensions);
    auto result = editor.apply(c.edit);
    ASSERT_FALSE(result.has_value()) << c.message;
    EXPECT_EQ(result.error(), c.message);
    EXPECT_EQ(editor.entities, s.entities) << c.message;
    EXPECT_EQ(editor.constraints, s.constraints) << c.message;
  }
  // Both lines run along the x axis through (5, 0), so there is no angle to round or cut.
  SketchEditor straight({fx::line("l1", {0, 0}, {5, 0}), fx::line("l2", {5, 0}, {9, 0})}, {}, {});
  EXPECT_EQ(straight.apply({SketchEdit::Fillet{"l1.end", 1, false}}).error(),
            "the two entities are tangent at the corner; nothing to round");
  EXPECT_EQ(straight.apply({SketchEdit::Chamfer{"l1.end", 1, {}, {}}}).error(), "the lines are parallel at the corner");
  SketchEditor with_arc({fx::line("l1", {0, 0}, {5, 0}), fx::arc("a1", {5, 5}, {5, 0}, {10, 5})}, {}, {});
  EXPECT_EQ(with_arc.apply({SketchEdit::Chamfer{"l1.end", 1, {}, {}}}).error(), "a sketch chamfer needs two lines");
}

TEST(ChamferEdit, CutsByDistancesOrAngle) {
  struct Case {
    std::optional<double> distance2;
    std::optional<double> angle;
    part::SketchPoint end;
  };
  // With 2 along l1, an angle of 45 gives 2 * tan(45°) = 2 along l2, a distance2 of 3 is taken as
  // it is, and with neither the first distance serves for both lines.
  const Case cases[] = {{{}, 45.0, {0, 2}}, {3.0, {}, {0, 3}}, {{}, {}, {0, 2}}};
  for (const Case& c : cases) {
    const SketchEditBatch batch = testing::run_batch(corner_sketch(), {{SketchEdit::Chamfer{"l1.start", 2, c.distance2, c.angle}}});
    const auto& cut = std::get<part::LineEntity>(batch.entities[2]);
    EXPECT_EQ(cut.id, "l3");
    EXPECT_NEAR(cut.start[0], 2, 1e-12);
    EXPECT_NEAR(cut.end[0], c.end[0], 1e-12);
    EXPECT_NEAR(cut.end[1], c.end[1], 1e-12);
    EXPECT_EQ(batch.constraints.back(), constraint("k5", ConstraintKind::kCoincident, {"l2.start", "l3.end"}));
    // The regions are dropped; the helper itself fails the test when the solve or the region build
    // is refused.
    testing::solved_regions(batch);
  }
}

}  // namespace
}  // namespace vantorel::core::sketch::edit
