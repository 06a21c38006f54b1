// Reference images: their defaults, the positional forms, every refusal a
// member can give, and the written form that leaves the usual look out.
#include "core/part/styles/reference_image.hpp"

#include <gtest/gtest.h>

#include "core/part/testing/part_test_support.hpp"

namespace vantorel::core::part {
namespace {

using test_support::expect_refusals;
using test_support::expect_round_trips;
using test_support::read_ok;

// Holds just the four required members, with a placement that gives only its width. The defaults
// test reads it and the writer test shows what is added to it.
constexpr const char* kMinimal =
    R"({"id":"","image":{},"plane":{"base":"XY"},"placement":{"width":100}})";

// Covers absence in three settings: members missing from an object, slots missing from the end of
// an array, and nulls for optional members.
TEST(ReferenceTest, AbsentMembersTakeTheirDefaults) {
  const Reference r = read_ok<Reference>(kMinimal);
  EXPECT_EQ(r.id, "");
  EXPECT_EQ(r.name, "");
  EXPECT_EQ(r.image, ReferenceImage{});
  // The extra parentheses keep the commas inside the braces from being taken as separators of
  // macro arguments.
  EXPECT_EQ(r.placement, (Placement{{0.0, 0.0}, 100.0, 0.0}));
  EXPECT_EQ(r.opacity, 1.0);
  EXPECT_TRUE(r.visible);
  EXPECT_EQ(r.mode, ReferenceMode::kBehind);
  EXPECT_FALSE(r.calibration);

  // Five slots reach the placement, the last required member, so the array may end there. The
  // inner array likewise ends after the width and leaves the rotation at 0.
  const Reference positional = read_ok<Reference>(R"(["r1","n",{},{"base":"XY"},[[0,0],120]])");
  EXPECT_EQ(positional.placement, (Placement{{0.0, 0.0}, 120.0, 0.0}));
  EXPECT_EQ(positional.opacity, 1.0);

  // Values are taken as they stand: an opacity of 2 and a calibration whose points coincide at
  // distance 0 are both read. The null dataUrl counts as unset, and the mode uses its object form
  // with a null value.
  const Reference both = read_ok<Reference>(
      R"({"id":"r","image":{"path":"/p.png","dataUrl":null},"plane":{},"placement":{"width":1},)"
      R"("mode":{"depth":null},"opacity":2,"calibration":{"p1":[0,0],"p2":[0,0],"distance":0}})");
  EXPECT_EQ(both.image.path, "/p.png");
  EXPECT_FALSE(both.image.data_url);
  EXPECT_EQ(both.mode, ReferenceMode::kDepth);
  EXPECT_EQ(both.opacity, 2.0);
  // Guards the dereference on the next line, which is undefined for an empty optional.
  ASSERT_TRUE(both.calibration);
  EXPECT_EQ(both.calibration->distance, 0.0);
}

// Members that are present are judged before missing ones are looked for: {"visible":1} is refused
// for its type, although the required id is absent too. That is why most rows can leave out the
// required members and still reach the message they test.
TEST(ReferenceTest, Refusals) {
  // For a short array the reported number is the first required slot that has no value, not the
  // array's length. ["r"] gives 2 because slot 1, the name, has a default and slot 2, the image,
  // has none; an empty placement gives 1 because the origin has a default. For a long array it is
  // the real length, as in the row with ten values. Large numbers are spelled out in full, so
  // 1e300 appears as a 1 with 300 zeros and ".0".
  expect_refusals<Reference>({
      {"null", "invalid type: null, expected struct Reference"},
      {R"("img.png")", "invalid type: string \"img.png\", expected struct Reference"},
      {R"({"name":"n"})", "missing field `id`"},
      {R"({"id":"r","image":{},"plane":{}})", "missing field `placement`"},
      {R"({"Id":"r","calibration":5})",
       "unknown field `Id`, expected one of `id`, `name`, `image`, `plane`, `placement`, "
       "`opacity`, `visible`, "
       "`mode`, `calibration`"},
      {R"({"calibration":5,"visible":1})",
       "invalid type: integer `5`, expected struct Calibration"},
      {R"({"visible":1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"name":null})", "invalid type: null, expected a string"},
      // The found value's spellings.
      {R"({"id":2.5})", "invalid type: floating point `2.5`, expected a string"},
      {R"({"id":1e300})", "invalid type: floating point `1" + std::string(300, '0') + ".0`, expected a string"},
      {R"({"visible":-3})", "invalid type: integer `-3`, expected a boolean"},
      {R"({"visible":"a\"b\n"})", "invalid type: string \"a\\\"b\\n\", expected a boolean"},
      {R"({"visible":[]})", "invalid type: sequence, expected a boolean"},
      {R"({"visible":{}})", "invalid type: map, expected a boolean"},
      {R"({"opacity":"0.5"})", "invalid type: string \"0.5\", expected f64"},
      {R"({"opacity":null})", "invalid type: null, expected f64"},
      {"[]", "invalid length 0, expected struct Reference with 9 elements"},
      {R"(["r"])", "invalid length 2, expected struct Reference with 9 elements"},
      {R"(["r","n"])", "invalid length 2, expected struct Reference with 9 elements"},
      {R"(["r","n",{},{},{"width":1},1,true,"behind",null,0])",
       "invalid length 10, expected fewer elements in array"},
      // image
      {R"({"image":"a.png"})", "invalid type: string \"a.png\", expected struct ReferenceImage"},
      {R"({"image":{"url":"x"}})", "unknown field `url`, expected `path` or `dataUrl`"},
      {R"({"image":{"path":3}})", "invalid type: integer `3`, expected a string"},
      {R"({"image":[null,null,null]})", "invalid length 3, expected fewer elements in array"},
      // placement
      {R"({"placement":{"origin":[0,0]}})", "missing field `width`"},
      {R"({"placement":{"origin":[1],"width":1}})",
       "invalid length 1, expected an array of length 2"},
      {R"({"placement":{"origin":[1,2,3],"width":1}})",
       "invalid length 3, expected fewer elements in array"},
      {R"({"placement":{"origin":null,"width":1}})",
       "invalid type: null, expected an array of length 2"},
      {R"({"placement":{"origin":["a",0],"width":1}})", "invalid type: string \"a\", expected f64"},
      {R"({"placement":{"width":"1"}})", "invalid type: string \"1\", expected f64"},
      {R"({"placement":{"width":1,"rotation":null}})", "invalid type: null, expected f64"},
      {R"({"placement":{"w":1}})",
       "unknown field `w`, expected one of `origin`, `width`, `rotation`"},
      {R"({"placement":[]})", "invalid length 1, expected struct Placement with 3 elements"},
      {R"({"placement":[[0,0]]})", "invalid length 1, expected struct Placement with 3 elements"},
      {R"({"placement":[[0,0],1,0,0]})", "invalid length 4, expected fewer elements in array"},
      {R"({"placement":true})", "invalid type: boolean `true`, expected struct Placement"},
      // calibration
      {R"({"calibration":{"p1":[0,0],"p2":[1,1]}})", "missing field `distance`"},
      {R"({"calibration":{"distance":1}})", "missing field `p1`"},
      {R"({"calibration":{"p1":[0,0],"distance":1}})", "missing field `p2`"},
      {R"({"calibration":{"p1":[0,0],"p2":[1,1],"distance":1,"p3":[0,0]}})",
       "unknown field `p3`, expected one of `p1`, `p2`, `distance`"},
      {R"({"calibration":[[0,0],[1,1]]})",
       "invalid length 2, expected struct Calibration with 3 elements"},
      {R"({"calibration":[]})", "invalid length 0, expected struct Calibration with 3 elements"},
      {R"({"calibration":[[0,0],[1,1],1,2]})",
       "invalid length 4, expected fewer elements in array"},
      // mode
      {R"({"mode":"Behind"})", "unknown variant `Behind`, expected `behind` or `depth`"},
      {R"({"mode":{"depth":true}})", "invalid type: boolean `true`, expected unit"},
      {R"({"mode":{}})", "invalid value: map, expected map with a single key"},
      {R"({"mode":null})", "invalid type: null, expected string or map"},
  });
}

// Pins both sides of the omission rule: the first row has the usual look and loses opacity,
// visible and mode, while the second sets each of them to something else and keeps them all.
TEST(ReferenceTest, WritesTheUsualLookAsAbsentMembers) {
  // The first row gains a name and an origin that its input does not have, since those two are
  // written even at their defaults. In the second, whole numbers gain ".0", so -90 becomes -90.0
  // and the points [3,4] become [3.0,4.0]. The sign of -0.0 is kept, and 1e16 is written as 1e+16.
  expect_round_trips<Reference>({
      {kMinimal,
       R"({"id":"","name":"","image":{},"plane":{"base":"XY"},"placement":{"origin":[0.0,0.0],"width":100.0}})"},
      {R"({"id":"r","name":"n","image":{"path":"/a.png","dataUrl":"data:"},"plane":{},)"
       R"("placement":{"origin":[1.5,-0.0],"width":1e16,"rotation":-90},"opacity":0.5,"visible":false,)"
       R"("mode":"depth","calibration":{"p1":[0,0],"p2":[3,4],"distance":5}})",
       R"({"id":"r","name":"n","image":{"path":"/a.png","dataUrl":"data:"},"plane":{},)"
       R"("placement":{"origin":[1.5,-0.0],"width":1e+16,"rotation":-90.0},"opacity":0.5,"visible":false,)"
       R"("mode":"depth","calibration":{"p1":[0.0,0.0],"p2":[3.0,4.0],"distance":5.0}})"},
  });
}

}  // namespace
}  // namespace vantorel::core::part
