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

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/json/budget.hpp"
#include "shell/control/server/context.hpp"
#include "shell/control/server/framing.hpp"
#include "shell/control/server/room_queue.hpp"

namespace vantorel::shell::control {

// A reply line on its way out: its text, or for a written result the text
// before it, the result (written from the text it shares with its record,
// not copied into the line) and the end after it.
struct OutgoingLine {
  OutgoingLine(std::string line) : text(std::move(line)) {}  // NOLINT: implicit, as the text it is
  std::string text;
  std::optional<WrittenResult> result = std::nullopt;
  std::string end = {};
  std::size_t size() const;
};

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
  // line begun and not ended within the line wait ends reading (kEnd, with
  // line_overdue_ set).
  asio::awaitable<LineReader::Next> read_line(LineReader& reader, std::string& line,
                                              base::json::MessageBudget::Share* collecting);
  asio::awaitable<void> wait_for(asio::steady_timer& timer);
  // Stops reading once line_deadline_ has passed (line_overdue_ tells),
  // unless stop_line_timer() comes first.
  void start_line_timer();
  void stop_line_timer();
  // Waits in the room queue until `room` has grown by `bytes` in `kind`
  // (true), or the room wait has passed or the session closes (false).
  asio::awaitable<bool> wait_for_room(HeldRoom& room, std::size_t bytes, base::json::MessageBudget::Room kind);
  asio::awaitable<void> start_request(std::string line, base::json::MessageBudget::Share collected);
  // On the strand.
  void queue(OutgoingLine line);
  void finish_request(OutgoingLine line);

  std::shared_ptr<const ControlContext> context_;
  Strand strand_;
  Socket socket_;
  std::string token_;
  asio::steady_timer reader_wake_;
  asio::steady_timer writer_wake_;
  asio::steady_timer hello_timer_;  // closes a connection that sends no hello in time
  asio::steady_timer line_timer_;   // stops reading a line that does not end in time
  asio::steady_timer room_timer_;   // a wait for room in the budget of requests in flight
  std::optional<std::string> label_;  // fixed at admission, before any request runs

  // Guarded by the strand.
  std::deque<OutgoingLine> out_;
  std::size_t out_bytes_ = 0;
  std::size_t in_flight_ = 0;
  bool reading_done_ = false;
  bool write_failed_ = false;
  std::size_t largest_line_ = 0;  // set when reading ends
  std::chrono::steady_clock::time_point line_deadline_;
  std::uint64_t line_timer_run_ = 0;  // a timer run stopped or replaced does not count
  bool line_overdue_ = false;
  bool room_woken_ = false;
  bool closed_ = false;
};

// The reply line of one request line: {"id", "result"} or {"error", "id"}.
// A refusal of a line too large, or nested too deeply, to parse echoes the
// id wherever in the line it stands. Once parsed, `room` (when given)
// keeps only what the line and the request hold.
OutgoingLine reply_line(const std::shared_ptr<const ControlContext>& context, std::string_view request_line,
                        const std::optional<std::string>& client_label, HeldRoom* room = nullptr);
// The "busy" refusal of a line that found no room in the budget of requests
// in flight (`in_flight_bytes` taken), with the line's id when it has one
// (read from all of the line), or with the id already read.
std::string busy_reply_line(std::string_view request_line, std::size_t in_flight_bytes);
std::string busy_reply_line_for(base::json::Value id, std::size_t in_flight_bytes);
// The refusals of a line cut off before its line feed, under the id read
// so far: one longer than `max_line_bytes`, and one not finished within
// `line_wait`.
std::string line_too_long_reply_line(base::json::Value id, std::size_t max_line_bytes);
std::string line_unfinished_reply_line(base::json::Value id, std::chrono::milliseconds line_wait);

}  // namespace vantorel::shell::control
