// Exporting drawings: one file per sheet for DXF and SVG, one PDF for all,
// the appended extension, the refusals and the warning about left-out items.
#include "core/document/drawings/drawing_export.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>

#include "base/json/json.hpp"
#include "base/number_text.hpp"
#include "core/document/drawings/drawing_batch.hpp"
#include "core/document/drawings/new_drawing.hpp"
#include "core/document/drawings/testing/drawings_test_support.hpp"
#include "core/document/files/path_names.hpp"

namespace vantorel::core::document {
namespace {

using namespace testing;
namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  // Binary mode keeps the bytes as they are, so the length can be compared with the reported size.
  // A file that cannot be opened gives an empty string.
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::size_t count_of(const std::string& text, std::string_view what) {
  std::size_t n = 0;
  // Moves on by one character after a match, so overlapping matches are counted too: "aa" occurs
  // twice in "aaa".
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(ExportPaths, ExtensionsAreAppendedNeverSwapped) {
  struct Case {
    std::string path;
    std::string ext;
    std::string expected;
  };
  // An ending that already fits the format is kept whatever its case, and "STP" fits step. Any
  // other ending stays and gets the new one behind it. A lone ".pdf" is a file name and not an
  // extension, and the dot in the folder "a.b" plays no part.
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
  // The process id keeps test processes that run at the same time out of each other's folders.
  fs::path folder = fs::temp_directory_path() / ("drawing_export_" + std::to_string(::getpid()));
  void SetUp() override {
    // Process ids are used again over time, so a folder left by an earlier run is cleared first.
    fs::remove_all(folder);
    fs::create_directories(folder / "out");
    NewDrawingRequest request;
    request.source = open_holed_block(*store);
    request.views = base::json::parse(R"(["front"])").value();
    // The title differs from the drawing's own name, so finding it in a PDF shows that the title
    // block was used.
    request.title_block = base::json::parse(R"({"title":"Bracket"})").value();
    auto made = new_drawing(*store, request);
    ASSERT_TRUE(made) << made.error().message;
    drawing = made.value().model_id;
  }
  // Runs after a failed assertion as well, so a failing test also removes its files.
  void TearDown() override { fs::remove_all(folder); }
  // A new drawing here has the one sheet s1, so two more make three. The assertion ends only this
  // helper; a test goes on after it.
  void add_sheets() {
    auto r = apply_drawing_operations(*store, drawing,
                                      base::json::parse(R"([{"op":"add_sheet"},{"op":"add_sheet"}])").value().as_array(),
                                      false);
    ASSERT_TRUE(r) << r.error().message;
  }
};

TEST_F(ExportFixture, SheetsBecomeNumberedFilesInDxfAndPagesOfOnePdf) {
  add_sheets();
  // The path has no extension, so the exports below can share it and still write different files.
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
  // The name without a number must not appear beside the numbered set.
  EXPECT_FALSE(fs::exists(folder / "out" / "plan.dxf"));

  auto pdf = export_drawing(*store, drawing, plan, DrawingExportFormat::kPdf, std::nullopt);
  ASSERT_TRUE(pdf) << pdf.error().message;
  // The list of files is filled only for a numbered set; a single file is named by the path alone.
  EXPECT_TRUE(pdf.value().files.empty());
  const std::string bytes = slurp(folder / "out" / "plan.pdf");
  EXPECT_EQ(bytes.size(), pdf.value().bytes);
  // Three spellings of a page object are counted. The character after "Page" keeps the page tree's
  // "/Pages" out of the count.
  EXPECT_EQ(count_of(bytes, "/Type /Page ") + count_of(bytes, "/Type /Page\n") + count_of(bytes, "/Type/Page/"), 3u);
  // PDF puts literal strings in parentheses, so this finds the title as a string of its own.
  EXPECT_NE(bytes.find("(Bracket)"), std::string::npos);

  // Picking one of three sheets gives one file without a number, the same as for a drawing with a
  // single sheet.
  auto svg = export_drawing(*store, drawing, plan, DrawingExportFormat::kSvg, "s2");
  ASSERT_TRUE(svg) << svg.error().message;
  EXPECT_EQ(svg.value().path, plan + ".svg");
  EXPECT_TRUE(svg.value().files.empty());
  EXPECT_FALSE(fs::exists(folder / "out" / "plan-1.svg"));
}

// A set of sheet files is written whole or not at all: a file in the way of
// one sheet leaves the others unwritten and no temporary file behind.
TEST_F(ExportFixture, AFailedSheetLeavesNoFileOfTheSetOnDisk) {
  add_sheets();
  struct Case {
    const char* blocked;
    bool folder;  // a folder in the sheet's place, else a read-only file
    const char* reason;
  };
  // The obstacle stands at the second or the third sheet, so a writer that put files in place one
  // by one would leave the earlier ones behind.
  const Case cases[] = {{"plan-2.svg", false, "the file is read-only"}, {"plan-3.svg", true, "Is a directory"}};
  for (const Case& c : cases) {
    // The folder is rebuilt for each case, since the listing below must not show the obstacle of
    // the case before.
    fs::remove_all(folder / "out");
    fs::create_directories(folder / "out");
    const fs::path blocked = folder / "out" / c.blocked;
    if (c.folder) {
      // The entry inside makes the folder non-empty, so a plain remove cannot clear it out of the
      // way.
      fs::create_directories(blocked / "inside");
    } else {
      std::ofstream(blocked) << "old";
      // On POSIX, replacing a file by a rename depends on the folder's permissions and not on the
      // file's. The read-only bits therefore have to be respected on purpose for this case to fail
      // as expected.
      fs::permissions(blocked, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }
    auto svg = export_drawing(*store, drawing, (folder / "out" / "plan").native(), DrawingExportFormat::kSvg, std::nullopt);
    ASSERT_FALSE(svg) << c.blocked;
    EXPECT_EQ(svg.error().code, operation::ErrorCode::kIo);
    EXPECT_EQ(svg.error().message, "cannot write " + blocked.native() + ": " + c.reason);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder / "out")) left.push_back(entry.path().filename().string());
    // The obstacle must be the only entry left, which rules out both finished sheets and temporary
    // files.
    EXPECT_EQ(left, std::vector<std::string>{c.blocked});
    if (!c.folder) {
      EXPECT_EQ(slurp(blocked), "old");
    }
  }
}

TEST_F(ExportFixture, RefusalsChangeNothing) {
  // An empty path is refused just like a missing one.
  auto no_path = export_drawing(*store, drawing, "", DrawingExportFormat::kPdf, std::nullopt);
  ASSERT_FALSE(no_path);
  EXPECT_EQ(no_path.error().message, "export_drawing needs a path");
  EXPECT_EQ(no_path.error().hint, "the UI shows a Save dialog when no path is given");
  auto no_sheet = export_drawing(*store, drawing, (folder / "x").native(), DrawingExportFormat::kSvg, "s9");
  ASSERT_FALSE(no_sheet);
  EXPECT_EQ(no_sheet.error().message, "no sheet 's9' (sheets: s1)");
  // The parent folder does not exist. The export reports an I/O error and does not create the
  // folder.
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
  // Runs first because the next batch needs the id of an existing dimension.
  batch(R"([{"op":"auto_dimension"}])");
  const std::string id = store->find_drawing(drawing).value()->document.dimensions.at(0).id;
  // A double ends near 1.798e308. Each value of 1.7e308 is still finite, but the view's position
  // plus the dimension's offset gives 3.4e308, which overflows to infinity.
  batch(R"([{"op":"move_view","id":"v1","position":[1.7e308,100]},{"op":"update_dimension","id":")" + id +
        R"(","patch":{"position":[1.7e308,0]}}])");
  auto pdf = export_drawing(*store, drawing, (folder / "far").native(), DrawingExportFormat::kPdf, std::nullopt);
  ASSERT_TRUE(pdf) << pdf.error().message;
  // One warning for the sheet, however many items it lost.
  ASSERT_EQ(pdf.value().warnings.size(), 1u);
  EXPECT_EQ(pdf.value().warnings[0].rfind("sheet s1: ", 0), 0u) << pdf.value().warnings[0];
  EXPECT_NE(pdf.value().warnings[0].find(" drawing items with non-finite coordinates were left out"), std::string::npos);
}

// Runs a shell command, answering its exit status and standard output.
std::pair<int, std::string> run(const std::string& command) {
  // Only standard output is captured; callers that want error text in their failure messages add
  // 2>&1 to the command.
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {-1, out};
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  // pclose answers a wait status and not an exit code, so it has to be decoded. A command ended by
  // a signal counts as -1, like a pipe that could not be opened.
  const int status = ::pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// Whether the shell command `check` succeeds; a reader that is missing fails
// the test with the Debian package that brings it, never skips it.
bool require_reader(const std::string& check, const std::string& package) {
  // In a check of two commands joined by &&, the redirection covers just the last one. What the
  // first prints lands in the captured text, which is ignored here.
  if (run(check + " >/dev/null 2>&1").first == 0) return true;
  // This failure is not fatal, so a test can still go on to the other readers.
  ADD_FAILURE() << "`" << check << "` fails: install the Debian package " << package
                << " (scripts/install-deps installs every package)";
  return false;
}

// Single quotes keep spaces and dollar signs from the shell. The path itself must not contain a
// single quote.
std::string quoted(const fs::path& p) { return "'" + p.native() + "'"; }

// A greyscale raster as pdftoppm writes it (binary PGM, maxval 255).
struct Raster {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // rows from the top
  // The cast comes before the multiplication, so the index is not computed in int. The caller
  // keeps x and y in range; nothing is checked here.
  std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

Raster read_pgm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  Raster r;
  in >> magic >> r.width >> r.height >> maxval;
  // Exactly one whitespace byte separates the header from the pixels. Skipping all whitespace
  // instead could swallow pixels whose value happens to be that of a space or line break.
  in.get();
  // Anything unexpected gives a raster of size zero, which the caller's checks on width and height
  // catch.
  if (magic != "P5" || maxval != 255 || r.width <= 0 || r.height <= 0) return {};
  r.pixels.resize(static_cast<std::size_t>(r.width) * r.height);
  in.read(reinterpret_cast<char*>(r.pixels.data()), static_cast<std::streamsize>(r.pixels.size()));
  // A file that ends too early sets the stream's fail state, so a partly filled raster is never
  // returned.
  return in ? r : Raster{};
}

// The values count from 0 in this order, and the failure message for a missing frame line prints
// that number.
enum class Side { kTop, kBottom, kLeft, kRight };

// Whether a row (or column) within the outer eighth of the page on that
// side is dark along most of the page's middle half.
bool dark_line_near(const Raster& r, Side side) {
  // Top and bottom are searched by rows, left and right by columns, so one loop serves all four
  // sides.
  const bool rows = side == Side::kTop || side == Side::kBottom;
  const int across = rows ? r.height : r.width;
  const int along = rows ? r.width : r.height;
  for (int i = 0; i < across / 8; ++i) {
    const int line = (side == Side::kTop || side == Side::kLeft) ? i : across - 1 - i;
    int dark = 0;
    // Leaving out the outer quarters keeps the page's corners from counting. Mid-greys below 160
    // count as dark, so a thin line softened by smoothing is still found.
    for (int j = along / 4; j < 3 * along / 4; ++j)
      if ((rows ? r.at(j, line) : r.at(line, j)) < 160) ++dark;
    // More than 80 percent must be dark, worked out in whole numbers. On a page 800 pixels wide
    // the middle half has 400, so the line needs over 320 dark ones: 321 x 10 is more than 400 x
    // 8.
    if (dark * 10 > (along / 2) * 8) return true;
  }
  return false;
}

// The exported files as other programs read them: a page per sheet with the
// title, text that extracts, a structure qpdf accepts, an SVG that renders,
// and each numbered DXF with the drawing's layers.
TEST_F(ExportFixture, ExportsReadBackInIndependentReaders) {
  add_sheets();
  // The dimensions put numbers on the sheet, which the text search below looks for.
  auto dims = apply_drawing_operations(*store, drawing,
                                       base::json::parse(R"([{"op":"auto_dimension"}])").value().as_array(), false);
  ASSERT_TRUE(dims) << dims.error().message;
  const fs::path plan = folder / "out" / "plan";
  // The three formats share one stem without clashing: plan.pdf, plan-1.svg to plan-3.svg and
  // plan-1.dxf to plan-3.dxf.
  for (const DrawingExportFormat f : {DrawingExportFormat::kPdf, DrawingExportFormat::kSvg, DrawingExportFormat::kDxf}) {
    auto r = export_drawing(*store, drawing, plan.native(), f, std::nullopt);
    ASSERT_TRUE(r) << r.error().message;
  }
  const fs::path pdf = folder / "out" / "plan.pdf";
  if (require_reader("command -v pdfinfo && command -v pdftotext", "poppler-utils")) {
    const auto [status, info] = run("pdfinfo " + quoted(pdf));
    ASSERT_EQ(status, 0) << info;
    // The run of spaces is pdfinfo's own column padding and has to match exactly.
    EXPECT_NE(info.find("Pages:           3\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Title:           Bracket\n"), std::string::npos) << info;
    // The last dash sends the text to standard output, where it is captured; the two page options
    // limit it to the first page.
    const auto [text_status, text] = run("pdftotext -f 1 -l 1 " + quoted(pdf) + " -");
    ASSERT_EQ(text_status, 0);
    EXPECT_NE(text.find("Bracket"), std::string::npos) << text;
    EXPECT_NE(text.find("40"), std::string::npos) << text;  // the block's width, dimensioned
  }
  if (require_reader("command -v pdftoppm", "poppler-utils")) {
    // The first page rasterised: the sheet's frame is drawn as a dark line
    // near each of the four edges.
    const fs::path stem = folder / "page";
    const auto [status, out] = run("pdftoppm -gray -r 72 -f 1 -l 1 -singlefile " + quoted(pdf) + " " + quoted(stem) + " 2>&1");
    ASSERT_EQ(status, 0) << out;
    const Raster page = read_pgm(stem.native() + ".pgm");
    // Catches a raster that could not be read before the line search takes it for a page without a
    // frame.
    ASSERT_GT(page.width, 100);
    ASSERT_GT(page.height, 100);
    for (const Side side : {Side::kTop, Side::kBottom, Side::kLeft, Side::kRight})
      EXPECT_TRUE(dark_line_near(page, side)) << "no frame line along side " << static_cast<int>(side);
    // An all-white page of the same size must give no line. This guards against a search that
    // answers yes to everything.
    EXPECT_FALSE(dark_line_near(Raster{page.width, page.height, std::vector<std::uint8_t>(page.pixels.size(), 255)},
                                Side::kTop));
  }
  if (require_reader("command -v qpdf", "qpdf")) {
    const auto [status, out] = run("qpdf --check " + quoted(pdf) + " 2>&1");
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("No syntax or stream encoding errors found"), std::string::npos) << out;
  }
  if (require_reader("command -v rsvg-convert", "librsvg2-bin")) {
    for (int n = 1; n <= 3; ++n) {
      const fs::path svg = folder / "out" / ("plan-" + std::to_string(n) + ".svg");
      const fs::path png = folder / ("sheet-" + std::to_string(n) + ".png");
      const auto [status, out] = run("rsvg-convert -o " + quoted(png) + " " + quoted(svg) + " 2>&1");
      EXPECT_EQ(status, 0) << out;
      // Asking for the size of a missing file throws, so existence is tested first and a missing
      // picture counts as size 0.
      EXPECT_GT(fs::exists(png) ? fs::file_size(png) : 0, 0u) << svg;
    }
  }
  // Debian's Python, where python3-ezdxf lives, whatever stands first on PATH.
  // ezdxf adds a layer Defpoints to every document it loads; the export
  // writes none, so it is left out of the comparison.
  if (require_reader("/usr/bin/python3 -c 'import ezdxf'", "python3-ezdxf")) {
    for (int n = 1; n <= 3; ++n) {
      const fs::path dxf = folder / "out" / ("plan-" + std::to_string(n) + ".dxf");
      // The script stands in single quotes for the shell, so its own strings use double quotes. It
      // prints two lines: the sorted layer names, then the number of entities in model space.
      const auto [status, out] = run(
          "/usr/bin/python3 -c 'import sys, ezdxf\n"
          "d = ezdxf.readfile(sys.argv[1])\n"
          "print(\" \".join(sorted(l.dxf.name for l in d.layers if l.dxf.name != \"Defpoints\")))\n"
          "print(len(d.modelspace()))' " + quoted(dxf) + " 2>&1");
      ASSERT_EQ(status, 0) << out;
      // The first line holds all layer names, so both a missing and an extra layer fail here. The
      // name "0" comes first because digits sort before letters.
      EXPECT_EQ(out.substr(0, out.find('\n')), "0 BORDER CENTER DIM HATCH HIDDEN TEXT VISIBLE") << out;
      EXPECT_GT(std::stoi(out.substr(out.find('\n') + 1)), 0) << out;
    }
  }
}

// A plate 250 x 250 x 10 with a grid of n x n through holes of one
// diameter, auto-dimensioned on a new drawing: every word of the exported
// PDF lies inside the frame (10 mm in from the sheet's edges) or wholly in
// the margin, where only the frame's zone marks stand; the holes' callout is
// among the words inside.
TEST(AutoDimensionedPlate, EveryWordOfThePdfKeepsInsideTheFrame) {
  // The missing reader has already been recorded as a failure, so returning here does not let the
  // test pass.
  if (!require_reader("command -v pdftotext", "poppler-utils")) return;
  struct Case {
    int n;
    double first, pitch, diameter;
  };
  // Both grids fit the plate of 250: the dense one ends at 30 + 19 x 10 = 220, the wide one at 25
  // + 4 x 50 = 225. The 6 mm holes leave just 4 mm between neighbours.
  const Case cases[] = {{20, 30, 10, 4}, {20, 30, 10, 6}, {5, 25, 50, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.n) + "x" + std::to_string(c.n) + " holes of " +
                 std::to_string(c.diameter));
    std::string points;
    for (int i = 0; i < c.n; ++i) {
      for (int j = 0; j < c.n; ++j) {
        // The first point opens the text without a comma and each later one brings its own.
        // std::to_string writes six decimals, as in [30.000000,40.000000], which is valid JSON.
        points += (points.empty() ? "[" : ",[") + std::to_string(c.first + c.pitch * i) + "," +
                  std::to_string(c.first + c.pitch * j) + "]";
      }
    }
    // The plane's offset of 10 equals the plate's thickness.
    const std::string text =
        R"({"schema":"vantorel.part/1","name":"Plate","features":[{"id":"p","type":"box","size":[250,250,10]},)"
        R"({"id":"h","type":"hole","plane":{"base":"XY","offset":10},"points":[)" +
        points + R"(],"diameter":)" + std::to_string(c.diameter) + R"(,"through":true}]})";
    auto store = std::make_shared<ModelStore>(drawing_kernel());
    auto part =
        open_part_file(*store, part::read_part_document(base::json::parse(text).value()).value(),
                       std::nullopt, true, {}, std::nullopt);
    ASSERT_TRUE(part) << part.error().message;
    // No views are asked for, so the choice of views is left to new_drawing, and the dimensions
    // are placed as part of creating the drawing.
    NewDrawingRequest request;
    request.source = part.value();
    request.auto_dimension = true;
    auto made = new_drawing(*store, request);
    ASSERT_TRUE(made) << made.error().message;
    const fs::path folder =
        fs::temp_directory_path() / ("plate_frame_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    auto pdf = export_drawing(*store, made.value().model_id, (folder / "plate").native(),
                              DrawingExportFormat::kPdf, std::nullopt);
    ASSERT_TRUE(pdf) << pdf.error().message;
    const auto [status, words] = run("pdftotext -bbox " + quoted(folder / "plate.pdf") + " -");
    // The words are already in memory, so the folder can go before the checks that may end the
    // test.
    fs::remove_all(folder);
    ASSERT_EQ(status, 0) << words;
    // With -bbox pdftotext writes a page element with the size and a word element with the box of
    // each word, in points measured from the top left.
    const std::regex page_re(R"re(<page width="([0-9.]+)" height="([0-9.]+)">)re");
    const std::regex word_re(
        R"re(<word xMin="([0-9.-]+)" yMin="([0-9.-]+)" xMax="([0-9.-]+)" yMax="([0-9.-]+)">([^<]*)</word>)re");
    std::smatch page;
    ASSERT_TRUE(std::regex_search(words, page, page_re)) << words.substr(0, 400);
    // A point is 1/72 inch and an inch is 25.4 mm, so a millimetre is about 2.835 points and the
    // 10 mm margin about 28.35.
    constexpr double kPointsPerMm = 72.0 / 25.4;
    const double frame = 10 * kPointsPerMm;
    const double w = std::stod(page[1]), h = std::stod(page[2]);
    std::string inside_words;
    for (auto it = std::sregex_iterator(words.begin(), words.end(), word_re);
         it != std::sregex_iterator(); ++it) {
      const std::smatch& m = *it;
      const double x0 = std::stod(m[1]), y0 = std::stod(m[2]), x1 = std::stod(m[3]),
                   y1 = std::stod(m[4]);
      const std::string word = m[5];
      // The whole box has to clear all four frame lines. On a sheet 420 mm wide, or 1190.55
      // points, a word must end by about 1162.2.
      const bool inside = x0 >= frame && x1 <= w - frame && y0 >= frame && y1 <= h - frame;
      // Lying fully beyond one frame line is enough here. A word that crosses a line is neither
      // inside nor in the margin, so the check below fails for it.
      const bool margin = x1 <= frame || x0 >= w - frame || y1 <= frame || y0 >= h - frame;
      // The length is counted in bytes, so a mark in the margin has to be a single ASCII
      // character.
      EXPECT_TRUE(inside || (margin && word.size() == 1))
          << "\"" << word << "\" spans x " << x0 / kPointsPerMm << " to " << x1 / kPointsPerMm
          << " mm, y " << y0 / kPointsPerMm << " to " << y1 / kPointsPerMm << " mm of a sheet "
          << w / kPointsPerMm << " x " << h / kPointsPerMm << " mm";
      // The words are joined with spaces because the callout spans several of them and is searched
      // for as one phrase.
      if (inside) inside_words += word + " ";
    }
    // One callout stands for the whole grid: 20 x 20 holes begin with "400X", 5 x 5 with "25X".
    // std::to_string is no use for the diameter, as it would write 4.000000.
    const std::string callout =
        std::to_string(c.n * c.n) + "X Ø" + base::plain_number(c.diameter) + " THRU";
    EXPECT_NE(inside_words.find(callout), std::string::npos) << inside_words;
  }
}

}  // namespace
}  // namespace vantorel::core::document
