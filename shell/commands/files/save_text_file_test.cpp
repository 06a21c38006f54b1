// The frame's support first: it names the path grants as files::, which
// this folder's namespace would otherwise hide.
#include "shell/commands/files/save_text_file.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "shell/commands/frame_test_support.hpp"

namespace vantorel::shell::commands::files {
namespace {

using frame::testing::CommandShell;
using frame::testing::Log;
namespace json = base::json;
namespace fs = std::filesystem;

struct TempFolder {
  TempFolder() {
    // mkdtemp replaces the X's in place, so it needs a writable buffer that outlives the call.
    std::string templ = (fs::temp_directory_path() / "vantorel-text-XXXXXX").string();
    path = mkdtemp(templ.data());
  }
  ~TempFolder() {
    std::error_code ec;
    // Gives the owner full rights back first, since a folder without write permission cannot be
    // emptied. The error_code forms keep the destructor from throwing.
    fs::permissions(path, fs::perms::owner_all, ec);
    fs::remove_all(path, ec);
  }
  fs::path path;
};

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string save_payload(const std::string& path, const std::string& contents) {
  return json::to_text(json::Value(json::Map{{"path", path}, {"contents", contents}}));
}

TEST(TextExportPath, ExtensionAndAbsolutenessRules) {
  struct Row {
    const char* path;
    bool accepted;
  };
  // "/d/bom.csv/" passes because closing slashes are cut before the name is taken. The drive and
  // backslash paths carry a good extension and fail only on their first character.
  const Row rows[] = {
      {"/d/bom.CSV", true},      {"/d/notes.Txt", true},   {"/d/report.JSON", true}, {"/d/a.b.csv", true},
      {"/d/bom.csv/", true},     {"/d/bom.csv.bak", false}, {"/d/bom.", false},       {"/d/.csv", false},
      {"/d/bom", false},         {"/d/..", false},          {"bom.csv", false},       {"./d/bom.csv", false},
      {"C:/d/bom.csv", false},   {"\\\\srv\\s\\bom.csv", false}, {"", false},
  };
  for (const Row& row : rows) EXPECT_EQ(is_text_export_path(row.path), row.accepted) << row.path;
}

TEST(SaveTextFile, RefusalsWriteNothing) {
  CommandShell s;
  TempFolder dir;
  const std::string granted = (dir.path / "bom.csv").string();
  s.access->grant(granted, false);
  const std::string extension = R"({"code":"bad_request","message":"text exports must be absolute .csv, .txt or .json paths"})";
  const std::string grant =
      R"({"code":"bad_request","message":"this path was not chosen in a file dialog, dropped on the window or )"
      R"(opened from the OS in this session: choose the file again"})";
  struct Row {
    std::string path;
    std::string body;
  };
  // The grant rows have an accepted extension, so they get as far as is_allowed. "BOM.csv" differs
  // from the granted name in case alone, and "sub/../bom.csv" leads to it through a folder that
  // does not exist; neither may count as the granted path.
  const Row rows[] = {
      {(dir.path / "bom.csv.bak").string(), extension},
      {"bom.csv", extension},  // relative: refused before the grants are asked
      {(dir.path / "BOM.csv").string(), grant},
      {(dir.path / "sub" / ".." / "bom.csv").string(), grant},
      {(dir.path / "other.txt").string(), grant},
  };
  for (const Row& row : rows) {
    const Log::Entry answer = s.call("save_text_file", save_payload(row.path, "x"));
    EXPECT_EQ(answer.kind, Log::Entry::kRejected) << row.path;
    EXPECT_EQ(answer.json, row.body) << row.path;
  }
  EXPECT_TRUE(fs::is_empty(dir.path));
  // The path is not granted either, yet the answer is about `contents`: both arguments are decoded
  // before the path is looked at. This refusal is a bare JSON string, not an object with a code.
  const Log::Entry missing = s.call("save_text_file", R"({"path":"/d/a.csv"})");
  EXPECT_EQ(missing.json,
            R"("invalid args `contents` for command `save_text_file`: command save_text_file missing required key contents")");
}

TEST(SaveTextFile, WritesTheBytesAndAnswersThePathAsSent) {
  CommandShell s;
  TempFolder dir;
  const std::string target = (dir.path / "bom.csv").string();
  // The grant is for the plain path and the first save goes through the "/./" spelling, so the
  // grant must cover both while the answer repeats the spelling it was sent.
  const std::string dotted = (dir.path / "." / "bom.csv").string();
  s.access->grant(target, false);
  {
    // The unnamed stream closes at the end of the statement, so the old text is on disk before the
    // save. Its 26 bytes against the new 10 would leave a tail if the file were overwritten
    // without being cut.
    std::ofstream(target) << "old content that is longer";
  }
  const std::string text = "a,b\r\n1,\xc3\xa9\n";
  const Log::Entry saved = s.call("save_text_file", save_payload(dotted, text));
  ASSERT_EQ(saved.kind, Log::Entry::kResolved) << saved.json;
  EXPECT_EQ(saved.json, json::to_text(json::Value(json::Map{{"path", dotted}})));
  EXPECT_EQ(read_file(target), text);
  // An empty text is a valid save that empties the file, unlike a missing `contents` key.
  const Log::Entry empty = s.call("save_text_file", save_payload(target, ""));
  EXPECT_EQ(empty.kind, Log::Entry::kResolved);
  EXPECT_EQ(read_file(target), "");
  // The one entry is the target itself: no ".tmp" sibling stays behind after two saves.
  EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(dir.path), {}).size(), 1u);
  EXPECT_TRUE(s.log->events().empty());
}

TEST(SaveTextFile, WriteFailuresAreIoAndKeepTheOldFile) {
  CommandShell s;
  TempFolder dir;
  const std::string missing_folder = (dir.path / "nowhere" / "bom.csv").string();
  // Granted although its folder is missing, so the refusal has to come from the write and not from
  // the path checks.
  s.access->grant(missing_folder, false);
  const Log::Entry answer = s.call("save_text_file", save_payload(missing_folder, "x"));
  const json::Value body = json::parse(answer.json).value();
  EXPECT_EQ(*body.find("code"), json::Value("io"));
  EXPECT_TRUE(body.find("message")->as_string().starts_with("cannot write " + missing_folder + ": ")) << answer.json;
  EXPECT_FALSE(fs::exists(dir.path / "nowhere"));

  // The write itself fails part way (a file size limit, which holds for
  // root as well as anyone).
  const std::string target = (dir.path / "bom.csv").string();
  {
    std::ofstream(target) << "keep me";
  }
  s.access->grant(target, false);
  // Writing past the size limit raises SIGXFSZ, which ends the process by default. Ignored, it
  // lets the write fail with an error the command can report.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit old_limit{};
  ::getrlimit(RLIMIT_FSIZE, &old_limit);
  rlimit small = old_limit;
  // Only the soft limit drops, to 4 bytes against a text of 28; the hard limit stays, so the old
  // value can be set again without privileges.
  small.rlim_cur = 4;
  ::setrlimit(RLIMIT_FSIZE, &small);
  // The call returns only once the answer is logged, so the limit covers the whole write on the
  // pool thread.
  const Log::Entry refused = s.call("save_text_file", save_payload(target, "a text longer than the limit"));
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  // Limit and handler hold for the whole process, so both are restored before ASSERT_EQ, which
  // leaves the test when it fails.
  std::signal(SIGXFSZ, old_handler);
  ASSERT_EQ(refused.kind, Log::Entry::kRejected) << refused.json;
  EXPECT_EQ(*json::parse(refused.json).value().find("code"), json::Value("io")) << refused.json;
  EXPECT_EQ(read_file(target), "keep me");
}

}  // namespace
}  // namespace vantorel::shell::commands::files
