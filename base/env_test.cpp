/*
 * Checks the four environment rules as free functions, which follow each change of the variable,
 * and as EnvSwitch objects, which keep their first answer. The tests share one process-wide
 * variable and unset it when done, so that none depends on a value left by another.
 */
#include "base/env.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <thread>
#include <vector>

namespace vantorel::base {
namespace {

constexpr const char* kName = "VANTOREL_BASE_TEST_SWITCH";

// Returns void because gtest's ASSERT macros need it; a failed assertion leaves only this helper,
// not the calling test.
void set_value(std::optional<const char*> value) {
  if (value) {
    ASSERT_EQ(::setenv(kName, *value, 1), 0);
  } else {
    ASSERT_EQ(::unsetenv(kName), 0);
  }
}

struct EnvCase {
  std::optional<const char*> value;  // none: unset
  bool present;
  bool present_utf8;
  bool enabled;
  bool unless_zero;
};

// "00" and "false" count as enabled because only the exact text "0" switches off. The last value
// is not valid UTF-8, which separates the two presence rules.
const EnvCase kCases[] = {
    {std::nullopt, false, false, false, true},
    {"", true, true, true, true},
    {"0", true, true, false, false},
    {"1", true, true, true, true},
    {"00", true, true, true, true},
    {"false", true, true, true, true},
    {"\xFF\xFE", true, false, true, true},
};

TEST(Env, EachRuleReadsTheCurrentValue) {
  for (const EnvCase& c : kCases) {
    set_value(c.value);
    const char* shown = c.value ? *c.value : "<unset>";
    EXPECT_EQ(env_present(kName), c.present) << shown;
    EXPECT_EQ(env_present_utf8(kName), c.present_utf8) << shown;
    EXPECT_EQ(env_enabled(kName), c.enabled) << shown;
    EXPECT_EQ(env_unless_zero(kName), c.unless_zero) << shown;
  }
  set_value(std::nullopt);
}

TEST(Env, SwitchKeepsItsFirstAnswer) {
  set_value("");
  // Construction does not read the environment; each switch settles at its own first get().
  const EnvSwitch present(kName, EnvRule::kPresent);
  const EnvSwitch unless_zero(kName, EnvRule::kUnlessZero);
  EXPECT_TRUE(present.get());
  set_value("0");
  EXPECT_TRUE(present.get());
  EXPECT_FALSE(unless_zero.get());  // first read happens now
  set_value(std::nullopt);
  EXPECT_TRUE(present.get());
  EXPECT_FALSE(unless_zero.get());
  EXPECT_FALSE(env_present(kName));
}

TEST(Env, ConcurrentFirstReadsAgree) {
  set_value("1");
  const EnvSwitch enabled(kName, EnvRule::kEnabled);
  // Each thread writes its own int, and -1 would reveal one that never answered. A vector<bool>
  // would pack the answers into shared words and make the writes race.
  std::vector<int> answers(8, -1);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < answers.size(); ++i) {
    threads.emplace_back([&, i] { answers[i] = enabled.get() ? 1 : 0; });
  }
  // Joining comes before the variable changes, because setenv and unsetenv must not run beside
  // another thread's getenv.
  for (std::thread& t : threads) t.join();
  set_value(std::nullopt);
  for (int answer : answers) EXPECT_EQ(answer, 1);
  EXPECT_TRUE(enabled.get());
}

// constinit makes the build fail if this object would need initialisation at run time.
constinit EnvSwitch kStaticSwitch{"VANTOREL_BASE_TEST_UNSET_SWITCH",
                                  EnvRule::kPresent};

TEST(Env, SwitchOfStaticDurationIsConstantInitialised) {
  EXPECT_FALSE(kStaticSwitch.get());
  EXPECT_STREQ(kStaticSwitch.name(), "VANTOREL_BASE_TEST_UNSET_SWITCH");
}

}  // namespace
}  // namespace vantorel::base
