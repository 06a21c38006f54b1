/*
 * Runs the function on the test process's own environment, once per starting value of the switch.
 */
#include "apps/desktop/run/page_painting.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "apps/desktop/run/testing/environment_for_tests.hpp"

namespace vantorel::apps::desktop::run {
namespace {

constexpr const char* kSwitch = "WEBKIT_SKIA_GPU_PAINTING_THREADS";

using test_env::put;
using test_env::variable;

TEST(PagePainting, WhatThePageProcessInherits) {
  struct Case {
    const char* name;
    std::optional<std::string> before, after;
  };
  const Case cases[] = {
      {"no switch: one painting thread", std::nullopt, "1"},
      {"a user's count stands", "4", "4"},
      {"a user's painting on the main thread stands", "0", "0"},
  };
  const auto saved = variable(kSwitch);
  for (const auto& c : cases) {
    // The case before leaves its value behind: without this, the second would start from "1", not
    // "4".
    put(kSwitch, c.before);
    paint_page_on_one_thread();
    // EXPECT rather than ASSERT, so a failed case still reaches the restore below.
    EXPECT_EQ(variable(kSwitch), c.after) << c.name;
  }
  put(kSwitch, saved);
}

}  // namespace
}  // namespace vantorel::apps::desktop::run
