/*
 * Tests how leftovers of killed state-file writes are recognised by name and swept at start. The
 * first test feeds names to temporary_file_writer; the second plants files in a scratch folder,
 * runs remove_abandoned_state_temporaries once and checks what is gone and what stays. Whether a
 * file goes depends on its name, on its folder and on whether the process named in it still runs.
 */
#include "shell/files/state_file.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

namespace vantorel::shell::files {
namespace {

namespace fs = std::filesystem;

// A scratch folder that lives as long as the object. The destructor uses the error_code overload,
// so a failed removal does not throw out of it.
struct Folder {
  Folder() {
    // mkdtemp replaces the X's in place, so it needs a writable string, which afterwards holds the
    // real folder name.
    std::string pattern = (fs::temp_directory_path() / "vantorel-state-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path = pattern;
  }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  fs::path path;
};

// Gives the id of a process that has ended. Waiting matters: until it is reaped, an exited child
// still holds its id and can look alive. The child leaves through _exit so that it runs none of
// the test program's exit handlers.
long gone_pid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return static_cast<long>(child);
}

void plant(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "partial";
}

TEST(StateFile, TheTemporaryNamesOfKilledWritesAreRecognised) {
  struct Row {
    const char* name;
    std::optional<long> writer;
  };
  // Two shapes count: "-" before 16 hex digits and "." before 8. Swapping separator and length is
  // refused, as are an id of 11 digits, one over the limit, and the id 0, which the leading-zero
  // rule catches.
  const Row rows[] = {
      {"preferences.json.28316-0123456789abcdef.tmp", 28316},
      {"m1.vtpt.7-0123456789abcdef.tmp", 7},
      {"plate.vtpt.28316.d9ee9d4d.tmp", 28316},
      {"report.md.1.00000000.tmp", 1},
      {"preferences.json.28316-0123456789abcde.tmp", std::nullopt},   // 15 digits
      {"preferences.json.28316-0123456789ABCDEF.tmp", std::nullopt},  // upper case
      {"plate.vtpt.28316-d9ee9d4d.tmp", std::nullopt},
      {"plate.vtpt.28316.0123456789abcdef.tmp", std::nullopt},
      {".28316.d9ee9d4d.tmp", std::nullopt},  // no file
      {"x.-0123456789abcdef.tmp", std::nullopt},
      {"x.12345678901-0123456789abcdef.tmp", std::nullopt},
      {"plate.vtpt.08316.d9ee9d4d.tmp", std::nullopt},  // no writer spells its id so
      {"x.0-0123456789abcdef.tmp", std::nullopt},
      {"control.json.tmp", std::nullopt},
      {"plate.vtpt", std::nullopt},
  };
  for (const Row& row : rows) EXPECT_EQ(temporary_file_writer(row.name), row.writer) << row.name;
}

TEST(StateFile, AtStartTheProgramsFoldersLoseTheTemporaryFilesOfKilledWrites) {
  Folder home;
  const fs::path& app = home.path;
  const std::string gone = std::to_string(gone_pid());
  // The parent process serves as a writer that is still running and is not the test itself.
  const std::string alive = std::to_string(::getppid());
  const std::vector<fs::path> removed = {
      app / ("preferences.json." + gone + "-00112233445566ff.tmp"),
      app / "recovery" / "s1-2" / ("m1.vtpt." + gone + "-8899aabbccddeeff.tmp"),
      app / "bug-reports" / "20261231-120000" / ("report.md." + gone + "-8899aabbccddeeff.tmp"),
      app / ("known-paths.json." + gone + ".d9ee9d4d.tmp"),
  };
  // The sweep covers the per-user folder itself and the direct subfolders of "recovery" and
  // "bug-reports", without going deeper. The "deeper" and "elsewhere" files carry the ended
  // writer's id, so only their place keeps them.
  const std::vector<fs::path> kept = {
      app / ("preferences.json." + alive + "-00112233445566ff.tmp"),  // its writer runs
      app / "recovery" / "s1-2" / "m1.vtpt",
      app / "recovery" / "s1-2" / "m1.json",
      app / "recovery" / "s1-2" / "deeper" / ("m1.vtpt." + gone + "-8899aabbccddeeff.tmp"),  // not a session folder
      app / "elsewhere" / ("a.json." + gone + "-8899aabbccddeeff.tmp"),  // not a folder the program owns
  };
  for (const fs::path& path : removed) plant(path);
  for (const fs::path& path : kept) plant(path);
  // A session folder that is a link leads out of the program's folders.
  Folder outside;
  // Name and writer would both qualify this file for removal; it survives only if the sweep does
  // not follow the link "s3-4".
  const fs::path theirs = outside.path / ("theirs.json." + gone + "-8899aabbccddeeff.tmp");
  plant(theirs);
  fs::create_directory_symlink(outside.path, app / "recovery" / "s3-4");

  remove_abandoned_state_temporaries(app);
  for (const fs::path& path : removed) EXPECT_FALSE(fs::exists(path)) << path;
  for (const fs::path& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
  EXPECT_TRUE(fs::exists(theirs));
}

}  // namespace
}  // namespace vantorel::shell::files
