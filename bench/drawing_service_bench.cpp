// Speed of the drawing documents service on a real part: get_drawing with
// every view projected afresh (a new source each time) and from the
// source's caches, and a batch of 50 operations run dry. The part is a block
// with a grid of 25 holes, five views (front, top, right, iso and a section).
// Then the same five-view get_drawing of an imported model whose only body
// is a display mesh of about 200,000 triangles, and new_drawing of an
// assembly of 12 holed blocks (its bill of materials included).
//
// new_drawing_of_hole_grid/<n>/<counterbored>: the first drawing (four
// standard views, no dimensions) of a 250 × 250 × 10 plate with n Ø4 through
// holes on a 10 mm grid, one hole feature, plain (0) or counterbored Ø7 × 3
// (1): the body measured and every view projected. A drawing should grow
// with what it shows: 400 holes in at most twice the time of 196. Counters:
// added_peak_MB, the peak resident memory the drawing adds over the opened
// part, measured in a fresh run of this program per row (`--added-peak <n>
// <counterbored>`); added_peak_per_hole_MB; curves, the projected pieces of
// the four views. Its CPU time is the process's, the pool's threads
// included. `--write-svg <n> <counterbored> <path>` writes the drawing
// as SVG instead, to compare the output of two builds.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_support.hpp"
#include "base/json/json.hpp"
#include "core/document/drawings/drawing_batch.hpp"
#include "core/document/drawings/drawing_export.hpp"
#include "core/document/drawings/new_drawing.hpp"
#include "core/document/drawings/drawing_results.hpp"
#include "core/document/loading/component_loader.hpp"
#include "core/document/store/part_opening.hpp"
#include "kernel/api/kdm_buffer.hpp"
#include "kernel/adapter/kernel_object.hpp"

namespace {

namespace doc = vantorel::core::document;
namespace json = vantorel::base::json;

struct Fixture {
  std::shared_ptr<doc::ModelStore> store = std::make_shared<doc::ModelStore>(vantorel::kernel::adapter::make_kernel());
  std::string drawing;
  Fixture() {
    std::string points;
    for (int i = 0; i < 5; ++i)
      for (int j = 0; j < 5; ++j) points += (points.empty() ? "" : ",") + ("[" + std::to_string(20 + 40 * i) + "," + std::to_string(15 + 30 * j) + "]");
    const std::string part =
        R"({"schema":"vantorel.part/1","name":"plate","features":[)"
        R"({"id":"s1","type":"sketch","plane":{"base":"XY"},"profiles":[{"kind":"rect","corner":[0,0],"width":200,"height":150}]},)"
        R"({"id":"e1","type":"extrude","sketch":"s1","distance":20},)"
        R"({"id":"h1","type":"hole","plane":{"base":"XY","offset":20},"points":[)" + points +
        R"(],"kind":"simple","diameter":8,"through":true}]})";
    auto id = doc::open_part_file(*store, vantorel::core::part::read_part_document(json::parse(part).value()).value(),
                                  std::nullopt, true, {}, std::nullopt);
    if (!id) std::abort();
    doc::NewDrawingRequest request;
    request.source = id.value();
    request.views = json::parse(R"(["front","top","right","iso",
        {"type":"section","parent":"v2","plane":{"point":[100,75],"direction":"horizontal"}}])").value();
    auto made = doc::new_drawing(*store, request);
    if (!made) std::abort();
    drawing = made.value().model_id;
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// get_drawing timed over the store's drawing, its projection source dropped
// before every call when cold (the views are then projected again).
void time_get_drawing(benchmark::State& state, doc::ModelStore& store, const std::string& drawing, bool cold) {
  auto entry = store.find_drawing(drawing).value();
  for (auto _ : state) {
    if (cold) {
      std::lock_guard lock(entry->source_lock);
      entry->source.reset();
    }
    auto s = doc::get_drawing(store, drawing);
    if (!s) state.SkipWithError(s.error().message.c_str());
    benchmark::DoNotOptimize(s);
  }
}

void get_drawing_cold(benchmark::State& state) {
  Fixture& f = fixture();
  time_get_drawing(state, *f.store, f.drawing, true);
}
BENCHMARK(get_drawing_cold)->Unit(benchmark::kMillisecond);

void get_drawing_warm(benchmark::State& state) {
  Fixture& f = fixture();
  time_get_drawing(state, *f.store, f.drawing, false);
}
BENCHMARK(get_drawing_warm)->Unit(benchmark::kMillisecond);

void batch_50_ops(benchmark::State& state) {
  Fixture& f = fixture();
  std::string ops = "[";
  for (int i = 0; i < 50; ++i) {
    if (i > 0) ops += ",";
    ops += i % 2 == 0 ? R"({"op":"add_annotation","annotation":{"type":"note","text":"N)" + std::to_string(i) +
                            R"(","position":[)" + std::to_string(20 + i) + ",20]}}"
                      : R"({"op":"rename_drawing","name":"plan )" + std::to_string(i) + R"("})";
  }
  const auto batch = json::parse(ops + "]").value().as_array();
  for (auto _ : state) {
    auto r = doc::apply_drawing_operations(*f.store, f.drawing, batch, true);
    if (!r) state.SkipWithError(r.error().message.c_str());
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations() * 50);
}
BENCHMARK(batch_50_ops)->Unit(benchmark::kMillisecond);

// The five views of the part's drawing, asked of another source.
doc::NewDrawingRequest five_views(const std::string& source) {
  doc::NewDrawingRequest request;
  request.source = source;
  request.views = json::parse(R"(["front","top","right","iso",
      {"type":"section","parent":"v2","plane":{"point":[0,0],"direction":"horizontal"}}])").value();
  return request;
}

// A closed latitude-longitude sphere as one face: about 2·rings·segments
// triangles, as a scanned or imported body's display mesh is.
vantorel::kernel::meshing::DisplayMesh uv_sphere(double radius, int rings, int segments) {
  vantorel::kernel::meshing::DisplayMesh m;
  const double pi = 3.14159265358979323846;
  for (int i = 0; i <= rings; ++i) {
    const double theta = pi * i / rings;
    for (int j = 0; j < segments; ++j) {
      const double phi = 2 * pi * j / segments;
      const double n[3] = {std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)};
      for (double c : n) {
        m.positions.push_back(static_cast<float>(radius * c));
        m.normals.push_back(static_cast<float>(c));
      }
    }
  }
  const auto at = [&](int i, int j) { return static_cast<std::uint32_t>(i * segments + (j % segments)); };
  for (int i = 0; i < rings; ++i)
    for (int j = 0; j < segments; ++j) {
      m.indices.insert(m.indices.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1)});
      m.indices.insert(m.indices.end(), {at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    }
  m.face_ranges.push_back({0, static_cast<std::uint32_t>(m.indices.size())});
  m.face_ids.push_back(0);
  return m;
}

struct MeshFixture {
  std::shared_ptr<doc::ModelStore> store = std::make_shared<doc::ModelStore>(vantorel::kernel::adapter::make_kernel());
  std::string drawing;
  std::size_t triangles = 0;
  MeshFixture() {
    const vantorel::kernel::meshing::DisplayMesh mesh = uv_sphere(50, 317, 316);
    triangles = mesh.indices.size() / 3;
    auto import = std::make_shared<doc::OpenImport>();
    import->id = store->next_model_id();
    import->name = "scan";
    import->bodies.push_back({"b0", "scan", std::make_shared<const std::vector<std::uint8_t>>(
                                                vantorel::kernel::api::encode_kdm_buffer(mesh).value())});
    store->add_model(doc::OpenModel{import->id, import});
    auto made = doc::new_drawing(*store, five_views(import->id));
    if (!made) {
      std::fprintf(stderr, "%s\n", made.error().message.c_str());
      std::abort();
    }
    drawing = made.value().model_id;
  }
};

MeshFixture& mesh_fixture() {
  static MeshFixture f;
  return f;
}

void get_drawing_mesh_source(benchmark::State& state) {
  MeshFixture& f = mesh_fixture();
  const bool cold = state.range(0) == 0;
  time_get_drawing(state, *f.store, f.drawing, cold);
  state.counters["triangles"] = static_cast<double>(f.triangles);
  state.SetLabel(cold ? "cold" : "warm");
}
BENCHMARK(get_drawing_mesh_source)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// An assembly of copies of one part, fixed at the given positions, opened in
// the store; its model id, or nothing when it does not regenerate.
std::optional<std::string> open_assembly(doc::ModelStore& store, const std::string& part_text,
                                         const std::vector<std::array<double, 3>>& positions,
                                         benchmark::State& state) {
  const auto part = vantorel::core::part::read_part_document(json::parse(part_text).value()).value();
  vantorel::core::assembly::AssemblyDocument document;
  document.schema = "vantorel.assembly/1";
  document.name = "rig";
  for (std::size_t i = 0; i < positions.size(); ++i) {
    vantorel::core::assembly::Component c;
    c.id = "c" + std::to_string(i + 1);
    c.source = vantorel::core::assembly::ComponentSource::of_part(part);
    c.transform.position = {positions[i][0], positions[i][1], positions[i][2]};
    c.fixed = true;
    document.components.push_back(std::move(c));
  }
  auto result = doc::regenerate_assembly_guarded(store, document, std::nullopt, std::nullopt);
  if (!result) {
    state.SkipWithError(result.error().c_str());
    return std::nullopt;
  }
  auto open = std::make_shared<doc::OpenAssembly>();
  open->id = store.next_model_id();
  open->document = std::move(document);
  open->result = std::make_shared<const vantorel::core::assembly::regen::AssemblyRegenResult>(std::move(result).value());
  store.add_model(doc::OpenModel{open->id, open});
  return open->id;
}

void time_new_drawing(benchmark::State& state, doc::ModelStore& store, const doc::NewDrawingRequest& request) {
  for (auto _ : state) {
    auto made = doc::new_drawing(store, request);
    if (!made) state.SkipWithError(made.error().message.c_str());
    benchmark::DoNotOptimize(made);
  }
}

void new_drawing_of_an_assembly(benchmark::State& state) {
  auto store = std::make_shared<doc::ModelStore>(vantorel::kernel::adapter::make_kernel());
  const std::string part_text =
      R"({"schema":"vantorel.part/1","name":"block","features":[)"
      R"({"id":"s1","type":"sketch","plane":{"base":"XY"},"profiles":[{"kind":"rect","corner":[0,0],"width":40,"height":30}]},)"
      R"({"id":"e1","type":"extrude","sketch":"s1","distance":10},)"
      R"({"id":"h1","type":"hole","plane":{"base":"XY","offset":10},"points":[[20,15]],"kind":"simple","diameter":10,"through":true}]})";
  std::vector<std::array<double, 3>> positions;
  for (int i = 0; i < 12; ++i) positions.push_back({50.0 * (i % 4), 40.0 * (i / 4), 0});
  const auto id = open_assembly(*store, part_text, positions, state);
  if (id) time_new_drawing(state, *store, five_views(*id));
}
BENCHMARK(new_drawing_of_an_assembly)->Unit(benchmark::kMillisecond);

// The first projection of four standard views of an assembly of n unit
// boxes, two apart on a square grid: the growth with the faces is the
// figure (4× the boxes should cost at most about 6× the time).
void new_drawing_of_box_assembly(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto store = std::make_shared<doc::ModelStore>(vantorel::kernel::adapter::make_kernel());
  const std::string part_text =
      R"({"schema":"vantorel.part/1","name":"cube","features":[)"
      R"({"id":"s1","type":"sketch","plane":{"base":"XY"},"profiles":[{"kind":"rect","corner":[0,0],"width":1,"height":1}]},)"
      R"({"id":"e1","type":"extrude","sketch":"s1","distance":1}]})";
  const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
  std::vector<std::array<double, 3>> positions;
  for (int i = 0; i < n; ++i) positions.push_back({2.0 * (i % side), 2.0 * (i / side), 0});
  const auto id = open_assembly(*store, part_text, positions, state);
  if (!id) return;
  doc::NewDrawingRequest request;
  request.source = *id;
  request.views = json::parse(R"(["front","top","right","iso"])").value();
  time_new_drawing(state, *store, request);
  state.counters["faces"] = 6.0 * n;
}
BENCHMARK(new_drawing_of_box_assembly)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The plate of new_drawing_of_hole_grid with n holes, opened in the store:
// its model id, or the reason it did not open.
struct OpenedGrid {
  std::optional<std::string> id;
  std::string error;
};
OpenedGrid open_hole_grid(doc::ModelStore& store, int n, bool counterbored) {
  const int side = static_cast<int>(std::lround(std::sqrt(static_cast<double>(n))));
  std::string points;
  for (int i = 0; i < side; ++i)
    for (int j = 0; j < side; ++j)
      points += (points.empty() ? "" : ",") + ("[" + std::to_string(25 + 10 * i) + "," + std::to_string(25 + 10 * j) + "]");
  const std::string part =
      R"({"schema":"vantorel.part/1","name":"plate","features":[)"
      R"({"id":"s1","type":"sketch","plane":{"base":"XY"},"profiles":[{"kind":"rect","corner":[0,0],"width":250,"height":250}]},)"
      R"({"id":"e1","type":"extrude","sketch":"s1","distance":10},)"
      R"({"id":"h1","type":"hole","plane":{"base":"XY","offset":10},"points":[)" + points + "]," +
      (counterbored ? R"("kind":"counterbore","counterbore":{"diameter":7,"depth":3},)" : R"("kind":"simple",)") +
      R"("diameter":4,"through":true}]})";
  auto id = doc::open_part_file(store, vantorel::core::part::read_part_document(json::parse(part).value()).value(),
                                std::nullopt, true, {}, std::nullopt);
  if (!id) return {std::nullopt, id.error().message};
  return {id.value(), {}};
}

doc::NewDrawingRequest four_views(const std::string& source) {
  doc::NewDrawingRequest request;
  request.source = source;
  request.views = json::parse(R"(["front","top","right","iso"])").value();
  return request;
}

// In a fresh process: the peak resident memory the hole grid's drawing adds
// to the process that holds the opened part, in MB on standard output.
int print_hole_grid_peak(int n, bool counterbored) {
  auto store = std::make_shared<doc::ModelStore>(vantorel::kernel::adapter::make_kernel());
  const auto opened = open_hole_grid(*store, n, counterbored);
  if (!opened.id) return 1;
  const double before = vantorel::bench::resident_megabytes_reset();
  const auto made = doc::new_drawing(*store, four_views(*opened.id));
  std::printf("%.3f\n", vantorel::bench::status_megabytes("VmHWM") - before);
  return made ? 0 : 1;
}

// The hole grid's drawing written as SVG to the given path, so that a
// change to the projection can be checked against the drawing it made before.
int write_hole_grid_svg(int n, bool counterbored, const std::string& path) {
  auto store = std::make_shared<doc::ModelStore>(vantorel::kernel::adapter::make_kernel());
  const auto opened = open_hole_grid(*store, n, counterbored);
  if (!opened.id) return 1;
  const auto made = doc::new_drawing(*store, four_views(*opened.id));
  if (!made) return 1;
  const auto written =
      doc::export_drawing(*store, made.value().model_id, path, doc::DrawingExportFormat::kSvg, std::nullopt);
  if (!written) std::fprintf(stderr, "%s\n", written.error().message.c_str());
  return written ? 0 : 1;
}

void new_drawing_of_hole_grid(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const bool counterbored = state.range(1) != 0;
  double curves = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto store = std::make_shared<doc::ModelStore>(vantorel::kernel::adapter::make_kernel());
    const auto opened = open_hole_grid(*store, n, counterbored);
    if (!opened.id) {
      state.SkipWithError(opened.error.c_str());
      return;
    }
    state.ResumeTiming();
    auto made = doc::new_drawing(*store, four_views(*opened.id));
    state.PauseTiming();
    if (!made) {
      state.SkipWithError(made.error().message.c_str());
      return;
    }
    curves = 0;
    auto entry = store->find_drawing(made.value().model_id).value();
    {
      std::lock_guard lock(entry->source_lock);
      std::lock_guard projected_lock(entry->source->projection.projected_lock);
      for (const auto& [key, view] : entry->source->projection.projected)
        curves += static_cast<double>(view->pieces.size());
    }
    entry.reset();
    store.reset();
    state.ResumeTiming();
  }
  const double added =
      vantorel::bench::number_from_fresh_run({"--added-peak", std::to_string(n), counterbored ? "1" : "0"});
  state.counters["added_peak_MB"] = added;
  state.counters["added_peak_per_hole_MB"] = added / n;
  state.counters["curves"] = curves;
}
BENCHMARK(new_drawing_of_hole_grid)
    ->ArgsProduct({{49, 100, 196, 400}, {0, 1}})
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string_view(argv[1]) == "--added-peak")
    return print_hole_grid_peak(std::atoi(argv[2]), std::string_view(argv[3]) == "1");
  if (argc == 5 && std::string_view(argv[1]) == "--write-svg")
    return write_hole_grid_svg(std::atoi(argv[2]), std::string_view(argv[3]) == "1", argv[4]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
