/*
 * Exercises the free functions on references and end points together with the editor's own upkeep
 * of constraints and dimensions. Most cases start from one small fixture whose ids overlap as
 * text, so that a comparison by prefix instead of by whole id would show up. The editor methods
 * are judged by which records survive, in what order, and by the notes they leave.
 */
#include "core/sketch/edit/record_operations.hpp"

#include <gtest/gtest.h>

#include "core/sketch/curves/testing/entity_fixtures.hpp"

namespace vantorel::core::sketch::edit {
namespace {

namespace fx = fixtures;
using part::ConstraintKind;

// The id is optional because a dimension may have none. The value is a filler that no test
// compares.
part::SketchDimension dimension(std::optional<std::string> id, part::DimensionKind kind,
                                std::vector<std::string> refs) {
  part::SketchDimension d;
  d.id = std::move(id);
  d.type = kind;
  d.refs = std::move(refs);
  d.value = 5.0;
  return d;
}

// The entities sit at index 0 (l1), 1 (c1) and 2 (l10). The id l10 begins with "l1" and must not
// be touched by operations on l1.
SketchEditor two_lines(std::vector<part::SketchConstraint> constraints = {},
                       std::vector<part::SketchDimension> dimensions = {}) {
  return SketchEditor({fx::line("l1", {0, 0}, {4, 0}), fx::circle("c1", {0, 0}, 2), fx::line("l10", {0, 1}, {4, 1})},
                      std::move(constraints), std::move(dimensions));
}

TEST(SetEntityEndPoint, OnlyStartSelectsTheStart) {
  SketchEditor editor = two_lines();
  // A name other than "start" moves the end, so "middle" is no error.
  ASSERT_TRUE(set_entity_end_point(editor, "l1", "middle", {9, 9}).has_value());
  EXPECT_EQ(std::get<part::LineEntity>(editor.entities[0]).end, (part::SketchPoint{9, 9}));
  ASSERT_TRUE(set_entity_end_point(editor, "l1", "start", {1, 1}).has_value());
  EXPECT_EQ(std::get<part::LineEntity>(editor.entities[0]).start, (part::SketchPoint{1, 1}));
  auto circle = set_entity_end_point(editor, "c1", "start", {0, 0});
  ASSERT_FALSE(circle.has_value());
  EXPECT_EQ(circle.error(), "'c1' is not a line or arc");
}

TEST(ResolvePointRef, StartOrElseEnd) {
  const SketchEditor editor = two_lines();
  EXPECT_EQ(resolve_point_ref(editor.entities, "l1").error(), "bad point ref");
  EXPECT_EQ(resolve_point_ref(editor.entities, "l1.start").value(), (Point2{0, 0}));
  // The same rule holds for reading: "mid" yields the end, (4, 0).
  EXPECT_EQ(resolve_point_ref(editor.entities, "l1.mid").value(), (Point2{4, 0}));
  EXPECT_EQ(resolve_point_ref(editor.entities, "l7.end").error(), "unknown sketch entity 'l7'");
}

TEST(RelationUpkeep, DropsLengthDimensionsOfTheEntityOnly) {
  SketchEditor editor = two_lines({}, {dimension("d1", part::DimensionKind::kLength, {"l1"}),
                                       dimension("d2", part::DimensionKind::kDistance, {"l1.start", "p2"}),
                                       dimension("d3", part::DimensionKind::kLength, {"l10"}),
                                       dimension(std::nullopt, part::DimensionKind::kLength, {"l1.start"})});
  // d1 goes, and so does the dimension without an id, whose "l1.start" belongs to l1. d2 stays
  // because it is a distance, d3 because it measures l10.
  editor.drop_length_dimensions("l1", "trim");
  ASSERT_EQ(editor.dimensions.size(), 2u);
  EXPECT_EQ(editor.dimensions[0].id, "d2");
  EXPECT_EQ(editor.dimensions[1].id, "d3");
  // The dimension without an id is removed without being mentioned, as the note lists ids.
  EXPECT_EQ(editor.notes, (std::vector<std::string>{"trim: removed d1"}));
}

TEST(RelationUpkeep, DropsRelationsOnExactRefsConstraintsFirst) {
  SketchEditor editor = two_lines({{"k1", ConstraintKind::kCoincident, {"l1.start", "l2.end"}},
                                   {"k2", ConstraintKind::kHorizontal, {"l1"}}},
                                  {dimension("d4", part::DimensionKind::kDistance, {"l1.start", "p1"})});
  // An empty list of references removes nothing and leaves no note either.
  editor.drop_relations_on_refs({}, "trim");
  EXPECT_TRUE(editor.notes.empty());
  // k1 goes although just one of its two references matches. k2 stays because "l1" is not the same
  // reference as "l1.start". Both removals share one note, with the constraint ahead of the
  // dimension.
  editor.drop_relations_on_refs({"l1.start"}, "trim");
  ASSERT_EQ(editor.constraints.size(), 1u);
  EXPECT_EQ(editor.constraints[0].id, "k2");
  EXPECT_TRUE(editor.dimensions.empty());
  EXPECT_EQ(editor.notes, (std::vector<std::string>{"trim: removed k1, d4"}));
}

TEST(RelationUpkeep, EndOnCurveOnlyForCurvesThatCarryAPoint) {
  part::SplineEntity spline;
  spline.id = "s2";
  SketchEditor editor({fx::line("l1", {0, 0}, {1, 0}), spline, fx::arc("a2", {0, 0}, {1, 0}, {0, 1})}, {}, {});
  // Neither a spline nor an unknown id gets a constraint, and the calls pass silently.
  editor.add_end_on_curve("l1", "end", "s2");
  editor.add_end_on_curve("l1", "end", "nope");
  EXPECT_TRUE(editor.constraints.empty());
  editor.add_end_on_curve("l1", "end", "a2");
  ASSERT_EQ(editor.constraints.size(), 1u);
  // The first constraint added is k1, so the two calls without effect used up no id.
  EXPECT_EQ(editor.constraints[0], (part::SketchConstraint{"k1", ConstraintKind::kCoincident, {"l1.end", "a2"}}));
}

TEST(RelationUpkeep, RenamesWholeRefsOnly) {
  SketchEditor editor = two_lines({{"k1", ConstraintKind::kCoincident, {"l1.end", "l1", "l1.start"}}},
                                  {dimension("d1", part::DimensionKind::kDistance, {"l1.end"})});
  // The bare "l1" and the other end keep their names; constraints and dimensions are both updated.
  editor.rename_refs("l1.end", "l5.end");
  EXPECT_EQ(editor.constraints[0].refs, (std::vector<std::string>{"l5.end", "l1", "l1.start"}));
  EXPECT_EQ(editor.dimensions[0].refs, (std::vector<std::string>{"l5.end"}));
}

TEST(RelationUpkeep, AxisKindsOfTheEntityAlone) {
  const std::vector<part::SketchConstraint> constraints{{"k1", ConstraintKind::kHorizontal, {"l1"}},
                                                        {"k2", ConstraintKind::kVertical, {"l1", "l2"}},
                                                        {"k3", ConstraintKind::kFix, {"l1"}},
                                                        {"k4", ConstraintKind::kVertical, {"l1"}}};
  // k2 is left out for its second reference and k3 for its kind; the rest keep their order.
  EXPECT_EQ(axis_constraint_kinds(constraints, "l1"),
            (std::vector<ConstraintKind>{ConstraintKind::kHorizontal, ConstraintKind::kVertical}));
  // "s1.start" does not begin with "s1.p", while the repeated "s1.p0" is returned twice.
  EXPECT_EQ(constraint_refs_with_prefix({{"k1", ConstraintKind::kFix, {"s1.p0", "s1.start", "s1.p4", "s1.p0"}}}, "s1.p"),
            (std::vector<std::string>{"s1.p0", "s1.p4", "s1.p0"}));
}

TEST(RelationUpkeep, DeleteRemovesRelationsByEntityPart) {
  SketchEditor editor = two_lines({{"k1", ConstraintKind::kCoincident, {"l1.start", "c1"}},
                                   {"k2", ConstraintKind::kHorizontal, {"l1"}},
                                   {"k3", ConstraintKind::kHorizontal, {"l10.start"}},
                                   {"k4", ConstraintKind::kFix, {"origin"}}},
                                  {dimension("d1", part::DimensionKind::kLength, {"l1"}),
                                   dimension("d2", part::DimensionKind::kLength, {})});
  // Repeated and unknown ids are harmless. k1, k2 and d1 go with l1, but c1 stays although k1 also
  // referred to it. k3 belongs to l10, k4 refers to something not deleted and d2 refers to
  // nothing, so they survive. Unlike the drop methods, a deletion writes no note.
  editor.delete_entities({"l1", "l1", "nothing"});
  ASSERT_EQ(editor.entities.size(), 2u);
  ASSERT_EQ(editor.constraints.size(), 2u);
  EXPECT_EQ(editor.constraints[0].id, "k3");
  EXPECT_EQ(editor.constraints[1].id, "k4");
  ASSERT_EQ(editor.dimensions.size(), 1u);
  EXPECT_EQ(editor.dimensions[0].id, "d2");
  EXPECT_TRUE(editor.notes.empty());
}

}  // namespace
}  // namespace vantorel::core::sketch::edit
