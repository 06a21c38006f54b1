#include "shell/control/server/session.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include <malloc.h>

#include "base/json/json.hpp"
#include "shell/control/server/framing.hpp"

namespace vantorel::shell::control {

namespace json = base::json;

std::string reply_line(const std::shared_ptr<const ControlContext>& context, std::string_view request_line,
                       const std::optional<std::string>& client_label) {
  json::Value id;
  Answer answer = json::Value();
  // The parse is bounded like the line: a line of tiny values must not build
  // a tree many times its size.
  if (auto parsed = json::parse(request_line, json::ParseLimits{kMaxRequestValues}); !parsed) {
    answer = base::Err(bad_request("invalid JSON: " + parsed.error().text()));
  } else {
    const json::Value* given_id = parsed->find("id");
    if (given_id != nullptr) id = *given_id;
    const json::Value* method = parsed->find("method");
    const json::Value* params = parsed->find("params");
    const std::string name = method != nullptr && method->is_string() ? method->as_string() : std::string();
    const json::Value args = params != nullptr ? *params : json::Value(json::Map());
    try {
      answer = dispatch(context, name, args, client_label);
    } catch (const std::exception& e) {
      answer = base::Err(ControlError{"internal", std::string("worker failed: ") + e.what(), {}, {}, {}});
    } catch (...) {
      answer = base::Err(ControlError{"internal", "worker failed: unknown panic", {}, {}, {}});
    }
  }
  json::Map reply;
  reply.insert_or_assign("id", std::move(id));
  if (answer) {
    reply.insert_or_assign("result", std::move(*answer));
  } else {
    reply.insert_or_assign("error", commands::control_error_value(answer.error()));
  }
  return json::to_text(json::Value(std::move(reply)));
}

Session::Session(std::shared_ptr<const ControlContext> context, Socket socket, Strand strand, std::string token)
    : context_(std::move(context)),
      strand_(std::move(strand)),
      socket_(std::move(socket)),
      token_(std::move(token)),
      reader_wake_(strand_),
      writer_wake_(strand_),
      hello_timer_(strand_) {}

Session::~Session() {
  // glibc keeps large freed blocks for reuse (its threshold for returning
  // them grows with each one freed): a session that held a huge line gives
  // them back, so a peer that left takes its memory with it.
  if (largest_line_ > kTrimAfterLineBytes) ::malloc_trim(0);
}

void Session::start() {
  auto self = shared_from_this();
  asio::co_spawn(strand_, [self]() { return self->write_loop(); }, asio::detached);
  asio::co_spawn(strand_, [self]() { return self->read_loop(); }, asio::detached);
}

void Session::close() {
  asio::post(strand_, [self = shared_from_this()] {
    std::error_code ignored;
    self->socket_.shutdown(Socket::shutdown_both, ignored);
    self->socket_.close(ignored);
  });
}

asio::awaitable<void> Session::wait_for(asio::steady_timer& timer) {
  timer.expires_at(asio::steady_timer::time_point::max());
  std::error_code ignored;
  co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
}

asio::awaitable<bool> Session::read_line(LineReader& reader, std::string& line) {
  char buffer[kReadChunkBytes];
  for (;;) {
    switch (reader.next(line)) {
      case LineReader::Next::kLine: co_return true;
      case LineReader::Next::kEnd: co_return false;
      case LineReader::Next::kNeedMore: break;
    }
    std::error_code ec;
    const std::size_t n =
        co_await socket_.async_read_some(asio::buffer(buffer), asio::redirect_error(asio::use_awaitable, ec));
    if (ec || n == 0) co_return false;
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
  const bool got_hello = co_await read_line(reader, line);
  hello_timer_.cancel();
  if (!got_hello) {
    if (reader.over_cap()) queue(hello_refused_line());
    end_reading();
    co_return;
  }
  reader.set_max(kMaxLineBytes);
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
    if (!co_await read_line(reader, line)) break;
    start_request(std::move(line));
  }
  context_->clients->remove(id);
  (void)context_->app().emit(kControlClientsEvent, json::to_text(context_->clients->clients_json()));
  end_reading();
}

namespace {

// Hands a reply back even when the blocking pool drops the job unrun.
struct ReplyKeeper {
  std::function<void(std::string)> deliver;
  bool delivered = false;
  ~ReplyKeeper() {
    if (!delivered) {
      deliver(R"({"error":{"code":"internal","message":"worker failed: the control server is shutting down"},"id":null})");
    }
  }
};

}  // namespace

void Session::start_request(std::string line) {
  ++in_flight_;
  auto self = shared_from_this();
  auto keeper = std::make_shared<ReplyKeeper>();
  keeper->deliver = [self](std::string reply) {
    asio::post(self->strand_, [self, reply = std::move(reply)]() mutable { self->finish_request(std::move(reply)); });
  };
  context_->runtime().spawn_blocking([keeper, context = context_, label = label_, line = std::move(line)] {
    std::string reply = reply_line(context, line, label);
    keeper->delivered = true;
    keeper->deliver(std::move(reply));
  });
}

void Session::queue(std::string line) {
  if (write_failed_) return;  // nobody reads any more: dropped
  line.push_back('\n');
  out_bytes_ += line.size();
  out_.push_back(std::move(line));
  writer_wake_.cancel();
}

void Session::finish_request(std::string line) {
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
    co_await asio::async_write(socket_, asio::buffer(out_.front()), asio::redirect_error(asio::use_awaitable, ec));
    out_bytes_ -= out_.front().size();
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
