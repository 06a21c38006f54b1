#pragma once
// Helpers of the division tests (included by *_test.cpp only).
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "kernel/geometry/model_surface.hpp"

namespace vantorel::kernel::traits::testing {

// Sets (or, with nullopt, removes) an environment variable for a scope and
// puts the previous state back afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) previous_ = old;
    apply(value);
  }
  ~ScopedEnv() { apply(previous_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void apply(const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name_, value->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

  const char* name_;
  std::optional<std::string> previous_;
};

// What `body` writes to standard error.
inline std::string captured_stderr(const std::function<void()>& body) {
  ::testing::internal::CaptureStderr();
  body();
  return ::testing::internal::GetCapturedStderr();
}

inline constexpr const char* kProfileSwitch = "MT_PROFILE_CURVE_DIVISION";

// The stop of every division asked for a tolerance below 1e-6.
inline const std::string kToleranceStop = "tolerance must be no less than 1e-6";

// The unit sphere about the origin, unplaced.
inline geometry::Surface unit_sphere() {
  return geometry::SphericalSurface{geometry::Sphere{{0, 0, 0}, 1.0}, core::Matrix4::identity(),
                                    true};
}

}  // namespace vantorel::kernel::traits::testing
