/*
 * Runs the export command through a test shell and compares its JSON answers and the files it
 * leaves on disk. Paths have to be granted first, as a file dialog would do, so most tests grant a
 * target, call the command and then look at the folder. The cases go from refusals and their
 * order, over the completion of file extensions, to STEP sources that are copied and STEP exports
 * that are opened again.
 */
#include "shell/commands/analysis/export_commands.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/document/store/part_opening.hpp"
#include "shell/commands/frame_test_support.hpp"

namespace vantorel::shell::commands::analysis {
namespace {

namespace fs = std::filesystem;
namespace doc = core::document;
using frame::testing::CommandShell;
using frame::testing::Log;
using frame::testing::parse;

const char* kRefusal =
    R"({"code":"bad_request","message":"this path was not chosen in a file dialog, dropped on the window or opened from the OS in this session: choose the file again"})";

// Goes through the JSON writer so that quotes or backslashes in a path are escaped in the payload.
std::string quoted(const std::string& text) { return base::json::to_text(base::json::Value(text)); }

// Binary mode keeps line ends as they are, which the byte comparison of STEP files relies on.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The folder is named after the process id, so two of these alive in one process would share it
// and the first to end would delete it for both. Being a destructor, the clean-up also runs when
// an ASSERT leaves a test early.
struct TempDir {
  TempDir() : path(fs::temp_directory_path() / ("vantorel-export-" + std::to_string(::getpid()))) {
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
  fs::path path;
};

const fs::path kCylinder = fs::path(VANTOREL_SOURCE_DIR) / "kernel/adapter/import/testdata/cylinder.step";

// The box measures 20 by 10 by 5, which gives the volume of 1000 that the reopening test expects.
std::string open_block(doc::ModelStore& store) {
  auto document = core::part::read_part_document(parse(
      R"({"schema":"vantorel.part/1","name":"block","features":[{"id":"b","type":"box","size":[20,10,5]}]})"));
  return doc::open_part_file(store, document.value(), std::nullopt, true, {}, std::nullopt).value();
}

// Without a path the key is left out altogether; a payload with "path":null has to be written by
// hand. The id is inserted unescaped, so it must be plain text.
std::string args(const std::string& id, const std::optional<std::string>& path, const std::string& format) {
  return R"({"modelId":")" + id + "\"" + (path ? R"(,"path":)" + quoted(*path) : "") + R"(,"format":)" +
         quoted(format) + "}";
}

// The path is judged first, then the format, both before the model is
// looked up; a missing path passes both and is the export's refusal.
TEST(ExportModelCommand, RefusalsComeInTheirOrderAndWriteNothing) {
  CommandShell s;
  TempDir dir;
  const std::string granted = (dir.path / "out").string();
  s.access->grant(granted, false);
  const std::string id = open_block(*s.store);
  struct Case {
    std::string payload;
    std::string answer;
  };
  // No model "m99" is open, yet the first four rows are answered for their path or format, which
  // shows that the lookup comes last. The first row has an unknown format too, and the path still
  // wins. "DXF" comes back as 'dxf' because the name is lower-cased before it is judged. The last
  // row lacks its format and gets a plain JSON string instead of an object.
  const Case cases[] = {
      {args("m99", (dir.path / "elsewhere.stl").string(), "dxf"), kRefusal},
      {args("m99", "", "stl"), kRefusal},
      {args("m99", granted, "DXF"),
       R"j({"code":"bad_request","message":"unknown export format 'dxf' (use \"step\", \"stl\", \"3mf\" or \"obj\")"})j"},
      {args("m99", granted, ""),
       R"j({"code":"bad_request","message":"unknown export format '' (use \"step\", \"stl\", \"3mf\" or \"obj\")"})j"},
      {args(id, std::nullopt, "stl"),
       R"({"code":"bad_request","hint":"the UI shows a Save dialog when no path is given","message":"export_model needs a path"})"},
      {R"({"modelId":")" + id + R"(","path":null,"format":"stl"})",
       R"({"code":"bad_request","hint":"the UI shows a Save dialog when no path is given","message":"export_model needs a path"})"},
      {args("m99", granted, "stl"), R"({"code":"not_found","message":"no open model with id 'm99'"})"},
      {R"({"modelId":")" + id + R"(","path":"x"})",
       "\"invalid args `format` for command `export_model`: command export_model missing required key format\""},
  };
  for (const Case& c : cases) {
    Log::Entry answer = s.call("export_model", c.payload);
    EXPECT_EQ(answer.kind, Log::Entry::kRejected);
    EXPECT_EQ(answer.json, c.answer) << c.payload;
  }
  // Holds for the whole table: no refused call may leave even an empty file behind.
  EXPECT_TRUE(fs::is_empty(dir.path));
}

TEST(ExportModelCommand, WritesTheCompletedPathAndItsSize) {
  CommandShell s;
  TempDir dir;
  const std::string id = open_block(*s.store);
  struct Case {
    const char* name;
    const char* format;
    const char* written;
  };
  // An extension is appended, not swapped, when it doesn't fit the format: "bracket.stl" as obj
  // becomes "bracket.stl.obj". One that fits is kept as typed, whatever its case, and .stp counts
  // as STEP, just as "STP" does as a format name.
  const Case cases[] = {
      {"bracket", "obj", "bracket.obj"},
      {"bracket.stl", "obj", "bracket.stl.obj"},
      {"part.stp", "step", "part.stp"},
      {"loud.STEP", "STP", "loud.STEP"},
      {"mesh", "Stl", "mesh.stl"},
  };
  for (const Case& c : cases) {
    const std::string target = (dir.path / c.name).string();
    // The grant names the path as sent, although the file may be written under the completed name.
    s.access->grant(target, false);
    Log::Entry answer = s.call("export_model", args(id, target, c.format));
    ASSERT_EQ(answer.kind, Log::Entry::kResolved) << answer.json;
    // The result record also carries warnings and files; a plain export must leave both keys out.
    EXPECT_EQ(frame::testing::written_keys(answer.json), (std::vector<std::string>{"path", "bytes"}));
    const fs::path written = dir.path / c.written;
    auto result = parse(answer.json);
    EXPECT_EQ(result.find("path")->as_string(), written.string());
    EXPECT_EQ(result.find("bytes")->as_number().u64(), fs::file_size(written));
  }
  EXPECT_TRUE(s.log->events().empty());
}

// An imported STEP model exports its source, and only while that file
// still holds the bytes that were opened.
TEST(ExportModelCommand, AnImportedStepSourceChangedSinceOpeningIsRefused) {
  CommandShell s;
  TempDir dir;
  const fs::path source = dir.path / "cylinder.step";
  fs::copy_file(kCylinder, source);
  s.access->grant(source.string(), false);
  Log::Entry opened = s.call("open_file", R"({"path":)" + quoted(source.string()) + "}");
  ASSERT_EQ(opened.kind, Log::Entry::kResolved) << opened.json;
  const std::string id = parse(opened.json).find("modelId")->as_string();
  const fs::path copy = dir.path / "copy.step";
  s.access->grant(copy.string(), false);
  Log::Entry exported = s.call("export_model", args(id, copy.string(), "step"));
  ASSERT_EQ(exported.kind, Log::Entry::kResolved) << exported.json;
  // Equal bytes show that the source is copied rather than written anew from the model.
  EXPECT_EQ(read_file(copy), read_file(kCylinder));

  // The temporary stream closes at the end of this statement, so the appended line is in the file
  // before the next call reads it.
  std::ofstream(source, std::ios::app) << "/* edited elsewhere */\n";
  // A fresh, granted target leaves the changed source as the only reason for a refusal.
  const fs::path again = dir.path / "again.step";
  s.access->grant(again.string(), false);
  Log::Entry refused = s.call("export_model", args(id, again.string(), "step"));
  EXPECT_EQ(refused.json,
            R"({"code":"io","message":"the source file changed since it was opened: )" + source.string() + R"("})");
  EXPECT_FALSE(fs::exists(again));
}


// A part exported as STEP opens again as an imported model of the same
// volume, within what its display mesh can tell.
TEST(ExportModelCommand, AStepExportReopensWithTheSameVolume) {
  CommandShell s;
  TempDir dir;
  const std::string id = open_block(*s.store);
  const std::string target = (dir.path / "block").string();
  s.access->grant(target, false);
  Log::Entry exported = s.call("export_model", args(id, target, "step"));
  ASSERT_EQ(exported.kind, Log::Entry::kResolved) << exported.json;
  const std::string written = parse(exported.json).find("path")->as_string();
  EXPECT_EQ(written, target + ".step");
  // The earlier grant was for the path without ".step", so the written file gets its own before it
  // is opened.
  s.access->grant(written, false);
  Log::Entry opened = s.call("open_file", R"({"path":)" + quoted(written) + "}");
  ASSERT_EQ(opened.kind, Log::Entry::kResolved) << opened.json;
  const std::string imported = parse(opened.json).find("modelId")->as_string();
  Log::Entry mass = s.call("mass_properties", R"({"modelId":")" + imported + R"("})");
  ASSERT_EQ(mass.kind, Log::Entry::kResolved) << mass.json;
  // 20 x 10 x 5 = 1000, with 0.1 percent allowed.
  EXPECT_NEAR(parse(mass.json).find("volume")->as_number().as_f64(), 1000.0, 1.0);
}

}  // namespace
}  // namespace vantorel::shell::commands::analysis
