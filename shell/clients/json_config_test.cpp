#include "shell/clients/json_config.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "shell/clients/testing/client_env.hpp"
#include "shell/clients/testing/python_check.hpp"

namespace vantorel::shell::clients {
namespace {

using testing::python_read;
using testing::read_file;
using testing::write_file;
namespace fs = std::filesystem;

const std::string kServer = "/opt/vantorel/vantorel-mcp";
const auto kStart =
    std::chrono::system_clock::time_point(std::chrono::seconds(1767225600));  // 2026-01-01

class JsonConfig : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vantorel-json-XXXXXX";
    dir_ = fs::path(::mkdtemp(pattern));
    file_ = dir_ / "mcp.json";
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::vector<fs::path> backups() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir_)) {
      if (e.path().filename().string().starts_with("mcp.json.backup-")) out.push_back(e.path());
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  fs::path dir_, file_;
};

const AiClientSpec& spec(std::string_view id) { return *find_ai_client(id); }

std::string result_text(const base::Result<AddOutcome, std::string>& r) {
  if (!r) return "error: " + r.error();
  return std::holds_alternative<Unchanged>(*r) ? "unchanged" : "written";
}

TEST_F(JsonConfig, ConnectRows) {
  const std::string cursor_only =
      "{\n  \"mcpServers\": {\n    \"vantorel\": {\n      \"type\": \"stdio\",\n      \"command\": "
      "\"" +
      kServer + "\"\n    }\n  }\n}\n";
  struct Row {
    const char* client;
    std::optional<std::string> before;
    std::string outcome;  // "written", "unchanged" or "error: <message>" with <path> for the file
    std::string after;    // the file afterwards when written
    std::string python;   // python3's reading of it
  };
  const std::string p = "<path>";
  const Row rows[] = {
      {"cursor", std::nullopt, "written", cursor_only, ""},
      {"cursor", "\xEF\xBB\xBF \n\t\n", "written", cursor_only, ""},
      {"cursor", "[]", "error: <path> does not contain a JSON object", "", ""},
      {"cursor", "{\"mcpServers\": []}", "error: `mcpServers` in <path> is not an object", "", ""},
      {"vscode", "{\"servers\": 1}", "error: `servers` in <path> is not an object", "", ""},
      {"cursor", "// mine\n{}",
       "error: <path> contains comments or trailing commas; add the Vantorel entry by hand (copy "
       "the preview) so "
       "they are kept",
       "", ""},
      {"cursor", "{\"a\": 1,\n\"b\" 2}",
       "error: <path> is not valid JSON (expected `:` at line 2 column 5); fix it, then try again",
       "", ""},
      {"cursor",
       R"({"theme":"dark","mcpServers":{"other":{"command":"x"},"vantorel":{"command":"/old","env":{"K":"1"},"disabled":true}},"n":1.0,"z":1,"z":2})",
       "written",
       "{\n  \"theme\": \"dark\",\n  \"mcpServers\": {\n    \"other\": {\n      \"command\": "
       "\"x\"\n    },\n    "
       "\"vantorel\": {\n      \"type\": \"stdio\",\n      \"command\": \"" +
           kServer +
           "\",\n      \"env\": {\n        \"K\": \"1\"\n      }\n    }\n  },\n  \"n\": 1.0,\n  "
           "\"z\": 2\n}\n",
       R"({"mcpServers": {"other": {"command": "x"}, "vantorel": {"command": "/opt/vantorel/vantorel-mcp", "env": {"K": "1"}, "type": "stdio"}}, "n": 1.0, "theme": "dark", "z": 2})"},
      {"cursor",
       R"({"mcpServers":{"vantorel":{"type":"stdio","command":"/opt/vantorel/vantorel-mcp","env":{"A":1}}}})",
       "unchanged", "", ""},
      // Another member beside the same command is rewritten away.
      {"cursor",
       R"({"mcpServers":{"vantorel":{"type":"stdio","command":"/opt/vantorel/vantorel-mcp","disabled":false}}})",
       "written", cursor_only, ""},
      {"windsurf", std::nullopt, "written",
       "{\n  \"mcpServers\": {\n    \"vantorel\": {\n      \"command\": \"" + kServer +
           "\",\n      \"args\": []\n    }\n  }\n}\n",
       ""},
      {"vscode", R"({"mcpServers":{"vantorel":{}}})", "written", "",
       R"({"mcpServers": {"vantorel": {}}, "servers": {"vantorel": {"command": "/opt/vantorel/vantorel-mcp", "type": "stdio"}}})"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.client) + ": " + r.before.value_or("<no file>"));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    if (r.before) write_file(file_, *r.before);
    const auto result = add_json_entry(spec(r.client), file_, kServer, kStart);
    std::string expected = r.outcome;
    if (auto at = expected.find(p); at != std::string::npos)
      expected.replace(at, p.size(), file_.string());
    EXPECT_EQ(result_text(result), expected);
    if (r.outcome != "written") {
      // Refused or unchanged: the file as it was, no backup.
      if (r.before) {
        EXPECT_EQ(read_file(file_), *r.before);
      }
      if (!r.before) {
        EXPECT_FALSE(fs::exists(file_));
      }
      EXPECT_TRUE(backups().empty());
      continue;
    }
    if (!r.after.empty()) {
      EXPECT_EQ(read_file(file_), r.after);
    }
    if (!r.python.empty()) {
      EXPECT_EQ(python_read(file_, false), r.python);
    }
    EXPECT_EQ(python_read(file_, false).find("Error"), std::string::npos);
    const auto made = backups();
    ASSERT_EQ(made.size(), r.before ? 1u : 0u);
    if (r.before) {
      EXPECT_EQ(made[0].filename(), "mcp.json.backup-20260101-000000");
      EXPECT_EQ(read_file(made[0]), *r.before);
      EXPECT_EQ(std::get<WriteOutcome>(*result).backup, made[0]);
    }
  }
}

TEST_F(JsonConfig, DisconnectRows) {
  struct Row {
    const char* client;
    std::optional<std::string> before;
    std::string outcome;  // "not present", "written" or "error: <message>"
    std::string after;
  };
  const Row rows[] = {
      {"cursor", std::nullopt, "not present", ""},
      {"cursor", R"({"mcpServers":{"other":{}}})", "not present", ""},
      {"cursor", R"({"mcpServers":[1]})", "not present", ""},
      {"vscode", R"({"mcpServers":{"vantorel":{}}})", "not present", ""},
      {"cursor", R"({"mcpServers":{"a":1,"vantorel":{"command":"/elsewhere"},"b":2},"x":true})",
       "written", "{\n  \"mcpServers\": {\n    \"a\": 1,\n    \"b\": 2\n  },\n  \"x\": true\n}\n"},
      {"cursor", R"({"mcpServers":{"vantorel":"just text"}})", "written",
       "{\n  \"mcpServers\": {}\n}\n"},
      {"cursor", "{\"mcpServers\":{\"vantorel\":{}}, /* mine */}", "error: lenient", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.client) + ": " + r.before.value_or("<no file>"));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    if (r.before) write_file(file_, *r.before);
    const auto result = remove_json_entry(spec(r.client), file_, kStart);
    if (r.outcome == "error: lenient") {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(),
                file_.string() +
                    " contains comments or trailing commas, so it is not rewritten; remove the "
                    "\"vantorel\" entry by hand so they are kept");
    } else {
      ASSERT_TRUE(result) << result.error();
      EXPECT_EQ(std::holds_alternative<NotPresent>(*result) ? "not present" : "written", r.outcome);
    }
    if (r.outcome == "written") {
      EXPECT_EQ(read_file(file_), r.after);
      EXPECT_EQ(backups().size(), 1u);
    } else {
      EXPECT_EQ(fs::exists(file_), r.before.has_value());
      if (r.before) {
        EXPECT_EQ(read_file(file_), *r.before);
      }
      EXPECT_TRUE(backups().empty());
    }
  }
}

TEST_F(JsonConfig, ASecondConnectLeavesBytesAndTimeAlone) {
  ASSERT_TRUE(add_json_entry(spec("cursor"), file_, kServer, kStart));
  const auto time = fs::last_write_time(file_);
  const std::string bytes = read_file(file_);
  ::usleep(20'000);
  EXPECT_EQ(result_text(add_json_entry(spec("cursor"), file_, kServer, kStart)), "unchanged");
  EXPECT_EQ(fs::last_write_time(file_), time);
  EXPECT_EQ(read_file(file_), bytes);
  EXPECT_TRUE(backups().empty());
}

TEST_F(JsonConfig, ReadingRefusesOversizedAndNonUtf8Files) {
  write_file(file_, "{\"a\":\"\xff\"}");
  EXPECT_EQ(read_json_config(file_).error(),
            "cannot read " + file_.string() + ": stream did not contain valid UTF-8");
  write_file(file_, std::string((16u << 20) + 1, ' '));
  EXPECT_EQ(add_json_entry(spec("cursor"), file_, kServer, kStart).error(),
            "cannot read " + file_.string() + ": the file is larger than 16 MiB");
  fs::remove(file_);
  fs::create_directories(file_);
  EXPECT_TRUE(read_json_config(file_).error().starts_with("cannot read " + file_.string() + ": "));
  // A lenient file still reads, for the status.
  write_file(dir_ / "c.json", "{\"mcpServers\": {\"vantorel\": {},}, // x\n}");
  const auto lenient = read_json_config(dir_ / "c.json").value();
  EXPECT_EQ(lenient.form, JsonConfigRead::Form::kLenient);
  EXPECT_TRUE(find_json_entry(lenient.root, "mcpServers"));
}

TEST_F(JsonConfig, WriterFollowsALinkKeepsTheModeAndNumbersBackupsOfOneSecond) {
  const fs::path real = dir_ / "real" / "settings.json";
  write_file(real, "{}");
  ::chmod(real.c_str(), 0444);
  fs::create_symlink(real, file_);
  ASSERT_TRUE(write_client_config(file_, "{\"a\":1}\n", kStart));
  ASSERT_TRUE(write_client_config(file_, "{\"a\":2}\n", kStart));
  EXPECT_TRUE(fs::is_symlink(file_));
  EXPECT_EQ(read_file(real), "{\"a\":2}\n");
  struct stat st {};
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
  // A link to nothing is refused, not followed into a new file.
  fs::create_symlink(dir_ / "nothing", dir_ / "dangling.json");
  EXPECT_EQ(write_client_config(dir_ / "dangling.json", "{}", kStart).error(),
            (dir_ / "dangling.json").string() + ": No such file or directory");
  EXPECT_FALSE(fs::exists(dir_ / "nothing"));
  const fs::path first = real.string() + ".backup-20260101-000000";
  EXPECT_EQ(read_file(first), "{}");
  EXPECT_EQ(read_file(real.string() + ".backup-20260101-000000-2"), "{\"a\":1}\n");
  ASSERT_EQ(::stat(first.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
}

TEST_F(JsonConfig, WriterCreatesOneFolderLevelAndLeavesTheTargetWholeOnFailure) {
  EXPECT_TRUE(write_client_config(dir_ / "new" / "x.json", "1\n", kStart));
  EXPECT_EQ(write_client_config(dir_ / "a" / "b" / "x.json", "1\n", kStart).error(),
            (dir_ / "a").string() + " does not exist");
  EXPECT_EQ(backup_stamp(std::chrono::system_clock::time_point(std::chrono::seconds(-5))),
            "19700101-000000");

  write_file(file_, "old");
  const fs::path temp = dir_ / (".mcp.json.vantorel-" + std::to_string(::getpid()) + ".tmp");
  fs::create_directories(temp);  // the temporary file cannot be opened
  const auto r = write_client_config(file_, "new", kStart);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("cannot write " + file_.string() + ": ")) << r.error();
  EXPECT_EQ(read_file(file_), "old");
}

}  // namespace
}  // namespace vantorel::shell::clients
