/*
 * Sets up the local meeting point of the program and its clients: random hex tokens, a per-user
 * Unix socket, and the control.json file that names the socket, process id and token. It also
 * clears away what an ended process left behind, reading the same file back and removing it only
 * if its process is gone. The socket it names is removed only if its folder, name, type and owner
 * fit and nobody listens on it. Failures come back as text, false or an empty optional.
 */
#include "shell/control/server/endpoint.hpp"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "base/json/json.hpp"
#include "base/utf8.hpp"
#include "shell/control/limits.hpp"
#include "shell/files/state_file.hpp"

namespace vantorel::shell::control {

namespace json = base::json;
namespace fs = std::filesystem;

namespace {

std::string errno_text(int error) { return std::strerror(error); }

// getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop goes on
// from where the last call stopped.
bool fill_from_getrandom(unsigned char* out, std::size_t n, std::string& error) {
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = ::getrandom(out + got, n - got, 0);
    if (r < 0) {
      if (errno == EINTR) continue;
      error = "getrandom: " + errno_text(errno);
      return false;
    }
    got += static_cast<std::size_t>(r);
  }
  return true;
}

// Messages are appended, so that when both sources fail the caller sees both causes.
bool fill_from_urandom(unsigned char* out, std::size_t n, std::string& error) {
  const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error += "; /dev/urandom: " + errno_text(errno);
    return false;
  }
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = ::read(fd, out + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    // Zero means end of file; without this test the loop would never end, since got would stop
    // growing.
    if (r <= 0) {
      error += "; /dev/urandom: " + (r < 0 ? errno_text(errno) : std::string("end of file"));
      ::close(fd);
      return false;
    }
    got += static_cast<std::size_t>(r);
  }
  ::close(fd);
  return true;
}

}  // namespace

base::Result<std::string, std::string> random_hex_token() {
  unsigned char bytes[32];
  std::string error;
  // /dev/urandom is opened only if getrandom failed, and it then fills the whole buffer from the
  // start.
  if (!fill_from_getrandom(bytes, sizeof bytes, error) && !fill_from_urandom(bytes, sizeof bytes, error)) {
    return base::Err(std::move(error));
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(64);
  for (const unsigned char b : bytes) {
    // The high half comes first: the byte 0xA3 becomes "a3", and 32 bytes become 64 characters.
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0xF]);
  }
  return out;
}

// The lengths are compared openly, but CRYPTO_memcmp takes the same time wherever the contents
// differ, so timing does not tell how much of a token matched.
bool tokens_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (a.empty()) return true;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string control_user_part(const char* user, const char* logname) {
  // LOGNAME counts only when USER is unset; a USER that is set but empty still wins and gives an
  // empty part.
  const char* raw = user != nullptr ? user : logname;
  if (raw == nullptr || !base::is_valid_utf8(raw)) return "user";
  std::string out;
  const std::string_view text(raw);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) == 0x80) continue;  // continuation bytes belong to the code point already replaced
    // ASCII letters and digits stay and any other character becomes one underscore, however many
    // bytes it has: "José-1" gives "Jos__1".
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    out.push_back(keep ? static_cast<char>(c) : '_');
  }
  return out;
}

std::string control_socket_path(const fs::path& folder, std::string_view nonce) {
  std::string user = control_user_part(std::getenv("USER"), std::getenv("LOGNAME"));
  const std::string head = (folder / "control-").string();
  const std::string tail = "-" + std::string(nonce) + ".sock";
  // sun_path holds 108 bytes with the terminating NUL.
  constexpr std::size_t kMaxPath = sizeof(sockaddr_un::sun_path) - 1;
  const std::size_t fixed = head.size() + tail.size();
  // Only the user part gives way, because the nonce sets one socket apart from another. With 100
  // fixed bytes and a limit of 107, a user of 12 characters is cut to 7. The part is plain ASCII
  // by now, so the cut cannot split a character. If the fixed parts alone are too long the user is
  // dropped, and listen_on_socket refuses the path.
  if (fixed + user.size() > kMaxPath) user.resize(fixed < kMaxPath ? kMaxPath - fixed : 0);
  return head + user + tail;
}

std::string control_file_text(std::string_view app_version, std::string_view endpoint, std::uint64_t pid,
                              std::string_view token) {
  json::Map file;
  file.insert_or_assign("appVersion", json::Value(app_version));
  file.insert_or_assign("endpoint", json::Value(endpoint));
  file.insert_or_assign("pid", json::Value(pid));
  file.insert_or_assign("token", json::Value(token));
  file.insert_or_assign("version", json::Value(kControlFileVersion));
  return json::to_text(json::Value(std::move(file)), json::WriteOptions{true, nullptr});
}

base::Result<void, std::string> write_control_file(const fs::path& path, std::string_view text) {
  // Earlier versions wrote through the fixed name "control.json.tmp"; a
  // leftover of a crash there goes (unlink never follows a link).
  ::unlink((path.string() + ".tmp").c_str());
  // An empty result means success; a filled one tells which step failed, and only a failure at the
  // placing step names the temporary file.
  auto failure = files::write_state_file(path, text);
  if (!failure) return {};
  if (failure->step == files::StateFileFailure::Step::kPlacing) {
    return base::Err("rename " + failure->temporary.string() + " to " + failure->text(path));
  }
  return base::Err("write " + failure->text(path));
}

// Text that is not a JSON object with an unsigned pid returns early, with the verdict left at its
// initial value. A missing endpoint does not stop the verdict; it only means that there is no
// socket to remove.
StaleFile read_stale_control_file(std::string_view bytes) {
  StaleFile out;
  if (!base::is_valid_utf8(bytes)) return out;
  auto parsed = json::parse(bytes);
  if (!parsed || !parsed->is_object()) return out;
  const json::Value* pid = parsed->find("pid");
  if (pid == nullptr || !pid->is_number() || !pid->as_number().is_u64()) return out;
  if (const json::Value* endpoint = parsed->find("endpoint"); endpoint != nullptr && endpoint->is_string()) {
    out.endpoint = endpoint->as_string();
  }
  out.pid = pid->as_number().u64();
  // A pid of 0 or above INT_MAX cannot name a process, so it counts as gone without asking the
  // system.
  out.verdict = out.pid == 0 || out.pid > static_cast<std::uint64_t>(INT_MAX) ? StaleVerdict::kGone
                                                                              : StaleVerdict::kAskProcess;
  return out;
}

bool process_is_alive(std::uint64_t pid) {
  // For kill, 0 means the caller's own process group, and a larger number could turn negative in
  // the cast and address a group as well.
  if (pid == 0 || pid > static_cast<std::uint64_t>(INT_MAX)) return false;
  // Signal 0 sends nothing and only checks the target. Any error but ESRCH counts as alive: EPERM,
  // for one, means that the process exists but belongs to someone else.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

namespace {

// control.json is a few hundred bytes; a huge file is not one of ours.
constexpr std::size_t kMaxControlFileBytes = 64 * 1024;

std::optional<std::string> read_small_file(const fs::path& path) {
  // O_NOFOLLOW makes the open fail if the file itself is a link.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string out;
  char buf[4096];
  for (;;) {
    const ssize_t r = ::read(fd, buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    // The limit is tested before the bytes are added: exactly 65536 bytes are accepted, one more
    // is not. The test for a negative r must come first, as the cast would turn it into a huge
    // number.
    if (r < 0 || out.size() + static_cast<std::size_t>(r) > kMaxControlFileBytes) {
      ::close(fd);
      return std::nullopt;
    }
    if (r == 0) break;
    out.append(buf, static_cast<std::size_t>(r));
  }
  ::close(fd);
  return out;
}

// A name control_socket_path makes: "control-<user>-<32 hex digits>.sock".
bool has_control_socket_name(const fs::path& endpoint) {
  const std::string name = endpoint.filename().string();
  constexpr std::string_view kHead = "control-";
  constexpr std::string_view kTail = ".sock";
  constexpr std::size_t kNonce = 32;
  // The shortest name has 8 + 1 + 32 + 5 = 46 characters, with an empty user part. Testing the
  // length first keeps the positions computed below from going under zero.
  if (name.size() < kHead.size() + 1 + kNonce + kTail.size() || !name.starts_with(kHead) || !name.ends_with(kTail)) {
    return false;
  }
  const std::string_view nonce = std::string_view(name).substr(name.size() - kTail.size() - kNonce, kNonce);
  return name[name.size() - kTail.size() - kNonce - 1] == '-' &&
         nonce.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// Whether nobody listens at the socket: a connection is refused. A socket
// that accepts, or whose queue is full, belongs to a live program.
bool refuses_connections(const fs::path& endpoint) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // False here means "not known to be refused", and the same goes for a failed socket call; in
  // doubt the socket file is left in place.
  if (endpoint.native().size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, endpoint.c_str(), endpoint.native().size());
  // Non-blocking, so that a listener with a full queue makes connect fail at once with another
  // error instead of holding up the caller.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  // errno is read before close, which could overwrite it.
  const bool refused = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
                       errno == ECONNREFUSED;
  ::close(fd);
  return refused;
}

bool is_own_socket_in(const fs::path& endpoint, const fs::path& folder) {
  if (endpoint.parent_path() != folder || !has_control_socket_name(endpoint)) return false;
  struct stat st {};
  // lstat judges the entry itself, so a link to a socket does not pass. The connection attempt
  // comes last, so only a socket of this user with a fitting name and folder is ever contacted.
  return ::lstat(endpoint.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::getuid() &&
         refuses_connections(endpoint);
}

}  // namespace

bool remove_stale_control_file(const fs::path& per_user_folder, const fs::path& socket_folder) {
  const fs::path file = per_user_folder / "control.json";
  const auto bytes = read_small_file(file);
  if (!bytes) return false;
  const StaleFile stale = read_stale_control_file(*bytes);
  if (stale.verdict == StaleVerdict::kLeave) return false;
  // Only the kAskProcess verdict needs the live check; kGone goes straight to removal.
  if (stale.verdict == StaleVerdict::kAskProcess && process_is_alive(stale.pid)) return false;
  ::unlink(file.c_str());
  // The endpoint is text from a file, so it must prove to be one of our sockets before it is
  // unlinked. True is returned whether or not the socket goes too.
  if (stale.endpoint && is_own_socket_in(fs::path(*stale.endpoint), socket_folder)) {
    ::unlink(stale.endpoint->c_str());
  }
  return true;
}

base::Result<int, std::string> listen_on_socket(const std::string& path) {
  // Takes the error number as an argument, since close and unlink may change errno before the
  // message is built.
  const auto failed = [&](int error) -> base::Result<int, std::string> {
    return base::Err("create pipe " + path + ": " + errno_text(error));
  };
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A path as long as the array is refused too, as the closing NUL needs the last byte; the zeroed
  // address supplies it.
  if (path.size() >= sizeof address.sun_path) return failed(ENAMETOOLONG);
  std::memcpy(address.sun_path, path.data(), path.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return failed(errno);
  // bind fails if the path already exists. That entry was not made here, so it is not unlinked,
  // unlike in the failure branch below.
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int error = errno;
    ::close(fd);
    return failed(error);
  }
  // The folder is 0700, so nobody reaches the socket before its mode is set.
  if (::chmod(path.c_str(), 0600) != 0 || ::listen(fd, SOMAXCONN) != 0) {
    const int error = errno;
    ::close(fd);
    ::unlink(path.c_str());  // ours: bound just now
    return failed(error);
  }
  // The caller now owns the listening descriptor, and the socket file stays until someone unlinks
  // it, as closing the descriptor does not remove it.
  return fd;
}

}  // namespace vantorel::shell::control
