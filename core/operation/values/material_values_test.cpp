/*
 * Checks the exact JSON text of materials, appearances and body styles, the keys under which the
 * add functions place them, and the words for finishes. Text comparisons go through text_of; the
 * last test instead compares value trees, building the members one by one and matching them with
 * those in a whole part document's value.
 */
#include "core/operation/values/material_values.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "base/json/json.hpp"
#include "core/part/part_document.hpp"

namespace vantorel::core::operation {
namespace {

namespace json = base::json;

// Also called with a json::Map, which converts to a Value on the way in.
std::string text_of(const json::Value& v) { return json::to_text(v); }

// Has no id, category or aliases, so the inline case shows those keys left out; with_look starts
// from such a material and adds an id, an alias and a look.
part::Material plain_material() {
  part::Material m;
  m.name = "Mine";
  m.density = 2.0;
  m.yield_strength = 250.0;
  return m;
}

TEST(MaterialValuesTest, MaterialsAppearancesAndStylesWriteOnlyWhatIsSet) {
  part::Appearance red;
  red.color = "red";
  part::Appearance cloudy;
  cloudy.opacity = std::nan("");
  part::Material with_look = plain_material();
  with_look.id = "steel";
  with_look.aliases = {"st"};
  with_look.appearance = red;
  part::BodyStyle faces_only;
  part::FaceStyle face_style;
  // The ids are not in rising order, and the expected text keeps 3 before 1.
  face_style.faces.ids = std::vector<std::uint32_t>{3, 1};
  face_style.appearance = red;
  faces_only.faces = {face_style};

  struct Case {
    const char* what;
    json::Value value;
    const char* text;
  } cases[] = {
      {"library id", to_json_value(part::MaterialSpec(std::string("aluminum-6061"))), R"("aluminum-6061")"},
      {"inline material without id, category or aliases",
       to_json_value(part::MaterialSpec(part::DeepBox<part::Material>(plain_material()))),
       R"({"density":2.0,"name":"Mine","yieldStrength":250.0})"},
      {"inline material with its own look",
       to_json_value(part::MaterialSpec(part::DeepBox<part::Material>(with_look))),
       R"({"aliases":["st"],"appearance":{"color":"red"},"density":2.0,"id":"steel","name":"Mine","yieldStrength":250.0})"},
      {"colour only", to_json_value(red), R"({"color":"red"})"},
      {"nothing set", to_json_value(part::Appearance{}), "{}"},
      {"opacity not a number", to_json_value(cloudy), R"({"opacity":null})"},
      {"face appearances only", to_json_value(faces_only), R"({"faces":[{"appearance":{"color":"red"},"faces":{"ids":[3,1]}}]})"},
      {"empty style", to_json_value(part::BodyStyle{}), "{}"},
  };
  for (const Case& c : cases) EXPECT_EQ(text_of(c.value), c.text) << c.what;
}

TEST(MaterialValuesTest, MembersAreAddedUnderTheirKeysInKeyOrder) {
  part::BodyStyles styles;
  // Styles and members go in out of key order, b1 before b0 and bodyStyles before appearance,
  // while the expected text is sorted. The empty style of b1 still gets its member, as {}.
  styles["b1"] = part::BodyStyle{};
  styles["b0"].material = part::MaterialSpec(std::string("pla"));
  json::Map object;
  add_body_styles_member(object, styles);
  add_finish_member(object, part::Finish::kMatte);
  add_material_member(object, part::MaterialSpec(std::string("abs")));
  part::Appearance look;
  look.metalness = 1.0;
  add_appearance_member(object, look);
  EXPECT_EQ(text_of(object),
            R"({"appearance":{"metalness":1.0},"bodyStyles":{"b0":{"material":"pla"},"b1":{}},)"
            R"("finish":"matte","material":"abs"})");
}

TEST(MaterialValuesTest, FinishWordsFollowTheValueOrder) {
  const char* words[] = {"polished", "brushed", "satin", "matte", "glossy", "textured"};
  // Ties each word to the enumerator's number, 0 for polished up to 5 for textured, so moving a
  // finish within the enum fails here.
  for (unsigned i = 0; i < std::size(words); ++i) EXPECT_EQ(finish_word(static_cast<part::Finish>(i)), words[i]);
}

TEST(MaterialValuesTest, PartDocumentValueCarriesTheSameMembers) {
  part::PartDocument doc;
  doc.schema = "vantorel.part/1";
  doc.name = "p";
  doc.material = part::MaterialSpec(part::DeepBox<part::Material>(plain_material()));
  doc.appearance.emplace().roughness = 0.5;
  // An appearance that is set but empty, a case where the two sides could differ between {} and no
  // member.
  doc.body_styles["b0"].appearance = part::Appearance{};
  const json::Value whole = part::to_json_value(doc);
  json::Map mine;
  add_material_member(mine, *doc.material);
  add_appearance_member(mine, *doc.appearance);
  add_body_styles_member(mine, doc.body_styles);
  for (const char* key : {"material", "appearance", "bodyStyles"}) {
    ASSERT_TRUE(whole.find(key)) << key;
    EXPECT_EQ(*whole.find(key), *mine.find(key)) << key;
  }
}

}  // namespace
}  // namespace vantorel::core::operation
