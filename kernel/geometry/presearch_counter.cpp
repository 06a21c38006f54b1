/*
 * Keeps one atomic total, so additions from several threads are not lost, though relaxed ordering
 * synchronises no other data.
 */
#include "kernel/geometry/presearch_counter.hpp"

#include <atomic>

namespace vantorel::kernel::geometry {

namespace {
std::atomic<std::uint64_t> evaluations{0};
}  // namespace

void add_presearch_evaluations(std::uint64_t count) {
  evaluations.fetch_add(count, std::memory_order_relaxed);
}

std::uint64_t presearch_evaluation_count() { return evaluations.load(std::memory_order_relaxed); }

}  // namespace vantorel::kernel::geometry
