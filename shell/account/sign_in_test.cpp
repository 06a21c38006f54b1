/*
 * Drives the sign-in through its public functions against a fake token service, a store in memory
 * and a recorder with a settable clock. The SignIn fixture starts an attempt and pulls the state
 * and challenge out of the address the browser was asked to open, so a test can build the link a
 * browser would hand back. Results are read from what is left behind: token requests, events, log
 * lines, status and stored text. A successful sign-in also starts a watcher, which has to end
 * before the recorder is destroyed.
 */
#include "shell/account/sign_in.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "base/json/json.hpp"
#include "shell/account/testing/account_fixture.hpp"
#include "shell/account/testing/fake_service.hpp"

namespace vantorel::shell::account {
namespace {

using testing::FakeService;
using testing::MemoryStore;
using testing::Recorder;

constexpr const char* kToken = "/auth/v1/token";

// Returns the value still encoded, or an empty string when the name is absent. The 2 added to the
// name's length skips the "?" or "&" in front and the "=" behind. For the last parameter no "&" is
// found, and the very large length that results makes substr run to the end.
std::string query_value(const std::string& url, const std::string& name) {
  const auto at = url.find("&" + name + "=") != std::string::npos ? url.find("&" + name + "=") : url.find("?" + name + "=");
  if (at == std::string::npos) return {};
  const auto start = at + name.size() + 2;
  return url.substr(start, url.find('&', start) - start);
}

// A started sign-in against the fake: the captured authorize address,
// the state and the challenge it carried. The fake's token endpoint
// checks the challenge against the verifier it is sent.
struct SignIn {
  // Members are destroyed in reverse order, so auth goes before the recorder and the fake service
  // it works with.
  FakeService fake;
  Recorder rec;
  std::shared_ptr<MemoryStore> store = std::make_shared<MemoryStore>();
  std::shared_ptr<AuthState> auth = std::make_shared<AuthState>(AuthConfig{fake.url(), "anon-key"}, store,
                                                                testing::quick_client(), rec.host());
  std::string url;
  std::string state;
  std::string challenge;

  SignIn() {
    // The handler reads challenge when a request arrives, not now; the constructor fills it in
    // further down, before a test delivers a callback. It captures this, so a SignIn has to stay
    // where it was built.
    fake.on(kToken, [this](const FakeService::Seen& seen) {
      auto body = base::json::parse(seen.body);
      const base::json::Value* verifier = body ? body.value().find("code_verifier") : nullptr;
      if (!verifier || code_challenge(verifier->as_string()) != challenge) {
        return FakeService::Answer(400, R"({"error_description":"code challenge does not match"})");
      }
      return FakeService::Answer(200, testing::token_answer("access-1", "refresh-1"));
    });
    auto started = auth_sign_in(*auth);
    EXPECT_TRUE(started);
    url = rec.opened.at(0);
    state = query_value(url, "redirect_to");
    // redirect_to is itself encoded, so the state follows the encoded "?state=", which is 3 + 5 +
    // 3 = 11 characters long.
    state = state.substr(state.find("%3Fstate%3D") + 11);
    challenge = query_value(url, "code_challenge");
  }
  void advance(std::chrono::seconds s) {
    // The host's monotonic clock reads this value under the same lock, possibly from another
    // thread.
    std::lock_guard g(rec.lock);
    rec.monotonic += s;
  }
  // The watcher thread calls into the recorder, so it has to be gone
  // before the recorder is.
  void end_watcher() {
    // The handle is fetched before the stop, so there is still something to wait on afterwards.
    // Without a watcher the wait is skipped. Tests that call this themselves meet it again in the
    // destructor.
    auto task = auth->watcher();
    auth->stop_session_watcher();
    if (task) {
      EXPECT_TRUE(task->wait_ended(std::chrono::seconds(10)));
    }
  }
  ~SignIn() { end_watcher(); }
};

TEST(StartingASignIn, OpensTheAuthorizeAddressWithAFreshVerifierAndState) {
  SignIn s;
  EXPECT_EQ(s.state.size(), 32u);
  // A SHA-256 digest has 32 bytes, which unpadded base64url writes in 43 characters.
  EXPECT_EQ(s.challenge.size(), 43u);
  EXPECT_EQ(s.url, s.fake.url() + "/auth/v1/authorize?provider=google&redirect_to=vantorel%3A%2F%2Fauth%2Fcallback%3Fstate%3D" +
                       s.state + "&code_challenge=" + s.challenge + "&code_challenge_method=s256");
  const auto events = s.rec.events_named(kAuthChangedEvent);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].payload, R"({"configured":true,"signedIn":false,"signingIn":true})");
  // A second start replaces the attempt: the first state no longer fits.
  const std::string first_state = s.state;
  ASSERT_TRUE(auth_sign_in(*s.auth));
  handle_auth_callback(s.auth, "vantorel://auth/callback?state=" + first_state + "&code=c");
  EXPECT_EQ(s.fake.count(kToken), 0u);
  // The old state does not match, so the second attempt is left waiting.
  EXPECT_TRUE(s.auth->status().signing_in);
}

TEST(StartingASignIn, RefusedWithoutConfigurationOrBrowserAndNothingPending) {
  Recorder rec;
  auto store = std::make_shared<MemoryStore>();
  AuthState unconfigured(std::nullopt, store, testing::quick_client(), rec.host());
  auto refused = auth_sign_in(unconfigured);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "not_configured");
  EXPECT_FALSE(unconfigured.status().signing_in);

  rec.browser_fails = true;
  AuthState configured(AuthConfig{"https://x.supabase.co", "k"}, store, testing::quick_client(), rec.host());
  auto no_browser = auth_sign_in(configured);
  ASSERT_FALSE(no_browser);
  EXPECT_EQ(no_browser.error().code, "browser");
  EXPECT_EQ(no_browser.error().message, "cannot open the web browser: no handler");
  EXPECT_FALSE(configured.status().signing_in);
  // Both starts ended before the event, which is sent only once the browser has opened.
  EXPECT_TRUE(rec.events.empty());
}

TEST(SignInCallback, ACodeInTimeSignsInOnceAndTheRepeatIsIgnored) {
  SignIn s;
  s.advance(std::chrono::seconds(5));
  const std::string link = "vantorel://auth/callback?state=" + s.state + "&code=the-code";
  handle_auth_callback(s.auth, link);
  const auto seen = s.fake.seen(kToken);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].query, "grant_type=pkce");
  EXPECT_TRUE(seen[0].body.starts_with(R"({"auth_code":"the-code","code_verifier":")"));
  EXPECT_TRUE(s.rec.logged("[auth] signed in"));
  auto events = s.rec.events_named(kAuthChangedEvent);
  // One event comes from the start in the fixture, the other from the callback.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].payload,
            R"({"configured":true,"signedIn":true,"signingIn":false,"user":{"id":"u1","email":"a@b.c","name":"Ada","avatarUrl":null}})");
  EXPECT_TRUE(s.auth->watcher());
  EXPECT_EQ(s.rec.signed_in_hooks, 1);
  EXPECT_EQ(s.rec.focused, 1);
  EXPECT_TRUE(s.store->text()->find("refresh-1") != std::string::npos);
  // With the watcher ended, the counts below can change only through the repeated callback.
  s.end_watcher();

  // The first delivery used the attempt up, so the same link now finds none and adds nothing but a
  // log line.
  handle_auth_callback(s.auth, link);
  EXPECT_EQ(s.fake.count(kToken), 1u);
  EXPECT_EQ(s.rec.events_named(kAuthChangedEvent).size(), 2u);
  EXPECT_TRUE(s.rec.logged("[auth] ignored a sign-in callback: no sign-in is in progress"));
  // Nothing secret in the log.
  for (const auto& line : s.rec.log()) {
    EXPECT_EQ(line.find(s.state), std::string::npos);
    EXPECT_EQ(line.find("the-code"), std::string::npos);
    EXPECT_EQ(line.find("refresh-1"), std::string::npos);
  }
}

TEST(SignInCallback, EachWayALinkCanFail) {
  struct Row {
    std::string query;  // after "vantorel://auth/callback"; STATE stands for the attempt's state
    std::chrono::seconds after;
    std::string code;  // of the failure
    std::string message;
    bool still_pending;
    bool event;  // false: only logged as ignored
  };
  // A wrong state leaves the attempt pending, and so does an empty one, which is read as no state
  // at all. The last row fails while the link is being read, before the attempt is taken, so it
  // stays pending too, yet as a failure it sends an event. An error wins over a code in the same
  // link, and 601 seconds is one past the limit.
  const Row rows[] = {
      {"?state=wrong&code=c", std::chrono::seconds(1), "state_mismatch",
       "the sign-in response does not belong to this sign-in attempt and was ignored", true, false},
      {"?state=&code=c", std::chrono::seconds(1), "state_mismatch",
       "the sign-in response does not belong to this sign-in attempt and was ignored", true, false},
      {"?state=STATE&error=access_denied&error_description=User+said+no", std::chrono::seconds(1), "cancelled",
       "sign-in failed: User said no", false, true},
      {"?state=STATE&error_code=otp_expired", std::chrono::seconds(1), "auth", "sign-in failed: otp_expired", false,
       true},
      {"?state=STATE&error=server_error&code=c", std::chrono::seconds(1), "auth", "sign-in failed: server_error",
       false, true},
      {"?state=STATE&code=c", std::chrono::seconds(601), "expired", "the sign-in took too long", false, true},
      {"?state=STATE", std::chrono::seconds(1), "bad_callback", "unexpected sign-in callback: no authorization code",
       true, true},
  };
  for (const Row& row : rows) {
    // Each row gets its own SignIn, since a row may use up the attempt and its clock change must
    // not reach the next one.
    SignIn s;
    s.advance(row.after);
    std::string query = row.query;
    // Five characters are replaced, the length of "STATE"; the search is case-sensitive, so the
    // parameter name "state" is not touched.
    if (auto at = query.find("STATE"); at != std::string::npos) query.replace(at, 5, s.state);
    handle_auth_callback(s.auth, "vantorel://auth/callback" + query);
    EXPECT_EQ(s.fake.count(kToken), 0u) << row.query;
    EXPECT_EQ(s.auth->status().signing_in, row.still_pending) << row.query;
    const auto events = s.rec.events_named(kAuthChangedEvent);
    if (row.event) {
      ASSERT_EQ(events.size(), 2u) << row.query;
      EXPECT_NE(events[1].payload.find(R"("error":{"code":")" + row.code + R"(","message":")" + row.message + "\""),
                std::string::npos)
          << events[1].payload;
      EXPECT_TRUE(s.rec.logged("[auth] sign-in failed: " + row.message));
    } else {
      EXPECT_EQ(events.size(), 1u) << row.query;
      EXPECT_TRUE(s.rec.logged("[auth] ignored a sign-in callback: " + row.message));
    }
  }
}

TEST(SignInCallback, ExactlyTheTimeLimitStillSignsInAndTheFragmentCounts) {
  SignIn s;
  // The limit is checked with "greater than", so 600 seconds is the longest wait accepted. The
  // link has no query at all: state and code both stand after the "#".
  s.advance(std::chrono::seconds(600));
  handle_auth_callback(s.auth, "vantorel://auth/callback#state=" + s.state + "&code=c");
  EXPECT_EQ(s.fake.count(kToken), 1u);
  EXPECT_TRUE(s.auth->status().signed_in);
  s.end_watcher();
}

TEST(SignInCallback, ATokenAnswerWithoutRefreshTokenUsesTheAttemptAndChangesNothing) {
  SignIn s;
  // This answer takes the place of the handler set in the constructor, so the challenge is not
  // checked here.
  s.fake.answer(kToken, 200, R"({"access_token":"a","expires_in":60,"user":{"id":"u"}})");
  handle_auth_callback(s.auth, "vantorel://auth/callback?state=" + s.state + "&code=c");
  EXPECT_TRUE(s.rec.logged("[auth] sign-in failed: unexpected answer from Supabase Auth: no refresh_token"));
  // The attempt is taken before the exchange and the session is stored only after the whole answer
  // has been read. So signing in is over, while the store is still empty.
  const auto status = s.auth->status();
  EXPECT_FALSE(status.signed_in);
  EXPECT_FALSE(status.signing_in);
  EXPECT_FALSE(s.store->text());
}

TEST(SignInCallback, EightThreadsDeliveringOneLinkMakeOneExchange) {
  SignIn s;
  const std::string link = "vantorel://auth/callback?state=" + s.state + "&code=c";
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back([&] { handle_auth_callback(s.auth, link); });
  for (auto& t : threads) t.join();
  // One thread takes the attempt and makes the request. The other seven must find none, which is a
  // different message from a state that does not match.
  EXPECT_EQ(s.fake.count(kToken), 1u);
  int ignored = 0;
  for (const auto& line : s.rec.log()) ignored += line == "[auth] ignored a sign-in callback: no sign-in is in progress";
  EXPECT_EQ(ignored, 7);
  s.end_watcher();
}

TEST(CallbackLinks, ReadQueryBeforeFragmentAndDecodeTheirValues) {
  struct Row {
    std::string link;
    std::optional<std::string> state;
    std::string code_or_error;
    std::optional<std::string> description;
  };
  // "a%2Bb" reads as "a+b" because a value is decoded once. Query pairs come first, so the state
  // "q" beats the fragment's "f", and an empty state is passed over for "second". "%zz" has no hex
  // digits and stays as it is.
  const Row rows[] = {
      {"vantorel://auth/callback?state=q&code=a%2Bb#state=f", "q", "a+b", std::nullopt},
      {"vantorel://auth/callback/?state=&state=second&code=x", "second", "x", std::nullopt},
      {"vantorel://auth/callback#error=e&error_description=two+words%21", std::nullopt, "e", "two words!"},
      {"vantorel://auth/callback?code=c%zz", std::nullopt, "c%zz", std::nullopt},
  };
  for (const Row& row : rows) {
    auto read = read_auth_callback(row.link);
    ASSERT_TRUE(read) << row.link;
    EXPECT_EQ(read.value().state, row.state) << row.link;
    if (const auto* code = std::get_if<AuthCode>(&read.value().outcome)) {
      EXPECT_EQ(code->code, row.code_or_error);
    } else {
      const auto& error = std::get<ProviderError>(read.value().outcome);
      EXPECT_EQ(error.error, row.code_or_error);
      EXPECT_EQ(error.description, row.description);
    }
  }
  // The last link is well formed, but its 9000 letters exceed the limit of 8192 bytes. It is
  // refused before it is parsed, with the same message as a text that is no URL.
  const std::pair<std::string, std::string> refused[] = {
      {"not a url", "unexpected sign-in callback: not a URL"},
      {"vantorel://other/callback?code=c", "unexpected sign-in callback: not vantorel://auth/callback"},
      {"vantorel://auth/callbackx?code=c", "unexpected sign-in callback: not vantorel://auth/callback"},
      {"vantorel://auth/callback?code=" + std::string(9000, 'a'), "unexpected sign-in callback: not a URL"},
  };
  for (const auto& [link, message] : refused) {
    auto read = read_auth_callback(link);
    ASSERT_FALSE(read) << link;
    EXPECT_EQ(read.error().message, message);
  }
}

}  // namespace
}  // namespace vantorel::shell::account
