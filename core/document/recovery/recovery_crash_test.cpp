// A snapshot writer killed at arbitrary moments: whatever the moment, the
// listing finds one whole written revision (never an empty or cut file),
// leftover temporary files are ignored and the next write succeeds.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>

#include "core/document/io/atomic_write.hpp"
#include "core/document/recovery/recovery_store.hpp"
#include "core/document/recovery/testing/recovery_test_support.hpp"

namespace vantorel::core::document {
namespace {

namespace fs = std::filesystem;

// Revision r's snapshot: a header naming r and the body length, a body
// derived from r, and a trailer, so a cut or mixed file is recognised.
std::string snapshot_of(std::uint64_t r) {
  const std::size_t n = static_cast<std::size_t>((r * 7919) % 60000) + 1;
  std::string s = "rev " + std::to_string(r) + " len " + std::to_string(n) + "\n";
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('a' + (r + i) % 26);
  return s + "\nend " + std::to_string(r) + "\n";
}

// The revision a snapshot holds whole, or none.
std::optional<std::uint64_t> whole_revision(const std::string& s) {
  unsigned long long r = 0;
  if (std::sscanf(s.c_str(), "rev %llu", &r) != 1) return std::nullopt;
  if (s != snapshot_of(r)) return std::nullopt;
  return r;
}

[[noreturn]] void write_forever(const fs::path& folder, std::uint64_t first) {
  for (std::uint64_t r = first;; ++r) {
    const std::string snapshot = snapshot_of(r);
    if (!write_atomic(folder / "m1.vtpt", snapshot)) _exit(3);
    RecoveryEntry e;
    e.id = "s1-1/m1";
    e.model_id = "m1";
    e.name = "Crash test";
    e.revision = r;
    e.saved_at = r;
    e.bytes = snapshot.size();
    if (!write_atomic(folder / "m1.json", recovery_entry_text(e))) _exit(4);
  }
}

TEST(RecoveryCrashTest, KilledWriterLeavesOneWholeRevision) {
  testing::TempFolder temp;
  const RecoveryStore store(temp.path(), "s1-1");
  const fs::path folder = temp.path() / "s1-1";
  fs::create_directories(folder);

  std::uint64_t next = 1;
  std::uint64_t state = 0x2545F4914F6CDD1Dull;  // fixed seed: the moments repeat run to run
  constexpr int kMoments = 20;
  for (int moment = 0; moment < kMoments; ++moment) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    const useconds_t delay = static_cast<useconds_t>(state % 30000);

    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) write_forever(folder, next);
    ::usleep(delay);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself with " << WEXITSTATUS(status);

    const auto entries = store.list_current();
    if (entries.empty()) {
      // Killed before its first record: nothing was ever listed.
      ASSERT_EQ(next, 1u) << "moment " << moment;
      ASSERT_FALSE(fs::exists(folder / "m1.json"));
      continue;
    }
    ASSERT_EQ(entries.size(), 1u);
    const RecoveryEntry& e = entries[0];
    const auto snapshot = whole_revision(testing::read_file(folder / "m1.vtpt"));
    ASSERT_TRUE(snapshot) << "moment " << moment << ": the snapshot is not one whole revision";
    // The snapshot is written before its record, so it is the record's
    // revision or the one after it.
    ASSERT_TRUE(*snapshot == e.revision || *snapshot == e.revision + 1) << *snapshot << " vs " << e.revision;
    if (*snapshot == e.revision) {
      EXPECT_EQ(e.bytes, fs::file_size(folder / "m1.vtpt"));
    }
    // The next writer goes on after the listed revision, rewriting the
    // snapshot that may already be ahead of it.
    next = e.revision + 1;
  }
  // After the last kill the next write goes through, temporary files or not.
  ASSERT_TRUE(write_atomic(folder / "m1.vtpt", snapshot_of(next)));
  EXPECT_EQ(whole_revision(testing::read_file(folder / "m1.vtpt")), next);
}

}  // namespace
}  // namespace vantorel::core::document
