/*
 * Runs a VersionChecker against a fake HTTP service and a recorder that stands in for the host's
 * log, events and clock. A test scripts the replies, calls check_version, and then compares the
 * status, the log, the events, the requests seen or the cache file. Checkers made from one Policy
 * share service, recorder and cache file, which is how a restart is played.
 */
#include "shell/account/version_policy.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "shell/account/auth_state.hpp"
#include "shell/account/testing/account_fixture.hpp"
#include "shell/account/testing/fake_service.hpp"

namespace vantorel::shell::account {
namespace {

using testing::FakeService;
using testing::Recorder;

constexpr const char* kCheck = "/rest/v1/rpc/check_version";
constexpr const char* kTouch = "/rest/v1/rpc/touch_profile";

struct Policy {
  FakeService fake;
  Recorder rec;
  // Named after the object's address, so two fixtures alive at once do not share a folder. An
  // address can come up again, which is why the constructor clears the folder as well as the
  // destructor.
  std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) /
                                 ("vantorel-policy-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
  Policy() { std::filesystem::remove_all(folder); }
  ~Policy() { std::filesystem::remove_all(folder); }

  std::shared_ptr<VersionChecker> checker(const std::string& version = "0.5.2") {
    // The version goes into the key but not into the file name, so checkers for different versions
    // read the same cache file. The AuthConfig is what makes configured() true.
    VersionSettings settings{CheckKey{fake.url(), version, "linux-x86_64", "stable"}, AuthConfig{fake.url(), "k"}};
    return std::make_shared<VersionChecker>(settings, folder / "version-check.json", testing::quick_client(),
                                            rec.host());
  }
};

TEST(VersionPolicy, ABlockSticksThroughFailuresAndRestartsUntilAnOkAnswer) {
  Policy p;
  p.fake.answer(kCheck, 200, R"({"status":"blocked","reason":"below_minimum","message":"  update now "})");
  auto checker = p.checker();
  EXPECT_TRUE(checker->check_version());
  EXPECT_TRUE(checker->blocked());
  EXPECT_EQ(p.fake.seen(kCheck)[0].body, R"({"p_channel":"stable","p_platform":"linux-x86_64","p_version":"0.5.2"})");
  EXPECT_TRUE(p.rec.logged("[version] linux-x86_64 0.5.2: Blocked (below_minimum)"));
  // Kept to show that a failed check leaves the time of the last answer in place, not the time of
  // the attempt.
  const auto checked_at = checker->status().checked_at;

  // Moves the clock on, so a checked_at wrongly taken from the failed attempt would differ.
  p.rec.unix_now += 100;
  p.fake.answer(kCheck, 503, "");
  EXPECT_FALSE(checker->check_version());
  auto status = checker->status();
  EXPECT_EQ(status.state, CheckStatus::kBlocked);
  EXPECT_TRUE(status.from_cache);
  EXPECT_EQ(status.checked_at, checked_at);
  // The reply had spaces around this text; they are gone in the stored status.
  EXPECT_EQ(status.message, "update now");
  EXPECT_EQ(status.error, "the Vantorel service has a problem: HTTP 503");
  EXPECT_TRUE(p.rec.logged("[version] check failed (the Vantorel service has a problem: HTTP 503); keeping the cached block"));

  // A second checker on the same file has no memory of the first, so its block can come from the
  // cache alone. The service still answers 503, so its own check fails too and must not lift the
  // block.
  auto restarted = p.checker();
  EXPECT_TRUE(restarted->blocked());
  EXPECT_TRUE(p.rec.logged("[version] this version was blocked at the last successful check"));
  EXPECT_FALSE(restarted->check_version());
  EXPECT_TRUE(restarted->blocked());
  // Another version does not inherit the block.
  EXPECT_FALSE(p.checker("0.5.3")->blocked());

  p.fake.answer(kCheck, 200, R"({"status":"ok"})");
  EXPECT_TRUE(restarted->check_version());
  EXPECT_FALSE(restarted->blocked());
  // The whole text is compared, so a reason, message or error left over from the block would show
  // up here.
  EXPECT_EQ(version_status_json(restarted->status()),
            R"({"state":"ok","configured":true,"currentVersion":"0.5.2","platform":"linux-x86_64","channel":"stable",)"
            R"("checkedAt":)" + std::to_string(p.rec.unix_now) + R"(,"fromCache":false})");
  // The temporary file of the cache write must not stay behind.
  EXPECT_FALSE(std::filesystem::exists(p.folder / "version-check.json.tmp"));
}

TEST(VersionPolicy, AnswersThatAreNoVerdictAreFailuresAndNotCached) {
  // The first row gives the full message, the others just its fixed start, because the rest is the
  // parser's own wording.
  const std::pair<std::string, std::string> rows[] = {
      {R"({"status":"unknown"})", "unexpected answer from the version check: status \"unknown\""},
      {R"({"status":"ok"} trailing)", "unexpected answer from the version check: "},
      {R"({"status":"maybe"})", "unexpected answer from the version check: "},
      {"", "unexpected answer from the version check: "},
  };
  for (const auto& [body, message] : rows) {
    // A fresh fixture for every row, so the check for a missing cache file cannot be upset by an
    // earlier row.
    Policy p;
    p.fake.answer(kCheck, 200, body);
    auto checker = p.checker();
    EXPECT_FALSE(checker->check_version()) << body;
    const auto status = checker->status();
    EXPECT_EQ(status.state, CheckStatus::kUnknown);
    ASSERT_TRUE(status.error);
    EXPECT_TRUE(status.error->starts_with(message)) << *status.error;
    EXPECT_FALSE(std::filesystem::exists(p.folder / "version-check.json")) << body;
    // The page is told of a failed check too, exactly once.
    EXPECT_EQ(p.rec.events_named(kVersionStatusEvent).size(), 1u);
  }
}

TEST(VersionPolicy, AnAnnouncedUpdateIsOfferedFromThePolicyOrTheUpdater) {
  const std::string body =
      R"({"status":"update_available","latest":"0.6.0","release_notes":"new","download_url":"https://vantorel.com/download","message":"m"})";
  struct Row {
    std::string body;
    std::optional<UpdateOffer> updater;
    std::optional<std::string> event;
  };
  // Row one has no updater, so the policy's data is sent, with no date and installable false. In
  // row two the updater's version, notes, date and installable flag win, while message and link
  // come from the policy. In row three the plain http link does not survive, so there is nothing
  // to offer although the check itself succeeds.
  const Row rows[] = {
      {body, std::nullopt,
       R"({"version":"0.6.0","currentVersion":"0.5.2","notes":"new","message":"m","downloadUrl":"https://vantorel.com/download","installable":false})"},
      {body, UpdateOffer{"0.6.1", "0.5.2", "u-notes", "2025-01-01", std::nullopt, std::nullopt, true},
       R"({"version":"0.6.1","currentVersion":"0.5.2","notes":"u-notes","date":"2025-01-01","message":"m","downloadUrl":"https://vantorel.com/download","installable":true})"},
      {R"({"status":"update_available","latest":"0.6.0","download_url":"http://vantorel.com/x"})", std::nullopt,
       std::nullopt},
  };
  for (const Row& row : rows) {
    Policy p;
    p.fake.answer(kCheck, 200, row.body);
    auto checker = p.checker();
    if (row.updater) {
      checker->set_updater_check([offer = *row.updater]() -> base::Result<std::optional<UpdateOffer>, std::string> {
        return std::optional<UpdateOffer>(offer);
      });
    }
    EXPECT_TRUE(checker->check_version());
    const auto offers = p.rec.events_named(kUpdateAvailableEvent);
    ASSERT_EQ(offers.size(), row.event ? 1u : 0u);
    if (row.event) {
      EXPECT_EQ(offers[0].payload, *row.event);
    }
  }
}

TEST(VersionPolicy, TheCheckInGoesOnlyForASignedInUserWithTheirToken) {
  Policy p;
  p.fake.answer(kCheck, 200, R"({"status":"ok"})");
  p.fake.answer(kTouch, 204, "");
  auto checker = p.checker();
  // The test must hold this pointer to the end: the checker has a weak one, and would skip the
  // check-in if the account were gone.
  auto auth = std::make_shared<AuthState>(AuthConfig{p.fake.url(), "k"}, std::make_shared<testing::MemoryStore>(),
                                          testing::quick_client(), p.rec.host());
  checker->set_account(auth);
  checker->check_version();
  EXPECT_EQ(p.fake.count(kTouch), 0u);
  // Expires an hour after the recorder's clock, so the token is still valid at the next check.
  auth->store_session(AuthTokens{"user-access", "r", AuthUser{"u", {}, {}, {}}, p.rec.unix_now + 3600});
  checker->check_version();
  const auto seen = p.fake.seen(kTouch);
  // One request after two checks: the signed-out one sent none.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].body, R"({"p_app_version":"0.5.2","p_platform":"linux-x86_64"})");
  EXPECT_EQ(seen[0].header("Authorization"), "Bearer user-access");
}

}  // namespace
}  // namespace vantorel::shell::account
