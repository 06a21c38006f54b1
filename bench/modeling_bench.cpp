// Modeling operations: box and cylinder construction, the extrude of a
// 200-segment polygon profile, the full-turn revolve of a 100-segment one (flat
// sides in quarters or whole) and
// the shell of a 500-face prism, computed and from the memo, of a rounded housing and of a
// drafted enclosure rounded on its uprights and outlines. Counters:
// faces of the result and whether it passes the validity check (1 valid, 0 not), measured once
// outside the loop.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/planar_faces.hpp"
#include "kernel/adapter/bodies/profile_edges.hpp"
#include "kernel/adapter/bodies/solid_validity.hpp"
#include "kernel/adapter/kernel_object.hpp"
#include "kernel/adapter/modeling/extrude.hpp"
#include "kernel/adapter/modeling/primitives.hpp"
#include "kernel/adapter/modeling/revolve.hpp"
#include "kernel/adapter/modeling/shell_operation.hpp"
#include "kernel/api/kernel.hpp"

namespace {

namespace adapter = vantorel::kernel::adapter;
namespace topology = vantorel::kernel::topology;
using vantorel::kernel::core::Point3;
using vantorel::kernel::core::Vector3;

void report(benchmark::State& state, const adapter::KernelResult<adapter::ShapeHandle>& body) {
  if (!body.has_value()) {
    state.SkipWithError(body.error().message.c_str());
    return;
  }
  const topology::Solid& solid = *adapter::solid_from_shape(body.value()).value();
  state.counters["faces"] = static_cast<double>(solid.boundaries()[0].faces.size());
  state.counters["valid"] = adapter::validity_check(solid, {}).valid ? 1 : 0;
}

void BM_Box(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(adapter::box_operation({0, 0, 0}, {10, 20, 30}));
  report(state, adapter::box_operation({0, 0, 0}, {10, 20, 30}));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Box);

void BM_Cylinder(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(adapter::cylinder_operation({0, 0, 0}, {0, 0, 1}, 2, 5));
  report(state, adapter::cylinder_operation({0, 0, 0}, {0, 0, 1}, 2, 5));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Cylinder);

// A regular polygon of `n` straight segments, radius 10, in the plane z = 0.
adapter::ShapeHandle polygon_profile(int n) {
  std::vector<topology::Vertex> v;
  for (int k = 0; k < n; ++k) {
    const double a = 2 * std::numbers::pi * k / n;
    v.emplace_back(Point3(10 * std::cos(a), 10 * std::sin(a), 0));
  }
  topology::Wire wire;
  for (int k = 0; k < n; ++k) wire.push_back(adapter::line_edge(v[k], v[(k + 1) % n]));
  return adapter::make_face_handle(adapter::planar_face_from_wires({wire}).value());
}

void BM_ExtrudePolygon(benchmark::State& state) {
  const adapter::ShapeHandle profile = polygon_profile(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(adapter::extrude_operation(profile, {0, 0, 4}));
  report(state, adapter::extrude_operation(profile, {0, 0, 4}));
}
BENCHMARK(BM_ExtrudePolygon)->Arg(200);

// The polygon turned once about the line x = 30 along y: a ring of 4·n faces,
// with flat sides in quarters or whole (the polygon has none, so both build
// the same ring and the second pays only for looking).
void BM_RevolvePolygonFullTurn(benchmark::State& state, bool whole) {
  const adapter::ShapeHandle profile = polygon_profile(static_cast<int>(state.range(0)));
  auto revolve = [&] {
    return adapter::revolve_operation(profile, {30, 0, 0}, {0, 1, 0}, 360, whole);
  };
  for (auto _ : state) benchmark::DoNotOptimize(revolve());
  report(state, revolve());
}
BENCHMARK_CAPTURE(BM_RevolvePolygonFullTurn, quartered, false)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RevolvePolygonFullTurn, whole, true)->Arg(100)->Unit(benchmark::kMillisecond);

// A prism on the polygon of `n` - 2 segments (n faces) hollowed at 0.05 with
// both caps open, a tube. (Opening a side wall instead makes its neighbour's
// offset slide the rim by 0.05 / sin of the wall angle along the open wall,
// which collapses the short edges of a fine polygon.) Cold: each round asks
// for a thickness one step away, so the memo never answers; memo: the same
// request every round.
void BM_ShellPrism(benchmark::State& state, bool cold) {
  const auto faces = static_cast<std::uint32_t>(state.range(0));
  const adapter::ShapeHandle prism =
      adapter::extrude_operation(polygon_profile(static_cast<int>(faces) - 2), {0, 0, 4}).value();
  // The extrusion lists the bottom cap first and the top cap last.
  const std::vector<std::uint32_t> open{0, faces - 1};
  double thickness = 0.05;
  auto shell = [&] { return adapter::shell_operation(prism, thickness, open); };
  report(state, shell());
  for (auto _ : state) {
    if (cold) thickness = std::nextafter(thickness, 1.0);
    benchmark::DoNotOptimize(shell());
  }
}
BENCHMARK_CAPTURE(BM_ShellPrism, cold, true)->Arg(500)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ShellPrism, memo, false)->Arg(500)->Arg(40)->Unit(benchmark::kMillisecond);

// A moulded housing 100 × 70 × 35, its upright edges rounded 10 and its
// bottom outline 5 (ring faces around the corners), hollowed at 2 open at
// the top, each round a thickness one step away so that the memo never
// answers: rounds, rings and planes all moved.
void BM_ShellRoundedHousing(benchmark::State& state) {
  namespace api = vantorel::kernel::api;
  const auto kernel = adapter::make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  api::ShapeHandle body = ops.box({-50, -35, 0}, {50, 35, 35}).value();
  std::vector<std::uint32_t> upright, bottom, top;
  for (const api::ListedEdge& e : ops.edge_listing(body).value())
    if (e.start.x == e.end.x && e.start.y == e.end.y) upright.push_back(e.index);
  body = ops.fillet(body, upright, 10, api::EdgeBlend::Fillet).value();
  for (const api::ListedEdge& e : ops.edge_listing(body).value())
    if (std::abs(e.start.z) < 1e-9 && std::abs(e.end.z) < 1e-9 &&
        !(e.start.x == e.end.x && e.start.y == e.end.y))
      bottom.push_back(e.index);
  body = ops.fillet(body, bottom, 5, api::EdgeBlend::Fillet).value();
  for (const api::ListedFace& f : ops.face_listing(body).value())
    if (f.planar && f.normal && f.normal->z > 0.5) top.push_back(f.index);
  double thickness = 2;
  auto shell = [&] { return adapter::shell_operation(body, thickness, top); };
  report(state, shell());
  for (auto _ : state) {
    thickness = std::nextafter(thickness, 3.0);
    benchmark::DoNotOptimize(shell());
  }
}
BENCHMARK(BM_ShellRoundedHousing)->Unit(benchmark::kMillisecond);

// A box 60 × 40 × 30 drafted 3°, its uprights rounded 5 and both outlines 2
// (corner patches between rounds of two radii), hollowed at 2 open at the
// top (the outlines' rounds close into sharp inner edges) or at 1 open at
// the front (the corner patches move in), each round a thickness one step
// away so that the memo never answers.
void BM_ShellDraftedEnclosure(benchmark::State& state, double wall, bool front) {
  namespace api = vantorel::kernel::api;
  const auto kernel = adapter::make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  const double alpha = 3 * std::numbers::pi / 180;
  api::skin::PathLoop loop;
  loop.start = {0, 0};
  for (const auto p : {vantorel::kernel::core::Point2{60, 0}, {60, 40}, {0, 40}, {0, 0}})
    loop.segments.push_back(api::skin::LineTo{p});
  api::ShapeHandle body = ops.extrude_profile({{}, loop, {}}, 0, 30, 3).value();
  std::vector<std::uint32_t> uprights, outlines, open;
  for (const api::ListedEdge& e : ops.edge_listing(body).value())
    (std::abs(e.end.z - e.start.z) > 1e-9 ? uprights : outlines).push_back(e.index);
  body = ops.fillet(body, uprights, 5, api::EdgeBlend::Fillet).value();
  outlines.clear();
  for (const api::ListedEdge& e : ops.edge_listing(body).value())
    if (std::abs(e.end.z - e.start.z) < 1e-9 &&
        (std::abs(e.start.z) < 1e-9 || std::abs(e.start.z - 30) < 1e-9))
      outlines.push_back(e.index);
  body = ops.fillet(body, outlines, 2, api::EdgeBlend::Fillet).value();
  const Vector3 to(0, front ? -std::cos(alpha) : 0, front ? std::sin(alpha) : 1);
  for (const api::ListedFace& f : ops.face_listing(body).value())
    if (f.planar && f.normal && vantorel::kernel::core::dot(*f.normal, to) > 1 - 1e-9)
      open.push_back(f.index);
  double thickness = wall;
  auto shell = [&] { return adapter::shell_operation(body, thickness, open); };
  report(state, shell());
  for (auto _ : state) {
    thickness = std::nextafter(thickness, 0.0);
    benchmark::DoNotOptimize(shell());
  }
}
BENCHMARK_CAPTURE(BM_ShellDraftedEnclosure, top, 2.0, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ShellDraftedEnclosure, front, 1.0, true)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
