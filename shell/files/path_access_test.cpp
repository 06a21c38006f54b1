/*
 * Checks which paths get an access key, which probes a grant lets through, and how remembered
 * grants travel to known-paths.json and back. The tests on the fixture each work in a temporary
 * folder of their own and compare the in-memory list with the bytes on disk; the others run on
 * strings alone. Paths such as /d/a.vtpt are never created, because granting and checking compare
 * keys and do not ask the file system. Most tests are tables of rows, and where state could leak
 * between rows a new PathAccess is built for each one.
 */
#include "shell/files/path_access.hpp"

#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/json/json.hpp"
#include "shell/files/limits.hpp"

namespace vantorel::shell::files {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

std::string numbered(std::string_view stem, std::size_t i) { return "/d/" + std::string(stem) + std::to_string(i) + ".vtpt"; }

// SetUp leaves the "cfg" folder uncreated, so a test that saves also shows that saving creates the
// parent folder. A test that writes the file itself must create that folder first, or let a grant
// do it.
class PathAccessFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in this buffer, so the string must be writable, and it holds the
    // real folder name only after the call.
    std::string pattern = (fs::temp_directory_path() / "path-access-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    file_ = folder_ / "cfg" / "known-paths.json";
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path folder_;
  fs::path file_;
};

TEST(NormalizeAccessPath, KeysAbsolutePathsWithoutDotDotAndKeepsCase) {
  struct Row {
    std::string path;
    std::optional<std::string> key;
  };
  // Only a component that is exactly ".." refuses a path: "..a", "b.." and ".hidden" are ordinary
  // names. The NUL row passes its length, 14 (9 + 1 + 4), because a plain literal would stop at
  // the NUL and become the valid "/d/a.vtpt".
  const Row rows[] = {
      {"/d/a.vtpt", "/d/a.vtpt"},
      {"//d///Parts/./A.VTPT/", "/d/Parts/A.VTPT"},
      {"/", "/"},
      {"///./", "/"},
      {"/d/..a/b../.hidden", "/d/..a/b../.hidden"},
      {"/d/../s/a.vtpt", std::nullopt},
      {"/d/parts/..", std::nullopt},
      {"d/a.vtpt", std::nullopt},
      {"./a.vtpt", std::nullopt},
      {"", std::nullopt},
      {std::string("/d/a.vtpt\0.png", 14), std::nullopt},
  };
  for (const Row& row : rows) EXPECT_EQ(normalize_access_path(row.path), row.key) << row.path;
}

TEST(PathAccess, AllowsExactlyTheGrantedFile) {
  struct Row {
    std::string granted;
    std::string probe;
    bool allowed;
  };
  const Row rows[] = {
      {"/d//parts/./x.vtpt", "/d/parts/x.vtpt", true},
      {"/d/A.vtpt", "/d/A.vtpt", true},
      {"/d/A.vtpt", "/d/a.vtpt", false},  // another file on a case-sensitive file system
      {"/d/parts", "/d/parts/x.vtpt", false},  // a folder grants none of its files
      {"/s/a.vtpt", "/d/../s/a.vtpt", false},
      {"/d/../s/a.vtpt", "/s/a.vtpt", false},  // never granted
      {"d/a.vtpt", "d/a.vtpt", false},
      {"/d/a.vtpt", std::string("/d/a.vtpt\0.png", 14), false},
  };
  for (const Row& row : rows) {
    // A new object for each row keeps grants apart: the "/s/a.vtpt" granted by one row would
    // otherwise let the next row's probe of the same path through.
    PathAccess access;
    access.grant(row.granted, false);
    EXPECT_EQ(access.is_allowed(row.probe), row.allowed) << row.granted << " then " << row.probe;
  }
}

TEST_F(PathAccessFiles, RememberedGrantMovesToTheFrontUnderItsNewSpelling) {
  PathAccess access;
  access.set_known_paths_file(file_);
  access.grant("/d/a.vtpt", true);
  // The name holds a quote and a backslash, so the saved file is valid JSON only if both are
  // escaped.
  access.grant("/d/q\"\\x.vtpt", true);
  access.grant("/d/A.vtpt", true);
  // Same key as the first grant, "/d/a.vtpt", but another spelling: the old entry is replaced, so
  // the list has three entries and not four.
  access.grant("//d/./a.vtpt", true);
  EXPECT_THAT(access.remembered(), ElementsAre("//d/./a.vtpt", "/d/A.vtpt", "/d/q\"\\x.vtpt"));
  // The file holds the spelling the caller gave, not the key. In this raw literal the backslashes
  // are bytes of the file: the JSON escapes of the quote and the backslash.
  EXPECT_EQ(read_file(file_), R"(["//d/./a.vtpt","/d/A.vtpt","/d/q\"\\x.vtpt"])");
  EXPECT_FALSE(fs::exists(folder_ / "cfg" / "known-paths.json.tmp"));
}

TEST_F(PathAccessFiles, GrantsForTheRunOnlyWhatCannotBeRemembered) {
  const std::string rows[] = {
      "/d/save-dialog.vtpt",  // granted with remember off
      "/d/\xff.vtpt",  // not UTF-8: the file holds text only
      "/d/" + std::string(kMaxRememberedEntryBytes, 'n'),  // would push the file past its limit
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    PathAccess access;
    access.set_known_paths_file(file_);
    // Only the first row asks for no remembering; the other two ask for it and must be turned down
    // for their content alone.
    access.grant(rows[i], i != 0);
    EXPECT_TRUE(access.is_allowed(rows[i])) << i;
    EXPECT_THAT(access.remembered(), IsEmpty()) << i;
    // Not even an empty array is written. The rows share this path, so a file left by one would
    // also fail the rows after it.
    EXPECT_FALSE(fs::exists(file_)) << i;
  }
}

TEST_F(PathAccessFiles, ForgettingTheOldestOf201PathsWithdrawsItsGrant) {
  PathAccess access;
  access.set_known_paths_file(file_);
  // Fills the list exactly: the last path granted is at the front and p0 is at the back, next to
  // be forgotten.
  for (std::size_t i = 0; i < kMaxRememberedPaths; ++i) access.grant(numbered("p", i), true);
  access.grant(numbered("p", 0), false);  // a grant for the run does not keep it
  access.grant("/d/save.vtpt", false);
  // One entry too many: p0 drops off the back and loses its grant, although it was also granted
  // for the run. "/d/save.vtpt" was never in the list, so forgetting cannot reach it.
  access.grant("/d/new.vtpt", true);

  EXPECT_FALSE(access.is_allowed(numbered("p", 0)));
  EXPECT_TRUE(access.is_allowed(numbered("p", 1)));
  EXPECT_TRUE(access.is_allowed("/d/save.vtpt"));
  const auto on_disk = base::json::from_text<std::vector<std::string>>(read_file(file_));
  ASSERT_TRUE(on_disk);
  EXPECT_EQ(on_disk.value(), access.remembered());
  ASSERT_EQ(on_disk.value().size(), kMaxRememberedPaths);
  EXPECT_EQ(on_disk.value().front(), "/d/new.vtpt");
  EXPECT_EQ(on_disk.value().back(), numbered("p", 1));
}

TEST_F(PathAccessFiles, FailedSavesAreSilentAndLeaveNoTemporaryFile) {
  struct Row {
    const char* what;
    fs::path file;
  };
  write_file(folder_ / "plain", "x");
  // A folder that is not empty stands where the file should go, so the final rename onto it must
  // fail.
  fs::create_directories(folder_ / "occupied" / "known-paths.json" / "inside");
  const Row rows[] = {
      {"no file set", fs::path()},
      {"parent is a file", folder_ / "plain" / "known-paths.json"},
      {"target is a folder", folder_ / "occupied" / "known-paths.json"},
  };
  for (const Row& row : rows) {
    PathAccess access;
    // The empty path marks the row that leaves the file unset, which differs from setting an empty
    // path.
    if (!row.file.empty()) access.set_known_paths_file(row.file);
    access.grant("/d/a.vtpt", true);
    EXPECT_TRUE(access.is_allowed("/d/a.vtpt")) << row.what;
    EXPECT_THAT(access.remembered(), ElementsAre("/d/a.vtpt")) << row.what;
  }
  EXPECT_FALSE(fs::exists(folder_ / "occupied" / "known-paths.json.tmp"));
  EXPECT_TRUE(fs::is_directory(folder_ / "occupied" / "known-paths.json" / "inside"));
}

// Each thread grants its own paths in order, so in every state of the list a
// thread's entries are its first k paths, the latest first. A torn or
// interleaved write shows as a file that does not parse or breaks that.
TEST_F(PathAccessFiles, ConcurrentGrantsWriteTheFileOneStateAtATime) {
  constexpr int kThreads = 8;
  constexpr int kGrants = 20;  // 160 paths: below the limit, nothing is forgotten
  const auto path_of = [](int t, int i) { return "/d/t" + std::to_string(t) + "/p" + std::to_string(i) + ".vtpt"; };
  // For each thread, the paths found must count down to p0: with three of them, j = 0, 1, 2 must
  // be p2, p1, p0. A thread with no path yet passes.
  const auto one_state = [&](const std::vector<std::string>& list) {
    for (int t = 0; t < kThreads; ++t) {
      std::vector<std::string> mine;
      for (const std::string& p : list) {
        if (p.starts_with("/d/t" + std::to_string(t) + "/")) mine.push_back(p);
      }
      for (std::size_t j = 0; j < mine.size(); ++j) {
        if (mine[j] != path_of(t, static_cast<int>(mine.size() - 1 - j))) return false;
      }
    }
    return true;
  };

  PathAccess access;
  access.set_known_paths_file(file_);
  std::atomic<bool> done{false};
  std::atomic<int> bad_snapshots{0};
  std::thread reader([&] {
    while (!done.load()) {
      // Until the first save there is nothing to read. After that the file must hold a complete
      // list at every look, since a rename swaps it in whole.
      if (!fs::exists(file_)) continue;
      const auto list = base::json::from_text<std::vector<std::string>>(read_file(file_));
      if (!list || !one_state(list.value())) ++bad_snapshots;
    }
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value because the loop changes t while earlier threads
    // still run.
    writers.emplace_back([&, t] {
      for (int i = 0; i < kGrants; ++i) access.grant(path_of(t, i), true);
    });
  }
  for (auto& w : writers) w.join();
  // Set only after the writers are joined, so the reader keeps looking throughout the writes.
  done = true;
  reader.join();

  EXPECT_EQ(bad_snapshots.load(), 0);
  const auto final_list = base::json::from_text<std::vector<std::string>>(read_file(file_));
  ASSERT_TRUE(final_list);
  EXPECT_EQ(final_list.value(), access.remembered());
  EXPECT_EQ(final_list.value().size(), static_cast<std::size_t>(kThreads * kGrants));
  EXPECT_TRUE(one_state(final_list.value()));
}

TEST_F(PathAccessFiles, LoadsOnlyAWellFormedFileWithinTheLimit) {
  // Valid JSON of exactly `size` bytes: the head, spaces, then "]". The row one byte over the
  // limit is therefore refused for its size and not for its syntax.
  const auto padded = [](std::size_t size) {
    const std::string head = R"(["/d/a.vtpt")";
    return head + std::string(size - head.size() - 1, ' ') + "]";
  };
  // Texts are not escaped, so they must hold no quote or backslash. A comma is added once `out` is
  // longer than the opening "[".
  const auto array_of = [](const std::vector<std::string>& texts) {
    std::string out = "[";
    for (const std::string& t : texts) out += (out.size() > 1 ? ",\"" : "\"") + t + "\"";
    return out + "]";
  };
  std::vector<std::string> many;
  std::vector<std::string> first_200;
  for (std::size_t i = 0; i < 250; ++i) many.push_back(numbered("m", i));
  first_200.assign(many.begin(), many.begin() + kMaxRememberedPaths);
  // With 199 relative strings in front, "/d/in.vtpt" is string 200 and "/d/out.vtpt" is 201.
  // Loading only the first shows that the limit counts strings before those without a key are
  // dropped.
  std::vector<std::string> mostly_relative(kMaxRememberedPaths - 1, "rel/x.vtpt");
  mostly_relative.push_back("/d/in.vtpt");
  mostly_relative.push_back("/d/out.vtpt");

  struct Row {
    const char* what;
    std::optional<std::string> bytes;  // none: no file
    std::vector<std::string> loaded;
    bool seed;
  };
  const Row rows[] = {
      {"missing", std::nullopt, {}, true},
      {"exactly 1 MiB", padded(kMaxKnownPathsFileBytes), {"/d/a.vtpt"}, false},
      {"one byte more", padded(kMaxKnownPathsFileBytes + 1), {}, false},
      {"250 paths", array_of(many), first_200, false},
      {"keyless strings count towards 200", array_of(mostly_relative), {"/d/in.vtpt"}, false},
      {"a number first", R"([7,"/d/a.vtpt"])", {}, false},
      {"whitespace, relative and dot-dot", " \n[ \"/d/a.vtpt\" , \"rel/b.vtpt\",\"/d/../c.vtpt\"]\t", {"/d/a.vtpt"}, false},
      {"repeated key", R"(["//d/a.vtpt","/d/b.vtpt","/d/a.vtpt"])", {"//d/a.vtpt", "/d/b.vtpt"}, false},
      {"trailing characters", R"(["/d/a.vtpt"] x)", {}, false},
      {"object", R"({"a":"/d/a.vtpt"})", {}, false},
      {"not UTF-8", "[\"/d/\xff.vtpt\"]", {}, false},
      {"empty", "", {}, false},
  };
  for (const Row& row : rows) {
    // Clears the previous row's file, without which the "missing" row would find one.
    fs::remove_all(file_.parent_path());
    fs::create_directories(file_.parent_path());
    if (row.bytes) write_file(file_, *row.bytes);
    PathAccess access;
    EXPECT_EQ(access.load_known_paths(file_), row.seed) << row.what;
    EXPECT_EQ(access.remembered(), row.loaded) << row.what;
    for (const std::string& p : row.loaded) EXPECT_TRUE(access.is_allowed(p)) << row.what << ": " << p;
    // m200 is the first path past the limit in the row of 250.
    EXPECT_FALSE(access.is_allowed(numbered("m", kMaxRememberedPaths))) << row.what;
    EXPECT_FALSE(access.is_allowed("/d/out.vtpt")) << row.what;
    // The file is set even when nothing loads, so later remembered grants are saved there.
    EXPECT_EQ(access.known_paths_file(), file_) << row.what;
    if (row.bytes) {
      EXPECT_EQ(read_file(file_), *row.bytes) << row.what << ": loading rewrote the file";
    }
  }
}

TEST_F(PathAccessFiles, AFolderOrPipeInPlaceOfTheFileLoadsNothingWithoutBlocking) {
  fs::create_directories(file_.parent_path());
  fs::create_directory(file_);
  PathAccess in_folder;
  EXPECT_FALSE(in_folder.load_known_paths(file_));
  fs::remove(file_);
  // Opening a pipe for reading normally waits for a writer, and there is none here: a load that
  // simply opened it would hang the test.
  ASSERT_EQ(::mkfifo(file_.c_str(), 0600), 0);
  PathAccess in_pipe;
  EXPECT_FALSE(in_pipe.load_known_paths(file_));
  EXPECT_THAT(in_pipe.remembered(), IsEmpty());
}

TEST_F(PathAccessFiles, MissingFileSeedsOnceAndTheFirstGrantWritesTheCleanedList) {
  PathAccess fresh;
  EXPECT_TRUE(fresh.load_known_paths(file_));
  // The load returned the flag without clearing it; only taking it does.
  EXPECT_TRUE(fresh.take_seed_flag());
  EXPECT_FALSE(fresh.take_seed_flag());
  // This save also creates the "cfg" folder that write_file below needs.
  fresh.grant("/d/recent.vtpt", true);
  EXPECT_EQ(read_file(file_), R"(["/d/recent.vtpt"])");

  write_file(file_, R"(["/d/a.vtpt","rel.vtpt","//d/a.vtpt"])");
  PathAccess next_run;
  EXPECT_FALSE(next_run.load_known_paths(file_));
  EXPECT_FALSE(next_run.take_seed_flag());
  // Loading kept only "/d/a.vtpt", and this grant is what writes the cleaned list out.
  next_run.grant("/d/b.vtpt", true);
  EXPECT_EQ(read_file(file_), R"(["/d/b.vtpt","/d/a.vtpt"])");
}

TEST(IsDocumentPath, KnowsTheDocumentAndStepExtensionsInAnyCase) {
  struct Row {
    const char* path;
    bool document;
  };
  const Row rows[] = {
      {"/d/a.STEP", true}, {"b.Vtasm", true}, {"/d/c.tar.stp", true}, {"x.vtpt", true}, {"x.VTDRW", true},
      {"/d/..stp", true},  {"d.stpx", false}, {"/d/.stp", false},     {"e", false},      {"/d/a.st p", false},
      {"/d/a.", false},    {"/d/a.stp/", false}, {"/d/..", false},    {"", false},
  };
  for (const Row& row : rows) EXPECT_EQ(is_document_path(row.path), row.document) << row.path;
}

TEST(EnsureExtension, AppendsTheExtensionUnlessTheNameEndsInIt) {
  struct Row {
    const char* path;
    // A std::string, so that the row with a NUL keeps its fourth byte; a C string would end at
    // "stl" and be a valid extension.
    std::string extension;
    const char* result;
  };
  const Row rows[] = {
      {"/d/out", "stl", "/d/out.stl"},
      {"/d/out.STL", "stl", "/d/out.STL"},
      {"/d/out.step", "stl", "/d/out.step.stl"},
      {"/d/FRAME.STEP", "..step", "/d/FRAME.STEP"},
      {"/d/frame", ".Step", "/d/frame.Step"},
      {"/d/.stl", "stl", "/d/.stl.stl"},
      {"/d/out", "x/evil", "/d/out"},  // would name a file inside a folder out.x
      {"/d/out", std::string("stl\0", 4), "/d/out"},
      {"/d/out", "..", "/d/out"},
      {"/d/", "stl", "/d/"},  // no file name to complete
  };
  for (const Row& row : rows) EXPECT_EQ(ensure_extension(row.path, row.extension), row.result) << row.path;
}

TEST(CheckDocumentPathAccess, AcceptsGrantsAndTheFilesOfOpenModels) {
  PathAccess access;
  int asked = 0;
  // Asking the access state from inside proves the lock is not held here.
  const auto open_models = [&] {
    ++asked;
    (void)access.is_allowed("/d/parts/x.vtpt");
    // The empty and relative entries equal two of the probes below, yet those are refused: paths
    // match by key, and these have none.
    return std::vector<std::string>{"", "/d/parts/x.vtpt", "rel/z.vtpt"};
  };
  struct Row {
    const char* path;
    bool allowed;
  };
  const Row rows[] = {
      {"//d/parts/./x.vtpt", true},
      {"/d/parts/X.vtpt", false},
      {"/d/parts/y.vtpt", false},
      {"rel/z.vtpt", false},
      {"", false},
  };
  for (const Row& row : rows) {
    const auto checked = check_document_path_access(access, row.path, open_models);
    EXPECT_EQ(checked.has_value(), row.allowed) << row.path;
    if (!checked) {
      EXPECT_EQ(checked.error(), kPathRefusal) << row.path;
    }
  }
  // The three absolute rows ask once each, as nothing is granted yet.
  EXPECT_EQ(asked, 3);  // keyless paths are refused without asking

  access.grant("/d/parts/y.vtpt", true);
  asked = 0;
  EXPECT_TRUE(check_document_path_access(access, "/d/parts/y.vtpt", open_models));
  EXPECT_EQ(asked, 0);
}

}  // namespace
}  // namespace vantorel::shell::files
