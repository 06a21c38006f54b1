/*
 * Carries requests to the running desktop application over a Unix socket, one JSON line per
 * message, and matches replies to requests by id. A call takes the shared connection or makes one,
 * which means reading the control file, checking who serves the socket and exchanging a hello. It
 * then registers a slot under a fresh id, writes its line and waits on the slot. One reader task
 * per connection fills the slots, and on the connection's end fails those still waiting. The
 * `alive` flag, shared by reader and senders, decides whether the connection is used again.
 */
#include "apps/mcp/control/client.hpp"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include "apps/mcp/control/control_file.hpp"
#include "apps/mcp/control/log.hpp"
#include "base/json/budget.hpp"
#include "apps/mcp/control/text.hpp"
#include "base/json/json.hpp"
#include "base/utf8.hpp"

namespace vantorel::apps::mcp::control {

namespace json = base::json;
using namespace asio::experimental::awaitable_operators;
using Clock = std::chrono::steady_clock;

namespace {

ControlClientError error_of(ErrorKind kind, std::string detail) {
  return ControlClientError::with_detail(kind, std::move(detail));
}

// A request or reply id: a non-negative integer below 2^64, or a string of
// one in decimal with an optional "+".
std::optional<std::uint64_t> reply_id(const json::Value& id) {
  // A negative or fractional number is refused, not rounded.
  if (id.is_number()) {
    if (id.as_number().is_u64()) return id.as_number().u64();
    return std::nullopt;
  }
  if (!id.is_string()) return std::nullopt;
  std::string_view text = id.as_string();
  // "+7" and "007" both give 7, while "+" alone is left empty and gives none.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto d = static_cast<std::uint64_t>(c - '0');
    // Tests for overflow before multiplying. With v = 1844674407370955161 the digit 5 still passes
    // and gives 2^64 - 1; the digit 6 lowers the limit to 1844674407370955160 and the text is
    // refused.
    if (v > (UINT64_MAX - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

// The reader task: hands every reply to the request waiting for its id,
// and at the end tells every waiter why the connection ended.
asio::awaitable<void> reader_task(std::shared_ptr<ReadSide> side, std::shared_ptr<PendingTable> pending,
                                  std::shared_ptr<std::atomic<bool>> alive) {
  std::string line;
  std::string reason;
  for (;;) {
    const ReadResult r = co_await side->reader.read_message(line);
    // The flag is set on the strand this task runs on, so it needs no lock. It is checked before
    // the result because closing the socket also ends the read, which would otherwise be reported
    // as a lost connection.
    if (side->aborted) co_return;  // released: fills no slot
    if (r.kind == ReadResult::Kind::kEnd) {
      reason = "Vantorel closed the connection";
      break;
    }
    if (r.kind == ReadResult::Kind::kError) {
      reason = "read error: " + r.error;
      break;
    }
    ReplyLine reply = read_reply_line(line);
    if (reply.kind == ReplyLine::Kind::kBlank) continue;
    // A line that cannot be matched to a request is logged and skipped; the connection and the
    // other waiters go on.
    if (reply.kind == ReplyLine::Kind::kFault) {
      log(Level::kWarn, kTargetControl, "ignoring unexpected message from Vantorel: " + reply.fault);
      continue;
    }
    std::shared_ptr<OneShot<ReplyOutcome>> slot;
    {
      // The slot leaves the table under the lock and is filled after it, so a reply is handed over
      // at most once and the waiter does not wake into a held lock.
      std::lock_guard lock(pending->mutex);
      auto it = pending->slots.find(reply.id);
      if (it != pending->slots.end()) {
        slot = std::move(it->second);
        pending->slots.erase(it);
      }
    }
    // Usual after a timeout: the request's PendingEntry removed the slot, and the late reply finds
    // nobody.
    if (!slot) {
      log(Level::kDebug, kTargetControl, "reply for unknown or abandoned request",
          {{"id", std::to_string(reply.id), false}});
      continue;
    }
    slot->fill(std::move(*reply.outcome));
  }
  log(Level::kInfo, kTargetControl, "control connection ended: " + reason);
  // Cleared before the waiters are told, so that a call woken by the loss finds the connection
  // dead in reconnect() and opens a new one instead of taking this one again.
  alive->store(false);
  std::lock_guard lock(pending->mutex);
  for (auto& [id, slot] : pending->slots) slot->fill(base::Err(error_of(ErrorKind::kConnectionLost, reason)));
  pending->slots.clear();
}

// Writes one whole line under the writer's lock; the outcome goes to `done`.
asio::awaitable<void> write_line_task(std::string line, std::shared_ptr<WriteSide> writer,
                                      std::shared_ptr<OneShot<std::optional<std::string>>> done) {
  // The lock keeps lines of concurrent requests from mixing, as one async_write may take several
  // writes to the socket. It is let go before the outcome is reported.
  auto guard = co_await writer->lock.lock();
  asio::error_code ec;
  co_await asio::async_write(writer->socket, asio::buffer(line), asio::redirect_error(asio::use_awaitable, ec));
  guard.release();
  done->fill(ec ? std::optional<std::string>(ec.message()) : std::nullopt);
}

// Removes a request's pending entry on every way out, cancellation included.
class PendingEntry {
 public:
  PendingEntry(std::shared_ptr<PendingTable> table, std::uint64_t id, std::shared_ptr<OneShot<ReplyOutcome>> slot)
      : table_(std::move(table)), id_(id), slot_(std::move(slot)) {
    std::lock_guard lock(table_->mutex);
    // An id already in the table has its old slot closed, which ends that waiter's wait, and the
    // new slot takes its place.
    auto [it, inserted] = table_->slots.try_emplace(id_, slot_);
    if (!inserted) {
      it->second->close();
      it->second = slot_;
    }
  }
  PendingEntry(const PendingEntry&) = delete;
  PendingEntry& operator=(const PendingEntry&) = delete;
  ~PendingEntry() {
    std::lock_guard lock(table_->mutex);
    auto it = table_->slots.find(id_);
    // The slot is compared as well as the id: the reader may have taken the entry already, or a
    // later request may have replaced it, and that one's slot must stay.
    if (it != table_->slots.end() && it->second == slot_) table_->slots.erase(it);
  }

 private:
  std::shared_ptr<PendingTable> table_;
  std::uint64_t id_;
  std::shared_ptr<OneShot<ReplyOutcome>> slot_;
};

// kNotRunning becomes the "app not running" error and kBusy is tried again for a while; kFailed
// ends the connect with the system's error.
enum class OpenKind { kOpen, kNotRunning, kBusy, kFailed };

// `fd` is a descriptor, owned by the receiver, only with kOpen; otherwise it is -1 and `error`
// holds the errno.
struct OpenAttempt {
  OpenKind kind = OpenKind::kFailed;
  int fd = -1;
  int error = 0;
};

// Makes one attempt without blocking. A path that is too long is refused before it is copied into
// the fixed-size sun_path.
OpenAttempt try_open(const std::string& endpoint) {
  if (endpoint.size() > kMaxSocketPath) return {OpenKind::kFailed, -1, ENAMETOOLONG};
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return {OpenKind::kFailed, -1, errno};
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, endpoint.data(), endpoint.size());
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return {OpenKind::kOpen, fd, 0};
  // Saved first, because close() may overwrite errno.
  const int e = errno;
  ::close(fd);
  // No socket file, or a file nobody listens on any more, both mean that the application is not
  // running.
  if (e == ENOENT || e == ENOTDIR || e == ECONNREFUSED) return {OpenKind::kNotRunning, -1, e};
  // A non-blocking connect to a Unix socket reports a full listen queue this way, so the
  // application is there but behind with accepting.
  if (e == EAGAIN) return {OpenKind::kBusy, -1, e};
  return {OpenKind::kFailed, -1, e};
}

// Closes a descriptor unless handed on.
struct FdOwner {
  int fd = -1;
  ~FdOwner() {
    if (fd >= 0) ::close(fd);
  }
  // Leaves -1 behind, so the destructor closes nothing once the descriptor has a new owner.
  int release() { return std::exchange(fd, -1); }
};

}  // namespace

// The reader task shares the read side but not the connection, so it can outlive this object and
// has to be stopped. The closing is posted to the strand because the task may be using the socket
// right now. No request is waiting by then: send_request() holds its connection until it returns.
ControlConnection::~ControlConnection() {
  if (read_side) {
    asio::post(read_side->strand, [side = read_side] {
      side->aborted = true;
      asio::error_code ignored;
      side->reader.socket().close(ignored);
    });
  }
}

ReplyLine read_reply_line(std::string_view line) {
  ReplyLine out;
  // A blank line keeps the default kind, which the reader skips without a log entry.
  if (trim_unicode(line).empty()) return out;
  // Set ahead of the checks, so that each early return below reports a fault; it becomes a reply
  // once the id is known.
  out.kind = ReplyLine::Kind::kFault;
  auto parsed = json::parse(line);
  if (!parsed) {
    out.fault = "not JSON: " + parsed.error().text();
    return out;
  }
  const json::Value& value = parsed.value();
  if (!value.is_object()) {
    out.fault = "not a JSON object";
    return out;
  }
  const json::Value* id = value.find("id");
  const auto number = id != nullptr ? reply_id(*id) : std::nullopt;
  if (!number) {
    out.fault = "missing or invalid `id`";
    return out;
  }
  out.kind = ReplyLine::Kind::kReply;
  out.id = *number;
  const json::Value* error = value.find("error");
  // `"error": null` counts as no error. A real error object goes to the waiter as a remote error,
  // and a malformed one as a protocol error, since the id already says whose reply it is.
  if (error != nullptr && !error->is_null()) {
    auto remote = RemoteError::from_reply_text(line);
    if (remote) {
      out.outcome.emplace(base::Err(ControlClientError::remote_error(std::move(remote).value())));
    } else {
      out.outcome.emplace(base::Err(error_of(ErrorKind::kProtocol, "malformed error object: " + remote.error())));
    }
    return out;
  }
  const json::Value* result = value.find("result");
  // A reply without `result` is a success with a null value: {"id":3} completes request 3.
  out.outcome.emplace(result != nullptr ? *result : json::Value());
  return out;
}

// Seconds to wait for the reply to a method. No method stands in two rows, so the order of the
// rows does not matter; a name in none of them gets 25. "open_file" waits 75 seconds, for example.
std::uint64_t request_timeout(std::string_view method) {
  struct Row {
    std::uint64_t seconds;
    std::initializer_list<std::string_view> methods;
  };
  static const std::array<Row, 6> kRows{{
      {20, {"status", "get_model", "list_models", "get_document", "get_assembly"}},
      {60,
       {"measure", "save_part", "edit_sketch", "inspect_dxf", "assembly_bom", "mate_options", "solve_sketch",
        "check_design", "solve_assembly", "mass_properties", "export_sketch_dxf", "check_interference"}},
      {75, {"open_file"}},
      {120, {"analyze_surfaces"}},
      {150, {"operation_status"}},
      {180,
       {"undo", "redo", "new_part", "import_dxf", "export_model", "new_assembly", "rebuild_part", "apply_operations",
        "apply_assembly_operations"}},
  }};
  for (const Row& row : kRows) {
    for (std::string_view m : row.methods) {
      if (m == method) return row.seconds;
    }
  }
  return 25;
}

ControlClient::ControlClient(asio::any_io_executor executor, std::optional<std::filesystem::path> control_file,
                             bool autolaunch, ControlTimings timings)
    : executor_(std::move(executor)),
      control_file_(std::move(control_file)),
      autolaunch_(autolaunch),
      timings_(timings) {}

// The identity is read when a hello is built, so a change shows from the next connection on and
// not on the one already open.
void ControlClient::set_ai_client(AiClientIdentity identity) {
  std::lock_guard lock(ai_client_mutex_);
  ai_client_ = std::move(identity);
}

std::optional<AiClientIdentity> ControlClient::ai_client() const {
  // Returns a copy, so the caller holds nothing that a later set_ai_client() could change under
  // it.
  std::lock_guard lock(ai_client_mutex_);
  return ai_client_;
}

// Sorts the answer to the hello into accepted or a kind of error. The kind matters to reconnect(),
// which tries once more on kUnauthorized and gives up on the others.
base::Result<HelloAccepted, ControlClientError> ControlClient::check_hello_reply(std::string_view line) {
  auto parsed = json::parse(line);
  if (!parsed) return base::Err(error_of(ErrorKind::kProtocol, "hello reply is not JSON: " + parsed.error().text()));
  const json::Value* hello = parsed.value().find("hello");
  if (hello == nullptr) return base::Err(error_of(ErrorKind::kProtocol, "expected a `hello` reply"));
  const auto rejected_without_object = [] {
    return base::Err(error_of(ErrorKind::kUnauthorized, "hello rejected without an error object"));
  };
  if (!hello->is_object() || hello->as_object().empty()) return rejected_without_object();
  const json::Value* ok = hello->find("ok");
  // Anything but a true boolean counts as a rejection, so "ok": 1 or "ok": "true" goes on to the
  // error part.
  if (ok != nullptr && ok->is_bool() && ok->as_bool()) {
    const json::Value* protocol = hello->find("protocol");
    if (protocol == nullptr || !protocol->is_number() || !protocol->as_number().is_u64()) {
      return base::Err(error_of(ErrorKind::kProtocol, "hello reply has no `protocol` number"));
    }
    const std::uint64_t p = protocol->as_number().u64();
    // The version must match exactly; a newer application is refused just as an older one is.
    if (p != kControlProtocolVersion) {
      return base::Err(error_of(ErrorKind::kIncompatibleVersion,
                                "Vantorel speaks control protocol " + std::to_string(p) + ", vantorel-mcp speaks 1"));
    }
    HelloAccepted accepted;
    // Both texts are optional: one that is missing or not a string stays unset and does not fail
    // the hello.
    if (const json::Value* v = hello->find("appVersion"); v && v->is_string()) accepted.app_version = v->as_string();
    if (const json::Value* v = hello->find("kernel"); v && v->is_string()) accepted.kernel = v->as_string();
    return accepted;
  }
  const json::Value* error = hello->find("error");
  if (error == nullptr) return rejected_without_object();
  auto remote = RemoteError::from_value(*error);
  if (!remote) return rejected_without_object();
  // This code gets the local kind, so that reconnect() reads the control file again; other codes
  // pass through as the application's own error.
  if (remote.value().code == "unauthorized") return base::Err(error_of(ErrorKind::kUnauthorized, remote.value().message));
  return base::Err(ControlClientError::remote_error(std::move(remote).value()));
}

// Makes a new connection and does not store it; reconnect() does that. The steps keep their order:
// the peer is checked before the token is written, and the reader task starts after the hello
// reply was read here, as both read from the same reader.
asio::awaitable<base::Result<std::shared_ptr<ControlConnection>, ControlClientError>> ControlClient::connect() {
  using Out = base::Result<std::shared_ptr<ControlConnection>, ControlClientError>;
  // Read anew on each connect, so an application restarted with another endpoint or token is
  // found.
  auto file = load_control_file(control_file_);
  if (!file) co_return Out(base::Err(file.error()));
  const ControlFile& cf = file.value();
  const std::string shown_endpoint = base::lossy_utf8(cf.endpoint);
  auto executor = co_await asio::this_coro::executor;

  // Open the socket; a full listen queue is retried for a while.
  const auto busy_deadline = Clock::now() + timings_.busy_window;
  OpenAttempt open = try_open(cf.endpoint);
  // A pause is taken only if it ends within the window. With a window of 1000 ms and a delay of
  // 300 ms the attempts come at about 0, 300, 600 and 900 ms, as the next would fall at 1200.
  while (open.kind == OpenKind::kBusy && Clock::now() + timings_.busy_delay <= busy_deadline) {
    asio::steady_timer pause(executor, timings_.busy_delay);
    co_await pause.async_wait(asio::use_awaitable);
    open = try_open(cf.endpoint);
  }
  if (open.kind == OpenKind::kNotRunning) {
    log(Level::kInfo, kTargetControl,
        "control endpoint " + shown_endpoint + " not reachable (" + os_error_text(open.error) + "); app not running");
    co_return Out(base::Err(ControlClientError::app_not_running()));
  }
  if (open.kind != OpenKind::kOpen) {
    co_return Out(base::Err(error_of(ErrorKind::kIo, shown_endpoint + ": " + os_error_text(open.error))));
  }
  // Owns the descriptor through the checks below, whose early returns would otherwise leak it.
  FdOwner fd{open.fd};

  // Who serves the socket, before a byte of the token leaves: only this
  // user may receive it, and only the process control.json names.
  ucred peer{};
  socklen_t peer_len = sizeof peer;
  if (::getsockopt(fd.fd, SOL_SOCKET, SO_PEERCRED, &peer, &peer_len) != 0) {
    co_return Out(base::Err(error_of(ErrorKind::kIo, "cannot check who serves " + shown_endpoint + ": " +
                                                         os_error_text(errno) + "; not sending the token")));
  }
  if (peer.uid != ::getuid()) {
    co_return Out(base::Err(error_of(ErrorKind::kIo, "the endpoint is served by another user (uid " +
                                                         std::to_string(peer.uid) +
                                                         "); not sending the token (restart Vantorel)")));
  }
  // The pid is optional in the control file; without one the user check alone decides.
  if (cf.pid && static_cast<std::int64_t>(*cf.pid) != static_cast<std::int64_t>(peer.pid)) {
    co_return Out(base::Err(error_of(ErrorKind::kIo, "control.json belongs to process " + std::to_string(*cf.pid) +
                                                         " but the endpoint is served by process " +
                                                         std::to_string(peer.pid) +
                                                         "; not sending the token (restart Vantorel)")));
  }

  // Two halves: a duplicate descriptor for writing, so that the reader task
  // and the writers never share one socket object.
  const int write_fd = ::fcntl(fd.fd, F_DUPFD_CLOEXEC, 0);
  if (write_fd < 0) co_return Out(base::Err(error_of(ErrorKind::kIo, shown_endpoint + ": " + os_error_text(errno))));
  LineReader::Socket write_socket(executor_, asio::local::stream_protocol(), write_fd);
  // The release hands the descriptor to the socket, so that it is not closed twice.
  LineReader reader(LineReader::Socket(executor_, asio::local::stream_protocol(), fd.release()));

  json::Map hello_body;
  // Sent only when an identity is known; the member is left out otherwise.
  if (auto ai = ai_client()) hello_body.insert_or_assign("aiClient", json::Map{{"name", ai->name}, {"version", ai->version}});
  hello_body.insert_or_assign("client", "vantorel-mcp");
  hello_body.insert_or_assign("clientVersion", std::string(kServerVersion));
  hello_body.insert_or_assign("token", cf.token);
  const std::string hello_line = encode_line(json::Map{{"hello", std::move(hello_body)}});

  {
    asio::steady_timer timer(executor, timings_.hello_send);
    asio::error_code ec;
    asio::error_code timer_ec;
    // Whichever side ends first cancels the other, and index 1 means the timer won. The errors are
    // redirected because `||` waits for a success: a write that failed by exception would be
    // reported only after the timer ran out.
    auto sent = co_await (asio::async_write(write_socket, asio::buffer(hello_line),
                                            asio::redirect_error(asio::use_awaitable, ec)) ||
                          timer.async_wait(asio::redirect_error(asio::use_awaitable, timer_ec)));
    if (sent.index() == 1) co_return Out(base::Err(error_of(ErrorKind::kProtocol, "timed out sending hello")));
    if (ec) co_return Out(base::Err(error_of(ErrorKind::kConnectionLost, "sending hello: " + ec.message())));
  }

  std::string reply;
  ReadResult read;
  {
    asio::steady_timer timer(executor, timings_.hello_reply);
    asio::error_code timer_ec;
    auto got = co_await (reader.read_message(reply) ||
                         timer.async_wait(asio::redirect_error(asio::use_awaitable, timer_ec)));
    if (got.index() == 1) {
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timings_.hello_reply).count();
      co_return Out(base::Err(
          error_of(ErrorKind::kProtocol, "no hello reply within " + std::to_string(seconds) + " s")));
    }
    read = std::get<0>(std::move(got));
  }
  if (read.kind == ReadResult::Kind::kError) {
    co_return Out(base::Err(error_of(ErrorKind::kConnectionLost, "reading hello reply: " + read.error)));
  }
  // Counted as a rejection, not as a lost connection, so that reconnect() reads the control file
  // again and retries once.
  if (read.kind == ReadResult::Kind::kEnd) {
    co_return Out(base::Err(error_of(ErrorKind::kUnauthorized, "the app closed the connection during hello")));
  }
  auto accepted = check_hello_reply(reply);
  if (!accepted) co_return Out(base::Err(accepted.error()));

  log(Level::kInfo, kTargetControl, "connected to Vantorel",
      {{"app_version", accepted.value().app_version.value_or("?")}, {"kernel", accepted.value().kernel.value_or("?")}});

  auto connection = std::make_shared<ControlConnection>();
  connection->app_version = accepted.value().app_version;
  connection->kernel = accepted.value().kernel;
  connection->writer = std::make_shared<WriteSide>(std::move(write_socket));
  connection->read_side = std::make_shared<ReadSide>(std::move(reader), asio::make_strand(executor_));
  // The task gets the parts it shares and not the connection itself; holding that would keep the
  // destructor, which stops the task, from ever running.
  asio::co_spawn(connection->read_side->strand,
                 reader_task(connection->read_side, connection->pending, connection->alive), asio::detached);
  co_return Out(std::move(connection));
}

// Empties the shared slot if it still holds this connection. Another call may have replaced it
// meanwhile, and that newer connection must stay.
asio::awaitable<void> ControlClient::forget_connection(std::shared_ptr<ControlConnection> connection) {
  auto guard = co_await slot_lock_.lock();
  if (slot_ == connection) slot_.reset();
}

asio::awaitable<base::Result<std::shared_ptr<ControlConnection>, ControlClientError>> ControlClient::reconnect() {
  using Out = base::Result<std::shared_ptr<ControlConnection>, ControlClientError>;
  // Held over the whole connect, so calls that arrive together open one connection: the first
  // makes it and the others then find it alive in the slot.
  auto guard = co_await slot_lock_.lock();
  if (slot_ && slot_->alive->load()) co_return Out(slot_);
  if (slot_) {
    log(Level::kInfo, kTargetControl, "previous connection to Vantorel is gone; reconnecting");
    slot_.reset();
  }
  auto made = co_await connect();
  // The token may have changed since the file was read, as when the application restarts. After a
  // pause connect() loads the file again, and its second result stands, whether success or error.
  if (!made && made.error().kind == ErrorKind::kUnauthorized) {
    log(Level::kInfo, kTargetControl,
        "hello rejected (" + made.error().text() + "); re-reading control file and retrying once");
    asio::steady_timer pause(co_await asio::this_coro::executor, timings_.hello_retry_pause);
    co_await pause.async_wait(asio::use_awaitable);
    made = co_await connect();
    if (made) slot_ = made.value();
    co_return made;
  }
  if (made) {
    slot_ = made.value();
    co_return made;
  }
  if (made.error().kind == ErrorKind::kAppNotRunning && autolaunch_) {
    log(Level::kInfo, kTargetControl, "VANTOREL_MCP_AUTOLAUNCH is only implemented on macOS");
  }
  co_return made;
}

// Sends one request and waits for its reply. kSendFailed tells call() that it may send again on a
// new connection; the other errors say that the line was written, so the application may have
// acted on it.
asio::awaitable<ReplyOutcome> ControlClient::send_request(std::shared_ptr<ControlConnection> connection,
                                                          std::string method, const std::string& params_text,
                                                          std::uint64_t timeout_seconds) {
  if (!connection->alive->load()) co_return ReplyOutcome(base::Err(error_of(ErrorKind::kSendFailed, "connection already closed")));
  const std::uint64_t id = connection->next_id.fetch_add(1);
  auto slot = std::make_shared<OneShot<ReplyOutcome>>();
  // Registered before the line is written, since the reply could otherwise arrive before there is
  // a slot for it. The entry is removed when this coroutine ends, also by timeout or cancellation.
  PendingEntry entry(connection->pending, id, slot);

  // The request line keeps its members in the order id, method, params,
  // which is also their byte order; the params are written once per call.
  std::string line = encode_line(json::Map{{"id", id}, {"method", method}});
  // Opens the finished object again to put the params in as text: {"id":7,"method":"undo"} loses
  // its closing brace and newline, then gets ,"params":{} and both back. The params are thus not
  // parsed or copied as a tree.
  line.resize(line.size() - 2);  // "}\n"
  line += ",\"params\":";
  line += params_text;
  line += "}\n";
  auto done = std::make_shared<OneShot<std::optional<std::string>>>();
  // Written by a task of its own, which owns the line and shares the writer: cancelling the call
  // does not cut the line in half, which would spoil the next request on the same socket.
  asio::co_spawn(asio::make_strand(executor_), write_line_task(std::move(line), connection->writer, done),
                 [done](std::exception_ptr e) {
                   // A task that ended by exception has not reached its own fill, and the wait
                   // below would have nothing to wake it.
                   if (e) done->fill(std::optional<std::string>("the write task failed"));
                 });
  co_await done->wait();
  if (auto failure = done->take()) {
    // Marks the connection dead at once, without waiting for the reader to notice, so that
    // reconnect() does not hand it out again.
    connection->alive->store(false);
    co_return ReplyOutcome(base::Err(error_of(ErrorKind::kSendFailed, *failure)));
  }
  log(Level::kDebug, kTargetControl, "request sent", {{"id", std::to_string(id), false}, {"method", method}});

  // The time starts once the line is written. A positive override replaces the method's seconds.
  const auto wait = timings_.reply_wait_override.count() > 0
                        ? std::chrono::duration_cast<Clock::duration>(timings_.reply_wait_override)
                        : std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(timeout_seconds));
  switch (co_await slot->wait(Clock::now() + wait)) {
    case WaitEnd::kValue: co_return slot->take();
    // The slot was closed without a value, as PendingEntry does when its id is taken over.
    case WaitEnd::kClosed:
      co_return ReplyOutcome(base::Err(error_of(ErrorKind::kConnectionLost, "Vantorel closed the connection")));
    case WaitEnd::kTimedOut: break;
  }
  // A timeout leaves the connection in use; a reply that comes later is dropped by the reader.
  co_return ReplyOutcome(base::Err(ControlClientError::timeout(method, timeout_seconds)));
}

// Gives the text of a refusal, or none when the request fits. The size measured is the memory of
// the parsed tree, not the length of the line.
std::optional<std::string> oversized_request(std::string_view method, const json::Value& params) {
  // What Vantorel holds of the request once parsed: the envelope as it
  // will be, and the params in its place.
  const json::Value envelope = json::Map{{"id", std::uint64_t{1} << 63}, {"method", method}, {"params", nullptr}};
  // The envelope was measured with a null in the params' place, so one null is taken off before
  // the real params are added. With an envelope of 200 bytes, a null of 16 and params of 1000, the
  // request holds 1184.
  const std::size_t held = json::held_bytes(envelope) - json::held_bytes(json::Value()) + json::held_bytes(params);
  if (held <= kDesktopRequestBytes) return std::nullopt;
  constexpr std::size_t kMiB = 1024 * 1024;
  // The held size is rounded up to whole MiB, so one byte over the limit shows as more than the
  // limit and not as equal to it.
  return "the request is too large for Vantorel: it would hold " + std::to_string((held + kMiB - 1) / kMiB) +
         " MiB once read there, more than the " + std::to_string(kDesktopRequestBytes / kMiB) +
         " MiB it takes; nothing was sent: send fewer or smaller values";
}

// Refuses an oversized request before any connection is made, then sends it at most twice.
asio::awaitable<ReplyOutcome> ControlClient::call(std::string method, json::Value params) {
  if (auto refused = oversized_request(method, params)) {
    co_return ReplyOutcome(base::Err(error_of(ErrorKind::kBadRequest, std::move(*refused))));
  }
  // Written once and the tree let go: a retry sends the same text.
  const std::string params_text = json::to_text(params);
  // Frees the tree for the time of the wait, which can last minutes; the text above is what gets
  // sent.
  params = json::Value();
  const std::uint64_t timeout = request_timeout(method);
  auto connection = co_await reconnect();
  if (!connection) co_return ReplyOutcome(base::Err(connection.error()));
  ReplyOutcome outcome = co_await send_request(connection.value(), method, params_text, timeout);
  // The connection was dead before or during the write, typically because the application
  // restarted between two calls. The old one is forgotten first, then the same text goes out once
  // more under a new id; a second failure is returned as it is.
  if (!outcome && outcome.error().kind == ErrorKind::kSendFailed) {
    log(Level::kInfo, kTargetControl, "connection was stale (" + outcome.error().text() + "); reconnecting");
    co_await forget_connection(connection.value());
    auto second = co_await reconnect();
    if (!second) co_return ReplyOutcome(base::Err(second.error()));
    co_return co_await send_request(second.value(), std::move(method), params_text, timeout);
  }
  // The line had been written, so the application may have carried it out: it is not sent again,
  // as a repeated "undo" would undo two steps. Reconnecting tells an application that has quit
  // from a connection that merely broke, and leaves a new connection ready for the next call.
  if (!outcome && outcome.error().kind == ErrorKind::kConnectionLost) {
    co_await forget_connection(connection.value());
    auto again = co_await reconnect();
    if (!again && again.error().kind == ErrorKind::kAppNotRunning) {
      co_return ReplyOutcome(base::Err(ControlClientError::app_not_running()));
    }
  }
  // After a loss the caller still gets kConnectionLost even if the new connection was made,
  // because the result of this request stays unknown.
  co_return outcome;
}

}  // namespace vantorel::apps::mcp::control
