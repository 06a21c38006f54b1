// The solid boolean end to end, on solids built by hand from topology: a box
// united with an overlapping box that shares a face plane (the coplanar
// imprint), a box minus a cylinder, a sphere intersected with a box, and a
// plate drilled by 20 cylinders one after another. A difference turns the
// tool's faces over and keeps the intersection. Counters: result faces, the
// pipeline's work counters, whether every result shell bounds a solid, and
// the volume error against the exact volume; the thread argument runs the
// same work on 1 … all cores. Before the benchmarks, one traced pass in a
// child process prints the PHASE lines. The kernel interface's boolean
// (tolerance ladder, acceptance, exact seams) runs the workloads described
// above BM_AdapterBoolean.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tbb/task_arena.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/solid_validity.hpp"
#include "kernel/adapter/booleans/boolean_operation.hpp"
#include "kernel/adapter/booleans/disjoint_operands.hpp"
#include "kernel/adapter/booleans/normalized_boolean.hpp"
#include "kernel/adapter/booleans/testing/edge_contact_test_support.hpp"
#include "kernel/adapter/kernel_object.hpp"
#include "kernel/adapter/modeling/merge_bodies.hpp"
#include "kernel/adapter/modeling/primitives.hpp"
#include "kernel/adapter/modeling/sphere.hpp"
#include "kernel/adapter/queries/mass_properties.hpp"
#include "kernel/mesh/mesh_analyzers.hpp"
#include "kernel/solid/pipeline/boolean_pipeline.hpp"
#include "kernel/solid/pipeline/operand_copies.hpp"
#include "kernel/solid/pipeline/operand_mesh.hpp"
#include "kernel/solid/pipeline/result_solid.hpp"
#include "kernel/solid/pipeline/testing/test_solids.hpp"

namespace {

using namespace vantorel::kernel;
using core::Point3;
using topology::Face;

constexpr double kTol = 1e-4;
const double kPi = std::numbers::pi;

using solid::testing::box;
using solid::testing::SplineBlock;
using solid::testing::spline_block;
using solid::testing::turned_over;

std::vector<Face> cylinder(double x, double y, double radius, double bottom, double height) {
  return solid::testing::cylinder(x, y, radius, bottom, height);
}

std::vector<Face> sphere(double radius) { return solid::testing::sphere({0, 0, 0}, radius, 0.3); }

double volume(const std::vector<Face>& faces) {
  if (faces.empty()) return 0.0;
  return mesh::volume(mesh::merge_face_meshes(solid::tessellate_operand(kTol, faces)));
}

struct Case {
  std::vector<Face> a, b;
  bool keep_and;
  double exact;
};

void report(benchmark::State& state, const std::optional<solid::PipelineResult>& r, const Case& c,
            const solid::PipelineStatistics& stats) {
  const std::vector<Face>* kept = r ? (c.keep_and ? &r->and_faces : &r->or_faces) : nullptr;
  state.counters["faces"] = kept ? static_cast<double>(kept->size()) : -1.0;
  state.counters["mesh_polygons"] = static_cast<double>(stats.mesh_polygons);
  state.counters["candidate_pairs"] = static_cast<double>(stats.candidate_pairs);
  state.counters["pair_polygons"] = static_cast<double>(stats.pair_polygons);
  state.counters["valid"] =
      kept && solid::solid_from_result_faces(c.keep_and ? "and" : "or", *kept) ? 1.0 : 0.0;
  state.counters["volume_error"] = kept ? std::abs(volume(*kept) - c.exact) : -1.0;
}

void run_case(benchmark::State& state, const Case& c) {
  tbb::task_arena arena(static_cast<int>(state.range(0)));
  std::optional<solid::PipelineResult> r;
  solid::PipelineStatistics stats;
  for (auto _ : state) {
    const solid::PipelineStatistics saved = solid::exchange_pipeline_statistics({});
    arena.execute([&] { r = solid::run_boolean_pipeline(c.a, c.b, kTol); });
    stats = solid::exchange_pipeline_statistics(saved);
    benchmark::DoNotOptimize(r);
  }
  report(state, r, c, stats);
}

Case box_union_coplanar() {
  return {box({0, 0, 0}, {2, 2, 1}), box({1, 1, 0}, {3, 3, 2}), false, 4.0 + 8.0 - 1.0};
}

void BM_BoxUnionOverlappingBox(benchmark::State& state) { run_case(state, box_union_coplanar()); }

void BM_BoxMinusCylinder(benchmark::State& state) {
  run_case(state, {box({-2, -2, 0}, {2, 2, 1}), turned_over(cylinder(0, 0, 0.5, -1, 3)), true,
                   16.0 - kPi * 0.25});
}

void BM_SphereAndBox(benchmark::State& state) {
  run_case(state, {sphere(1.0), box({0, 0, 0}, {2, 2, 2}), true, kPi / 6});
}

// A 10 × 2 × 1 plate, 20 holes of radius 0.15 drilled one after another,
// each run taking the previous result's faces.
void BM_PlateMinus20Cylinders(benchmark::State& state) {
  tbb::task_arena arena(static_cast<int>(state.range(0)));
  const std::vector<Face> plate = box({0, 0, 0}, {10, 2, 1});
  std::vector<std::vector<Face>> tools;
  for (int k = 0; k < 20; ++k)
    tools.push_back(turned_over(cylinder(0.25 + 0.5 * k, k % 2 ? 0.6 : 1.4, 0.15, -0.5, 2.0)));
  std::optional<std::vector<Face>> result;
  solid::PipelineStatistics stats;
  for (auto _ : state) {
    const solid::PipelineStatistics saved = solid::exchange_pipeline_statistics({});
    result = plate;
    arena.execute([&] {
      for (const auto& tool : tools) {
        if (!result) break;
        auto r = solid::run_boolean_pipeline(*result, tool, kTol);
        result = r ? std::optional<std::vector<Face>>(std::move(r->and_faces)) : std::nullopt;
      }
    });
    stats = solid::exchange_pipeline_statistics(saved);
  }
  const double exact = 20.0 - 20 * kPi * 0.15 * 0.15;
  state.counters["faces"] = result ? static_cast<double>(result->size()) : -1.0;
  state.counters["mesh_polygons"] = static_cast<double>(stats.mesh_polygons);
  state.counters["candidate_pairs"] = static_cast<double>(stats.candidate_pairs);
  state.counters["pair_polygons"] = static_cast<double>(stats.pair_polygons);
  state.counters["valid"] = result && solid::solid_from_result_faces("and", *result) ? 1.0 : 0.0;
  state.counters["volume_error"] = result ? std::abs(volume(*result) - exact) : -1.0;
}

// The kernel interface's boolean on bodies made by its primitives (the
// cylinder's side is a rational sweep): box minus a through cylinder, two
// crossing cylinders united and intersected, a ball minus a concentric ball,
// a ball of radius 5 intersected with the 10 mm block whose corner is its
// centre, a 100 × 100 × 5 plate drilled by 20 or by 100 holes one cut after
// another, and the plate minus one body of 100 cylinders. Counters: the result volume (mass
// properties, outside the timing), the rung taken (rungs tried + skipped of
// the last ladder, 0 when the pre-decision answered), and for the drilled
// plate every cut's seconds and the slowest cut over the first.
namespace workloads {

using adapter::ShapeHandle;
using api::BooleanKind;

ShapeHandle unwrap(adapter::KernelResult<ShapeHandle> r) {
  if (!r) {
    std::fprintf(stderr, "workload operand refused: %s\n", r.error().message.c_str());
    std::abort();
  }
  return *r;
}
ShapeHandle box(Point3 lo, Point3 hi) { return unwrap(adapter::box_operation(lo, hi)); }
ShapeHandle cylinder(Point3 base, core::Vector3 axis, double r, double h) {
  return unwrap(adapter::cylinder_operation(base, axis, r, h));
}
ShapeHandle ball(Point3 centre, double r) { return unwrap(adapter::sphere_operation(centre, r)); }

ShapeHandle plate() { return box({0, 0, 0}, {100, 100, 5}); }
// Hole k of the 5 × 4 grid, radius 2, through the plate.
ShapeHandle plate_hole(int k) {
  return cylinder({10.0 + 20.0 * (k % 5), 12.5 + 25.0 * (k / 5), -1.0}, {0, 0, 1}, 2.0, 7.0);
}
ShapeHandle hundred_cylinders() {
  std::vector<ShapeHandle> tools;
  for (int k = 0; k < 100; ++k)
    tools.push_back(cylinder({5.0 + 10.0 * (k % 10), 5.0 + 10.0 * (k / 10), -1.0}, {0, 0, 1}, 2.0, 7.0));
  return unwrap(adapter::merge_bodies_operation(tools));
}

struct Pair {
  ShapeHandle a, b;
  BooleanKind kind;
};

Pair pair_case(int which) {
  const ShapeHandle z_cylinder = cylinder({0, 0, -5}, {0, 0, 1}, 2.0, 10.0);
  const ShapeHandle x_cylinder = cylinder({-5, 0, 0}, {1, 0, 0}, 1.5, 10.0);
  switch (which) {
    case 0: return {box({0, 0, 0}, {10, 10, 10}), cylinder({5, 5, -1}, {0, 0, 1}, 2.0, 12.0), BooleanKind::Cut};
    case 1: return {z_cylinder, x_cylinder, BooleanKind::Union};
    case 2: return {z_cylinder, x_cylinder, BooleanKind::Intersect};
    case 3: return {ball({0, 0, 0}, 5.0), ball({0, 0, 0}, 2.0), BooleanKind::Cut};
    case 4: return {plate(), hundred_cylinders(), BooleanKind::Cut};
    // A boss standing on a plate: the boxes overlap only in the top face's slab.
    case 6: return {box({0, 0, 0}, {40, 40, 5}), cylinder({20, 20, 5}, {0, 0, 1}, 3.0, 10.0), BooleanKind::Union};
    default: return {ball({0, 0, 0}, 5.0), box({0, 0, 0}, {10, 10, 10}), BooleanKind::Intersect};
  }
}
constexpr int kPairCases = 7;
const char* const kPairNames[kPairCases] = {"box-through-cylinder",         "crossing-cylinders-union",
                                            "crossing-cylinders-intersect", "ball-minus-concentric-ball",
                                            "plate-minus-100-cylinder-body", "ball-and-box",
                                            "boss-standing-on-plate"};

double rung_taken() {
  const adapter::LadderSummary s = adapter::last_ladder_summary().value_or(adapter::LadderSummary{});
  return static_cast<double>(s.tried + s.skipped);
}

double result_volume(const std::optional<ShapeHandle>& r) {
  if (!r) return -1.0;
  const adapter::KernelResult<adapter::MassProperties> m = adapter::mass_properties_operation(*r);
  return m ? m->volume : -1.0;
}

}  // namespace workloads

void BM_AdapterBoolean(benchmark::State& state) {
  tbb::task_arena arena(static_cast<int>(state.range(0)));
  const workloads::Pair c = workloads::pair_case(static_cast<int>(state.range(1)));
  state.SetLabel(workloads::kPairNames[state.range(1)]);
  std::optional<adapter::ShapeHandle> result;
  double rung = 0.0;
  for (auto _ : state) {
    arena.execute([&] {
      adapter::KernelResult<adapter::ShapeHandle> r = adapter::boolean_operation(c.a, c.b, c.kind);
      rung = workloads::rung_taken();
      result = r ? std::optional<adapter::ShapeHandle>(*r) : std::nullopt;
    });
  }
  state.counters["rung"] = rung;
  state.counters["volume"] = workloads::result_volume(result);
}

// The plate drilled hole after hole through the kernel interface: the 20
// holes of the 5 × 4 grid, or the 100 of the one-body row's 10 × 10 grid.
void plate_hole_after_hole(benchmark::State& state, std::vector<adapter::ShapeHandle> tools, bool every_cut) {
  tbb::task_arena arena(static_cast<int>(state.range(0)));
  const adapter::ShapeHandle plate = workloads::plate();
  std::optional<adapter::ShapeHandle> result;
  std::vector<double> seconds(tools.size()), rungs(tools.size());
  for (auto _ : state) {
    result = plate;
    arena.execute([&] {
      for (std::size_t k = 0; k < tools.size() && result; ++k) {
        const auto start = std::chrono::steady_clock::now();
        adapter::KernelResult<adapter::ShapeHandle> r =
            adapter::boolean_operation(*result, tools[k], api::BooleanKind::Cut);
        seconds[k] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        rungs[k] = workloads::rung_taken();
        result = r ? std::optional<adapter::ShapeHandle>(*r) : std::nullopt;
      }
    });
  }
  if (every_cut)
    for (std::size_t k = 0; k < tools.size(); ++k)
      state.counters["cut" + std::to_string(k + 1) + "_s"] = seconds[k];
  state.counters["rung_max"] = *std::max_element(rungs.begin(), rungs.end());
  state.counters["slowest_over_first"] = *std::max_element(seconds.begin(), seconds.end()) / seconds[0];
  state.counters["volume"] = workloads::result_volume(result);
  const topology::Solid* solid = result ? adapter::solid_from_shape(*result).value_or(nullptr) : nullptr;
  state.counters["valid"] = solid && adapter::validity_check(*solid, {}).valid ? 1.0 : 0.0;
}

void BM_AdapterPlateMinus20Holes(benchmark::State& state) {
  std::vector<adapter::ShapeHandle> tools;
  for (int k = 0; k < 20; ++k) tools.push_back(workloads::plate_hole(k));
  plate_hole_after_hole(state, std::move(tools), true);
}

void BM_AdapterPlateMinus100Holes(benchmark::State& state) {
  std::vector<adapter::ShapeHandle> tools;
  for (int k = 0; k < 100; ++k)
    tools.push_back(workloads::cylinder({5.0 + 10.0 * (k % 10), 5.0 + 10.0 * (k / 10), -1.0}, {0, 0, 1}, 2.0, 7.0));
  plate_hole_after_hole(state, std::move(tools), false);
}

// A coil (a circle of radius 2 at (8.5, 5) in the XZ plane swept along a
// helix about Z of radius 9.875, pitch 5, two turns) united with and cut
// from the 10 mm block at the origin: the body must merge into a valid one
// whose volume lies between the block's and the block's plus the coil's,
// or be refused within 5 s and 1 GB. Counters: seconds, whether it was
// refused, the result's volume and validity, the block's and coil's
// volumes, and the process's peak resident megabytes.
void BM_AdapterHelicalSweepAndBlock(benchmark::State& state) {
  tbb::task_arena arena(static_cast<int>(state.range(0)));
  const api::BooleanKind kind = state.range(1) == 0 ? api::BooleanKind::Union : api::BooleanKind::Cut;
  state.SetLabel(state.range(1) == 0 ? "union" : "cut");
  api::skin::PlanarProfile circle;
  circle.outer = api::skin::CircleLoop{{8.5, 5.0}, 2.0};
  circle.plane.x_axis = {1, 0, 0};
  circle.plane.y_axis = {0, 0, 1};
  circle.plane.normal = {0, -1, 0};
  api::skin::SweepHelix helix;
  helix.radius = 9.875;
  helix.pitch = 5.0;
  helix.turns = 2.0;
  const auto kernel = adapter::make_kernel();
  const adapter::ShapeHandle coil =
      workloads::unwrap(kernel->operations()->sweep_along_path(circle, helix, api::skin::SweepOrientation::Frenet));
  const adapter::ShapeHandle block = workloads::box({0, 0, 0}, {10, 10, 10});
  std::optional<adapter::ShapeHandle> result;
  double seconds = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    arena.execute([&] {
      adapter::KernelResult<adapter::ShapeHandle> r = adapter::boolean_operation(block, coil, kind);
      result = r ? std::optional<adapter::ShapeHandle>(*r) : std::nullopt;
    });
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  state.counters["seconds"] = seconds;
  state.counters["refused"] = result ? 0.0 : 1.0;
  state.counters["volume"] = workloads::result_volume(result);
  const topology::Solid* solid = result ? adapter::solid_from_shape(*result).value_or(nullptr) : nullptr;
  state.counters["valid"] = solid && adapter::validity_check(*solid, {}).valid ? 1.0 : 0.0;
  state.counters["block_volume"] = workloads::result_volume(block);
  state.counters["coil_volume"] = workloads::result_volume(coil);
  state.counters["peak_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// A rectangle 1 × 4.25 lying on the bottom front edge of the 10 mm block at
// the origin, turned 1°, 2° or 5° about an axis in its plane 0.027 from the
// block's corner, united with or cut from the block: beside the corner the
// turned side parts from the block's faces by 3e-6 to 7.4e-5 mm, which only
// the ladder's magnified finer attempt resolves. Counters: seconds, whether
// it was refused, the result's volume and validity, and the row's own peak
// resident megabytes above what the process held before it.
void BM_AdapterEdgeContact(benchmark::State& state) {
  const double degrees = static_cast<double>(state.range(0));
  const auto kind = state.range(1) == 0 ? api::BooleanKind::Union : api::BooleanKind::Cut;
  state.SetLabel(state.range(1) == 0 ? "union" : "cut");
  const auto kernel = adapter::make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  const adapter::ShapeHandle tool =
      workloads::unwrap(adapter::testing::turned_rectangle(ops, adapter::testing::front_edge_rectangle(degrees)));
  const adapter::ShapeHandle block = workloads::box({0, 0, 0}, {10, 10, 10});
  std::optional<adapter::ShapeHandle> result;
  double seconds = 0.0, peak = 0.0;
  for (auto _ : state) {
    const double before = vantorel::bench::resident_megabytes_reset();
    const auto start = std::chrono::steady_clock::now();
    adapter::KernelResult<adapter::ShapeHandle> r = adapter::boolean_operation(block, tool, kind);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    peak = vantorel::bench::status_megabytes("VmHWM") - before;
    result = r ? std::optional<adapter::ShapeHandle>(*r) : std::nullopt;
  }
  state.counters["seconds"] = seconds;
  state.counters["refused"] = result ? 0.0 : 1.0;
  state.counters["volume"] = workloads::result_volume(result);
  const topology::Solid* solid = result ? adapter::solid_from_shape(*result).value_or(nullptr) : nullptr;
  state.counters["valid"] = solid && adapter::validity_check(*solid, {}).valid ? 1.0 : 0.0;
  state.counters["peak_mb"] = peak;
}

// Unit boxes 2 mm apart, each united with the body so far (the regeneration
// of a part made of many separate boxes). Counters: seconds, the process's
// peak resident megabytes after the row, the shells of the result, and the
// shell boxes the unions measured (one per box when no union measures the
// body built so far again).
void BM_AdapterDisjointBoxesUnited(benchmark::State& state) {
  const auto count = static_cast<int>(state.range(0));
  std::vector<adapter::ShapeHandle> boxes;
  for (int k = 0; k < count; ++k)
    boxes.push_back(workloads::box({3.0 * k, 0, 0}, {3.0 * k + 1.0, 1, 1}));
  std::optional<adapter::ShapeHandle> result;
  double seconds = 0.0, measured = 0.0;
  for (auto _ : state) {
    const std::uint64_t measured_before = adapter::disjoint_boxes_measured();
    const auto start = std::chrono::steady_clock::now();
    result = boxes[0];
    for (int k = 1; k < count && result; ++k) {
      adapter::KernelResult<adapter::ShapeHandle> r =
          adapter::boolean_operation(*result, boxes[static_cast<std::size_t>(k)], api::BooleanKind::Union);
      result = r ? std::optional<adapter::ShapeHandle>(*r) : std::nullopt;
    }
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    measured = static_cast<double>(adapter::disjoint_boxes_measured() - measured_before);
  }
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  state.counters["seconds"] = seconds;
  state.counters["peak_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  state.counters["boxes_measured"] = measured;
  const topology::Solid* solid = result ? adapter::solid_from_shape(*result).value_or(nullptr) : nullptr;
  state.counters["shells"] = solid ? static_cast<double>(solid->boundaries().size()) : -1.0;
}

// Two blocks with bicubic tops that cross each other; the answers are
// checked by inclusion–exclusion, V(and) + V(or) = V(A) + V(B).
void BM_SplineBlocksCross(benchmark::State& state) {
  tbb::task_arena arena(static_cast<int>(state.range(0)));
  const int n = static_cast<int>(state.range(1));
  const SplineBlock a = spline_block(n, 0, 1, 0, 1, 0, [](double u, double v) {
    return 0.6 + 0.2 * std::sin(4.0 * u) * std::cos(3.0 * v);
  });
  const SplineBlock b = spline_block(n, 0.4, 1.4, 0.3, 1.3, 0.2, [](double u, double v) {
    return 0.65 - 0.2 * std::cos(3.5 * u + 0.4) * std::sin(4.0 * v + 0.3);
  });
  std::optional<solid::PipelineResult> r;
  solid::PipelineStatistics stats;
  for (auto _ : state) {
    const solid::PipelineStatistics saved = solid::exchange_pipeline_statistics({});
    arena.execute([&] { r = solid::run_boolean_pipeline(a.faces, b.faces, kTol); });
    stats = solid::exchange_pipeline_statistics(saved);
  }
  state.counters["faces"] = r ? static_cast<double>(r->and_faces.size() + r->or_faces.size()) : -1.0;
  state.counters["mesh_polygons"] = static_cast<double>(stats.mesh_polygons);
  state.counters["candidate_pairs"] = static_cast<double>(stats.candidate_pairs);
  state.counters["pair_polygons"] = static_cast<double>(stats.pair_polygons);
  state.counters["valid"] = r && solid::solid_from_result_faces("and", r->and_faces) &&
                                    solid::solid_from_result_faces("or", r->or_faces)
                                ? 1.0
                                : 0.0;
  state.counters["volume_error"] =
      r ? std::abs(volume(r->and_faces) + volume(r->or_faces) - a.volume - b.volume) : -1.0;
  state.counters["operand_volume_error"] =
      std::abs(volume(a.faces) - a.volume) + std::abs(volume(b.faces) - b.volume);
}

void thread_counts(benchmark::internal::Benchmark* b) {
  const int all = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  for (int n = 1; n < all; n *= 2) b->Arg(n);
  b->Arg(all);
}

BENCHMARK(BM_BoxUnionOverlappingBox)->Apply(thread_counts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoxMinusCylinder)->Apply(thread_counts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SphereAndBox)->Apply(thread_counts)->Unit(benchmark::kMillisecond);
// n = 14: 201 faces per block.
void spline_args(benchmark::internal::Benchmark* b) {
  const int all = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  for (int n : {1, 14}) {
    for (int t = 1; t < all; t *= 2) b->Args({t, n});
    b->Args({all, n});
  }
}
BENCHMARK(BM_SplineBlocksCross)->Apply(spline_args)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PlateMinus20Cylinders)->Apply(thread_counts)->Unit(benchmark::kMillisecond)->Iterations(1);
// Single thread and all threads, one pass each: the workloads run seconds
// before the kernel is tuned.
void adapter_args(benchmark::internal::Benchmark* b) {
  const int all = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  for (int w = 0; w < workloads::kPairCases; ++w) {
    b->Args({1, w});
    b->Args({all, w});
  }
}
BENCHMARK(BM_AdapterBoolean)->Apply(adapter_args)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AdapterPlateMinus20Holes)
    ->Arg(1)
    ->Arg(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_AdapterPlateMinus100Holes)
    ->Arg(1)
    ->Arg(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

BENCHMARK(BM_AdapterHelicalSweepAndBlock)
    ->Args({static_cast<int>(std::max(1u, std::thread::hardware_concurrency())), 0})
    ->Args({static_cast<int>(std::max(1u, std::thread::hardware_concurrency())), 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_AdapterEdgeContact)
    ->ArgsProduct({{1, 2, 5}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_AdapterDisjointBoxesUnited)->Arg(100)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond)->Iterations(1);

// The trace switch is read once per process: the traced pass runs in a child.
void traced_pass() {
  const pid_t child = fork();
  if (child == 0) {
    ::setenv("VANTOREL_LADDER_TRACE", "", 1);
    const Case c = box_union_coplanar();
    std::fprintf(stderr, "traced pass: box united with an overlapping box\n");
    const bool ok = solid::run_boolean_pipeline(c.a, c.b, kTol).has_value();
    std::_Exit(ok ? 0 : 1);
  }
  if (child > 0) {
    int status = 0;
    waitpid(child, &status, 0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  traced_pass();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
