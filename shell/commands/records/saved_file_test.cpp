#include "shell/commands/records/saved_file.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace vantorel::shell::commands::records {
namespace {

using core::document::SavedFile;

TEST(SavedFileRecord, WritesPresentMembersInOrderAndEscapesOnlyWhatJsonNeeds) {
  struct Row {
    SavedFile saved;
    std::string json;
  };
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

}  // namespace
}  // namespace vantorel::shell::commands::records
