// Constrained Delaunay triangulation: point insertion in random order (long
// walks, filtered predicates) and a cocircular grid with constraints (exact
// predicates, cavity re-triangulation).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "kernel/meshing/cdt.hpp"

namespace {

using vantorel::kernel::meshing::ConstrainedTriangulation;
using vantorel::kernel::meshing::PlanePoint;
using vantorel::kernel::meshing::CdtVertex;

// The points are drawn once, outside the timing, and every iteration inserts them in the same
// order into an empty triangulation.
void BM_InsertRandomPoints(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<PlanePoint> points(count);
  for (PlanePoint& p : points) p = {unit(rng), unit(rng)};
  for (auto _ : state) {
    ConstrainedTriangulation cdt;
    for (const PlanePoint& p : points) benchmark::DoNotOptimize(cdt.insert(p));
    benchmark::DoNotOptimize(cdt.triangle_count());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
}
BENCHMARK(BM_InsertRandomPoints)->Arg(100000)->Unit(benchmark::kMillisecond);

// Building the grid is part of the timed body. The run with 0 constraints therefore measures the
// grid alone, and its difference from the 2,000 run is the cost of the constraints.
void BM_GridWithConstraints(benchmark::State& state) {
  constexpr int kSide = 256;
  const auto constraints = static_cast<int>(state.range(0));
  for (auto _ : state) {
    ConstrainedTriangulation cdt;
    std::vector<CdtVertex> id(kSide * kSide);
    for (int i = 0; i < kSide; ++i) {
      for (int j = 0; j < kSide; ++j) {
        // Vertices are filed by grid position: (2, 5) is at 2 * 256 + 5 = 517.
        id[i * kSide + j] = *cdt.insert({static_cast<double>(i), static_cast<double>(j)});
      }
    }
    // Seeded inside the loop so that each iteration draws the same constraints.
    std::mt19937 rng(2024);
    std::uniform_int_distribution<int> coord(0, kSide - 1);
    std::uniform_int_distribution<int> offset(-12, 12);
    // Only accepted constraints advance the count; a rejected pair is drawn again, and that time
    // is measured too.
    for (int added = 0; added < constraints;) {
      const int x0 = coord(rng);
      const int y0 = coord(rng);
      // Clamping keeps the far end on the grid: 250 + 12 becomes 255.
      const int x1 = std::clamp(x0 + offset(rng), 0, kSide - 1);
      const int y1 = std::clamp(y0 + offset(rng), 0, kSide - 1);
      const CdtVertex a = id[x0 * kSide + y0];
      const CdtVertex b = id[x1 * kSide + y1];
      // Both ends can coincide, through zero offsets or clamping at the border; that is tested
      // first, so can_add_constraint gets two different vertices.
      if (a == b || !cdt.can_add_constraint(a, b)) continue;
      benchmark::DoNotOptimize(cdt.add_constraint(a, b));
      ++added;
    }
    benchmark::DoNotOptimize(cdt.triangle_count());
  }
}
BENCHMARK(BM_GridWithConstraints)->Arg(0)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
