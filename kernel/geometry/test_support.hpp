#pragma once
// Shared helpers of the geometry tests (included by *_test.cpp only).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/panic.hpp"

namespace vantorel::kernel::geometry::testing {

// The text of the KernelPanic that `body` throws ("<no stop>" when none).
inline std::string stop_text(const std::function<void()>& body) {
  try {
    body();
  } catch (const base::KernelPanic& stop) {
    return stop.what();
  }
  return "<no stop>";
}

// A small deterministic generator (no platform-dependent distributions).
class Lcg {
 public:
  explicit Lcg(unsigned long long seed) : state_(seed) {}
  // Uniform in [lo, hi).
  double uniform(double lo, double hi) {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    const double unit = static_cast<double>(state_ >> 11) / 9007199254740992.0;
    return lo + (hi - lo) * unit;
  }

 private:
  unsigned long long state_;
};

}  // namespace vantorel::kernel::geometry::testing
