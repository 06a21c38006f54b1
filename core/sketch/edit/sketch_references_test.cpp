/*
 * Tests reference lookup directly with a table of texts, then the clean-up of a whole editor
 * through remove_unresolved_relations. The first part pins down which point names each entity kind
 * offers and how malformed names are treated; the second checks which relations survive, in what
 * order the removed ones are reported, and that created is pruned.
 */
#include "core/sketch/edit/sketch_references.hpp"

#include <gtest/gtest.h>

#include "core/sketch/curves/testing/entity_fixtures.hpp"
#include "core/sketch/edit/sketch_editor.hpp"

namespace vantorel::core::sketch::edit {
namespace {

namespace fx = fixtures;

// Each entity has its own id, so a row's result depends only on the kind behind that id and on the
// point name.
TEST(SketchRefResolves, FollowsEachKindsPointNames) {
  part::SplineEntity spline;
  spline.id = "s1";
  spline.points = {{0, 0}, {1, 1}, {2, 0}, {3, 1}};
  part::SlotEntity slot;
  slot.id = "sl1";
  part::TextEntity text;
  text.id = "t1";
  part::EllipseEntity ellipse;
  ellipse.id = "e1";
  const std::vector<part::SketchEntity> entities{fx::line("l1", {0, 0}, {1, 0}), fx::circle("c1", {0, 0}, 1),
                                                 fx::arc("a1", {0, 0}, {1, 0}, {0, 1}), spline, slot, text,
                                                 ellipse, fx::point("p1", {0, 0})};
  const EntitiesById by_id = entities_by_id(entities);
  struct Case {
    const char* ref;
    bool resolves;
  };
  // The spline has four points, so "s1.p3" is the last that resolves. "s1.p+2" is accepted because
  // the number parser allows a plus sign, while a minus sign or a letter fails. Names are
  // case-sensitive, and a plain point offers no names, so "p1" resolves but "p1.at" does not.
  const Case cases[] = {
      {"origin", true},     {"x_axis", true},      {"origin.x", false},  {"l1.start", true},
      {"l1.center", false}, {"c1.center", true},   {"c1.start", false},  {"a1.center", true},
      {"e1.center", true},  {"e1.major", true},    {"sl1.start", true},  {"s1.p0", true},
      {"s1.p3", true},      {"s1.p4", false},      {"s1.p+2", true},     {"s1.p", false},
      {"s1.p-1", false},    {"s1.px", false},      {"s1.startTangent", false},
      {"t1.at", true},      {"t1.start", false},   {"l1.", false},       {"l1.Start", false},
      {"p1", true},         {"p1.at", false},      {"l2", false},        {"l1.start.x", false},
  };
  for (const Case& c : cases) EXPECT_EQ(sketch_ref_resolves(by_id, c.ref), c.resolves) << c.ref;

  // The earlier list holds a copy of the spline, so setting the tangent here needs a new list to
  // be seen. The same reference was false in the table above.
  spline.start_tangent = part::SketchPoint{1, 0};
  const std::vector<part::SketchEntity> with_tangent{spline};
  EXPECT_TRUE(sketch_ref_resolves(entities_by_id(with_tangent), "s1.startTangent"));
}

// k2 goes although its first reference resolves, because one broken reference is enough. The
// unnamed constraint has no references and therefore stays.
TEST(RemoveUnresolvedRelations, DropsInOrderWithOneNote) {
  std::vector<part::SketchConstraint> constraints{
      {"k1", part::ConstraintKind::kHorizontal, {"l1"}},
      {"k2", part::ConstraintKind::kCoincident, {"l1.end", "l9.start"}},
      {std::nullopt, part::ConstraintKind::kFix, {}},
      {"k5", part::ConstraintKind::kVertical, {"gone"}},
  };
  part::SketchDimension dimension;
  dimension.type = part::DimensionKind::kLength;
  dimension.refs = {"l9"};
  SketchEditor editor({fx::line("l1", {0, 0}, {3, 0})}, constraints, {dimension});
  // "l9" has no entity, standing for one that was created and then deleted in the same batch.
  editor.created = {"l1", "l9"};
  remove_unresolved_relations(editor);
  ASSERT_EQ(editor.constraints.size(), 2u);
  EXPECT_EQ(editor.constraints[0].id, "k1");
  EXPECT_FALSE(editor.constraints[1].id.has_value());
  EXPECT_TRUE(editor.dimensions.empty());
  // Constraints are reported before dimensions, and the dimension without an id appears under its
  // generic label.
  EXPECT_EQ(editor.notes, (std::vector<std::string>{"removed relations that no longer apply: k2, k5, a dimension"}));
  EXPECT_EQ(editor.created, (std::vector<std::string>{"l1"}));
}

}  // namespace
}  // namespace vantorel::core::sketch::edit
