#include "shell/control/server/session.hpp"

#include <algorithm>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>
#include <vector>

#include "base/freed_memory.hpp"
#include "base/json/budget.hpp"
#include "base/json/json.hpp"
#include "base/json/member_scan.hpp"
#include "base/number_text.hpp"
#include "shell/control/server/framing.hpp"

namespace vantorel::shell::control {

namespace json = base::json;

namespace {

std::string reply_text(json::Value id, Answer answer) {
  json::Map reply;
  reply.insert_or_assign("id", std::move(id));
  if (answer) {
    reply.insert_or_assign("result", std::move(*answer));
  } else {
    reply.insert_or_assign("error", commands::control_error_value(answer.error()));
  }
  return json::to_text(json::Value(std::move(reply)));
}

// The id of a request that is refused unread or unparsed, looked for in
// all of the line (a client may write it last) without parsing the rest:
// null when it has none.
json::Value id_of(std::string_view request_line) {
  return json::scan_member(request_line, "id", kMaxEchoedIdBytes).value_or(json::Value());
}

Answer over_limit_refusal(const json::Error& error) {
  const std::string stop = " (stopped at column " + std::to_string(error.column) + "); nothing was done, ";
  if (json::exceeds_depth(error)) {
    return base::Err(bad_request("request nested too deeply: it holds arrays or objects more than " +
                                 std::to_string(json::depth_limit()) + " levels deep" + stop +
                                 "send it with fewer levels"));
  }
  return base::Err(
      bad_request("request too large: it would hold " + error.message + " once read" + stop + "send it in smaller parts"));
}

}  // namespace

std::size_t OutgoingLine::size() const { return text.size() + (result ? result->size() : 0) + end.size(); }

OutgoingLine reply_line(const std::shared_ptr<const ControlContext>& context, std::string_view request_line,
                        const std::optional<std::string>& client_label, HeldRoom* room) {
  json::Value id;
  Reply answer = json::Value();
  // The parse is bounded by what the tree holds, keys and strings counted:
  // a line of tiny values must not build a tree many times its size.
  if (auto parsed = json::parse_within(request_line, kMaxRequestBytes); !parsed) {
    // A limit of ours, not a fault of the text: the refusal names the request.
    if (json::exceeds_limits(parsed.error()) || json::exceeds_depth(parsed.error())) {
      id = id_of(request_line);
      answer = over_limit_refusal(parsed.error());
    } else {
      answer = base::Err(bad_request("invalid JSON: " + parsed.error().text()));
    }
  } else {
    // What the parse did not take goes back at once, to whoever waits.
    if (room != nullptr) room->keep(request_line.size() + json::held_bytes(*parsed));
    json::Map none;  // a line that is no object has no id, method or params
    json::Map& request = parsed->is_object() ? parsed->as_object() : none;
    if (json::Value* given_id = request.find("id")) id = std::move(*given_id);
    const json::Value* method = request.find("method");
    json::Value* params = request.find("params");
    const std::string name = method != nullptr && method->is_string() ? method->as_string() : std::string();
    // The params are handed on, not copied: they may be most of a long line.
    json::Value args = params != nullptr ? std::move(*params) : json::Value(json::Map());
    try {
      answer = dispatch(context, name, std::move(args), client_label);
    } catch (const std::exception& e) {
      answer = base::Err(ControlError{"internal", std::string("worker failed: ") + e.what(), {}, {}, {}});
    } catch (...) {
      answer = base::Err(ControlError{"internal", "worker failed: unknown panic", {}, {}, {}});
    }
  }
  if (answer.written) {
    // {"id", "result"}: the result is written from the text it shares with its record.
    OutgoingLine line(R"({"id":)" + json::to_text(id) + R"(,"result":)");
    line.result = std::move(answer.written);
    line.end = "}";
    return line;
  }
  return reply_text(std::move(id), std::move(answer.answer));
}

std::string busy_reply_line(std::string_view request_line, std::size_t in_flight_bytes) {
  return busy_reply_line_for(id_of(request_line), in_flight_bytes);
}

std::string busy_reply_line_for(json::Value id, std::size_t in_flight_bytes) {
  constexpr std::size_t kMiB = 1024 * 1024;
  return reply_text(std::move(id),
                    base::Err(ControlError{"busy",
                                           "Vantorel is holding as many requests as it takes at once (" +
                                               std::to_string(in_flight_bytes / kMiB) +
                                               " MiB of them in flight); this one was not read and nothing was done",
                                           "send it again once earlier requests have been answered",
                                           {},
                                           {}}));
}

namespace {

std::string size_text(std::size_t bytes) {
  constexpr std::size_t kKiB = 1024;
  if (bytes % (kKiB * kKiB) == 0) return std::to_string(bytes / (kKiB * kKiB)) + " MiB";
  if (bytes % kKiB == 0) return std::to_string(bytes / kKiB) + " KiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

std::string line_too_long_reply_line(json::Value id, std::size_t max_line_bytes) {
  return reply_text(std::move(id), base::Err(bad_request("request line longer than " + size_text(max_line_bytes) +
                                                         ": it was not read and nothing was done; send it in "
                                                         "smaller parts")));
}

std::string line_unfinished_reply_line(json::Value id, std::chrono::milliseconds line_wait) {
  const std::string seconds = base::plain_number(static_cast<double>(line_wait.count()) / 1000.0);
  return reply_text(std::move(id), base::Err(bad_request("request line not finished within " + seconds +
                                                         " s: it was not read and nothing was done; send each "
                                                         "request as one whole line at once")));
}

Session::Session(std::shared_ptr<const ControlContext> context, Socket socket, Strand strand, std::string token)
    : context_(std::move(context)),
      strand_(std::move(strand)),
      socket_(std::move(socket)),
      token_(std::move(token)),
      reader_wake_(strand_),
      writer_wake_(strand_),
      hello_timer_(strand_),
      line_timer_(strand_),
      room_timer_(strand_) {}

Session::~Session() {
  // glibc keeps large freed blocks for reuse (its threshold for returning
  // them grows with each one freed): a session that held a huge line gives
  // them back, so a peer that left takes its memory with it.
  if (largest_line_ > kTrimAfterLineBytes)
    base::give_back_freed_memory(base::Freed::kBlock, largest_line_);
}

void Session::start() {
  auto self = shared_from_this();
  asio::co_spawn(strand_, [self]() { return self->write_loop(); }, asio::detached);
  asio::co_spawn(strand_, [self]() { return self->read_loop(); }, asio::detached);
}

void Session::close() {
  asio::post(strand_, [self = shared_from_this()] {
    std::error_code ignored;
    self->closed_ = true;
    self->room_woken_ = true;
    self->room_timer_.cancel();
    self->socket_.shutdown(Socket::shutdown_both, ignored);
    self->socket_.close(ignored);
  });
}

asio::awaitable<void> Session::wait_for(asio::steady_timer& timer) {
  timer.expires_at(asio::steady_timer::time_point::max());
  std::error_code ignored;
  co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
}

void Session::start_line_timer() {
  line_timer_.expires_at(line_deadline_);
  line_timer_.async_wait([weak = weak_from_this(), run = ++line_timer_run_](const std::error_code& ec) {
    if (ec) return;
    auto self = weak.lock();
    if (!self || run != self->line_timer_run_) return;
    // Only reading stops: the refusal of the line and the replies of the
    // requests still running are written before the session closes.
    self->line_overdue_ = true;
    std::error_code ignored;
    self->socket_.shutdown(Socket::shutdown_receive, ignored);
  });
}

void Session::stop_line_timer() {
  ++line_timer_run_;
  line_timer_.cancel();
}

asio::awaitable<bool> Session::wait_for_room(HeldRoom& room, std::size_t bytes, json::MessageBudget::Room kind) {
  RoomQueue& queue = *context_->room_queue;
  const auto deadline = std::chrono::steady_clock::now() + context_->timings.room_wait;
  // Room given back where nobody wakes the line (a session that ends with
  // a line half read) is still seen by the waiters, at this poll.
  constexpr auto kRoomPoll = std::chrono::milliseconds(20);
  const RoomQueue::Ticket ticket = queue.enter(bytes, kind, [weak = weak_from_this()] {
    if (auto self = weak.lock()) {
      asio::post(self->strand_, [self] {
        self->room_woken_ = true;
        self->room_timer_.cancel();
      });
    }
  });
  for (;;) {
    room_woken_ = false;
    if (queue.take(ticket, room)) co_return true;
    const auto now = std::chrono::steady_clock::now();
    if (closed_ || now >= deadline) break;
    room_timer_.expires_at(std::min(deadline, now + kRoomPoll));
    if (room_woken_) continue;
    std::error_code ignored;
    co_await room_timer_.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
  }
  queue.leave(ticket);
  co_return false;
}

asio::awaitable<LineReader::Next> Session::read_line(LineReader& reader, std::string& line,
                                                     json::MessageBudget::Share* collecting) {
  char buffer[kReadChunkBytes];
  bool timed = false;
  for (;;) {
    const LineReader::Next next = reader.next(line);
    if (next != LineReader::Next::kNeedMore) {
      if (timed) stop_line_timer();
      co_return next;
    }
    if (collecting != nullptr) {
      // A line begun must end within the line wait.
      if (!timed && reader.mid_line()) {
        timed = true;
        line_deadline_ = std::chrono::steady_clock::now() + context_->timings.line_wait;
        start_line_timer();
      }
      // A line collected over many reads holds its bytes: beyond one read
      // chunk (what every session holds anyway), they come out of the budget
      // of requests in flight as they arrive, from the ordinary room (the
      // reserve is for whole short requests). A line that finds no room is
      // given up at once: waiting with its bytes held could leave whole
      // lines waiting for room that only their waiting peers hold.
      const std::size_t charged = reader.collected() > kReadChunkBytes ? reader.collected() : 0;
      const std::size_t more = charged - std::min(charged, collecting->bytes());
      if (*collecting && more > 0 && !collecting->grow(more)) {
        reader.skip_line();
        *collecting = json::MessageBudget::Share();
        context_->room_queue->room_returned();
      }
    }
    if (line_overdue_) co_return LineReader::Next::kEnd;
    std::error_code ec;
    const std::size_t n =
        co_await socket_.async_read_some(asio::buffer(buffer), asio::redirect_error(asio::use_awaitable, ec));
    if (ec || n == 0) co_return LineReader::Next::kEnd;
    reader.push(std::string_view(buffer, n));
  }
}

asio::awaitable<void> Session::read_loop() {
  LineReader reader(kMaxHelloBytes);
  std::string line;
  const auto end_reading = [this, &reader] {
    reading_done_ = true;
    largest_line_ = reader.longest();
    writer_wake_.cancel();
  };
  // A peer that says nothing is not kept: closing the socket ends the read.
  std::weak_ptr<Session> weak = weak_from_this();
  hello_timer_.expires_after(context_->timings.hello_wait);
  hello_timer_.async_wait([weak](const std::error_code& ec) {
    if (ec) return;
    if (auto self = weak.lock()) {
      std::error_code ignored;
      self->socket_.close(ignored);
    }
  });
  const bool got_hello = co_await read_line(reader, line, nullptr) == LineReader::Next::kLine;
  hello_timer_.cancel();
  if (!got_hello) {
    if (reader.over_cap()) queue(hello_refused_line());
    end_reading();
    co_return;
  }
  reader.set_max(context_->max_line_bytes);
  const Hello hello = read_hello(line, token_);
  if (!hello.admitted) {
    queue(hello_refused_line());
    end_reading();
    co_return;
  }
  queue(hello_accepted_line(context_->shell->app_version, context_->store().kernel()->name()));
  label_ = hello.ai_client ? hello.ai_client->name : std::nullopt;
  const std::uint64_t id = context_->clients->next_session_id();
  context_->clients->add(ControlClientEntry{id, hello.ai_client});
  (void)context_->app().emit(kControlClientsEvent, json::to_text(context_->clients->clients_json()));

  for (;;) {
    // A client that sends faster than its replies leave, or never reads
    // them, waits here instead of growing the queue.
    while (in_flight_ >= kMaxRequestsInFlight || out_bytes_ > kMaxQueuedReplyBytes) co_await wait_for(reader_wake_);
    json::MessageBudget::Share collecting =
        context_->requests_in_flight->take(0, json::MessageBudget::Room::kWithReserve);
    const LineReader::Next got = co_await read_line(reader, line, &collecting);
    if (got == LineReader::Next::kEnd) {
      // A line cut off is answered under the id read so far before the
      // session closes, so the client knows which request went unread.
      if (reader.over_cap()) {
        queue(line_too_long_reply_line(reader.line_id(), context_->max_line_bytes));
      } else if (line_overdue_ && reader.mid_line()) {
        queue(line_unfinished_reply_line(reader.line_id(), context_->timings.line_wait));
      }
      break;
    }
    if (got == LineReader::Next::kSkipped) {
      queue(busy_reply_line_for(reader.skipped_id(), context_->requests_in_flight->held()));
      continue;
    }
    co_await start_request(std::move(line), std::move(collecting));
  }
  context_->clients->remove(id);
  (void)context_->app().emit(kControlClientsEvent, json::to_text(context_->clients->clients_json()));
  end_reading();
}

namespace {

// Hands a reply back even when the blocking pool drops the job unrun.
struct ReplyKeeper {
  std::function<void(OutgoingLine)> deliver;
  bool delivered = false;
  ~ReplyKeeper() {
    if (!delivered) {
      deliver(std::string(
          R"({"error":{"code":"internal","message":"worker failed: the control server is shutting down"},"id":null})"));
    }
  }
};

}  // namespace

asio::awaitable<void> Session::start_request(std::string line, json::MessageBudget::Share collected) {
  // Room for the line (what of it was taken while it was collected) and
  // the most its parse can hold. A short request may use the reserve and
  // passes the line of waiters; a longer one waits in the room queue,
  // unless it could never fit. No room in time: a refusal that lets the
  // line go.
  json::MessageBudget& budget = *context_->requests_in_flight;
  const std::size_t needed = line.size() + json::most_held_bytes(line.size(), kMaxRequestBytes);
  const std::size_t more = needed - std::min(needed, collected.bytes());
  const bool is_short = line.size() <= kShortRequestBytes;
  const auto kind = is_short ? json::MessageBudget::Room::kWithReserve : json::MessageBudget::Room::kOrdinary;
  const std::size_t reachable = is_short ? budget.capacity() : budget.capacity() - budget.reserve();
  const bool had_share = static_cast<bool>(collected);
  bool taken = had_share && is_short && collected.grow(more, kind);
  auto room = std::make_shared<HeldRoom>(context_->room_queue, std::move(collected));
  if (!taken && had_share && needed <= reachable) taken = co_await wait_for_room(*room, more, kind);
  if (!taken) {
    room->release();
    queue(busy_reply_line(line, budget.held()));
    co_return;
  }
  ++in_flight_;
  auto self = shared_from_this();
  auto keeper = std::make_shared<ReplyKeeper>();
  keeper->deliver = [self](OutgoingLine reply) {
    asio::post(self->strand_, [self, reply = std::move(reply)]() mutable { self->finish_request(std::move(reply)); });
  };
  context_->runtime().spawn_blocking([keeper, context = context_, label = label_, line = std::move(line), room]() mutable {
    OutgoingLine reply = reply_line(context, line, label, room.get());
    // The line and the parsed request are gone: their room goes back.
    std::string().swap(line);
    room->release();
    keeper->delivered = true;
    keeper->deliver(std::move(reply));
  });
}

void Session::queue(OutgoingLine line) {
  if (write_failed_) return;  // nobody reads any more: dropped
  (line.result ? line.end : line.text).push_back('\n');
  out_bytes_ += line.size();
  out_.push_back(std::move(line));
  writer_wake_.cancel();
}

void Session::finish_request(OutgoingLine line) {
  --in_flight_;
  queue(std::move(line));
  reader_wake_.cancel();
  writer_wake_.cancel();
}

asio::awaitable<void> Session::write_loop() {
  auto self = shared_from_this();  // the socket outlives the last write
  for (;;) {
    if (out_.empty()) {
      if (reading_done_ && in_flight_ == 0) break;
      co_await wait_for(writer_wake_);
      continue;
    }
    std::error_code ec;
    // A deque's elements stay where they are while others are queued.
    const OutgoingLine& line = out_.front();
    if (line.result) {
      std::vector<asio::const_buffer> pieces{asio::buffer(line.text)};
      for (const std::string_view piece : line.result->pieces()) {
        pieces.push_back(asio::buffer(piece.data(), piece.size()));
      }
      pieces.push_back(asio::buffer(line.end));
      co_await asio::async_write(socket_, pieces, asio::redirect_error(asio::use_awaitable, ec));
    } else {
      co_await asio::async_write(socket_, asio::buffer(line.text), asio::redirect_error(asio::use_awaitable, ec));
    }
    out_bytes_ -= line.size();
    out_.pop_front();
    if (ec) {
      write_failed_ = true;
      out_.clear();
      out_bytes_ = 0;
    }
    reader_wake_.cancel();
  }
  std::error_code ignored;
  socket_.shutdown(Socket::shutdown_both, ignored);
  socket_.close(ignored);
}

}  // namespace vantorel::shell::control
