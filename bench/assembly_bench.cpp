// Speed of what assemblies give out, on meshes built in memory:
//   interference_50 / interference_200   rows of 10 mm boxes, each
//            overlapping its neighbour by 0.5 mm (no exact stage);
//   bom_3_levels   a bill of materials, indented, of 100 components of a
//            sub-assembly holding a sub-assembly holding ten parts;
//   export_stl_1m  the binary STL of one million triangles (bytes/s);
//   export_3mf_1m  that STL converted to 3MF (bytes/s of STL read).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "core/assembly/bom/bill_of_materials.hpp"
#include "core/assembly/interference/interference_check.hpp"
#include "core/document/export/model_export.hpp"
#include "core/exchange/mesh/mesh_export.hpp"

namespace {

namespace assembly = vantorel::core::assembly;
namespace regen = vantorel::core::assembly::regen;
using vantorel::kernel::meshing::DisplayMesh;

std::shared_ptr<const DisplayMesh> box_mesh(float size) {
  auto m = std::make_shared<DisplayMesh>();
  for (int i = 0; i < 8; ++i) {
    m->positions.push_back(i & 1 ? size : 0);
    m->positions.push_back(i & 2 ? size : 0);
    m->positions.push_back(i & 4 ? size : 0);
  }
  m->indices = {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};
  return m;
}

regen::AssemblyRegenResult box_row(int count) {
  auto source = std::make_shared<regen::LoadedSource>();
  source->key = source->name = "box";
  regen::SourceBody body;
  body.id = "b0";
  body.mesh = box_mesh(10);
  source->bodies.push_back(body);
  regen::AssemblyRegenResult r;
  r.scale = 100;
  for (int i = 0; i < count; ++i) {
    regen::ComponentState c;
    c.id = c.name = "c" + std::to_string(i + 1);
    c.source = source;
    c.placement.translation = {9.5 * (i % 10), 12.0 * (i / 10), 0};
    r.components.push_back(std::move(c));
  }
  return r;
}

void interference(benchmark::State& state) {
  const regen::AssemblyRegenResult r = box_row(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto report = assembly::check_interference(r, std::nullopt, nullptr, {});
    benchmark::DoNotOptimize(report);
  }
}
BENCHMARK(interference)->Name("interference_50")->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(interference)->Name("interference_200")->Arg(200)->Unit(benchmark::kMillisecond);

void bom_3_levels(benchmark::State& state) {
  std::vector<regen::NestedComponent> parts;
  auto inner = std::make_shared<regen::LoadedSource>();
  inner->key = inner->name = "inner";
  inner->kind = assembly::ComponentSourceKind::kAssembly;
  for (int i = 0; i < 10; ++i) {
    auto part = std::make_shared<regen::LoadedSource>();
    part->key = part->name = "part" + std::to_string(i % 4);
    regen::SourceBody body;
    body.volume = 100;
    part->bodies.push_back(body);
    inner->members.push_back({"p" + std::to_string(i), "P", part, {}});
  }
  auto outer = std::make_shared<regen::LoadedSource>();
  outer->key = outer->name = "outer";
  outer->kind = assembly::ComponentSourceKind::kAssembly;
  outer->members.push_back({"in1", "In", inner, {}});
  outer->members.push_back({"in2", "In", inner, {}});
  std::vector<assembly::Component> components(100);
  std::vector<regen::ComponentState> entries(100);
  for (int i = 0; i < 100; ++i) {
    components[i].id = entries[i].id = "s" + std::to_string(i);
    entries[i].source = outer;
  }
  for (auto _ : state) {
    auto bom = assembly::bill_of_materials(components, entries, 2.7, assembly::BomStructure::kIndented);
    benchmark::DoNotOptimize(bom);
  }
}
BENCHMARK(bom_3_levels)->Unit(benchmark::kMicrosecond);

std::vector<DisplayMesh> million_triangles() {
  DisplayMesh m;
  constexpr int kSide = 708;  // 2 · 707² ≈ 1.0e6 triangles
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      m.positions.push_back(static_cast<float>(x));
      m.positions.push_back(static_cast<float>(y));
      m.positions.push_back(static_cast<float>((x * 7 + y * 3) % 11) * 0.1f);
    }
  }
  for (std::uint32_t y = 0; y + 1 < kSide; ++y) {
    for (std::uint32_t x = 0; x + 1 < kSide; ++x) {
      const std::uint32_t a = y * kSide + x;
      m.indices.insert(m.indices.end(), {a, a + 1, a + kSide, a + 1, a + kSide + 1, a + kSide});
    }
  }
  return {std::move(m)};
}

void export_stl_1m(benchmark::State& state) {
  const std::vector<DisplayMesh> meshes = million_triangles();
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto stl = vantorel::core::document::meshes_to_binary_stl(meshes, "bench");
    bytes = stl.size();
    benchmark::DoNotOptimize(stl);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(export_stl_1m)->Unit(benchmark::kMillisecond);

void export_3mf_1m(benchmark::State& state) {
  const auto stl = vantorel::core::document::meshes_to_binary_stl(million_triangles(), "bench");
  for (auto _ : state) {
    auto package = vantorel::core::exchange::export_mesh(vantorel::core::exchange::MeshExportFormat::k3mf, stl,
                                                         "Vantorel assembly");
    benchmark::DoNotOptimize(package);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stl.size()));
}
BENCHMARK(export_3mf_1m)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
