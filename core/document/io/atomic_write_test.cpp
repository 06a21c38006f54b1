/*
 * Saves into throwaway folders, then checks what is left on disk and what the error says. Some
 * tests call write_atomic on real files, links and pipes. The others hand write_atomic_with a
 * table of calls that notes every step in a Seam and fails a chosen one. The table's functions
 * capture nothing and find the Seam through g_seam, so a test must point it at a live Seam before
 * the save and reset it afterwards, and two such saves cannot run at once.
 */
#include "core/document/io/atomic_write.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "core/document/io/atomic_write_impl.hpp"
#include "core/document/recovery/testing/recovery_test_support.hpp"

namespace vantorel::core::document {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempFolder;
using testing::write_file;

// Sorted because a directory is listed in no fixed order; the tests compare the whole list, so a
// stray temporary file shows up.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(WriteAtomicTest, ReplacesTheTargetAndLeavesNoTemporaryFile) {
  TempFolder temp;
  const fs::path target = temp.path() / "m1.json";
  // Longer than the new content, so a save that wrote over the old bytes in place would leave a
  // tail behind.
  write_file(target, "old content that is longer");
  // A temporary file of an older run neither blocks the save nor is written.
  write_file(temp.path() / "m1.json.tmp", "left by a killed run");
  ASSERT_TRUE(write_atomic(target, "new"));
  EXPECT_EQ(read_file(target), "new");
  EXPECT_EQ(read_file(temp.path() / "m1.json.tmp"), "left by a killed run");
  // Empty content is a valid save: the target ends up present with no bytes, not removed.
  ASSERT_TRUE(write_atomic(target, ""));
  EXPECT_EQ(read_file(target), "");
  EXPECT_EQ(names_in(temp.path()), (std::vector<std::string>{"m1.json", "m1.json.tmp"}));
}

TEST(WriteAtomicTest, ARefusedTargetIsNamedWithTheReasonAndLeftAsItWas) {
  TempFolder temp;
  const fs::path target = temp.path() / "m1.vtpt";
  write_file(target, "kept");
  // A rename needs write permission on the folder, not on the file, so it would succeed here. The
  // refusal has to come from looking at the target's mode beforehand.
  fs::permissions(target, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const auto r = write_atomic(target, "new");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, operation::ErrorCode::kIo);
  EXPECT_EQ(r.error().message, "cannot write " + target.string() + ": the file is read-only");
  EXPECT_EQ(read_file(target), "kept");
}

TEST(WriteAtomicTest, ASaveThatWouldReplaceWhatALinkOrNameStandsForSaysWhat) {
  TempFolder temp;
  const fs::path d = temp.path();
  write_file(d / "notes.txt", "mine");
  fs::create_symlink(d / "notes.txt", d / "text.vtpt");
  fs::create_symlink(d / "gone.vtpt", d / "gone-link.vtpt");
  // Opening a pipe for writing normally waits for a reader, so a save that opened the target
  // itself would hang here instead of failing.
  ASSERT_EQ(::mkfifo((d / "pipe.vtpt").c_str(), 0600), 0);
  fs::create_symlink(d / "pipe.vtpt", d / "pipe-link.vtpt");
  const struct {
    std::string name;
    std::string reason;
  } rows[] = {
      {"text.vtpt", "it is a link to " + (d / "notes.txt").string() + ", a file of another type"},
      {"gone-link.vtpt", "it is a link to " + (d / "gone.vtpt").string() + ", which does not exist"},
      {"pipe-link.vtpt", "it is a link to " + (d / "pipe.vtpt").string() + ", which is not a regular file"},
      {"pipe.vtpt", "it is not a regular file"},
  };
  for (const auto& row : rows) {
    const auto r = write_atomic(d / row.name, "new");
    ASSERT_FALSE(r) << row.name;
    EXPECT_EQ(r.error().message, "cannot write " + (d / row.name).string() + ": " + row.reason);
  }
  // None of the refusals touched what stood there: the linked file keeps its text, the missing one
  // was not created and the pipe is still a pipe.
  EXPECT_EQ(read_file(d / "notes.txt"), "mine");
  EXPECT_FALSE(fs::exists(d / "gone.vtpt"));
  EXPECT_TRUE(fs::is_fifo(d / "pipe.vtpt"));
}

TEST(WriteAtomicTest, FailuresNameTheTemporaryFileOrTheTarget) {
  TempFolder temp;
  // The folder "no" does not exist, so opening the temporary file is what fails, and the error
  // names that file.
  const auto missing = write_atomic(temp.path() / "no" / "m1.json", "x");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, operation::ErrorCode::kIo);
  // The temporary file is named: "<target>.<unique>.tmp" in the same folder.
  const std::string& message = missing.error().message;
  const std::string tmp_prefix = "cannot write " + (temp.path() / "no" / "m1.json.").string();
  EXPECT_EQ(message.rfind(tmp_prefix, 0), 0u) << message;
  EXPECT_NE(message.find(".tmp: "), std::string::npos) << message;

  // A folder in the target's place: the rename fails and the temp goes.
  fs::create_directories(temp.path() / "busy" / "inside");
  const auto blocked = write_atomic(temp.path() / "busy", "x");
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().message.rfind("cannot write " + (temp.path() / "busy").string() + ": ", 0), 0u)
      << blocked.error().message;
  EXPECT_EQ(names_in(temp.path()), (std::vector<std::string>{"busy"}));
}

// Were the temporary file always named m1.json.tmp, opening it would follow the link and put
// "payload" into `victim`. The unique part in the real name avoids the link.
TEST(WriteAtomicTest, ALinkPlantedAtAnOldTemporaryNameIsNeverWrittenThrough) {
  TempFolder temp;
  write_file(temp.path() / "victim", "untouched");
  fs::create_symlink(temp.path() / "victim", temp.path() / "m1.json.tmp");
  ASSERT_TRUE(write_atomic(temp.path() / "m1.json", "payload"));
  EXPECT_EQ(read_file(temp.path() / "victim"), "untouched");
  EXPECT_EQ(read_file(temp.path() / "m1.json"), "payload");
}

// A recording layer over the real calls, with failures on request.
struct Seam {
  // Each call in the order made, refused ones included; the tests compare the whole list.
  std::vector<std::string> steps;
  std::size_t write_cap = 0;  // 0: whole writes
  // Cleared by the first write call, so the interruption happens once and the retry goes through.
  bool interrupt_first_write = false;
  int fail_write_errno = 0;  // the second write call fails, after a first one took some bytes
  int fail_fsync_errno = 0;
  int fail_rename_errno = 0;
  std::string open_kind;  // what the one open descriptor names: "temp" or "folder"
};
// Must not be null while a table from recording_calls is in use, as its functions do not check.
Seam* g_seam = nullptr;

// The entries are matched by position: open, write, fsync, close, rename, unlink. Reordering them
// would pair a function with the wrong call.
io_detail::FileCalls recording_calls() {
  return io_detail::FileCalls{
      [](const char* path, int flags, mode_t mode) {
        const int fd = ::open(path, flags, mode);
        // The folder is opened with O_DIRECTORY and the temporary file without it, which is how
        // later fsync and close steps know what to call their descriptor.
        const bool folder = (flags & O_DIRECTORY) != 0;
        g_seam->open_kind = folder ? "folder" : "temp";
        g_seam->steps.push_back("open " + g_seam->open_kind);
        return fd;
      },
      [](int fd, const void* data, size_t size) -> ssize_t {
        if (g_seam->interrupt_first_write) {
          g_seam->interrupt_first_write = false;
          g_seam->steps.push_back("write interrupted");
          // In the failing branches errno is set after the step is noted, because the push_back
          // may allocate and change it.
          errno = EINTR;
          return -1;
        }
        // Takes fewer bytes than asked, as a real write may, so the caller has to go on from where
        // this one stopped.
        if (g_seam->write_cap != 0 && size > g_seam->write_cap) size = g_seam->write_cap;
        // Counts the earlier steps that begin with "write", before this call is noted, so the
        // second call is the one that fails. That needs a cap: "abc" with a cap of 2 takes two
        // calls, while without one it is done in a single call and nothing fails. An interrupted
        // write counts as well.
        if (g_seam->fail_write_errno != 0 &&
            std::count_if(g_seam->steps.begin(), g_seam->steps.end(),
                          [](const std::string& s) { return s.rfind("write", 0) == 0; }) == 1) {
          g_seam->steps.push_back("write failed");
          errno = g_seam->fail_write_errno;
          return -1;
        }
        g_seam->steps.push_back("write " + std::to_string(size));
        return ::write(fd, data, size);
      },
      [](int fd) {
        g_seam->steps.push_back("fsync " + g_seam->open_kind);
        // Applies to the folder's flush too, but the temporary file is flushed first and the save
        // stops there.
        if (g_seam->fail_fsync_errno != 0) {
          errno = g_seam->fail_fsync_errno;
          return -1;
        }
        return ::fsync(fd);
      },
      [](int fd) {
        g_seam->steps.push_back("close " + g_seam->open_kind);
        return ::close(fd);
      },
      [](const char* from, const char* to) {
        g_seam->steps.push_back("rename");
        if (g_seam->fail_rename_errno != 0) {
          errno = g_seam->fail_rename_errno;
          return -1;
        }
        return ::rename(from, to);
      },
      [](const char* path) {
        g_seam->steps.push_back("unlink temp");
        return ::unlink(path);
      },
  };
}

TEST(WriteAtomicTest, WritesAllBytesThenFlushesRenamesAndFlushesTheFolder) {
  TempFolder temp;
  Seam seam;
  // Ten bytes with a cap of 4 take writes of 4, 4 and 2, after the interrupted one that took none.
  seam.write_cap = 4;
  seam.interrupt_first_write = true;
  g_seam = &seam;
  const auto r = io_detail::write_atomic_with(recording_calls(), temp.path() / "a.vtpt", "0123456789");
  g_seam = nullptr;
  ASSERT_TRUE(r);
  EXPECT_EQ(read_file(temp.path() / "a.vtpt"), "0123456789");
  // The flush must come before the rename: otherwise a crash could leave the target's name on a
  // file whose bytes never reached the disk. The rename is itself a change to the folder, hence
  // the folder's own flush at the end.
  const std::vector<std::string> expected = {"open temp",  "write interrupted", "write 4",     "write 4",
                                             "write 2",    "fsync temp",        "close temp",  "rename",
                                             "open folder", "fsync folder",     "close folder"};
  EXPECT_EQ(seam.steps, expected);
}

TEST(WriteAtomicTest, AFailedWriteFlushOrRenameLeavesNoTemporaryFileAndTheTargetAsItWas) {
  struct Case {
    const char* step;
    int write_errno, fsync_errno, rename_errno;
    std::size_t write_cap;
    std::vector<std::string> steps;
    bool names_temporary;
  };
  // One failing step per row. The write row needs its cap of 2 to reach a second write. Up to the
  // flush the error names the temporary file; once the rename is tried it names the target.
  const Case cases[] = {
      {"write", ENOSPC, 0, 0, 2, {"open temp", "write 2", "write failed", "close temp", "unlink temp"}, true},
      {"fsync", 0, EIO, 0, 0, {"open temp", "write 3", "fsync temp", "close temp", "unlink temp"}, true},
      {"rename", 0, 0, EXDEV, 0, {"open temp", "write 3", "fsync temp", "close temp", "rename", "unlink temp"}, false},
  };
  for (const Case& c : cases) {
    TempFolder temp;
    write_file(temp.path() / "a.vtpt", "old");
    Seam seam;
    seam.fail_write_errno = c.write_errno;
    seam.fail_fsync_errno = c.fsync_errno;
    seam.fail_rename_errno = c.rename_errno;
    seam.write_cap = c.write_cap;
    g_seam = &seam;
    const auto r = io_detail::write_atomic_with(recording_calls(), temp.path() / "a.vtpt", "abc");
    g_seam = nullptr;
    ASSERT_FALSE(r) << c.step;
    EXPECT_EQ(seam.steps, c.steps) << c.step;
    EXPECT_EQ(names_in(temp.path()), (std::vector<std::string>{"a.vtpt"})) << c.step;
    EXPECT_EQ(read_file(temp.path() / "a.vtpt"), "old") << c.step;
    // Just one of the three is nonzero in each row, so the sum is that row's errno.
    const int error = c.write_errno + c.fsync_errno + c.rename_errno;
    const std::string& message = r.error().message;
    if (c.names_temporary) {
      // The message names the temporary file the failed step wrote.
      const std::string prefix = "cannot write " + (temp.path() / "a.vtpt.").string();
      // The unique part of the name cannot be known in advance, so the text before it and the text
      // after it are checked separately.
      EXPECT_EQ(message.rfind(prefix, 0), 0u) << message;
      EXPECT_NE(message.find(".tmp: " + std::string(std::strerror(error))), std::string::npos) << message;
    } else {
      EXPECT_EQ(message, "cannot write " + (temp.path() / "a.vtpt").string() + ": " + std::strerror(error));
    }
  }
}

TEST(WriteAtomicTest, AFileTheUserNamedIsNamedByItsTarget) {
  TempFolder temp;
  // A file the user named is named by its target, whatever step failed.
  Seam named;
  named.fail_fsync_errno = EIO;
  g_seam = &named;
  // The same failed flush names the temporary file by default; kTarget alone changes the name, and
  // the reason stays the same.
  const auto n = io_detail::write_atomic_with(recording_calls(), temp.path() / "a.vtpt", "abc",
                                              io_detail::FailureNames::kTarget);
  g_seam = nullptr;
  ASSERT_FALSE(n);
  EXPECT_EQ(n.error().message, "cannot write " + (temp.path() / "a.vtpt").string() + ": " + std::strerror(EIO));
}

// Here no older file stands at the target, so after the failure the folder must be completely
// empty.
TEST(WriteAtomicTest, FailedRenameDeletesTheTemporaryFile) {
  TempFolder temp;
  Seam seam;
  seam.fail_rename_errno = EXDEV;
  g_seam = &seam;
  const auto r = io_detail::write_atomic_with(recording_calls(), temp.path() / "a.vtpt", "abc");
  g_seam = nullptr;
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "cannot write " + (temp.path() / "a.vtpt").string() + ": " + std::strerror(EXDEV));
  EXPECT_EQ(seam.steps.back(), "unlink temp");
  EXPECT_TRUE(names_in(temp.path()).empty());
}

}  // namespace
}  // namespace vantorel::core::document
