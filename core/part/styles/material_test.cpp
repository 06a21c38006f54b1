// Materials, looks and body styles: the forms each record reads from, the
// one sentence a MaterialSpec gives whatever went wrong inside it, and the
// written forms with their omissions.
#include "core/part/styles/material.hpp"

#include <gtest/gtest.h>

#include "core/part/testing/part_test_support.hpp"

namespace vantorel::core::part {
namespace {

using test_support::expect_refusals;
using test_support::expect_round_trips;
using test_support::read_ok;
using test_support::value_outcome;

// A failed read of an inline material loses its inner reason, so every refusal of a MaterialSpec
// below expects this same text.
constexpr const char* kNotAMaterial =
    "data did not match any variant of untagged enum MaterialSpec";

// An array may stop early when the members after its end are optional, so even [] is a full
// Appearance.
TEST(AppearanceTest, ReadsObjectAndArrayForms) {
  EXPECT_EQ(read_ok<Appearance>("{}"), Appearance{});
  EXPECT_EQ(read_ok<Appearance>("[]"), Appearance{});
  Appearance a = read_ok<Appearance>(R"(["Anodised blue","#2a5db0","satin",0.8])");
  EXPECT_EQ(a.name, "Anodised blue");
  EXPECT_EQ(a.color, "#2a5db0");
  EXPECT_EQ(a.finish, Finish::kSatin);
  EXPECT_EQ(a.metalness, 0.8);
  // Each optional is tested for being set, not for its value: a roughness of 0.0 would count as
  // set and fail this check.
  EXPECT_FALSE(a.roughness || a.clearcoat || a.clearcoat_roughness || a.opacity);
  // An integer is accepted where a double is held, and null leaves an optional member unset
  // without a refusal.
  EXPECT_EQ(read_ok<Appearance>(R"({"metalness":1,"opacity":null})").metalness, 1.0);
  // A name without data may also be given as an object with that one key and null as its value;
  // both spellings must give the same Finish.
  EXPECT_EQ(read_ok<Appearance>(R"({"finish":{"matte":null}})"),
            read_ok<Appearance>(R"({"finish":"matte"})"));
}

TEST(AppearanceTest, RefusalsNameTheFirstFailingMemberInKeyOrder) {
  // Members are judged in sorted key order, not in the order written: with a bad "roughness"
  // followed by a bad "color", the colour is reported. Nine nulls are refused for the length
  // alone, as there are eight members and each would accept null. The object form of a finish
  // needs exactly one key, so both {} and two keys are refused.
  expect_refusals<Appearance>({
      {"null", "invalid type: null, expected struct Appearance"},
      {R"("red")", "invalid type: string \"red\", expected struct Appearance"},
      {"[null,null,null,null,null,null,null,null,null]",
       "invalid length 9, expected fewer elements in array"},
      {R"({"colour":"red"})",
       "unknown field `colour`, expected one of `name`, `color`, `finish`, `metalness`, "
       "`roughness`, `clearcoat`, "
       "`clearcoatRoughness`, `opacity`"},
      {R"({"roughness":"x","color":5})", "invalid type: integer `5`, expected a string"},
      {R"({"metalness":"1"})", "invalid type: string \"1\", expected f64"},
      {R"({"finish":"Matte"})",
       "unknown variant `Matte`, expected one of `polished`, `brushed`, `satin`, `matte`, "
       "`glossy`, `textured`"},
      {R"({"finish":{"matte":1}})", "invalid type: integer `1`, expected unit"},
      {R"({"finish":{}})", "invalid value: map, expected map with a single key"},
      {R"({"finish":{"matte":null,"satin":null}})",
       "invalid value: map, expected map with a single key"},
      {R"({"finish":3})", "invalid type: integer `3`, expected string or map"},
  });
}

TEST(MaterialSpecTest, AStringIsATextAndAnythingElseMustBeAWholeMaterial) {
  EXPECT_EQ(read_ok<MaterialSpec>(R"("aluminium_6061")"),
            MaterialSpec(std::string("aluminium_6061")));
  EXPECT_EQ(read_ok<MaterialSpec>(R"("")"), MaterialSpec(std::string()));

  // Name and density are the two required members, so this is the smallest inline material.
  const MaterialSpec foam = read_ok<MaterialSpec>(R"({"name":"PU foam","density":0.05})");
  // Stops the test if the text alternative was chosen, because std::get<1> would then throw.
  ASSERT_EQ(foam.index(), 1u);
  Material expected;
  expected.name = "PU foam";
  expected.density = 0.05;
  EXPECT_EQ(*std::get<1>(foam), expected);

  // The array can end at its fifth slot, density, since that is the last required member. The null
  // in the third slot leaves the category unset.
  const MaterialSpec positional = read_ok<MaterialSpec>(R"(["steel","Steel",null,[],7.85])");
  ASSERT_EQ(positional.index(), 1u);
  EXPECT_EQ(std::get<1>(positional)->density, 7.85);

  // Most rows break one rule of Material: a missing member, an unknown key, a null where none is
  // allowed, a bad value nested in the appearance, or an array that is too short or has eleven
  // values for ten members. None of these reasons shows in the message.
  expect_refusals<MaterialSpec>({
      {R"({"name":"x"})", kNotAMaterial},
      {R"({"density":1})", kNotAMaterial},
      {R"({"name":"x","density":1,"colour":"red"})", kNotAMaterial},
      {R"({"name":"x","density":1,"aliases":null})", kNotAMaterial},
      {R"({"name":"x","density":1,"id":null})", kNotAMaterial},
      {R"({"name":"x","density":1,"appearance":{"finish":"shiny"}})", kNotAMaterial},
      {R"(["steel","Steel"])", kNotAMaterial},
      {R"(["i","n",null,[],1,null,null,null,null,null,null])", kNotAMaterial},
      {"5", kNotAMaterial},
      {"true", kNotAMaterial},
  });
}

// Variants that hold different alternatives are unequal whatever their contents, so the text
// "steel" never equals a material whose id is "steel".
TEST(MaterialSpecTest, AnIdIsNotTheInlineMaterialOfThatId) {
  Material m;
  m.id = "steel";
  EXPECT_NE(MaterialSpec(std::string("steel")), MaterialSpec(DeepBox<Material>(m)));
  // Copies are deep: changing the copy leaves the original.
  MaterialSpec original{DeepBox<Material>(m)};
  MaterialSpec copy = original;
  // The change goes through the copy's own heap object. If the two boxes shared one Material, the
  // original's density would become 2.0 as well.
  std::get<1>(copy)->density = 2.0;
  EXPECT_EQ(std::get<1>(original)->density, 0.0);
  // Boxes compare by content, so the two differ because of 2.0 against 0.0 and not because they
  // hold different pointers.
  EXPECT_NE(copy, original);
}

TEST(BodyStyleTest, ReadsDefaultsAndRefusesNullLists) {
  EXPECT_EQ(read_ok<BodyStyle>("{}"), BodyStyle{});
  EXPECT_EQ(read_ok<BodyStyle>(R"({"appearance":null,"material":null})"), BodyStyle{});
  // {} is enough for both members of a face entry, but neither may be left out.
  const BodyStyle s =
      read_ok<BodyStyle>(R"({"faces":[{"faces":{},"appearance":{}}],"material":"abs"})");
  EXPECT_EQ(s.faces.size(), 1u);
  // Comparing the optional with a plain value also checks that it is set, since an empty optional
  // equals no value.
  EXPECT_EQ(s.material, MaterialSpec(std::string("abs")));
  // The refusal of a bad material comes through the body style unchanged, with no prefix naming
  // the member.
  expect_refusals<BodyStyle>({
      {R"({"faces":null})", "invalid type: null, expected a sequence"},
      {R"({"color":"red"})",
       "unknown field `color`, expected one of `material`, `appearance`, `faces`"},
      {"[null,null,[],1]", "invalid length 4, expected fewer elements in array"},
      {"7", "invalid type: integer `7`, expected struct BodyStyle"},
      {R"({"material":3})", kNotAMaterial},
  });
}

TEST(FaceStyleTest, BothMembersAreRequiredAndAppearanceRefusesNull) {
  // Missing members are reported in declaration order, so {} names faces first. An array that is
  // too short gets a length message in place of a missing-field one. With two known names the text
  // joins them by "or"; longer lists use "one of".
  expect_refusals<FaceStyle>({
      {"{}", "missing field `faces`"},
      {R"({"faces":{}})", "missing field `appearance`"},
      {R"({"faces":{},"appearance":null})", "invalid type: null, expected struct Appearance"},
      {"[]", "invalid length 0, expected struct FaceStyle with 2 elements"},
      {"[{}]", "invalid length 1, expected struct FaceStyle with 2 elements"},
      {"[{},{},1]", "invalid length 3, expected fewer elements in array"},
      {R"({"face":{}})", "unknown field `face`, expected `faces` or `appearance`"},
      {"null", "invalid type: null, expected struct FaceStyle"},
  });
  // Object and array forms mix freely across levels: the outer array holds an object for the faces
  // and an empty array for the look.
  EXPECT_EQ(value_outcome<FaceStyle>("[{},[]]"), "ok");
}

TEST(StylesWriterTest, WritesSetMembersInDeclarationOrderWithPlainNumbers) {
  // The second row shows the input order being replaced by the declaration order, the object form
  // of the finish turning into its plain name, and 1 turning into 1.0. The third fixes the number
  // spelling: 0.00001 stays decimal, while 1e-6 keeps its exponent and 1e16 gains a plus sign.
  expect_round_trips<Appearance>({
      {"{}"},
      {R"({"opacity":0.5,"name":"A","finish":{"satin":null},"metalness":1})",
       R"({"name":"A","finish":"satin","metalness":1.0,"opacity":0.5})"},
      {R"({"clearcoat":0.00001,"clearcoatRoughness":1e-6,"roughness":1e16})",
       R"({"roughness":1e+16,"clearcoat":0.00001,"clearcoatRoughness":1e-6})"},
  });
  // In the array row, 200 is in the sixth slot and so becomes youngsModulus 200.0, and the object
  // in the tenth becomes the appearance. The nulls between them leave no trace in the output.
  expect_round_trips<MaterialSpec>({
      {R"("aluminium_6061")"},
      {R"({"id":"","name":"PU foam","density":0.05})", R"({"name":"PU foam","density":0.05})"},
      {R"(["steel","Steel",null,["st"],7.85,200,null,null,null,{"color":"#888"}])",
       R"({"id":"steel","name":"Steel","aliases":["st"],"density":7.85,"youngsModulus":200.0,)"
       R"("appearance":{"color":"#888"}})"},
  });
  // An empty faces list and a null material vanish, but inside a face entry the two empty objects
  // are kept, because FaceStyle writes both members regardless of content.
  expect_round_trips<BodyStyle>({
      {"{}"},
      {R"({"faces":[],"material":null})", "{}"},
      {R"({"material":"abs","appearance":{"color":"red"},"faces":[{"faces":{},"appearance":{}}]})"},
  });
}

}  // namespace
}  // namespace vantorel::core::part
