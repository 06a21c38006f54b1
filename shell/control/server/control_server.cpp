/*
 * Opens the control server's local socket, publishes it in control.json and runs the loop that
 * turns connections into sessions. start() does the setup in an order that lets every failure be
 * undone, then posts the first accept to the acceptor's strand, where each accept starts the next.
 * Sessions share one context and are tracked by weak pointers under a lock. At the end,
 * finish_running_work() waits for core work, while stop() closes the acceptor and sessions and
 * removes the files.
 */
#include "shell/control/server/control_server.hpp"

#include <asio/local/stream_protocol.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

#include "base/json/budget.hpp"
#include "base/json/json.hpp"
#include "base/user_dirs.hpp"
#include "shell/commands/base/runtime_impl.hpp"
#include "shell/control/server/endpoint.hpp"
#include "shell/control/server/operations.hpp"
#include "shell/control/server/session.hpp"
#include "shell/files/path_access.hpp"
#include "shell/files/recovery_state.hpp"

namespace vantorel::shell::control {

namespace fs = std::filesystem;
using Protocol = asio::local::stream_protocol;

namespace {

void log_line(const std::string& text) { std::fprintf(stderr, "[control] %s\n", text.c_str()); }

// These errors last until descriptors or memory are freed, so the accept loop waits after them
// instead of trying again at once.
bool is_descriptor_shortage(const std::error_code& ec) {
  return ec == std::errc::too_many_files_open || ec == std::errc::too_many_files_open_in_system ||
         ec == std::errc::no_buffer_space || ec == std::errc::not_enough_memory;
}

// The uid of the connected peer, none when the kernel does not say.
std::optional<uid_t> peer_uid(int fd) {
  ucred peer{};
  socklen_t length = sizeof peer;
  // The kernel recorded these credentials when the peer connected, so they do not rest on anything
  // the peer sends.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) return std::nullopt;
  return peer.uid;
}

}  // namespace

// `strand` is declared first because the acceptor and the timer are built from it. Sharing it
// keeps their handlers from running at the same time.
struct ControlServer::Acceptor {
  explicit Acceptor(asio::io_context& io)
      : strand(asio::make_strand(io.get_executor())), acceptor(strand), retry(strand) {}
  asio::strand<asio::any_io_executor> strand;
  Protocol::acceptor acceptor;
  asio::steady_timer retry;
};

std::optional<fs::path> control_file_path() {
  auto folder = base::per_user_folder();
  if (!folder) return std::nullopt;
  return *folder / "control.json";
}

// Defined here, where Acceptor is a complete type, as the unique_ptr that holds it needs for
// deletion.
ControlServer::~ControlServer() = default;

std::size_t ControlServer::bytes_in_flight() const { return context_->requests_in_flight->held(); }

std::size_t ControlServer::requests_waiting_for_room() const { return context_->room_queue->waiting(); }

// The returned function keeps a reference to `shell`, which must outlive it.
std::function<std::optional<RecoveryListing>()> current_recovery_entries(commands::Shell& shell) {
  // Looked up at each call: the setup may create the recovery store after
  // the server started, or never (recovery disabled: none).
  return [&shell]() -> std::optional<RecoveryListing> {
    auto recovery = shell.states.get<files::RecoveryState>();
    if (!recovery) return std::nullopt;
    return recovery->with_store([](const core::document::RecoveryStore* store) -> std::optional<RecoveryListing> {
      // "No store" stays distinct from a store with nothing in it, which gives a listing.
      if (store == nullptr) return std::nullopt;
      return RecoveryListing{store->list_current(), store->peek_recoverable()};
    });
  };
}

// Returns null after logging the reason when any step fails; each failure past the opened socket
// also takes back what was made so far.
std::shared_ptr<ControlServer> ControlServer::start(commands::Shell& shell, ControlServerOptions options) {
  const auto disabled = [](const std::string& why) -> std::shared_ptr<ControlServer> {
    log_line("disabled: " + why);
    return nullptr;
  };
  auto state = shell.states.get<commands::VantorelState>();
  auto bridge = shell.states.get<commands::UiBridge>();
  if (!state || !state->store || !bridge || !shell.app) return disabled("the shell's states are not registered");

  const auto folder = base::per_user_folder();
  if (!folder) return disabled("no app data dir: neither XDG_CONFIG_HOME nor HOME names an absolute folder");
  std::error_code ec;
  fs::create_directories(*folder, ec);
  if (ec) return disabled("create " + folder->string() + ": " + ec.message());
  auto sockets = base::ensure_socket_folder();
  if (!sockets) return disabled(sockets.error());
  if (remove_stale_control_file(*folder, *sockets)) {
    log_line("removed control files left by a previous run that did not exit cleanly");
  }
  auto token = random_hex_token();
  // When the first draw fails its error is copied into `nonce` and no second draw is made; the
  // next line then reports whichever of the two failed.
  auto nonce = token ? random_hex_token() : token;
  if (!token || !nonce) return disabled("no random source: " + (token ? nonce : token).error());
  const std::string path = control_socket_path(*sockets, nonce->substr(0, 32));

  auto listening = listen_on_socket(path);
  if (!listening) return disabled(listening.error());

  // accept_next() and stop() call shared_from_this(), so the server has to be owned by a
  // shared_ptr before either runs.
  std::shared_ptr<ControlServer> server(new ControlServer());
  server->acceptor_ = std::make_unique<Acceptor>(shell.async_runtime().impl().io);
  // Success hands the descriptor to the acceptor. On failure it is still ours, hence the close by
  // hand below; later failures close it through the acceptor.
  server->acceptor_->acceptor.assign(Protocol(), *listening, ec);
  if (ec) {
    ::close(*listening);
    ::unlink(path.c_str());
    return disabled("create pipe " + path + ": " + ec.message());
  }
  const fs::path file = *folder / "control.json";
  // Written after the socket listens, so a client that reads the file finds a socket it can
  // connect to even before the first accept.
  auto written = write_control_file(file, control_file_text(shell.app_version, path, static_cast<std::uint64_t>(::getpid()), *token));
  if (!written) {
    server->acceptor_->acceptor.close(ec);
    ::unlink(path.c_str());
    return disabled(written.error());
  }

  auto context = std::make_shared<ControlContext>();
  context->shell = &shell;
  context->state = std::move(state);
  context->bridge = std::move(bridge);
  context->paths = shell.states.get<files::PathAccess>();
  context->timings = options.timings;
  context->executor = options.executor ? std::move(options.executor) : ControlExecutor(control_operation_result_json);
  context->hooks = std::move(options.hooks);
  // A hook given in the options wins; the shell's own recovery store is the fallback.
  if (!context->hooks.recovery_entries) context->hooks.recovery_entries = current_recovery_entries(shell);
  context->clients = std::make_shared<ControlClientRegistry>();
  context->requests_in_flight = std::make_shared<base::json::MessageBudget>(options.request_bytes_in_flight,
                                                                           options.short_request_reserve);
  // The queue works on the same budget object that the context holds, so waiting sessions see the
  // room that others give back.
  context->room_queue = std::make_shared<RoomQueue>(context->requests_in_flight);
  context->max_line_bytes = options.max_line_bytes;
  context->started = std::make_shared<ControlContext::StartedOperations>();
  server->context_ = std::move(context);
  server->endpoint_ = ControlEndpoint{file, path, std::move(*token)};

  // The pending accept holds a shared pointer to the server, so the loop keeps it alive until
  // stop() closes the acceptor, even if the caller drops the returned pointer.
  asio::post(server->acceptor_->strand, [server] { server->accept_next(); });
  log_line("listening on " + path);
  // Held weakly: the shell's function does not prolong the registry's life and answers "none" once
  // it is gone.
  std::weak_ptr<ControlClientRegistry> clients = server->context_->clients;
  shell.control_clients = [clients]() -> std::optional<std::size_t> {
    if (auto c = clients.lock()) return c->size();
    return std::nullopt;
  };
  return server;
}

// Starts one accept; its handler starts the next on every path except after a stop or an abort.
// Each new socket gets a strand of its own on the inner executor, so sessions do not queue behind
// the accept loop.
void ControlServer::accept_next() {
  auto self = shared_from_this();
  acceptor_->acceptor.async_accept(
      asio::make_strand(acceptor_->strand.get_inner_executor()),
      [self](const std::error_code& ec, Protocol::socket peer) {
        {
          std::lock_guard lock(self->sessions_lock_);
          // Returning here drops `peer`, which closes a connection that arrived while the server
          // was stopping.
          if (self->stopped_) return;
        }
        if (ec == asio::error::operation_aborted) return;
        if (ec) {
          if (is_descriptor_shortage(ec)) {
            log_line("cannot create pipe instance " + self->endpoint_.endpoint + ": " + ec.message());
            self->acceptor_->retry.expires_after(self->context_->timings.accept_retry);
            // The wait's error is ignored: if stop() cancels it, accept_next() runs once more on
            // the closed acceptor, and the `stopped_` check ends the loop.
            self->acceptor_->retry.async_wait([self](const std::error_code&) { self->accept_next(); });
          } else {
            log_line("pipe connect failed: " + ec.message());
            self->accept_next();
          }
          return;
        }
        // Same-user peers only: the socket's mode already keeps others out,
        // and the uid check holds even where a folder's mode was loosened.
        const auto uid = peer_uid(peer.native_handle());
        if (!uid || *uid != ::getuid()) {
          log_line("pipe connect failed: peer uid " + (uid ? std::to_string(*uid) : std::string("unknown")));
          self->accept_next();
          return;
        }
        auto strand = asio::make_strand(peer.get_executor());
        auto session = std::make_shared<Session>(self->context_, std::move(peer),
                                                 Session::Strand(std::move(strand)), self->endpoint_.token);
        {
          std::lock_guard lock(self->sessions_lock_);
          // Ended sessions leave expired pointers behind; clearing them at each new connection
          // keeps the list from growing with the number of past clients.
          std::erase_if(self->sessions_, [](const std::weak_ptr<Session>& s) { return s.expired(); });
          self->sessions_.push_back(session);
        }
        session->start();
        self->accept_next();
      });
}

namespace {

// False for a file that is missing, is not JSON or has no text `endpoint`, so in doubt stop()
// leaves the file alone.
bool file_names_endpoint(const fs::path& file, const std::string& endpoint) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  auto parsed = base::json::parse(text.str());
  if (!parsed) return false;
  const base::json::Value* named = parsed->find("endpoint");
  return named != nullptr && named->is_string() && named->as_string() == endpoint;
}

}  // namespace

// Each true must be paired with one end(); after false, end() must not be called.
bool RunningWork::begin() {
  std::lock_guard lock(lock_);
  if (stopped_) return false;
  ++running_;
  return true;
}

void RunningWork::end() {
  std::lock_guard lock(lock_);
  // The test against 0 keeps an unpaired end() from wrapping the unsigned count. Waiters are woken
  // when the last work ends.
  if (running_ > 0 && --running_ == 0) ended_.notify_all();
}

bool RunningWork::stop_and_wait(std::chrono::milliseconds patience) {
  std::unique_lock lock(lock_);
  // Set under the lock that begin() takes, so from here on the count can just fall. It stays set
  // even when the wait runs out.
  stopped_ = true;
  return ended_.wait_for(lock, patience, [this] { return running_ == 0; });
}

// Leaves sessions connected and merely ends the taking of new core work; closing them is stop()'s
// part.
bool ControlServer::finish_running_work(std::chrono::milliseconds patience) {
  return context_->running->stop_and_wait(patience);
}

// A second call returns at once. It needs a shared owner because of shared_from_this(), so it
// cannot be called from the destructor.
void ControlServer::stop() {
  std::vector<std::shared_ptr<Session>> sessions;
  {
    std::lock_guard lock(sessions_lock_);
    if (stopped_) return;
    stopped_ = true;
    for (auto& weak : sessions_) {
      // Strong pointers are collected here and closed after the lock is released, so no session
      // code runs while it is held.
      if (auto s = weak.lock()) sessions.push_back(std::move(s));
    }
    sessions_.clear();
  }
  auto self = shared_from_this();
  // The acceptor and timer are not to be used from two threads at once, so they are closed on
  // their strand; `self` keeps the server alive until that has run.
  asio::post(acceptor_->strand, [self] {
    std::error_code ignored;
    self->acceptor_->retry.cancel();
    self->acceptor_->acceptor.close(ignored);
  });
  for (auto& session : sessions) session->close();
  // Another server may have written its own control.json meanwhile; the file goes only if it still
  // names this socket. The socket's path was made for this run and is removed without a check.
  if (file_names_endpoint(endpoint_.control_file, endpoint_.endpoint)) ::unlink(endpoint_.control_file.c_str());
  ::unlink(endpoint_.endpoint.c_str());
  context_->shell->control_clients = nullptr;
}

}  // namespace vantorel::shell::control
