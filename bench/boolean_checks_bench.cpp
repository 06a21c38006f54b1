// The mesh checks around the boolean: the ray-cast inside test of one point
// against the soup of a cylinder (about 4,000 triangles), through the grid
// index and in full; the boundary sampling of a cylinder against another
// (3,000 samples, each three or four inside tests); the curved-face
// pre-decision of two identical cylinders (meshing, matching and both
// samplings); and the union overlap test of two boxes whose caps overlap in
// part. Counter: triangles of the soup. Then two checks of bodies whose
// pieces share part of their shape: the validity check of 32 unit cubes in
// a checkerboard, each touching its neighbours along edges (counter: valid,
// 1 or 0), and the whole cut of a rod (r 5, h 10) by a coaxial tool of its
// radius over z 2..8, which shares the rod's wall (counter: refused, 1 or 0).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "kernel/adapter/bodies/solid_validity.hpp"
#include "kernel/adapter/bodies/tolerance_mesh.hpp"
#include "kernel/adapter/booleans/boolean_operation.hpp"
#include "kernel/adapter/booleans/coincident_faces.hpp"
#include "kernel/adapter/booleans/curved_predecision.hpp"
#include "kernel/adapter/booleans/inside_index.hpp"
#include "kernel/adapter/modeling/primitives.hpp"
#include "kernel/solid/pipeline/testing/test_solids.hpp"

namespace {

namespace adapter = vantorel::kernel::adapter;
namespace solid = vantorel::kernel::solid;
namespace topology = vantorel::kernel::topology;
using vantorel::kernel::core::Point3;

std::vector<topology::Shell> cylinder_shells() {
  return {topology::Shell{solid::testing::cylinder(0, 0, 1, 0, 2)}};
}

std::vector<Point3> query_points(std::size_t n) {
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> xy(-1.5, 1.5), z(-0.5, 2.5);
  std::vector<Point3> points;
  for (std::size_t k = 0; k < n; ++k) points.emplace_back(xy(rng), xy(rng), z(rng));
  return points;
}

void BM_InsideTestIndexed(benchmark::State& state) {
  const adapter::TriangleSoup soup = adapter::mesh_solids_at_model_tolerance(cylinder_shells());
  const std::vector<Point3> points = query_points(1000);
  const adapter::InsideIndex index(soup);
  std::size_t k = 0;
  for (auto _ : state) benchmark::DoNotOptimize(index.inside(points[k++ % points.size()], 7));
  state.counters["triangles"] = static_cast<double>(soup.size());
}
BENCHMARK(BM_InsideTestIndexed);

void BM_InsideTestFull(benchmark::State& state) {
  const adapter::TriangleSoup soup = adapter::mesh_solids_at_model_tolerance(cylinder_shells());
  const std::vector<Point3> points = query_points(1000);
  std::size_t k = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(adapter::point_inside_mesh(soup, points[k++ % points.size()], 7));
  state.counters["triangles"] = static_cast<double>(soup.size());
}
BENCHMARK(BM_InsideTestFull);

void BM_BoundaryInsideSamples(benchmark::State& state) {
  const std::vector<topology::Shell> shells = cylinder_shells();
  const std::vector<adapter::FaceMesh> faces = adapter::mesh_body_faces(shells, 0.007);
  const adapter::TriangleSoup soup = adapter::mesh_solids_at_model_tolerance(shells);
  for (auto _ : state)
    benchmark::DoNotOptimize(adapter::boundary_inside_samples(faces, soup, 0.021, 1));
  state.counters["triangles"] = static_cast<double>(soup.size());
}
BENCHMARK(BM_BoundaryInsideSamples)->Unit(benchmark::kMillisecond);

void BM_CurvedPredecisionIdenticalCylinders(benchmark::State& state) {
  const topology::Solid a = topology::Solid::new_unchecked(cylinder_shells());
  const topology::Solid b = topology::Solid::new_unchecked(cylinder_shells());
  for (auto _ : state)
    benchmark::DoNotOptimize(adapter::curved_face_predecision(
        a, b, std::sqrt(12.0), vantorel::kernel::api::BooleanKind::Union, "union"));
}
BENCHMARK(BM_CurvedPredecisionIdenticalCylinders)->Unit(benchmark::kMillisecond);

void BM_UnionShellOverlap(benchmark::State& state) {
  const std::vector<topology::Shell> shells{
      topology::Shell{solid::testing::box({0, 0, 0}, {2, 2, 1})},
      topology::Shell{solid::testing::box({1, 1, 0}, {3, 3, 1})}};
  for (auto _ : state) benchmark::DoNotOptimize(adapter::union_shell_overlap(shells));
}
BENCHMARK(BM_UnionShellOverlap)->Unit(benchmark::kMillisecond);

void BM_ValidityCheckOfPiecesTouchingAlongEdges(benchmark::State& state) {
  std::vector<topology::Shell> shells;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k)
        if ((i + j + k) % 2 == 0)
          shells.push_back(topology::Shell{solid::testing::box({1.0 * i, 1.0 * j, 1.0 * k}, {i + 1.0, j + 1.0, k + 1.0})});
  const topology::Solid body = topology::Solid::new_unchecked(std::move(shells));
  bool valid = false;
  for (auto _ : state) valid = adapter::validity_check(body, {}).valid;
  state.counters["valid"] = valid ? 1.0 : 0.0;
}
BENCHMARK(BM_ValidityCheckOfPiecesTouchingAlongEdges)->Unit(benchmark::kMillisecond);

void BM_CutAcrossARodByAToolOfItsRadius(benchmark::State& state) {
  const vantorel::kernel::api::ShapeHandle rod = adapter::cylinder_operation({0, 0, 0}, {0, 0, 1}, 5, 10).value();
  const vantorel::kernel::api::ShapeHandle tool = adapter::cylinder_operation({0, 0, 2}, {0, 0, 1}, 5, 6).value();
  bool refused = false;
  for (auto _ : state)
    refused = !adapter::boolean_operation(rod, tool, vantorel::kernel::api::BooleanKind::Cut).has_value();
  state.counters["refused"] = refused ? 1.0 : 0.0;
}
BENCHMARK(BM_CutAcrossARodByAToolOfItsRadius)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
