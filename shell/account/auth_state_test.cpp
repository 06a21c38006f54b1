/*
 * Runs AuthState, its token refresh and its session watcher against a fake sign-in service, an
 * in-memory credential store and a recorder that supplies the clock, the sleeps, the log, the menu
 * and the events. A test scripts the service's answer, installs a session through store_session or
 * restore, starts the operation, then compares the session in memory, the saved text and the
 * recorded traffic. Time is mostly simulated: expiries are offsets from the recorder's clock, and
 * the watcher's waits are recorded as numbers. Real delays appear where calls must overlap, as
 * with eight callers or a sign-out during a request.
 */
#include "shell/account/auth_state.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "shell/account/session_lifecycle.hpp"
#include "shell/account/testing/account_fixture.hpp"
#include "shell/account/testing/fake_service.hpp"

namespace vantorel::shell::account {
namespace {

using testing::FakeService;
using testing::MemoryStore;
using testing::Recorder;
using testing::token_answer;

constexpr const char* kToken = "/auth/v1/token";

// The order of the members matters: auth is built from the fake's URL, the store and the
// recorder's host, so those three must be declared above it. The reverse order of destruction also
// drops this reference to auth first.
struct Fixture {
  FakeService fake;
  Recorder rec;
  std::shared_ptr<MemoryStore> store = std::make_shared<MemoryStore>();
  std::shared_ptr<AuthState> auth = std::make_shared<AuthState>(AuthConfig{fake.url(), "anon-key"}, store,
                                                                testing::quick_client(), rec.host());

  // Signs in without any request. The expiry is an absolute time, so 0 stands for a token that
  // ended long ago. The user has only an id, which lets a test see whether a refresh brought in a
  // fuller one.
  void sign_in_with_expiry(std::uint64_t expires_at) {
    auth->store_session(AuthTokens{"old-access", "old-refresh", AuthUser{"u1", {}, {}, {}}, expires_at});
  }
};

TEST(AuthStatusJson, MembersInOrderUserWithNullsErrorWithOnlyWhatItHas) {
  struct Row {
    AuthStatus status;
    std::string json;
  };
  // The two optional parts behave differently: absent user members are written as null, absent
  // error members are left out. ServiceError is filled as code, hint, message, status, while the
  // JSON puts message before hint.
  const Row rows[] = {
      {{}, R"({"configured":false,"signedIn":false,"signingIn":false})"},
      {{true, true, true, AuthUser{"u", {}, {}, {}}, std::nullopt},
       R"({"configured":true,"signedIn":true,"signingIn":true,"user":{"id":"u","email":null,"name":null,"avatarUrl":null}})"},
      {{true, false, false, std::nullopt, ServiceError{"expired", std::nullopt, "late", std::nullopt}},
       R"({"configured":true,"signedIn":false,"signingIn":false,"error":{"code":"expired","message":"late"}})"},
      {{true, false, false, std::nullopt, ServiceError{"rate_limited", "Wait.", "slow", 429}},
       R"({"configured":true,"signedIn":false,"signingIn":false,"error":{"code":"rate_limited","message":"slow","hint":"Wait.","status":429}})"},
  };
  for (const Row& row : rows) EXPECT_EQ(auth_status_json(row.status), row.json);
}

TEST(StoringSessions, SavesTheTextRaisesTheGenerationAndKeepsTheSessionWhenSavingFails) {
  Fixture f;
  f.auth->store_session(AuthTokens{"secret-access", "secret-refresh", AuthUser{"u", "e", {}, {}}, 77});
  // The expected text is built from the refresh token and the user alone; the access token and its
  // expiry are not part of what is saved.
  EXPECT_EQ(f.store->text(), stored_session_text(StoredSession{1, "secret-refresh", AuthUser{"u", "e", {}, {}}}));
  EXPECT_EQ(f.auth->generation(), 1u);
  EXPECT_EQ(f.auth->access()->access_token, "secret-access");

  // From here saving fails, yet the new session must still replace the old one in memory and raise
  // the generation to 2. The log line is compared whole, so a token slipping into it would fail
  // the test.
  f.store->unavailable = true;
  f.auth->store_session(AuthTokens{"secret-access-2", "secret-refresh-2", AuthUser{"u", {}, {}, {}}, 88});
  EXPECT_EQ(f.rec.log(), std::vector<std::string>{
                             "[auth] credential store unavailable: no bus; you will have to sign in again next time"});
  EXPECT_EQ(f.auth->generation(), 2u);
  EXPECT_EQ(f.auth->session()->refresh_token, "secret-refresh-2");
  EXPECT_EQ(f.auth->access()->expires_at, 88u);
}

TEST(AccessTokens, UsedWhileValidForMoreThanAMinuteOtherwiseRefreshedOnce) {
  struct Row {
    std::uint64_t seconds_left;
    bool refreshes;
  };
  // The margin is 60 seconds and the comparison is strict: 61 seconds left still uses the old
  // token, exactly 60 already refreshes.
  for (const Row row : {Row{61, false}, Row{60, true}, Row{0, true}}) {
    Fixture f;
    f.fake.answer(kToken, 200, token_answer("new-access", "new-refresh"));
    f.sign_in_with_expiry(f.rec.unix_now + row.seconds_left);
    auto token = f.auth->access_token();
    ASSERT_TRUE(token && token.value()) << row.seconds_left;
    EXPECT_EQ(*token.value(), row.refreshes ? "new-access" : "old-access");
    const auto seen = f.fake.seen(kToken);
    ASSERT_EQ(seen.size(), row.refreshes ? 1u : 0u);
    if (!row.refreshes) continue;
    EXPECT_EQ(seen[0].query, "grant_type=refresh_token");
    EXPECT_EQ(seen[0].body, R"({"refresh_token":"old-refresh"})");
    EXPECT_EQ(seen[0].header("apikey"), "anon-key");
    // The refresh token travels in the body and the configured key in the apikey header; the
    // ageing access token must not be sent along.
    EXPECT_FALSE(seen[0].has_header("Authorization"));
    EXPECT_EQ(f.auth->access()->expires_at, f.rec.unix_now + 3600);
    // The saved text must follow the answer: the refresh token is replaced, and the user that had
    // only an id now has the email and name from the service.
    EXPECT_EQ(f.store->text(),
              stored_session_text(StoredSession{1, "new-refresh", AuthUser{"u1", "a@b.c", "Ada", {}}}));
  }
}

TEST(AccessTokens, NobodySignedInIsNoTokenAndNoRequest) {
  Fixture f;
  auto token = f.auth->access_token();
  ASSERT_TRUE(token);
  // Being signed out is a success holding no token for access_token, but an error for refresh.
  // Callers therefore have two layers to check, the result and then the optional inside it.
  EXPECT_FALSE(token.value());
  auto refreshed = f.auth->refresh();
  ASSERT_FALSE(refreshed);
  EXPECT_EQ(refreshed.error(), (ServiceError{"signed_out", std::nullopt, "not signed in", std::nullopt}));
  EXPECT_EQ(f.fake.count(kToken), 0u);
}

TEST(AccessTokens, EightCallersFindingItExpiredMakeOneRequestAndShareTheToken) {
  Fixture f;
  // The delay of 100 ms keeps the first request open while the other callers arrive. They have to
  // wait for refresh_lock and then look at the token again; without that second look each would
  // send its own request.
  f.fake.on(kToken, [](const FakeService::Seen&) {
    return FakeService::Answer(200, token_answer("shared", "next"), std::chrono::milliseconds(100));
  });
  f.sign_in_with_expiry(0);
  std::vector<std::thread> callers;
  // Sized before the threads start, so each one writes its own element without a lock and nothing
  // is reallocated; the values are read after the joins.
  std::vector<std::string> got(8);
  for (int i = 0; i < 8; ++i) {
    callers.emplace_back([&, i] {
      auto token = f.auth->access_token();
      if (token && token.value()) got[i] = *token.value();
    });
  }
  for (auto& t : callers) t.join();
  EXPECT_EQ(f.fake.count(kToken), 1u);
  for (const auto& g : got) EXPECT_EQ(g, "shared");
}

TEST(Refresh, FailedAnswersLeaveTheSessionAndNameTheirCause) {
  struct Row {
    int status;
    std::string body;
    ServiceError error;
  };
  const Row rows[] = {
      {400, R"({"error":"invalid_grant","error_description":"Refresh Token Not Found"})",
       {"session_expired", "Sign in again.", "your session has ended: Refresh Token Not Found", 400}},
      {429, R"({"msg":"slow down"})", {"rate_limited", "Wait a minute and try again.", "too many sign-in attempts: slow down", 429}},
      {503, "", {"server", std::nullopt, "Supabase Auth error: HTTP 503", 503}},
      {200, "not json", {"bad_response", std::nullopt, "", std::nullopt}},
      {200, R"({"access_token":"a","expires_in":5})", {"bad_response", std::nullopt, "unexpected answer from Supabase Auth: no refresh_token", std::nullopt}},
  };
  for (const Row& row : rows) {
    Fixture f;
    f.fake.answer(kToken, row.status, row.body);
    f.sign_in_with_expiry(0);
    // A failed refresh may change neither the session in memory nor the saved text, even for
    // invalid_grant. Ending the session on such an answer is left to the caller, as the watcher
    // tests show.
    const auto before = f.store->text();
    auto refreshed = f.auth->refresh();
    ASSERT_FALSE(refreshed) << row.body;
    // An empty message in a row means that the rest of the text comes from the JSON parser, so
    // just the code and the fixed beginning are compared.
    if (row.error.message.empty()) {
      EXPECT_EQ(refreshed.error().code, row.error.code);
      EXPECT_TRUE(refreshed.error().message.starts_with("unexpected answer from Supabase Auth: "));
    } else {
      EXPECT_EQ(refreshed.error(), row.error);
    }
    EXPECT_EQ(f.auth->session()->refresh_token, "old-refresh");
    EXPECT_EQ(f.store->text(), before);
  }
}

TEST(Refresh, AnAnswerWithoutUserKeepsTheEarlierUser) {
  Fixture f;
  f.fake.answer(kToken, 200, token_answer("a2", "r2", 100, false));
  f.auth->store_session(AuthTokens{"a", "r", AuthUser{"u9", "x@y.z", "Bo", "pic"}, 0});
  ASSERT_TRUE(f.auth->refresh());
  EXPECT_EQ(f.auth->session()->user, (AuthUser{"u9", "x@y.z", "Bo", "pic"}));
}

TEST(Refresh, ASignOutDuringTheRequestWinsAndNothingIsSaved) {
  Fixture f;
  f.fake.on(kToken, [](const FakeService::Seen&) {
    return FakeService::Answer(200, token_answer("late", "late-refresh"), std::chrono::milliseconds(400));
  });
  f.sign_in_with_expiry(0);
  std::optional<base::Result<std::string, ServiceError>> outcome;
  std::thread refresher([&] { outcome.emplace(f.auth->refresh()); });
  // Waiting until the service has seen the request places the sign-out between request and answer.
  // The raised generation then makes refresh discard the late tokens.
  ASSERT_TRUE(f.fake.wait_for(kToken, 1));
  f.auth->end_session();
  (void)f.store->remove();
  refresher.join();
  ASSERT_FALSE(*outcome);
  EXPECT_EQ(outcome->error(),
            (ServiceError{"signed_out", std::nullopt, "the session changed during the refresh", std::nullopt}));
  EXPECT_FALSE(f.auth->session());
  EXPECT_FALSE(f.store->text());
}

TEST(Watcher, WaitsAFifthOfTheTimeLeftBetweenHalfAMinuteAndFiveMinutes) {
  struct Row {
    std::optional<std::uint64_t> seconds_left;
    std::uint64_t first_wait;  // 0: refreshes at once, no sleep before
  };
  // A fifth of 3600 is 720, capped at 300, so the wait is 3300. A fifth of 100 is 20, raised to
  // 30, so the wait is 70. With 20 seconds left the 30 already exceed them, and a restored session
  // has no access token, so both refresh at once.
  for (const Row row : {Row{3600, 3300}, Row{100, 70}, Row{20, 0}, Row{std::nullopt, 0}}) {
    Fixture f;
    f.fake.answer(kToken, 200, token_answer("a2", "r2"));
    if (row.seconds_left) {
      f.sign_in_with_expiry(f.rec.unix_now + *row.seconds_left);
    } else {
      f.auth->restore(StoredSession{1, "r", AuthUser{"u", {}, {}, {}}});
    }
    // With 0 the watcher is stopped at its first sleep, before any request. With 1 it gets through
    // the pause that follows the immediate refresh and stops at the next sleep.
    f.rec.sleeps_before_stop = row.first_wait > 0 ? 0 : 1;
    f.auth->start_session_watcher();
    ASSERT_TRUE(f.auth->watcher()->wait_ended(std::chrono::seconds(10)));
    const auto slept = f.rec.slept();
    ASSERT_FALSE(slept.empty());
    if (row.first_wait > 0) {
      EXPECT_EQ(slept[0], row.first_wait);
      EXPECT_EQ(f.fake.count(kToken), 0u);
    } else {
      EXPECT_EQ(slept[0], 10u);  // the pause after the refresh made at once
      EXPECT_EQ(f.fake.count(kToken), 1u);
    }
  }
}

TEST(Watcher, RetriesWithDoublingPausesAndASuccessResetsThem) {
  Fixture f;
  std::atomic<int> calls{0};
  f.fake.on(kToken, [&](const FakeService::Seen&) {
    const int n = ++calls;
    // Five failures give pauses of 15 to 240. The sixth call succeeds with a lifetime of 0, so
    // after a pause of 10 another refresh is due, and its failures start again at 15.
    if (n == 6) return FakeService::Answer(200, token_answer("a", "r", 0));
    return FakeService::Answer(503, "");
  });
  f.auth->restore(StoredSession{1, "r0", AuthUser{"u", {}, {}, {}}});
  // The sleep at which the watcher is stopped is recorded as well, so 7 yields eight entries.
  f.rec.sleeps_before_stop = 7;
  f.auth->start_session_watcher();
  ASSERT_TRUE(f.auth->watcher()->wait_ended(std::chrono::seconds(20)));
  EXPECT_EQ(f.rec.slept(), (std::vector<std::uint64_t>{15, 30, 60, 120, 240, 10, 15, 30}));
  EXPECT_TRUE(f.rec.logged("[auth] token refresh failed (Supabase Auth error: HTTP 503); retrying in 240s"));
  EXPECT_TRUE(f.auth->session());
}

TEST(Watcher, ARejectedRefreshTokenEndsTheSessionWithOneEvent) {
  Fixture f;
  f.fake.answer(kToken, 401, R"({"msg":"Invalid Refresh Token"})");
  // Something must be in the store beforehand, or finding it empty at the end would prove nothing.
  f.store->set_text("saved");
  f.auth->restore(StoredSession{1, "r0", AuthUser{"u", {}, {}, {}}});
  f.auth->start_session_watcher();
  ASSERT_TRUE(f.auth->watcher()->wait_ended(std::chrono::seconds(10)));
  const auto events = f.rec.events_named(kAuthChangedEvent);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].payload,
            R"({"configured":true,"signedIn":false,"signingIn":false,"error":{"code":"session_expired",)"
            R"("message":"your session has ended: Invalid Refresh Token","hint":"Sign in again.","status":401}})");
  EXPECT_TRUE(f.rec.logged("[auth] your session has ended: Invalid Refresh Token"));
  EXPECT_FALSE(f.auth->session());
  EXPECT_FALSE(f.store->text());
  EXPECT_EQ(f.rec.menu["sign_in"], true);
  EXPECT_EQ(f.rec.menu["sign_out"], false);
}

TEST(Watcher, ASecondStartStopsTheFirstAtItsNextWait) {
  Fixture f;
  f.sign_in_with_expiry(f.rec.unix_now + 3600);
  AccountHost host = f.rec.host();
  // This sleep really waits on the stop signal, for up to 30 seconds. The first watcher can thus
  // end within the 5 seconds allowed below only because the second start signalled it.
  host.sleep = [](std::chrono::seconds, StopSignal& stop) { return stop.wait_for(std::chrono::seconds(30)); };
  auto auth = std::make_shared<AuthState>(AuthConfig{f.fake.url(), "k"}, f.store, testing::quick_client(), host);
  auth->store_session(AuthTokens{"a", "r", AuthUser{"u", {}, {}, {}}, f.rec.unix_now + 3600});
  auth->start_session_watcher();
  // Taken before the second start, because watcher() hands out the current task and the first
  // would then be out of reach.
  auto first = auth->watcher();
  auth->start_session_watcher();
  EXPECT_TRUE(first->wait_ended(std::chrono::seconds(5)));
  auto second = auth->watcher();
  EXPECT_FALSE(second->ended());
  auth->stop_session_watcher();
  EXPECT_TRUE(second->wait_ended(std::chrono::seconds(5)));
}

}  // namespace
}  // namespace vantorel::shell::account
