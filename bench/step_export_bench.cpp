// Speed of the STEP writer on a 10,000-face solid: a 100 × 100 grid of
// planar quads sharing their edges (one wire of four uses each), written
// with the header, fixed entities and numbering. Reported: time per file,
// bytes of text per second, and the entity instances of the file and their
// rate. Then a whole export through the adapter of a 100 × 100 × 5 plate
// drilled by 20 holes of radius 2 (cut after cut), whose circles and seams
// lie on cylinders: what the check of the declared uncertainty costs where
// every edge is exact (aim: 5 ms). Then two bodies whose model edges only
// follow their faces loosely, which the writer draws along the crossing of
// the faces: a block 80 × 50 × 30 with its upright edges rounded 6 (round
// ends drawn as polylines) and a ring R 10 r 3 cut by a plane tilted 20°
// (crossings led by polylines); reported with the bytes of the file. Last a
// shelled barrel, whose moved side is written with its profile continued to
// the rim, and a shelled loft, whose fitted walls are written cut down to
// their faces.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

#include "kernel/adapter/bodies/step_export.hpp"
#include "kernel/adapter/booleans/boolean_operation.hpp"
#include "kernel/adapter/kernel_object.hpp"
#include "kernel/adapter/modeling/primitives.hpp"
#include "kernel/api/kernel.hpp"
#include "kernel/io/save/step_writer.hpp"

namespace {

namespace g = vantorel::kernel::geometry;
namespace save = vantorel::kernel::io::save;
namespace topo = vantorel::kernel::topology;
using vantorel::kernel::core::Point3;

topo::CompressedShell quad_grid(std::size_t n) {
  topo::CompressedShell shell;
  const auto vertex = [n](std::size_t i, std::size_t j) { return i * (n + 1) + j; };
  for (std::size_t i = 0; i <= n; ++i)
    for (std::size_t j = 0; j <= n; ++j)
      shell.vertices.emplace_back(static_cast<double>(i) * 0.5, static_cast<double>(j) * 0.5,
                                  0.01 * static_cast<double>((i * 7 + j * 3) % 11));
  // Edge (i, j) along x is i·n + j, along y after all x edges.
  const auto line = [&](std::size_t a, std::size_t b) {
    return topo::CompressedEdge{{a, b}, g::Curve(g::Line<Point3>{shell.vertices[a], shell.vertices[b]})};
  };
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j <= n; ++j) shell.edges.push_back(line(vertex(i, j), vertex(i + 1, j)));
  const std::size_t y_edges = shell.edges.size();
  for (std::size_t i = 0; i <= n; ++i)
    for (std::size_t j = 0; j < n; ++j) shell.edges.push_back(line(vertex(i, j), vertex(i, j + 1)));
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      const std::vector<topo::CompressedEdgeIndex> wire{{i * (n + 1) + j, true},
                                                        {y_edges + (i + 1) * n + j, true},
                                                        {i * (n + 1) + j + 1, false},
                                                        {y_edges + i * n + j, false}};
      const Point3 o = shell.vertices[vertex(i, j)];
      shell.faces.push_back(topo::CompressedFace{
          {wire}, true, g::Surface(g::Plane{o, shell.vertices[vertex(i + 1, j)], shell.vertices[vertex(i, j + 1)]})});
    }
  }
  return shell;
}

void BM_StepExportTenThousandFaces(benchmark::State& state) {
  const std::vector<save::StepExportItem> items{
      save::StepSolidItem{topo::CompressedSolid{{quad_grid(100)}, std::nullopt}}};
  const save::StepClock clock = [] { return save::StepClockReading{1709622489, 0}; };
  std::size_t entities = 0;
  if (auto first = save::write_step_file(items, "grid", clock)) {
    for (char c : *first) entities += c == ';' ? 1 : 0;  // one per instance, header lines aside
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto text = save::write_step_file(items, "grid", clock);
    if (!text) {
      state.SkipWithError(text.error().message.c_str());
      return;
    }
    bytes += text->size();
    benchmark::DoNotOptimize(text->data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["entities"] = static_cast<double>(entities);
  state.counters["entities_per_s"] = benchmark::Counter(
      static_cast<double>(entities) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StepExportTenThousandFaces)->Unit(benchmark::kMillisecond);

namespace adapter = vantorel::kernel::adapter;

adapter::ShapeHandle checked(adapter::KernelResult<adapter::ShapeHandle> r) {
  if (!r) std::abort();
  return *r;
}

void BM_StepExportDrilledPlate(benchmark::State& state) {
  adapter::ShapeHandle plate = checked(adapter::box_operation({0, 0, 0}, {100, 100, 5}));
  for (int k = 0; k < 20; ++k) {
    const adapter::ShapeHandle tool = checked(adapter::cylinder_operation(
        {10.0 + 20.0 * (k % 5), 12.5 + 25.0 * (k / 5), -1.0}, {0, 0, 1}, 2.0, 7.0));
    plate = checked(adapter::boolean_operation(plate, tool, vantorel::kernel::api::BooleanKind::Cut));
  }
  const save::StepClock clock = [] { return save::StepClockReading{1709622489, 0}; };
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto text = adapter::export_step(std::span(&plate, 1), "plate", clock);
    if (!text) {
      state.SkipWithError(text.error().message.c_str());
      return;
    }
    bytes += text->size();
    benchmark::DoNotOptimize(text->data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_StepExportDrilledPlate)->Unit(benchmark::kMillisecond);

namespace api = vantorel::kernel::api;

api::ShapeHandle rounded_block(const api::KernelOperations& ops) {
  const api::ShapeHandle block = checked(ops.box({-40, -25, 0}, {40, 25, 30}));
  std::vector<std::uint32_t> upright;
  for (const api::ListedEdge& e : ops.edge_listing(block).value())
    if (e.start.x == e.end.x && e.start.y == e.end.y) upright.push_back(e.index);
  return checked(ops.fillet(block, upright, 6, api::EdgeBlend::Fillet));
}

api::ShapeHandle cut_ring(const api::KernelOperations& ops) {
  api::skin::PlanarProfile profile;
  profile.plane.origin = {0, 0, 0};
  profile.plane.x_axis = {1, 0, 0};
  profile.plane.y_axis = {0, 0, 1};
  profile.plane.normal = {0, -1, 0};
  profile.outer = api::skin::CircleLoop{{10, 0}, 3};
  const api::ShapeHandle ring =
      checked(ops.revolve(checked(ops.sketch_profile(profile)), {0, 0, 0}, {0, 0, 1}, 360));
  const double a = 20.0 * 3.14159265358979323846 / 180.0;
  const auto tilt =
      vantorel::kernel::core::Matrix4::from_cols({1, 0, 0, 0}, {0, std::cos(a), std::sin(a), 0},
                                                 {0, -std::sin(a), std::cos(a), 0}, {0, 0, 0, 1});
  const api::ShapeHandle box =
      checked(ops.transform(checked(ops.box({-50, -50, 0.5}, {50, 50, 50})), tilt));
  return checked(ops.boolean(ring, box, api::BooleanKind::Intersect));
}

// A cup turned from a profile whose side bulges 5 over 30 from r 15,
// hollowed at 1 open at the top: its moved side is written as a patch whose
// profile is continued up to the rim.
api::ShapeHandle shelled_barrel(const api::KernelOperations& ops) {
  api::skin::PlanarProfile profile;
  profile.plane.origin = {0, 0, 0};
  profile.plane.x_axis = {1, 0, 0};
  profile.plane.y_axis = {0, 0, 1};
  profile.plane.normal = {0, -1, 0};
  profile.outer =
      api::skin::PathLoop{{api::skin::LineTo{{15, 0}}, api::skin::ArcTo{{20, 15}, {15, 30}},
                           api::skin::LineTo{{0, 30}}},
                          {0, 0}};
  const api::ShapeHandle barrel =
      checked(ops.revolve(checked(ops.sketch_profile(profile)), {0, 0, 0}, {0, 0, 1}, 360));
  std::vector<std::uint32_t> top;
  for (const api::ListedFace& f : ops.face_listing(barrel).value())
    if (f.planar && f.normal && f.normal->z > 0.5) top.push_back(f.index);
  return checked(ops.shell(barrel, 1, top));
}

// A smooth loft through the squares 40, 36 and 30 (z 0, 15, 30) hollowed at
// 1 open at the top: its fitted inner walls run past their faces and are
// written cut down to them, found from their edges' feet.
api::ShapeHandle shelled_loft(const api::KernelOperations& ops) {
  std::vector<api::skin::PlanarProfile> sections;
  for (const double size : {40.0, 36.0, 30.0}) {
    api::skin::PlanarProfile p;
    p.plane.origin = {0, 0, 15.0 * static_cast<double>(sections.size())};
    const double w = size / 2;
    p.outer = api::skin::PathLoop{
        {api::skin::LineTo{{w, -w}}, api::skin::LineTo{{w, w}}, api::skin::LineTo{{-w, w}}},
        {-w, -w}};
    sections.push_back(p);
  }
  const api::ShapeHandle loft = checked(ops.loft(sections, false, 0, 0, 0, 0, {}));
  std::vector<std::uint32_t> top;
  for (const api::ListedFace& f : ops.face_listing(loft).value())
    if (f.planar && f.normal && f.normal->z > 0.99) top.push_back(f.index);
  return checked(ops.shell(loft, 1, top));
}

void export_made(benchmark::State& state, api::ShapeHandle (*make)(const api::KernelOperations&)) {
  const auto kernel = adapter::make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  const api::ShapeHandle body = make(ops);
  std::size_t bytes = 0, file = 0;
  for (auto _ : state) {
    auto text = ops.step_export(std::span(&body, 1), "part");
    if (!text) {
      state.SkipWithError(text.error().message.c_str());
      return;
    }
    file = text->size();
    bytes += file;
    benchmark::DoNotOptimize(text->data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["file_bytes"] = static_cast<double>(file);
}

void BM_StepExportRoundedBlock(benchmark::State& state) { export_made(state, rounded_block); }
BENCHMARK(BM_StepExportRoundedBlock)->Unit(benchmark::kMillisecond);

void BM_StepExportCutRing(benchmark::State& state) { export_made(state, cut_ring); }
BENCHMARK(BM_StepExportCutRing)->Unit(benchmark::kMillisecond);

void BM_StepExportShelledBarrel(benchmark::State& state) { export_made(state, shelled_barrel); }
BENCHMARK(BM_StepExportShelledBarrel)->Unit(benchmark::kMillisecond);

void BM_StepExportShelledLoft(benchmark::State& state) { export_made(state, shelled_loft); }
BENCHMARK(BM_StepExportShelledLoft)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
