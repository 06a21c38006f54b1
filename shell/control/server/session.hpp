#pragma once
// One connected client, for the server of this folder: the hello, then one
// request per line, each run on the blocking pool and answered by one line.
// The session's coroutine is the only reader of the socket and its writer
// the only writer; both run on the session's strand, which also guards the
// outgoing queue and the in-flight count.
#include <asio/awaitable.hpp>
#include <asio/local/stream_protocol.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "base/json/budget.hpp"
#include "shell/control/server/context.hpp"
#include "shell/control/server/framing.hpp"

namespace vantorel::shell::control {


class Session : public std::enable_shared_from_this<Session> {
 public:
  using Socket = asio::local::stream_protocol::socket;
  using Strand = asio::strand<asio::any_io_executor>;

  Session(std::shared_ptr<const ControlContext> context, Socket socket, Strand strand, std::string token);
  ~Session();
  // Starts the reader and the writer on the strand.
  void start();
  // Closes the socket (from any thread): reading and writing end, running
  // requests still finish and their replies are dropped.
  void close();

 private:
  asio::awaitable<void> read_loop();
  asio::awaitable<void> write_loop();
  // The next line, kEnd, or kSkipped for a line that found no room while
  // collected (`collecting` takes its bytes; none for the hello). A request
  // line begun and not ended within the line wait ends the session (kEnd).
  asio::awaitable<LineReader::Next> read_line(LineReader& reader, std::string& line,
                                              base::json::MessageBudget::Share* collecting);
  asio::awaitable<void> wait_for(asio::steady_timer& timer);
  // Closes the socket once the line wait has passed, unless cancelled.
  void close_at_line_wait();
  void start_request(std::string line, base::json::MessageBudget::Share collected);
  // On the strand.
  void queue(std::string line);
  void finish_request(std::string line);

  std::shared_ptr<const ControlContext> context_;
  Strand strand_;
  Socket socket_;
  std::string token_;
  asio::steady_timer reader_wake_;
  asio::steady_timer writer_wake_;
  asio::steady_timer hello_timer_;  // closes a connection that sends no hello in time
  asio::steady_timer line_timer_;   // closes one whose line does not end in time
  std::optional<std::string> label_;  // fixed at admission, before any request runs

  // Guarded by the strand.
  std::deque<std::string> out_;
  std::size_t out_bytes_ = 0;
  std::size_t in_flight_ = 0;
  bool reading_done_ = false;
  bool write_failed_ = false;
  std::size_t largest_line_ = 0;  // set when reading ends
};

// The reply line of one request line: {"id", "result"} or {"error", "id"}.
// A refusal of a line too large, or nested too deeply, to parse echoes the
// id wherever in the line it stands. Once parsed, `share` (when given)
// keeps only what the line and the request hold.
std::string reply_line(const std::shared_ptr<const ControlContext>& context, std::string_view request_line,
                       const std::optional<std::string>& client_label,
                       base::json::MessageBudget::Share* share = nullptr);
// The "busy" refusal of a line that found no room in the budget of requests
// in flight (`in_flight_bytes` taken), with the line's id when it has one
// (read from all of the line), or with the id already read.
std::string busy_reply_line(std::string_view request_line, std::size_t in_flight_bytes);
std::string busy_reply_line_for(base::json::Value id, std::size_t in_flight_bytes);

}  // namespace vantorel::shell::control
