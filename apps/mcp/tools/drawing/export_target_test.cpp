/*
 * Checks how a path and a format combine into an export target, and separately how the extension
 * is cut from a path. Both tests are tables that call the functions directly, without a harness or
 * a desktop. Refusals are therefore compared by their bare detail, without the "Invalid arguments"
 * prefix a tool's answer puts before it.
 */
#include "apps/mcp/tools/drawing/export_target.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vantorel::apps::mcp::tools {
namespace {

// HOME is fixed first because the quoted "~/Desktop/plan.svg" row expands against it.
TEST(ExportTarget, TheExtensionDecidesUnlessItContradictsTheFormat) {
  ::setenv("HOME", "/home/someone", 1);
  constexpr auto kPdf = DrawingFormatArg::kPdf;
  constexpr auto kDxf = DrawingFormatArg::kDxf;
  constexpr auto kSvg = DrawingFormatArg::kSvg;
  const std::string missing = "give `format` (\"pdf\", \"dxf\" or \"svg\") or a path ending in .pdf, .dxf or .svg";
  const std::string unsupported_tail =
      "; drawings export to .pdf, .dxf or .svg (save the drawing itself with save_part and a .vtdrw path)";
  // Successes and refusals share one expected string, so a row that wrongly succeeds shows the
  // resolved target in the failure message. The "/out/v1.2/plan" row makes sure a dot in a folder
  // name is not taken for an extension.
  const struct {
    std::string_view path;
    std::optional<DrawingFormatArg> format;
    std::string sent;  // "<format> <path>" or the refusal
  } rows[] = {
      {"/out/plan.pdf", std::nullopt, "pdf /out/plan.pdf"},
      {"/out/plan.pdf", kPdf, "pdf /out/plan.pdf"},
      {"/out/plan.pdf", kSvg, "the path ends in .pdf but format is \"svg\"; make them match"},
      {"/out/Plan.DXF", std::nullopt, "dxf /out/Plan.DXF"},
      {"/out/Plan.DXF", kPdf, "the path ends in .dxf but format is \"pdf\"; make them match"},
      {"/out/plan", kSvg, "svg /out/plan.svg"},
      {"/out/plan", std::nullopt, missing},
      {"/out/plan.png", kPdf, "unsupported extension .png" + unsupported_tail},
      {"/out/plan.", kPdf, "unsupported extension ." + unsupported_tail},
      {"/out/plan.vtdrw", std::nullopt, "unsupported extension .vtdrw" + unsupported_tail},
      {"/out/.pdf", kPdf, "pdf /out/.pdf.pdf"},
      {"/out/.pdf", std::nullopt, missing},
      {"/out/v1.2/plan", kDxf, "dxf /out/v1.2/plan.dxf"},
      // A folder is no file name: the extension never makes one of it.
      {"/out/plan/", kPdf, "the path names a folder (got \"/out/plan/\"); give the file's name too, e.g. /home/me/sheet.pdf"},
      {"/", kPdf, "the path names a folder (got \"/\"); give the file's name too, e.g. /home/me/sheet.pdf"},
      {"  \"~/Desktop/plan.svg\" ", std::nullopt, "svg /home/someone/Desktop/plan.svg"},
      {"out/plan.pdf", std::nullopt,
       "path must be absolute (got \"out/plan.pdf\"). Ask the user for the full path of the file."},
      {"   ", kPdf, "path is empty"},
  };
  for (const auto& r : rows) {
    auto target = resolve_export_target(r.path, r.format);
    const std::string got = target ? std::string(drawing_format_name(target->format)) + " " + target->path
                                   : target.error().detail;
    EXPECT_EQ(got, r.sent) << r.path;
  }
}

// nullopt and "" are different results: "/a/b." has an empty extension, "/a/.hidden" has none.
// Only the last dot counts, so "b.tar.gz" gives "gz", and "\xff" is not valid UTF-8, so that name
// gives none.
TEST(ExportTarget, ExtensionOfTheFinalFileName) {
  const struct {
    std::string_view path;
    std::optional<std::string_view> extension;
  } rows[] = {{"/a/b.pdf", "pdf"}, {"/a.b/c", std::nullopt}, {"/a/..", std::nullopt}, {"/a/b.", ""},
              {"/a/.hidden", std::nullopt}, {"/a/b.tar.gz", "gz"}, {"/a/b.pdf/.", "pdf"},
              {"/a/b.\xff", std::nullopt}};
  for (const auto& r : rows) EXPECT_EQ(path_extension(r.path), r.extension) << r.path;
}

}  // namespace
}  // namespace vantorel::apps::mcp::tools
