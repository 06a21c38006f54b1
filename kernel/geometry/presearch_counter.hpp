#pragma once
// A process-wide count of the point evaluations spent in grid presearches
// (the 51 × 51 nearest-point grid of NURBS surfaces and the grids of the
// fillet engine's curve intersections and corner searches). Diagnostics and
// benchmarks read it; no algorithm depends on its value, so the updates are
// relaxed and threads never wait on each other for it.
#include <cstdint>

namespace vantorel::kernel::geometry {

// The evaluations of one 51 × 51 grid.
inline constexpr std::uint64_t kPresearchGridEvaluations = 51 * 51;

void add_presearch_evaluations(std::uint64_t count);
std::uint64_t presearch_evaluation_count();

}  // namespace vantorel::kernel::geometry
