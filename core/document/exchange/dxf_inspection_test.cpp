/*
 * Checks the inspection end to end: small ASCII DXF texts are built in memory, written to
 * temporary files and read back through inspect_dxf. The first test covers a drawing with stated
 * units, its JSON and the unit and scale arguments; the second covers an empty drawing, the
 * preview limit and a missing file.
 */
#include "core/document/exchange/dxf_inspection.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace vantorel::core::document {
namespace {

namespace fs = std::filesystem;

// Owns one file on disk for the length of a test. The object must outlive each inspect_dxf call on
// its path, and a copy would delete the file when it went out of scope.
struct TempFile {
  fs::path path;
  explicit TempFile(const std::string& text) {
    // mkstemp replaces the X's in place, so this has to be a writable array, and path is taken
    // from it only after the call.
    char pattern[] = "/tmp/vantorel-dxf-XXXXXX";
    const int fd = ::mkstemp(pattern);
    ::close(fd);
    path = pattern;
    // The stream is a temporary that closes at the end of this statement, so the text is on file
    // before the constructor returns.
    std::ofstream(path, std::ios::binary) << text;
  }
  ~TempFile() { fs::remove(path); }
};

// A small ASCII DXF: header with $INSUNITS, a layer table, and entities.
std::string dxf(std::optional<int> insunits, const std::string& entities) {
  // ASCII DXF alternates a group code line with a value line, so the entities passed in must keep
  // that pairing and end with a newline.
  std::string s = "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n";
  if (insunits) s += "9\n$INSUNITS\n70\n" + std::to_string(*insunits) + "\n";
  // WALLS is declared twice, with colours 3 and 5, to show how repeated layer rows are reported.
  s += "0\nENDSEC\n0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n"
       "0\nLAYER\n2\nWALLS\n70\n0\n62\n3\n"
       "0\nLAYER\n2\nWALLS\n70\n0\n62\n5\n"
       "0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" +
       entities + "0\nENDSEC\n0\nEOF\n";
  return s;
}

// Group codes 10 and 20 hold the start, 11 and 21 the end. std::to_string keeps six decimals, so
// finer coordinates would be rounded.
std::string line(const char* layer, double x0, double y0, double x1, double y1) {
  return std::string("0\nLINE\n8\n") + layer + "\n10\n" + std::to_string(x0) + "\n20\n" + std::to_string(y0) + "\n11\n" +
         std::to_string(x1) + "\n21\n" + std::to_string(y1) + "\n";
}

TEST(InspectDxf, ReportsUnitsLayersCountsExtentsAndPreview) {
  const TempFile inches(dxf(1, line("WALLS", 0, 0, 1, 0) + line("DOORS", 0, 0, 0, 2) +
                                   "0\nCIRCLE\n8\nWALLS\n10\n5\n20\n5\n40\n1\n0\nPOINT\n8\n0\n10\n-1\n20\n-1\n"));
  const auto report = inspect_dxf(inches.path.string(), std::nullopt, std::nullopt);
  ASSERT_TRUE(report.has_value()) << report.error().message;
  const DxfReport& r = report.value();
  EXPECT_EQ(r.version, "AC1015");
  EXPECT_EQ(r.units, "in");
  EXPECT_EQ(r.counts, (std::map<std::string, std::uint64_t>{{"circle", 1}, {"line", 2}, {"point", 1}}));
  ASSERT_EQ(r.layers.size(), 4u);  // two table rows of one name, then the undeclared layers by name
  EXPECT_EQ(r.layers[0].name, "WALLS");
  // The line and the circle on WALLS both go to the first of its two rows; the second stays at 0.
  EXPECT_EQ(r.layers[0].entities, 2u);
  EXPECT_EQ(r.layers[1].entities, 0u);
  EXPECT_EQ(r.layers[2].name, "0");
  EXPECT_EQ(r.layers[3].name, "DOORS");
  ASSERT_TRUE(r.extents.has_value());
  EXPECT_NEAR((*r.extents)[0][0], -25.4, 1e-9);  // the point, in millimetres
  // The circle's centre at 5 plus its radius of 1 reaches 6 in, or 152.4 mm, beyond both lines.
  EXPECT_NEAR((*r.extents)[1][1], 6 * 25.4, 1e-6);
  EXPECT_EQ(r.preview.size(), 3u);  // the two lines and the circle; points take no part
  EXPECT_TRUE(r.warnings.empty());
  const std::string json = dxf_report_json(r);
  EXPECT_EQ(json.rfind(R"({"version":"AC1015","binary":false,"units":"in","layers":[{"name":"WALLS","entities":2,"color":3},)", 0), 0u)
      << json;

  // A requested unit overrides the file's, which is still reported.
  const auto mm = inspect_dxf(inches.path.string(), std::string(" MM"), std::nullopt);
  ASSERT_TRUE(mm.has_value());
  EXPECT_EQ(mm.value().units, "in");
  EXPECT_NEAR((*mm.value().extents)[0][0], -1.0, 1e-9);
  // -1 drawing unit * 10 mm * scale 2 = -20 mm.
  const auto cm = inspect_dxf(inches.path.string(), std::string("cm"), 2.0);
  EXPECT_NEAR((*cm.value().extents)[0][0], -20.0, 1e-9);
  // A string of spaces still counts as a requested unit, so it fails and does not fall back to the
  // file's unit.
  const auto bad = inspect_dxf(inches.path.string(), std::string("  "), std::nullopt);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message, "unknown units '' (use mm, cm, m, in, ft or um)");
}

TEST(InspectDxf, UnstatedUnitsEmptyDrawingsAndTheBudget) {
  const TempFile empty(dxf(0, ""));
  const auto r = inspect_dxf(empty.path.string(), std::nullopt, std::nullopt);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r.value().units, std::nullopt);
  EXPECT_EQ(r.value().warnings,
            std::vector<std::string>{"the file does not state its units ($INSUNITS); millimetres are assumed"});
  EXPECT_FALSE(r.value().extents.has_value());
  EXPECT_TRUE(r.value().counts.empty());
  const std::string json = dxf_report_json(r.value());
  EXPECT_EQ(json.find("extents"), std::string::npos);
  EXPECT_NE(json.find(R"("preview":[])"), std::string::npos);

  // 25000 two-point lines fill the budget exactly; one more stays out but counts.
  std::string lines;
  for (int i = 0; i < 25001; ++i) lines += line("0", i, 0, i, 1);
  const TempFile many(dxf(4, lines));
  const auto full = inspect_dxf(many.path.string(), std::nullopt, std::nullopt);
  ASSERT_TRUE(full.has_value()) << full.error().message;
  EXPECT_EQ(full.value().preview.size(), 25000u);
  EXPECT_EQ(full.value().counts.at("line"), 25001u);
  // Only the last line, the one left out of the preview, reaches x = 25000, so this shows that
  // extents cover dropped curves too.
  EXPECT_NEAR((*full.value().extents)[1][0], 25000.0, 1e-9);
  EXPECT_EQ(full.value().warnings, std::vector<std::string>{"the preview shows part of the drawing"});

  const auto missing = inspect_dxf("/nonexistent/x.dxf", std::nullopt, std::nullopt);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().code, operation::ErrorCode::kNotFound);
  EXPECT_EQ(missing.error().message.rfind("cannot read /nonexistent/x.dxf: ", 0), 0u);
}

}  // namespace
}  // namespace vantorel::core::document
