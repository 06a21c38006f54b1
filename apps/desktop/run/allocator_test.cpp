/*
 * Checks what start_on_system_allocator leaves in the environment when it returns without
 * restarting. A table gives the switch and the mark before the call and the switch expected after
 * it, with an empty optional for an unset variable.
 */
#include "apps/desktop/run/allocator.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "apps/desktop/run/testing/environment_for_tests.hpp"

namespace vantorel::apps::desktop::run {
namespace {

using test_env::put;
using test_env::variable;

// The starts that go on in this process; the one that starts again is seen
// in the real program's test.
TEST(AllocatorStart, WhatTheProcessesAfterTheStartInherit) {
  struct Case {
    const char* name;
    std::optional<std::string> switch_before, mark_before, switch_after;
  };
  // The case with neither variable set is left out because it would reach execv and replace the
  // test process.
  const Case cases[] = {
      {"the restarted program drops the switch it set", "1", "1", std::nullopt},
      {"a user's switch stands for every process", "1", std::nullopt, "1"},
      {"a user's other value stands too", "0", std::nullopt, "0"},
  };
  // Later tests in this process must find the environment as it was.
  const auto saved_switch = variable("Malloc");
  const auto saved_mark = variable("VANTOREL_SYSTEM_ALLOCATOR");
  for (const auto& c : cases) {
    put("Malloc", c.switch_before);
    put("VANTOREL_SYSTEM_ALLOCATOR", c.mark_before);
    // A real argv[0] makes sure the early return comes from the variables and not from a missing
    // program name.
    char program[] = "/nonexistent/vantorel-desktop";
    char* argv[] = {program, nullptr};
    start_on_system_allocator(argv);
    EXPECT_EQ(variable("Malloc"), c.switch_after) << c.name;
    EXPECT_EQ(variable("VANTOREL_SYSTEM_ALLOCATOR"), std::nullopt) << c.name;
  }
  put("Malloc", saved_switch);
  put("VANTOREL_SYSTEM_ALLOCATOR", saved_mark);
}

}  // namespace
}  // namespace vantorel::apps::desktop::run
