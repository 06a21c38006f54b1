// Plane references and axes: refusals in each mode, the canonical compact
// text, value equality.
#include "core/part/values/plane_ref.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "core/part/testing/part_test_support.hpp"

namespace vantorel::core::part {
namespace {

using namespace test_support;

TEST(PlaneRef, RefusalsInEachMode) {
  // Reading checks the shape of each member, not whether the members fit together, so a body
  // without a face and a base plane next to a face both read. Coordinates such as "a" are kept as
  // text, so unknown parameter names are no refusal here. A null member reads as absent, but null
  // in place of the whole record is refused. Nine nulls exceed the eight members by one.
  expect_refusals<PlaneRef>({
      {"{}", "ok", "="},
      {"[]", "ok", "="},
      {R"({"base":"XY","face":{},"body":"b0"})", "ok", "="},
      {R"({"body":"b0"})", "ok", "="},
      {"\"XY\"", "invalid type: string \"XY\", expected struct Plane", "="},
      {"null", "invalid type: null, expected struct Plane", "="},
      {R"({"base":"xy"})", "unknown variant `xy`, expected one of `XY`, `XZ`, `YZ`", "="},
      {R"({"base":{"YZ":null}})", "ok", "="},
      {R"({"base":{"YZ":{}}})", "invalid type: map, expected unit", "ok"},
      {R"({"base":3})", "invalid type: integer `3`, expected string or map", "="},
      {R"({"xdir":[1,0,0]})",
       "unknown field `xdir`, expected one of `base`, `face`, `body`, `origin`, `normal`, `xDir`, `ref`, `offset`",
       "="},
      {R"({"body":0})", "invalid type: integer `0`, expected a string", "="},
      {R"({"ref":false})", "invalid type: boolean `false`, expected a string", "="},
      {R"({"face":null})", "ok", "="},
      {R"({"face":"+Z"})", "invalid type: string \"+Z\", expected struct FaceSelector", "="},
      {R"({"face":{"normal":"up"}})", "unknown variant `up`, expected one of `+X`, `-X`, `+Y`, `-Y`, `+Z`, `-Z`",
       "="},
      {R"({"origin":[1,2]})", "invalid length 2, expected an array of length 3", "="},
      {R"({"origin":{"x":1}})", "invalid type: map, expected an array of length 3", "="},
      {R"({"normal":[0,0,1,0]})", "invalid length 4, expected fewer elements in array",
       "invalid length 4, expected 3 elements in sequence"},
      {R"({"normal":["a","b","c"],"offset":"-t"})", "ok", "="},
      {R"({"offset":[]})", "data did not match any variant of untagged enum Expr", "="},
      {R"(["XY"])", "ok", "="},
      {"[null,null,null,null,null,null,null,null,null]", "invalid length 9, expected fewer elements in array",
       "invalid length 9, expected 8 elements in sequence"},
  });
  EXPECT_EQ(text_outcome<PlaneRef>("{\"base\": \"XY\",\n \"xdir\": [1, 0, 0]}"),
            "unknown field `xdir`, expected one of `base`, `face`, `body`, `origin`, `normal`, `xDir`, `ref`, "
            "`offset` at line 2 column 7");
  // The table shows only that the map form is accepted; this checks that it gives the same
  // enumerator as the plain name "YZ".
  EXPECT_EQ(json::from_text<PlaneRef>(R"({"base":{"YZ":null}})").value().base, BasePlane::kYZ);
}

TEST(Axes, RefusalsInEachMode) {
  // Both members are required, and the first one missing in declaration order is named, so {}
  // reports `origin`. For the same reason a short array is refused here, while an empty one reads
  // as an empty plane reference. Only the rows with too many elements are worded differently below
  // a tag.
  expect_refusals<Axis2>({
      {R"({"origin":[0,0],"direction":[0,"1"]})", "ok", "="},
      {"{}", "missing field `origin`", "="},
      {R"({"origin":[0,0]})", "missing field `direction`", "="},
      {R"({"direction":[0,1]})", "missing field `origin`", "="},
      {R"({"origin":[0,0],"direction":[1,0],"axis":1})", "unknown field `axis`, expected `origin` or `direction`",
       "="},
      {R"({"origin":[0,0],"direction":[1,0,0]})", "invalid length 3, expected fewer elements in array",
       "invalid length 3, expected 2 elements in sequence"},
      {R"({"origin":[0],"direction":[1,0]})", "invalid length 1, expected an array of length 2", "="},
      {R"({"origin":5,"direction":[1,0]})", "invalid type: integer `5`, expected an array of length 2", "="},
      {R"([[0,0],[1,0]])", "ok", "="},
      {"[]", "invalid length 0, expected struct Axis2 with 2 elements", "="},
      {"[[0,0]]", "invalid length 1, expected struct Axis2 with 2 elements", "="},
      {"[[0,0],[1,0],[2,2]]", "invalid length 3, expected fewer elements in array",
       "invalid length 3, expected 2 elements in sequence"},
      {"5", "invalid type: integer `5`, expected struct Axis2", "="},
  });
  expect_refusals<Axis3>({
      {R"({"origin":[0,0,0],"direction":[0,0,1]})", "ok", "="},
      {R"({"origin":[0,0],"direction":[0,0,1]})", "invalid length 2, expected an array of length 3", "="},
      {"[[0,0,0]]", "invalid length 1, expected struct Axis3 with 2 elements", "="},
      {R"({"origin":[0,0,0]})", "missing field `direction`", "="},
      {"\"z\"", "invalid type: string \"z\", expected struct Axis3", "="},
  });
}

TEST(PlaneRef, CompactTextIsCanonical) {
  // A set but empty face selector is written as {}, whereas a null `ref` disappears. In the array
  // row the two nulls skip `face` and `body`, so the point lands in the fourth member, `origin`.
  expect_round_trips<PlaneRef>({
      {"{}"},
      {R"({"base":"XZ","offset":-5})"},
      {R"({"face":{"normal":"+Z"},"body":"b0","offset":"t"})"},
      {R"({"face":{}})"},
      {R"({"origin":[0,0,0],"normal":[0,0,1],"xDir":[1,"c",0]})"},
      {R"({"ref":"p1","offset":2.5})"},
      {R"({"offset":1.0,"base":{"XY":null},"ref":null})", R"({"base":"XY","offset":1})"},
      {R"(["YZ",null,null,[0,0,0]])", R"({"base":"YZ","origin":[0,0,0]})"},
  });
  expect_round_trips<Axis2>({
      {R"({"origin":[0,0],"direction":[0,1]})"},
      {R"([[0.0,1.5],[1,"d"]])", R"({"origin":[0,1.5],"direction":[1,"d"]})"},
  });
  // The whole number -1.0 is written as -1, but 1e16 is too large for the integer rule and comes
  // out as 1e+16.
  expect_round_trips<Axis3>({
      {R"({"origin":[0,0,0],"direction":[0,0,1]})"},
      {R"({"direction":[0,0,-1.0],"origin":[1e16,0,0]})", R"({"origin":[1e+16,0,0],"direction":[0,0,-1]})"},
  });
}

TEST(PlaneRef, EqualityComparesEveryField) {
  const PlaneRef base;
  EXPECT_EQ(PlaneRef(base), base);
  // One entry for each of the eight members, each changing just that member. An entry left
  // unchanged would equal `base` and fail the loop below.
  std::vector<PlaneRef> changed(8, base);
  changed[0].base = BasePlane::kXY;
  changed[1].face.emplace();
  // An empty string is set, not absent, so it has to make a difference here and for `ref`.
  changed[2].body = "";
  // The point holds default coordinates only; being present is enough to differ from `base`.
  changed[3].origin.emplace();
  changed[4].normal.emplace();
  changed[5].x_dir.emplace();
  changed[6].ref = "";
  changed[7].offset = 0.0;
  for (const PlaneRef& c : changed) EXPECT_NE(c, base) << to_compact_text(c);
  PlaneRef face = changed[1];
  // Both references now have a face, so the difference lies one level down, in a set but empty id
  // list. It is found only if the comparison goes into the nested selector.
  face.face->ids.emplace();
  EXPECT_NE(face, changed[1]);

  const Axis3 axis{{Expr(0.0), Expr(0.0), Expr(0.0)}, {Expr(0.0), Expr(0.0), Expr(1.0)}};
  EXPECT_EQ(Axis3(axis), axis);
  Axis3 moved = axis;
  // Changing one coordinate of either point must be noticed, whether it turns from a number into
  // text, as here, or into another number, as in `turned`.
  moved.origin[0] = "x";
  EXPECT_NE(moved, axis);
  Axis3 turned = axis;
  turned.direction[2] = -1.0;
  EXPECT_NE(turned, axis);
  const Axis2 flat{{Expr(0.0), Expr(0.0)}, {Expr(1.0), Expr(0.0)}};
  Axis2 other = flat;
  // Negative zero equals zero, as it does for doubles. The compact text writes both as 0, so axes
  // that compare equal here are also written alike.
  other.direction[1] = -0.0;
  EXPECT_EQ(other, flat);
}

}  // namespace
}  // namespace vantorel::core::part
