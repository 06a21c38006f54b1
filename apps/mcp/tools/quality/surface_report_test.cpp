/*
 * Runs the report text, the target check and the atomic write against real files in a temporary
 * folder, with Python as an independent reader of the JSON. Failures of the disk are imitated by
 * swapping the write call in the table that write_surface_report takes. The target check and the
 * write are separate steps: the write replaces whatever is at the path, so a caller has to run
 * check_report_target first to protect foreign files.
 */
#include "apps/mcp/tools/quality/surface_report.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/json/json.hpp"

namespace vantorel::apps::mcp::tools {
namespace {

namespace fs = std::filesystem;
namespace json = base::json;

class TempFolder {
 public:
  // mkdtemp replaces the X characters in place, so the pattern has to be a writable array and not
  // a pointer to a literal.
  TempFolder() {
    char pattern[] = "/tmp/vantorel-report-test-XXXXXX";
    path_ = ::mkdtemp(pattern);
  }
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  ~TempFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A file that cannot be opened reads as an empty string, so a comparison with non-empty text also
// proves that the file exists.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before the caller goes on.
void write_file(const fs::path& p, std::string_view text) { std::ofstream(p, std::ios::binary) << text; }

// The number's kind survives the rewrite: the integer 16 stays 16 while 2.0 keeps its fraction.
// The tab is escaped but the two UTF-8 bytes of the letter go out raw. The expected opening, up to
// the bracket after "edges", is also what check_report_target looks for in an existing file.
TEST(SurfaceReportText, WholeReplySortedIndentedWithSignedExponents) {
  const json::Value reply = json::parse(R"({"schemaVersion": 1, "modelId": "m\tö", "revision": null,
      "edges": [{"worstPoint": [1.5, 16, 2.0], "maxGapMm": 1e16, "faceB": -0.0}], "issues": [],
      "summary": {"groups": [], "byContinuity": {}}, "elapsedMs": 0.000001, "spec": {"g0GapMm": 0.0001}, "faces": []})")
                                .value();
  EXPECT_EQ(surface_report_text(reply),
            "{\n"
            "  \"edges\": [\n"
            "    {\n"
            "      \"faceB\": -0.0,\n"
            "      \"maxGapMm\": 1e+16,\n"
            "      \"worstPoint\": [\n"
            "        1.5,\n"
            "        16,\n"
            "        2.0\n"
            "      ]\n"
            "    }\n"
            "  ],\n"
            "  \"elapsedMs\": 1e-6,\n"
            "  \"faces\": [],\n"
            "  \"issues\": [],\n"
            "  \"modelId\": \"m\\t\xC3\xB6\",\n"
            "  \"revision\": null,\n"
            "  \"schemaVersion\": 1,\n"
            "  \"spec\": {\n"
            "    \"g0GapMm\": 0.0001\n"
            "  },\n"
            "  \"summary\": {\n"
            "    \"byContinuity\": {},\n"
            "    \"groups\": []\n"
            "  }\n"
            "}");
}

TEST(SurfaceReportFile, PythonReadsWhatWasWrittenInMissingFolders) {
  TempFolder temp;
  const std::string path = (temp.path() / "a" / "b" / "surf.json").string();
  const std::string text = surface_report_text(json::parse(R"({"edges": [{"x": 1e-7}], "name": "\u00e9"})").value());
  ASSERT_TRUE(write_surface_report(path, text));
  EXPECT_EQ(read_file(path), text);
  EXPECT_FALSE(fs::exists(path + ".tmp"));
  // Inside the shell's double quotes a backslash before u is kept, so Python itself decodes the
  // escape. The exit status is 0 only if both the float and the name came through intact.
  const std::string command =
      "python3 -c \"import json,sys; d=json.load(open(sys.argv[1], encoding='utf-8')); "
      "sys.exit(0 if d['edges'][0]['x'] == 1e-7 and d['name'] == '\\u00e9' else 1)\" " + path;
  EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST(SurfaceReportFile, TargetsThatAreNoReportAreRefusedUntouched) {
  TempFolder temp;
  const fs::path config = temp.path() / "config.json";
  write_file(config, R"({"mcpServers": {}})");
  const fs::path report = temp.path() / "old.json";
  // An empty edge list is enough: the check compares only the leading bytes, up to and including
  // the opening bracket.
  write_file(report, "{\n  \"edges\": []\n}");
  const std::string refusal =
      "report_path names an existing file that is not a surface report; choose a new file name";
  // The link is judged by the file it points to, here the config. The FIFO has no writer, so a
  // blocking open would hang the test instead of failing it.
  fs::create_symlink(config, temp.path() / "link.json");
  ASSERT_EQ(::mkfifo((temp.path() / "fifo.json").c_str(), 0600), 0);
  for (const fs::path& p : {config, temp.path() / "link.json", temp.path() / "fifo.json"}) {
    const auto checked = check_report_target(p.string());
    ASSERT_FALSE(checked) << p;
    EXPECT_EQ(checked.error().detail, refusal);
  }
  EXPECT_EQ(read_file(config), R"({"mcpServers": {}})");
  EXPECT_TRUE(check_report_target(report.string()));
  EXPECT_TRUE(check_report_target((temp.path() / "new.Json").string()));
  // The extension is tested before the folder, so ".." gets the extension message although it is a
  // directory. dir.json passes that first test and gets the folder message.
  EXPECT_EQ(check_report_target((temp.path() / "..").string()).error().detail, "report_path must end in .json");
  fs::create_directory(temp.path() / "dir.json");
  EXPECT_EQ(check_report_target((temp.path() / "dir.json").string()).error().detail,
            "report_path is a directory; give a file path ending in .json");
}

// The system calls with writes that fail after a few bytes.
base::FileCalls failing_writes() {
  base::FileCalls calls = base::system_file_calls();
  calls.write = [](int fd, const void* data, size_t size) -> ssize_t {
    // Up to four bytes really reach the descriptor, so the failure leaves a partly written file to
    // clean up. errno is set afterwards because the real write may change it.
    static_cast<void>(::write(fd, data, size < 4 ? size : 4));
    errno = ENOSPC;
    return -1;
  };
  return calls;
}

TEST(SurfaceReportFile, AFailedWriteLeavesTheOldReportAsItWas) {
  TempFolder temp;
  const std::string path = (temp.path() / "surf.json").string();
  ASSERT_TRUE(write_surface_report(path, "{\n  \"edges\": [first]"));
  const auto failed = write_surface_report(path, "{\n  \"edges\": [second, much longer]", failing_writes());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().detail, "cannot write " + path + ": No space left on device (os error 28)");
  EXPECT_EQ(read_file(path), "{\n  \"edges\": [first]");
  EXPECT_FALSE(fs::exists(path + ".tmp"));

  base::FileCalls stalled = base::system_file_calls();
  // A write that returns 0 sets no errno, so the message has fixed words in place of an os error.
  stalled.write = [](int, const void*, size_t) -> ssize_t { return 0; };
  EXPECT_EQ(write_surface_report(path, "x", stalled).error().detail, "cannot write " + path + ": failed to write whole buffer");
  // A second report replaces the first whole, however long the old one was.
  ASSERT_TRUE(write_surface_report(path, "{}"));
  // The old text was longer than two bytes, so any leftover tail would show here.
  EXPECT_EQ(read_file(path), "{}");
}

// A regular file stands where a parent folder is needed. The message names the whole folder of the
// report, not the component that blocked it, and the system's own wording is left open.
TEST(SurfaceReportFile, AFolderInTheWayIsNamedByTheReportsFolder) {
  TempFolder temp;
  write_file(temp.path() / "plain", "x");
  const auto failed = write_surface_report((temp.path() / "plain" / "sub" / "r.json").string(), "{}");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().detail.rfind("cannot create " + (temp.path() / "plain" / "sub").string() + ": ", 0), 0u)
      << failed.error().detail;
  EXPECT_NE(failed.error().detail.find(" (os error "), std::string::npos);
}

}  // namespace
}  // namespace vantorel::apps::mcp::tools
