/*
 * Runs explode edits on a slot, an arc slot and a text, and checks the resulting pieces, their
 * relations and the refusals. The slot goes through the batch helper, so its solved outline can be
 * measured; the others apply edits to a SketchEditor and inspect its state.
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

part::SlotEntity slot(bool construction = false) {
  part::SlotEntity s;
  s.id = "sl1";
  s.start = {0, 0};
  s.end = {10, 0};
  s.width = 4;
  s.construction = construction;
  return s;
}

TEST(ExplodeEdit, SlotBecomesLinesAndArcsThatStillBoundItsArea) {
  part::Sketch sketch;
  sketch.entities = {slot()};
  // A relation on the slot itself, there to show that it disappears with the slot.
  sketch.constraints = {testing::constraint("k1", ConstraintKind::kHorizontal, {"sl1"})};
  const SketchEditBatch batch = testing::run_batch(sketch, {{SketchEdit::Explode{"sl1"}}});
  ASSERT_EQ(batch.entities.size(), 4u);
  std::size_t lines = 0, arcs = 0;
  for (const auto& e : batch.entities) {
    lines += std::holds_alternative<part::LineEntity>(e);
    arcs += std::holds_alternative<part::ArcEntity>(e);
  }
  EXPECT_EQ(lines, 2u);
  EXPECT_EQ(arcs, 2u);
  // Four pieces in a ring have four joints, each adding a coincident and then a tangent
  // constraint, hence the alternating types below.
  ASSERT_EQ(batch.constraints.size(), 8u);  // the slot's own relation went
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(batch.constraints[i].type, i % 2 == 0 ? ConstraintKind::kCoincident : ConstraintKind::kTangent) << i;
  }
  const SketchRegions regions = testing::solved_regions(batch);
  ASSERT_EQ(regions.loops.size(), 1u);
  // The straight part is 10 by 4, so 40. The two round ends have radius 2 and together make one
  // disc of area 4π. The absolute value removes the dependence on the loop's winding.
  EXPECT_NEAR(std::fabs(testing::polygon_area(regions.loops[0])), 40 + std::numbers::pi * 4, 1e-6);
}

TEST(ExplodeEdit, ArcSlotAndConstructionPieces) {
  part::ArcSlotEntity a;
  a.id = "as1";
  a.center = {0, 0};
  a.start = {10, 0};
  a.end = {0, 10};
  a.width = 2;
  a.construction = true;
  SketchEditor editor({a}, {}, {});
  ASSERT_TRUE(editor.apply({SketchEdit::Explode{"as1"}}).has_value());
  ASSERT_EQ(editor.entities.size(), 4u);
  for (const auto& e : editor.entities) {
    // Unlike the straight slot, the long sides are arcs as well, so no line may appear.
    EXPECT_TRUE(std::holds_alternative<part::ArcEntity>(e));
    EXPECT_TRUE(std::get<part::ArcEntity>(e).construction);
  }
  EXPECT_EQ(editor.constraints.size(), 8u);
}

TEST(ExplodeEdit, TextBecomesControlSplines) {
  part::TextEntity text;
  text.id = "t1";
  text.text = "I";
  text.height = 10;
  SketchEditor editor({text, fx::line("l1", {0, 0}, {1, 0})}, {}, {});
  ASSERT_TRUE(editor.apply({SketchEdit::Explode{"t1"}}).has_value());
  // The letter has a single contour and so yields one spline. The line "l1" was there from the
  // start and is not listed as created.
  ASSERT_EQ(editor.created, (std::vector<std::string>{"s1"}));
  const auto& s = std::get<part::SplineEntity>(editor.entities.back());
  EXPECT_EQ(s.kind, part::SplineKind::kControl);
  EXPECT_FALSE(s.closed);
  // Text pieces are not tied together, unlike those of a slot.
  EXPECT_TRUE(editor.constraints.empty());
  // The same editor is used again after the explode: the line is refused for its kind, while "t1"
  // is no longer found at all.
  EXPECT_EQ(editor.apply({SketchEdit::Explode{"l1"}}).error(),
            "only slots and text can be exploded ('l1' is a line)");
  EXPECT_EQ(editor.apply({SketchEdit::Explode{"t1"}}).error(), "unknown sketch entity 't1'");
}

}  // namespace
}  // namespace vantorel::core::sketch::edit
