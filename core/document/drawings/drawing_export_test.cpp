// Exporting drawings: one file per sheet for DXF and SVG, one PDF for all,
// the appended extension, the refusals and the warning about left-out items.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/json/json.hpp"
#include "core/document/drawings/drawing_batch.hpp"
#include "core/document/drawings/drawing_export.hpp"
#include "core/document/drawings/drawings_test_support.hpp"
#include "core/document/drawings/new_drawing.hpp"
#include "core/document/files/path_names.hpp"

namespace vantorel::core::document {
namespace {

using namespace testing;
namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::size_t count_of(const std::string& text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(ExportPaths, ExtensionsAreAppendedNeverSwapped) {
  struct Case {
    std::string path;
    std::string ext;
    std::string expected;
  };
  for (const Case& c : std::vector<Case>{{"plan", "pdf", "plan.pdf"},
                                         {"plan.pdf", "pdf", "plan.pdf"},
                                         {"PLAN.PDF", "pdf", "PLAN.PDF"},
                                         {"plan.dxf", "pdf", "plan.dxf.pdf"},
                                         {"model.STP", "step", "model.STP"},
                                         {"model.stp", "stl", "model.stp.stl"},
                                         {"plan.", "pdf", "plan..pdf"},
                                         {".pdf", "pdf", ".pdf.pdf"},
                                         {"out/a.b/plan", "svg", "out/a.b/plan.svg"}})
    EXPECT_EQ(path_with_extension(fs::path(c.path), c.ext).native(), c.expected) << c.path;
}

struct ExportFixture : ::testing::Test {
  std::shared_ptr<ModelStore> store = std::make_shared<ModelStore>(drawing_kernel());
  std::string drawing;
  fs::path folder = fs::temp_directory_path() / ("drawing_export_" + std::to_string(::getpid()));
  void SetUp() override {
    fs::remove_all(folder);
    fs::create_directories(folder / "out");
    NewDrawingRequest request;
    request.source = open_holed_block(*store);
    request.views = base::json::parse(R"(["front"])").value();
    request.title_block = base::json::parse(R"({"title":"Bracket"})").value();
    auto made = new_drawing(*store, request);
    ASSERT_TRUE(made) << made.error().message;
    drawing = made.value().model_id;
  }
  void TearDown() override { fs::remove_all(folder); }
  void add_sheets() {
    auto r = apply_drawing_operations(*store, drawing,
                                      base::json::parse(R"([{"op":"add_sheet"},{"op":"add_sheet"}])").value().as_array(),
                                      false);
    ASSERT_TRUE(r) << r.error().message;
  }
};

TEST_F(ExportFixture, SheetsBecomeNumberedFilesInDxfAndPagesOfOnePdf) {
  add_sheets();
  const std::string plan = (folder / "out" / "plan").native();
  auto dxf = export_drawing(*store, drawing, plan, DrawingExportFormat::kDxf, std::nullopt);
  ASSERT_TRUE(dxf) << dxf.error().message;
  ASSERT_EQ(dxf.value().files.size(), 3u);
  std::uint64_t total = 0;
  for (int n = 1; n <= 3; ++n) {
    const fs::path file = folder / "out" / ("plan-" + std::to_string(n) + ".dxf");
    EXPECT_EQ(dxf.value().files[n - 1], file.native());
    total += fs::file_size(file);
  }
  EXPECT_EQ(dxf.value().path, dxf.value().files[0]);
  EXPECT_EQ(dxf.value().bytes, total);
  EXPECT_FALSE(fs::exists(folder / "out" / "plan.dxf"));

  auto pdf = export_drawing(*store, drawing, plan, DrawingExportFormat::kPdf, std::nullopt);
  ASSERT_TRUE(pdf) << pdf.error().message;
  EXPECT_TRUE(pdf.value().files.empty());
  const std::string bytes = slurp(folder / "out" / "plan.pdf");
  EXPECT_EQ(bytes.size(), pdf.value().bytes);
  EXPECT_EQ(count_of(bytes, "/Type /Page ") + count_of(bytes, "/Type /Page\n") + count_of(bytes, "/Type/Page/"), 3u);
  EXPECT_NE(bytes.find("(Bracket)"), std::string::npos);

  auto svg = export_drawing(*store, drawing, plan, DrawingExportFormat::kSvg, "s2");
  ASSERT_TRUE(svg) << svg.error().message;
  EXPECT_EQ(svg.value().path, plan + ".svg");
  EXPECT_TRUE(svg.value().files.empty());
  EXPECT_FALSE(fs::exists(folder / "out" / "plan-1.svg"));
}

TEST_F(ExportFixture, RefusalsChangeNothing) {
  auto no_path = export_drawing(*store, drawing, "", DrawingExportFormat::kPdf, std::nullopt);
  ASSERT_FALSE(no_path);
  EXPECT_EQ(no_path.error().message, "export_drawing needs a path");
  EXPECT_EQ(no_path.error().hint, "the UI shows a Save dialog when no path is given");
  auto no_sheet = export_drawing(*store, drawing, (folder / "x").native(), DrawingExportFormat::kSvg, "s9");
  ASSERT_FALSE(no_sheet);
  EXPECT_EQ(no_sheet.error().message, "no sheet 's9' (sheets: s1)");
  auto missing = export_drawing(*store, drawing, (folder / "none" / "x").native(), DrawingExportFormat::kPdf, std::nullopt);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, operation::ErrorCode::kIo);
  EXPECT_EQ(missing.error().message.rfind("cannot write ", 0), 0u);
  EXPECT_FALSE(fs::exists(folder / "none"));
}

TEST_F(ExportFixture, ItemsTooFarOutToWriteAreLeftOutWithAWarningNamingTheSheet) {
  // A view and its dimension each at the largest finite coordinate: the
  // dimension's sheet points add up past it.
  const auto batch = [&](std::string_view ops) {
    auto r = apply_drawing_operations(*store, drawing, base::json::parse(ops).value().as_array(), false);
    ASSERT_TRUE(r) << r.error().message;
  };
  batch(R"([{"op":"auto_dimension"}])");
  const std::string id = store->find_drawing(drawing).value()->document.dimensions.at(0).id;
  batch(R"([{"op":"move_view","id":"v1","position":[1.7e308,100]},{"op":"update_dimension","id":")" + id +
        R"(","patch":{"position":[1.7e308,0]}}])");
  auto pdf = export_drawing(*store, drawing, (folder / "far").native(), DrawingExportFormat::kPdf, std::nullopt);
  ASSERT_TRUE(pdf) << pdf.error().message;
  ASSERT_EQ(pdf.value().warnings.size(), 1u);
  EXPECT_EQ(pdf.value().warnings[0].rfind("sheet s1: ", 0), 0u) << pdf.value().warnings[0];
  EXPECT_NE(pdf.value().warnings[0].find(" drawing items with non-finite coordinates were left out"), std::string::npos);
}

}  // namespace
}  // namespace vantorel::core::document
