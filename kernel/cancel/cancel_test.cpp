/*
 * Checks the per-thread cancel slot by raising flags at chosen moments and watching what
 * checkpoints and queries on that thread report. Scopes put tokens into the slot, and the
 * assertions after a scope's block show what its end put back. Tests that expect an untouched slot
 * run their body on a new thread, while the others use the test's own thread and leave its slot as
 * they found it.
 */
#include "kernel/cancel/cancel.hpp"

#include <exception>
#include <thread>
#include <type_traits>

#include <gtest/gtest.h>

namespace vantorel::kernel {
namespace {

// The adapter's guard relies on catch (const std::exception&) never seeing a
// cancellation.
static_assert(!std::is_base_of_v<std::exception, Cancelled>);

// Runs `body` on a thread whose slot has never been touched.
template <class Body>
void on_fresh_thread(Body body) {
  std::thread thread(body);
  // Joining here keeps the body's assertions inside the running test; destroying a thread that is
  // still joinable would terminate the process.
  thread.join();
}

TEST(CancelSlot, NeverGivenATokenLetsWorkGoOn) {
  on_fresh_thread([] {
    EXPECT_NO_THROW(cancel_checkpoint());
    EXPECT_FALSE(is_cancelled());
    EXPECT_FALSE(current_cancel_token().has_value());
  });
}

TEST(CancelSlot, FlagRaisedBeforeTheScopeStopsTheFirstCheckpoint) {
  CancelToken token = CancelToken::make();
  token.cancel();
  {
    CancelScope scope(token);
    EXPECT_TRUE(is_cancelled());
    EXPECT_THROW(cancel_checkpoint(), Cancelled);
    // The throw does not use up the request: the flag stays raised, so a later checkpoint under
    // this scope would unwind again.
    EXPECT_TRUE(is_cancelled());
  }
  EXPECT_FALSE(is_cancelled());
  EXPECT_NO_THROW(cancel_checkpoint());
}

TEST(CancelSlot, FlagRaisedDuringTheWorkStopsTheNextCheckpoint) {
  CancelToken token = CancelToken::make();
  CancelScope scope(token);
  EXPECT_NO_THROW(cancel_checkpoint());
  EXPECT_FALSE(is_cancelled());
  // Raised through another reference, from another thread, as the operation
  // runner does.
  std::thread([copy = token] { copy.cancel(); }).join();
  EXPECT_TRUE(is_cancelled());
  EXPECT_THROW(cancel_checkpoint(), Cancelled);
}

TEST(CancelSlot, CurrentTokenSharesTheSlotsFlag) {
  CancelToken token = CancelToken::make();
  CancelScope scope(token);
  std::optional<CancelToken> current = current_cancel_token();
  ASSERT_TRUE(current.has_value());
  EXPECT_EQ(*current, token);
  // Equality compares flag identity, not state: both flags are unraised here, yet the tokens
  // differ.
  EXPECT_FALSE(*current == CancelToken::make());
  current->cancel();
  EXPECT_TRUE(token.is_raised());
  // The slot kept its own reference.
  current.reset();
  EXPECT_TRUE(is_cancelled());
}

TEST(CancelScope, NestedScopesRestoreTheEnclosingToken) {
  on_fresh_thread([] {
    CancelToken a = CancelToken::make();
    CancelToken b = CancelToken::make();
    b.cancel();
    {
      CancelScope outer(a);
      {
        CancelScope inner(b);
        EXPECT_EQ(current_cancel_token(), b);
        EXPECT_TRUE(is_cancelled());
      }
      EXPECT_EQ(current_cancel_token(), a);
      EXPECT_FALSE(is_cancelled());
      {
        // An empty token still replaces the outer one, so work in this block cannot be cancelled
        // through `a`.
        CancelScope cleared(std::nullopt);
        EXPECT_FALSE(current_cancel_token().has_value());
      }
      EXPECT_EQ(current_cancel_token(), a);
    }
    EXPECT_FALSE(current_cancel_token().has_value());
  });
}

TEST(CancelScope, UnwindingRestoresEachEnclosingToken) {
  on_fresh_thread([] {
    CancelToken a = CancelToken::make();
    CancelToken b = CancelToken::make();
    b.cancel();
    try {
      CancelScope outer(a);
      try {
        CancelScope inner(b);
        cancel_checkpoint();
        ADD_FAILURE() << "checkpoint returned under a raised flag";
      } catch (const Cancelled&) {
        // `inner` is destroyed during unwinding, before this handler's body runs, so the slot
        // already names `a` again.
        EXPECT_EQ(current_cancel_token(), a);
      }
      // `a` is raised only now, so the first unwinding came from `b` alone and this second one
      // tests the outer scope.
      a.cancel();
      cancel_checkpoint();
      ADD_FAILURE() << "checkpoint returned under a raised flag";
    } catch (const Cancelled&) {
      EXPECT_FALSE(current_cancel_token().has_value());
    }
  });
}

TEST(CancelSlotPrimitives, SwapReturnsThePreviousTokenAndInstallEmptiesTheHolder) {
  on_fresh_thread([] {
    CancelToken a = CancelToken::make();
    std::optional<CancelToken> before = swap_cancel_token(a);
    EXPECT_FALSE(before.has_value());
    std::optional<CancelToken> holder = swap_cancel_token(std::nullopt);
    EXPECT_EQ(holder, a);
    install_cancel_token(holder);
    EXPECT_FALSE(holder.has_value());
    EXPECT_EQ(current_cancel_token(), a);
    // `before` is empty, so installing it clears the slot.
    install_cancel_token(before);
    EXPECT_FALSE(current_cancel_token().has_value());
  });
}

}  // namespace
}  // namespace vantorel::kernel
