/*
 * Serves line-delimited JSON-RPC between two file descriptors until the input ends or the output
 * fails. A reader thread splits the bytes into lines, reserves memory for them and posts them to
 * the session strand, which parses them and starts requests as coroutines on strands of their own.
 * Answers are written under one lock by whichever thread has them ready. The order at the end
 * matters: run() waits for end(), wakes and joins the reader, then drains the session strand,
 * because posted handlers hold a pointer to the Session.
 */
#include "apps/mcp/server/session.hpp"

#include <cerrno>
#include <fcntl.h>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <poll.h>
#include <thread>
#include <unistd.h>

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/post.hpp>
#include <asio/strand.hpp>
#include <asio/system_error.hpp>

#include "apps/mcp/control/limits.hpp"
#include "apps/mcp/control/log.hpp"
#include "base/json/budget.hpp"
#include "base/json/json.hpp"
#include "base/json/member_scan.hpp"
#include "base/utf8.hpp"

namespace vantorel::apps::mcp::server {

namespace json = base::json;

namespace {

// Strings and numbers not held as floating point pass, so "a" and 7 are ids while 1.5, true and
// null are not.
bool valid_id(const json::Value& id) {
  if (id.is_string()) return true;
  return id.is_number() && !id.as_number().is_f64();
}

// Sets no kind, so the default of McpLine has to be the refused one for on_line() to send the
// error.
McpLine refused(int code, std::string message, json::Value id = nullptr) {
  McpLine out;
  out.error = RpcError{code, std::move(message), std::nullopt};
  out.id = std::move(id);
  return out;
}

// The id of a message refused unparsed, looked for in all of the line (a
// client may write it last, after members of any depth), when it is one a
// JSON-RPC answer may carry; null otherwise.
json::Value id_of(std::string_view line) {
  json::Value id = json::scan_member(line, "id", kMaxEchoedIdBytes).value_or(json::Value());
  return valid_id(id) ? std::move(id) : json::Value();
}

}  // namespace

// Turns one line into a request, a notification, a response or a refusal. The checks run from the
// outside in: encoding, parse, object, id, version, method. Once the id is known to be valid,
// later refusals carry it, so the client can match them to its request; plain parse errors carry
// null.
McpLine read_mcp_line(std::string_view line, std::size_t max_bytes) {
  if (!base::is_valid_utf8(line)) return refused(kParseError, "Parse error: message is not UTF-8");
  auto parsed = json::parse_within(line, max_bytes);
  // Limit errors are told apart before the general parse error below: the text may be valid JSON,
  // so the code is kInvalidRequest and the id is scanned from the raw line, as no parsed value
  // exists.
  if (!parsed && json::exceeds_limits(parsed.error())) {
    // Refused like an over-long line: the message is more than we hold.
    return refused(kInvalidRequest,
                   "message too large: it would hold " + parsed.error().message + " once read (stopped at column " +
                       std::to_string(parsed.error().column) + "); nothing was done, send it in smaller parts",
                   id_of(line));
  }
  if (!parsed && json::exceeds_depth(parsed.error())) {
    // A limit of ours too: the refusal is a limit, under the request's id.
    return refused(kInvalidRequest,
                   "message nested too deeply: it holds arrays or objects more than " +
                       std::to_string(json::depth_limit()) + " levels deep (stopped at column " +
                       std::to_string(parsed.error().column) + "); nothing was done, send it with fewer levels",
                   id_of(line));
  }
  if (!parsed) return refused(kParseError, "Parse error: " + parsed.error().text());
  json::Value& v = parsed.value();
  if (!v.is_object()) return refused(kInvalidRequest, "Invalid request: expected one JSON-RPC object");
  const json::Value* id = v.find("id");
  // An absent id makes a notification, but an explicit null is present and not valid, so it is
  // refused.
  if (id != nullptr && !valid_id(*id)) {
    return refused(kInvalidRequest, "Invalid request: `id` must be a string or an integer");
  }
  json::Value echo = id != nullptr ? *id : json::Value();
  const json::Value* version = v.find("jsonrpc");
  if (version == nullptr || !version->is_string() || version->as_string() != "2.0") {
    return refused(kInvalidRequest, "Invalid request: `jsonrpc` must be \"2.0\"", echo);
  }
  const json::Value* method = v.find("method");
  // Tested before the method check, which would otherwise refuse a response for lacking a method.
  // Without an id the message falls through to that refusal.
  if (method == nullptr && id != nullptr && (v.find("result") != nullptr || v.find("error") != nullptr)) {
    McpLine out;
    out.kind = McpLine::Kind::kResponse;
    return out;
  }
  if (method == nullptr || !method->is_string()) {
    return refused(kInvalidRequest, "Invalid request: `method` must be a string", echo);
  }
  McpLine out;
  out.kind = id != nullptr ? McpLine::Kind::kRequest : McpLine::Kind::kNotification;
  out.id = std::move(echo);
  out.method = method->as_string();
  // Moved rather than copied, since the parsed object is dropped on return; absent params leave
  // the default value.
  if (json::Value* p = v.as_object().find("params")) out.params = std::move(*p);
  return out;
}

// Writes either "result" or "error", and "data" just when the error has some.
std::string answer_line(const json::Value& id, const base::Result<json::Value, RpcError>& outcome) {
  json::Writer w;
  w.begin_object();
  w.key("jsonrpc");
  w.string("2.0");
  w.key("id");
  w.value(id);
  if (outcome) {
    w.key("result");
    w.value(outcome.value());
  } else {
    const RpcError& e = outcome.error();
    w.key("error");
    w.begin_object();
    w.key("code");
    w.i64(e.code);
    w.key("message");
    w.string(e.message);
    if (e.data) {
      w.key("data");
      w.value(*e.data);
    }
    w.end_object();
  }
  w.end_object();
  return std::move(w).text();
}

// Splices ready JSON in without parsing it: id 7 and text [1] give
// {"jsonrpc":"2.0","id":7,"result":[1]}. The text must be valid JSON without a raw line feed,
// which would split the answer into two lines.
std::string answer_line_with_result_text(const json::Value& id, std::string_view result_text) {
  std::string line = R"({"jsonrpc":"2.0","id":)" + json::to_text(id) + R"(,"result":)";
  line += result_text;
  line += '}';
  return line;
}

namespace {

// Lives on the stack of serve_stdio() while its handlers run on the io_context threads. The reader
// thread touches input state, strand_ orders the handling of lines, and task strands run the
// calls; what they share is atomic or behind one of three mutexes.
class Session {
 public:
  Session(McpServer& server, asio::io_context& io, int in_fd, int out_fd)
      : server_(server),
        io_(io),
        strand_(asio::make_strand(io)),
        in_fd_(in_fd),
        out_fd_(out_fd),
        budget_(std::make_shared<json::MessageBudget>(kMessageBytesInFlight)) {
    // The pipe lets other threads interrupt the reader's poll(), which waits without a timeout.
    if (::pipe2(wake_, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");
  }
  ~Session() {
    ::close(wake_[0]);
    ::close(wake_[1]);
  }

  // Blocks until end() has set the result, so the io_context must be run by other threads.
  base::Result<void, std::string> run() {
    std::future<base::Result<void, std::string>> done = end_.get_future();
    std::thread reader([this] { read_loop(); });
    auto result = done.get();
    // The input may still be open, as after a failed output, and the reader would then sit in
    // poll() and join() would hang.
    const char b = 1;
    [[maybe_unused]] auto n = ::write(wake_[1], &b, 1);
    reader.join();
    // The reader may have posted lines after the end: let them see it.
    std::promise<void> drained;
    // Handlers on the strand run in the order posted, so once this one runs, the lines posted by
    // the joined reader are through.
    asio::post(strand_, [&] { drained.set_value(); });
    drained.get_future().wait();
    return result;
  }

 private:
  // State of one started request, shared by its coroutine, the task map and pending cancellations.
  // Its own strand lets separate calls use both workers while the steps of one call stay in
  // sequence.
  struct Task {
    explicit Task(asio::io_context& io) : strand(asio::make_strand(io)) {}
    asio::strand<asio::io_context::executor_type> strand;
    asio::cancellation_signal signal;  // emitted on `strand` only
    json::Value id;
    bool tool_call = false;
    // Atomic because the session strand sets it while the task's strand reads it.
    std::atomic<bool> cancelled{false};
    json::MessageBudget::Share share;  // what the call holds, given back when it ends
  };
  using SharedShare = std::shared_ptr<json::MessageBudget::Share>;

  // --- input thread ---------------------------------------------------
  void read_loop() {
    std::string line;
    bool skipping = false;  // inside an over-long line
    // The id of the line being skipped, looked for as its bytes pass.
    std::optional<json::MemberScan> skipped_id;
    char buffer[65536];
    for (;;) {
      pollfd fds[2] = {{in_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      // Looked at before the input, so shutdown wins over waiting bytes. It returns rather than
      // breaks: no partial line is admitted and on_input_end() is not posted from here.
      if (fds[1].revents != 0) return;  // shutting down
      const ssize_t n = ::read(in_fd_, buffer, sizeof buffer);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) break;
      std::string_view bytes(buffer, static_cast<std::size_t>(n));
      while (!bytes.empty()) {
        const std::size_t lf = bytes.find('\n');
        const std::string_view piece = bytes.substr(0, lf);
        bytes.remove_prefix(lf == std::string_view::npos ? bytes.size() : lf + 1);
        // Tested before appending, so the held line stays within kMaxMcpMessage; a line of exactly
        // that size is still accepted.
        if (!skipping && line.size() + piece.size() > kMaxMcpMessage) {
          skipping = true;
          skipped_id.emplace("id", kMaxEchoedIdBytes);
          // The part already held goes in first, so the scan sees the line from its beginning;
          // then its memory is freed and later pieces are scanned without being stored.
          skipped_id->feed(line);
          line.clear();
          line.shrink_to_fit();
        }
        if (skipping) {
          skipped_id->feed(piece);
        } else {
          line.append(piece);
        }
        // No line feed yet: keep what is held and let the next read continue the same line.
        if (lf == std::string_view::npos) break;
        if (skipping) {
          refuse_skipped(*skipped_id);
        } else {
          admit_line(std::move(line));
        }
        // Also puts the string moved from above back into a known, empty state.
        line.clear();
        skipping = false;
      }
    }
    if (skipping) refuse_skipped(*skipped_id);  // an over-long last line without its line feed
    if (!line.empty() && !skipping) admit_line(std::move(line));  // a last line without its line feed
    // Posted after the last lines, so the strand handles those first.
    asio::post(strand_, [this] { on_input_end(); });
  }

  // Room for the line and the most its parse can hold, or a refusal that
  // lets the line go once its id is read.
  void admit_line(std::string line) {
    // Reserved before parsing, for the worst case; start_task() later cuts it down to what the
    // call really needs.
    auto share = std::make_shared<json::MessageBudget::Share>(
        budget_->take(line.size() + json::most_held_bytes(line.size(), control::kMaxMessageBytes)));
    // Short lines go on even without a share, so a brief cancel notification still gets through
    // when the budget is full and can free room.
    if (!*share && line.size() > kShortMessageBytes) {
      json::Value id = id_of(line);
      // swap() with an empty string releases the memory at once, where clear() could keep the
      // capacity.
      std::string().swap(line);
      constexpr std::size_t kMiB = 1024 * 1024;
      RpcError e{kInternalError,
                 "vantorel-mcp is holding as many messages as it takes at once (" +
                     std::to_string(budget_->held() / kMiB) +
                     " MiB of them in flight); this one was not read and nothing was done: send it again once "
                     "earlier calls have been answered",
                 std::nullopt};
      asio::post(strand_, [this, id = std::move(id), e = std::move(e)] { write_answer(id, base::Err(e)); });
      return;
    }
    asio::post(strand_, [this, line = std::move(line), share]() mutable {
      on_line(line, share);
      // The line and what was parsed of it are gone: the room a call still
      // needs went with its task.
      std::string().swap(line);
      share.reset();
    });
  }
  // The refusal of a line too long to hold, once it has passed: under the id
  // it carried, wherever in the line that stood.
  void refuse_skipped(const json::MemberScan& scan) {
    // The scan may have found an id of an unsuitable type, such as an object; the answer then
    // carries null.
    json::Value id = scan.found().value_or(json::Value());
    if (!valid_id(id)) id = json::Value();
    RpcError e{kInvalidRequest, "message larger than " + std::to_string(kMaxMcpMessage) + " bytes", std::nullopt};
    asio::post(strand_, [this, id = std::move(id), e = std::move(e)] { write_answer(id, base::Err(e)); });
  }

  // --- session strand ---------------------------------------------------
  void on_line(std::string_view text, SharedShare& share) {
    // Lines posted before the reader stopped can still arrive after the end and are dropped here.
    if (ended_) return;
    McpLine m = read_mcp_line(text);
    switch (m.kind) {
      case McpLine::Kind::kResponse: return;  // this server sends no requests
      case McpLine::Kind::kRefused: write_answer(m.id, base::Err(m.error)); return;
      // Notifications get no answer, whether or not their method is known.
      case McpLine::Kind::kNotification:
        if (m.method == "notifications/cancelled") cancel(m.params);
        return;
      case McpLine::Kind::kRequest: break;
    }
    if (!initialized_) {
      if (m.method == "initialize") {
        // Handled on the spot instead of in a task, so initialized_ is settled before the strand
        // takes the next line. A failed initialize leaves it false and the client may try again.
        auto answer = server_.handle_now(m.method, m.params);
        initialized_ = initialized_ || answer.has_value();
        write_answer(m.id, answer);
      } else if (m.method == "ping") {
        write_answer(m.id, server_.handle_now(m.method, m.params));
      } else {
        write_answer(m.id, base::Err(RpcError{kInvalidRequest,
                                              "Invalid request: the session is not initialized; send initialize first",
                                              std::nullopt}));
      }
      return;
    }
    start_task(std::move(m), text.size(), share);
  }

  // Counts and registers the call before it is spawned, so that a cancel on a later line can find
  // it. The share is taken over by the task; if the call is refused, it stays with the caller, who
  // lets it go.
  void start_task(McpLine m, std::size_t line_bytes, SharedShare& share) {
    auto task = std::make_shared<Task>(io_);
    task->id = m.id;
    task->tool_call = m.method == "tools/call";
    {
      std::lock_guard lock(mutex_);
      // Check and increment happen under one lock. With the limit reached the refusal is written
      // while mutex_ is held, so write_line() must not take that mutex.
      if (active_ >= kMaxCallsInFlight) {
        write_answer(m.id, base::Err(RpcError{kInternalError,
                                              "vantorel-mcp is running as many calls as it takes at once (" +
                                                  std::to_string(kMaxCallsInFlight) +
                                                  "); this one was not started and nothing was done: send it again "
                                                  "once earlier calls have been answered",
                                              std::nullopt}));
        return;
      }
      // An id still in use is taken over by the new task; finish() compares tasks, so the earlier
      // one does not remove this entry.
      tasks_.insert_or_assign(json::to_text(m.id), task);
      ++active_;
    }
    // The call keeps room for its arguments and for the request it forwards
    // (about as long as its line).
    if (share && *share) {
      // A line of 1000 bytes whose params hold 3000 keeps 4000 of the reserved bytes.
      share->keep(line_bytes + json::held_bytes(m.params));
      task->share = std::move(*share);
    }
    // The slot ties task->signal to the coroutine, so an emit reaches the operation it is waiting
    // on.
    asio::co_spawn(task->strand, run_task(task, std::move(m.method), std::move(m.params)),
                   asio::bind_cancellation_slot(task->signal.slot(), asio::detached));
  }

  // Takes its arguments by value: the coroutine outlives start_task(), and references to its
  // locals would dangle.
  asio::awaitable<void> run_task(std::shared_ptr<Task> task, std::string method, json::Value params) {
    // Some results exist as finished text and skip both handle() and the JSON writer.
    if (const std::string* text = server_.written_result(method, params)) {
      if (!task->cancelled) write_line(answer_line_with_result_text(task->id, *text));
      finish(task);
      co_return;
    }
    std::optional<base::Result<json::Value, RpcError>> outcome;
    try {
      outcome.emplace(co_await server_.handle(std::move(method), std::move(params)));
    } catch (const asio::system_error&) {
      // asio::system_error is also a std::exception, so its handler stands first. After a cancel
      // the outcome stays empty and nothing is answered.
      if (!task->cancelled) outcome.emplace(base::Err(RpcError{kInternalError, "request aborted", std::nullopt}));
    } catch (const std::exception& e) {
      outcome.emplace(base::Err(RpcError{kInternalError, std::string("internal error: ") + e.what(), std::nullopt}));
    }
    // Checked again because a call may complete normally although it was cancelled meanwhile.
    if (outcome && !task->cancelled) write_answer(task->id, *outcome);
    // Frees the result before finish() gives back the room that was reserved for the call.
    outcome.reset();
    finish(task);
  }

  void cancel(const json::Value& params) {
    const json::Value* id = params.find("requestId");
    if (id == nullptr) return;
    std::shared_ptr<Task> task;
    {
      std::lock_guard lock(mutex_);
      // The key is the id's JSON text, so the string "1" and the number 1 name different calls. An
      // unknown or finished id is ignored.
      auto it = tasks_.find(json::to_text(*id));
      if (it == tasks_.end()) return;
      task = it->second;
    }
    cancel_task(task);
  }

  // The flag takes effect at once and suppresses the answer; the signal is posted because it may
  // be emitted on the task's strand only. The captured pointer keeps the task alive until then.
  static void cancel_task(const std::shared_ptr<Task>& task) {
    task->cancelled = true;
    asio::post(task->strand, [task] { task->signal.emit(asio::cancellation_type::terminal); });
  }

  void finish(const std::shared_ptr<Task>& task) {
    task->share = json::MessageBudget::Share();
    bool end_now = false;
    {
      std::lock_guard lock(mutex_);
      auto it = tasks_.find(json::to_text(task->id));
      // The entry may belong to a newer task with the same id, which must stay cancellable.
      if (it != tasks_.end() && it->second == task) tasks_.erase(it);
      --active_;
      // After the input has ended, the last call to finish ends the session.
      end_now = input_ended_ && active_ == 0;
    }
    if (end_now) end(base::Result<void, std::string>());
  }

  void on_input_end() {
    if (ended_) return;
    // A client that leaves before a successful initialize counts as a failure, unlike one that
    // leaves later.
    if (!initialized_) {
      end(base::Err(std::string("the input ended before the initialize request")));
      return;
    }
    std::vector<std::shared_ptr<Task>> running;
    {
      std::lock_guard lock(mutex_);
      // Set under the same lock as the count: a call finishing afterwards sees the flag and ends
      // the session itself, one finishing earlier is noticed by the recount below.
      input_ended_ = true;
      if (active_ == 0) {
        running.clear();
      } else {
        for (auto& [key, t] : tasks_) {
          // Tool calls are cancelled; other requests may still finish and be answered.
          if (t->tool_call) running.push_back(t);
        }
      }
    }
    for (auto& t : running) cancel_task(t);
    bool end_now = false;
    {
      std::lock_guard lock(mutex_);
      end_now = active_ == 0;
    }
    if (end_now) end(base::Result<void, std::string>());
  }

  // Can be reached from several threads and more than once. The first result stands, since setting
  // a promise twice would throw. ended_ is set before the promise, so lines drained by run() see
  // it.
  void end(base::Result<void, std::string> result) {
    std::lock_guard lock(end_mutex_);
    if (ended_flag_) return;
    ended_flag_ = true;
    ended_ = true;
    end_.set_value(std::move(result));
  }

  // Any thread: one whole line, or nothing when the output is gone.
  void write_answer(const json::Value& id, const base::Result<json::Value, RpcError>& outcome) {
    write_line(answer_line(id, outcome));
  }

  void write_line(std::string line) {
    line.push_back('\n');
    // Held for the whole line, so answers from two workers cannot mix even when write() takes them
    // in parts: after 10 of 25 bytes the next call writes the other 15.
    std::lock_guard lock(out_mutex_);
    if (output_gone_) return;
    std::size_t done = 0;
    while (done < line.size()) {
      const ssize_t n = ::write(out_fd_, line.data() + done, line.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // The client went away (EPIPE with SIGPIPE ignored): end as if the
        // input had ended.
        output_gone_ = true;
        // The reader may be waiting on an input that is still open; the byte makes it return.
        const char b = 1;
        [[maybe_unused]] auto w = ::write(wake_[1], &b, 1);
        // Posted, not called: on_input_end() belongs on the strand and locks mutex_, which
        // start_task() may be holding while it writes a refusal.
        asio::post(strand_, [this] { on_input_end(); });
        return;
      }
      done += static_cast<std::size_t>(n);
    }
  }

  McpServer& server_;
  asio::io_context& io_;
  asio::strand<asio::io_context::executor_type> strand_;
  int in_fd_;
  int out_fd_;
  // Read end for poll(), write end for waking. The byte is not read back, so the pipe stays
  // readable once woken.
  int wake_[2] = {-1, -1};
  std::shared_ptr<json::MessageBudget> budget_;

  bool initialized_ = false;  // strand only
  // Atomic because end() may run on a task's strand while the session strand reads it.
  std::atomic<bool> ended_{false};

  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Task>> tasks_;  // by the id's JSON text
  // Counted apart from tasks_, whose size falls short when an id is reused; guarded by mutex_,
  // like input_ended_.
  std::size_t active_ = 0;
  bool input_ended_ = false;

  std::mutex out_mutex_;
  bool output_gone_ = false;

  std::mutex end_mutex_;
  bool ended_flag_ = false;
  std::promise<base::Result<void, std::string>> end_;
};

}  // namespace

// Returns once the session is over; it must not be called from the sole thread running io, which
// would wait for itself.
base::Result<void, std::string> serve_stdio(McpServer& server, asio::io_context& io, int in_fd, int out_fd) {
  Session session(server, io, in_fd, out_fd);
  return session.run();
}

}  // namespace vantorel::apps::mcp::server
