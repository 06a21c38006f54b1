#pragma once
// Process-wide totals of the point searches that intersection curves run,
// of model surfaces (the searches their memo did not answer) and of imported
// ones: how many, and the wall time spent in them. Benchmarks read them to tell how much of an
// import goes to curve searches; no algorithm depends on them, so the
// updates are relaxed and threads never wait on each other for them.
#include <chrono>
#include <cstdint>

namespace vantorel::kernel::geometry {

struct IntersectionSearchTotals {
  std::uint64_t searches = 0;
  std::uint64_t nanoseconds = 0;
  // Of the searches, those a closed form of the surface pair answered.
  std::uint64_t closed_forms = 0;
};

IntersectionSearchTotals intersection_search_totals();

// Adds one search that took `spent`.
void count_intersection_search(std::chrono::steady_clock::duration spent);

}  // namespace vantorel::kernel::geometry
