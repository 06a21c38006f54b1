#include "kernel/adapter/bodies/shell_facts_memo.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <span>
#include <thread>

#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/adapter/bodies/testing/adapter_test_solids.hpp"

namespace vantorel::kernel::adapter {
namespace {

using testing::cube_shell;
using testing::inside_out;

// The facts are the cube's size, so that a wrong look-up shows in the value.
struct Size {
  double value;
};

Size measure_size(const topology::Shell& shell) {
  double lo = 1e300, hi = -1e300;
  for (const topology::Face& face : shell.faces)
    for (const topology::Wire& wire : face.boundaries())
      for (const topology::Edge& edge : wire) lo = std::min(lo, edge.front().point().x), hi = std::max(hi, edge.front().point().x);
  return {hi - lo};
}

// A copy of a shell is the same shell; a shell whose faces have another
// surface block or are turned over is another; and once the shells that the
// last round did not meet outnumber those it met, they are dropped and
// measured again when asked for.
TEST(ShellFactsMemo, CopiesAreLookedUpAndOnlyTheLastRoundIsKept) {
  ShellFactsMemo<Size> memo;
  const topology::Shell one = cube_shell({0, 0, 0}, 1), two = cube_shell({5, 0, 0}, 2);
  const auto facts = [&](const topology::Shell& shell) {
    ShellFactsMemo<Size>::Round round(memo);
    return round.facts(shell, measure_size).value;
  };
  {
    ShellFactsMemo<Size>::Round round(memo);
    EXPECT_EQ(round.facts(one, measure_size).value, 1.0);
    EXPECT_EQ(round.facts(two, measure_size).value, 2.0);
    EXPECT_EQ(round.facts(one, measure_size).value, 1.0);
  }
  EXPECT_EQ(memo.measured(), 2u);

  const topology::Shell copy = one;
  EXPECT_EQ(facts(copy), 1.0);
  EXPECT_EQ(memo.measured(), 2u);

  topology::Shell other_surface = one;
  other_surface.faces[0].set_surface_handle(topology::Shared<topology::Surface>(one.faces[0].surface()));
  EXPECT_EQ(facts(other_surface), 1.0);
  EXPECT_EQ(facts(inside_out(one)), 1.0);
  EXPECT_EQ(memo.measured(), 4u);

  // `two` was last met three rounds ago.
  EXPECT_EQ(facts(two), 2.0);
  EXPECT_EQ(memo.measured(), 5u);
}

// A thread that keeps living after it measured a shell (as the pool's
// threads do) keeps no copy of it once the memos are released, unless a
// round on it is still open then: that round's shells stay until it ends.
TEST(ShellFactsMemo, AReleaseLetsGoOfTheShellsOfEveryThreadOutsideARound) {
  for (const bool in_round : {false, true}) {
    const topology::Shell shell = cube_shell({0, 0, 0}, 3);
    const std::uint32_t alone = shell.faces[0].surface_handle().use_count();
    std::mutex lock;
    std::condition_variable changed;
    bool measured = false, released = false;
    std::thread other([&] {
      std::optional<ShellBoxRound> round;
      if (in_round) round.emplace();
      EXPECT_TRUE(remembered_shells_box(std::span(&shell, 1)));
      std::unique_lock hold(lock);
      measured = true;
      changed.notify_all();
      changed.wait(hold, [&] { return released; });
    });
    {
      std::unique_lock hold(lock);
      changed.wait(hold, [&] { return measured; });
    }
    EXPECT_GT(shell.faces[0].surface_handle().use_count(), alone) << in_round;
    release_shell_facts_memos();
    if (in_round)
      EXPECT_GT(shell.faces[0].surface_handle().use_count(), alone);
    else
      EXPECT_EQ(shell.faces[0].surface_handle().use_count(), alone);
    {
      const std::lock_guard hold(lock);
      released = true;
    }
    changed.notify_all();
    other.join();
  }
}

}  // namespace
}  // namespace vantorel::kernel::adapter
