/*
 * Checks writing to a user's chosen file through its visible effects: the content afterwards, the
 * error text, and what is left in the folder. Replacement, failure before and at the rename, and
 * two writers at once each get a test in a folder of their own.
 */
#include "core/document/files/output_file.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/document/recovery/testing/recovery_test_support.hpp"

namespace vantorel::core::document {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempFolder;
using testing::write_file;

TEST(WriteOutputFileTest, ReplacesTheTargetWholeAndLeavesNoTemporaryFile) {
  TempFolder temp;
  const fs::path target = temp.path() / "plan.pdf";
  // The old text is longer than the new one, so writing over it in place would leave a tail that
  // the comparison below catches.
  write_file(target, "an older and longer text");
  ASSERT_TRUE(write_output_file(target, "new"));
  EXPECT_EQ(read_file(target), "new");
  EXPECT_FALSE(fs::exists(temp.path() / "plan.pdf.tmp"));
  // Empty content is a valid write and yields an empty file, not a missing one.
  ASSERT_TRUE(write_output_file(target, ""));
  EXPECT_TRUE(fs::exists(target));
  EXPECT_EQ(fs::file_size(target), 0u);
}

TEST(WriteOutputFileTest, EveryFailureNamesTheTarget) {
  TempFolder temp;
  // The parent folder doesn't exist, and the write must not create it.
  const fs::path missing = temp.path() / "no" / "plan.pdf";
  const auto r = write_output_file(missing, "x");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, operation::ErrorCode::kIo);
  EXPECT_EQ(r.error().message, "cannot write " + missing.string() + ": No such file or directory");
  EXPECT_FALSE(r.error().hint);
  EXPECT_FALSE(fs::exists(temp.path() / "no"));

  // A folder in the target's place: the rename fails, the target keeps
  // what it held and the temporary file goes.
  fs::create_directories(temp.path() / "busy" / "inside");
  const auto blocked = write_output_file(temp.path() / "busy", "x");
  ASSERT_FALSE(blocked);
  EXPECT_EQ(
      blocked.error().message.rfind("cannot write " + (temp.path() / "busy").string() + ": ", 0),
      0u);
  EXPECT_TRUE(fs::is_directory(temp.path() / "busy" / "inside"));
  EXPECT_FALSE(fs::exists(temp.path() / "busy.tmp"));
}

TEST(WriteOutputFileTest, TwoThreadsWritingOneTargetLeaveOneWholeText) {
  TempFolder temp;
  const fs::path target = temp.path() / "m.vtpt";
  // Different letters and lengths make a mixed or cut-off result equal to neither text.
  const std::string a(1 << 20, 'a');
  const std::string b(1 << 19, 'b');
  for (int round = 0; round < 8; ++round) {
    std::vector<std::thread> threads;
    // Each thread sets its own element, and both are read only after the joins, so no lock is
    // needed.
    bool ok[2] = {false, false};
    threads.emplace_back([&] { ok[0] = static_cast<bool>(write_output_file(target, a)); });
    threads.emplace_back([&] { ok[1] = static_cast<bool>(write_output_file(target, b)); });
    for (auto& t : threads) t.join();
    // Both writers must succeed; which text remains depends on the order they finish in, so either
    // is accepted.
    EXPECT_TRUE(ok[0] && ok[1]);
    const std::string text = read_file(target);
    EXPECT_TRUE(text == a || text == b) << "round " << round << ": " << text.size() << " bytes";
  }
}

}  // namespace
}  // namespace vantorel::core::document
