/*
 * Checks call_rpc and api_health against a fake HTTP service that gives set answers by path and
 * keeps the requests it receives. Table rows pair an input with the exact header, text or error
 * code expected. The procedure tests pass an AuthConfig straight in, while the health tests go
 * through an AuthState over an in-memory store, because api_health gets the user's token from
 * there. Request counts back up the answers: one call makes one request, and a refused base
 * address makes none.
 */
#include "shell/account/service_calls.hpp"

#include <gtest/gtest.h>

#include "base/json/json.hpp"
#include "shell/account/auth_state.hpp"
#include "shell/account/testing/account_fixture.hpp"
#include "shell/account/testing/fake_service.hpp"

namespace vantorel::shell::account {
namespace {

using testing::FakeService;
using testing::Recorder;

// The path call_rpc must build from the procedure name "check_version"; the fake is set up and
// queried by this same path.
constexpr const char* kRpc = "/rest/v1/rpc/check_version";

TEST(RemoteProcedures, CarryTheKeyAlwaysAndTheBearerByTheRule) {
  struct Row {
    std::string key;
    std::optional<std::string> token;
    std::optional<std::string> authorization;
  };
  // The first key has the prefix and two dots, so it doubles as the bearer token. One dot, three
  // dots or another prefix fail the shape and leave the header out. In the last row the user's
  // token is sent although the key is not JWT-shaped.
  const Row rows[] = {
      {"eyJa.b.c", std::nullopt, "Bearer eyJa.b.c"},
      {"eyJa.b", std::nullopt, std::nullopt},
      {"eyJa.b.c.d", std::nullopt, std::nullopt},
      {"sb_publishable_x", std::nullopt, std::nullopt},
      {"sb_publishable_x", "user-token", "Bearer user-token"},
  };
  FakeService fake;
  // An empty 204 must come back as success with an empty string, which shows that the body is
  // handed on without being read as JSON.
  fake.answer(kRpc, 204, "");
  auto client = testing::quick_client();
  for (const Row& row : rows) {
    auto body = call_rpc(AuthConfig{fake.url(), row.key}, *client, "check_version",
                         base::json::Map{{"p_version", base::json::Value("1")}}, row.token);
    ASSERT_TRUE(body);
    EXPECT_EQ(body.value(), "");
    // The fake outlives the loop and gathers the requests of all rows, so the last one belongs to
    // this row.
    const auto seen = fake.seen(kRpc).back();
    EXPECT_EQ(seen.header("apikey"), row.key);
    EXPECT_EQ(seen.header("Content-Type"), "application/json");
    EXPECT_EQ(seen.body, R"({"p_version":"1"})");
    // Presence is compared first, so that a header sent with an empty value does not pass for one
    // left out.
    EXPECT_EQ(seen.has_header("Authorization"), row.authorization.has_value()) << row.key;
    if (row.authorization) {
      EXPECT_EQ(seen.header("Authorization"), *row.authorization);
    }
  }
}

TEST(RemoteProcedures, FailuresBecomeServiceErrorsWithTheirExactTexts) {
  FakeService fake;
  auto client = testing::quick_client();
  const AuthConfig config{fake.url(), "k"};
  // Whole errors are compared here, so a stray hint or status fails the test as well as a wrong
  // text.
  EXPECT_EQ(call_rpc(std::nullopt, *client, "check_version", nullptr, std::nullopt).error(),
            (ServiceError{"not_configured", std::nullopt, "The Vantorel backend is not configured.", std::nullopt}));
  struct Row {
    int status;
    std::string body;
    ServiceError error;
  };
  // One row for each source of the message: "message" behind the server prefix, joined "msg"
  // texts, and the bare status for a body that is not JSON.
  const Row rows[] = {
      {500, R"({"message":"boom"})", {"server", "Try again later.", "the Vantorel service has a problem: boom", 500}},
      {422, R"({"detail":[{"msg":"a"},{"msg":"b"}]})", {"bad_request", std::nullopt, "a; b", 422}},
      {418, "not json", {"http", std::nullopt, "HTTP 418", 418}},
  };
  for (const Row& row : rows) {
    fake.answer(kRpc, row.status, row.body);
    EXPECT_EQ(call_rpc(config, *client, "check_version", nullptr, std::nullopt).error(), row.error);
  }
  // Counts on nothing listening on loopback port 1, so the connection fails without leaving the
  // machine.
  const AuthConfig closed{"http://127.0.0.1:1", "k"};
  auto unreachable = call_rpc(closed, *client, "check_version", nullptr, std::nullopt);
  ASSERT_FALSE(unreachable);
  EXPECT_EQ(unreachable.error().code, "network");
  // Only the start is compared, because the rest is the transport's own wording.
  EXPECT_TRUE(unreachable.error().message.starts_with("cannot reach the server: "));
  EXPECT_EQ(unreachable.error().hint, "Check your internet connection and try again.");
}

TEST(ServiceHealth, AnswersStatusAndVersionOrNamesTheFault) {
  struct Row {
    std::string base_path;  // appended to the fake's address
    int status;
    std::string body;
    std::string answer;  // empty: an error whose code is `code`
    std::string code;
  };
  // An unknown member is dropped, a null version is left out of the answer, and an array is read
  // by position, so ["ok","2"] gives status "ok" and version "2". A blank body, a missing status
  // and text after the object are each bad_response, while the 503 keeps the code that its status
  // gives.
  const Row rows[] = {
      {"", 200, R"({"status":"ok","version":"1.2.3","extra":1})", R"({"status":"ok","version":"1.2.3"})", ""},
      {"/api", 200, R"({"status":"ok","version":null})", R"({"status":"ok"})", ""},
      {"/api/", 200, R"(["ok","2"])", R"({"status":"ok","version":"2"})", ""},
      {"", 200, "  ", "", "bad_response"},
      {"", 200, R"({"version":"1"})", "", "bad_response"},
      {"", 200, R"({"status":"ok"} x)", "", "bad_response"},
      {"", 503, R"({"detail":"maintenance"})", "", "server"},
  };
  for (const Row& row : rows) {
    // A new fake for each row keeps the count at the end of the loop to this row's request.
    FakeService fake;
    fake.answer("/health", row.status, row.body);
    // Both paths get the same answer, so only the count tells whether the base and "health" were
    // joined rightly; "/api" and "/api/" must both lead to "/api/health".
    fake.answer("/api/health", row.status, row.body);
    Recorder rec;
    // No AuthConfig at all: the health request must work in a build without sign-in.
    AuthState auth(std::nullopt, std::make_shared<testing::MemoryStore>(), testing::quick_client(), rec.host());
    auto answer = api_health(fake.url() + row.base_path, auth);
    if (!row.answer.empty()) {
      ASSERT_TRUE(answer) << row.body << ": " << answer.error().message;
      EXPECT_EQ(answer.value(), row.answer);
    } else {
      ASSERT_FALSE(answer) << row.body;
      EXPECT_EQ(answer.error().code, row.code);
    }
    // The count also holds for the failing rows, so a 503 is not asked again.
    EXPECT_EQ(fake.count(row.base_path.empty() ? "/health" : "/api/health"), 1u) << row.base_path;
  }
}

TEST(ServiceHealth, SendsTheUsersTokenWhenSignedInAndRefusesUnsafeBases) {
  FakeService fake;
  fake.answer("/health", 200, R"({"status":"ok"})");
  Recorder rec;
  auto auth = std::make_shared<AuthState>(AuthConfig{fake.url(), "k"}, std::make_shared<testing::MemoryStore>(),
                                          testing::quick_client(), rec.host());
  ASSERT_TRUE(api_health(fake.url(), *auth));
  // Without a session the request still goes out, just without the header.
  EXPECT_FALSE(fake.seen("/health").back().has_header("Authorization"));
  // The expiry lies an hour after the recorder's clock, so the access token can be used as it
  // stands, without a refresh.
  auth->store_session(AuthTokens{"user-access", "r", AuthUser{"u", {}, {}, {}}, rec.unix_now + 3600});
  ASSERT_TRUE(api_health(fake.url(), *auth));
  EXPECT_EQ(fake.seen("/health").back().header("Authorization"), "Bearer user-access");
  // The anon key goes with the account service's requests; the online API must not receive it.
  EXPECT_FALSE(fake.seen("/health").back().has_header("apikey"));

  EXPECT_EQ(api_health(std::nullopt, *auth).error(),
            (ServiceError{"not_configured", "Set apiBaseUrl in config.json or VANTOREL_API_BASE_URL at build time.",
                          "The Vantorel online service is not configured in this build.", std::nullopt}));
  EXPECT_EQ(api_health("http://example.com", *auth).error().message,
            "the API base URL must be https (http only for localhost)");
  // Still the two requests of the successful calls: neither refused base led to another.
  EXPECT_EQ(fake.count("/health"), 2u);
}

}  // namespace
}  // namespace vantorel::shell::account
