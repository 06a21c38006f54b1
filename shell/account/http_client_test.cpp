/*
 * Checks the client against local fake services that record each request they receive. The tests
 * look at both ends: what `send` returns, and what the service saw or did not see. They cover an
 * ordinary exchange, requests refused before sending, redirects, and the limits on size and time.
 */
#include "shell/account/http_client.hpp"

#include <gtest/gtest.h>

#include "shell/account/testing/fake_service.hpp"

namespace vantorel::shell::account {
namespace {

using testing::FakeService;

TEST(HttpClient, SendsMethodHeadersBodyAndUserAgentAndReadsAnyStatus) {
  FakeService fake;
  // An unusual error status, to show that `send` counts any answer it has read as a success and
  // leaves the status to the caller.
  fake.answer("/x", 418, "teapot");
  auto client = new_http_client("Vantorel", "0.5.2");
  HttpRequest request;
  request.method = "POST";
  request.url = fake.url() + "/x";
  request.headers = {{"apikey", "k"}, {"Content-Type", "application/json"}};
  request.body = R"({"a":1})";
  auto answer = client->send(request);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer.value().status, 418);
  EXPECT_EQ(answer.value().body, "teapot");
  const auto seen = fake.seen("/x");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].header("apikey"), "k");
  EXPECT_EQ(seen[0].header("User-Agent"), "Vantorel/0.5.2");
  EXPECT_EQ(seen[0].body, R"({"a":1})");
}

TEST(HttpClient, RefusesWhatMustNotBeSentWithoutSendingIt) {
  FakeService fake;
  const std::string base = fake.url();
  struct Row {
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
  };
  // The first three rows fail on the address. The last two have a good address, so only the header
  // check can stop them: \n is 10 and \x7f is 127, both refused.
  const Row rows[] = {
      {"http://example.com/x", {}},          // plain http off this machine
      {"ftp://127.0.0.1/x", {}},             // another protocol
      {"not a url", {}},                     //
      {base + "/x", {{"apikey", "a\nb"}}},   // a header line break would start a second header
      {base + "/x", {{"apikey", "a\x7f"}}},  //
  };
  auto client = new_http_client("Vantorel", "1");
  for (const Row& row : rows) {
    HttpRequest request;
    request.url = row.url;
    request.headers = row.headers;
    EXPECT_FALSE(client->send(request)) << row.url;
  }
  // A refusal alone would not show that nothing was sent, so the service's own count is checked
  // too.
  EXPECT_EQ(fake.count("/x"), 0u);
}

TEST(HttpClient, NeverFollowsARedirect) {
  FakeService fake;
  FakeService other;
  // The target would answer if asked, so a count of 0 there means that the redirect was not
  // followed.
  other.answer("/y", 200, "moved here");
  fake.on("/x", [&](const FakeService::Seen&) {
    return FakeService::Answer{302, "", {}, {{"Location", other.url() + "/y"}}};
  });
  auto answer = new_http_client("Vantorel", "1")->send(HttpRequest{"GET", fake.url() + "/x", {}, {}, {}});
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer.value().status, 302);
  EXPECT_EQ(other.count("/y"), 0u);
}

TEST(HttpClient, BoundsTheAnswerAndTheTime) {
  FakeService fake;
  // 2048 bytes against a limit of 1024.
  fake.answer("/big", 200, std::string(2048, 'x'));
  fake.on("/slow", [](const FakeService::Seen&) { return FakeService::Answer{200, "late", std::chrono::milliseconds(1500)}; });
  HttpClientOptions options;
  options.max_answer_bytes = 1024;
  options.total_timeout = std::chrono::milliseconds(300);
  auto client = new_http_client(options);
  auto big = client->send(HttpRequest{"GET", fake.url() + "/big", {}, {}, {}});
  ASSERT_FALSE(big);
  EXPECT_NE(big.error().find("larger than 1024 bytes"), std::string::npos) << big.error();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(client->send(HttpRequest{"GET", fake.url() + "/slow", {}, {}, {}}));
  // The service answers after 1500 ms and the client gives up at 300 ms. Ending before 1400 ms
  // shows that the time-out ended the call, not the late answer.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1400));
}

}  // namespace
}  // namespace vantorel::shell::account
