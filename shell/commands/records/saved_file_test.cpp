/*
 * Checks the saved file answer against fixed strings for chosen records, and against the real size
 * and digest of a file written to the temporary directory.
 */
#include "shell/commands/records/saved_file.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>

namespace vantorel::shell::commands::records {
namespace {

using core::document::SavedFile;

TEST(SavedFileRecord, WritesPresentMembersInOrderAndEscapesOnlyWhatJsonNeeds) {
  struct Row {
    SavedFile saved;
    std::string json;
  };
  // A double cannot hold this number or 2^53 + 1 exactly; the latter would come back as
  // 9007199254740992. The row that uses them shows that integers keep every digit.
  const std::uint64_t big = std::numeric_limits<std::uint64_t>::max();
  const Row rows[] = {
      {{"/tmp/bom.csv", std::nullopt, std::nullopt, std::nullopt}, R"({"path":"/tmp/bom.csv"})"},
      {{"/d/a.vpart", 0, 0, std::string(64, 'e')},
       R"({"path":"/d/a.vpart","revision":0,"bytes":0,"sha256":")" + std::string(64, 'e') + "\"}"},
      {{"/d/a.vpart", big, (1ULL << 53) + 1, std::string("ab")},
       R"({"path":"/d/a.vpart","revision":18446744073709551615,"bytes":9007199254740993,"sha256":"ab"})"},
      {{"/d/q\"b\\c\x01/é.txt", std::nullopt, std::nullopt, std::nullopt},
       "{\"path\":\"/d/q\\\"b\\\\c\\u0001/\xc3\xa9.txt\"}"},
  };
  for (const Row& row : rows) EXPECT_EQ(serialize_saved_file(row.saved), row.json);
}

TEST(SavedFileRecord, ADocumentSaveAnswersTheFileAsWritten) {
  const std::string bytes = "{\"schema\":\"vantorel.part/1\"}\n";
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "vantorel-saved-file-record.vtpt";
  {
    // The unnamed stream closes at the end of this statement, so the bytes are in the file before
    // it is hashed.
    std::ofstream(file, std::ios::binary) << bytes;
  }
  const SavedFile saved = SavedFile::of_written(file.string(), 0, bytes);
  const std::string text = serialize_saved_file(saved);
  // The expected digest comes from a separate tool reading the file, not from of_written; the test
  // needs sha256sum on the PATH.
  FILE* pipe = ::popen(("sha256sum '" + file.string() + "'").c_str(), "r");
  char digest[65] = {};
  // The digest is the first 64 characters of the tool's output; the 65th element stays zero and
  // ends the string.
  ASSERT_EQ(std::fread(digest, 1, 64, pipe), 64u);
  ::pclose(pipe);
  EXPECT_EQ(text, R"({"path":")" + file.string() + R"(","revision":0,"bytes":)" +
                      std::to_string(std::filesystem::file_size(file)) + R"(,"sha256":")" + digest + "\"}");
  std::filesystem::remove(file);
  // A relative path is answered as the absolute one it named.
  EXPECT_EQ(SavedFile::of_written("rel.vtpt", 1, bytes).path, (std::filesystem::current_path() / "rel.vtpt").string());
}

}  // namespace
}  // namespace vantorel::shell::commands::records
