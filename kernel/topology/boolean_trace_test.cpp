/*
 * Checks the format of the phase line and the behaviour of the trace switch. The switch cases set
 * the environment inside a death-test child and report the answer through its exit code, while the
 * timer cases also match what the child wrote to standard error.
 */
#include "kernel/topology/boolean_trace.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vantorel::kernel::topology {
namespace {

TEST(PhaseLine, PrintsSecondsWithThreeDecimals) {
  EXPECT_EQ(phase_line("divide", 1.23456), "PHASE divide 1.235s");
  EXPECT_EQ(phase_line("ls.curves(par)", 0.0), "PHASE ls.curves(par) 0.000s");
}

// The switch is read once per process, so each case runs in a child process
// of its own, which exits with 1 when the trace is on and 2 when it is off.
class LadderTraceDeathTest : public ::testing::Test {
 protected:
  // The threadsafe style starts the test binary afresh for each child, so the child does not
  // inherit a switch already read by the parent.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Neither code is 0, so an ordinary successful exit cannot pass for an answer.
[[noreturn]] void exit_with_switch() { std::exit(ladder_trace_enabled() ? 1 : 2); }

TEST_F(LadderTraceDeathTest, AnEmptyValueCountsAsSet) {
  EXPECT_EXIT(
      {
        setenv("VANTOREL_LADDER_TRACE", "", 1);
        exit_with_switch();
      },
      ::testing::ExitedWithCode(1), "");
}

TEST_F(LadderTraceDeathTest, UnsetIsOff) {
  EXPECT_EXIT(
      {
        unsetenv("VANTOREL_LADDER_TRACE");
        exit_with_switch();
      },
      ::testing::ExitedWithCode(2), "");
}

// The first question settles the switch as off; the later setenv must not turn it on, hence code
// 2.
TEST_F(LadderTraceDeathTest, ChangingTheVariableAfterTheFirstQuestionChangesNothing) {
  EXPECT_EXIT(
      {
        unsetenv("VANTOREL_LADDER_TRACE");
        (void)ladder_trace_enabled();
        setenv("VANTOREL_LADDER_TRACE", "1", 1);
        exit_with_switch();
      },
      ::testing::ExitedWithCode(2), "");
}

TEST_F(LadderTraceDeathTest, ATimerWritesOnePhaseLinePerLapWhenOn) {
  EXPECT_EXIT(
      {
        setenv("VANTOREL_LADDER_TRACE", "x", 1);
        PhaseTimer timer = PhaseTimer::start();
        timer.lap("imprint");
        timer.lap("mesh");
        std::exit(timer.active() ? 1 : 2);
      },
      ::testing::ExitedWithCode(1), "PHASE imprint [0-9]+\\.[0-9][0-9][0-9]s\nPHASE mesh ");
}

// The pattern ^$ demands that standard error stay empty.
TEST_F(LadderTraceDeathTest, AnAbsentTimerWritesNothing) {
  EXPECT_EXIT(
      {
        unsetenv("VANTOREL_LADDER_TRACE");
        PhaseTimer timer = PhaseTimer::start();
        timer.lap("imprint");
        std::exit(timer.active() ? 1 : 2);
      },
      ::testing::ExitedWithCode(2), "^$");
}

}  // namespace
}  // namespace vantorel::kernel::topology
