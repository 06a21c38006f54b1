/*
 * Runs read_service_config on real files in a temporary folder and compares both the settings and
 * the log text. Most cases are rows of one table, each with its file text, defaults, expected
 * result and expected lines. Separate tests cover a missing folder, a folder in the file's place,
 * and the escaping of channel names.
 */
#include "shell/files/service_config.hpp"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace vantorel::shell::files {
namespace {

namespace fs = std::filesystem;

constexpr const char* kKey = "anon-KEY-0123";
// The members are feed, account address, key and API address, in that order, so this sets the feed
// alone.
const ServiceDefaults kFeedDefault{"https://dl.vantorel.com/latest.json", "", "", ""};
const ServiceDefaults kNoDefaults{};

// The folder's name holds the process id, so test processes running side by side do not share
// files. It is cleared before each test as well as after, in case an earlier run ended without its
// TearDown.
class ServiceConfigFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("vantorel-config-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  std::string path() const { return (folder_ / "config.json").string(); }
  // Writes `text` as config.json, reads it back through the real path and stores the log in `log`.
  // The old file is removed first, so a row without text truly meets a missing file.
  ServiceConfig read(const std::optional<std::string>& text, const ServiceDefaults& defaults, std::string& log) {
    fs::remove(folder_ / "config.json");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read.
    if (text) std::ofstream(folder_ / "config.json", std::ios::binary) << *text;
    std::ostringstream out;
    ServiceConfig config = read_service_config(folder_, defaults, out);
    log = out.str();
    return config;
  }
  fs::path folder_;
};

// Fills the members in their declared order; {} for the first three means none.
ServiceConfig config(std::optional<AuthConfig> auth, std::optional<std::string> api, std::optional<std::string> feed,
                     std::string channel = "stable") {
  return ServiceConfig{std::move(auth), std::move(api), std::move(feed), std::move(channel)};
}

TEST_F(ServiceConfigFileTest, RowsOfFileTextGiveTheirSettingsAndLines) {
  const std::string rule = "only https URLs are accepted (http only for localhost): ";
  const AuthConfig auth{"https://abc.supabase.co", kKey};
  // A row whose log ends in ": " is compared by its beginning, since the JSON reader's own message
  // follows there; other rows must match in full.
  struct Row {
    const char* what;
    std::optional<std::string> text;
    const ServiceDefaults* defaults;
    ServiceConfig expected;
    std::string log;  // "@" stands for the file's path
  };
  const std::vector<Row> rows = {
      {"no file", std::nullopt, &kFeedDefault, config({}, {}, "https://dl.vantorel.com/latest.json"),
       "[config] accounts: not configured, api: not configured, updates: https://dl.vantorel.com/latest.json (stable)\n"},
      {"slash and spaces", R"({"supabaseUrl":"https://abc.supabase.co//","supabaseAnonKey":"  anon-KEY-0123 "})",
       &kFeedDefault, config(auth, {}, "https://dl.vantorel.com/latest.json"),
       "[config] accounts: configured, api: not configured, updates: https://dl.vantorel.com/latest.json (stable)\n"},
      {"no built-in feed", R"({"supabaseUrl":"https://abc.supabase.co/","supabaseAnonKey":"anon-KEY-0123"})",
       &kNoDefaults, config(auth, {}, "https://abc.supabase.co/storage/v1/object/public/releases/latest.json"),
       "[config] accounts: configured, api: not configured, updates: "
       "https://abc.supabase.co/storage/v1/object/public/releases/latest.json (stable)\n"},
      {"beta feed",
       R"({"supabaseUrl":"https://abc.supabase.co","supabaseAnonKey":"anon-KEY-0123","updateChannel":" Beta "})",
       &kNoDefaults, config(auth, {}, "https://abc.supabase.co/storage/v1/object/public/releases/beta/latest.json", "beta"),
       "[config] accounts: configured, api: not configured, updates: "
       "https://abc.supabase.co/storage/v1/object/public/releases/beta/latest.json (beta)\n"},
      {"loopback and refused addresses",
       R"({"apiBaseUrl":"http://LOCALHOST:8080/","updateUrl":"http://10.0.0.1/latest.json","supabaseUrl":"ftp://localhost"})",
       &kFeedDefault, config({}, "http://LOCALHOST:8080", "https://dl.vantorel.com/latest.json"),
       "[config] ignoring supabaseUrl: " + rule + "ftp://localhost\n"
       "[config] ignoring updateUrl: " + rule + "http://10.0.0.1/latest.json\n"
       "[config] accounts: not configured, api: http://LOCALHOST:8080, updates: https://dl.vantorel.com/latest.json (stable)\n"},
      {"127.0.0.2 and a configured feed", R"({"apiBaseUrl":"http://127.0.0.2","updateUrl":"https://u.example/x.json"})",
       &kNoDefaults, config({}, "http://127.0.0.2", "https://u.example/x.json"),
       "[config] accounts: not configured, api: http://127.0.0.2, updates: https://u.example/x.json (stable)\n"},
      {"unknown channel", "{\"updateChannel\":\" night\\\"ly\\\\\\n\\u0001 \",\"other\":5}", &kNoDefaults,
       config({}, {}, {}),
       "[config] ignoring updateChannel \"night\\\"ly\\\\\\n\\u{1}\" (use \"stable\" or \"beta\")\n"
       "[config] accounts: not configured, api: not configured, updates: off (stable)\n"},
      {"lone url", R"({"supabaseUrl":"https://abc.supabase.co","supabaseAnonKey":"   "})", &kNoDefaults,
       config({}, {}, {}), "[config] accounts: not configured, api: not configured, updates: off (stable)\n"},
      {"array form", R"(["https://abc.supabase.co","anon-KEY-0123"])", &kNoDefaults,
       config(auth, {}, "https://abc.supabase.co/storage/v1/object/public/releases/latest.json"),
       "[config] accounts: configured, api: not configured, updates: "
       "https://abc.supabase.co/storage/v1/object/public/releases/latest.json (stable)\n"},
      {"named twice", R"({"supabaseUrl":"https://a.example","supabaseUrl":"https://b.example","supabaseAnonKey":"anon-KEY-0123"})",
       &kNoDefaults, config({}, {}, {}), "[config] @: invalid config.json: "},
      {"a number", R"({"apiBaseUrl":5})", &kNoDefaults, config({}, {}, {}), "[config] @: invalid config.json: "},
      {"trailing text", R"({"supabaseAnonKey":"anon-KEY-0123"} x)", &kNoDefaults, config({}, {}, {}),
       "[config] @: invalid config.json: "},
      {"too large", std::string(kMaxConfigFileBytes + 1, ' '), &kNoDefaults, config({}, {}, {}),
       "[config] cannot read @: the file is larger than 1048576 bytes\n"
       "[config] accounts: not configured, api: not configured, updates: off (stable)\n"},
  };
  for (const Row& row : rows) {
    // Names the row in the message of a failed check, as the rows share the same lines of code.
    SCOPED_TRACE(row.what);
    std::string log;
    const ServiceConfig got = read(row.text, *row.defaults, log);
    EXPECT_EQ(got, row.expected);
    std::string expected_log = row.log;
    // The folder differs from run to run, so the path is put in here; just the first "@" is
    // replaced.
    if (const auto at = expected_log.find('@'); at != std::string::npos) expected_log.replace(at, 1, path());
    if (expected_log.ends_with(": ")) {
      // The reader's own sentence follows; then the summary.
      EXPECT_TRUE(log.starts_with(expected_log)) << log;
      EXPECT_TRUE(log.ends_with("[config] accounts: not configured, api: not configured, updates: off (stable)\n"))
          << log;
      // Two line ends mean one line for the error and one for the summary, with nothing logged
      // between them.
      EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
    } else {
      EXPECT_EQ(log, expected_log);
    }
    // Checked on every row, including those where the key is accepted and those where the file is
    // rejected.
    EXPECT_EQ(log.find(kKey), std::string::npos) << "the anon key is never logged";
  }
}

TEST_F(ServiceConfigFileTest, UnreadableAndMissingFolders) {
  std::ostringstream none;
  // Without a folder no file is looked for, so the log holds the summary alone.
  EXPECT_EQ(read_service_config(std::nullopt, kNoDefaults, none), config({}, {}, {}));
  EXPECT_EQ(none.str(), "[config] accounts: not configured, api: not configured, updates: off (stable)\n");
  // A directory can be opened for reading on Linux, so it is the file type check that refuses it.
  // The test compares the line up to the reason and leaves the reason open.
  fs::create_directories(folder_ / "config.json");
  std::ostringstream dir;
  read_service_config(folder_, kNoDefaults, dir);
  EXPECT_TRUE(dir.str().starts_with("[config] cannot read " + path() + ": ")) << dir.str();
}

TEST(QuotedChannel, EscapesQuotesBackslashesAndControls) {
  EXPECT_EQ(quoted_channel("nightly"), "\"nightly\"");
  // The explicit length of 13 carries the text past its NUL byte, where a plain C string would
  // end. The two bytes of "é" come through unescaped.
  EXPECT_EQ(quoted_channel(std::string("a\"b\\c\n\r\t\0\x1f\x7f\xc3\xa9", 13)), "\"a\\\"b\\\\c\\n\\r\\t\\0\\u{1f}\\u{7f}\xc3\xa9\"");
}

}  // namespace
}  // namespace vantorel::shell::files
