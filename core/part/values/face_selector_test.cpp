// Face selectors and the shared enumerations: refusals in each mode, the
// canonical compact text, value equality.
#include "core/part/values/face_selector.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "core/part/testing/part_test_support.hpp"

namespace vantorel::core::part {
namespace {

using namespace test_support;

// In each row the second string is the outcome when the input is read from a parsed value and the
// third the outcome below a feature's tag, where "=" repeats the second.
TEST(FaceSelector, RefusalsInEachMode) {
  // The ids rows sit on both sides of the u32 limit: 4294967295 reads, even twice in one list, and
  // 4294967296 is refused as a value, while 1.0 and "1" are refused by type. An array fills the
  // members by position, and trailing ones may be left out because they are optional. Ten nulls
  // are still refused, since the record has nine members and an extra element counts even when it
  // is null.
  expect_refusals<FaceSelector>({
      {"{}", "ok", "="},
      {R"({"concave":null,"radius":null})", "ok", "="},
      {R"({"near":[[1,"w/2","h"]],"ids":[4294967295,4294967295]})", "ok", "="},
      {R"({"face":1})",
       "unknown field `face`, expected one of `near`, `plane`, `normal`, `ids`, `surface`, `radius`, `diameter`, "
       "`concave`, `axis`",
       "="},
      {"\"+Z\"", "invalid type: string \"+Z\", expected struct FaceSelector", "="},
      {"true", "invalid type: boolean `true`, expected struct FaceSelector", "="},
      {R"({"near":5})", "invalid type: integer `5`, expected a sequence", "="},
      {R"({"near":[1,2,3]})", "invalid type: integer `1`, expected an array of length 3", "="},
      {R"({"near":[[1,2]]})", "invalid length 2, expected an array of length 3", "="},
      {R"({"near":[[1,2,3,4]]})", "invalid length 4, expected fewer elements in array",
       "invalid length 4, expected 3 elements in sequence"},
      {R"({"near":[[1,2,null]]})", "data did not match any variant of untagged enum Expr", "="},
      {R"({"ids":[4294967296]})", "invalid value: integer `4294967296`, expected u32", "="},
      {R"({"ids":[-1]})", "invalid value: integer `-1`, expected u32", "="},
      {R"({"ids":[1.0]})", "invalid type: floating point `1.0`, expected u32", "="},
      {R"({"ids":["1"]})", "invalid type: string \"1\", expected u32", "="},
      {R"({"concave":"yes"})", "invalid type: string \"yes\", expected a boolean", "="},
      {R"({"radius":true})", "data did not match any variant of untagged enum Expr", "="},
      {R"({"normal":"+z"})", "unknown variant `+z`, expected one of `+X`, `-X`, `+Y`, `-Y`, `+Z`, `-Z`", "="},
      {R"({"normal":{"+Z":null}})", "ok", "="},
      // An empty object stands for null only below a feature's tag.
      {R"({"normal":{"+Z":{}}})", "invalid type: map, expected unit", "ok"},
      {R"({"normal":{"+Z":1}})", "invalid type: integer `1`, expected unit", "="},
      {R"({"normal":{}})", "invalid value: map, expected map with a single key", "="},
      {R"({"normal":{"+Z":null,"-Z":null}})", "invalid value: map, expected map with a single key", "="},
      {R"({"normal":5})", "invalid type: integer `5`, expected string or map", "="},
      {R"({"normal":["+Z"]})", "invalid type: sequence, expected string or map", "="},
      {R"({"plane":"top"})",
       "unknown variant `top`, expected one of `max_x`, `min_x`, `max_y`, `min_y`, `max_z`, `min_z`", "="},
      {R"({"surface":"disc"})",
       "unknown variant `disc`, expected one of `plane`, `cylinder`, `cone`, `sphere`, `torus`, `freeform`", "="},
      {R"({"axis":"x"})", "unknown variant `x`, expected one of `X`, `Y`, `Z`", "="},
      // Key order: "surface" sorts before "zeta".
      {R"({"zeta":1,"surface":"disc"})",
       "unknown variant `disc`, expected one of `plane`, `cylinder`, `cone`, `sphere`, `torus`, `freeform`", "="},
      {R"([null,"max_z"])", "ok", "="},
      {"[null,null,null,null,null,null,null,null,null,null]", "invalid length 10, expected fewer elements in array",
       "invalid length 10, expected 9 elements in sequence"},
  });
  // Text is read in the order it is written, so the unknown key stops the read before "disc" is
  // seen. A parsed value hands its members over in key order, which is why the same input is
  // refused for its surface in the table above. Column 7 is the closing quote of the key.
  EXPECT_EQ(text_outcome<FaceSelector>(R"({"zeta":1,"surface":"disc"})"),
            "unknown field `zeta`, expected one of `near`, `plane`, `normal`, `ids`, `surface`, `radius`, "
            "`diameter`, `concave`, `axis` at line 1 column 7");
  // Only the text reader can see a repeated key. The first "normal" ends at column 9 and the
  // second at column 23, where the refusal points.
  EXPECT_EQ(text_outcome<FaceSelector>(R"({"normal":"+X","normal":"-Z"})"),
            "duplicate field `normal` at line 1 column 23");
  // Parsing into a value first keeps one member per key, the last one written, so the record
  // reader meets no duplicate and "-Z" wins without a refusal.
  const FaceSelector last = json::from_value<FaceSelector>(json::parse(R"({"normal":"+X","normal":"-Z"})").value())
                                .value();
  EXPECT_EQ(last.normal, AxisDirection::kNegZ);
  // The table only shows that this array reads; here the second element is seen to land in the
  // second member, with the null before it leaving `near` absent.
  EXPECT_EQ(json::from_value<FaceSelector>(json::parse(R"([null,"max_z"])").value()).value().plane,
            BoundsFilter::kMaxZ);
}

TEST(SharedEnumerations, NamesInDeclarationOrder) {
  // A variant is written as its bare name or as a map with that name as the single key and null as
  // its content. Names are matched by case, so "Cut" is refused. A null is refused here because
  // the enumeration itself is read, not an optional member that could be absent.
  expect_refusals<BodyOperation>({
      {"\"cut\"", "ok", "="},
      {R"({"cut":null})", "ok", "="},
      {R"({"cut":{}})", "invalid type: map, expected unit", "ok"},
      {"\"Cut\"", "unknown variant `Cut`, expected one of `new`, `add`, `cut`, `intersect`", "="},
      {R"(["cut"])", "invalid type: sequence, expected string or map", "="},
      {"null", "invalid type: null, expected string or map", "="},
  });
  expect_refusals<ExtrudeDirection>(
      {{"\"up\"", "unknown variant `up`, expected one of `normal`, `reverse`, `symmetric`", "="}});
  // With two names to offer, the refusal joins them with "or"; with three or more it lists them
  // after "one of".
  expect_refusals<HoleStandard>({{"\"din\"", "unknown variant `din`, expected `iso` or `ansi`", "="}});
  expect_refusals<BasePlane>({{"\"xy\"", "unknown variant `xy`, expected one of `XY`, `XZ`, `YZ`", "="}});

  // The enumerators are spelled out one by one, so this ties each of them to its text. A name
  // moved to another enumerator would change the output.
  EXPECT_EQ(to_compact_text(std::vector<BodyOperation>{BodyOperation::kNew, BodyOperation::kAdd, BodyOperation::kCut,
                                                       BodyOperation::kIntersect}),
            R"(["new","add","cut","intersect"])");
  EXPECT_EQ(to_compact_text(std::vector<ExtrudeDirection>{ExtrudeDirection::kNormal, ExtrudeDirection::kReverse,
                                                          ExtrudeDirection::kSymmetric}),
            R"(["normal","reverse","symmetric"])");
  EXPECT_EQ(to_compact_text(std::vector<HoleStandard>{HoleStandard::kIso, HoleStandard::kAnsi}), R"(["iso","ansi"])");
  EXPECT_EQ(to_compact_text(std::vector<AxisName>{AxisName::kX, AxisName::kY, AxisName::kZ}), R"(["X","Y","Z"])");
  EXPECT_EQ(to_compact_text(std::vector<BasePlane>{BasePlane::kXY, BasePlane::kXZ, BasePlane::kYZ}),
            R"(["XY","XZ","YZ"])");
  // Every name reads back to the value it was written from.
  for (const char* text : {R"(["+X","-X","+Y","-Y","+Z","-Z"])"}) {
    EXPECT_EQ(to_compact_text(json::from_text<std::vector<AxisDirection>>(text).value()), text);
  }
  for (const char* text : {R"(["max_x","min_x","max_y","min_y","max_z","min_z"])"}) {
    EXPECT_EQ(to_compact_text(json::from_text<std::vector<BoundsFilter>>(text).value()), text);
  }
  for (const char* text : {R"(["plane","cylinder","cone","sphere","torus","freeform"])"}) {
    EXPECT_EQ(to_compact_text(json::from_text<std::vector<SurfaceKind>>(text).value()), text);
  }
  // The loops above compare text with text, so they would still pass if two names were swapped for
  // both reading and writing. These checks tie one name of each of the three enumerations to its
  // enumerator.
  EXPECT_EQ(json::from_text<AxisDirection>("\"-Y\"").value(), AxisDirection::kNegY);
  EXPECT_EQ(json::from_text<BoundsFilter>("\"min_y\"").value(), BoundsFilter::kMinY);
  EXPECT_EQ(json::from_text<SurfaceKind>("\"torus\"").value(), SurfaceKind::kTorus);
}

// A row with one string is already canonical; otherwise the second string is the text expected
// back. In the row with `axis` first, `near` moves ahead by declaration order, 0.0 and -0.0 both
// become 0, and 1e16 keeps an exponent because it lies above the 9e15 limit of the integer rule.
// Repeated ids are kept in their order.
TEST(FaceSelector, CompactTextIsCanonical) {
  expect_round_trips<FaceSelector>({
      {"{}"},
      {R"({"near":[]})"},
      {R"({"near":[[1,"w/2",0]],"plane":"max_z","normal":"-X","ids":[3,3,4294967295],"surface":"cylinder",)"
       R"("radius":2.5,"diameter":"d","concave":false,"axis":"Z"})"},
      {R"({"normal":{"+Z":null}})", R"({"normal":"+Z"})"},
      {R"({"concave":null,"radius":null,"ids":null})", "{}"},
      {R"({"axis":"X","near":[[0.0,-0.0,1e16]]})", R"({"near":[[0,0,1e+16]],"axis":"X"})"},
      {R"([null,"max_z",null,[]])", R"({"plane":"max_z","ids":[]})"},
  });
}

TEST(FaceSelector, EqualityComparesEveryField) {
  const FaceSelector base;
  EXPECT_EQ(FaceSelector(base), base);
  // The size has to match the indices set below: an entry left unchanged would equal `base` and
  // fail the loop. A new member needs one more entry.
  std::vector<FaceSelector> changed(10, base);
  changed[0].near.emplace();  // set but empty is not absent
  changed[1].plane = BoundsFilter::kMaxX;
  changed[2].normal = AxisDirection::kPosX;
  changed[3].ids.emplace();
  changed[4].surface = SurfaceKind::kPlane;
  // A radius of zero, like `concave` set to false, is a value and must not compare equal to an
  // absent member.
  changed[5].radius = 0.0;
  changed[6].diameter = 0.0;
  changed[7].concave = false;
  changed[8].axis = AxisName::kX;
  changed[9].near = std::vector<ExprPoint3>{{Expr(0.0), Expr(0.0), Expr("0")}};
  for (const FaceSelector& c : changed) EXPECT_NE(c, base) << to_compact_text(c);
  FaceSelector point = changed[9];
  // The last coordinate was the text "0" and becomes the number 0.0. The two stay unequal, because
  // an Expr is compared as it is held, not by what its text would evaluate to.
  point.near->front()[2] = 0.0;
  EXPECT_NE(point, changed[9]);
  // The loop compares set members with absent ones only; this compares two set flags that differ
  // in value.
  EXPECT_NE(changed[7], [] {
    FaceSelector s;
    s.concave = true;
    return s;
  }());
}

}  // namespace
}  // namespace vantorel::core::part
