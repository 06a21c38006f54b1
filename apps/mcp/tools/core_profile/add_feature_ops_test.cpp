/*
 * Feeds JSON text through the two rewriting functions and compares the serialised result with the
 * expected text. Serialising writes keys in sorted order, so the expected strings are sorted even
 * where the input is not. Each table row is one input shape, and rows that must stay unchanged
 * count as much as those that are rewritten.
 */
#include "apps/mcp/tools/core_profile/add_feature_ops.hpp"

#include <gtest/gtest.h>

#include "base/json/json.hpp"

namespace vantorel::apps::mcp::tools {
namespace {

namespace json = base::json;

// For literals in this file only: value() expects the text to parse.
json::Value parsed(std::string_view text) { return json::parse(text).value(); }

TEST(ExpandHolePattern, AliasesAndSymmetricPatterns) {
  struct Case {
    std::string_view feature;
    std::string_view expected;
  };
  // The j delimiter is needed because the expected text contains a closing parenthesis followed by
  // a quote, which would end a plain raw string. Negated numbers become doubles while the others
  // keep their form, so x 20 gives both -20.0 and 20, and x 0 gives -0.0. A null coordinate is
  // copied unchanged, and a pattern without y is left alone.
  const Case cases[] = {
      {R"j({"type":"hole","symmetric":{"x":"width/2-margin","y":"depth/2-margin"}})j",
       R"j({"points":[["-(width/2-margin)","-(depth/2-margin)"],["width/2-margin","-(depth/2-margin)"],)j"
       R"j(["width/2-margin","depth/2-margin"],["-(width/2-margin)","depth/2-margin"]],"type":"hole"})j"},
      {R"({"type":"hole","symmetric":{"x":20,"y":15}})",
       R"({"points":[[-20.0,-15.0],[20,-15.0],[20,15],[-20.0,15]],"type":"hole"})"},
      {R"({"points":[[1,2]],"symmetric":{"x":20,"y":15}})", R"({"points":[[1,2]],"symmetric":{"x":20,"y":15}})"},
      {R"({"symmetric":{"x":20}})", R"({"symmetric":{"x":20}})"},
      {R"({"holes":[[1,2]],"centers":[[3,4]]})", R"({"centers":[[3,4]],"points":[[1,2]]})"},
      {R"({"positions":[[0,0]],"symmetric":{"x":1,"y":1}})", R"({"points":[[0,0]],"symmetric":{"x":1,"y":1}})"},
      {R"({"symmetric":{"x":0,"y":null}})", R"({"points":[[-0.0,null],[0,null],[0,null],[-0.0,null]]})"},
  };
  for (const Case& c : cases) {
    json::Value feature = parsed(c.feature);
    expand_hole_pattern(feature.as_object());
    EXPECT_EQ(json::to_text(feature), c.expected) << c.feature;
  }
}

// Covers the move into the feature and the removal of add together, since both happen in one pass
// and body_exists carries over from one operation to the next.
TEST(NormalizeAddFeatureOps, MovesMembersInAndDropsAddOnlyOnTheFirstSolidOfABodylessPart) {
  struct Case {
    std::string_view ops;
    bool body_exists;
    std::string_view expected;
  };
  // In the sketch row the sketch does not count as a solid, so the first extrude loses its add and
  // the second keeps it. In the box row the cut already counts as the first solid, so the add
  // after it stays. Where the feature is a string or missing, the misplaced members vanish. Other
  // operations and the bare number 7 pass through.
  const Case cases[] = {
      {R"([{"op":"add_feature","operation":"cut","target":"b1","feature":{"type":"extrude"}}])", true,
       R"([{"feature":{"operation":"cut","target":"b1","type":"extrude"},"op":"add_feature"}])"},
      {R"([{"op":"add_feature","operation":"cut","feature":{"type":"extrude","operation":"add"}}])", true,
       R"([{"feature":{"operation":"add","type":"extrude"},"op":"add_feature"}])"},
      {R"([{"op":"add_feature","operation":"cut","feature":"e1"},{"op":"add_feature","target":"x"}])", true,
       R"([{"feature":"e1","op":"add_feature"},{"op":"add_feature"}])"},
      {R"([{"op":"add_feature","feature":{"type":"sketch"}},)"
       R"({"op":"add_feature","feature":{"type":"extrude","operation":"add"}},)"
       R"({"op":"add_feature","feature":{"type":"extrude","operation":"add"}}])",
       false,
       R"([{"feature":{"type":"sketch"},"op":"add_feature"},{"feature":{"type":"extrude"},"op":"add_feature"},)"
       R"({"feature":{"operation":"add","type":"extrude"},"op":"add_feature"}])"},
      {R"([{"op":"add_feature","feature":{"type":"box","operation":"cut"}},)"
       R"({"op":"add_feature","feature":{"type":"box","operation":"add"}}])",
       false,
       R"([{"feature":{"operation":"cut","type":"box"},"op":"add_feature"},)"
       R"({"feature":{"operation":"add","type":"box"},"op":"add_feature"}])"},
      {R"([{"op":"set_parameter","operation":"add","target":"t"},7,{"op":"update_feature","operation":"cut"}])", false,
       R"([{"op":"set_parameter","operation":"add","target":"t"},7,{"op":"update_feature","operation":"cut"}])"},
      {R"([{"op":"add_feature","feature":{"type":"hole","centers":[[1,1]]}}])", true,
       R"([{"feature":{"points":[[1,1]],"type":"hole"},"op":"add_feature"}])"},
  };
  for (const Case& c : cases) {
    json::Value ops = parsed(c.ops);
    // The list is changed in place, so the second pass below works on the output of this one, not
    // on the original text.
    normalize_add_feature_ops(ops.as_array(), c.body_exists);
    EXPECT_EQ(json::to_text(ops), c.expected) << c.ops;
    // A second pass with the body present changes nothing more.
    normalize_add_feature_ops(ops.as_array(), true);
    // Compared with the same expected text, so a rewrite that fired again on its own output, such
    // as a second expansion of points, would show here.
    EXPECT_EQ(json::to_text(ops), c.expected) << c.ops;
  }
}

}  // namespace
}  // namespace vantorel::apps::mcp::tools
