/*
 * Checks the editor through apply on a small fixed sketch, covering the scale, the construction
 * flag, deletion and projected points, and then whole batches through apply_sketch_edits. Failure
 * cases compare the exact message and, for deletion and projection, also check that no entity was
 * added or removed. Each test builds its own editor, so ids and lists start from the same state.
 */
#include "core/sketch/edit/sketch_editor.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "core/sketch/curves/testing/entity_fixtures.hpp"

namespace vantorel::core::sketch::edit {
namespace {

namespace fx = fixtures;

// One line, one point, one constraint and one dimension, each with an id. The line from (0, 0) to
// (30, 40) sets the box diagonal to 50, and "p2" makes "p3" the next point id; the tests below
// depend on both.
SketchEditor fixture() {
  part::SketchDimension d;
  d.id = "d1";
  d.type = part::DimensionKind::kLength;
  d.refs = {"l1"};
  d.value = 4.0;
  return SketchEditor({fx::line("l1", {0, 0}, {30, 40}), fx::point("p2", {1, 1})},
                      {{"k1", part::ConstraintKind::kHorizontal, {"l1"}}}, {d});
}

TEST(SketchEditor, ScaleIsTheBoxDiagonalAtLeastOne) {
  EXPECT_DOUBLE_EQ(fixture().scale, 50.0);
  // The tolerance is a millionth of the scale: 50 × 1e-6 = 5e-5.
  EXPECT_DOUBLE_EQ(fixture().tolerance, 5e-5);
  const SketchEditor empty({}, {}, {});
  EXPECT_EQ(empty.scale, 1.0);
  EXPECT_EQ(empty.used_ids.size(), 0u);
  // The four ids are l1, p2, k1 and d1: relations count as well as entities.
  EXPECT_EQ(fixture().used_ids.size(), 4u);
}

TEST(SketchEditor, ConstructionSetsTheFlagOfEachEntity) {
  SketchEditor editor = fixture();
  ASSERT_TRUE(editor.apply({SketchEdit::Construction{{"l1", "p2"}, true}}).has_value());
  ASSERT_TRUE(editor.apply({SketchEdit::Construction{{"p2"}, false}}).has_value());
  // An empty id list succeeds and changes nothing, so the flags checked below come from the first
  // two edits.
  ASSERT_TRUE(editor.apply({SketchEdit::Construction{{}, false}}).has_value());
  EXPECT_TRUE(std::get<part::LineEntity>(editor.entities[0]).construction);
  EXPECT_FALSE(std::get<part::PointEntity>(editor.entities[1]).construction);
  EXPECT_EQ(editor.apply({SketchEdit::Construction{{"l9"}, true}}).error(), "unknown sketch entity 'l9'");
}

TEST(SketchEditor, DeleteChecksEveryIdFirst) {
  SketchEditor editor = fixture();
  EXPECT_EQ(editor.apply({SketchEdit::Delete{{"l1", "nope"}}}).error(), "unknown sketch entity 'nope'");
  // "l1" is valid and comes before the unknown id, so a count of 2 shows that nothing was erased
  // before the failure.
  EXPECT_EQ(editor.entities.size(), 2u);
  ASSERT_TRUE(editor.apply({SketchEdit::Delete{{"l1"}}}).has_value());
  EXPECT_EQ(editor.entities.size(), 1u);
  EXPECT_TRUE(editor.constraints.empty());
  EXPECT_TRUE(editor.dimensions.empty());
  // Both relations on l1 are gone, yet deletion leaves no note about them.
  EXPECT_TRUE(editor.notes.empty());
}

TEST(SketchEditor, ProjectAddsPointsTiedToModelEdges) {
  SketchEditor editor = fixture();
  ASSERT_TRUE(editor.apply({SketchEdit::Project{{{1, 2, 3}, {4, 5, 6}}, std::nullopt, true}}).has_value());
  // Numbering continues from the existing "p2", in the order of the edge points.
  EXPECT_EQ(editor.created, (std::vector<std::string>{"p3", "p4"}));
  // Index 3 is the second new point, after l1, p2 and p3.
  const auto& p4 = std::get<part::PointEntity>(editor.entities[3]);
  EXPECT_EQ(p4.at, (part::SketchPoint{0, 0}));
  EXPECT_TRUE(p4.construction);
  ASSERT_TRUE(p4.projected.has_value());
  EXPECT_EQ(p4.projected->edge, (std::array<double, 3>{4, 5, 6}));
  EXPECT_FALSE(p4.projected->body.has_value());

  ASSERT_TRUE(editor.apply({SketchEdit::Project{{{0, 0, 0}}, std::string("b1"), false}}).has_value());
  EXPECT_EQ(std::get<part::PointEntity>(editor.entities.back()).projected->body, "b1");

  const double nan = std::numeric_limits<double>::quiet_NaN();
  SketchEditor fresh = fixture();
  EXPECT_EQ(fresh.apply({SketchEdit::Project{{}, std::nullopt, false}}).error(), "give at least one edge point");
  EXPECT_EQ(fresh.apply({SketchEdit::Project{{{0, 0, 0}, {nan, 0, 0}}, std::nullopt, false}}).error(),
            "edge points must be finite");
  // The first edge point was finite, so an unchanged count shows that the whole list is checked
  // before any point is added.
  EXPECT_EQ(fresh.entities.size(), 2u);
}

}  // namespace
}  // namespace vantorel::core::sketch::edit

#include "core/sketch/edit/edit_batch.hpp"

namespace vantorel::core::sketch::edit {
namespace {

// The index in the message counts from zero: edits[0] deletes l1, and edits[1] then fails because
// it can no longer find it. The second batch starts from the same lists, which the failed one left
// as they were.
TEST(EditBatch, FirstFailureEndsTheBatchWithItsIndex) {
  const SketchEditor start = fixture();
  const std::vector<SketchEdit> edits{{SketchEdit::Delete{{"l1"}}}, {SketchEdit::Construction{{"l1"}, true}}};
  auto failed = apply_sketch_edits(start.entities, start.constraints, start.dimensions, edits);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "edits[1]: unknown sketch entity 'l1'");

  const std::vector<SketchEdit> good{{SketchEdit::Project{{{0, 0, 1}}, std::nullopt, false}},
                                     {SketchEdit::Delete{{"p3"}}}};
  auto done = apply_sketch_edits(start.entities, start.constraints, start.dimensions, good);
  ASSERT_TRUE(done.has_value()) << done.error();
  EXPECT_TRUE(done.value().created.empty());  // p3 was made and deleted again
  EXPECT_EQ(done.value().entities.size(), 2u);
}

}  // namespace
}  // namespace vantorel::core::sketch::edit
