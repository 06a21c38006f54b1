#pragma once
// Test helpers for the surface conversions: numbers written the way STEP
// files write reals, and the resolved SURFACE_ANY record #id of a DATA body
// (included by tests only).
#include <cstdio>
#include <string>
#include <string_view>

#include "kernel/io/load/testing/curve_test_records.hpp"

namespace vantorel::kernel::io::convert::testing {

// A STEP real: shortest round-trip digits with a decimal point.
inline std::string real(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.17g", v);
  std::string s(buffer);
  if (s.find_first_of(".eE") == std::string::npos) s += ".";
  if (const auto e = s.find_first_of("eE"); e != std::string::npos && s.find('.') == std::string::npos) {
    s.insert(e, ".");
  }
  return s;
}

inline entities::SurfaceAny surface_record(std::string_view body, std::uint64_t id = 1) {
  return record<entities::SurfaceAnyHolder>(body, id);
}

}  // namespace vantorel::kernel::io::convert::testing
