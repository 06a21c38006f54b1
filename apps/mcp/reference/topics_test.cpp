/*
 * Tests the topic splitter on small inputs, then the stored reference documents, the joined
 * modeling text and the resource lookup. The later tests run on the real embedded documents, so
 * editing a heading, a topic marker or a line ending there can fail them without any code change.
 * The joined text is checked against a fresh split of the same document, which ties the splitter
 * and the joiner together.
 */
#include "apps/mcp/reference/topics.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantorel::apps::mcp::reference {
namespace {

std::size_t count(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  // Continues after the whole match, so matches do not overlap: "\n\n\n" holds "\n\n" once.
  for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

struct SplitCase {
  const char* name;
  std::string text;
  std::vector<TopicText> topics;
};

TEST(TopicSplit, CutsAtMarkersAndTrimsNamesAndBodies) {
  const SplitCase cases[] = {
      {"two topics", "<!-- topic: a -->\r\nbody a\r\n\r\n<!-- topic: b -->\r\nbody b\r\n",
       {{"a", "body a"}, {"b", "body b"}}},
      {"text before the first marker belongs to none", "preface\n<!-- topic: a -->\nx", {{"a", "x"}}},
      {"name trimmed, blanks after the marker kept", "<!-- topic:  \u00a0a\t-->\r\n  indented \u3000\r\n",
       {{"a", "  indented"}}},
      {"a marker without its end stops the split", "<!-- topic: a -->\nx\n<!-- topic: b\nno end",
       {{"a", "x"}}},
      {"empty and repeated names stay", "<!-- topic: -->x<!-- topic: a -->y<!-- topic: a -->z",
       {{"", "x"}, {"a", "y"}, {"a", "z"}}},
      {"no marker", "just text", {}},
  };
  // The case name is printed on failure, since the loop gives no other hint of which input was
  // wrong.
  for (const SplitCase& c : cases) EXPECT_EQ(split_reference_topics(c.text), c.topics) << c.name;
}

// Fixes the number, names, order and first lines of the topics, so adding or moving one in the
// document needs a change here.
TEST(ModelingReference, HoldsTheFourteenTopicsInOrderWithTheirHeadings) {
  const std::vector<TopicText> topics = split_reference_topics(modeling_reference_document());
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"overview", "# Vantorel modeling reference (part model v1)"},
      {"operations", "## Operations (`apply_operations`)"},
      {"expressions", "## Expressions"},
      {"sketch", "## Sketch (2D profiles on a plane)"},
      {"constraints", "## Constrained sketches (entities, constraints, dimensions)"},
      {"features", "## Features"},
      {"selectors", "## Edge selectors (fillet / chamfer `edges`)"},
      {"examples", "## Examples"},
      {"references", "## Reference images (image-to-CAD)"},
      {"design_check", "## Design check (`check_design`)"},
      {"imported", "## Editing imported STEP geometry (part model v1.6)"},
      {"holes", "## Hole wizard and threads (standard holes)"},
      {"sketch_tools", "## Sketch tools (v1.9): more entities, editing, DXF import/export, 3MF export"},
      {"surface_analysis", "## Surface analysis (analyze_surfaces, zebra, curvature map)"},
  };
  // Stops the test on a mismatch, because the loop and the fixed indexes below would otherwise
  // read past the end.
  ASSERT_EQ(topics.size(), expected.size());
  for (std::size_t i = 0; i < topics.size(); ++i) {
    EXPECT_EQ(topics[i].name, expected[i].first);
    // Takes the body up to its first CR LF, which is the heading line.
    EXPECT_EQ(topics[i].body.substr(0, topics[i].body.find("\r\n")), expected[i].second) << topics[i].name;
  }
  // Index 6 is "selectors" and index 7 is "examples". Each holds a second heading that has no
  // marker of its own, so the heading must stay inside that topic's body.
  EXPECT_NE(topics[6].body.find("\r\n## Face selectors (shell `openFaces`, draft `faces`, sketch/hole planes, direct edits)\r\n"),
            std::string::npos);
  EXPECT_NE(topics[7].body.find("\r\n## Verification after each batch\r\n"), std::string::npos);
  EXPECT_TRUE(modeling_reference_document().starts_with("<!-- topic: overview -->\r\n"));
}

TEST(StoredTexts, EveryLineEndsInCrLfAndEachOpensWithItsHeading) {
  const std::pair<std::string_view, std::string_view> texts[] = {
      {modeling_reference_document(), "<!-- topic: overview -->"},
      {assemblies_reference_document(), "## Assemblies (kind \"assembly\", `.vtasm` files)"},
      {materials_reference_document(), "## Materials, appearances and product renders (part model v1.8)"},
      {drawings_reference_document(), "## Drawings (2D engineering drawings of parts, assemblies and STEP models)"},
  };
  for (const auto& [text, first_line] : texts) {
    SCOPED_TRACE(std::string(first_line));
    EXPECT_TRUE(text.starts_with(std::string(first_line) + "\r\n"));
    EXPECT_TRUE(text.ends_with("\r\n"));
    // Equal counts mean that each line feed belongs to a CR LF pair; the next check says the same
    // of each carriage return. Together they rule out lone line ends of either kind.
    EXPECT_EQ(count(text, "\n"), count(text, "\r\n"));
    EXPECT_EQ(count(text, "\r"), count(text, "\r\n"));
  }
  for (std::string_view section : {assemblies_reference_document(), materials_reference_document(),
                                   drawings_reference_document()}) {
    // These documents are served whole. A marker in them would have no effect and would show up in
    // the text.
    EXPECT_EQ(section.find(kTopicMarker), std::string_view::npos);
  }
}

TEST(ModelingResource, IsEveryTopicJoinedWithTheClosingPointer) {
  const std::string full = modeling_reference_full_text();
  const std::vector<TopicText> topics = split_reference_topics(modeling_reference_document());
  // Pins the length of the closing, its two leading line feeds included, so that an accidental
  // edit to the wording is noticed.
  EXPECT_EQ(kFullTextClosing.size(), 127u);
  EXPECT_TRUE(full.starts_with(topics.front().body));
  EXPECT_TRUE(full.ends_with(kFullTextClosing));
  EXPECT_EQ(full.find("<!-- topic:"), std::string::npos);
  // The stored lines end in CR LF, so the only bare "\n\n" are the thirteen
  // joins and the closing's own.
  const std::string_view joined = std::string_view(full).substr(0, full.size() - kFullTextClosing.size());
  // Fourteen topics need thirteen separators. The closing was cut off first because it begins with
  // a "\n\n" of its own.
  EXPECT_EQ(count(joined, "\n\n"), 13u);
  std::string expected;
  // Rebuilds the text independently, with a separator before each topic except the first.
  for (std::size_t i = 0; i < topics.size(); ++i) expected += (i == 0 ? "" : "\n\n") + topics[i].body;
  EXPECT_EQ(joined, expected);
}

TEST(ReferenceResources, ListModelingThenDrawingAndReadOnlyTheirExactUris) {
  const auto list = reference_resources();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].uri, "vantorel://reference/modeling");
  EXPECT_EQ(list[0].name, "vantorel-modeling-reference");
  EXPECT_EQ(list[1].uri, "vantorel://reference/drawing");
  EXPECT_EQ(list[1].title, "Vantorel drawing reference");
  // The listing and the read announce different types on purpose, so both values are pinned.
  EXPECT_EQ(list[0].mime_type, "text/markdown");
  EXPECT_EQ(kReadMimeType, "text/plain");

  EXPECT_EQ(read_reference_resource("vantorel://reference/modeling"), modeling_reference_full_text());
  // The drawing text is the stored bytes, final CR LF included.
  EXPECT_EQ(read_reference_resource("vantorel://reference/drawing"), std::string(drawings_reference_document()));
  // Near misses: a trailing slash, changed case in the scheme or the path, a document that exists
  // but is not listed as a resource, and an empty uri.
  for (const char* uri : {"vantorel://reference/modeling/", "VANTOREL://reference/modeling",
                          "vantorel://reference/Drawing", "vantorel://reference/assemblies", ""}) {
    EXPECT_EQ(read_reference_resource(uri), std::nullopt) << uri;
  }
}

}  // namespace
}  // namespace vantorel::apps::mcp::reference
