/*
 * Saves real files in throwaway folders and compares what is left on disk: text, mode, owner,
 * links and the exact set of names. Two namespace-scope initialisers turn this same binary into a
 * helper saver when an environment variable is set; they run before main, so a spawned copy saves
 * and exits without reaching a test. Order and failures are observed by swapping entries of the
 * FileCalls table, whose plain function pointers share state with the tests through globals set
 * before the save starts. Where another process must hold something, the test waits for its ready
 * file or pipe byte before saving, and kills and reaps it afterwards.
 */
#include "base/atomic_file.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/testing/other_user.hpp"

// POSIX leaves the declaration of environ to the program; the two start functions copy it so that
// a helper inherits the whole environment plus one setting.
extern char** environ;

namespace vantorel::base {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, the same as an empty file, so checks that
// care about existence also look at the folder's names.
std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Truncates and writes in place, which is enough for preparing a case while nobody else reads. The
// temporary stream closes at the end of the statement, so the bytes are in the file when this
// returns.
void write_plain(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A fresh folder for one case, removed with its contents at the end of the scope, so the exact
// name lists checked later cannot pick up files of another case.
struct TempDir {
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "vantorel-atomic-XXXXXX").string();
    // mkdtemp overwrites the six X characters in the string itself, so path may be taken from
    // pattern only after the call.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    // The error_code overload reports a failure instead of throwing, since an exception leaving a
    // destructor would end the program.
    fs::remove_all(path, ignored);
  }
  fs::path path;
};

// Directory order is unspecified, so the names are sorted to compare with a literal list. Folders
// and links are listed too, and a leftover temporary file makes such a comparison fail.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// ---- Several programs saving one file --------------------------------------

// A save's text names its saver and round and is long enough that a torn
// or half-written file never passes for a whole one.
std::string save_text(int saver, int round) {
  std::string text = "save " + std::to_string(saver) + " " + std::to_string(round) + "\n";
  // The length depends on saver and round, so mixing two saves usually shows in the size as well
  // as in the letters. For saver 1, round 1: 7919 + 104729 = 112648, modulo 65536 is 47112, plus
  // 49152 gives 96264 characters before the end mark. With arguments from 0 up the size lies
  // between 49152 and 114687.
  const std::size_t size = 48 * 1024 + static_cast<std::size_t>((saver * 7919 + round * 104729) % 65536);
  // The header line counts towards size. The letter at i = 0 also shifts with saver and round: for
  // 1 and 1 it is (31 + 1 + 0) % 26 = 6, a 'g'.
  for (std::size_t i = 0; text.size() < size; ++i) text.push_back(static_cast<char>('a' + (saver * 31 + round + i) % 26));
  return text + "\nend\n";
}

// Answers the (saver, round) of a whole save text, or none for anything else.
std::optional<std::pair<int, int>> whole_save(const std::string& text) {
  int saver = 0;
  int round = 0;
  // The header is only a claim about who wrote the text. An empty or cut header gives fewer than
  // two numbers and is rejected here.
  if (std::sscanf(text.c_str(), "save %d %d", &saver, &round) != 2) return std::nullopt;
  // Rebuilding the expected text and comparing all of it catches a missing tail, surplus bytes and
  // a mix of two saves, which a look at the header or the end mark alone could miss.
  if (text != save_text(saver, round)) return std::nullopt;
  return std::pair{saver, round};
}

// A saver is this test program started again with the variable below set:
// it saves its rounds and logs each answered success, then ends before the
// tests would run.
constexpr const char* kSaverVariable = "VANTOREL_ATOMIC_FILE_SAVER";

// Only the side effect of the initialiser matters, hence the unused flag. In a normal run the
// variable is absent and it answers false at once; in a helper it never returns, because
// std::_Exit ends the process before main.
[[maybe_unused]] const bool saver_mode = [] {
  const char* spec = std::getenv(kSaverVariable);
  if (spec == nullptr) return false;
  char target[4096];
  char log[4096];
  int saver = 0;
  int rounds = 0;
  // The width 4095 leaves room for the terminating zero in each 4096-byte buffer. %s stops at
  // white space, so neither path may contain any. A setting without all four fields ends the
  // helper with status 2, which the parent's exit check reports.
  if (std::sscanf(spec, "%d %d %4095s %4095s", &saver, &rounds, target, log) != 4) std::_Exit(2);
  std::ofstream out(log, std::ios::app);
  for (int round = 1; round <= rounds; ++round) {
    const auto failure = write_file_atomically(system_file_calls(), target, save_text(saver, round));
    if (failure) {
      out << "refused " << saver << " " << round << " " << failure->error << "\n";
    } else {
      out << "saved " << saver << " " << round << "\n";
    }
    // std::_Exit runs no destructors and flushes no C++ stream, so lines still buffered at the end
    // of the loop would be lost. Flushing each round also leaves a usable log if the helper is
    // killed.
    out.flush();
  }
  std::_Exit(0);
}();

// Answers the new process's id, or -1 when it could not be started. The helper gets its orders
// through the environment alone; its argument list is just the program name, so no test flags are
// passed on.
pid_t start_saver(int saver, int rounds, const fs::path& target, const fs::path& log) {
  const std::string setting = std::string(kSaverVariable) + "=" + std::to_string(saver) + " " +
                              std::to_string(rounds) + " " + target.string() + " " + log.string();
  std::vector<char*> env;
  for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
  // The array holds pointers, not copies: setting must stay alive until posix_spawn returns, which
  // it does as a local of this function. The null pointer pushed next ends the list.
  env.push_back(const_cast<char*>(setting.c_str()));
  env.push_back(nullptr);
  // The link names the running binary whatever argv[0] or the working folder says, so the helper
  // is exactly this program.
  std::string program = fs::read_symlink("/proc/self/exe").string();
  char* argv[] = {program.data(), nullptr};
  pid_t pid = -1;
  if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, env.data()) != 0) return -1;
  return pid;
}

TEST(AtomicFileTest, ProgramsSavingOneFileEachLeaveWholeTextsAndNeverAnswerWrongly) {
  struct Case {
    int savers;
    int rounds;
  };
  // Both cases make 120 saves in total, 2 × 60 and 4 × 30; the second has more programs competing
  // for each turn.
  for (const Case c : {Case{2, 60}, Case{4, 30}}) {
    SCOPED_TRACE(std::to_string(c.savers) + " savers");
    TempDir dir;
    const fs::path target = dir.path / "part.vtpt";
    // The seed is itself a whole save text, for saver 0 and round 0, so a read made before the
    // first helper has saved anything does not count as torn.
    write_plain(target, save_text(0, 0));
    std::vector<pid_t> pids;
    for (int s = 1; s <= c.savers; ++s) {
      pids.push_back(start_saver(s, c.rounds, target, dir.path / ("log" + std::to_string(s))));
      ASSERT_GT(pids.back(), 0);
    }

    // Read while they save: every read is a whole text.
    int reads = 0;
    int torn = 0;
    std::size_t running = pids.size();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // Reading and reaping share one loop, so the target is read again and again for as long as a
    // helper runs. The deadline keeps a hung helper from holding up the test for ever.
    while (running > 0 && std::chrono::steady_clock::now() < deadline) {
      if (!whole_save(read_all(target))) ++torn;
      ++reads;
      for (pid_t& pid : pids) {
        int status = 0;
        // With WNOHANG, waitpid answers 0 while the child still runs, so the loop goes on reading
        // instead of blocking.
        if (pid > 0 && ::waitpid(pid, &status, WNOHANG) == pid) {
          EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
          // Zero marks a helper as reaped. It is not waited for again, and the clean-up below
          // passes over it.
          pid = 0;
          --running;
        }
      }
    }
    for (pid_t pid : pids) {
      // The test for a positive id matters: kill with id 0 would signal the caller's whole process
      // group, this test included.
      if (pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
      }
    }
    ASSERT_EQ(running, 0u) << "savers did not finish in time";
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";

    // Every save answered success, and the file is the whole text of the
    // last round of one of them (the last save to finish).
    std::set<std::pair<int, int>> last_rounds;
    for (int s = 1; s <= c.savers; ++s) {
      const std::string log = read_all(dir.path / ("log" + std::to_string(s)));
      EXPECT_EQ(log.find("refused"), std::string::npos) << log.substr(0, 200);
      EXPECT_NE(log.find("saved " + std::to_string(s) + " " + std::to_string(c.rounds) + "\n"), std::string::npos);
      // A saver's rounds run one after another, so only its last round can be what it finally
      // leaves. With two savers of 60 rounds the file must hold (1, 60) or (2, 60); anything else
      // means that an older save landed on top of a newer one.
      last_rounds.insert({s, c.rounds});
    }
    const auto final_save = whole_save(read_all(target));
    ASSERT_TRUE(final_save);
    EXPECT_TRUE(last_rounds.count(*final_save)) << final_save->first << " " << final_save->second;
    std::vector<std::string> left = names_in(dir.path);
    // The helpers' logs lie in the same folder and are dropped from the list; what remains must be
    // the target alone, without any temporary file.
    std::erase_if(left, [](const std::string& n) { return n.rfind("log", 0) == 0; });
    EXPECT_EQ(left, (std::vector<std::string>{"part.vtpt"}));
  }
}

// ---- One save's turn holds only its own file ----------------------------------

// A stalled saver is this test program started again with the variable
// below set ("<target> <ready file>"): its save makes the ready file at its
// first write and then stops there, holding its turn, until it is killed.
constexpr const char* kStalledVariable = "VANTOREL_ATOMIC_FILE_STALLED";
// A global because FileCalls holds plain function pointers, to which a lambda with captures does
// not convert. It must stay above stalled_mode: objects of one source file are initialised in
// order of definition, and the initialiser below assigns to this string.
std::string g_ready_file;

[[maybe_unused]] const bool stalled_mode = [] {
  const char* spec = std::getenv(kStalledVariable);
  if (spec == nullptr) return false;
  char target[4096];
  char ready[4096];
  if (std::sscanf(spec, "%4095s %4095s", target, ready) != 2) std::_Exit(2);
  g_ready_file = ready;
  FileCalls calls = system_file_calls();
  // The ready file appears from inside the save's first write call, so its existence proves that
  // the save has passed its checks, holds its turn and has made its temporary file. pause returns
  // after a handled signal, hence the endless loop around it.
  calls.write = [](int, const void*, size_t) -> ssize_t {
    write_plain(g_ready_file, "stalled");
    for (;;) ::pause();
  };
  (void)write_file_atomically(calls, target, "the stalled save");
  // Reached only if the save came back without calling write, for instance because the target was
  // refused. The ready file is then missing and the parent's wait runs out.
  std::_Exit(3);
}();

// Works as start_saver does, with the other variable and no log. The caller must kill and reap the
// process, since a stalled save never ends by itself.
pid_t start_stalled_saver(const fs::path& target, const fs::path& ready) {
  const std::string setting = std::string(kStalledVariable) + "=" + target.string() + " " + ready.string();
  std::vector<char*> env;
  for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
  env.push_back(const_cast<char*>(setting.c_str()));
  env.push_back(nullptr);
  std::string program = fs::read_symlink("/proc/self/exe").string();
  char* argv[] = {program.data(), nullptr};
  pid_t pid = -1;
  if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, env.data()) != 0) return -1;
  return pid;
}

// Polls every 5 ms and answers false once the limit has passed. Existence is tested before the
// clock, so a file that is already there is found even with a limit of zero.
bool wait_for_file(const fs::path& path, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!fs::exists(path)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Whether the killing of the stalled saver came before a save's first open.
std::atomic<bool> g_saver_killed{false};
// Written by the saving thread and read by the test's thread at the same time, therefore atomic,
// like the flag above.
std::atomic<int> g_opens_before_kill{0};

// Real calls, with the opens counted until the kill. The table covers the opens of the temporary
// file and the folder but not the lock's, so a count of zero means that the save has not begun to
// write.
FileCalls watching_calls() {
  FileCalls calls = system_file_calls();
  calls.open = [](const char* path, int flags, mode_t mode) {
    if (!g_saver_killed) ++g_opens_before_kill;
    return ::open(path, flags, mode);
  };
  return calls;
}

TEST(AtomicFileTest, AStalledSaveHoldsItsOwnFileAndNoOtherOfTheFolder) {
  // The lock is named by device and inode for an existing file, but by folder and name for one
  // still to be made, so both namings need the check.
  for (const bool stalled_file_exists : {true, false}) {
    SCOPED_TRACE(stalled_file_exists ? "the stalled save replaces a file" : "the stalled save makes a file");
    TempDir dir;
    const fs::path plate = dir.path / "plate.vtpt";
    if (stalled_file_exists) write_plain(plate, "plate before");
    write_plain(dir.path / "other.vtpt", "other before");
    write_plain(dir.path / "third.vtpt", "third before");
    const pid_t saver = start_stalled_saver(plate, dir.path / "ready");
    ASSERT_GT(saver, 0);
    ASSERT_TRUE(wait_for_file(dir.path / "ready", std::chrono::seconds(60))) << "the stalled saver never started";

    // Saves of other files of the folder, one at a time and together, go
    // through at once: replaced, made, and a group of both.
    EXPECT_FALSE(write_file_atomically(system_file_calls(), dir.path / "other.vtpt", "other after"));
    EXPECT_FALSE(write_file_atomically(system_file_calls(), dir.path / "new.vtpt", "new after"));
    const AtomicFile group[] = {{dir.path / "third.vtpt", "third after"}, {dir.path / "sheet.svg", "sheet after"}};
    EXPECT_FALSE(write_files_atomically(system_file_calls(), group));
    EXPECT_EQ(read_all(dir.path / "other.vtpt"), "other after");
    EXPECT_EQ(read_all(dir.path / "new.vtpt"), "new after");
    EXPECT_EQ(read_all(dir.path / "third.vtpt"), "third after");
    EXPECT_EQ(read_all(dir.path / "sheet.svg"), "sheet after");

    // A save of the stalled save's own file waits for its turn: it writes
    // nothing until the stalled saver is gone, then saves and removes what
    // the killed save left.
    g_saver_killed = false;
    // Both globals are reset for each case, before the thread starts; otherwise the second case
    // would begin with the first one's flag already set and count nothing.
    g_opens_before_kill = 0;
    std::optional<AtomicWriteFailure> same;
    std::thread waiter([&] { same = write_file_atomically(watching_calls(), plate, "plate after"); });
    const auto give_time = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    // Ends early as soon as an open is seen. Otherwise the waiting save gets the full 500 ms in
    // which a missing lock would show.
    while (g_opens_before_kill == 0 && std::chrono::steady_clock::now() < give_time)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The flag must be set before the kill. The kernel drops the lock when the helper dies, so the
    // waiting save could open its temporary file at once, and a flag set later would count that
    // rightful open as a failure.
    g_saver_killed = true;
    ::kill(saver, SIGKILL);
    ::waitpid(saver, nullptr, 0);
    // The join comes before any use of same, which the other thread writes.
    waiter.join();
    EXPECT_EQ(g_opens_before_kill, 0) << "the save wrote while another program was saving the file";
    EXPECT_FALSE(same) << (same ? same->error : 0);
    EXPECT_EQ(read_all(plate), "plate after");
    // The ready file shows that the stalled save had reached its write; that no .tmp name is
    // listed shows that the waiting save cleared what the killed one left.
    EXPECT_EQ(names_in(dir.path),
              (std::vector<std::string>{"new.vtpt", "other.vtpt", "plate.vtpt", "ready", "sheet.svg", "third.vtpt"}));
  }
}

// A save that ended but is not yet reaped by its parent (a zombie, which
// still answers a signal check) left its temporary file: the next save of
// the file removes it, for a save that replaces the file and one that makes
// it alike.
TEST(AtomicFileTest, AnEndedButUnreapedSavesTemporaryIsRemoved) {
  for (const bool exists : {true, false}) {
    SCOPED_TRACE(exists ? "the save replaces a file" : "the save makes a file");
    TempDir dir;
    const fs::path plate = dir.path / "plate.vtpt";
    if (exists) write_plain(plate, "plate before");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Built in the child, so the name carries the child's own id. The part after it has to be
      // eight lower-case hex digits, or the next save would not recognise the file as a save's
      // temporary.
      const std::string left = plate.native() + "." + std::to_string(::getpid()) + ".0badf00d.tmp";
      const int fd = ::open(left.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
      if (fd >= 0) ::close(fd);
      ::_exit(fd >= 0 ? 0 : 1);
    }
    // Waits for the child's end without reaping it.
    siginfo_t info{};
    // WNOWAIT reports the end but leaves the child a zombie, so its id still exists while the save
    // below decides whether the writer is gone.
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);
    ASSERT_EQ(info.si_status, 0);
    // Two names when the target exists beside the temporary file, one when only the temporary file
    // is there.
    ASSERT_EQ(names_in(dir.path).size(), exists ? 2u : 1u);
    EXPECT_FALSE(write_file_atomically(system_file_calls(), plate, "plate after"));
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(read_all(plate), "plate after");
    EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"plate.vtpt"});
  }
}

// ---- Locks only a reader could take ---------------------------------------

// A process that may only read the folder and the file (another user where
// this test runs as root) opens both read-only and takes flock(LOCK_EX) on
// them: that is no save, and holds none up.
TEST(AtomicFileTest, AReaderLockingTheFileOrItsFolderHoldsUpNoSave) {
  TempDir dir;
  const fs::path plate = dir.path / "plate.vtpt";
  write_plain(plate, "plate before");
  ::chmod(dir.path.c_str(), 0755);
  ::chmod(plate.c_str(), 0644);
  // The pipe tells the parent when the locks are held. The parent closes its own write end before
  // reading, so if the child exits early the read answers 0 and the test fails instead of hanging.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t reader = ::fork();
  ASSERT_GE(reader, 0);
  if (reader == 0) {
    // Root passes permission checks, so a root run first switches the child to another account, to
    // which mode 0644 gives reading and no more.
    if (::geteuid() == 0 && !testing::become_other_user()) ::_exit(2);
    const int file = ::open(plate.c_str(), O_RDONLY);
    const int folder = ::open(dir.path.c_str(), O_RDONLY | O_DIRECTORY);
    // One byte sums up four steps: it is 1 only if both opens and both locks succeeded.
    const char locked = file >= 0 && folder >= 0 && ::flock(file, LOCK_EX) == 0 && ::flock(folder, LOCK_EX) == 0;
    if (::write(ready[1], &locked, 1) != 1) ::_exit(3);
    // The child has to stay alive, because its flock locks vanish once its descriptors are closed
    // at exit.
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char locked = 0;
  ASSERT_EQ(::read(ready[0], &locked, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(locked, 1);
  // The file itself, a new file of the folder, and both together.
  const auto replaced = write_file_atomically(system_file_calls(), plate, "plate after");
  const auto made = write_file_atomically(system_file_calls(), dir.path / "new.vtpt", "new after");
  const AtomicFile group[] = {{plate, "plate again"}, {dir.path / "sheet.svg", "sheet after"}};
  const auto together = write_files_atomically(system_file_calls(), group);
  ::kill(reader, SIGKILL);
  ::waitpid(reader, nullptr, 0);
  EXPECT_FALSE(replaced) << (replaced ? replaced->error : 0);
  EXPECT_FALSE(made) << (made ? made->error : 0);
  EXPECT_FALSE(together) << (together ? together->failure.error : 0);
  // The group save ran after the single one, so its text is the last to land on the file.
  EXPECT_EQ(read_all(plate), "plate again");
  EXPECT_EQ(read_all(dir.path / "new.vtpt"), "new after");
  EXPECT_EQ(read_all(dir.path / "sheet.svg"), "sheet after");
  EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"new.vtpt", "plate.vtpt", "sheet.svg"}));
}

// ---- What a save keeps of the file it replaces -------------------------------

struct KeepCase {
  const char* behaviour;
  std::function<void(const fs::path& dir)> before;  // prepares dir / "part.vtpt"
  // Compared with the absence of a failure, so false means that the save has to be refused.
  bool saved;                                        // whether the save answers success
  std::function<void(const fs::path& dir)> after;    // checks what is on disk
};

mode_t mode_of(const fs::path& path) {
  // lstat looks at a link itself and not at its end. The answer includes the file type bits, which
  // callers mask off with 07777; if the call fails the test is marked failed and the zeroed
  // structure gives 0.
  struct stat s {};
  EXPECT_EQ(::lstat(path.c_str(), &s), 0) << path;
  return s.st_mode;
}

TEST(AtomicFileTest, ASaveKeepsModeOwnerAndLinksAndRefusesReadOnlyFiles) {
  // The mask belongs to the whole process, so it is fixed here for predictable modes and put back
  // after the last case.
  const mode_t old_mask = ::umask(022);
  const std::vector<KeepCase> cases = {
      {"a private file stays private",
       [](const fs::path& d) {
         write_plain(d / "part.vtpt", "old");
         ::chmod((d / "part.vtpt").c_str(), 0600);
       },
       true,
       [](const fs::path& d) {
         EXPECT_EQ(mode_of(d / "part.vtpt") & 07777, 0600u);
         EXPECT_EQ(read_all(d / "part.vtpt"), "new text");
       }},
      {"a group-writable file keeps its mode whatever the mask",
       [](const fs::path& d) {
         // With mask 022, creating a file with mode 0664 yields 0664 & ~022 = 0644. Finding 0664
         // afterwards shows that the old mode was set explicitly and not left to the creation
         // call.
         write_plain(d / "part.vtpt", "old");
         ::chmod((d / "part.vtpt").c_str(), 0664);
       },
       true, [](const fs::path& d) { EXPECT_EQ(mode_of(d / "part.vtpt") & 07777, 0664u); }},
      {"a new file gets the usual mode less the mask", [](const fs::path&) {}, true,
       [](const fs::path& d) {
         // The usual 0666 less the mask 022 gives 0644.
         EXPECT_EQ(mode_of(d / "part.vtpt") & 07777, 0644u);
         EXPECT_EQ(read_all(d / "part.vtpt"), "new text");
       }},
      {"a save through a link writes the linked file and keeps the link",
       [](const fs::path& d) {
         fs::create_directory(d / "real");
         write_plain(d / "real" / "kept.vtpt", "old");
         ::chmod((d / "real" / "kept.vtpt").c_str(), 0600);
         // The link is relative, so it has to be resolved against the folder it lies in; the
         // test's working folder is elsewhere.
         fs::create_symlink("real/kept.vtpt", d / "part.vtpt");
       },
       true,
       [](const fs::path& d) {
         EXPECT_TRUE(fs::is_symlink(d / "part.vtpt"));
         EXPECT_EQ(fs::read_symlink(d / "part.vtpt"), "real/kept.vtpt");
         EXPECT_EQ(read_all(d / "real" / "kept.vtpt"), "new text");
         EXPECT_EQ(mode_of(d / "real" / "kept.vtpt") & 07777, 0600u);
         EXPECT_EQ(names_in(d / "real"), (std::vector<std::string>{"kept.vtpt"}));
       }},
      {"a chain of links ending at a part file writes that file",
       [](const fs::path& d) {
         // The chain is part.vtpt, middle, end.VTPT. A link in the middle without an extension
         // does no harm, since only the end of the chain is compared, and the upper-case ending
         // counts as the same extension.
         write_plain(d / "end.VTPT", "old");
         fs::create_symlink("middle", d / "part.vtpt");
         fs::create_symlink(d / "end.VTPT", d / "middle");
       },
       true,
       [](const fs::path& d) {
         EXPECT_TRUE(fs::is_symlink(d / "part.vtpt"));
         EXPECT_TRUE(fs::is_symlink(d / "middle"));
         EXPECT_EQ(read_all(d / "end.VTPT"), "new text");
       }},
      {"a chain of links ending at nothing makes no file",
       [](const fs::path& d) {
         fs::create_symlink("middle", d / "part.vtpt");
         fs::create_symlink(d / "end.vtpt", d / "middle");
       },
       false, [](const fs::path& d) { EXPECT_FALSE(fs::exists(d / "end.vtpt")); }},
      {"a link loop is refused",
       [](const fs::path& d) {
         // Each link names the other, so the chain never reaches a file and following it must stop
         // at a limit.
         fs::create_symlink("loop", d / "part.vtpt");
         fs::create_symlink("part.vtpt", d / "loop");
       },
       false, [](const fs::path& d) { EXPECT_TRUE(fs::is_symlink(d / "part.vtpt")); }},
      {"a read-only file is refused and left as it was",
       [](const fs::path& d) {
         // Renaming onto a file needs write permission on the folder, not on the file, so the
         // system alone would let a save replace a 0444 file. The refusal rests on the save's own
         // look at the mode.
         write_plain(d / "part.vtpt", "old");
         ::chmod((d / "part.vtpt").c_str(), 0444);
       },
       false,
       [](const fs::path& d) {
         EXPECT_EQ(read_all(d / "part.vtpt"), "old");
         EXPECT_EQ(mode_of(d / "part.vtpt") & 07777, 0444u);
         for (const std::string& name : names_in(d)) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
       }},
  };
  for (const KeepCase& c : cases) {
    SCOPED_TRACE(c.behaviour);
    TempDir dir;
    c.before(dir.path);
    const auto failure = write_file_atomically(system_file_calls(), dir.path / "part.vtpt", "new text");
    EXPECT_EQ(!failure, c.saved);
    c.after(dir.path);
  }
  ::umask(old_mask);
}

// Whatever a link or a name stands for, a save replaces only a regular
// file of the format it writes, and says why it refused.
TEST(AtomicFileTest, ASaveReplacesOnlyARegularFileOfItsFormat) {
  using Refusal = AtomicWriteFailure::Refusal;
  struct Case {
    const char* behaviour;
    std::function<void(const fs::path& dir)> before;  // prepares dir / "part.vtpt"
    Refusal refusal;
    std::function<void(const fs::path& dir)> after;
  };
  // symlink_status reads the type without following a link or opening anything. Reading a FIFO's
  // text instead would block, since nobody writes to it.
  const auto is_fifo = [](const fs::path& p) { return fs::is_fifo(fs::symlink_status(p)); };
  // The refusal must match the first rule that applies. /dev/null has no .vtpt extension either,
  // yet kNotRegularFile is expected, so the file's type is judged before its extension.
  const std::vector<Case> cases = {
      {"a link to a text file",
       [](const fs::path& d) {
         write_plain(d / "notes.txt", "mine");
         fs::create_symlink("notes.txt", d / "part.vtpt");
       },
       Refusal::kLinkToOtherFormat, [](const fs::path& d) { EXPECT_EQ(read_all(d / "notes.txt"), "mine"); }},
      {"a link to a file without extension",
       [](const fs::path& d) {
         write_plain(d / "notes", "mine");
         fs::create_symlink("notes", d / "part.vtpt");
       },
       Refusal::kLinkToOtherFormat, [](const fs::path& d) { EXPECT_EQ(read_all(d / "notes"), "mine"); }},
      {"a link to a FIFO named like a part",
       [](const fs::path& d) {
         // The name ends in .vtpt and so meets the extension rule; the type alone must lead to the
         // refusal.
         ASSERT_EQ(::mkfifo((d / "pipe.vtpt").c_str(), 0600), 0);
         fs::create_symlink("pipe.vtpt", d / "part.vtpt");
       },
       Refusal::kNotRegularFile, [&](const fs::path& d) { EXPECT_TRUE(is_fifo(d / "pipe.vtpt")); }},
      {"a link to a character device",
       [](const fs::path& d) { fs::create_symlink("/dev/null", d / "part.vtpt"); }, Refusal::kNotRegularFile,
       [](const fs::path&) { EXPECT_TRUE(fs::is_character_file("/dev/null")); }},
      {"a FIFO in the file's place",
       [](const fs::path& d) { ASSERT_EQ(::mkfifo((d / "part.vtpt").c_str(), 0600), 0); }, Refusal::kNotRegularFile,
       [&](const fs::path& d) { EXPECT_TRUE(is_fifo(d / "part.vtpt")); }},
      {"a link to nothing", [](const fs::path& d) { fs::create_symlink("gone.vtpt", d / "part.vtpt"); },
       Refusal::kLinkToNothing, [](const fs::path& d) { EXPECT_FALSE(fs::exists(d / "gone.vtpt")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.behaviour);
    TempDir dir;
    c.before(dir.path);
    const auto failure = write_file_atomically(system_file_calls(), dir.path / "part.vtpt", "new text");
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->refusal, c.refusal);
    c.after(dir.path);
    // The good file comes first and the refused one second, so the expected index is 1. That
    // other.vtpt does not exist afterwards shows that no file is placed while a later target is
    // still unchecked.
    const AtomicFile group[] = {{dir.path / "other.vtpt", "other"}, {dir.path / "part.vtpt", "new text"}};
    const auto group_failure = write_files_atomically(system_file_calls(), group);
    ASSERT_TRUE(group_failure);
    EXPECT_EQ(group_failure->index, 1u);
    EXPECT_EQ(group_failure->failure.refusal, c.refusal);
    // The same check serves twice, because a refused save leaves the prepared state as it was.
    c.after(dir.path);
    for (const std::string& name : names_in(dir.path)) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    EXPECT_FALSE(fs::exists(dir.path / "other.vtpt"));
  }
}

// A process id that is not alive: that of a child already reaped.
long gone_pid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return static_cast<long>(child);
}

TEST(AtomicFileTest, ASaveRemovesTheTemporaryFilesKilledSavesLeftBesideIt) {
  TempDir dir;
  const std::string gone = std::to_string(gone_pid());
  // The parent of this process runs as long as the test does, which gives an id that is alive but
  // not this process's own.
  const std::string alive = std::to_string(::getppid());
  const std::vector<std::string> removed = {"part.vtpt." + gone + ".d9ee9d4d.tmp"};
  // The last three names miss the pattern in one place each: upper-case hex digits, seven digits
  // instead of eight, and a letter before the id.
  const std::vector<std::string> kept = {
      "part.vtpt." + alive + ".0badcafe.tmp",             // its writer still runs
      "part.vtpt." + std::to_string(::getpid()) + ".00000001.tmp",  // this process's own
      "other.vtpt." + gone + ".d9ee9d4d.tmp",              // another file's
      "part.vtpt." + gone + ".D9EE9D4D.tmp",               // not a name saves make
      "part.vtpt." + gone + ".d9ee9d4.tmp",
      "part.vtpt.x" + gone + ".d9ee9d4d.tmp",
  };
  for (const auto& name : removed) write_plain(dir.path / name, "partial");
  for (const auto& name : kept) write_plain(dir.path / name, "partial");
  // An old one goes whatever its id says (ids are reused).
  const std::string old = "part.vtpt." + alive + ".12345678.tmp";
  write_plain(dir.path / old, "partial");
  // One minute past the limit, 3600 + 60 = 3660 seconds, so the age rule applies although the id
  // in the name belongs to a running process.
  const auto long_ago = fs::file_time_type::clock::now() - std::chrono::seconds(kAbandonedTemporarySeconds + 60);
  fs::last_write_time(dir.path / old, long_ago);
  // The name fits the pattern and its writer is gone, but it is a folder, which has to survive the
  // clean-up.
  fs::create_directory(dir.path / ("part.vtpt." + gone + ".aaaaaaaa.tmp"));

  ASSERT_FALSE(write_file_atomically(system_file_calls(), dir.path / "part.vtpt", "new text"));
  EXPECT_EQ(read_all(dir.path / "part.vtpt"), "new text");
  EXPECT_FALSE(fs::exists(dir.path / removed[0]));
  EXPECT_FALSE(fs::exists(dir.path / old));
  for (const auto& name : kept) EXPECT_TRUE(fs::exists(dir.path / name)) << name;
  EXPECT_TRUE(fs::is_directory(dir.path / ("part.vtpt." + gone + ".aaaaaaaa.tmp")));
}

TEST(AtomicFileTest, TheTemporaryNamesOfSavesAreRecognised) {
  EXPECT_EQ(save_temporary_writer("plate.vtpt.28316.d9ee9d4d.tmp", "plate.vtpt"), 28316);
  EXPECT_EQ(save_temporary_writer("plate.vtpt.1.00000000.tmp", "plate.vtpt"), 1);
  // Each name breaks one rule: a dash for a dot, an empty id, no .tmp ending, an id of eleven
  // digits, id 0, a leading zero, no suffix at all, a shorter file name and a longer one.
  for (const char* name : {"plate.vtpt.28316-d9ee9d4d.tmp", "plate.vtpt..d9ee9d4d.tmp", "plate.vtpt.28316.d9ee9d4d",
                           "plate.vtpt.12345678901.d9ee9d4d.tmp", "plate.vtpt.0.d9ee9d4d.tmp", "plate.vtpt.028316.d9ee9d4d.tmp",
                           "plate.vtpt", "plate.vtp.1.d9ee9d4d.tmp",
                           "xplate.vtpt.1.d9ee9d4d.tmp"}) {
    EXPECT_FALSE(save_temporary_writer(name, "plate.vtpt")) << name;
  }
}

TEST(AtomicFileTest, ARefusalSaysWhyNothingWasWritten) {
  TempDir dir;
  write_plain(dir.path / "part.vtpt", "old");
  ::chmod((dir.path / "part.vtpt").c_str(), 0444);
  const auto failure = write_file_atomically(system_file_calls(), dir.path / "part.vtpt", "new");
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->refusal, AtomicWriteFailure::Refusal::kReadOnly);
  // An empty path tells the caller that the save stopped at the target's checks, so there is no
  // temporary file to name or look for.
  EXPECT_TRUE(failure->temporary.empty());
}

TEST(AtomicFileTest, ASaveKeepsTheOwnerWhereItMayGiveTheFileAway) {
  // Only a privileged program may keep another account's ownership: as root,
  // or in a user namespace where this user is root.
  const auto where = testing::run_where_another_uid_exists();
  // The steps below need an account they may give files to. Where that is not so here, the test is
  // skipped with the reason, or simply ends when no reason is given.
  if (!where.here) {
    if (!where.cannot.empty()) GTEST_SKIP() << where.cannot;
    return;
  }
  TempDir dir;
  const fs::path target = dir.path / "part.vtpt";
  write_plain(target, "old");
  // Owner and group get different numbers, so swapping the two or keeping just one of them would
  // show.
  ASSERT_EQ(::chown(target.c_str(), 4242, 4343), 0);
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  ASSERT_FALSE(write_file_atomically(system_file_calls(), target, "new"));
  struct stat s {};
  ASSERT_EQ(::stat(target.c_str(), &s), 0);
  EXPECT_EQ(s.st_uid, 4242u);
  EXPECT_EQ(s.st_gid, 4343u);
  EXPECT_EQ(s.st_mode & 07777, 0640u);
}

// ---- Files replaced together -------------------------------------------------

// The calls of a group save, the n-th write, flush or rename (from 1) failing.
struct GroupSeam {
  // Zero means that the call never fails: the counters are raised before they are compared, so the
  // first call is number 1. The counters must start at 0 for each save.
  int fail_write = 0, fail_fsync = 0, fail_rename = 0;
  int writes = 0, fsyncs = 0, renames = 0;
};
// Has to point to a live GroupSeam while a save with group_calls runs, since the write, flush and
// rename entries use it without a check.
GroupSeam* g_group = nullptr;

FileCalls group_calls() {
  return FileCalls{
      [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
      [](int fd, const void* data, size_t size) -> ssize_t {
        // Calls are counted, not files. The test's short texts take one write each, so the second
        // write belongs to the second file.
        if (++g_group->writes == g_group->fail_write) {
          errno = ENOSPC;
          return -1;
        }
        return ::write(fd, data, size);
      },
      [](int fd) {
        // Folder flushes come after every rename; only the files' count.
        if (g_group->renames == 0 && ++g_group->fsyncs == g_group->fail_fsync) {
          errno = EIO;
          return -1;
        }
        return ::fsync(fd);
      },
      [](int fd) { return ::close(fd); },
      [](const char* from, const char* to) {
        if (++g_group->renames == g_group->fail_rename) {
          errno = EXDEV;
          return -1;
        }
        return ::rename(from, to);
      },
      [](const char* path) { return ::unlink(path); },
  };
}

TEST(AtomicFileTest, FilesReplacedTogetherChangeAllOrNoneAndLeaveNoTemporaryFile) {
  struct Case {
    const char* what;
    GroupSeam seam;
    // Three files have the indexes 0 to 2, so 3 stands for no failure.
    std::size_t failed;  // index of the file named, none when all were written
    std::vector<std::string> texts;  // of a, b, c afterwards
  };
  // The seams list the failing write, flush and rename. {0, 3, 0} lets a and b be flushed and
  // fails at c, index 2, before any rename, so all three keep their old text. {0, 0, 2} places a
  // and then fails at b, index 1.
  const Case cases[] = {
      {"all written", {}, 3, {"new a", "new b", "new c"}},
      {"the second write fails", {2, 0, 0}, 1, {"old a", "old b", "old c"}},
      {"the last flush fails", {0, 3, 0}, 2, {"old a", "old b", "old c"}},
      // A rename that fails after others were placed keeps those; the rest stay.
      {"the second rename fails", {0, 0, 2}, 1, {"new a", "old b", "old c"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    for (const char* name : {"a", "b", "c"}) write_plain(dir.path / name, std::string("old ") + name);
    // AtomicFile holds a view of the bytes, so these strings must outlive the save.
    const std::string texts[] = {"new a", "new b", "new c"};
    const AtomicFile files[] = {{dir.path / "a", texts[0]}, {dir.path / "b", texts[1]}, {dir.path / "c", texts[2]}};
    // A copy, because the counters change during the save while the table of cases is const.
    GroupSeam seam = c.seam;
    g_group = &seam;
    const auto failure = write_files_atomically(group_calls(), files);
    g_group = nullptr;
    EXPECT_EQ(failure ? failure->index : 3u, c.failed) << c.what;
    EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"a", "b", "c"})) << c.what;
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(read_all(files[i].target), c.texts[i]) << c.what << " " << i;
  }
  // A folder in a target's place is refused before anything is written.
  TempDir dir;
  write_plain(dir.path / "a", "old a");
  // The folder is not empty, and the refusal has to come from the check of the targets: a comes
  // first in the list and must still hold its old text.
  fs::create_directories(dir.path / "b" / "inside");
  const AtomicFile files[] = {{dir.path / "a", "new a"}, {dir.path / "b", "new b"}};
  const auto failure = write_files_atomically(system_file_calls(), files);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->index, 1u);
  EXPECT_EQ(failure->failure.error, EISDIR);
  EXPECT_EQ(read_all(dir.path / "a"), "old a");
  EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace vantorel::base
