/*
 * Runs the style operations from JSON texts against small fixture documents and compares the
 * resulting styles, again as JSON, or the refusal. The main test is a table in which each row
 * names a fixture, an operation and the expected outcome, and reads its own document, so rows do
 * not affect each other. Two further tests cover an unknown material and the limits of body ids.
 */
#include <gtest/gtest.h>

#include "base/json/json.hpp"
#include "core/regen/ops/part_ops.hpp"
#include "core/regen/ops/testing/ops_test_support.hpp"

namespace vantorel::core::regen {
namespace {

using testing::apply_text;
using testing::document_from;

constexpr const char* kPlain = R"({"schema":"vantorel.part/1","name":"P"})";

// The document's style members as compact JSON, "{}" when it has none.
std::string styles_text(const part::PartDocument& document) {
  base::json::Map out;
  const base::json::Value whole = part::to_json_value(document);
  for (const char* key : {"material", "appearance", "bodyStyles"})
    if (const auto* v = whole.find(key)) out.insert_or_assign(key, *v);
  return base::json::to_text(base::json::Value(std::move(out)));
}

TEST(StyleOpsTest, EachOperationFromAFixtureToItsStylesOrItsRefusal) {
  struct Row {
    const char* fixture;
    const char* op;
    // A null pointer stands for a refusal whose wording is left open beyond its "error: " start.
    const char* after;  // styles, or "error: ..." with the fixture unchanged
  };
  const char* satin = R"({"schema":"vantorel.part/1","name":"P","appearance":{"finish":"satin"}})";
  // The material is all that b0 holds, so clearing it must remove the body's entry and bodyStyles
  // with it.
  const char* only_material = R"({"schema":"vantorel.part/1","name":"P","bodyStyles":{"b0":{"material":"steel_1018"}}})";
  // Face id 4 is in both ids-only styles, so clearing it must shorten both. The third style
  // selects by surface and has to survive the clearing of ids.
  const char* two_id_styles = R"({"schema":"vantorel.part/1","name":"P","bodyStyles":{"b0":{"faces":[
      {"faces":{"ids":[3,4]},"appearance":{"color":"#ff0000"}},
      {"faces":{"ids":[4,5]},"appearance":{"color":"#00ff00"}},
      {"faces":{"surface":"plane"},"appearance":{"color":"#0000ff"}}]}}})";
  // Three styles of one id each, so that a change to the first shows up as a move to the end of
  // the list.
  const char* three_styles = R"({"schema":"vantorel.part/1","name":"P","bodyStyles":{"b1":{"faces":[
      {"faces":{"ids":[1]},"appearance":{"color":"#ff0000"}},
      {"faces":{"ids":[2]},"appearance":{"color":"#00ff00"}},
      {"faces":{"ids":[3]},"appearance":{"color":"#0000ff"}}]}}})";
  // The rows go from materials through refusals to appearances of the part and then of faces.
  // "Aluminum" must be stored under the library's id aluminium_6061, and "Red" as its canonical
  // #c62828. In the row that gives face 1 a matte finish, the color #ff0000 is kept by the merge
  // and the style ends up behind those of faces 2 and 3.
  const Row rows[] = {
      {kPlain, R"({"op":"set_material","material":"Aluminum"})", R"({"material":"aluminium_6061"})"},
      {kPlain, R"({"op":"set_material","body":"b0","material":{"name":"Oak","density":0.7}})",
       R"({"bodyStyles":{"b0":{"material":{"name":"Oak","density":0.7}}}})"},
      {only_material, R"({"op":"set_material","body":"b0"})", "{}"},
      {R"({"schema":"vantorel.part/1","name":"P","material":"steel_1018"})", R"({"op":"set_material"})", "{}"},
      {kPlain, R"({"op":"set_material","body":"b 0","material":"steel"})",
       R"(error: invalid body id 'b 0' (use the ids from the regeneration report, e.g. "b0"))"},
      {kPlain, R"({"op":"set_material","body":"b 0","material":{"name":"Oak","density":-1}})", nullptr},
      {kPlain, R"({"op":"set_appearance","body":"b-0._x"})", "{}"},
      {kPlain, R"({"op":"set_appearance","body":"bé","appearance":{"color":"red"}})",
       R"(error: invalid body id 'bé' (use the ids from the regeneration report, e.g. "b0"))"},
      {kPlain, R"({"op":"set_appearance","faces":{"ids":[1]},"appearance":{"color":"red"}})",
       "error: face appearance needs `body` (the body id the faces belong to)"},
      {kPlain, R"({"op":"set_appearance","appearance":"red"})",
       R"(error: 'appearance' must be an object, e.g. {"color": "#1e5bd8", "finish": "satin"})"},
      {kPlain, R"({"op":"set_appearance","appearance":{"shine":1}})",
       "error: invalid appearance: unknown field `shine`, expected one of `name`, `color`, `finish`, `metalness`, "
       "`roughness`, `clearcoat`, `clearcoatRoughness`, `opacity`"},
      {satin, R"({"op":"set_appearance","appearance":{"color":"Red"}})",
       R"({"appearance":{"color":"#c62828","finish":"satin"}})"},
      {satin, R"({"op":"set_appearance","appearance":{"color":"Red"},"replace":true})",
       R"({"appearance":{"color":"#c62828"}})"},
      {satin, R"({"op":"set_appearance","appearance":{"finish":null}})", "{}"},
      {satin, R"({"op":"set_appearance","appearance":{"name":"  "},"replace":true})", "{}"},
      {satin, R"({"op":"set_appearance"})", "{}"},
      {two_id_styles, R"({"op":"set_appearance","body":"b0","faces":{"ids":[4]}})",
       R"({"bodyStyles":{"b0":{"faces":[{"faces":{"ids":[3]},"appearance":{"color":"#ff0000"}},)"
       R"({"faces":{"ids":[5]},"appearance":{"color":"#00ff00"}},)"
       R"({"faces":{"surface":"plane"},"appearance":{"color":"#0000ff"}}]}}})"},
      {two_id_styles, R"({"op":"set_appearance","body":"b0","faces":{"ids":[3,4,5]},"clearFaces":false})",
       R"({"bodyStyles":{"b0":{"faces":[{"faces":{"surface":"plane"},"appearance":{"color":"#0000ff"}}]}}})"},
      {three_styles, R"({"op":"set_appearance","body":"b1","faces":{"ids":[1]},"appearance":{"finish":"matte"}})",
       R"({"bodyStyles":{"b1":{"faces":[{"faces":{"ids":[2]},"appearance":{"color":"#00ff00"}},)"
       R"({"faces":{"ids":[3]},"appearance":{"color":"#0000ff"}},)"
       R"({"faces":{"ids":[1]},"appearance":{"color":"#ff0000","finish":"matte"}}]}}})"},
      {three_styles, R"({"op":"set_appearance","body":"b1","faces":{"ids":[9]},"appearance":{"color":"red"},"clearFaces":true})",
       R"({"bodyStyles":{"b1":{"faces":[{"faces":{"ids":[9]},"appearance":{"color":"#c62828"}}]}}})"},
      // A refused merge after clearFaces keeps every face style.
      {three_styles, R"({"op":"set_appearance","body":"b1","faces":{"ids":[9]},"appearance":5,"clearFaces":true})",
       R"(error: 'appearance' must be an object, e.g. {"color": "#1e5bd8", "finish": "satin"})"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.op);
    part::PartDocument document = document_from(row.fixture);
    // A full copy, so that the comparison after a refusal covers the whole document and not only
    // its styles.
    const part::PartDocument before = document;
    const std::string answer = apply_text(document, row.op);
    // An operation that cannot even be read answers "unreadable: ", which matches neither form of
    // refusal, so a mistyped row fails instead of passing as refused.
    if (row.after == nullptr || std::string(row.after).rfind("error: ", 0) == 0) {
      if (row.after != nullptr) {
        EXPECT_EQ(answer, row.after);
      } else {
        EXPECT_EQ(answer.rfind("error: ", 0), 0u) << answer;  // the material check's own sentence
      }
      // This also covers work done before the refusal, as in the row where clearFaces comes with
      // an appearance of 5.
      EXPECT_EQ(document, before);
      continue;
    }
    // apply_text writes "-" when no feature id is returned, as style operations touch no feature.
    EXPECT_EQ(answer, "-");
    // Parsing the expected text and writing it again evens out its spacing, so the rows may be
    // laid out freely.
    EXPECT_EQ(styles_text(document), base::json::to_text(testing::parse_value(row.after)));  // keys in order
  }
}

TEST(StyleOpsTest, UnknownMaterialPassesTheResolversSentence) {
  part::PartDocument document = document_from(kPlain);
  const std::string answer = apply_text(document, R"({"op":"set_material","material":"unobtainium"})");
  // Only the start is fixed, up to the colon after the quoted name; what the resolver adds behind
  // it may change without breaking this test.
  EXPECT_EQ(answer.rfind("error: unknown material 'unobtainium': ", 0), 0u) << answer;
  EXPECT_EQ(document.material, std::nullopt);
}

TEST(StyleOpsTest, BodyIdsAreLettersDigitsAndThreeMarksUpTo64) {
  // Lengths 64 and 65 pin both sides of the limit. The slash lies between '.' and '0' in ASCII, so
  // it would slip through if the digit range began one character too early.
  EXPECT_EQ(validate_body_id("b0"), std::nullopt);
  EXPECT_EQ(validate_body_id(std::string(64, 'b')), std::nullopt);
  EXPECT_NE(validate_body_id(std::string(65, 'b')), std::nullopt);
  EXPECT_NE(validate_body_id(""), std::nullopt);
  EXPECT_NE(validate_body_id("b0/"), std::nullopt);
}

}  // namespace
}  // namespace vantorel::core::regen
