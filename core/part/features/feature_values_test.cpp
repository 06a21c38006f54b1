/*
 * Checks the JSON values built from features, expressions, selectors, planes and sketch entities.
 * Feature texts go through one parsing helper, are turned into values and compared as exact
 * compact text, so a surplus member, a wrong order or another number form fails. The feature rows
 * and the large sketch are also read back and must equal what they came from. The remaining tests
 * take the smaller conversions alone: an expression, a selector, the members of a kind, a single
 * entity.
 */
#include "core/part/features/feature_values.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "base/json/json.hpp"

namespace vantorel::core::part {
namespace {

// Reads through read_feature and so takes the same path as the values under test. The text must be
// valid JSON, since the parse result is unwrapped unchecked.
Feature feature(const std::string& text) {
  auto read = read_feature(base::json::parse(text).value());
  // The ASSERT macros need a function returning void, so a refusal is recorded with EXPECT and the
  // caller goes on with an empty Feature.
  EXPECT_TRUE(read.has_value()) << text << ": " << (read.has_value() ? "" : read.error());
  return read.has_value() ? std::move(read.value()) : Feature{};
}

std::string text_of(const base::json::Value& value) { return base::json::to_text(value); }

// Pairs a feature's text with the compact text of its value, whose keys are sorted by byte:
// "direction" comes before "distance" because r precedes s.
TEST(FeatureValues, MembersInNameOrderWithTheirPresenceRules) {
  struct Row {
    const char* feature;
    const char* value;
  };
  // The rows contrast rules that look alike. An empty "guides" list of a boundary is dropped, but
  // an empty "features" list of a pattern stays. A false "suppressed" vanishes, but a false
  // "through", "tangent", "ruled" or "reverse" is kept. Sorting reaches nested objects too, and
  // 10.0 turns into 10.
  const Row rows[] = {
      // Header: "suppressed" only when true, "name" only when set.
      {R"({"id":"e1","type":"extrude","sketch":"s1","distance":10,"operation":"add"})",
       R"({"distance":10,"id":"e1","operation":"add","sketch":"s1","type":"extrude"})"},
      {R"({"id":"e1","name":"Pad","suppressed":true,"type":"extrude","sketch":"s1","distance":10.0})",
       R"({"distance":10,"id":"e1","name":"Pad","sketch":"s1","suppressed":true,"type":"extrude"})"},
      {R"({"id":"e1","suppressed":false,"type":"extrude","sketch":"s1","distance":0.25,"draftAngle":"w/2"})",
       R"({"distance":0.25,"draftAngle":"w/2","id":"e1","sketch":"s1","type":"extrude"})"},
      // Every extrude field set: the order is the names', not the record's.
      {R"({"id":"e","type":"extrude","sketch":"s","distance":1,"direction":"symmetric","through":false,"draftAngle":2,"operation":"cut","target":"b"})",
       R"({"direction":"symmetric","distance":1,"draftAngle":2,"id":"e","operation":"cut","sketch":"s","target":"b","through":false,"type":"extrude"})"},
      // A present flag is written as false too.
      {R"({"id":"o","type":"offset_face","faces":{"concave":false},"distance":1,"tangent":false})",
       R"({"distance":1,"faces":{"concave":false},"id":"o","tangent":false,"type":"offset_face"})"},
      {R"({"id":"l","type":"loft","sections":["a","b"],"ruled":false,"startCondition":{"type":"tangent","weight":2}})",
       R"({"id":"l","ruled":false,"sections":["a","b"],"startCondition":{"type":"tangent","weight":2},"type":"loft"})"},
      // Empty selectors and options stay empty objects; lists follow their rule.
      {R"({"id":"f","type":"fillet","edges":{},"radius":1})", R"({"edges":{},"id":"f","radius":1,"type":"fillet"})"},
      {R"({"id":"h","type":"hole","plane":{"base":"XY"},"points":[[1,2]],"counterbore":{}})",
       R"({"counterbore":{},"id":"h","plane":{"base":"XY"},"points":[[1,2]],"type":"hole"})"},
      {R"({"id":"b","type":"boundary","sections":["a"],"guides":[]})", R"({"id":"b","sections":["a"],"type":"boundary"})"},
      {R"({"id":"p","type":"linear_pattern","features":[],"direction":[1,0,0],"count":2,"spacing":1})",
       R"({"count":2,"direction":[1,0,0],"features":[],"id":"p","spacing":1,"type":"linear_pattern"})"},
      {R"({"id":"w","type":"sweep","sketch":"s","path":{}})", R"({"id":"w","path":{},"sketch":"s","type":"sweep"})"},
      // A plane feature writes its plane's members into the feature itself.
      {R"({"id":"p","type":"plane","base":"XY"})", R"({"base":"XY","id":"p","type":"plane"})"},
      {R"({"id":"p","type":"plane","offset":"h","ref":"q"})", R"({"id":"p","offset":"h","ref":"q","type":"plane"})"},
      {R"({"id":"s","type":"sketch","plane":{"base":"XZ"}})", R"({"id":"s","plane":{"base":"XZ"},"type":"sketch"})"},
      {R"({"id":"t","type":"thread","faces":{"ids":[3,1]},"standard":"iso","size":"M6","reverse":false})",
       R"({"faces":{"ids":[3,1]},"id":"t","reverse":false,"size":"M6","standard":"iso","type":"thread"})"},
  };
  for (const Row& row : rows) {
    const Feature f = feature(row.feature);
    const base::json::Value value = f.to_value();
    // The row's text says the same, but stopping here gives a clearer failure than a text
    // mismatch.
    ASSERT_TRUE(value.is_object());
    EXPECT_EQ(text_of(value), row.value) << row.feature;
    // The value reads back to the same feature.
    auto again = read_feature(value);
    ASSERT_TRUE(again.has_value()) << again.error();
    // Members left out of the value must read back as their defaults, or the features would differ
    // here.
    EXPECT_EQ(again.value(), f) << row.feature;
  }
}

// Whole numbers of magnitude below 9e15 become integers, other finite numbers stay floating and
// non-finite ones become null.
TEST(FeatureValues, NumberRule) {
  struct Row {
    double number;
    const char* text;
  };
  // The bound is strict: 9e15 - 1 is held exactly by a double and prints as 8999999999999999,
  // while 9e15 itself fails the comparison and prints with ".0". Minus zero is whole and not less
  // than zero, so it takes the unsigned branch and prints as 0.
  const Row rows[] = {
      {3.0, "3"},
      {-2.0, "-2"},
      {-0.0, "0"},
      {2.5, "2.5"},
      {9e15 - 1, "8999999999999999"},
      {9e15, "9000000000000000.0"},
      {-9e15, "-9000000000000000.0"},
      {1e16, "1e16"},
      {std::nan(""), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
  };
  for (const Row& row : rows) {
    const Expr expr(row.number);
    // Expr::to_value decides by branches of its own, whereas a feature's value comes from its
    // written text, so the two paths have to be checked against each other.
    EXPECT_EQ(text_of(expr.to_value()), row.text) << row.number;
    // A feature field follows the same rule.
    Feature f = feature(R"({"id":"c","type":"cylinder","radius":1,"height":1})");
    // The text names a cylinder, so the pointer is not null. Setting the field in place also
    // allows NaN and infinity, which JSON text cannot express.
    feature_body<Cylinder>(f.kind)->height = expr;
    const base::json::Value value = f.to_value();
    // For NaN and infinity the member is still there and holds null; it is not left out.
    EXPECT_EQ(text_of(*value.as_object().find("height")), row.text) << row.number;
  }
  // An expression in text form is not evaluated; it goes out as a JSON string, quotes included.
  EXPECT_EQ(text_of(Expr("w/2").to_value()), "\"w/2\"");
  const base::json::Value negative = Expr(-5.0).to_value();
  ASSERT_TRUE(negative.is_number());
  // The stored number type matters as well as the text: negative whole numbers are signed, zero
  // and above unsigned.
  EXPECT_TRUE(negative.as_number().is_i64());
  EXPECT_TRUE(Expr(-0.0).to_value().as_number().is_u64());
}

TEST(FeatureValues, SelectorsAndPlanesAlone) {
  // With no field set, nothing is written, and an empty object remains rather than null.
  EXPECT_EQ(text_of(PlaneRef{}.to_value()), "{}");
  EXPECT_EQ(text_of(FaceSelector{}.to_value()), "{}");
  EXPECT_EQ(text_of(EdgeSelector{}.to_value()), "{}");
  PlaneRef plane;
  plane.base = BasePlane::kYZ;
  plane.offset = Expr(4.0);
  EXPECT_EQ(text_of(plane.to_value()), R"({"base":"YZ","offset":4})");
  // The fields are set as all, radius, ids and come out as all, ids, radius. Inside the list the
  // order is kept: 7 stays before 2.
  EdgeSelector edges;
  edges.all = true;
  edges.radius = Expr(1.5);
  edges.ids = std::vector<std::uint32_t>{7, 2};
  EXPECT_EQ(text_of(edges.to_value()), R"({"all":true,"ids":[7,2],"radius":1.5})");
}

// The kind's members are merged into a map that already has entries. "id" survives because the
// header's own id is skipped, "size" is overwritten, "operation" and "type" are added, and the
// name "Block" does not appear because it belongs to the header.
TEST(FeatureValues, KindMembersJoinAnObject) {
  const Feature f = feature(R"({"id":"b1","name":"Block","type":"box","size":[1,2,3],"operation":"new"})");
  base::json::Map into;
  into.insert_or_assign("id", base::json::Value("kept"));
  into.insert_or_assign("size", base::json::Value("replaced"));
  feature_kind_to_value(f.kind, into);
  EXPECT_EQ(text_of(base::json::Value(into)), R"({"id":"kept","operation":"new","size":[1,2,3],"type":"box"})");
}

TEST(SketchValues, EntitiesProfilesConstraintsDimensions) {
  // One sketch covers the written and the omitted form of many members. Text "t" spells out an
  // angle of 0, a spacing of -0.0, the font "sans", the alignment "left" and a false "bold"; text
  // "u" sets other values for most of these.
  const Feature sketch = feature(std::string(R"({"id":"s","type":"sketch","plane":{"base":"XY"},)") +
                                 R"("profiles":[{"kind":"rect","width":1,"height":2.0},{"kind":"path","start":[0,0],"segments":[]},)"
                                 R"({"kind":"circle","center":[1,1],"diameter":"d"}],)"
                                 R"("entities":[{"type":"line","id":"l","start":[0,0],"end":[10.5,2.0],"projected":{"edge":[1,2,3],"body":"b"}},)"
                                 R"({"type":"text","id":"t","at":[0,0],"text":"A","height":5,"angle":0,"spacing":-0.0,"font":"sans","align":"left","bold":false},)"
                                 R"({"type":"text","id":"u","at":[0,0],"text":"B","height":5,"angle":15,"font":"mono","align":"right","italic":true},)"
                                 R"({"type":"circle","id":"c","center":[0,0],"radius":5.0,"construction":false},)"
                                 R"({"type":"circle","id":"k","center":[0,0],"radius":5.5,"construction":true},)"
                                 R"({"type":"spline","id":"f","points":[[0,0],[1,1]],"kind":"fit","closed":false},)"
                                 R"({"type":"spline","id":"g","points":[[0,0],[1,1],[2,0]],"kind":"control","degree":2,"closed":true}],)"
                                 R"("constraints":[{"type":"coincident","refs":["l.start","c.center"]},{"id":"k1","type":"point_on_line","refs":["a","l"]}],)"
                                 R"("dimensions":[{"type":"distance","refs":["l"],"value":3.0},{"id":"d1","type":"radius","refs":["c"],"value":"r","label":[1,2],"reference":true}]})");
  const base::json::Value value = sketch.to_value();
  const base::json::Map& object = value.as_object();
  // The lists keep their own order while the keys inside the objects are sorted. The path's empty
  // "segments" stays, and the height 2.0 becomes 2.
  EXPECT_EQ(text_of(*object.find("profiles")),
            R"([{"height":2,"kind":"rect","width":1},{"kind":"path","segments":[],"start":[0,0]},{"center":[1,1],"diameter":"d","kind":"circle"}])");
  // An id is optional here: the first constraint has none and gets no empty one, unlike a feature.
  EXPECT_EQ(text_of(*object.find("constraints")),
            R"([{"refs":["l.start","c.center"],"type":"coincident"},{"id":"k1","refs":["a","l"],"type":"point_on_line"}])");
  EXPECT_EQ(text_of(*object.find("dimensions")),
            R"([{"refs":["l"],"type":"distance","value":3},{"id":"d1","label":[1,2],"reference":true,"refs":["c"],"type":"radius","value":"r"}])");

  // Sketch is one of the boxed kinds, so the alternative to ask for is DeepBox<Sketch>, and the
  // arrow reaches the record inside it.
  const auto& entities = std::get<DeepBox<Sketch>>(sketch.kind)->entities;
  // The line shows both number forms side by side: its end point writes 2.0 as 2, but the
  // projected edge keeps 1.0, 2.0, 3.0. Text "t" shrinks to five members and spline "f" loses its
  // "fit" kind and false "closed", because they equal the defaults.
  const char* want[] = {
      R"({"end":[10.5,2],"id":"l","projected":{"body":"b","edge":[1.0,2.0,3.0]},"start":[0,0],"type":"line"})",
      R"({"at":[0,0],"height":5,"id":"t","text":"A","type":"text"})",
      R"({"align":"right","angle":15,"at":[0,0],"font":"mono","height":5,"id":"u","italic":true,"text":"B","type":"text"})",
      R"({"center":[0,0],"id":"c","radius":5,"type":"circle"})",
      R"({"center":[0,0],"construction":true,"id":"k","radius":5.5,"type":"circle"})",
      R"({"id":"f","points":[[0,0],[1,1]],"type":"spline"})",
      R"({"closed":true,"degree":2,"id":"g","kind":"control","points":[[0,0],[1,1],[2,0]],"type":"spline"})",
  };
  // Guards the loop below, which uses one index for the entities, the expected texts and the
  // written array.
  ASSERT_EQ(entities.size(), std::size(want));
  const base::json::Value::Array& written = object.find("entities")->as_array();
  for (std::size_t i = 0; i < entities.size(); ++i) {
    EXPECT_EQ(text_of(sketch_entity_to_value(entities[i])), want[i]) << i;
    // An entity converted alone must equal the same entity inside the whole sketch's value, so
    // callers may use either.
    EXPECT_EQ(written[i], sketch_entity_to_value(entities[i])) << i;
  }
  auto again = read_feature(value);
  ASSERT_TRUE(again.has_value()) << again.error();
  // The omitted defaults are filled in again on reading; without that, text "t" or circle "c"
  // would make the sketches differ.
  EXPECT_EQ(again.value(), sketch);
}

}  // namespace
}  // namespace vantorel::core::part
