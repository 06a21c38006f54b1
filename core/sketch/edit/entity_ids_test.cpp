/*
 * Exercises the id, lookup and end-point helpers that the sketch edits share. Ids come from
 * fresh_id on a SketchEditor, whose used_ids set is seeded from the entities given to it and keeps
 * ids after deletion. The other tests call the free functions directly on plain entity vectors, so
 * they fix the exact error texts and the rules for ties and for kinds without ends.
 */
#include "core/sketch/edit/entity_ids.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "core/sketch/curves/testing/entity_fixtures.hpp"
#include "core/sketch/edit/sketch_editor.hpp"

namespace vantorel::core::sketch::edit {
namespace {

namespace fx = fixtures;

SketchEditor editor_with(std::vector<part::SketchEntity> entities) {
  return SketchEditor(std::move(entities), {}, {});
}

// A tail counts when it reads as an unsigned number, with a leading plus accepted: "l+9" gives 9,
// which beats "l7" and leads to "l10". "lx", "l", "l-2" and "line" add nothing. Leading zeros are
// dropped, so "l007" leads to "l8". Prefixes overlap without harm, since "sl4" under "s" leaves
// "l4", which is no number.
TEST(FreshId, TakesOneMoreThanTheLargestNumberAfterThePrefix) {
  struct Case {
    std::vector<std::string> used;
    const char* prefix;
    const char* expected;
  };
  const Case cases[] = {
      {{"l1", "l7", "l+9", "lx", "l", "l-2", "line"}, "l", "l10"},
      {{"sl4", "s2"}, "s", "s3"},
      {{"sl4", "s2"}, "sl", "sl5"},
      {{"l007"}, "l", "l8"},
      {{"l99999999999999999999", "l3"}, "l", "l4"},  // past the u64 range: ignored
      {{"cn2", "ea4", "as1"}, "c", "c1"},
      {{"cn2", "ea4", "as1"}, "e", "e1"},
      {{}, "k", "k1"},
  };
  for (const Case& c : cases) {
    SketchEditor editor = editor_with({});
    // Filling used_ids directly lets a case hold ids that no real entity would carry.
    editor.used_ids.insert(c.used.begin(), c.used.end());
    EXPECT_EQ(editor.fresh_id(c.prefix), c.expected) << c.prefix;
  }
}

TEST(FreshId, NeverHandsOutAnIdTwiceInABatch) {
  SketchEditor editor = editor_with({fx::line("l3", {0, 0}, {1, 0})});
  EXPECT_EQ(editor.fresh_id("k"), "k1");
  EXPECT_EQ(editor.fresh_id("k"), "k2");
  editor.delete_entities({"l3"});
  // "l3" has been deleted by now, yet its number stays taken, so the new line becomes "l4". The
  // empty id passed in is replaced by the generated one.
  EXPECT_EQ(editor.add_entity(fx::line("", {0, 0}, {2, 0})), "l4");
  // "k1" and "k2" are absent because fresh_id by itself records nothing in created; add_entity
  // does.
  EXPECT_EQ(editor.created, (std::vector<std::string>{"l4"}));
}

TEST(FreshId, AnExhaustedPrefixFailsTheEdit) {
  // 18446744073709551615 is the largest unsigned 64-bit value, so adding one has no valid result
  // and the edit must report an error instead of wrapping to "p0".
  SketchEditor editor = editor_with({fx::point("p18446744073709551615", {0, 0})});
  const SketchEdit project{SketchEdit::Project{{{1, 2, 3}}, std::nullopt, false}};
  auto result = editor.apply(project);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "no new id is left after 'p': the largest number is in use");
}

TEST(FindEditableCurve, RefusesWhatCannotBeEdited) {
  // A plain line would be editable; the projected reference alone makes it refused.
  part::LineEntity projected = fx::line("l2", {0, 0}, {1, 0});
  projected.projected = part::ProjectedRef{{0, 0, 0}, std::nullopt};
  part::SlotEntity slot;
  slot.id = "sl1";
  slot.end = {5, 0};
  slot.width = 2;
  // The arc slot and the text keep default geometry, as the refusal depends on their type.
  part::ArcSlotEntity arc_slot;
  arc_slot.id = "as2";
  part::TextEntity text;
  text.id = "t1";
  const std::vector<part::SketchEntity> entities{fx::point("p3", {0, 0}), projected, slot, arc_slot, text,
                                                 fx::line("l1", {0, 0}, {4, 0})};
  struct Case {
    const char* id;
    const char* message;
  };
  // "L1" is unknown although "l1" exists, because ids are matched with case.
  const Case cases[] = {
      {"nope", "unknown sketch entity 'nope'"},
      {"L1", "unknown sketch entity 'L1'"},
      {"l2", "'l2' is projected from the model and cannot be edited"},
      {"p3", "'p3' is a point; pick a curve"},
      {"sl1", "'sl1' is a slot; explode it first"},
      {"as2", "'as2' is a arc_slot; explode it first"},
      {"t1", "'t1' is a text; explode it first"},
  };
  for (const Case& c : cases) {
    auto curve = find_editable_curve(entities, c.id);
    ASSERT_FALSE(curve.has_value()) << c.id;
    EXPECT_EQ(curve.error(), c.message);
  }
  auto line = find_editable_curve(entities, "l1");
  ASSERT_TRUE(line.has_value()) << line.error();
  EXPECT_EQ(line.value().point_at(1.0), (Point2{4, 0}));
  EXPECT_EQ(entity_kind_name(entities, "as2"), "arc_slot");
  EXPECT_EQ(entity_kind_name(entities, "nope"), "");
}

TEST(ReplaceEntity, KeepsThePlaceIdAndConstructionFlag) {
  // The replacement differs in type, id and flag, so the checks show which values come from the
  // old entity: the id "a1", the index 1 and the construction flag. The geometry comes from the
  // new one, and its id "zz" is lost.
  part::ArcEntity arc = fx::arc("a1", {0, 0}, {1, 0}, {0, 1});
  arc.construction = true;
  std::vector<part::SketchEntity> entities{fx::line("l1", {0, 0}, {1, 1}), arc, fx::point("p1", {0, 0})};
  ASSERT_TRUE(replace_entity(entities, "a1", fx::line("zz", {2, 2}, {3, 3})).has_value());
  const auto* line = std::get_if<part::LineEntity>(&entities[1]);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->id, "a1");
  EXPECT_TRUE(line->construction);
  EXPECT_EQ(line->start, (part::SketchPoint{2, 2}));
  auto missing = replace_entity(entities, "a9", fx::point("p", {0, 0}));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "unknown sketch entity 'a9'");
}

TEST(EntityEnds, StoredArcEndsCurveEndsOtherwiseAndStartWinsTies) {
  const part::SketchEntity line = fx::line("l1", {0, 0}, {4, 0});
  EXPECT_EQ(nearest_end_name(line, {2, 0}), "start");
  // From x = 2.1 the end at x = 4 is nearer than the start at x = 0; the height of 5 adds the same
  // to both distances.
  EXPECT_EQ(nearest_end_name(line, {2.1, 5}), "end");
  // The start gives radius 2 while the stored end lies 3 from the centre. Getting (0, 3) back
  // proves that the end is read from the entity and not computed on the circle.
  const part::SketchEntity arc = fx::arc("a1", {0, 0}, {2, 0}, {0, 3});  // stored end off the circle
  EXPECT_EQ(entity_end_points(arc).second, (Point2{0, 3}));
  const auto [s, e] = entity_end_points(fx::point("p1", {1, 1}));
  EXPECT_TRUE(std::isnan(s.x) && std::isnan(e.y));
  // A point has no ends, so both come back as NaN. Comparisons with NaN are false, so the start
  // cannot win and the answer falls through to "end".
  EXPECT_EQ(nearest_end_name(fx::point("p1", {1, 1}), {0, 0}), "end");
}

}  // namespace
}  // namespace vantorel::core::sketch::edit
