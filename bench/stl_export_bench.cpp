// Speed of the binary STL writer on one display mesh of about a million
// triangles (a wavy 708 × 708 quad grid); the rate is bytes of file per
// second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "kernel/io/save/stl_writer.hpp"

namespace {

namespace save = vantorel::kernel::io::save;
using vantorel::kernel::meshing::DisplayMesh;

// Positions run with j fastest, n + 1 points per row, so point (i, j) has index i * (n + 1) + j;
// the index loop relies on this order.
DisplayMesh wavy_grid(std::uint32_t n) {
  DisplayMesh mesh;
  for (std::uint32_t i = 0; i <= n; ++i) {
    for (std::uint32_t j = 0; j <= n; ++j) {
      mesh.positions.push_back(static_cast<float>(i));
      mesh.positions.push_back(static_cast<float>(j));
      mesh.positions.push_back(std::sin(0.1f * static_cast<float>(i)) * std::cos(0.13f * static_cast<float>(j)));
    }
  }
  for (std::uint32_t i = 0; i < n; ++i) {
    for (std::uint32_t j = 0; j < n; ++j) {
      // b is the same j one row on: with n = 708, i = 1, j = 0, a is 709 and b is 1418.
      const std::uint32_t a = i * (n + 1) + j, b = a + n + 1;
      // Both triangles share the diagonal b to a + 1 and wind the same way, towards +z.
      mesh.indices.insert(mesh.indices.end(), {a, b, a + 1, a + 1, b, b + 1});
    }
  }
  return mesh;
}

void BM_StlExportMillionTriangles(benchmark::State& state) {
  const std::vector<DisplayMesh> meshes{wavy_grid(708)};
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto stl = save::write_binary_stl(meshes, "grid");
    if (!stl) {
      // SkipWithError does not leave the loop itself, hence the return.
      state.SkipWithError(stl.error().c_str());
      return;
    }
    // Summed over all iterations, since SetBytesProcessed takes the run's total.
    bytes += stl->size();
    benchmark::DoNotOptimize(stl->data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  // Three indices per triangle: 2 * 708 * 708 = 1,002,528.
  state.counters["triangles"] = static_cast<double>(meshes[0].indices.size() / 3);
}
BENCHMARK(BM_StlExportMillionTriangles)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
