// A session under hostile peers, through the real socket: what a peer may
// make the server hold or parse before and after its hello, and how long
// it may wait before the hello.
#include "shell/control/server/session.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/json/budget.hpp"
#include "base/json/json.hpp"
#include "core/document/files/part_file.hpp"
#include "shell/control/server/control_server.hpp"
#include "shell/control/testing/control_harness.hpp"

namespace vantorel::shell::control {
namespace {

namespace json = base::json;
namespace fs = std::filesystem;
using testing::ControlHarness;

constexpr const char* kRefusal = R"({"error":{"code":"unauthorized","message":"invalid token"},"hello":{"ok":false}})";

json::Value call(testing::LineClient& client, const std::string& request) {
  EXPECT_TRUE(client.send_line(request));
  auto line = client.read_line();
  EXPECT_TRUE(line) << request.substr(0, 80);
  auto v = json::parse(line.value_or("null"));
  return v ? *v : json::Value();
}

std::string hello_with(const std::string& token, std::size_t padding) {
  return R"({"hello":{"token":")" + token + R"(","client":")" + std::string(padding, 'x') + "\"}}";
}

TEST(ControlSession, AHelloBeyondItsCapIsRefusedUnparsedAndAShortOneAdmitted) {
  ControlHarness h;
  const std::string token = h.server->endpoint().token;
  // The right token does not help a hello that is too long, whether its
  // line feed comes with the read that passes the cap or much later.
  for (const std::size_t padding : {kMaxHelloBytes, std::size_t{200'000}}) {
    auto client = h.connect();
    client->send_line(hello_with(token, padding));
    EXPECT_EQ(client->read_line(), kRefusal) << padding;
    EXPECT_TRUE(client->closed_by_server()) << padding;
  }
  auto client = h.connect();
  client->send_line(hello_with(token, kMaxHelloBytes - 200));
  EXPECT_EQ(json::parse(*client->read_line())->find("hello")->find("ok")->as_bool(), true);
  EXPECT_EQ(h.server->connected_clients(), 1u);
}

TEST(ControlSession, ARequestThatWouldHoldTooMuchIsRefusedWhileParsedUnderItsIdAndTheSessionGoesOn) {
  ControlHarness h;
  auto client = h.admitted();
  // Tiny values (40 bytes each once read) in a few MB, or keys of 40
  // characters (136 bytes each): far under the line cap, refused at the
  // bound of what a request holds.
  constexpr std::size_t kValues = kMaxRequestBytes / 40 + 1000;
  constexpr std::size_t kKeys = kMaxRequestBytes / 136 + 1000;
  std::vector<std::string> bodies;
  for (const std::string_view item : {"0", "{}", "\"a\""}) {
    std::string body = "[";
    body.reserve(kValues * (item.size() + 1) + 1);
    for (std::size_t i = 0; i < kValues; ++i) body.append(i ? "," : "").append(item);
    bodies.push_back(body + "]");
  }
  std::string keys = "{";
  keys.reserve(kKeys * 45);
  for (std::size_t i = 0; i < kKeys; ++i) {
    keys.append(i ? ",\"" : "\"").append(33, 'k').append(std::to_string(1000000 + i)).append("\":0");
  }
  bodies.push_back(keys + "}");
  for (const std::string& body : bodies) {
    const json::Value reply = call(*client, R"({"id":[1,"a"],"method":"status","params":{"x":)" + body + "}}");
    ASSERT_NE(reply.find("error"), nullptr) << body.substr(0, 20);
    EXPECT_EQ(*reply.find("id"), json::parse(R"([1,"a"])").value());
    EXPECT_EQ(reply.find("error")->find("code")->as_string(), "bad_request");
    const std::string& message = reply.find("error")->find("message")->as_string();
    EXPECT_EQ(message.rfind("request too large: it would hold more than " + std::to_string(kMaxRequestBytes >> 20) +
                                " MiB of values once read (stopped at column ",
                            0),
              0u)
        << message;
  }
  // An id after the point of refusal is read on for, nothing built on the way.
  const std::string late = R"({"method":"status","params":[)" + bodies[0] + R"(],"id":5})";
  EXPECT_EQ(*call(*client, late).find("id"), json::Value(5));
  EXPECT_NE(call(*client, R"({"id":2,"method":"status"})").find("result"), nullptr);
}

std::string numbers(std::size_t n) {
  std::string out = "[";
  for (std::size_t i = 0; i < n; ++i) out += i ? ",0" : "0";
  return out + "]";
}

TEST(ControlSession, ARequestWithoutRoomInTheBudgetInFlightIsAnsweredBusyUnderItsIdAndPassesOnceThereIsRoom) {
  // Room for one line of 25 KB (its most: about 29 times the line) while
  // nothing else runs, but not beside a page request of 4,000 numbers that
  // waits for the page (about 170 KB once parsed).
  ControlServerOptions options;
  options.request_bytes_in_flight = 800 * 1024;
  options.short_request_reserve = 64 * 1024;
  options.timings.room_wait = std::chrono::milliseconds(300);
  ControlHarness h(options);
  h.bridge->mark_ready();
  auto waiting = h.admitted();
  auto other = h.admitted();
  ASSERT_TRUE(waiting->send_line(R"({"id":"page","method":"fit","params":{"x":)" + numbers(4'000) + "}}"));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (h.bridge->pending_count() == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(h.bridge->pending_count(), 1u);
  const std::string large = R"({"id":7,"method":"status","params":{"x":)" + numbers(12'500) + "}}";
  const json::Value busy = call(*other, large);
  EXPECT_EQ(*busy.find("id"), json::Value(7));
  ASSERT_NE(busy.find("error"), nullptr);
  EXPECT_EQ(busy.find("error")->find("code")->as_string(), "busy");
  EXPECT_EQ(busy.find("error")->find("message")->as_string().rfind("Vantorel is holding as many requests as it takes "
                                                                   "at once (",
                                                                   0),
            0u);
  // A short request still has room.
  EXPECT_NE(call(*other, R"({"id":8,"method":"status"})").find("result"), nullptr);
  // The page answers: the room comes back.
  for (const auto& [event, payload] : h.app->events_copy()) {
    if (event == "vantorel://ui-request") {
      h.bridge->resolve(json::parse(payload)->find("requestId")->as_number().u64(), json::Value(json::Map{}));
    }
  }
  EXPECT_EQ(*json::parse(waiting->read_line().value_or("null"))->find("id"), json::Value("page"));
  EXPECT_NE(call(*other, large).find("result"), nullptr);
}

TEST(ControlSession, ALineThatOutgrowsTheBudgetWhileItArrivesIsDroppedAndAnsweredBusyUnderItsId) {
  ControlServerOptions options;
  options.request_bytes_in_flight = 800 * 1024;
  options.short_request_reserve = 64 * 1024;
  ControlHarness h(options);
  auto client = h.admitted();
  const json::Value busy = call(*client, R"({"id":"big","method":"status","params":)" + numbers(1'000'000) + "}");
  EXPECT_EQ(*busy.find("id"), json::Value("big"));
  ASSERT_NE(busy.find("error"), nullptr);
  EXPECT_EQ(busy.find("error")->find("code")->as_string(), "busy");
  EXPECT_NE(call(*client, R"({"id":2,"method":"status"})").find("result"), nullptr);
}

std::string nested(std::size_t depth) { return std::string(depth, '[') + "0" + std::string(depth, ']'); }

TEST(ControlSession, RefusalsOfLinesTooDeepOrWithoutRoomCarryTheIdWhereverItStands) {
  ControlServerOptions options;
  options.request_bytes_in_flight = 800 * 1024;
  options.short_request_reserve = 64 * 1024;
  ControlHarness h(options);
  auto client = h.admitted();
  const std::string deep = "request nested too deeply: it holds arrays or objects more than 127 levels deep";
  const std::string busy = "Vantorel is holding as many requests as it takes at once (";
  struct Case {
    std::string line;
    std::string id;
    std::string code;
    std::string message;
  } const cases[] = {
      {R"({"id":"d1","method":"status","params":)" + nested(200) + "}", "d1", "bad_request", deep},
      {R"({"method":"status","params":)" + nested(200) + R"(,"id":"d2"})", "d2", "bad_request", deep},
      // Outgrows the room while it arrives: dropped as it comes, id first or last.
      {R"({"id":"b1","method":"status","params":)" + numbers(1'000'000) + "}", "b1", "busy", busy},
      {R"({"method":"status","params":)" + numbers(1'000'000) + R"(,"id":"b2"})", "b2", "busy", busy},
      // Collected whole (200 KB) but more than its parse may take: the id after its first 128 KiB.
      {R"({"method":"status","params":)" + numbers(100'000) + R"(,"id":"b3"})", "b3", "busy", busy},
  };
  for (const Case& c : cases) {
    const json::Value reply = call(*client, c.line);
    ASSERT_NE(reply.find("error"), nullptr) << c.id;
    EXPECT_EQ(*reply.find("id"), json::Value(c.id));
    EXPECT_EQ(reply.find("error")->find("code")->as_string(), c.code) << c.id;
    EXPECT_EQ(reply.find("error")->find("message")->as_string().rfind(c.message, 0), 0u)
        << reply.find("error")->find("message")->as_string();
  }
  // The request's own object is one level: the deepest params that pass.
  const std::string deepest = nested(json::depth_limit() - 1);
  EXPECT_NE(call(*client, R"({"id":2,"method":"status","params":)" + deepest + "}").find("result"), nullptr);
}

TEST(ControlSession, StalledLinesLeaveRoomForShortRequestsAndAreClosedAtTheLineWait) {
  // Three peers begin lines of 1.4 MB and go silent: together they hold
  // all the budget that longer lines reach.
  ControlServerOptions options;
  options.request_bytes_in_flight = 4 * 1024 * 1024;
  options.short_request_reserve = 256 * 1024;
  options.timings.line_wait = std::chrono::milliseconds(5000);
  options.timings.room_wait = std::chrono::milliseconds(300);
  const std::string partial = R"({"method":"status","params":)" + numbers(700'000).substr(0, 1'400'000);
  // A request past the short ones (70 KB) finds no room once their bytes
  // are read...
  const std::string longer = R"({"method":"status","params":)" + numbers(35'000) + R"(,"id":"long"})";
  // Their room is held only until the line wait ends them: on a machine so
  // loaded that the lines are not all read by then, the scene is set again.
  std::unique_ptr<ControlHarness> harness;
  std::vector<std::unique_ptr<testing::LineClient>> stalled;
  std::unique_ptr<testing::LineClient> other;
  std::chrono::steady_clock::time_point started;
  json::Value refused;
  for (int attempt = 0; attempt < 5 && refused.find("error") == nullptr; ++attempt) {
    stalled.clear();
    other.reset();
    harness.reset();
    harness = std::make_unique<ControlHarness>(options);
    started = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i) {
      stalled.push_back(harness->admitted());
      ASSERT_TRUE(stalled.back()->send(partial));
    }
    other = harness->admitted();
    do {
      refused = call(*other, longer);
    } while (refused.find("result") != nullptr &&
             std::chrono::steady_clock::now() < started + options.timings.line_wait - std::chrono::milliseconds(500));
  }
  ControlHarness& h = *harness;
  ASSERT_NE(refused.find("error"), nullptr) << json::to_text(refused).substr(0, 200);
  EXPECT_EQ(refused.find("error")->find("code")->as_string(), "busy");
  EXPECT_EQ(*refused.find("id"), json::Value("long"));
  // ...while short ones still pass, on every session.
  EXPECT_NE(call(*other, R"({"id":1,"method":"status"})").find("result"), nullptr);
  EXPECT_NE(call(*h.admitted(), R"({"id":2,"method":"status"})").find("result"), nullptr);
  // The silent lines are answered as unfinished at the line wait, not
  // before, their sessions end and their room comes back.
  for (auto& peer : stalled) {
    std::optional<std::string> reply;
    do {
      reply = peer->read_line(std::chrono::milliseconds(20'000));
    } while (reply && reply->find("busy") != std::string::npos);
    EXPECT_EQ(reply, R"({"error":{"code":"bad_request","message":"request line not finished within 5 s: it was not )"
                     R"(read and nothing was done; send each request as one whole line at once"},"id":null})");
    EXPECT_TRUE(peer->closed_by_server(std::chrono::milliseconds(20'000)));
  }
  EXPECT_GE(std::chrono::steady_clock::now() - started, options.timings.line_wait);
  EXPECT_NE(call(*other, longer).find("result"), nullptr);
  // A session that is slow between its lines is not bound by that wait.
  std::this_thread::sleep_for(options.timings.line_wait + std::chrono::milliseconds(500));
  EXPECT_NE(call(*other, R"({"id":3,"method":"status"})").find("result"), nullptr);
}

TEST(ControlSession, ARequestWithoutRoomWaitsItsTurnAndIsAnsweredOnceRoomComesBack) {
  // A page request of 4,000 numbers holds about 170 KB while it waits for
  // the page; requests of 12,500 numbers (25 KB, their most about 29 times
  // that) fit only once it is answered, one at a time.
  ControlServerOptions options;
  options.request_bytes_in_flight = 800 * 1024;
  options.short_request_reserve = 64 * 1024;
  options.timings.room_wait = std::chrono::milliseconds(20'000);
  ControlHarness h(options);
  h.bridge->mark_ready();
  auto holder = h.admitted();
  ASSERT_TRUE(holder->send_line(R"({"id":"page","method":"fit","params":{"x":)" + numbers(4'000) + "}}"));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (h.bridge->pending_count() == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(h.bridge->pending_count(), 1u);
  std::vector<std::unique_ptr<testing::LineClient>> waiting;
  for (const std::size_t values : {12'500u, 12'000u, 11'000u}) {
    waiting.push_back(h.admitted());
    ASSERT_TRUE(waiting.back()->send_line(R"({"id":)" + std::to_string(values) + R"(,"method":"status","params":)" +
                                          numbers(values) + "}"));
  }
  // They wait rather than being refused; a short request passes them.
  EXPECT_EQ(waiting.front()->read_line(std::chrono::milliseconds(300)), std::nullopt);
  EXPECT_NE(call(*h.admitted(), R"({"id":1,"method":"status"})").find("result"), nullptr);
  for (const auto& [event, payload] : h.app->events_copy()) {
    if (event == "vantorel://ui-request") {
      h.bridge->resolve(json::parse(payload)->find("requestId")->as_number().u64(), json::Value(json::Map{}));
    }
  }
  EXPECT_EQ(*json::parse(holder->read_line().value_or("null"))->find("id"), json::Value("page"));
  for (std::size_t i = 0; i < waiting.size(); ++i) {
    const auto reply = json::parse(waiting[i]->read_line().value_or("null"));
    ASSERT_TRUE(reply && reply->find("result") != nullptr) << i;
  }
}

// Waits, up to a deadline, until `done` holds.
template <typename Condition>
bool eventually(Condition done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

TEST(ControlSession, ARequestThatFitsIsServedWhileOnesThatCannotFitYetKeepWaitingInTheirOrder) {
  // Peers that began lines of 1 MB and went silent hold 3 MB of a budget of
  // 8 MiB: requests of 240 and 260 KB (their most about 29 times that) find
  // no room beside them, while ones of 80 and 120 KB do. The waits are long,
  // so a request held behind the first in line would not be served before
  // the silent peers leave.
  ControlServerOptions options;
  options.request_bytes_in_flight = 8 * 1024 * 1024;
  options.short_request_reserve = 256 * 1024;
  options.timings.line_wait = std::chrono::milliseconds(120'000);
  options.timings.room_wait = std::chrono::milliseconds(120'000);
  struct Case {
    std::vector<std::size_t> waiting;  // values (2 bytes each) of the requests that cannot fit yet, in order
    std::vector<std::size_t> fitting;  // and of those sent after them that fit, one after another
  } const cases[] = {
      {{120'000}, {40'000}},
      {{120'000}, {40'000, 60'000, 40'000}},
      {{120'000, 130'000}, {60'000, 40'000}},
  };
  const std::string partial = R"({"method":"status","params":)" + numbers(500'000).substr(0, 1'000'000);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.waiting.size()) + " waiting, " + std::to_string(c.fitting.size()) + " fitting");
    ControlHarness h(options, 4);
    std::vector<std::unique_ptr<testing::LineClient>> stalled;
    for (int i = 0; i < 3; ++i) {
      stalled.push_back(h.admitted());
      ASSERT_TRUE(stalled.back()->send(partial));
    }
    ASSERT_TRUE(eventually([&] { return h.server->bytes_in_flight() >= 3 * partial.size(); }));
    std::vector<std::unique_ptr<testing::LineClient>> waiting;
    for (const std::size_t values : c.waiting) {
      waiting.push_back(h.admitted());
      ASSERT_TRUE(waiting.back()->send_line(R"({"id":"w)" + std::to_string(values) + R"(","method":"status","params":)" +
                                            numbers(values) + "}"));
      ASSERT_TRUE(eventually([&] { return h.server->requests_waiting_for_room() == waiting.size(); }));
    }
    // Each that fits is answered though the ones before it still wait.
    for (std::size_t i = 0; i < c.fitting.size(); ++i) {
      const std::string id = "f" + std::to_string(i);
      const json::Value reply =
          call(*h.admitted(), R"({"id":")" + id + R"(","method":"status","params":)" + numbers(c.fitting[i]) + "}");
      ASSERT_NE(reply.find("result"), nullptr) << json::to_text(reply).substr(0, 200);
      EXPECT_EQ(*reply.find("id"), json::Value(id));
      EXPECT_EQ(h.server->requests_waiting_for_room(), c.waiting.size());
    }
    for (auto& w : waiting) EXPECT_EQ(w->read_line(std::chrono::milliseconds(0)), std::nullopt);
    // The silent peers leave: the ones that waited are served, none refused.
    for (auto& peer : stalled) peer->close();
    for (std::size_t i = 0; i < waiting.size(); ++i) {
      const auto reply = json::parse(waiting[i]->read_line().value_or("null"));
      ASSERT_TRUE(reply && reply->find("result") != nullptr) << i;
      EXPECT_EQ(*reply->find("id"), json::Value("w" + std::to_string(c.waiting[i])));
    }
  }
}

std::string sketch_entities(std::size_t lines) {
  std::string sketch = R"({"type":"sketch","id":"s1","plane":{"base":"XY"},"entities":[)";
  for (std::size_t i = 0; i < lines; ++i) {
    const std::string x = std::to_string(i);
    sketch += (i ? ",{" : "{") + std::string(R"("type":"line","id":"l)") + x + R"(","start":[)" + x + R"(,0],"end":[)" +
              x + ",10]}";
  }
  return sketch + "]}";
}

TEST(ControlSession, ClientsSendingSketchesOfAFewMegabytesAtOnceAreAllAnswered) {
  // Each request's most before its parse (28 bytes per byte) is more than
  // half of what requests in flight may hold together.
  ControlHarness h;
  for (const std::size_t clients : {2u, 3u}) {
    std::vector<std::unique_ptr<testing::LineClient>> peers;
    std::vector<std::string> lines;
    for (std::size_t c = 0; c < clients; ++c) {
      peers.push_back(h.admitted());
      lines.push_back(R"({"id":)" + std::to_string(c) + R"(,"method":"status","params":{"sketch":)" +
                      sketch_entities(90'000 + 10'000 * c) + "}}");
      ASSERT_GT(lines.back().size(), 4'000'000u);
    }
    std::vector<std::thread> senders;
    for (std::size_t c = 0; c < clients; ++c) senders.emplace_back([&, c] { peers[c]->send_line(lines[c]); });
    for (std::size_t c = 0; c < clients; ++c) {
      const auto reply = json::parse(peers[c]->read_line(std::chrono::milliseconds(60'000)).value_or("null"));
      ASSERT_TRUE(reply && reply->find("result") != nullptr)
          << clients << " " << c << " " << (reply ? json::to_text(*reply).substr(0, 300) : "no reply");
      EXPECT_EQ(*reply->find("id"), json::Value(c));
    }
    for (auto& t : senders) t.join();
  }
}

TEST(ControlSession, ALineCutOffIsAnsweredUnderTheIdReadSoFarBeforeItsSessionCloses) {
  ControlServerOptions options;
  options.max_line_bytes = 64 * 1024;
  options.request_bytes_in_flight = 4 * 1024 * 1024;
  options.short_request_reserve = 256 * 1024;
  options.timings.line_wait = std::chrono::milliseconds(400);
  ControlHarness h(options);
  const auto too_long = [](const std::string& id) {
    return R"({"error":{"code":"bad_request","message":"request line longer than 64 KiB: it was not read and )"
           R"(nothing was done; send it in smaller parts"},"id":)" + id + "}";
  };
  const std::string unfinished =
      R"({"error":{"code":"bad_request","message":"request line not finished within 0.4 s: it was not read and )"
      R"(nothing was done; send each request as one whole line at once"},"id":)";
  struct Case {
    std::string sent;  // never ended by a line feed
    std::string reply;
  } const cases[] = {
      // Past the cap with the id first, or last (not read yet: null); not
      // finished in time with the id read, or none yet.
      {R"({"id":"long","method":"status","params":)" + numbers(40'000), too_long(R"("long")")},
      {R"({"method":"status","params":)" + numbers(40'000) + R"(,"id":"late"})", too_long("null")},
      {R"({"id":[1,2],"method":"status","params":)" + numbers(40'000).substr(0, 30'000), unfinished + "[1,2]}"},
      {R"({"method":"status","params":[0,0)", unfinished + "null}"},
  };
  for (const Case& c : cases) {
    auto client = h.admitted();
    ASSERT_TRUE(client->send_line(R"({"id":"before","method":"status"})"));
    ASSERT_NE(json::parse(client->read_line().value_or("null"))->find("result"), nullptr);
    std::thread sender([&] { client->send(c.sent); });  // the server may stop reading midway
    EXPECT_EQ(client->read_line(), c.reply) << c.sent.substr(0, 40);
    EXPECT_TRUE(client->closed_by_server()) << c.sent.substr(0, 40);
    sender.join();
  }
  // A line trickled byte by byte is cut off at the wait all the same. Its
  // id goes in one piece, well before the wait even on a loaded machine:
  // trickled too, it came in only as the wait ran out.
  auto client = h.admitted();
  const std::string id_part = R"({"id":9,)";
  const std::string trickled = R"("method":"status","params":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0)";
  const auto started = std::chrono::steady_clock::now();
  std::thread sender([&] {
    if (!client->send(id_part)) return;
    for (const char c : trickled) {
      if (!client->send(std::string_view(&c, 1))) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  EXPECT_EQ(client->read_line(), unfinished + "9}");
  EXPECT_GE(std::chrono::steady_clock::now() - started, options.timings.line_wait);
  sender.join();
  // A line as long as the cap passes.
  auto other = h.admitted();
  std::string whole = R"({"id":3,"method":"status","params":{"x":")";
  whole += std::string(64 * 1024 - whole.size() - 3, 'a') + "\"}}";
  ASSERT_EQ(whole.size(), 64u * 1024);
  EXPECT_NE(call(*other, whole).find("result"), nullptr);
}

TEST(ControlSession, ShortLinesBeingCollectedTakeOrdinaryRoomAndLeaveTheReserveToWholeShortRequests) {
  // Lines of 60 KB begun and left unfinished by many peers: short lines,
  // but together more than all the budget. Whole short requests still pass.
  ControlServerOptions options;
  options.request_bytes_in_flight = 4 * 1024 * 1024;
  options.short_request_reserve = 512 * 1024;
  options.timings.line_wait = std::chrono::milliseconds(20'000);
  options.timings.room_wait = std::chrono::milliseconds(300);
  ControlHarness h(options);
  std::vector<std::unique_ptr<testing::LineClient>> stalled;
  const std::string partial = R"({"id":"p","method":"status","params":)" + numbers(30'000).substr(0, 60'000);
  ASSERT_LE(partial.size(), kShortRequestBytes);
  for (int i = 0; i < 80; ++i) {
    stalled.push_back(h.admitted());
    ASSERT_TRUE(stalled.back()->send(partial));
  }
  // Once they hold the ordinary room, a request of 70 KB (its most some
  // 2 MB) finds none...
  auto client = h.admitted();
  const std::string longer = R"({"method":"status","params":)" + numbers(35'000) + R"(,"id":"long"})";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  json::Value refused;
  do {
    refused = call(*client, longer);
  } while (refused.find("result") != nullptr && std::chrono::steady_clock::now() < deadline);
  ASSERT_NE(refused.find("error"), nullptr);
  EXPECT_EQ(refused.find("error")->find("code")->as_string(), "busy");
  // ...while whole short ones pass, up to 8 KB (its most some 230 KB).
  for (int i = 0; i < 50; ++i) {
    const json::Value reply = call(*client, R"({"id":)" + std::to_string(i) + R"(,"method":"status"})");
    ASSERT_NE(reply.find("result"), nullptr) << json::to_text(reply);
  }
  EXPECT_NE(call(*h.admitted(), R"({"id":"s","method":"status","params":)" + numbers(4'000) + "}").find("result"),
            nullptr);
}

TEST(ControlSession, ARequestCarryingTheLargestSketchAPartSavesIsRead) {
  // Vertical lines of 13 values each, as many as a part file may hold: what
  // a part keeps, a request may carry.
  ControlHarness h;
  auto client = h.admitted();
  std::string sketch = R"({"type":"sketch","id":"s1","plane":{"base":"XY"},"entities":[)";
  const std::size_t lines = core::document::kMaxPartFileValues / 13 - 100;
  for (std::size_t i = 0; i < lines; ++i) {
    const std::string x = std::to_string(i);
    sketch += (i ? ",{" : "{") + std::string(R"("type":"line","id":"l)") + x + R"(","start":[)" + x + R"(,0],"end":[)" +
              x + ",10]}";
  }
  sketch += "]}";
  ASSERT_LE(core::document::count_json_values(sketch, SIZE_MAX), core::document::kMaxPartFileValues);
  const json::Value reply = call(*client, R"({"id":"big","method":"status","params":{"sketch":)" + sketch + "}}");
  EXPECT_NE(reply.find("result"), nullptr) << json::to_text(reply).substr(0, 300);
  EXPECT_EQ(*reply.find("id"), json::Value("big"));
}

TEST(ControlSession, APeerWithoutAHelloIsClosedAtTheHelloWait) {
  ControlServerOptions options;
  options.timings.hello_wait = std::chrono::milliseconds(300);
  ControlHarness h(options);
  auto silent = h.connect();
  auto partial = h.connect();
  partial->send("{\"hello\":");  // a hello begun but never ended
  const auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(silent->closed_by_server(std::chrono::milliseconds(5000)));
  EXPECT_TRUE(partial->closed_by_server(std::chrono::milliseconds(5000)));
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(250));
  // An admitted client is not bound by that wait.
  auto client = h.admitted();
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_NE(call(*client, R"({"id":1,"method":"status"})").find("result"), nullptr);
}

TEST(ControlSession, AFileToWriteIsNamedAsGivenAndNeverAFolder) {
  ControlHarness h;
  auto client = h.admitted();
  const json::Value created = call(*client, R"({"id":"n","method":"new_part","params":{"name":"P"}})");
  const std::string model = created.find("result")->find("modelId")->as_string();
  const json::Value applied = call(
      *client, R"({"id":2,"method":"apply_operations","params":{"modelId":")" + model +
                   R"(","ops":[{"op":"add_feature","feature":{"id":"s1","type":"sketch","plane":{"base":"XY"},)"
                   R"("profiles":[{"kind":"rect","width":20,"height":10}]}},)"
                   R"({"op":"add_feature","feature":{"id":"e1","type":"extrude","sketch":"s1","distance":5}}]}})");
  ASSERT_TRUE(applied.find("result")->find("committed")->as_bool()) << json::to_text(applied);
  const fs::path root = h.home.root();
  fs::create_directories(root / "folder");
  std::ofstream(root / "victim.txt") << "theirs";
  fs::create_symlink(root / "victim.txt", root / "link");
  fs::create_symlink(root / "folder", root / "folder-link");

  const auto save = [&](const std::string& method, const std::string& path, const std::string& extra = "") {
    return call(*client, R"({"id":1,"method":")" + method + R"(","params":{"modelId":")" + model + R"(","path":)" +
                             json::to_text(json::Value(path)) + extra + "}}");
  };
  const std::string folder_refusal = "path names a folder, not a file: ";
  for (const std::string& method : {std::string("save_part"), std::string("export_model")}) {
    const std::string extra = method == "export_model" ? R"(,"format":"step")" : "";
    for (const std::string& path : {std::string("/"), (root / "folder").string(), (root / "folder").string() + "/",
                                   (root / "folder" / ".").string(), (root / "folder" / "..").string(),
                                   (root / "folder-link").string()}) {
      const json::Value refused = save(method, path, extra);
      ASSERT_NE(refused.find("error"), nullptr) << method << " " << path;
      EXPECT_EQ(refused.find("error")->find("message")->as_string(), folder_refusal + path) << method;
    }
    // A final link without the extension: the extension goes onto the
    // link's own name, so the file it points to is neither renamed nor
    // written.
    const json::Value saved = save(method, (root / "link").string(), extra);
    ASSERT_NE(saved.find("result"), nullptr) << json::to_text(saved);
    const std::string expected = (root / (method == "save_part" ? "link.vtpt" : "link.step")).string();
    EXPECT_EQ(saved.find("result")->find("path")->as_string(), expected);
    EXPECT_TRUE(fs::is_regular_file(expected));
  }
  EXPECT_FALSE(fs::exists(root / "victim.txt.vtpt"));
  EXPECT_FALSE(fs::exists(root / "victim.txt.step"));
  EXPECT_FALSE(fs::exists("/.vtpt"));
  EXPECT_FALSE(fs::exists(root / "folder.vtpt"));
  std::ifstream victim(root / "victim.txt");
  std::string text;
  std::getline(victim, text);
  EXPECT_EQ(text, "theirs");
}

}  // namespace
}  // namespace vantorel::shell::control
