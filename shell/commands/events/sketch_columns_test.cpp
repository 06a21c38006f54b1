#include "shell/commands/events/sketch_columns.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "base/json/json.hpp"

// The table the page's reader of the columns is tested against too
// (web/testdata/sketch_entity_columns.json): what the shell writes from its
// document is what the page turns back into that document.
namespace vantorel::shell::commands {
namespace {

namespace json = base::json;
namespace part = core::part;

json::Value shared_case() {
  std::ifstream in(std::string(VANTOREL_SOURCE_DIR) + "/web/testdata/sketch_entity_columns.json", std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  auto value = json::parse(text);
  EXPECT_TRUE(value.has_value());
  return value ? *value : json::Value();
}

TEST(SketchColumns, TheSharedDocumentGoesAsItsBareTextAndItsColumns) {
  const json::Value shared = shared_case();
  ASSERT_TRUE(shared.is_object());
  auto document = part::read_part_document(*shared.find("document"));
  ASSERT_TRUE(document) << document.error();
  ASSERT_TRUE(has_entity_columns(*document));
  EXPECT_EQ(part::to_json_value(without_sketch_entities(*document)), *shared.find("bare"));
  EXPECT_EQ(json::parse(sketch_entity_columns(*document)).value(), *shared.find("columns"));
  // The bare document holds everything but the entities in columns; the
  // sketch of mostly splines (the last) keeps its own.
  auto bare = part::read_part_document(*shared.find("bare"));
  ASSERT_TRUE(bare) << bare.error();
  ASSERT_EQ(bare->features.size(), document->features.size());
  for (std::size_t i = 0; i < bare->features.size(); ++i) {
    part::Feature kept = document->features[i];
    auto* sketch = part::feature_body<part::Sketch>(kept.kind);
    if (sketch != nullptr && i + 1 < bare->features.size()) sketch->entities.clear();
    EXPECT_EQ(bare->features[i], kept) << i;
  }
  part::PartDocument kept = *document;
  kept.features = bare->features;
  EXPECT_EQ(*bare, kept);
}

TEST(SketchColumns, ADocumentWithoutEntitiesHasNoColumns) {
  part::PartDocument document = part::PartDocument::create("plain");
  EXPECT_FALSE(has_entity_columns(document));
  EXPECT_EQ(sketch_entity_columns(document), "[]");
  EXPECT_EQ(without_sketch_entities(document), document);
}

}  // namespace
}  // namespace vantorel::shell::commands
