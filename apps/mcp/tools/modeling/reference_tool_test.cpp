/*
 * Checks the manual's answers in two stages: the text builder on small made-up texts, whose index
 * rows can be worked out by hand, then the tool through the harness with the built-in texts. The
 * second stage takes its expected index from the same builder, so it covers how arguments pick an
 * answer and how bad ones are refused, not the arithmetic.
 */
#include "apps/mcp/tools/modeling/reference_tool.hpp"

#include <gtest/gtest.h>

#include "apps/mcp/reference/topics.hpp"
#include "apps/mcp/tools/modeling/testing/tool_test_harness.hpp"

namespace vantorel::apps::mcp::tools {
namespace {

using testing::ToolHarness;

TEST(ModelingReference, IndexArithmeticFollowsTheTextsItIsGiven) {
  // The second marker has two spaces before its close and must still give the name `odd`. That
  // name has no description, so its contents cell stays empty.
  const std::string modeling = "<!-- topic: overview -->\r\n" + std::string(1000, 'x') + "\r\n\r\n<!-- topic: odd  -->\r\n" +
                               std::string(5000, 'y') + "\r\n";
  const std::string drawings(2048, 'd'), assemblies(300, 'a'), materials(1280, 'm');
  // ReferenceTexts holds views, so the strings above must outlive it.
  const ReferenceTexts texts{modeling, assemblies, drawings, materials};
  // KB is bytes / 1024 and tokens are bytes / 4, without markers and surrounding line ends: 5000
  // bytes give 4.9 KB and 1250 tokens. 1280 bytes are 1.25 KB, a tie shown as 1.2. The full text's
  // roughly 1500 tokens show as 1k, cut down rather than rounded.
  EXPECT_EQ(modeling_reference_text(std::nullopt, texts),
            "Vantorel modeling reference: topic index. Call modeling_reference with one `topic` at a time (topics run "
            "from about 50 to 1.2k tokens); start with `overview`, `operations` and the topics for what you are about "
            "to build.\n\n| topic | size | ~tokens | contents |\n|---|---|---|---|\n"
            "| overview | 1.0 KB | 250 | document model, units, ids, bodies, boolean operations |\n"
            "| odd | 4.9 KB | 1250 |  |\n"
            "| drawings | 2.0 KB | 512 | 2D drawings of parts |\n"
            "| assemblies | 0.3 KB | 75 | components, mates, solving, BOM, interference |\n"
            "| materials | 1.2 KB | 320 | materials, appearances, renders |\n"
            "\nTopic `full` returns every part-modeling topic in one text: 6 KB, about 1k tokens. Use it only if you "
            "need everything.");
  // The closing list leaves out the topic just read.
  EXPECT_EQ(modeling_reference_text(ReferenceTopic::kOverview, texts),
            std::string(1000, 'x') +
                "\n\n(Other topics: odd, drawings, materials. Call modeling_reference with topic \"all\" for the topic "
                "index.)");
  // A drawings answer loses its last line end and gets no list of other topics.
  EXPECT_EQ(modeling_reference_text(ReferenceTopic::kDrawings, ReferenceTexts{modeling, "", "Draw\r\n", ""}), "Draw");
  // A marker that never closes yields no topics.
  const ReferenceTexts broken{"<!-- topic: overview\r\nbody", assemblies, drawings, materials};
  EXPECT_NE(modeling_reference_text(std::nullopt, broken).find("|---|---|---|---|\n| drawings |"), std::string::npos);
  // An absent topic still gets the list, so the client can choose again.
  EXPECT_TRUE(modeling_reference_text(ReferenceTopic::kHoles, broken).starts_with("(topic not found)\n\n(Other topics: drawings, materials."));
}

TEST(ModelingReference, ToolAnswersByTopicAndRefusesUnknownNames) {
  ToolHarness h;
  const std::string index = modeling_reference_text(std::nullopt);
  // No topic, a null topic and `all` must give the same index.
  for (std::string_view args : {"{}", R"({"topic": null})", R"({"topic": "all"})"}) {
    EXPECT_EQ(h.call(&modeling_reference_tool, args).text, index) << args;
  }
  EXPECT_EQ(h.call(&modeling_reference_tool, R"({"topic": "full"})").text, *reference::read_reference_resource("vantorel://reference/modeling"));
  // A map with one key and a null value names a topic just as a string does, and the unknown
  // member `x` is ignored.
  const auto holes = h.call(&modeling_reference_tool, R"({"topic": {"holes": null}, "x": 1})");
  EXPECT_TRUE(holes.text.ends_with(
      "\n\n(Other topics: overview, operations, expressions, sketch, constraints, features, selectors, examples, "
      "references, design_check, imported, sketch_tools, surface_analysis, drawings, materials. Call "
      "modeling_reference with topic \"all\" for the topic index.)"))
      << holes.text.substr(holes.text.size() - 200);
  EXPECT_TRUE(h.call(&modeling_reference_tool, R"({"topic": "assemblies"})")
                  .text.ends_with("\n\n(Part modeling topics: overview, operations, expressions, sketch, constraints, "
                                  "features, selectors, examples.)"));
  EXPECT_FALSE(h.call(&modeling_reference_tool, R"({"topic": "materials"})").text.ends_with("\r\n"));
  // Topic names are case-sensitive, and the refusal lists the accepted ones.
  const auto wrong = h.call(&modeling_reference_tool, R"({"topic": "Holes"})");
  ASSERT_TRUE(wrong.refusal);
  EXPECT_NE(wrong.refusal->find("unknown variant `Holes`, expected one of `all`, `full`, `overview`"), std::string::npos)
      << *wrong.refusal;
  EXPECT_NE(wrong.refusal->find("`surface_analysis`"), std::string::npos);
  // A map must hold exactly one key, so none or two are refused, as is a number.
  for (std::string_view args : {R"({"topic": {}})", R"({"topic": {"holes": null, "sketch": null}})", R"({"topic": 3})"}) {
    EXPECT_TRUE(h.call(&modeling_reference_tool, args).refusal) << args;
  }
  EXPECT_TRUE(h.call(&modeling_reference_tool, "{}").requests.empty());
}

}  // namespace
}  // namespace vantorel::apps::mcp::tools
