// Runs only inside testdata/with_keyring.sh, which provides the Secret
// Service (or its absence); elsewhere the tests are skipped.
#include <gtest/gtest.h>

#include <cstdlib>

#include "shell/account/auth_state.hpp"
#include "shell/account/credential_store.hpp"
#include "shell/account/session_lifecycle.hpp"
#include "shell/account/testing/account_fixture.hpp"
#include "shell/account/testing/fake_service.hpp"

namespace vantorel::shell::account {
namespace {

using testing::FakeService;
using testing::Recorder;

// Sets up an account over a real CredentialEntry. The entry's account name comes from the fake's
// address, so two calls with the same fake reach the same keyring item; the restart below depends
// on that.
std::shared_ptr<AuthState> account_on(const FakeService& fake, Recorder& rec) {
  auto entry = std::make_shared<CredentialEntry>("com.vantorel.desktop", credential_account(fake.url()));
  return std::make_shared<AuthState>(AuthConfig{fake.url(), "anon"}, entry, testing::quick_client(), rec.host());
}

TEST(KeyringEntry, SavedAtSignInRestoredRefreshedAtOnceAndRemovedAtSignOut) {
  if (std::getenv("VANTOREL_KEYRING_TEST") == nullptr) GTEST_SKIP() << "needs testdata/with_keyring.sh";
  FakeService fake;
  fake.answer("/auth/v1/token", 200, testing::token_answer("keyring-secret-a2", "keyring-secret-r2"));
  fake.answer("/auth/v1/logout", 204, "");
  Recorder rec;
  {
    // The first AuthState goes out of scope at the end of this block, so the second can learn of
    // the session only through the keyring.
    auto first = account_on(fake, rec);
    first->store_session(AuthTokens{"keyring-secret-a1", "keyring-secret-r1", AuthUser{"u1", {}, {}, {}}, 1});
    ASSERT_TRUE(rec.log().empty()) << rec.log()[0];
  }
  auto second = account_on(fake, rec);
  auto read = second->credential_store().read();
  ASSERT_TRUE(read) << read.error();
  // The expected text is built from the refresh token and the user; the access token a1 is no part
  // of it.
  EXPECT_EQ(*read.value(), stored_session_text(StoredSession{1, "keyring-secret-r1", AuthUser{"u1", {}, {}, {}}}));

  rec.sleeps_before_stop = 0;
  restore_session(second);
  EXPECT_TRUE(rec.logged("[auth] restored the saved session"));
  // The checks below look at the outcome of the refresh, so they must come after the watcher has
  // ended. The wait is bounded at 10 s.
  ASSERT_TRUE(second->watcher()->wait_ended(std::chrono::seconds(10)));
  EXPECT_EQ(fake.count("/auth/v1/token"), 1u);
  EXPECT_EQ(second->access()->access_token, "keyring-secret-a2");
  // The refresh answer brought a new refresh token, r2, and the entry must now hold it in place of
  // r1.
  EXPECT_NE(second->credential_store().read().value()->find("keyring-secret-r2"), std::string::npos);

  auth_sign_out(*second);
  EXPECT_EQ(fake.count("/auth/v1/logout"), 1u);
  auto after = second->credential_store().read();
  // Two layers: the read itself must succeed, and the value inside must be none, which means that
  // no entry is left.
  ASSERT_TRUE(after);
  EXPECT_FALSE(after.value());
}

TEST(NoKeyring, EveryOperationSaysTheStoreIsUnavailableAndTheSessionHoldsForTheRun) {
  if (std::getenv("VANTOREL_NO_KEYRING_TEST") == nullptr) GTEST_SKIP() << "needs testdata/with_keyring.sh";
  FakeService fake;
  Recorder rec;
  auto auth = account_on(fake, rec);
  auto read = auth->credential_store().read();
  ASSERT_FALSE(read);
  EXPECT_TRUE(read.error().starts_with("credential store unavailable: ")) << read.error();
  auth->store_session(AuthTokens{"keyring-secret-a", "keyring-secret-r", AuthUser{"u", {}, {}, {}}, 1});
  // The failed write is reported in a single line, which carries the store's own sentence but
  // neither token.
  ASSERT_EQ(rec.log().size(), 1u);
  EXPECT_TRUE(rec.log()[0].starts_with("[auth] credential store unavailable: "));
  EXPECT_TRUE(rec.log()[0].ends_with("; you will have to sign in again next time"));
  EXPECT_EQ(rec.log()[0].find("keyring-secret"), std::string::npos);
  // Being signed in rests on the session in memory, so the failed save does not undo it.
  EXPECT_TRUE(auth->status().signed_in);
}

}  // namespace
}  // namespace vantorel::shell::account
