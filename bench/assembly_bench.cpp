// Speed of what assemblies give out, on meshes built in memory:
//   interference_50 / interference_200   rows of 10 mm boxes, each
//            overlapping its neighbour by 0.5 mm (no exact stage);
//   bom_3_levels   a bill of materials, indented, of 100 components of a
//            sub-assembly holding a sub-assembly holding ten parts;
//   export_stl_1m  the binary STL of one million triangles (bytes/s);
//   export_3mf_1m  that STL converted to 3MF (bytes/s of STL read);
//   nested/L  assembly files of ten components each nested L deep over one
//            box part (10^L boxes; L = 4, 5, 6, 8) opened through the component
//            loader on a new store: seconds, the process's peak resident
//            megabytes after the row, the bodies its sub-assemblies flattened
//            (each sharing the box's one loaded body) and the components
//            refused (an opening past its bound);
//   nested_placed/L  the same opening, then every flattened body's placed
//            mesh, mesh buffer and solid asked for once, as a consumer
//            needing all of them in world coordinates would (L = 4, 5);
//   unmated/N  one assembly file of N instances of a box part without mates
//            (N = 1000, 4000, 10000) opened the same way: seconds and peak
//            resident megabytes;
//   boxes/N   a part of N unit boxes 1 mm apart, each added to one body
//            (N = 62, 125, 250), opened as the one component of an assembly:
//            its regeneration, every union and the piece count of every
//            addition; seconds and peak resident megabytes.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>

#include <memory>
#include <string>
#include <vector>

#include "core/assembly/bom/bill_of_materials.hpp"
#include "core/assembly/interference/interference_check.hpp"
#include "core/document/export/model_export.hpp"
#include "core/document/loading/component_loader.hpp"
#include "core/exchange/mesh/mesh_export.hpp"
#include "kernel/adapter/kernel_object.hpp"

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

namespace nested {

namespace fs = std::filesystem;
namespace doc = vantorel::core::document;

// a1 holds ten boxes, a<k> ten instances of a<k−1>, in a temporary folder.
struct Files {
  fs::path folder;
  explicit Files(int levels) {
    char pattern[] = "/tmp/vantorel-nested-bench-XXXXXX";
    folder = ::mkdtemp(pattern);
    std::ofstream(folder / "box.vtpt")
        << R"({"schema":"vantorel.part/1","name":"box","units":"mm","features":[)"
        << R"({"id":"f1","type":"box","size":[1,1,1],"corner":[0,0,0]}]})";
    for (int k = 1; k <= levels; ++k) std::ofstream(folder / level_name(k)) << level(k);
  }
  ~Files() { fs::remove_all(folder); }
  static std::string level_name(int k) { return "a" + std::to_string(k) + ".vtasm"; }
  static std::string level(int k) {
    const std::string source = k == 1 ? "box.vtpt" : level_name(k - 1);
    const double pitch = 2.0 * std::pow(10.0, k - 1);
    std::string components;
    for (int i = 0; i < 10; ++i) {
      components += (i ? "," : "") + std::string(R"({"id":"c)") + std::to_string(i) +
                    R"(","source":{"path":")" + source + R"("},"transform":{"position":[)" +
                    std::to_string(pitch * i) + ",0,0]}}";
    }
    return R"({"schema":"vantorel.assembly/1","name":"a)" + std::to_string(k) +
           R"(","units":"mm","components":[)" + components + "]}";
  }
};

// Every placed part of every flattened body, made once.
std::size_t place_everything(const regen::AssemblyRegenResult& result) {
  std::size_t placed = 0;
  for (const auto& c : result.components) {
    if (!c.source) continue;
    for (const regen::SourceBody& body : c.source->bodies) {
      benchmark::DoNotOptimize(body.mesh->positions.data());
      benchmark::DoNotOptimize(body.kdm.get());
      if (body.solid) benchmark::DoNotOptimize(&*body.solid);
      ++placed;
    }
  }
  return placed;
}

void open_nested(benchmark::State& state, bool place_all) {
  const int levels = static_cast<int>(state.range(0));
  const Files files(levels);
  const auto document = assembly::AssemblyDocument::deserialize(Files::level(levels)).value();
  const std::shared_ptr<const vantorel::kernel::api::Kernel> kernel = vantorel::kernel::adapter::make_kernel();
  double seconds = 0.0, refused = 0.0, flattened = 0.0;
  for (auto _ : state) {
    auto store = std::make_shared<doc::ModelStore>(kernel);
    auto opening = std::make_shared<doc::OpeningBudget>();
    const auto start = std::chrono::steady_clock::now();
    auto result = doc::regenerate_assembly_guarded(*store, document, files.folder, std::nullopt,
                                                   doc::kFlattenTriangleBudget, opening);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!result) {
      state.SkipWithError(result.error().c_str());
      return;
    }
    refused = 0.0;
    for (const auto& c : result->components)
      if (c.state != assembly::refs::ComponentLoadState::kOk) ++refused;
    flattened = static_cast<double>(opening->bodies());
    if (place_all) benchmark::DoNotOptimize(place_everything(*result));
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  state.counters["seconds"] = seconds;
  state.counters["peak_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  state.counters["flattened_bodies"] = flattened;
  state.counters["refused"] = refused;
}

void run(benchmark::State& state) { open_nested(state, false); }
void run_placed(benchmark::State& state) { open_nested(state, true); }

// Opens `document` from `folder` once per iteration in a fresh store; with
// `first_must_load`, the first component has to load as well.
void time_openings(benchmark::State& state, const assembly::AssemblyDocument& document,
                   const std::filesystem::path& folder, bool first_must_load) {
  const std::shared_ptr<const vantorel::kernel::api::Kernel> kernel = vantorel::kernel::adapter::make_kernel();
  double seconds = 0.0;
  for (auto _ : state) {
    auto store = std::make_shared<doc::ModelStore>(kernel);
    const auto start = std::chrono::steady_clock::now();
    auto result = doc::regenerate_assembly_guarded(*store, document, folder, std::nullopt);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!result) {
      state.SkipWithError(result.error().c_str());
      return;
    }
    if (first_must_load && result->components[0].state != assembly::refs::ComponentLoadState::kOk) {
      state.SkipWithError(result->components[0].message.value_or("the part did not load").c_str());
      return;
    }
  }
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  state.counters["seconds"] = seconds;
  state.counters["peak_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void run_unmated(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const Files files(0);
  std::string components;
  for (int i = 0; i < count; ++i) {
    components += (i ? "," : "") + std::string(R"({"id":"c)") + std::to_string(i) +
                  R"(","source":{"path":"box.vtpt"},"transform":{"position":[)" + std::to_string(2 * (i % 100)) +
                  "," + std::to_string(2 * (i / 100)) + ",0]}}";
  }
  const auto document = assembly::AssemblyDocument::deserialize(
                            R"({"schema":"vantorel.assembly/1","name":"field","units":"mm","components":[)" +
                            components + "]}")
                            .value();
  time_openings(state, document, files.folder, false);
}

void run_boxes(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const Files files(0);
  std::string features;
  for (int i = 0; i < count; ++i) {
    features += (i ? "," : "") + std::string(R"({"id":"f)") + std::to_string(i) +
                R"(","type":"box","size":[1,1,1],"corner":[)" + std::to_string(2 * i) + R"(,0,0])" +
                (i ? R"(,"operation":"add","target":"b0")" : "") + "}";
  }
  std::ofstream(files.folder / "row.vtpt")
      << R"({"schema":"vantorel.part/1","name":"row","units":"mm","features":[)" << features << "]}";
  const auto document =
      assembly::AssemblyDocument::deserialize(
          R"({"schema":"vantorel.assembly/1","name":"one","units":"mm","components":[)"
          R"({"id":"c","source":{"path":"row.vtpt"}}]})")
          .value();
  time_openings(state, document, files.folder, true);
}

}  // namespace nested

BENCHMARK(nested::run_boxes)->Name("boxes")->Arg(62)->Arg(125)->Arg(250)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(nested::run_unmated)->Name("unmated")->Arg(1000)->Arg(4000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(nested::run)->Name("nested")->Arg(4)->Arg(5)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(nested::run_placed)->Name("nested_placed")->Arg(4)->Arg(5)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
