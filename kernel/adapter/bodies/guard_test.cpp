/*
 * Checks that guarded turns each way a piece of work can end into a KernelResult. The table runs
 * every work under its own cancel token, installed for the calling thread, and passes it that
 * token so that it can raise the flag itself. A second test covers work that returns a plain
 * value.
 */
#include "kernel/adapter/bodies/guard.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/panic.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/cancel/parallel.hpp"

namespace vantorel::kernel::adapter {
namespace {

// A work and the answer guarded must give for it, compared as whole results, so message, advice
// and kind all count.
struct GuardCase {
  const char* name;
  // Gets the operation's token, which it may raise.
  std::function<KernelResult<int>(const CancelToken&)> work;
  KernelResult<int> expected;
};

const KernelError kRefused{"no faces selected", std::nullopt, KernelErrorKind::Refused};

// The outcome decides in this order: a raised flag, a finished result, a
// cancellation marker, any other stop.
TEST(Guard, TurnsEveryOutcomeIntoAValueInTheFixedOrder) {
  // Lambdas that only throw or panic spell out their return type; without a return statement it
  // would be deduced as void, which does not fit the std::function. The thrown 42 is no
  // std::exception and so has no text to report. A bare Cancelled gives the cancelled error even
  // though no flag was raised.
  const std::vector<GuardCase> cases{
      {"finished", [](const CancelToken&) { return KernelResult<int>(7); }, 7},
      {"own error passes through",
       [](const CancelToken&) { return KernelResult<int>(base::Err(kRefused)); },
       base::Err(kRefused)},
      {"stop with text",
       [](const CancelToken&) -> KernelResult<int> { base::panic("index out of bounds"); },
       base::Err(KernelError{"kernel crashed during extrude: index out of bounds", std::nullopt,
                             KernelErrorKind::Crashed})},
      {"library exception",
       [](const CancelToken&) -> KernelResult<int> { throw std::out_of_range("vector::at"); },
       base::Err(crash_error("extrude", "vector::at"))},
      {"payload without text", [](const CancelToken&) -> KernelResult<int> { throw 42; },
       base::Err(KernelError{"kernel crashed during extrude: unknown panic", std::nullopt,
                             KernelErrorKind::Crashed})},
      {"cancellation marker",
       [](const CancelToken& t) -> KernelResult<int> {
         // With the flag up, the checkpoint unwinds with the Cancelled marker, so the work does
         // not reach its return.
         t.cancel();
         cancel_checkpoint();
         return 1;
       },
       base::Err(KernelError{"the operation was cancelled", std::nullopt,
                             KernelErrorKind::Cancelled})},
      {"marker without a raised flag",
       [](const CancelToken&) -> KernelResult<int> { throw Cancelled{}; },
       base::Err(cancelled_error())},
      {"finished after the flag was raised",
       [](const CancelToken& t) {
         // The finished 7 must be dropped, because guarded looks at the flag before the result.
         t.cancel();
         return KernelResult<int>(7);
       },
       base::Err(cancelled_error())},
      {"stopped after the flag was raised",
       [](const CancelToken& t) -> KernelResult<int> {
         // Without the raised flag this panic would be reported as a crash; the flag outranks it.
         t.cancel();
         base::panic("later stop");
       },
       base::Err(cancelled_error())},
      {"cancelled in a pool job",
       [](const CancelToken& t) {
         t.cancel();
         // The flag is raised on the calling thread's token before the jobs start, so the answer
         // is the cancelled error however the loop ends.
         parallel_for_index(8, [](std::size_t) { cancel_checkpoint(); });
         return KernelResult<int>(7);
       },
       base::Err(cancelled_error())},
  };
  for (const GuardCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh token per case keeps a flag raised by one work from cancelling the next. The scope
    // has to outlive the call, since guarded asks is_cancelled() after the work has ended.
    const CancelToken token = CancelToken::make();
    const CancelScope scope(token);
    const KernelResult<int> got = guarded("extrude", [&] { return c.work(token); });
    EXPECT_EQ(got, c.expected);
  }
}

// The work returns a std::string, not a KernelResult, so this goes through the general
// AsKernelResult; the table's works use the specialisation that avoids nesting.
TEST(Guard, WrapsAPlainValueOfTheWork) {
  const KernelResult<std::string> got = guarded("piece count", [] { return std::string("3"); });
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got.value(), "3");
}

}  // namespace
}  // namespace vantorel::kernel::adapter
