/*
 * Runs move, rotate, scale, pattern and mirror edits through SketchEditor::apply and checks the
 * geometry together with the relations and dimensions that stay, go or are copied. Most of the
 * move and pattern tests start from one fixture whose constraints differ in what they refer to, so
 * the list of remaining ids shows which rule applied. Refusals are compared by message and must
 * leave the entities as they were. The last mirror and pattern tests also solve the edited sketch
 * and build its regions, to show that the added relations agree with the geometry.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/sketch/curves/testing/entity_fixtures.hpp"
#include "core/sketch/edit/moved_relations.hpp"
#include "core/sketch/edit/sketch_editor.hpp"
#include "core/sketch/edit/testing/edit_test_support.hpp"

namespace vantorel::core::sketch::edit {
namespace {

namespace fx = fixtures;
using part::ConstraintKind;
using part::DimensionKind;
using testing::constraint;
using testing::dimension;

// l1 and l2 meet at (10, 0) and l3 stands apart. k3 and k5 join l1 to l2, k4 concerns l1 alone, k6
// ties l1 to l3, k7 ties it to a fixed axis, and the fix has an empty id. The names start at k3,
// so the next free one is k8.
SketchEditor two_lines() {
  return SketchEditor({fx::line("l1", {0, 0}, {10, 0}), fx::line("l2", {10, 0}, {10, 5}), fx::line("l3", {0, 9}, {4, 9})},
                      {constraint("k3", ConstraintKind::kCoincident, {"l1.end", "l2.start"}),
                       constraint("k4", ConstraintKind::kHorizontal, {"l1"}),
                       constraint("k5", ConstraintKind::kEqual, {"l1", "l2"}),
                       constraint("k6", ConstraintKind::kCoincident, {"l1.start", "l3"}),
                       constraint("k7", ConstraintKind::kPointOnLine, {"l1.start", "x_axis"}),
                       constraint("", ConstraintKind::kFix, {"l3"})},
                      {dimension("d1", DimensionKind::kLength, {"l1"}, 10)});
}

std::vector<std::string> constraint_ids(const SketchEditor& e) {
  std::vector<std::string> out;
  // A constraint without an id shows as "-", which keeps it apart from one whose id is the empty
  // string.
  for (const auto& c : e.constraints) out.push_back(c.id.value_or("-"));
  return out;
}

TEST(MoveEdits, MovingRemovesRelationsToWhatStayed) {
  SketchEditor editor = two_lines();
  editor.dimensions[0].label = part::SketchPoint{5, 1};
  // With l1 moving alone, a relation that also names l2, l3 or the x axis is removed. That
  // includes k5, although a translation keeps the lengths equal. k4 survives because a translated
  // line stays horizontal.
  ASSERT_TRUE(editor.apply({SketchEdit::Move{{"l1"}, {5, 0}, false}}).has_value());
  EXPECT_EQ(std::get<part::LineEntity>(editor.entities[0]).start, (part::SketchPoint{5, 0}));
  EXPECT_EQ(constraint_ids(editor), (std::vector<std::string>{"k4", ""}));  // the unnamed fix is on l3
  EXPECT_EQ(editor.notes, (std::vector<std::string>{"relations to geometry that did not move were removed: k3, k5, k6, k7"}));
  // The label travels with the line it measures, from (5, 1) to (10, 1).
  EXPECT_EQ(editor.dimensions[0].label, (part::SketchPoint{10, 1}));

  SketchEditor together = two_lines();
  // l1 is listed twice and must still move once, to (1, 1) and not (2, 2). With l2 moving along,
  // k3 and k5 now lie inside the selection and stay.
  ASSERT_TRUE(together.apply({SketchEdit::Move{{"l1", "l2", "l1"}, {1, 1}, false}}).has_value());
  EXPECT_EQ(std::get<part::LineEntity>(together.entities[0]).start, (part::SketchPoint{1, 1}));  // moved once
  EXPECT_EQ(constraint_ids(together), (std::vector<std::string>{"k3", "k4", "k5", ""}));
}

TEST(MoveEdits, RotationDropsAxisRelationsAndScaleDropsSizes) {
  SketchEditor rotated = two_lines();
  // A quarter turn takes the end (10, 0) to (0, 10), so the line is no longer horizontal and k4
  // goes. k6 and k7 go because l3 and the axis stayed behind.
  ASSERT_TRUE(rotated.apply({SketchEdit::Rotate{{"l1", "l2"}, {0, 0}, 90, false}}).has_value());
  const auto& l1 = std::get<part::LineEntity>(rotated.entities[0]);
  EXPECT_NEAR(l1.end[0], 0, 1e-12);
  EXPECT_NEAR(l1.end[1], 10, 1e-12);
  EXPECT_EQ(constraint_ids(rotated), (std::vector<std::string>{"k3", "k5", ""}));

  SketchEditor scaled = two_lines();
  // A uniform scale keeps angles, so this dimension must survive, while the length d1 of 10 would
  // contradict a line that is now 20 long.
  part::SketchDimension angle = dimension("d2", DimensionKind::kAngle, {"l1", "l2"}, 90);
  angle.label = part::SketchPoint{2, 2};
  scaled.dimensions.push_back(angle);
  ASSERT_TRUE(scaled.apply({SketchEdit::Scale{{"l1", "l2"}, {0, 0}, 2, false}}).has_value());
  ASSERT_EQ(scaled.dimensions.size(), 1u);
  EXPECT_EQ(scaled.dimensions[0].id, "d2");
  EXPECT_EQ(scaled.dimensions[0].label, (part::SketchPoint{4, 4}));
}

TEST(MoveEdits, RefusalsChangeNothing) {
  // An empty reference is enough to mark l9 as projected, because only the presence of the link is
  // needed here.
  part::LineEntity projected = fx::line("l9", {0, 0}, {1, 0});
  projected.projected = part::ProjectedRef{};
  SketchEditor editor({fx::line("l1", {0, 0}, {1, 0}), projected}, {}, {});
  struct Case {
    SketchEdit edit;
    const char* message;
  };
  // One refusal per case. The selections with a good id before a bad one show that l1 is not
  // changed before the bad one is found. 1000 by 3 passes the count limit but makes 3000
  // instances. Mirroring l9 about itself reports the axis, not the projection, so the axis check
  // comes first.
  const Case cases[] = {
      {{SketchEdit::Move{{}, {1, 0}, false}}, "select entities"},
      {{SketchEdit::Move{{"l1", "zz"}, {1, 0}, false}}, "unknown sketch entity 'zz'"},
      {{SketchEdit::LinearPattern{{"l1", "l9"}, {1, 0}, 2, 1, {}, {}, {}}}, "'l9' is projected from the model and cannot be moved"},
      {{SketchEdit::Scale{{"l1"}, {0, 0}, 0, false}}, "scale factor must be > 0 (got 0)"},
      {{SketchEdit::Scale{{"l1"}, {0, 0}, -2, true}}, "scale factor must be > 0 (got -2)"},
      {{SketchEdit::LinearPattern{{"l1"}, {0, 0}, 2, 1, {}, {}, {}}}, "pattern direction must be non-zero"},
      {{SketchEdit::LinearPattern{{"l1"}, {1, 0}, 0, 1, {}, {}, {}}}, "count must be 1 to 1000"},
      {{SketchEdit::LinearPattern{{"l1"}, {1, 0}, 2, 1, EditVector{0, 0}, 2u, {}}}, "direction2 must be non-zero"},
      {{SketchEdit::LinearPattern{{"l1"}, {1, 0}, 1000, 1, {}, 3u, {}}}, "a sketch pattern is limited to 2000 instances"},
      {{SketchEdit::CircularPattern{{"l1"}, {0, 0}, 1001, {}}}, "count must be 1 to 1000"},
      {{SketchEdit::Mirror{{"l1"}, "c7"}}, "unknown sketch entity 'c7'"},
      {{SketchEdit::Mirror{{"l1", "l9"}, "l9"}}, "the mirror axis cannot be mirrored"},
  };
  for (const Case& c : cases) {
    // A fresh copy per case keeps one edit from affecting the next and leaves the original to
    // compare with.
    SketchEditor copy = editor;
    auto result = copy.apply(c.edit);
    ASSERT_FALSE(result.has_value()) << c.message;
    EXPECT_EQ(result.error(), c.message);
    EXPECT_EQ(copy.entities, editor.entities) << c.message;
  }
  // l2 starts and ends at (3, 3): it is a line, so it passes the kind check and fails on its zero
  // length.
  SketchEditor zero_axis({fx::line("l1", {0, 0}, {1, 0}), fx::line("l2", {3, 3}, {3, 3}), fx::circle("c1", {0, 0}, 1)}, {}, {});
  EXPECT_EQ(zero_axis.apply({SketchEdit::Mirror{{"l1"}, "l2"}}).error(), "the mirror axis has zero length");
  EXPECT_EQ(zero_axis.apply({SketchEdit::Mirror{{"l1"}, "c1"}}).error(),
            "the mirror axis must be a line ('c1' is a circle)");
}

TEST(PatternEdits, InstancesInRowOrderWithRelationsInsideTheSelection) {
  SketchEditor editor = two_lines();
  // The direction (2, 0) is normalised, so the step is 10. The second row falls back to the same
  // spacing and to the perpendicular direction.
  ASSERT_TRUE(editor.apply({SketchEdit::LinearPattern{{"l1", "l2"}, {2, 0}, 3, 10, {}, 2u, {}}}).has_value());
  ASSERT_EQ(editor.created.size(), 10u);  // five instances of two lines
  const double expected[][2] = {{10, 0}, {20, 0}, {0, 10}, {10, 10}, {20, 10}};
  for (std::size_t k = 0; k < 5; ++k) {
    // The three source entities come first and each instance adds two, so index 3 + 2k is the copy
    // of l1 in instance k.
    const auto& copy = std::get<part::LineEntity>(editor.entities[3 + 2 * k]);
    EXPECT_EQ(copy.start, (part::SketchPoint{expected[k][0], expected[k][1]})) << k;
  }
  // k3, k4, k5 and d1 are copied per instance; k6, k7 and the fix are not.
  EXPECT_EQ(editor.constraints.size(), 6u + 5 * 3);
  EXPECT_EQ(editor.dimensions.size(), 1u + 5);
  // New ids continue after the highest in use: k8 after k7, and l4 and l5 after l3. The copied
  // constraints keep the source order, so index 8 is the first copy of k5.
  EXPECT_EQ(editor.constraints[6], constraint("k8", ConstraintKind::kCoincident, {"l4.end", "l5.start"}));
  EXPECT_EQ(editor.constraints[8].refs, (std::vector<std::string>{"l4", "l5"}));

  SketchEditor circular = two_lines();
  // Without an angle the four instances share a full turn in steps of 90 degrees. The last copy is
  // at 270, which takes (10, 0) to (0, -10).
  ASSERT_TRUE(circular.apply({SketchEdit::CircularPattern{{"l1"}, {0, 0}, 4, {}}}).has_value());
  EXPECT_EQ(circular.created.size(), 3u);
  EXPECT_EQ(circular.constraints.size(), 6u);  // the horizontal constraint is not copied under a rotation
  const auto& last = std::get<part::LineEntity>(circular.entities.back());
  EXPECT_NEAR(last.end[0], 0, 1e-9);
  EXPECT_NEAR(last.end[1], -10, 1e-9);

  SketchEditor partial = two_lines();
  // A 90 degree span includes both ends, so the steps are 30 degrees and the last copy stands at
  // 90, ending at (0, 10).
  ASSERT_TRUE(partial.apply({SketchEdit::CircularPattern{{"l1"}, {0, 0}, 4, 90.0}}).has_value());
  const auto& end = std::get<part::LineEntity>(partial.entities.back());
  EXPECT_NEAR(end.end[0], 0, 1e-9);
  EXPECT_NEAR(end.end[1], 10, 1e-9);
  SketchEditor single = two_lines();
  // A count of 1 is valid and is just the source, so the edit succeeds and creates nothing.
  ASSERT_TRUE(single.apply({SketchEdit::CircularPattern{{"l1"}, {0, 0}, 1, {}}}).has_value());
  EXPECT_TRUE(single.created.empty());
}

TEST(MirrorEdit, PairsPointsAndEqualsSizedCurves) {
  SketchEditor editor({fx::line("l1", {1, 1}, {3, 2}), fx::arc("a1", {5, 5}, {6, 5}, {5, 6}), fx::circle("c1", {4, 4}, 1)},
                      {}, {});
  ASSERT_TRUE(editor.apply({SketchEdit::Mirror{{"l1", "a1", "c1"}, "y_axis"}}).has_value());
  // Ids are numbered per kind, so each copy takes the number 2 of its own letter.
  EXPECT_EQ(editor.created, (std::vector<std::string>{"l2", "a2", "c2"}));
  const auto& image = std::get<part::LineEntity>(editor.entities[3]);
  EXPECT_EQ(image.start, (part::SketchPoint{-1, 1}));
  EXPECT_EQ(image.end, (part::SketchPoint{-3, 2}));
  // Relations follow the order of the selection. The arc pairs start with end because its ends
  // were swapped, and the circle alone gets an equal relation, since its center pair does not fix
  // the radius.
  const std::vector<part::SketchConstraint> expected{
      constraint("k1", ConstraintKind::kSymmetric, {"l1.start", "l2.start", "y_axis"}),
      constraint("k2", ConstraintKind::kSymmetric, {"l1.end", "l2.end", "y_axis"}),
      constraint("k3", ConstraintKind::kSymmetric, {"a1.start", "a2.end", "y_axis"}),
      constraint("k4", ConstraintKind::kSymmetric, {"a1.end", "a2.start", "y_axis"}),
      constraint("k5", ConstraintKind::kSymmetric, {"a1.center", "a2.center", "y_axis"}),
      constraint("k6", ConstraintKind::kSymmetric, {"c1.center", "c2.center", "y_axis"}),
      constraint("k7", ConstraintKind::kEqual, {"c1", "c2"}),
  };
  EXPECT_EQ(editor.constraints, expected);
}

// A right triangle mirrored about its vertical leg: the solve keeps the
// symmetric and equal constraints and the regions hold both triangles.
TEST(MirrorEdit, MirroredSketchSolvesAndBuildsRegions) {
  part::Sketch sketch;
  sketch.entities = {fx::line("l1", {0, 0}, {0, 10}), fx::line("l2", {0, 10}, {8, 0}), fx::line("l3", {8, 0}, {0, 0}),
                     fx::circle("c1", {3, 3}, 1)};
  sketch.constraints = {constraint("k1", ConstraintKind::kCoincident, {"l1.end", "l2.start"}),
                        constraint("k2", ConstraintKind::kCoincident, {"l2.end", "l3.start"}),
                        constraint("k3", ConstraintKind::kCoincident, {"l3.end", "l1.start"})};
  // l1 is the axis and therefore not part of the selection; both triangles share it as their
  // common leg.
  const SketchEditBatch batch = testing::run_batch(sketch, {{SketchEdit::Mirror{{"l2", "l3", "c1"}, "l1"}}});
  SketchSolveResult solve;
  const SketchRegions regions = testing::solved_regions(batch, &solve);
  EXPECT_EQ(solve.conflicting.size(), 0u);
  double total = 0.0;
  // The sign of a loop's area depends on its direction, so absolute values are summed. Each
  // triangle has 8·10/2 = 40, and each circle of radius 1 counts again on top of the triangle
  // around it, giving 80 + 2π ≈ 86.28.
  for (const RegionLoop& loop : regions.loops) total += std::fabs(testing::polygon_area(loop));
  EXPECT_GT(regions.loops.size(), 2u);
  EXPECT_NEAR(total, 80 + 2 * 3.14159, 0.1);
}

TEST(PatternEdits, PatternedCirclesSolveIntoSeparateRegions) {
  part::Sketch sketch;
  sketch.entities = {fx::circle("c1", {0, 0}, 2)};
  sketch.dimensions = {dimension("d1", DimensionKind::kRadius, {"c1"}, 2)};
  // Three by two makes five copies, each with its own copy of d1. Centers 10 apart with radius 2
  // never touch, so the six circles give six separate loops.
  const SketchEditBatch batch =
      testing::run_batch(sketch, {{SketchEdit::LinearPattern{{"c1"}, {1, 0}, 3, 10, {}, 2u, 10.0}}});
  EXPECT_EQ(batch.created.size(), 5u);
  EXPECT_EQ(batch.dimensions.size(), 6u);
  const SketchRegions regions = testing::solved_regions(batch);
  EXPECT_EQ(regions.loops.size(), 6u);
}

}  // namespace
}  // namespace vantorel::core::sketch::edit
