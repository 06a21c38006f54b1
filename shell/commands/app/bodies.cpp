/*
 * Carries out the small synchronous commands of the application: closing, version facts, page
 * logging, startup paths, support mail and the page's replies. A body takes what it needs from the
 * call's arguments and the shell's shared states, then resolves or rejects the call's reply. Page
 * errors go into one process-wide queue, guarded by a mutex, that other code reads through
 * recent_ui_errors. The closing commands reply before they end the program, and ui_response passes
 * the page's answer to the UiBridge request that waits for it.
 */
#include "shell/commands/app/bodies.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

#include "base/json/json.hpp"
#include "base/utf8.hpp"
#include "core/document/store/model_store.hpp"
#include "shell/clients/server_path.hpp"
#include "shell/commands/app/close_guard.hpp"
#include "shell/commands/base/error_bodies.hpp"
#include "shell/commands/base/states.hpp"
#include "shell/files/path_access.hpp"

namespace vantorel::shell::commands {

namespace json = base::json;
using core::operation::ErrorCode;
using core::operation::OpError;

namespace {

// A function-local static is built on first use, and C++ makes that construction thread-safe.
// Every use of recent_errors() in this file holds this lock.
std::mutex& recent_errors_lock() {
  static std::mutex lock;
  return lock;
}
// Does not lock by itself: the caller must hold recent_errors_lock() for as long as it uses the
// reference.
std::deque<std::string>& recent_errors() {
  static std::deque<std::string> errors;
  return errors;
}

// The next scalar value of valid or damaged UTF-8 (a bad byte counts as one
// non-space character).
char32_t next_scalar(std::string_view s, std::size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  // The high bits of the lead byte give the length. A stray continuation byte, or 0xF8 and above,
  // gives 0 and is treated as damaged.
  std::size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || i + len > s.size()) {
    ++i;
    return 0xFFFD;
  }
  // Keeps the payload bits of the lead byte; each continuation byte then adds six. For C2 A0 this
  // is 2, then (2 << 6) | 0x20 = 0xA0, the no-break space.
  char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t k = 1; k < len; ++k) {
    const auto cont = static_cast<unsigned char>(s[i + k]);
    // Steps over the lead byte alone, so the byte that broke the sequence is read again and still
    // counts if it is a space.
    if ((cont >> 6) != 0x2) {
      ++i;
      return 0xFFFD;
    }
    c = (c << 6) | (cont & 0x3F);
  }
  i += len;
  return c;
}

// The code points with Unicode's White_Space property. The zero-width space U+200B is not one of
// them, so the range stops at U+200A.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Works byte by byte; bytes from 0x80 up pass unchanged, which keeps multi-byte UTF-8 characters
// whole.
void append_escaped(std::string& out, std::string_view text) {
  for (const char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    if (b >= 0x20 && b != 0x7F) {
      out.push_back(ch);
    } else if (b == '\n') {
      out += "\\n";
    } else if (b == '\r') {
      out += "\\r";
    } else if (b == '\t') {
      out += "\\t";
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", b);
      out += buf;
    }
  }
}

// Folds only A to Z and ignores the locale. The length check comes first and keeps b[i] in range.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> recent_ui_errors() {
  std::lock_guard lock(recent_errors_lock());
  // The copy is made before the lock is released, so the caller's list is unaffected by later
  // messages.
  return {recent_errors().begin(), recent_errors().end()};
}

void clear_recent_ui_errors() {
  std::lock_guard lock(recent_errors_lock());
  recent_errors().clear();
}

std::string collapse_white_space(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  bool pending_space = false;
  while (i < text.size()) {
    const std::size_t start = i;
    const char32_t c = next_scalar(text, i);
    if (is_white_space(c)) {
      // Only noted here and written when more text follows, which drops trailing space; the test
      // for empty output drops leading space. "  a \t b\n" becomes "a b".
      pending_space = !out.empty();
      continue;
    }
    if (pending_space) out.push_back(' ');
    pending_space = false;
    // Copies the source bytes, not the decoded value, so a damaged byte is kept as it was.
    out.append(text.substr(start, i - start));
  }
  return out;
}

std::string ui_log_line(std::string_view level, std::string_view message) {
  std::string line = "[ui:";
  append_escaped(line, level);
  line += "] ";
  append_escaped(line, message);
  return line;
}

std::vector<std::string> startup_open_paths() {
  std::vector<std::string> paths;
  const char* value = std::getenv("VANTOREL_OPEN");
  // One invalid byte discards the whole value, not just the piece that holds it.
  if (value == nullptr || !base::is_valid_utf8(value)) return paths;
  std::string_view rest(value);
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::string_view piece = rest.substr(0, colon);
    if (!piece.empty()) paths.emplace_back(piece);
    // Needed for the last piece: npos + 1 wraps to 0, so remove_prefix would take nothing away and
    // the loop would never end.
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return paths;
}

std::optional<ServiceError> open_mail_link(AppHandle& app, std::string_view link) {
  auto opened = app.open_uri(link);
  if (opened) return std::nullopt;
  return ServiceError{"mail", "cannot open the mail app: " + opened.error(), std::nullopt, std::nullopt};
}

namespace bodies {

void cancel_close(CommandCall& call) {
  call.shell.states.get<CloseGuard>()->cancel();
  call.reply.resolve("null");
}

void confirm_close(CommandCall& call) {
  const auto guard = call.shell.states.get<CloseGuard>();
  // The answered revisions are optional, and a value that cannot be read as a map of numbers is
  // passed over; the close goes ahead either way.
  if (const json::Value* answered = call.args.get("answered")) {
    auto revisions = json::from_value<std::map<std::string, std::uint64_t>>(*answered);
    if (revisions) guard->set_answered(CloseGuard::Revisions(revisions.value().begin(), revisions.value().end()));
  }
  // Must come before the exit: once confirmed, emit_close_requested no longer holds a close. The
  // reply also goes first, since exit_application may end the program at once.
  guard->confirm();
  call.reply.resolve("null");
  exit_application(call.shell);
}

void request_close(CommandCall& call) {
  const bool held = emit_close_requested(call.shell);
  // "true" tells the page that the close is held and the program stays; only a close that is not
  // held leads to the exit.
  call.reply.resolve(held ? "true" : "false");
  if (!held) exit_application(call.shell);
}

void backend_info(CommandCall& call) {
  const auto state = call.shell.states.get<VantorelState>();
  json::Writer w;
  w.begin_object();
  w.key("kernel");
  w.string(state->store->kernel()->name());
  w.key("appVersion");
  w.string(call.shell.app_version);
  w.end_object();
  call.reply.resolve(std::move(w).text());
}

void debug_write_png(CommandCall& call) {
  call.reply.reject(command_error_text(
      OpError::make(ErrorCode::kUnsupported, "debug_write_png is only available in debug builds")));
}

void log_message(CommandCall& call) {
  const std::string level = call.args.string("level");
  const std::string message = call.args.string("message");
  if (equals_ignoring_ascii_case(level, "error")) {
    std::string kept = collapse_white_space(message);
    if (!kept.empty()) {
      std::lock_guard lock(recent_errors_lock());
      // Makes room before adding, so the queue never exceeds the limit: after sixty errors the
      // last fifty remain.
      auto& errors = recent_errors();
      while (errors.size() >= kRecentUiErrorLimit) errors.pop_front();
      errors.push_back(std::move(kept));
    }
  }
  // The line end is added after escaping, so it is the only raw newline in what is written.
  const std::string line = ui_log_line(level, message) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  call.reply.resolve("null");
}

void startup_args(CommandCall& call) {
  const auto access = call.shell.states.get<files::PathAccess>();
  const std::vector<std::string> paths = startup_open_paths();
  json::Writer w;
  w.begin_object();
  w.key("open");
  w.begin_array();
  for (const std::string& path : paths) {
    // Granted before the answer goes out, so the page may use a path as soon as it learns of it.
    access->grant(path, true);
    w.string(path);
  }
  w.end_array();
  w.key("capture");
  w.null();
  w.end_object();
  call.reply.resolve(std::move(w).text());
}

void control_info(CommandCall& call) {
  // Stays empty when no counter is installed or the counter reports none. The count then reads 0,
  // so only `available` tells a stopped server from one without clients.
  std::optional<std::size_t> clients;
  if (call.shell.control_clients) clients = call.shell.control_clients();
  const auto mcp = shell::clients::locate_mcp_server();
  json::Writer w;
  w.begin_object();
  w.key("available");
  w.boolean(clients.has_value());
  w.key("connectedClients");
  w.u64(clients.value_or(0));
  w.key("mcpCommand");
  if (mcp) {
    w.string(*mcp);
  } else {
    w.null();
  }
  w.end_object();
  call.reply.resolve(std::move(w).text());
}

void app_info(CommandCall& call) {
  const auto state = call.shell.states.get<VantorelState>();
  json::Writer w;
  w.begin_object();
  w.key("name");
  w.string(call.shell.product_name);
  w.key("version");
  w.string(call.shell.app_version);
  w.key("kernel");
  w.string(state->store->kernel()->name());
  w.key("commit");
  w.string(call.shell.build_commit);
  w.key("buildDate");
  w.string(call.shell.build_date);
  w.end_object();
  call.reply.resolve(std::move(w).text());
}

void contact_support(CommandCall& call) {
  if (auto failed = open_mail_link(*call.shell.app, "mailto:" + call.shell.support_email)) {
    // Returns here so that the call is not resolved as well after its rejection.
    return call.reply.reject(json::to_text(failed->to_json()));
  }
  call.reply.resolve("null");
}

void ui_ready(CommandCall& call) {
  call.shell.states.get<UiBridge>()->mark_ready();
  call.reply.resolve("null");
}

void ui_response(CommandCall& call) {
  const auto bridge = call.shell.states.get<UiBridge>();
  const std::uint64_t id = call.args.get("requestId")->as_number().u64();
  // A JSON null to begin with, which is what the waiting request receives when the page reports
  // success without a result.
  UiAnswer answer = json::Value();
  // `ok` alone picks the branch: an error sent along with true is ignored, and so is a result sent
  // along with false.
  if (call.args.boolean("ok")) {
    if (const json::Value* result = call.args.get("result")) answer = *result;
  } else if (const json::Value* error = call.args.get("error")) {
    answer = base::Err(read_control_error(*error).value());
  } else {
    answer = base::Err(ControlError{"internal", "UI reported an unknown error", {}, {}, {}});
  }
  bridge->resolve(id, std::move(answer));
  call.reply.resolve("null");
}

}  // namespace bodies
}  // namespace vantorel::shell::commands
