#include "apps/mcp/control/client.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "apps/mcp/control/testing/run.hpp"
#include "apps/mcp/control/testing/stand_in.hpp"
#include "base/json/budget.hpp"
#include "base/json/json.hpp"
#include "base/testing/other_user.hpp"

namespace vantorel::apps::mcp::control {
namespace {

namespace json = base::json;
using testing::HelloScript;
using testing::Runtime;
using testing::StandIn;

// Short time-outs for the tests, two of which are tied to expectations below. The silent handshake
// expects "within 1 s", which comes from hello_reply, and the full-queue test expects at least 150
// ms of retrying, which needs busy_window to stay above that.
ControlTimings quick() {
  ControlTimings t;
  t.hello_send = std::chrono::milliseconds(1000);
  t.hello_reply = std::chrono::milliseconds(1000);
  t.hello_retry_pause = std::chrono::milliseconds(20);
  t.busy_window = std::chrono::milliseconds(200);
  return t;
}

// Waits (bounded) until `holds` is true.
template <class F>
bool eventually(F holds) {
  // 400 rounds of 5 ms give about 2 s. `holds` runs many times on the test thread, so it must be
  // repeatable and may only read state that other threads can change meanwhile.
  for (int i = 0; i < 400; ++i) {
    if (holds()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // One last look after the final sleep, so a condition that became true during it still counts.
  return holds();
}

// For request lines only: the hello has no `id` member, and the lookup is used without a check.
std::uint64_t id_of(const std::string& line) { return json::parse(line).value().find("id")->as_number().u64(); }

TEST(ControlClient, RequestsGetIdsFromOneAndTheTokenOnlyInTheHello) {
  StandIn stand_in;
  Runtime rt;
  ControlClient client(rt.executor(), stand_in.control_file(), false, quick());
  // call() takes the method and params by value, so the temporaries built in the lambda move into
  // the coroutine and outlive the lambda's return.
  auto first = rt.run([&] { return client.call("status", json::Map{{"a", 1}}); });
  ASSERT_TRUE(first) << first.error().text();
  EXPECT_EQ(json::to_text(first.value()), R"({"a":1})");
  // Set after the handshake, so it shows in no line here: the live connection is kept, and the
  // identity would first appear in the next hello.
  client.set_ai_client({"Claude Code", "2.1"});
  auto second = rt.run([&] { return client.call("measure", json::Value::Array{1}); });
  ASSERT_TRUE(second);
  const auto lines = stand_in.lines();
  ASSERT_EQ(lines.size(), 3u);
  // The hello carries no id, which is why the first request still gets 1.
  EXPECT_EQ(lines[0], R"({"hello":{"client":"vantorel-mcp","clientVersion":"0.5.2","token":")" + stand_in.token() + "\"}}");
  EXPECT_EQ(lines[1], R"({"id":1,"method":"status","params":{"a":1}})");
  EXPECT_EQ(lines[2], R"({"id":2,"method":"measure","params":[1]})");
  EXPECT_EQ(stand_in.connections(), 1);
}

TEST(ControlClient, AiClientGoesIntoEachNewHello) {
  StandIn stand_in;
  Runtime rt;
  ControlClient client(rt.executor(), stand_in.control_file(), false, quick());
  client.set_ai_client({"Zed", "1"});
  ASSERT_TRUE(rt.run([&] { return client.call("status", nullptr); }));
  // rfind with position 0 can match only at the start, so this is a prefix test; the rest of the
  // hello, token included, is left open.
  EXPECT_EQ(stand_in.lines()[0].rfind(R"({"hello":{"aiClient":{"name":"Zed","version":"1"},"client":)", 0), 0u);
}

TEST(ControlClient, ConcurrentCallsConnectOnce) {
  StandIn stand_in;
  Runtime rt;
  ControlClient client(rt.executor(), stand_in.control_file(), false, quick());
  // Both calls are started before either result is taken, so the second can arrive while the first
  // is still connecting.
  auto a = rt.start([&] { return client.call("status", 1); });
  auto b = rt.start([&] { return client.call("status", 2); });
  EXPECT_TRUE(a.get());
  EXPECT_TRUE(b.get());
  EXPECT_EQ(stand_in.connections(), 1);
  const auto lines = stand_in.lines();
  ASSERT_EQ(lines.size(), 3u);
  // Either call may win, so only the set of ids is fixed: 1 + 2 = 3 in both orders.
  EXPECT_EQ(id_of(lines[1]) + id_of(lines[2]), 3u);
}

TEST(ControlClient, RestartedDesktopIsFoundAgainWithIdsFromOne) {
  StandIn stand_in;
  Runtime rt;
  ControlClient client(rt.executor(), stand_in.control_file(), false, quick());
  ASSERT_TRUE(rt.run([&] { return client.call("status", 1); }));
  ASSERT_TRUE(rt.run([&] { return client.call("status", 2); }));
  stand_in.restart();
  // Without this pause the call could still write to the old connection, and a request that was
  // written and then lost is reported as an error, not sent again.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the reader sees the end
  auto r = rt.run([&] { return client.call("status", 3); });
  ASSERT_TRUE(r) << r.error().text();
  const auto lines = stand_in.lines();
  // The counter belongs to the connection, not to the client, so the third call is number 1 again
  // on the second connection.
  EXPECT_EQ(lines.back(), R"({"id":1,"method":"status","params":3})");
  EXPECT_EQ(stand_in.connections(), 2);
}

TEST(ControlClient, FailedWriteIsSentOnceMoreOnANewConnection) {
  StandIn stand_in;
  Runtime rt;
  ControlClient client(rt.executor(), stand_in.control_file(), false, quick());
  auto conn = rt.run([&] { return client.reconnect(); });
  ASSERT_TRUE(conn);
  // Closing only the sending half makes the next write fail while the client still holds the
  // connection in its slot. This is the case in which nothing was written and a resend is allowed.
  conn.value()->writer->socket.shutdown(asio::socket_base::shutdown_send);
  auto r = rt.run([&] { return client.call("status", 7); });
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(stand_in.connections(), 2);
  int requests = 0;
  // Adds 1 for each line with a "method" member. The two hellos have none, so the sum counts
  // requests alone.
  for (const auto& l : stand_in.lines()) requests += l.find("\"method\"") != std::string::npos;
  EXPECT_EQ(requests, 1);
}

TEST(ControlClient, LostConnectionIsNeverResent) {
  StandIn stand_in;
  Runtime rt;
  ControlClient client(rt.executor(), stand_in.control_file(), false, quick());
  // No answer is ever given, so the request stays in the pending table until the connection ends.
  stand_in.set_responder([](const json::Value&) { return std::nullopt; });
  auto pending = rt.start([&] { return client.call("apply_operations", 1); });
  // Two lines are the hello and the request. Restarting before the request has arrived could hit
  // the unwritten case instead, where sending again is correct.
  ASSERT_TRUE(eventually([&] { return stand_in.lines().size() == 2; }));
  stand_in.restart();
  auto r = pending.get();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::kConnectionLost);
  EXPECT_EQ(r.error().detail, "Vantorel closed the connection");
  // Leaves time for a wrongly repeated request to arrive before the lines are counted.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(stand_in.lines().size(), 3u);  // the reconnect's hello, no second request
}

TEST(ControlClient, TimeOutDropsTheLateReplyAndTheNextCallWorks) {
  StandIn stand_in;
  Runtime rt;
  ControlTimings t = quick();
  // Shortens the real wait to 100 ms, but the error still names the method's own 180 s, as the
  // expectation below shows.
  t.reply_wait_override = std::chrono::milliseconds(100);
  ControlClient client(rt.executor(), stand_in.control_file(), false, t);
  stand_in.set_responder([](const json::Value&) { return std::nullopt; });
  auto r = rt.run([&] { return client.call("apply_operations", 1); });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), ControlClientError::timeout("apply_operations", 180));
  // Answers id 1 after its caller has gone. The next call must get "fresh", so a late reply may
  // neither reach another waiter nor break the client.
  stand_in.send_raw(R"({"id":1,"result":"late"})");
  stand_in.set_responder([](const json::Value& q) {
    return std::optional<std::string>(R"({"id":)" + json::to_text(*q.find("id")) + R"(,"result":"fresh"})");
  });
  auto next = rt.run([&] { return client.call("status", 2); });
  ASSERT_TRUE(next) << next.error().text();
  EXPECT_EQ(next.value(), json::Value("fresh"));
}

TEST(ControlClient, ReplyOfExactlyTheLimitPassesAndOneMoreByteEndsItForEveryWaiter) {
  StandIn stand_in;
  Runtime rt;
  ControlClient client(rt.executor(), stand_in.control_file(), false, quick());
  // The responder holds this by reference, so it is changed only between requests, when no reply
  // is being built.
  std::size_t extra = 0;
  stand_in.set_responder([&](const json::Value& q) -> std::optional<std::string> {
    if (q.find("method")->as_string() == "wait") return std::nullopt;
    std::string head = R"({"id":)" + json::to_text(*q.find("id")) + R"(,"result":")";
    // Pads the reply to exactly kMaxControlMessage + extra bytes. With a one-digit id the head is
    // 18 bytes and the closing quote and brace are 2, so the text is the limit less 20, the size
    // checked below.
    return head + std::string(kMaxControlMessage + extra - head.size() - 2, 'x') + "\"}";
  });
  auto big = rt.run([&] { return client.call("render_views", nullptr); });
  ASSERT_TRUE(big);
  EXPECT_EQ(big.value().as_string().size(), kMaxControlMessage - 20);
  // Ids 2 and 3 are still one digit long, so the next render_views reply is exactly one byte over
  // the limit.
  extra = 1;
  auto waiting = rt.start([&] { return client.call("wait", nullptr); });
  // Hello, first render_views and "wait" make three lines. Only then is "wait" surely pending on
  // the connection that the oversized reply is about to end.
  ASSERT_TRUE(eventually([&] { return stand_in.lines().size() == 3; }));
  auto too_big = rt.start([&] { return client.call("render_views", nullptr); });
  const std::string lost = "the connection to Vantorel was lost (read error: message larger than 67108864 bytes)";
  EXPECT_EQ(too_big.get().error().text(), lost);
  EXPECT_EQ(waiting.get().error().text(), lost);
}

TEST(ControlClient, CrlfEndsAndBlankLinesAroundRepliesAreRead) {
  StandIn stand_in;
  Runtime rt;
  ControlClient client(rt.executor(), stand_in.control_file(), false, quick());
  stand_in.set_responder([](const json::Value& q) {
    // Two blank lines come first, one holding just a carriage return and one just spaces. The
    // reply itself has its id as a string and ends in a carriage return, and it must still reach
    // the caller.
    return std::optional<std::string>("\r\n   \n" R"({"id":")" + json::to_text(*q.find("id")) + R"(","result":[7]})" "\r");
  });
  auto r = rt.run([&] { return client.call("status", nullptr); });
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(json::to_text(r.value()), "[7]");
}

TEST(ControlClient, RemoteErrorsAndMalformedErrorObjectsReachTheCaller) {
  StandIn stand_in;
  Runtime rt;
  ControlClient client(rt.executor(), stand_in.control_file(), false, quick());
  stand_in.set_responder([](const json::Value& q) {
    const std::string id = json::to_text(*q.find("id"));
    if (q.find("method")->as_string() == "a") return std::optional<std::string>(R"({"id":)" + id + R"(,"error":{"code":"busy","message":"m"}})");
    // The second reply gives its id as a string and a number where the error object belongs. The
    // id is still readable, so the fault goes to that caller instead of ending as a lost
    // connection.
    return std::optional<std::string>(R"({"id":")" + id + R"(","error":42})");
  });
  auto a = rt.run([&] { return client.call("a", nullptr); });
  EXPECT_EQ(a.error().kind, ErrorKind::kRemote);
  EXPECT_EQ(a.error().remote.code, "busy");
  auto b = rt.run([&] { return client.call("b", nullptr); });
  // Column 20 is the last digit of 42 in the whole line {"id":"2","error":42}, so positions count
  // from the start of the line and not of the error member.
  EXPECT_EQ(b.error().text(),
            "unexpected reply from Vantorel: malformed error object: invalid type: integer `42`, expected struct "
            "RawRemoteError at line 1 column 20");
}

TEST(ReadReplyLine, ClassifiesEveryLineShape) {
  struct Case {
    const char* line;
    const char* expected;  // "blank", "fault:<text>", "<id> <result or error code>"
  };
  // The id bounds are those of an unsigned 64-bit number: 18446744073709551615 passes, even as a
  // string with a plus sign, and one more is a fault. A missing result reads as null, a null error
  // counts as no error, and a real error wins over a result beside it.
  const Case cases[] = {
      {"  ", "blank"},
      {"{", "fault:not JSON: EOF while parsing an object at line 1 column 1"},
      {"[1,2]", "fault:not a JSON object"},
      {R"({"result":1})", "fault:missing or invalid `id`"},
      {R"({"id":-1,"result":1})", "fault:missing or invalid `id`"},
      {R"({"id":"+","result":1})", "fault:missing or invalid `id`"},
      {R"({"id":1.5,"result":1})", "fault:missing or invalid `id`"},
      {R"({"id":18446744073709551616,"result":1})", "fault:missing or invalid `id`"},
      {R"({"id":"17","result":{}})", "17 {}"},
      {R"({"id":"+18446744073709551615"})", "18446744073709551615 null"},
      {R"({"id":5,"error":null,"result":{"x":1}})", "5 {\"x\":1}"},
      {R"({"id":5,"error":{"code":"io"},"result":1})", "5 error:io"},
  };
  for (const Case& c : cases) {
    const ReplyLine r = read_reply_line(c.line);
    std::string got;
    if (r.kind == ReplyLine::Kind::kBlank) got = "blank";
    if (r.kind == ReplyLine::Kind::kFault) got = "fault:" + r.fault;
    if (r.kind == ReplyLine::Kind::kReply) {
      // The outcome is set for kReply only, so it is read only inside this branch.
      got = std::to_string(r.id) + " " +
            (*r.outcome ? json::to_text(r.outcome->value()) : "error:" + r.outcome->error().code_word());
    }
    EXPECT_EQ(got, c.expected) << c.line;
  }
}

TEST(OversizedRequest, RefusesExactlyWhatVantorelWouldRefuseToRead) {
  // Around the bound, one value more or less: the request is refused here
  // exactly when the line it would send holds more than Vantorel reads.
  constexpr std::size_t kMiB = 1024 * 1024;
  // Starts a few elements to one side of the bound. The loop drops one zero per round, so six
  // neighbouring sizes are tried.
  json::Value params(json::Value::Array(kDesktopRequestBytes / 40 - 5, json::Value(0)));
  int refused = 0;
  for (int i = 0; i < 6; ++i, params.as_array().pop_back()) {
    // Built by hand, so its method and params must match those given to oversized_request, or the
    // two verdicts would be about different requests.
    const std::string line =
        R"({"id":9223372036854775808,"method":"apply_operations","params":)" + json::to_text(params) + "}";
    // The real parser with the desktop's budget is the reference here; the client's own count must
    // agree with it at every size.
    const bool read_there = json::parse_within(line, kDesktopRequestBytes).has_value();
    const auto sentence = oversized_request("apply_operations", params);
    EXPECT_EQ(sentence.has_value(), !read_there) << params.as_array().size();
    refused += sentence.has_value();
    if (sentence) {
      // A request barely over the limit is reported as the limit plus one MiB, so the sentence
      // never gives the same number twice.
      EXPECT_EQ(*sentence, "the request is too large for Vantorel: it would hold " +
                               std::to_string(kDesktopRequestBytes / kMiB + 1) + " MiB once read there, more than the " +
                               std::to_string(kDesktopRequestBytes / kMiB) +
                               " MiB it takes; nothing was sent: send fewer or smaller values");
    }
  }
  // Some sizes refused and some accepted proves that the bound lies inside the six tried. If the
  // cost of a value changes and all fall on one side, these two fail and the starting size needs
  // adjusting.
  EXPECT_GT(refused, 0);
  EXPECT_LT(refused, 6);
  EXPECT_FALSE(oversized_request("status", json::Map{}));
}

// Names match exactly, including case: "Status" gets the 25 s of an unknown method, not the 20 s
// of "status".
TEST(RequestTimeout, MethodsByExactName) {
  const std::pair<const char*, std::uint64_t> cases[] = {
      {"apply_operations", 180}, {"operation_status", 150}, {"analyze_surfaces", 120}, {"open_file", 75},
      {"status", 20}, {"measure", 60}, {"close_model", 25}, {"nope", 25}, {"Status", 25}};
  for (const auto& [method, seconds] : cases) EXPECT_EQ(request_timeout(method), seconds) << method;
}

// One way for the handshake to fail. `write_pid` decides whether control.json names a process,
// `connections` is how many the server must see for a single call, and `token_sent` is whether the
// token may appear in any line.
struct HandshakeCase {
  HelloScript script;
  bool write_pid;
  std::optional<std::uint32_t> pid;  // rewritten into control.json when set
  ErrorKind kind;
  std::string detail;
  int connections;
  bool token_sent;
};

TEST(ControlClientConnect, HandshakeTable) {
  const HandshakeCase cases[] = {
      {HelloScript::kBadToken, true, std::nullopt, ErrorKind::kUnauthorized, "invalid token", 2, true},
      {HelloScript::kProtocol2, true, std::nullopt, ErrorKind::kIncompatibleVersion,
       "Vantorel speaks control protocol 2, vantorel-mcp speaks 1", 1, true},
      {HelloScript::kProtocolText, true, std::nullopt, ErrorKind::kProtocol, "hello reply has no `protocol` number", 1,
       true},
      {HelloScript::kNoHelloMember, true, std::nullopt, ErrorKind::kProtocol, "expected a `hello` reply", 1, true},
      {HelloScript::kSilent, true, std::nullopt, ErrorKind::kProtocol, "no hello reply within 1 s", 1, true},
      {HelloScript::kCloseDuringHello, true, std::nullopt, ErrorKind::kUnauthorized,
       "the app closed the connection during hello", 2, true},
      {HelloScript::kAccept, true, 1, ErrorKind::kIo,
       "control.json belongs to process 1 but the endpoint is served by process " + std::to_string(::getpid()) +
           "; not sending the token (restart Vantorel)",
       1, false},
  };
  for (const HandshakeCase& c : cases) {
    StandIn stand_in(c.script, c.write_pid);
    // Must come before the call, since the client takes the expected process from this file when
    // it connects.
    if (c.pid) stand_in.write_control_file(*c.pid);
    Runtime rt;
    ControlClient client(rt.executor(), stand_in.control_file(), false, quick());
    auto r = rt.run([&] { return client.call("status", nullptr); });
    ASSERT_FALSE(r) << static_cast<int>(c.script);
    EXPECT_EQ(r.error().kind, c.kind) << c.detail;
    EXPECT_EQ(r.error().detail, c.detail);
    // Polled because the server may count a connection slightly after the client has given up on
    // it.
    EXPECT_TRUE(eventually([&] { return stand_in.connections() == c.connections; })) << c.detail;
    bool token_seen = false;
    for (const auto& l : stand_in.lines()) token_seen = token_seen || l.find(stand_in.token()) != std::string::npos;
    EXPECT_EQ(token_seen, c.token_sent) << c.detail;
  }
}

// A control.json without a process id leaves nothing to compare, and the call must go through,
// unlike the mismatch in the table above.
TEST(ControlClientConnect, FileWithoutPidIsAccepted) {
  StandIn stand_in(HelloScript::kAccept, false);
  Runtime rt;
  ControlClient client(rt.executor(), stand_in.control_file(), false, quick());
  EXPECT_TRUE(rt.run([&] { return client.call("status", nullptr); }));
}

TEST(ControlClientConnect, MissingSocketMeansNotRunningAndLongPathIsIo) {
  StandIn stand_in;
  Runtime rt;
  ControlClient client(rt.executor(), stand_in.control_file(), true, quick());
  // A missing socket gives kAppNotRunning here even with autolaunch on.
  stand_in.write_control_text(R"({"version":1,"endpoint":"/nonexistent/s.sock","token":"t"})");
  EXPECT_EQ(rt.run([&] { return client.call("status", nullptr); }).error().kind, ErrorKind::kAppNotRunning);
  // 125 characters, more than the 108 bytes a Unix socket address holds on Linux, so the path
  // fails by its length and not as a missing file. The same client sees the new text, so
  // control.json is read again for each attempt.
  const std::string long_path = "/tmp/" + std::string(120, 'p');
  stand_in.write_control_text(R"({"version":1,"endpoint":")" + long_path + R"(","token":"t"})");
  EXPECT_EQ(rt.run([&] { return client.call("status", nullptr); }).error().detail,
            long_path + ": File name too long (os error 36)");
}

TEST(ControlClientConnect, FullListenQueueIsRetriedThenRefusedAsIo) {
  StandIn stand_in;  // only for its folder and control.json
  const std::string endpoint = (stand_in.folder() / "busy.sock").string();
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Zero-filled, so the path copied in below is terminated even though the whole structure is
  // passed as its length.
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, endpoint.data(), endpoint.size());
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(listener, 0), 0);
  // One connection nobody accepts fills a queue of length 0.
  const int filler = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Linux lets one connection wait at a backlog of 0. This one is never accepted, so a further
  // non-blocking connect gets EAGAIN, the error 11 expected below.
  ASSERT_EQ(::connect(filler, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
  stand_in.write_control_text(R"({"version":1,"endpoint":")" + endpoint + R"(","token":"t"})");
  Runtime rt;
  ControlClient client(rt.executor(), stand_in.control_file(), false, quick());
  const auto start = std::chrono::steady_clock::now();
  auto r = rt.run([&] { return client.call("status", nullptr); });
  const auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().detail, endpoint + ": Resource temporarily unavailable (os error 11)");
  // Kept 50 ms under the 200 ms window to allow for a last try that ends early, yet far too long
  // for a refusal without retries.
  EXPECT_GE(waited, std::chrono::milliseconds(150));  // retried through the busy window
  ::close(filler);
  ::close(listener);
}

TEST(ControlClient, ForgettingAReplacedConnectionKeepsTheNewerOne) {
  StandIn stand_in;
  Runtime rt;
  ControlClient client(rt.executor(), stand_in.control_file(), false, quick());
  auto first = rt.run([&] { return client.reconnect(); });
  ASSERT_TRUE(first);
  stand_in.restart();
  // Until the reader has marked the first connection dead, reconnect() could hand back the same
  // one and there would be nothing to replace.
  ASSERT_TRUE(eventually([&] { return !first.value()->alive->load(); }));
  auto second = rt.run([&] { return client.reconnect(); });
  ASSERT_TRUE(second);
  EXPECT_NE(second.value(), first.value());
  // Forgets the old connection while the slot already holds the new one. The third reconnect()
  // must return the second connection, which shows that the slot was left alone.
  rt.run([&]() -> asio::awaitable<bool> {
    co_await client.forget_connection(first.value());
    co_return true;
  });
  auto third = rt.run([&] { return client.reconnect(); });
  EXPECT_EQ(third.value(), second.value());
}

// A socket served under another uid never receives the token (as root, or
// in a user namespace where this user is root).
TEST(ControlClientConnect, ServerOfAnotherUserNeverSeesTheToken) {
  const auto where = base::testing::run_where_another_uid_exists();
  // Either this process cannot provide a second uid, with the reason given as a skip, or there is
  // nothing left to do here and the body is not run.
  if (!where.here) {
    if (!where.cannot.empty()) GTEST_SKIP() << where.cannot;
    return;
  }
  StandIn stand_in;  // only for its control.json
  char pattern[] = "/tmp/vantorel-mcp-other-XXXXXX";
  const std::filesystem::path folder = ::mkdtemp(pattern);
  // mkdtemp makes the folder for its owner alone, so the other user must own it to create a socket
  // inside.
  ASSERT_EQ(::chown(folder.c_str(), base::testing::kOtherUid, base::testing::kOtherUid), 0);
  const std::string endpoint = (folder / "s.sock").string();
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    // Must come before listen(): on Linux the credentials a client sees for its peer are those the
    // server had when it began to listen.
    if (!base::testing::become_other_user()) ::_exit(2);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, endpoint.data(), endpoint.size());
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 1) != 0) ::_exit(3);
    ::chmod(endpoint.c_str(), 0666);
    char ready = 'r';
    // Sent only once the socket listens, so the parent cannot connect too early.
    [[maybe_unused]] auto w1 = ::write(report[1], &ready, 1);
    const int c = ::accept(fd, nullptr, nullptr);
    char buf[256];
    ssize_t total = 0;
    // Reads until the client closes its end. Every byte counts, not just the token, so 'n' means
    // that not even a hello was sent.
    for (ssize_t n; (n = ::read(c, buf, sizeof buf)) > 0;) total += n;
    const char seen = total > 0 ? 'y' : 'n';
    [[maybe_unused]] auto w2 = ::write(report[1], &seen, 1);
    ::_exit(0);
  }
  ::close(report[1]);
  char ready = 0;
  // The parent has closed its own write end, so a child that failed early gives end of file: read
  // returns 0 and the test fails instead of hanging.
  ASSERT_EQ(::read(report[0], &ready, 1), 1);
  stand_in.write_control_text(R"({"version":1,"endpoint":")" + endpoint + R"(","token":"secret-token"})");
  {
    // The inner scope destroys the client and its runtime before the verdict is read. A connection
    // still held open would keep the child in its read loop and block the parent.
    Runtime rt;
    ControlClient client(rt.executor(), stand_in.control_file(), false, quick());
    auto r = rt.run([&] { return client.call("status", nullptr); });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().detail, "the endpoint is served by another user (uid 65534); not sending the token (restart Vantorel)");
  }
  char seen = 0;
  ASSERT_EQ(::read(report[0], &seen, 1), 1);
  // The error text alone would not prove this; the byte comes from the server's side of the
  // socket.
  EXPECT_EQ(seen, 'n');
  ::close(report[0]);
  ::waitpid(child, nullptr, 0);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace vantorel::apps::mcp::control
