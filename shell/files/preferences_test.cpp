/*
 * Runs read_preferences and update_preferences against real files, each test in a temporary folder
 * of its own. Stored content is either written raw, so that it can be malformed or oversized, or
 * put there by an update. Results are compared as parsed values, or as exact bytes where layout
 * and size matter. Refusals are checked by comparing the file's bytes before and after the call.
 */
#include "shell/files/preferences.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <iterator>
#include <fstream>
#include <sstream>

#include "base/json/json.hpp"

namespace vantorel::shell::files {
namespace {

namespace fs = std::filesystem;
namespace json = base::json;

struct Folder {
  fs::path path;
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "svc-prefs-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path = pattern;
  }
  ~Folder() {
    std::error_code ignored;
    // Restores the owner's rights first, since remove_all cannot empty a folder it may not write
    // to. Both calls take an error_code because an exception leaving a destructor would end the
    // process.
    fs::permissions(path, fs::perms::owner_all, ignored);
    fs::remove_all(path, ignored);
  }
};

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

json::Value parse(std::string_view text) { return json::parse(text).value(); }

TEST(PreferencesFile, UnreadableOrOtherContentReadsAsAnEmptyObject) {
  Folder folder;
  const fs::path file = folder.path / "preferences.json";
  EXPECT_EQ(read_preferences(file), json::Value(json::Map{}));
  // The wrapper around the x's is 8 bytes, so 65,529 of them make 65,537 bytes, one over the
  // limit; the 65,528 in at_limit make exactly 65,536.
  const std::string too_large = "{\"a\":\"" + std::string(kMaxPreferencesBytes - 7, 'x') + "\"}";
  ASSERT_EQ(too_large.size(), kMaxPreferencesBytes + 1);
  const std::string at_limit = "{\"a\":\"" + std::string(kMaxPreferencesBytes - 8, 'x') + "\"}";
  struct Row {
    std::string text;
    bool empty;
  };
  const Row rows[] = {{"[1,2]", true}, {R"({"a":1} x)", true}, {"nul", true}, {"\"s\"", true}, {too_large, true},
                      {at_limit, false}, {" {\"a\":1}\n\t", false}};
  for (const Row& row : rows) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << row.text;
    EXPECT_EQ(read_preferences(file).as_object().empty(), row.empty) << row.text.substr(0, 20);
  }
  fs::remove(file);
  fs::create_directory(file);  // a folder in its place
  EXPECT_EQ(read_preferences(file), json::Value(json::Map{}));
}

TEST(PreferencesFile, UpdatesMergeTopLevelMembersAndWriteTheSortedLayout) {
  Folder folder;
  const fs::path file = folder.path / "sub" / "preferences.json";
  auto first = update_preferences(file, parse(R"({"b":{"x":[1,{}]},"a":true})"));
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(read_file(file), "{\n  \"a\": true,\n  \"b\": {\n    \"x\": [\n      1,\n      {}\n    ]\n  }\n}");
  // Null for b removes the whole nested object, null for the unknown zz must not be stored as a
  // member, and a stays because it is not mentioned.
  auto second = update_preferences(file, parse(R"({"b":null,"c":1,"zz":null})"));
  ASSERT_TRUE(second);
  EXPECT_EQ(json::to_text(second.value()), R"({"a":true,"c":1})");
  EXPECT_EQ(read_preferences(file), second.value());
  const std::string before = read_file(file);
  ASSERT_TRUE(update_preferences(file, parse("{}")));
  EXPECT_EQ(read_file(file), before);
  ASSERT_TRUE(update_preferences(file, parse(R"({"a":null,"c":null})")));
  EXPECT_EQ(read_file(file), "{}");
  EXPECT_FALSE(fs::exists(folder.path / "sub" / "preferences.json.tmp"));
}

TEST(PreferencesFile, RefusalsLeaveTheFileUnchanged) {
  Folder folder;
  const fs::path file = folder.path / "preferences.json";
  ASSERT_TRUE(update_preferences(file, parse(R"({"keep":1})")));
  const std::string before = read_file(file);
  const std::string name64(64, 'n');
  // é takes two bytes in UTF-8, so this name has only 64 characters and shows that the limit
  // counts bytes.
  const std::string name65 = "é" + std::string(63, 'n');  // 65 bytes
  EXPECT_TRUE(update_preferences(file, parse("{\"" + name64 + "\":1}")));
  ASSERT_TRUE(update_preferences(file, parse("{\"" + name64 + "\":null}")));
  struct Row {
    std::string changes;
    std::string error;
  };
  // One value that makes the written text exactly one byte too long.
  const std::size_t base = std::string("{\n  \"big\": \"\",\n  \"keep\": 1\n}").size();
  // The layout in base is 28 bytes, so 65,509 x's give 65,537. The changes alone would fit in
  // 65,519 bytes: the limit applies to the merged, indented text.
  const std::string big(kMaxPreferencesBytes - base + 1, 'x');
  // The long name is refused although its null only asks for a removal, and the valid member a
  // beside it must not be stored either.
  const Row rows[] = {
      {"[1]", "preferences must be a JSON object"},
      {"null", "preferences must be a JSON object"},
      {"\"s\"", "preferences must be a JSON object"},
      {"{\"" + name65 + "\":null,\"a\":1}", "preference key too long: é" + std::string(19, 'n') + "\u2026"},
      {"{\"big\":\"" + big + "\"}",
       "preferences are too large (" + std::to_string(kMaxPreferencesBytes + 1) + " bytes, max 65536)"},
  };
  for (const Row& row : rows) {
    auto answer = update_preferences(file, parse(row.changes));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), row.error);
    EXPECT_EQ(read_file(file), before);
  }
  const std::string fits(kMaxPreferencesBytes - base, 'x');
  ASSERT_TRUE(update_preferences(file, parse("{\"big\":\"" + fits + "\"}")));
  EXPECT_EQ(read_file(file).size(), kMaxPreferencesBytes);
}

TEST(PreferencesFile, AnOversizedStoredFileIsReplacedByTheChangesAlone) {
  Folder folder;
  const fs::path file = folder.path / "preferences.json";
  // These 65,546 bytes are valid JSON but over the limit, so they read as an empty object and old
  // is not merged.
  std::ofstream(file) << "{\"old\":\"" << std::string(kMaxPreferencesBytes, 'o') << "\"}";
  auto answer = update_preferences(file, parse(R"({"new":1})"));
  ASSERT_TRUE(answer);
  EXPECT_EQ(read_file(file), "{\n  \"new\": 1\n}");
}

TEST(PreferencesFile, FailedWritesNameTheirFileAndKeepTheOldOne) {
  Folder folder;
  // A name that leaves no room for the temporary file's longer one.
  const fs::path file = folder.path / (std::string(236, 'p') + ".json");
  std::ofstream(file) << R"({"keep":1})";
  auto answer = update_preferences(file, parse(R"({"x":1})"));
  ASSERT_FALSE(answer);
  // The message must name the temporary file, whose path continues the target's with a dot and
  // ends in .tmp.
  EXPECT_EQ(answer.error().rfind("write " + file.string() + ".", 0), 0u) << answer.error();
  EXPECT_NE(answer.error().find(".tmp: "), std::string::npos) << answer.error();
  EXPECT_EQ(read_preferences(file), parse(R"({"keep":1})"));

  const fs::path blocked = folder.path / "held" / "preferences.json";
  fs::create_directories(blocked / "inside");  // a folder the rename cannot replace
  auto renamed = update_preferences(blocked, parse(R"({"x":1})"));
  ASSERT_FALSE(renamed);
  // Here only the rename fails, so the message names the target itself: a colon follows the path,
  // not a dot.
  EXPECT_EQ(renamed.error().rfind("write " + blocked.string() + ": ", 0), 0u) << renamed.error();
  EXPECT_FALSE(fs::exists(folder.path / "held" / "preferences.json.tmp"));
  // Counting entries catches a leftover temporary file under any name; the one entry is the
  // preferences.json folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path / "held"), fs::directory_iterator()), 1);
}

TEST(PreferencesFile, NothingPlantedAtTheOldTemporaryNameIsWrittenThrough) {
  Folder folder;
  const fs::path file = folder.path / "preferences.json";
  const fs::path victim = folder.path / "victim.txt";
  std::ofstream(victim) << "theirs";
  // A hard link to another file, then a symbolic link, where the temporary
  // file used to be: the save writes neither and succeeds.
  fs::create_hard_link(victim, folder.path / "preferences.json.tmp");
  // A hard link shares the victim's contents and a symbolic link is followed on opening, so
  // writing through this name would change victim.txt.
  ASSERT_TRUE(update_preferences(file, parse(R"({"a":1})")));
  fs::remove(folder.path / "preferences.json.tmp");
  fs::create_symlink(victim, folder.path / "preferences.json.tmp");
  ASSERT_TRUE(update_preferences(file, parse(R"({"b":2})")));
  EXPECT_EQ(read_file(victim), "theirs");
  EXPECT_EQ(read_preferences(file), parse(R"({"a":1,"b":2})"));
  const mode_t old_mask = ::umask(0);  // a loose umask does not loosen the file
  ASSERT_TRUE(update_preferences(file, parse(R"({"c":3})")));
  ::umask(old_mask);
  // A zero umask strips nothing from the mode asked for, so these exact rights must come from the
  // save itself.
  EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
}  // namespace vantorel::shell::files
