/*
 * Runs the fork-join helpers with small callbacks in place of real volume and boolean work. One
 * test checks the results and that the caller's cancellation token reaches each callback; the
 * other checks that cancellation comes out as an exception.
 */
#include "kernel/solid/pipeline/adapter_jobs.hpp"

#include <gtest/gtest.h>

#include <atomic>

#include "kernel/cancel/cancel.hpp"

namespace vantorel::kernel::solid {
namespace {

TEST(AdapterJobs, VolumesAndAttemptRunUnderTheCallersToken) {
  const std::vector<topology::Shell> a(2), b(3);
  const CancelToken token = CancelToken::make();
  CancelScope scope(token);
  // Atomic because the callbacks may run on different workers at the same time.
  std::atomic<int> saw_token{0};
  auto volume = [&](const std::vector<topology::Shell>& shells, double tol) {
    if (current_cancel_token() == std::optional<CancelToken>(token)) ++saw_token;
    return static_cast<double>(shells.size()) * tol;
  };
  auto attempt = [&](std::uint8_t pair, double tol) {
    if (current_cancel_token() == std::optional<CancelToken>(token)) ++saw_token;
    return std::pair<int, double>(pair, tol);
  };
  const auto [volumes, first] =
      volumes_and_first_attempt(a, 0.5, b, 2.0, volume, {{1, 0.25}, {0, 9.0}}, attempt);
  // Two shells times 0.5 and three shells times 2.0.
  EXPECT_EQ(volumes, (std::pair<double, double>(1.0, 6.0)));
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, (std::pair<int, double>(1, 0.25)));
  // Two volume calls and one attempt; running the second list entry as well would give 4.
  EXPECT_EQ(saw_token.load(), 3);
  // An empty attempt list still gives both volumes.
  const auto [v2, none] = volumes_and_first_attempt(a, 1.0, b, 1.0, volume, {}, attempt);
  EXPECT_EQ(v2.second, 3.0);
  EXPECT_FALSE(none);
}

TEST(AdapterJobs, ACancelledOperationNeverEndsWithVolumes) {
  const CancelToken token = CancelToken::make();
  // Cancelled before the call, so the checkpoint inside the callback throws and no volume pair is
  // returned.
  token.cancel();
  CancelScope scope(token);
  auto volume = [](const std::vector<topology::Shell>&, double) {
    cancel_checkpoint();
    return 1.0;
  };
  EXPECT_THROW(operand_volumes({}, 1.0, {}, 1.0, volume), Cancelled);
}

}  // namespace
}  // namespace vantorel::kernel::solid
