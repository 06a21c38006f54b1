#pragma once
// Test helpers: records read from a DATA section body by the landed reader
// and resolved, as the conversions receive them (included by tests only).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "kernel/io/load/testing/load_test_support.hpp"
#include "kernel/io/load/step_resolution.hpp"

namespace vantorel::kernel::io::convert::testing {

// The resolved record #id of the body, of holder kind H (a select walks its
// member tables).
template <class H>
load::Owned<H> record(std::string_view body, std::uint64_t id) {
  const load::LoadedStepModel model = load::testing::load_data(body);
  auto resolved = load::lookup_entity<H>(model, id);
  if (!resolved) {
    ADD_FAILURE() << resolved.error().message() << " in: " << body;
    return load::Owned<H>{};
  }
  return std::move(resolved).value();
}

// The text of a conversion result: the error's message, or "ok".
template <class R>
std::string outcome(const R& result) {
  return result ? std::string("ok") : result.error().message;
}

}  // namespace vantorel::kernel::io::convert::testing
