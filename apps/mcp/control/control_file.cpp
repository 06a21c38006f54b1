/*
 * Locates control.json, reads it under a size bound, decodes it and turns each failure into a
 * ControlClientError. load_control_file runs the steps in a fixed order: bounded read, UTF-8
 * check, check_control_text, then a probe of the recorded pid. No location, no file and a dead pid
 * all give the same app-not-running error, while a file that exists but cannot be read or decoded
 * gives a bad-control-file error. Text quoted from the reader passes through without_token before
 * it reaches an error.
 */
#include "apps/mcp/control/control_file.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <limits>
#include <sys/types.h>
#include <unistd.h>

#include "apps/mcp/control/limits.hpp"
#include "apps/mcp/control/log.hpp"
#include "apps/mcp/control/text.hpp"
#include "base/json/json.hpp"
#include "base/user_dirs.hpp"
#include "base/utf8.hpp"

namespace vantorel::base::json {

template <>
struct Mapping<apps::mcp::control::ControlFile> : RecordMapping<apps::mcp::control::ControlFile> {
  using R = apps::mcp::control::ControlFile;
  static const Record<R>& record() {
    // Built on the first call and shared afterwards. The strings are the member names in the JSON,
    // so changing one changes the file format.
    static const auto r = Record<R>("ControlFile")
                              .field("version", &R::version)
                              .field("pid", &R::pid)
                              .field("appVersion", &R::app_version)
                              .field("endpoint", &R::endpoint)
                              .field("token", &R::token);
    return r;
  }
};

}  // namespace vantorel::base::json

namespace vantorel::apps::mcp::control {
namespace {

ControlClientError bad_file(std::string detail) {
  return ControlClientError::with_detail(ErrorKind::kBadControlFile, std::move(detail));
}

// kMissing is kept apart from kFailed because load_control_file reports the first as app not
// running and the second as a bad file.
enum class ReadOutcome { kRead, kMissing, kFailed };

// Reads the whole file (bounded); `error` gets the reason of a failure.
ReadOutcome read_bounded(const std::filesystem::path& path, std::string& out, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    const int e = errno;
    // ENOTDIR means a parent in the path is not a folder, so the control file cannot exist there
    // either.
    if (e == ENOENT || e == ENOTDIR) return ReadOutcome::kMissing;
    error = os_error_text(e);
    return ReadOutcome::kFailed;
  }
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      // A signal arrived before any byte was read; nothing is lost by reading again.
      if (errno == EINTR) continue;
      // The reason is taken before close(), which may overwrite errno.
      error = os_error_text(errno);
      ::close(fd);
      return ReadOutcome::kFailed;
    }
    if (n == 0) break;
    // Checked before the append, so `out` never grows past the limit; a file of exactly
    // kMaxControlFileBytes still passes.
    if (out.size() + static_cast<std::size_t>(n) > kMaxControlFileBytes) {
      error = "the file is larger than " + std::to_string(kMaxControlFileBytes) + " bytes";
      ::close(fd);
      return ReadOutcome::kFailed;
    }
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return ReadOutcome::kRead;
}

// A reader sentence may quote string values as `string "..."`; the token
// must never appear in an error text, so a quoted token is cut out.
std::string without_token(std::string description, std::string_view text) {
  // The typed read failed, but the text may still be well-formed JSON, so it is parsed again
  // without types to find the token.
  auto value = base::json::parse(text);
  if (!value || !value.value().is_object()) return description;
  const base::json::Value* token = value.value().find("token");
  if (token == nullptr || !token->is_string() || token->as_string().empty()) return description;
  // The search uses the JSON form with its quotes, so a token `t` cuts only a quoted "t" and not
  // every letter t in the sentence.
  const std::string quoted = base::json::to_text(*token);
  constexpr std::string_view kShown = "\"<token>\"";
  // The search goes on behind the inserted text; a token that itself reads <token> would otherwise
  // be found again without end.
  for (std::size_t at = description.find(quoted); at != std::string::npos;
       at = description.find(quoted, at + kShown.size())) {
    description.replace(at, quoted.size(), kShown);
  }
  return description;
}

}  // namespace

std::optional<std::filesystem::path> control_file_path() {
  auto folder = base::per_user_folder();
  if (!folder) return std::nullopt;
  return *folder / "control.json";
}

std::optional<std::filesystem::path> control_file_location() {
  const char* raw = std::getenv("VANTOREL_CONTROL_FILE");
  if (raw != nullptr && raw[0] != '\0') return std::filesystem::path(raw);
  return control_file_path();
}

bool process_is_running(std::uint32_t pid) {
  if (pid == 0 || pid > static_cast<std::uint32_t>(std::numeric_limits<pid_t>::max())) return false;
  // Signal 0 only checks that the target exists and may be signalled; nothing is delivered.
  if (::kill(static_cast<pid_t>(pid), 0) == 0) return true;
  // EPERM: it runs under another user; only ESRCH says it is gone.
  return errno != ESRCH;
}

base::Result<ControlFile, ControlClientError> check_control_text(std::string_view text, std::string_view shown_path) {
  const std::string path(shown_path);
  auto parsed = base::json::from_text<ControlFile>(text);
  if (!parsed) return base::Err(bad_file(path + ": invalid JSON: " + without_token(parsed.error().text(), text)));
  ControlFile file = std::move(parsed).value();
  // Checked before the other members, so a file of another version is reported as such even when
  // its token is empty.
  if (file.version != kControlProtocolVersion) {
    return base::Err(ControlClientError::with_detail(
        ErrorKind::kIncompatibleVersion, "control.json has version " + std::to_string(file.version) +
                                             " but this vantorel-mcp understands version 1"));
  }
  // Trimmed for this test only: " e " is returned with its blanks. The token is not trimmed at
  // all, so one made of blanks passes.
  if (trim_unicode(file.endpoint).empty()) return base::Err(bad_file(path + ": \"endpoint\" is empty"));
  if (file.token.empty()) return base::Err(bad_file(path + ": \"token\" is empty"));
  return file;
}

base::Result<ControlFile, ControlClientError> load_control_file(const std::optional<std::filesystem::path>& location) {
  if (!location) return base::Err(ControlClientError::app_not_running());
  // For messages only; the file is opened through the unchanged native path.
  const std::string shown = base::lossy_utf8(location->native());
  std::string text;
  std::string error;
  switch (read_bounded(*location, text, error)) {
    case ReadOutcome::kMissing: return base::Err(ControlClientError::app_not_running());
    case ReadOutcome::kFailed: return base::Err(bad_file("cannot read " + shown + ": " + error));
    case ReadOutcome::kRead: break;
  }
  if (!base::is_valid_utf8(text)) {
    return base::Err(bad_file("cannot read " + shown + ": stream did not contain valid UTF-8"));
  }
  auto file = check_control_text(text, shown);
  if (!file) return file;
  // A file without a pid skips this probe. With one, a dead process means the file was left
  // behind, and its endpoint is not worth trying.
  if (file.value().pid && !process_is_running(*file.value().pid)) {
    log(Level::kInfo, kTargetControl,
        "control.json names process " + std::to_string(*file.value().pid) + ", which is gone; app not running");
    return base::Err(ControlClientError::app_not_running());
  }
  return file;
}

}  // namespace vantorel::apps::mcp::control
