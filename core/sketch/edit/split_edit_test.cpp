/*
 * Splits a line and an arc and checks both pieces, the new ids and what happens to relations and
 * dimensions. The first test runs a whole batch on a sketch and then solves the result; the arc
 * and the refusals go straight through a SketchEditor. Refused splits must give their message and
 * leave the entity list at its old size.
 */
#include <gtest/gtest.h>

#include "core/sketch/curves/testing/entity_fixtures.hpp"
#include "core/sketch/edit/testing/edit_test_support.hpp"

namespace vantorel::core::sketch::edit {
namespace {

namespace fx = fixtures;
using part::ConstraintKind;
using testing::constraint;

TEST(SplitEdit, CutsAnOpenCurveInTwoWithTheFarEndsRelations) {
  part::Sketch sketch;
  sketch.entities = {fx::line("l1", {0, 0}, {10, 0}), fx::line("l2", {10, 0}, {10, 5})};
  sketch.constraints = {constraint("k1", ConstraintKind::kCoincident, {"l1.end", "l2.start"}),
                        constraint("k2", ConstraintKind::kHorizontal, {"l1"})};
  sketch.dimensions = {testing::dimension("d1", part::DimensionKind::kLength, {"l1"}, 10)};
  // The pick (5, 1) is off the line; its nearest point is (5, 0), halfway along.
  const SketchEditBatch batch = testing::run_batch(sketch, {{SketchEdit::Split{"l1", {5, 1}}}});
  // The split parameter comes from a closest-point search (a minimum of the
  // distance, so good to about the square root of the rounding).
  EXPECT_NEAR(std::get<part::LineEntity>(batch.entities[0]).end[0], 5, 1e-6);
  const auto& second = std::get<part::LineEntity>(batch.entities[2]);
  EXPECT_EQ(second.id, "l3");
  EXPECT_EQ(second.start, std::get<part::LineEntity>(batch.entities[0]).end);
  EXPECT_EQ(batch.created, (std::vector<std::string>{"l3"}));
  // k1 sat on the old far end, so it now names l3.end. k2 stays with the piece that kept the id,
  // and k3 holds the two pieces together at the cut.
  EXPECT_EQ(batch.constraints, (std::vector<part::SketchConstraint>{
                                   constraint("k1", ConstraintKind::kCoincident, {"l3.end", "l2.start"}),
                                   constraint("k2", ConstraintKind::kHorizontal, {"l1"}),
                                   constraint("k3", ConstraintKind::kCoincident, {"l1.end", "l3.start"})}));
  // d1 fixed the length of the whole line at 10, which neither half has.
  EXPECT_TRUE(batch.dimensions.empty());
  EXPECT_EQ(batch.notes, (std::vector<std::string>{"split: removed d1"}));
  testing::solved_regions(batch);

  SketchEditor arc({fx::arc("a1", {0, 0}, {5, 0}, {0, 5})}, {}, {});
  ASSERT_TRUE(arc.apply({SketchEdit::Split{"a1", {4, 4}}}).has_value());
  const auto& piece = std::get<part::ArcEntity>(arc.entities[1]);
  // The pick (4, 4) lies outside the radius 5 arc and projects to its 45 degree point, with x =
  // 5·cos 45° ≈ 3.5355.
  EXPECT_NEAR(piece.start[0], 5 * 0.7071067811865476, 1e-4);
  EXPECT_NEAR(piece.end[0], 0, 1e-12);
  EXPECT_NEAR(piece.end[1], 5, 1e-12);
}

TEST(SplitEdit, RefusesClosedCurvesAndEnds) {
  SketchEditor editor({fx::circle("c1", {0, 0}, 2), fx::line("l1", {0, 0}, {10, 0})}, {}, {});
  EXPECT_EQ(editor.apply({SketchEdit::Split{"c1", {2, 0}}}).error(),
            "'c1' is closed: trim it, or split it at two points with two splits after a trim");
  // The parameter is 9.999995 / 10 = 0.9999995, past the upper limit of 1 - 1e-6.
  EXPECT_EQ(editor.apply({SketchEdit::Split{"l1", {9.999995, 0}}}).error(), "the split point is at an end");
  // A pick before the line has the start as its nearest point, so it is refused as an end.
  EXPECT_EQ(editor.apply({SketchEdit::Split{"l1", {-3, 0}}}).error(), "the split point is at an end");
  EXPECT_EQ(editor.apply({SketchEdit::Split{"l7", {1, 0}}}).error(), "unknown sketch entity 'l7'");
  EXPECT_EQ(editor.entities.size(), 2u);
}

}  // namespace
}  // namespace vantorel::core::sketch::edit
