/*
 * Runs a client's program as a child process and turns its output into a result, a registration or
 * a short failure text. run_ai_client_cli gives each output pipe to a detached reader thread,
 * polls for the child's exit and then waits for both readers, all against one deadline. Readers
 * and caller share a Streams object guarded by its mutex. The other functions build argument lists
 * for the run or interpret the text it returns.
 */
#include "shell/clients/cli_runner.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/utf8.hpp"
#include "shell/clients/limits.hpp"

extern char** environ;

namespace vantorel::shell::clients {

namespace fs = std::filesystem;

namespace {

std::string errno_text(int e) { return std::generic_category().message(e); }

// What the two reader threads collect; shared with them, so that readers
// still blocked on a pipe after the call returned own what they touch.
struct Streams {
  std::mutex lock;
  std::condition_variable changed;
  std::string text[2];
  bool done[2] = {false, false};
};

// Owns `fd` and closes it at the end of the stream. The text stays local until then, so the lock
// is taken once, to publish it together with the done flag.
void read_stream(std::shared_ptr<Streams> streams, int fd, int which) {
  std::string kept;
  char buffer[16384];
  while (true) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    // At the limit `room` is 0 and the loop goes on reading and discarding; if it stopped, a
    // talkative child would block on a full pipe and never exit.
    const std::size_t room = kMaxCliStreamBytes - std::min(kMaxCliStreamBytes, kept.size());
    kept.append(buffer, std::min(room, static_cast<std::size_t>(got)));
  }
  ::close(fd);
  // A cut at the size limit may split the last character; only the kept
  // part is judged.
  if (kept.size() == kMaxCliStreamBytes) {
    // Three bytes are enough: a four-byte character that was cut leaves at most three of its bytes
    // behind.
    for (int drop = 0; drop < 3 && !base::is_valid_utf8(kept) && !kept.empty(); ++drop)
      kept.pop_back();
  }
  std::lock_guard guard(streams->lock);
  // Invalid text is replaced by an empty string, but the stream still counts as done, so the
  // caller does not wait for the deadline.
  streams->text[which] = base::is_valid_utf8(kept) ? std::move(kept) : std::string();
  streams->done[which] = true;
  streams->changed.notify_all();
}

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Decodes the code point at `i` (valid UTF-8 assumed; a stray byte is
// itself) and its length.
char32_t decode_at(std::string_view s, std::size_t i, std::size_t& len) {
  const auto b = static_cast<unsigned char>(s[i]);
  // Gives the low six bits of the byte `k` places on, or 0 past the end.
  auto cont = [&](std::size_t k) {
    return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) & 0x3F : 0;
  };
  if (b < 0x80) {
    len = 1;
    return b;
  }
  if ((b & 0xE0) == 0xC0 && i + 1 < s.size()) {
    len = 2;
    return ((b & 0x1F) << 6) | cont(1);
  }
  // For example E2 80 83 gives (2 << 12) | (0 << 6) | 3 = U+2003, an em space.
  if ((b & 0xF0) == 0xE0 && i + 2 < s.size()) {
    len = 3;
    return ((b & 0x0F) << 12) | (cont(1) << 6) | cont(2);
  }
  if ((b & 0xF8) == 0xF0 && i + 3 < s.size()) {
    len = 4;
    return ((b & 0x07) << 18) | (cont(1) << 12) | (cont(2) << 6) | cont(3);
  }
  // A stray or cut-off byte has length 1, so a caller that advances by `len` always makes
  // progress.
  len = 1;
  return b;
}

// Returns a view into the same characters, so the text behind `s` must outlive the result.
std::string_view trim_unicode(std::string_view s) {
  while (!s.empty()) {
    std::size_t len = 1;
    if (!is_unicode_space(decode_at(s, 0, len))) break;
    s.remove_prefix(len);
  }
  while (!s.empty()) {
    // Step back to the last code point's first byte.
    std::size_t start = s.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 &&
           s.size() - start < 4)
      --start;
    std::size_t len = 1;
    // The decoded character must end exactly where the view ends; otherwise the tail is not one
    // whole character and stays.
    if (!is_unicode_space(decode_at(s, start, len)) || start + len != s.size()) break;
    s.remove_suffix(len);
  }
  return s;
}

// Counts code points, not bytes, so a multi-byte character is never split.
std::string first_chars(std::string_view s, std::size_t count) {
  std::size_t i = 0;
  for (std::size_t n = 0; n < count && i < s.size(); ++n) {
    std::size_t len = 1;
    decode_at(s, i, len);
    i += len;
  }
  return std::string(s.substr(0, std::min(i, s.size())));
}

// Meant for messages: the arguments are not quoted.
std::string joined(const std::vector<std::string>& args) {
  std::string out;
  for (const std::string& a : args) {
    if (!out.empty()) out += ' ';
    out += a;
  }
  return out;
}

}  // namespace

// For example /x/y/claude with PATH /usr/bin gives "/x/y:/usr/bin".
std::string child_path_value(const fs::path& program, const std::optional<std::string>& app_path) {
  const std::string folder = program.parent_path().string();
  if (!app_path) return folder;
  return folder + ":" + *app_path;
}

// By convention "--" ends the options, so what follows is taken as the server's command.
std::vector<std::string> cli_add_args(const std::string& server_path) {
  return {"mcp", "add", "--scope", "user", "vantorel", "--", server_path};
}
std::vector<std::string> cli_remove_args() {
  return {"mcp", "remove", "vantorel", "--scope", "user"};
}
std::vector<std::string> cli_get_args() { return {"mcp", "get", "vantorel"}; }

base::Result<CliOutput, std::string> run_ai_client_cli(const fs::path& program,
                                                       const std::vector<std::string>& args) {
  return run_ai_client_cli(program, args, kCliTimeLimit);
}

base::Result<CliOutput, std::string> run_ai_client_cli(const fs::path& program,
                                                       const std::vector<std::string>& args,
                                                       std::chrono::milliseconds limit) {
  const std::string cannot_run = "cannot run " + program.string() + ": ";

  // The environment: the application's, with PATH led by the program's folder.
  const char* app_path = std::getenv("PATH");
  std::vector<std::string> env_strings;
  env_strings.push_back(
      "PATH=" +
      child_path_value(program, app_path ? std::optional<std::string>(app_path) : std::nullopt));
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    // The inherited PATH is left out; with two entries it would depend on the child which one
    // counts.
    if (std::strncmp(*e, "PATH=", 5) != 0) env_strings.emplace_back(*e);
  }
  std::vector<char*> envp;
  // Pointers are taken only once env_strings is complete, because growth could move the strings.
  // The same holds for argv below.
  for (std::string& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);

  std::vector<std::string> argv_strings;
  argv_strings.push_back(program.string());
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  int out_pipe[2] = {-1, -1};
  int err_pipe[2] = {-1, -1};
  // Close-on-exec keeps these descriptors out of other programs started meanwhile; a stray copy of
  // a write end would keep the reader from seeing the end of the stream.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return base::Err(cannot_run + errno_text(errno));
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
    // Saved first, since close may overwrite errno.
    const int e = errno;
    ::close(out_pipe[0]);
    ::close(out_pipe[1]);
    return base::Err(cannot_run + errno_text(e));
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The copies made by dup2 do not carry close-on-exec, so streams 1 and 2 stay open in the new
  // program.
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  const char* home = std::getenv("HOME");
  // Applies to the child alone; the application's own working folder does not change.
  if (home != nullptr && home[0] != '\0') posix_spawn_file_actions_addchdir_np(&actions, home);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  // Group 0 means a new group whose id is the child's pid, which is what lets kill(-pid) reach its
  // descendants in that group.
  posix_spawnattr_setpgroup(&attr, 0);
  sigset_t none;
  sigemptyset(&none);
  // Blocked and ignored signals survive exec, so the child gets an empty mask and the default
  // SIGPIPE action whatever the application has set.
  posix_spawnattr_setsigmask(&attr, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);

  pid_t pid = -1;
  const int spawned =
      ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
  // The parent's write ends are closed next: while they are open, the readers can never see the
  // end of the stream.
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  if (spawned != 0) {
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    // posix_spawn returns the error number instead of setting errno.
    return base::Err(cannot_run + errno_text(spawned));
  }
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + limit;

  auto streams = std::make_shared<Streams>();
  // Detached because a reader may still be blocked when this call returns on a timeout; its own
  // shared_ptr keeps Streams alive.
  std::thread(read_stream, streams, out_pipe[0], 0).detach();
  std::thread(read_stream, streams, err_pipe[0], 1).detach();

  const std::string timed_out =
      "`" + program.filename().string() + " " + joined(args) + "` did not finish within 10 s";
  // Kills the whole group, then reaps the child so that no zombie remains.
  auto kill_group = [&] {
    ::kill(-pid, SIGKILL);
    int ignored = 0;
    while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
    }
  };

  int status = 0;
  while (true) {
    const pid_t got = ::waitpid(pid, &status, WNOHANG);
    if (got == pid) break;
    if (got < 0 && errno != EINTR)
      return base::Err("waiting for " + program.string() + ": " + errno_text(errno));
    // Checked after waitpid, so a child that has already ended is not reported as hanging here.
    if (std::chrono::steady_clock::now() >= deadline) {
      kill_group();
      return base::Err(timed_out);
    }
    std::this_thread::sleep_for(kCliPollInterval);
  }
  // The program ended; its output is whole once both pipes are closed. A
  // grandchild that keeps one open is stopped with the group at the deadline.
  std::unique_lock lock(streams->lock);
  // Uses what is left of the same deadline: if the program exits after 2 s of a 10 s limit, the
  // pipes get 8 s more.
  if (!streams->changed.wait_until(lock, deadline,
                                   [&] { return streams->done[0] && streams->done[1]; })) {
    // The child was already reaped above, so the group is signalled without another waitpid.
    lock.unlock();
    ::kill(-pid, SIGKILL);
    return base::Err(timed_out);
  }
  CliOutput out;
  out.stdout_text = std::move(streams->text[0]);
  out.stderr_text = std::move(streams->text[1]);
  // A child ended by a signal has no exit code and counts as failed.
  out.success = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return out;
}

std::optional<std::string> read_cli_command(std::string_view text) {
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // A last line without a newline leaves `text` empty, which ends the loop after that line.
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = trim_unicode(line);
    // The match is case-sensitive and includes the colon, so "Commands:" does not count. The
    // prefix is 8 bytes long, hence substr(8).
    if (!line.starts_with("Command:")) continue;
    const std::string_view rest = trim_unicode(line.substr(8));
    if (!rest.empty()) return std::string(rest);
  }
  return std::nullopt;
}

CliRegistration probe_cli_registration(const fs::path& program) {
  auto run = run_ai_client_cli(program, cli_get_args());
  CliRegistration out;
  // A program that could not run or timed out looks the same to the caller as one that reports no
  // entry.
  if (!run || !run->success) return out;
  out.found = true;
  // May stay empty although `found` is true, when the output has no usable "Command:" line.
  out.command = read_cli_command(run->stdout_text);
  return out;
}

std::string cli_failure_detail(const CliOutput& output) {
  std::string_view detail = trim_unicode(output.stderr_text);
  if (detail.empty()) detail = trim_unicode(output.stdout_text);
  return first_chars(detail, kCliDetailChars);
}

}  // namespace vantorel::shell::clients
