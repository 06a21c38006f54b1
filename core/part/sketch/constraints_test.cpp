// Sketch constraints: keys, kinds, array form, written form, equality; and
// the reference strings by which constraints and dimensions name geometry.
#include "core/part/sketch/constraints.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/part/testing/part_test_support.hpp"

namespace vantorel::core::part {
namespace {

using test_support::buffered_outcome;
using test_support::expect_buffered_refusals;
using test_support::expect_buffered_round_trips;
using test_support::read_below_tag_ok;

// Each pair holds an input and the exact message that refuses it, so a reworded message or a
// reordered field or variant list fails here.
TEST(SketchConstraintTest, Refusals) {
  // A kind may be a string or a map with a single key whose value is a unit: {"tangent":1} fails
  // on its value, {} and a map of two keys on their size. In the array form the reported length is
  // the index of the first missing element: [null,"vertical"] lacks `refs` at index 2, hence
  // "invalid length 2". Where two fields are wrong, the one whose key sorts first gives the
  // message.
  expect_buffered_refusals<SketchConstraint>({
      {R"({})", "missing field `type`"},
      {R"({"refs":["l1"]})", "missing field `type`"},
      {R"({"type":"horizontal"})", "missing field `refs`"},
      {R"({"type":"equal","refs":[],"weight":1})",
       "unknown field `weight`, expected one of `id`, `type`, `refs`"},
      {R"({"type":"Coincident","refs":[]})",
       "unknown variant `Coincident`, expected one of `coincident`, `horizontal`, `vertical`, "
       "`parallel`, "
       "`perpendicular`, `tangent`, `equal`, `midpoint`, `concentric`, `fix`, `symmetric`, "
       "`point_on_line`, "
       "`point_on_circle`, `curvature`"},
      {R"({"type":{"tangent":1},"refs":[]})", "invalid type: integer `1`, expected unit"},
      {R"({"type":{},"refs":[]})", "invalid value: map, expected map with a single key"},
      {R"({"type":{"fix":null,"equal":null},"refs":[]})",
       "invalid value: map, expected map with a single key"},
      {R"({"type":["fix"],"refs":[]})", "invalid type: sequence, expected string or map"},
      {R"({"type":3,"refs":[]})", "invalid type: integer `3`, expected string or map"},
      {R"({"type":null,"refs":[]})", "invalid type: null, expected string or map"},
      {R"({"type":"fix","refs":"l1"})", "invalid type: string \"l1\", expected a sequence"},
      {R"({"type":"fix","refs":["l1",2]})", "invalid type: integer `2`, expected a string"},
      {R"({"id":5,"type":"fix","refs":[]})", "invalid type: integer `5`, expected a string"},
      {R"([null,"vertical"])",
       "invalid length 2, expected struct SketchConstraint with 3 elements"},
      // `id` may be left out of the array form, so the first missing element is `type`.
      {R"([])", "invalid length 1, expected struct SketchConstraint with 3 elements"},
      {R"([null,"fix",[],1])", "invalid length 4, expected 3 elements in sequence"},
      {R"("fix")", "invalid type: string \"fix\", expected struct SketchConstraint"},
      // Key order: `refs` sorts before `type`.
      {R"({"type":"Fix","refs":[1]})", "invalid type: integer `1`, expected a string"},
  });
}

// Each pair holds an input and the text it must be written back as.
TEST(SketchConstraintTest, WrittenForms) {
  // The written form has one shape whatever the input looked like: keys in record order, the kind
  // as a plain string, an object in place of an array. A null `id` disappears, while an empty one
  // is a set value and is kept.
  expect_buffered_round_trips<SketchConstraint>({
      {R"({"type":"coincident","refs":["l1.end","l2.start"]})",
       R"({"type":"coincident","refs":["l1.end","l2.start"]})"},
      {R"({"refs":["a"],"id":"c1","type":"point_on_circle"})",
       R"({"id":"c1","type":"point_on_circle","refs":["a"]})"},
      {R"({"id":null,"type":"fix","refs":[]})", R"({"type":"fix","refs":[]})"},
      {R"({"id":"","type":"fix","refs":[]})", R"({"id":"","type":"fix","refs":[]})"},
      {R"({"type":{"tangent":null},"refs":["a","b"]})", R"({"type":"tangent","refs":["a","b"]})"},
      {R"({"type":{"curvature":{}},"refs":[]})", R"({"type":"curvature","refs":[]})"},
      {R"([null,"vertical",["l1"]])", R"({"type":"vertical","refs":["l1"]})"},
      {R"(["c2","symmetric",["p1","p2","l1"]])",
       R"({"id":"c2","type":"symmetric","refs":["p1","p2","l1"]})"},
  });
}

TEST(SketchConstraintTest, EveryKindReadsAndWritesItsSpelling) {
  // Listed in the order of the ConstraintKind enumerators, which the loop below relies on.
  const char* spellings[] = {"coincident",      "horizontal", "vertical",  "parallel",
                             "perpendicular",   "tangent",    "equal",     "midpoint",
                             "concentric",      "fix",        "symmetric", "point_on_line",
                             "point_on_circle", "curvature"};
  // Counts along with the enumerators, which start at 0: "coincident" must read as 0, "horizontal"
  // as 1, and "curvature" as 13. A kind inserted in the middle of the enum but not here shifts the
  // numbers and fails.
  int position = 0;
  for (const char* s : spellings) {
    // Built in the exact written form, with `type` before `refs` and no `id`, so the same string
    // serves as input and as expected output.
    const std::string text = std::string(R"({"type":")") + s + R"(","refs":[]})";
    const SketchConstraint c = read_below_tag_ok<SketchConstraint>(text);
    EXPECT_EQ(static_cast<int>(c.type), position++);
    EXPECT_EQ(to_compact_text(c), text);
  }
}

TEST(SketchConstraintTest, EqualityKeepsAnAbsentIdApartFromAnEmptyOne) {
  const auto read = read_below_tag_ok<SketchConstraint>;
  const SketchConstraint c = read(R"({"type":"equal","refs":["l1","l2"]})");
  // The array form with a null id reads to the same value as the object without the key.
  EXPECT_EQ(c, read(R"([null,"equal",["l1","l2"]])"));
  // An optional that holds "" differs from one that holds nothing, and the defaulted operator==
  // keeps that difference.
  EXPECT_NE(c, read(R"({"id":"","type":"equal","refs":["l1","l2"]})"));
  EXPECT_NE(c, read(R"({"type":"parallel","refs":["l1","l2"]})"));
  // `refs` is compared as a sequence: the same names in another order make a different constraint,
  // even for a relation such as "equal".
  EXPECT_NE(c, read(R"({"type":"equal","refs":["l2","l1"]})"));
  EXPECT_NE(c, read(R"({"type":"equal","refs":["l1"]})"));
}

TEST(SketchRefTest, TakesReferenceStringsApartAtTheFirstDot) {
  using K = SketchRef::Kind;
  struct Case {
    const char* text;
    K kind;
    const char* entity;
    const char* point;
  };
  // The last rows cover the edges: names are matched with case, the empty text is an entity with
  // an empty name, and a trailing dot gives an entity point whose `point` is empty. Parsing
  // refuses none of them.
  const Case cases[] = {
      {"origin", K::kOrigin, "", ""},
      {"x_axis", K::kXAxis, "", ""},
      {"y_axis", K::kYAxis, "", ""},
      {"p1", K::kEntity, "p1", ""},
      {"l1.end", K::kEntityPoint, "l1", "end"},
      {"s1.p12", K::kEntityPoint, "s1", "p12"},
      {"a.b.c", K::kEntityPoint, "a", "b.c"},
      {"x_axis.start", K::kEntityPoint, "x_axis", "start"},
      {"Origin", K::kEntity, "Origin", ""},
      {"", K::kEntity, "", ""},
      {"l1.", K::kEntityPoint, "l1", ""},
  };
  for (const Case& c : cases) {
    // The result views `c.text`, a string literal, so its parts remain valid for the checks below.
    const SketchRef r = parse_sketch_ref(c.text);
    EXPECT_EQ(r.kind, c.kind) << c.text;
    // For the three built-in names both views must be empty, as there is no entity to look up.
    EXPECT_EQ(r.entity, c.entity) << c.text;
    EXPECT_EQ(r.point, c.point) << c.text;
  }
}

TEST(SketchRefTest, PointNamesFollowTheEntityKind) {
  struct Case {
    const char* kind;
    const char* point;
    std::size_t spline_points;
    bool offered;
  };
  // The spline rows use 3 points, so "p2" is the last valid index and "p3" the first refused. The
  // long run of nines overflows std::size_t and must be refused, not wrapped to a small index. The
  // "line" row with "p0" passes a count of 3 as well, to show that the count matters for splines
  // alone.
  const Case cases[] = {
      {"point", "at", 0, false},
      {"line", "start", 0, true},
      {"line", "center", 0, false},
      {"arc", "center", 0, true},
      {"circle", "center", 0, true},
      {"circle", "start", 0, false},
      {"ellipse", "major", 0, true},
      {"ellipse", "end", 0, false},
      {"elliptical_arc", "major", 0, true},
      {"slot", "end", 0, true},
      {"arc_slot", "center", 0, true},
      {"text", "at", 0, true},
      {"conic", "control", 0, true},
      {"conic", "center", 0, false},
      {"spline", "start", 0, true},
      {"spline", "p0", 3, true},
      {"spline", "p2", 3, true},
      {"spline", "p3", 3, false},
      {"spline", "p01", 3, false},
      {"spline", "p", 3, false},
      {"spline", "p-1", 3, false},
      {"spline", "p+1", 3, false},
      {"spline", "p99999999999999999999999", 3, false},
      {"line", "p0", 3, false},
      {"unknown", "start", 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(entity_offers_point(c.kind, c.point, c.spline_points), c.offered)
        << c.kind << "." << c.point;
  }
  // The sizes check the lists directly, since the rows above only ask about single names. "point"
  // offers no named points: such an entity is referred to by its id alone.
  EXPECT_EQ(entity_point_names("elliptical_arc").size(), 4u);
  EXPECT_TRUE(entity_point_names("point").empty());
}

}  // namespace
}  // namespace vantorel::core::part
