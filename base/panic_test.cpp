#include "base/panic.hpp"

#include <gtest/gtest.h>

namespace vantorel::base {
namespace {

// Callers that only know std::exception still see the stop and its text.
TEST(Panic, ThrowsKernelPanicCarryingTheText) {
  try {
    panic("knot vector is not sorted");
    FAIL() << "panic returned";
  } catch (const std::exception& stop) {
    EXPECT_NE(dynamic_cast<const KernelPanic*>(&stop), nullptr);
    EXPECT_STREQ(stop.what(), "knot vector is not sorted");
  }
}

}  // namespace
}  // namespace vantorel::base
