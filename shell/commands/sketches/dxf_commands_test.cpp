/*
 * Runs the DXF commands by name through a CommandShell with JSON payload text, then checks the
 * answers, the event log, the store and the files on disk. The first test sends a small plate
 * through inspect, import, export and a second inspect, and compares both ends. The second runs a
 * table of refused calls and shows that none of them leaves a model or an event behind. Each test
 * has its own shell and temporary directory, and a path has to be granted on s.access before a
 * command will work with it.
 */
#include "shell/commands/sketches/dxf_commands.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/document/store/part_access.hpp"
#include "shell/commands/frame_test_support.hpp"
#include "shell/commands/writers/part_results.hpp"

namespace vantorel::shell::commands::sketches {
namespace {

namespace fs = std::filesystem;
using frame::testing::CommandShell;
using frame::testing::Log;
using frame::testing::parse;

// The whole answer for a path without a grant. The export case that expects it also names the
// model m99, which is not open, so it shows that the path is checked before the model is looked
// up.
const char* kRefusal =
    R"({"code":"bad_request","message":"this path was not chosen in a file dialog, dropped on the window or opened from the OS in this session: choose the file again"})";

// Goes through the JSON writer so that quotes and backslashes in a path are escaped. The result
// has its own quotation marks, so payloads splice it in bare.
std::string quoted(const std::string& text) { return base::json::to_text(base::json::Value(text)); }

// The directory name varies only with the process id, so keep one TempDir alive at a time: a
// second would share the directory, and the first to be destroyed would delete the files of both.
struct TempDir {
  TempDir() : path(fs::temp_directory_path() / ("vantorel-dxf-" + std::to_string(::getpid()))) {
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
  fs::path path;
};

// An R12 file of one 30 × 20 rectangle of lines and a circle, without units.
std::string plate_dxf() {
  // DXF text is pairs of lines, a group code and then its value, so each piece added below has to
  // keep the number of lines even.
  std::string text = "0\nSECTION\n2\nENTITIES\n";
  const int corners[5][2] = {{0, 0}, {30, 0}, {30, 20}, {0, 20}, {0, 0}};
  // The fifth corner repeats the first, so the pass with i = 3 closes the outline from (0,20) to
  // (0,0) without wrapping the index.
  for (int i = 0; i < 4; ++i) {
    // Codes 10 and 20 carry the start point, 11 and 21 the end point: i = 1 writes (30,0) to
    // (30,20).
    text += "0\nLINE\n8\n0\n10\n" + std::to_string(corners[i][0]) + "\n20\n" + std::to_string(corners[i][1]) +
            "\n11\n" + std::to_string(corners[i + 1][0]) + "\n21\n" + std::to_string(corners[i + 1][1]) + "\n";
  }
  // Centre (15,10) and radius 4, so the circle lies inside the rectangle and does not widen the
  // extents.
  text += "0\nCIRCLE\n8\n0\n10\n15\n20\n10\n40\n4\n";
  return text + "0\nENDSEC\n0\nEOF\n";
}

// The page's road: inspect, import into a new part (announced before the
// answer), write the sketch back out and inspect that file: the same
// entities come back.
TEST(DxfCommands, InspectImportExportAndInspectAgain) {
  CommandShell s;
  TempDir dir;
  const fs::path plate = dir.path / "plate.dxf";
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before a command reads it.
  std::ofstream(plate) << plate_dxf();
  s.access->grant(plate.string(), false);

  // The padded upper-case unit is accepted as inches, and the null scale counts as not given
  // because that argument is optional.
  Log::Entry inspected = s.call("inspect_dxf", R"({"path":)" + quoted(plate.string()) + R"(,"units":" IN ","scale":null})");
  ASSERT_EQ(inspected.kind, Log::Entry::kResolved) << inspected.json;
  auto report = parse(inspected.json);
  EXPECT_EQ(report.find("units"), nullptr);
  EXPECT_EQ(report.find("counts")->find("line")->as_number().u64(), 4u);
  EXPECT_EQ(report.find("counts")->find("circle")->as_number().u64(), 1u);
  // The largest x is 30 drawing units, read as inches: 30 × 25.4 = 762.
  EXPECT_EQ(report.find("extents")->as_array().at(1).as_array().at(0).as_number().as_f64(), 30 * 25.4);

  Log::Entry imported = s.call("import_dxf", R"({"path":)" + quoted(plate.string()) + R"(,"options":null})");
  ASSERT_EQ(imported.kind, Log::Entry::kResolved) << imported.json;
  // Comparing vectors checks the order of the keys as well as their names.
  EXPECT_EQ(frame::testing::written_keys(imported.json),
            (std::vector<std::string>{"modelId", "sketchId", "newPart", "document", "report", "import"}));
  auto result = parse(imported.json);
  const std::string id = result.find("modelId")->as_string();
  EXPECT_EQ(result.find("sketchId")->as_string(), "dxf1");
  EXPECT_TRUE(result.find("newPart")->as_bool());
  EXPECT_EQ(result.find("document")->find("name")->as_string(), "plate");
  // Four lines and one circle.
  EXPECT_EQ(result.find("import")->find("entities")->as_number().u64(), 5u);
  // The document goes as the part's own records text, byte for byte.
  const auto stored = core::document::part_snapshot(*s.store, id);
  ASSERT_TRUE(stored);
  EXPECT_NE(imported.json.find(R"(,"document":)" + writers::part_document_text(stored->document) + R"(,"report":)"),
            std::string::npos);
  auto entries = s.log->copy();
  // The inspect answer, the event and the import answer. The event at index 1 is what proves that
  // the new part is announced before the import resolves.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[1].kind, Log::Entry::kEvent);
  EXPECT_EQ(parse(entries[1].json).find("modelId")->as_string(), id);

  // Granted without an extension, while the file is written as again.dxf.
  const fs::path out = dir.path / "again";
  s.access->grant(out.string(), false);
  Log::Entry exported =
      s.call("export_sketch_dxf", R"({"modelId":")" + id + R"(","sketchId":"dxf1","path":)" + quoted(out.string()) + "}");
  ASSERT_EQ(exported.kind, Log::Entry::kResolved) << exported.json;
  EXPECT_EQ(frame::testing::written_keys(exported.json), (std::vector<std::string>{"path", "bytes"}));
  const fs::path written = dir.path / "again.dxf";
  EXPECT_EQ(parse(exported.json).find("bytes")->as_number().u64(), fs::file_size(written));

  // The written name differs from the granted one, so it gets its own grant before it is read.
  s.access->grant(written.string(), false);
  Log::Entry back = s.call("inspect_dxf", R"({"path":)" + quoted(written.string()) + "}");
  ASSERT_EQ(back.kind, Log::Entry::kResolved) << back.json;
  EXPECT_EQ(*parse(back.json).find("counts"), *report.find("counts"));
}

TEST(DxfCommands, RefusalsChangeNothingAndAFailedImportLeavesNoModel) {
  CommandShell s;
  TempDir dir;
  const fs::path plate = dir.path / "plate.dxf";
  std::ofstream(plate) << plate_dxf();
  // The file exists and is granted, so its refusal comes from the content and not from the path.
  const fs::path empty = dir.path / "empty.dxf";
  std::ofstream(empty) << "";
  s.access->grant(plate.string(), false);
  s.access->grant(empty.string(), false);
  const std::string p = quoted(plate.string());
  // An empty answer means that only the rejection is checked, not its text.
  struct Case {
    const char* name;
    std::string payload;
    std::string answer;
  };
  // Some answers use the delimiter j because their text contains a closing parenthesis followed by
  // a quote, which would end a plain raw string early.
  const Case cases[] = {
      {"inspect_dxf", R"({"path":)" + quoted((dir.path / "other.dxf").string()) + "}", kRefusal},
      {"export_sketch_dxf", R"({"modelId":"m99","sketchId":"s1","path":)" + quoted((dir.path / "x.dxf").string()) + "}",
       kRefusal},
      {"inspect_dxf", R"({"path":)" + p + R"(,"units":"furlong"})",
       R"j({"code":"bad_request","message":"unknown units 'furlong' (use mm, cm, m, in, ft or um)"})j"},
      {"inspect_dxf", R"({"path":)" + p + R"(,"scale":"2"})",
       "\"invalid args `scale` for command `inspect_dxf`: invalid type: string \\\"2\\\", expected f64\""},
      {"import_dxf", R"({"path":)" + p + R"(,"options":{"scale":0}})",
       R"j({"code":"bad_request","message":"scale must be > 0 (got 0)"})j"},
      {"import_dxf", R"({"path":)" + p + R"(,"options":{"layers":[]}})",
       R"j({"code":"bad_request","message":"nothing to import (no supported entities on the selected layers)"})j"},
      {"import_dxf", R"({"path":)" + quoted(empty.string()) + "}",
       R"({"code":"bad_request","message":"the file is empty or not a DXF file"})"},
      {"import_dxf", R"({"path":)" + p + R"(,"options":{"plane":{"ref":"nowhere"}}})", ""},
  };
  for (const Case& c : cases) {
    Log::Entry answer = s.call(c.name, c.payload);
    EXPECT_EQ(answer.kind, Log::Entry::kRejected) << c.payload;
    if (!c.answer.empty()) {
      EXPECT_EQ(answer.json, c.answer) << c.payload;
    }
  }
  // Covers the last case too, where the file itself is good and the import fails on its plane.
  EXPECT_TRUE(s.store->model_ids().empty());
  EXPECT_TRUE(s.log->events().empty());
}

}  // namespace
}  // namespace vantorel::shell::commands::sketches
