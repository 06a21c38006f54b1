/*
 * Checks the text a drawing is saved as, the choice of schema, and that a refused save leaves the
 * file on disk as it was. The first two tests work on text in memory; the last one saves to a
 * temporary folder and compares the file's bytes before and after the refusal.
 */
#include "core/document/files/drawing_file.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace vantorel::core::document {
namespace {

namespace fs = std::filesystem;
using drawing::DrawingDocument;

TEST(DrawingFileWriter, NewDrawingIsItsPrettyTextAndOneLineFeed) {
  DrawingDocument doc;
  doc.source.model = "/parts/a.vtpt";
  const std::string text = write_drawing_file(doc).value();
  EXPECT_EQ(text, DrawingDocument::write_json(doc) + "\n");
  EXPECT_TRUE(text.starts_with("{\n  \"schema\": \"vantorel.drawing/1\",\n  \"name\": \"Drawing\",\n")) << text;
  EXPECT_NE(text.find("\n  \"views\": [],\n  \"dimensions\": [],\n  \"annotations\": []\n}\n"), std::string::npos)
      << text;
  // Empty views, dimensions and annotations are written as empty arrays, while sheets is left out
  // entirely when the drawing has none.
  EXPECT_EQ(text.find("sheets"), std::string::npos);
  EXPECT_EQ(DrawingDocument::deserialize(text).value(), doc);
}

TEST(DrawingFileWriter, SchemaIsRaisedForNewerContentAndNeverLowered) {
  DrawingDocument doc;
  // An assembly as source is enough to need version 2, although the document still holds the
  // version 1 text.
  doc.source.kind = drawing::SourceKind::kAssembly;
  EXPECT_EQ(drawing_file_schema(doc), "vantorel.drawing/2");
  const std::string text = write_drawing_file(doc).value();
  EXPECT_TRUE(text.starts_with("{\n  \"schema\": \"vantorel.drawing/2\",")) << text;
  EXPECT_EQ(doc.schema, "vantorel.drawing/1");  // the caller's document is untouched

  DrawingDocument plain;
  // Nothing in this drawing needs version 2; it is kept because the document already holds that
  // text.
  plain.schema = "vantorel.drawing/2";
  EXPECT_EQ(drawing_file_schema(plain), "vantorel.drawing/2");
  EXPECT_EQ(drawing_file_schema(DrawingDocument{}), "vantorel.drawing/1");
}

TEST(DrawingFileWriter, NonFiniteNumbersAreRefusedAndTheOldFileStays) {
  char pattern[] = "/tmp/vantorel-drawing-XXXXXX";
  const fs::path folder = ::mkdtemp(pattern);
  const fs::path target = folder / "d.vtdrw";
  DrawingDocument doc;
  drawing::View view;
  view.id = "v1";
  doc.views.push_back(view);
  ASSERT_TRUE(save_drawing_file(target, doc));
  std::ifstream in(target, std::ios::binary);
  // Reads every byte, white space included. The extra parentheses keep the line from being parsed
  // as a function declaration.
  const std::string saved((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(saved, write_drawing_file(doc).value());

  // JSON has no spelling for NaN. The refusal comes while the text is being made, before anything
  // is written to the target.
  doc.views[0].radius = std::nan("");
  auto refused = save_drawing_file(target, doc);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message,
            "cannot save: views[0].radius is not a finite number; give it a value and save again");
  std::ifstream again(target, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), {}), saved);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace vantorel::core::document
