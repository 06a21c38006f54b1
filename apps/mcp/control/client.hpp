#pragma once
// The control client: one per process, shared by every tool call.
//
// call() finds or makes the live connection (control.json, socket, server
// check, hello), writes one request line and waits for the reply with the
// method's time-out. Only the reply wait is bounded; a started write
// finishes in its own task even when the caller stops waiting. A request
// that was not written is sent once more on a new connection; one that was
// written and then lost its connection never is.
//
// All coroutines of this class expect to run on a strand (the session
// spawns each request on one): a deadline's timer and the socket it stops
// must not run on two threads at once.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/strand.hpp>

#include "apps/mcp/control/errors.hpp"
#include "apps/mcp/control/framing.hpp"
#include "apps/mcp/control/limits.hpp"
#include "apps/mcp/control/one_shot.hpp"
#include "base/json/value.hpp"
#include "base/result.hpp"

namespace vantorel::apps::mcp::control {

inline constexpr std::string_view kServerVersion = "0.5.2";

struct AiClientIdentity {
  std::string name;
  std::string version;
  friend bool operator==(const AiClientIdentity&, const AiClientIdentity&) = default;
};

using ReplyOutcome = base::Result<base::json::Value, ControlClientError>;

// Request id -> the slot its reply goes to. The mutex is held only for one
// insertion, removal or drain.
struct PendingTable {
  std::mutex mutex;
  std::map<std::uint64_t, std::shared_ptr<OneShot<ReplyOutcome>>> slots;
};

// The write half: the lock orders whole lines.
struct WriteSide {
  explicit WriteSide(LineReader::Socket s) : socket(std::move(s)) {}
  AsyncMutex lock;
  LineReader::Socket socket;
};

// The read half, owned by the reader task; the connection only stops it.
struct ReadSide {
  ReadSide(LineReader r, asio::strand<asio::any_io_executor> s) : reader(std::move(r)), strand(std::move(s)) {}
  LineReader reader;
  asio::strand<asio::any_io_executor> strand;
  bool aborted = false;  // touched on `strand` only
};

class ControlConnection {
 public:
  ControlConnection() = default;
  ControlConnection(const ControlConnection&) = delete;
  ControlConnection& operator=(const ControlConnection&) = delete;
  // Stops the reader task; the socket closes when the last write is done.
  ~ControlConnection();

  std::optional<std::string> app_version;
  std::optional<std::string> kernel;
  std::shared_ptr<WriteSide> writer;
  std::shared_ptr<PendingTable> pending = std::make_shared<PendingTable>();
  std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
  std::atomic<std::uint64_t> next_id{1};
  std::shared_ptr<ReadSide> read_side;
};

// What one reply line holds (the reader task's classification).
struct ReplyLine {
  enum class Kind { kBlank, kFault, kReply } kind = Kind::kBlank;
  std::string fault;  // kFault: "not JSON: ...", "not a JSON object", "missing or invalid `id`"
  std::uint64_t id = 0;
  std::optional<ReplyOutcome> outcome;
};
ReplyLine read_reply_line(std::string_view line);

// The reply wait of a method, in whole seconds.
std::uint64_t request_timeout(std::string_view method);
// The refusal sentence of a request that Vantorel would refuse as too large
// once read (kDesktopRequestBytes, counted as it counts), or none: call()
// refuses it unsent instead of waiting for an answer.
std::optional<std::string> oversized_request(std::string_view method, const base::json::Value& params);

struct HelloAccepted {
  std::optional<std::string> app_version;
  std::optional<std::string> kernel;
};

class ControlClient {
 public:
  ControlClient(asio::any_io_executor executor, std::optional<std::filesystem::path> control_file, bool autolaunch,
                ControlTimings timings = {});

  asio::awaitable<ReplyOutcome> call(std::string method, base::json::Value params);

  asio::awaitable<base::Result<std::shared_ptr<ControlConnection>, ControlClientError>> reconnect();
  asio::awaitable<ReplyOutcome> send_request(std::shared_ptr<ControlConnection> connection, std::string method,
                                             const std::string& params_text, std::uint64_t timeout_seconds);
  // One complete connection attempt.
  asio::awaitable<base::Result<std::shared_ptr<ControlConnection>, ControlClientError>> connect();
  // Empties the slot only when it still holds this very connection.
  asio::awaitable<void> forget_connection(std::shared_ptr<ControlConnection> connection);

  static base::Result<HelloAccepted, ControlClientError> check_hello_reply(std::string_view line);

  void set_ai_client(AiClientIdentity identity);
  std::optional<AiClientIdentity> ai_client() const;

  const std::optional<std::filesystem::path>& control_file() const { return control_file_; }
  bool autolaunch() const { return autolaunch_; }

 private:
  asio::any_io_executor executor_;
  std::optional<std::filesystem::path> control_file_;
  bool autolaunch_;
  ControlTimings timings_;

  AsyncMutex slot_lock_;
  std::shared_ptr<ControlConnection> slot_;  // under slot_lock_

  mutable std::mutex ai_client_mutex_;
  std::optional<AiClientIdentity> ai_client_;
};

}  // namespace vantorel::apps::mcp::control
