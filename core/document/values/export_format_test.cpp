/*
 * Pins down which names the two format parsers accept and how they refuse the rest. The mesh
 * parser must keep white space and report an error with exact text; the drawing parser must trim
 * and return nullopt.
 */
#include "core/document/values/export_format.hpp"

#include <gtest/gtest.h>

namespace vantorel::core::document {
namespace {

TEST(ExportFormatTest, NamesAreReadInAnyLetterCase) {
  struct Case {
    const char* text;
    MeshExportFormat format;
  } cases[] = {{"step", MeshExportFormat::kStep}, {"StEp", MeshExportFormat::kStep}, {"STP", MeshExportFormat::kStep},
               {"stl", MeshExportFormat::kStl},   {"StL", MeshExportFormat::kStl},   {"3MF", MeshExportFormat::k3mf},
               {"obj", MeshExportFormat::kObj},   {"OBJ", MeshExportFormat::kObj}};
  for (const Case& c : cases) {
    const auto r = parse_export_format(c.text);
    ASSERT_TRUE(r) << c.text;
    EXPECT_EQ(r.value(), c.format) << c.text;
  }
}

// Surrounding spaces and a leading dot are enough for a refusal, and the message must show them as
// given.
TEST(ExportFormatTest, AnythingElseIsRefusedNamingTheLowerCasedText) {
  struct Case {
    std::string text;
    std::string named;
  } cases[] = {{"PDF", "pdf"}, {"", ""}, {" step", " step"}, {"stl ", "stl "}, {".obj", ".obj"},
               {"ST\xc3\x89P", "st\xc3\x89p"}};
  for (const Case& c : cases) {
    const auto r = parse_export_format(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().message, "unknown export format '" + c.named + "' (use \"step\", \"stl\", \"3mf\" or \"obj\")");
    EXPECT_EQ(r.error().code, operation::ErrorCode::kBadRequest);
    // The error carries nothing beyond its code and message.
    EXPECT_FALSE(r.error().hint || r.error().feature_id || r.error().op_index);
  }
}

}  // namespace
}  // namespace vantorel::core::document

namespace vantorel::core::document {
namespace {

TEST(DrawingExportFormat, TrimmedAndCaseBlind) {
  EXPECT_EQ(parse_drawing_export_format("  PDF "), DrawingExportFormat::kPdf);
  EXPECT_EQ(parse_drawing_export_format("Dxf"), DrawingExportFormat::kDxf);
  EXPECT_EQ(parse_drawing_export_format("\xE2\x80\x83svg"), DrawingExportFormat::kSvg);  // an em space
  // White space alone trims to empty text and is refused like "", and a known name with something
  // after it doesn't match.
  for (const char* other : {"png", "", "  ", "pdf2", "p df"}) EXPECT_EQ(parse_drawing_export_format(other), std::nullopt) << other;
}

}  // namespace
}  // namespace vantorel::core::document
