/*
 * Exercises the path rule, STEP recognition, stamps and signatures of component sources against
 * real files in a temporary folder. File times are set explicitly rather than taken from the
 * clock, so expected stamps can be written out as text. The signature test runs as one sequence on
 * the same two files: each step depends on the content and times the previous step left, and on
 * the process-wide hash cache it filled, so its steps can't be reordered.
 */
#include "core/document/files/component_sources.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace vantorel::core::document {
namespace {

namespace fs = std::filesystem;

// Gives a test its own folder and deletes it with everything inside on scope exit, also when an
// ASSERT leaves the test early.
struct TempFolder {
  fs::path path;
  TempFolder() {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/vantorel-sources-XXXXXX";
    path = ::mkdtemp(pattern);
  }
  ~TempFolder() { fs::remove_all(path); }
};

// Sets access and modification time to the same value. ASSERT_EQ returns from the enclosing
// function, so this helper has to return void, and a failure ends the helper but not the test that
// called it.
void set_modified(const fs::path& path, long seconds, long nanoseconds) {
  const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(ComponentSources, SourcePathsAgainstTheAssemblyFolder) {
  EXPECT_EQ(resolve_source_path("parts/a.vtpt", fs::path("/work")).value(), fs::path("/work/parts/a.vtpt"));
  // A backslash is an ordinary file name character here and isn't turned into a separator.
  EXPECT_EQ(resolve_source_path("parts\\a.vtpt", fs::path("/work")).value(), fs::path("/work/parts\\a.vtpt"));
  // An absolute path needs no folder, and its trailing space survives: blanks matter only when the
  // whole path consists of them.
  EXPECT_EQ(resolve_source_path("/abs/a.vtpt ", std::nullopt).value(), fs::path("/abs/a.vtpt "));
  EXPECT_EQ(resolve_source_path(" \t", fs::path("/work")).error(), "empty file path");
  EXPECT_EQ(resolve_source_path("", std::nullopt).error(), "empty file path");
  EXPECT_EQ(resolve_source_path("a.vtpt", std::nullopt).error(),
            "relative path 'a.vtpt' needs a saved assembly (save it first, or use an absolute path)");
}

TEST(ComponentSources, StepPathsByExtension) {
  for (const char* p : {"A.STEP", "b.Stp", "/x/y.step", "dir.d/c.stp"}) EXPECT_TRUE(is_step_path(p)) << p;
  // A leading dot alone starts a hidden name and not an extension, so ".step" has none;
  // "/a.step/.." ends in the name "..", which has none either.
  for (const char* p : {".step", "x.steps", "x.step.bak", "step", "/a.step/..", "a.vtpt"}) {
    EXPECT_FALSE(is_step_path(p)) << p;
  }
}

TEST(ComponentSources, StampsAndTheirRefusals) {
  TempFolder temp;
  const fs::path file = temp.path / "a.step";
  std::ofstream(file) << "12345";
  // 1700000000 s and 123456789 ns join into 1700000000123456789, followed by the five bytes
  // written above.
  set_modified(file, 1700000000, 123456789);
  EXPECT_EQ(source_file_stamp(file).value(), "1700000000123456789:5");
  // A time before 1970 is stamped as 0 instead of a negative number.
  set_modified(file, -5, 0);
  EXPECT_EQ(source_file_stamp(file).value(), "0:5");
  EXPECT_EQ(source_file_stamp(temp.path / "none.step").error(), "file not found: " + (temp.path / "none.step").string());
  EXPECT_EQ(source_file_stamp(temp.path).error(), "cannot read " + temp.path.string() + ": not a regular file");
}

TEST(ComponentSources, SignatureIsTheContentHashAndTheLinkedStamps) {
  TempFolder temp;
  const fs::path step = temp.path / "m.step";
  std::ofstream(step) << "ISO-10303-21;";
  // Hash vector: PYTHONHASHSEED=0 hash(struct.pack('<Q', 13) + b'ISO-10303-21;').
  EXPECT_EQ(source_file_signature(step, false).value(), "9dbd095a0ca8b247");

  // Five features, of which two add to the signature: the relative link gives a stamp and the
  // absent file gives "+missing". The blank path, the box that isn't an import and the embedded
  // source add nothing.
  const fs::path part = temp.path / "p.vtpt";
  std::ofstream(part) << R"({"features":[{"type":"import","source":{"path":"m.step"}},)"
                         R"({"type":"import","source":{"path":"/nowhere/x.step"}},)"
                         R"({"type":"import","source":{"path":" "}},{"type":"box","source":{"path":"m.step"}},)"
                         R"({"type":"import","source":{"embedded":"e1"}}]})";
  set_modified(step, 1700000000, 5);
  const std::string signature = source_file_signature(part, true).value();
  EXPECT_EQ(signature.size(), 16u + std::string("+1700000000000000005:13+missing").size()) << signature;
  EXPECT_TRUE(signature.ends_with("+1700000000000000005:13+missing")) << signature;

  // A new time on the linked file alone changes the signature.
  set_modified(step, 1700000001, 5);
  EXPECT_TRUE(source_file_signature(part, true).value().ends_with("+1700000001000000005:13+missing"));

  // While the part's own stamp is unchanged its content is not read again:
  // the same length and time with other bytes keep the old hash.
  const auto part_stamp = source_file_stamp(part).value();
  const std::string before = source_file_signature(part, true).value();
  struct stat info {};
  ASSERT_EQ(::stat(part.c_str(), &info), 0);
  {
    // Opening for both reading and writing keeps the existing content, so replacing the first byte
    // leaves the length as it was. Output mode alone would truncate the file.
    std::fstream f(part, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(0);
    f.put('X');
  }
  // The write above moved the modification time; putting the old one back, to the nanosecond,
  // makes the stamp equal again. The next assertion checks that before the cached hash is relied
  // on.
  set_modified(part, info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
  ASSERT_EQ(source_file_stamp(part).value(), part_stamp);
  EXPECT_EQ(source_file_signature(part, true).value(), before);
  // The same path spelled with "." and doubled separators shares the entry.
  EXPECT_EQ(source_file_signature(temp.path / "." / "" / "p.vtpt", true).value(), before);
  // A new stamp reads it again: the damaged JSON links nothing.
  set_modified(part, 1, 0);
  // Sixteen characters means the content hash alone, with no linked stamps after it.
  const std::string damaged = source_file_signature(part, true).value();
  EXPECT_EQ(damaged.size(), 16u) << damaged;
  // The first 16 characters of the earlier signature are its content hash, so this compares hash
  // with hash.
  EXPECT_NE(damaged, before.substr(0, 16));

  EXPECT_EQ(source_file_signature(temp.path / "gone.vtpt", true).error(),
            "file not found: " + (temp.path / "gone.vtpt").string());
}

}  // namespace
}  // namespace vantorel::core::document
