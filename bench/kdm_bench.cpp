// Speed of the KDM mesh buffer on a display mesh of a little over a million
// triangles (a 708 × 708 vertex grid in 64 faces, with an edge polyline per
// grid row): encoding, decoding (which validates), and the validation
// alone. Rates are bytes of buffer per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "kernel/api/kdm_buffer.hpp"
#include "kernel/api/mesh_checks.hpp"

namespace {

using vantorel::kernel::api::DisplayMesh;

// Builds the mesh in dependency order: vertices row by row, the triangles that index them, faces
// that split the index list, then edge polylines copied from the finished positions.
DisplayMesh grid_mesh() {
  constexpr std::uint32_t n = 708;  // vertices per side: 2 × 707² ≈ 1.0M triangles
  constexpr std::uint32_t faces = 64;
  DisplayMesh m;
  m.positions.reserve(3 * n * n);
  m.normals.reserve(3 * n * n);
  for (std::uint32_t j = 0; j < n; ++j) {
    for (std::uint32_t i = 0; i < n; ++i) {
      const float x = static_cast<float>(i), y = static_cast<float>(j);
      m.positions.insert(m.positions.end(), {x, y, std::sin(0.01f * x) * std::cos(0.01f * y)});
      m.normals.insert(m.normals.end(), {0.0f, 0.0f, 1.0f});
    }
  }
  // Stops one row and one column short of n, since each cell also reads the vertices at a + 1 and
  // a + n.
  for (std::uint32_t j = 0; j + 1 < n; ++j) {
    for (std::uint32_t i = 0; i + 1 < n; ++i) {
      const std::uint32_t a = j * n + i;
      // Both triangles share the diagonal a to a + n + 1 and wind counter-clockwise seen from +z,
      // agreeing with the normals. The first cell gives 0, 1, 709 and 0, 709, 708.
      m.indices.insert(m.indices.end(), {a, a + 1, a + n + 1, a, a + n + 1, a + n});
    }
  }
  const std::uint32_t triangles = static_cast<std::uint32_t>(m.indices.size() / 3);
  const std::uint32_t per_face = triangles / faces;
  for (std::uint32_t f = 0; f < faces; ++f) {
    // The last face takes the remainder so that the ranges cover every triangle: 999698 / 64 gives
    // 15620 per face, and the last gets 999698 - 63 × 15620 = 15638.
    const std::uint32_t count = f + 1 == faces ? triangles - f * per_face : per_face;
    // Ranges count indices, not triangles, hence the factor 3.
    m.face_ranges.push_back({3 * f * per_face, 3 * count});
    m.face_ids.push_back(f);
  }
  for (std::uint32_t j = 0; j < n; ++j) {
    // The start counts points, not floats, and must be taken before the row is appended; row 2
    // starts at 1416.
    m.edge_ranges.push_back({static_cast<std::uint32_t>(m.edge_points.size() / 3), n});
    m.edge_ids.push_back(j);
    for (std::uint32_t i = 0; i < n; ++i)
      m.edge_points.insert(m.edge_points.end(), m.positions.begin() + 3 * (j * n + i),
                           m.positions.begin() + 3 * (j * n + i) + 3);
  }
  return m;
}

// Built on the first call and then shared by the benchmarks, so they work on identical data.
const DisplayMesh& mesh() {
  static const DisplayMesh m = grid_mesh();
  return m;
}

const std::vector<std::uint8_t>& buffer() {
  static const std::vector<std::uint8_t> b = vantorel::kernel::api::encode_kdm_buffer(mesh()).value();
  return b;
}

void BM_KdmEncode(benchmark::State& state) {
  for (auto _ : state) {
    auto bytes = vantorel::kernel::api::encode_kdm_buffer(mesh());
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buffer().size()));
}

void BM_KdmDecode(benchmark::State& state) {
  for (auto _ : state) {
    auto decoded = vantorel::kernel::api::decode_kdm_buffer(buffer());
    benchmark::DoNotOptimize(decoded);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buffer().size()));
}

void BM_KdmValidate(benchmark::State& state) {
  for (auto _ : state) {
    auto defect = vantorel::kernel::api::validate_display_mesh(mesh());
    benchmark::DoNotOptimize(defect);
  }
  // Validation reads the mesh, not the buffer; using the encoded size keeps its rate comparable
  // with decoding.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buffer().size()));
}

BENCHMARK(BM_KdmEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KdmDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KdmValidate)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
