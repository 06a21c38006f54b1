// The whole read of a batch of small curved STEP files, as the program opens
// them: each file read from disk, imported (parsed, converted, healed into an
// exact solid), its display mesh checked and encoded, its solid measured and
// the model registered, into one model store, with the workers on every
// processor: one file after another, side by side, the kernel's import alone,
// and each file alone. The 25 files (a cylinder, a sphere, a cone, a torus, a
// dome and a barrel turned, a partial ring, a turned shaft, filleted and
// chamfered boxes, drilled and counterbored plates, a tube, lofts of circles
// and of squares, a pipe and a coil swept, shells of a box, a rounded box, a
// cylinder, a dome and a barrel, a drafted boss, a chamfered pin) are part
// documents written by the document's STEP export before the timing.
//
// Set VANTOREL_BENCH_STEP_DIR to keep the files: a folder that holds .step
// files is read as it is (so that two builds read the same bytes), an empty
// or missing one is filled first. Without it they are written to a
// temporary folder removed at the end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/json/json.hpp"
#include "core/document/export/model_export.hpp"
#include "core/document/opening/open_by_extension.hpp"
#include "core/document/store/model_store.hpp"
#include "core/document/store/part_opening.hpp"
#include "core/part/part_document.hpp"
#include "kernel/adapter/kernel_object.hpp"
#include "kernel/api/kernel.hpp"

namespace {

namespace api = vantorel::kernel::api;
namespace fs = std::filesystem;

// A sketch feature of one profile.
std::string sketch(const std::string& id, const std::string& plane, const std::string& profile) {
  return R"({"id":")" + id + R"(","type":"sketch","plane":)" + plane + R"(,"profiles":[)" +
         profile + "]},";
}

std::string circle(double x, double y, double r) {
  return R"({"kind":"circle","center":[)" + std::to_string(x) + "," + std::to_string(y) +
         R"(],"radius":)" + std::to_string(r) + "}";
}

// A closed path of lines through the points, on the sketch's plane.
std::string path(const std::vector<std::pair<double, double>>& points) {
  std::string out = R"({"kind":"path","start":[)" + std::to_string(points[0].first) + "," +
                    std::to_string(points[0].second) + R"(],"segments":[)";
  for (std::size_t i = 1; i <= points.size(); ++i) {
    const auto& [u, v] = points[i % points.size()];
    out +=
        (i > 1 ? "," : "") + (R"({"line":[)" + std::to_string(u) + "," + std::to_string(v) + "]}");
  }
  return out + "]}";
}

const std::string kXZ = R"({"base":"XZ"})";
const std::string kTurn =
    R"({"id":"r1","type":"revolve","sketch":"s1","axis":{"origin":[0,0],"direction":[0,1]}})";
const std::string kDome =
    R"({"kind":"path","start":[0,0],"segments":[{"line":[20,0]},{"arc":{"through":[14.142136,14.142136],"to":[0,20]}},{"line":[0,0]}]})";
const std::string kBarrel =
    R"({"kind":"path","start":[0,0],"segments":[{"line":[15,0]},{"arc":{"through":[19,20],"to":[15,40]}},{"line":[0,40]},{"line":[0,0]}]})";

std::vector<std::pair<std::string, std::string>> designed_parts() {
  const std::string box = R"({"id":"b","type":"box","size":[40,30,20]})";
  const std::string cylinder = R"({"id":"c","type":"cylinder","radius":15,"height":25})";
  const std::string open_top =
      R"(,{"id":"sh","type":"shell","thickness":2,"openFaces":{"plane":"max_z"}})";
  const auto loft = [](const std::string& a, const std::string& b, const std::string& c) {
    return sketch("s1", R"({"base":"XY"})", a) + sketch("s2", R"({"base":"XY","offset":30})", b) +
           sketch("s3", R"({"base":"XY","offset":60})", c) +
           R"({"id":"l","type":"loft","sections":["s1","s2","s3"],"ruled":false})";
  };
  const auto square = [](double side) {
    const double h = side / 2;
    return path({{-h, -h}, {h, -h}, {h, h}, {-h, h}});
  };
  return {
      {"cylinder", cylinder},
      {"sphere", R"({"type":"sphere","radius":15})"},
      {"filleted_box", box + R"(,{"type":"fillet","edges":{"all":true},"radius":3})"},
      {"chamfered_box", box + R"(,{"type":"chamfer","edges":{"all":true},"distance":2})"},
      {"upright_rounds", box + R"(,{"type":"fillet","edges":{"parallel":"Z"},"radius":6})"},
      {"drilled_plate",
       R"({"type":"box","size":[60,40,8]},{"type":"hole","plane":{"base":"XY","offset":8},"points":[[-20,-10],[0,-10],[20,-10],[-20,10],[0,10],[20,10]],"diameter":6,"through":true})"},
      {"counterbored_block",
       R"({"type":"box","size":[40,40,15]},{"type":"hole","plane":{"base":"XY","offset":15},"points":[[-10,-10],[10,10]],"diameter":6.6,"through":true,"counterbore":{"diameter":11,"depth":5}})"},
      {"tube",
       cylinder +
           R"(,{"type":"cylinder","radius":12,"height":30,"base":[0,0,-2],"operation":"cut","target":"b0"})"},
      {"turned_shaft",
       sketch("s1", kXZ,
              path({{0, 0}, {20, 0}, {20, 5}, {12, 5}, {12, 30}, {6, 30}, {6, 45}, {0, 45}})) +
           kTurn},
      {"cone", sketch("s1", kXZ, path({{0, 0}, {12, 0}, {0, 25}})) + kTurn},
      {"dome", sketch("s1", kXZ, kDome) + kTurn},
      {"barrel", sketch("s1", kXZ, kBarrel) + kTurn},
      {"torus", sketch("s1", kXZ, circle(30, 0, 8)) + kTurn},
      {"partial_ring",
       sketch("s1", kXZ, path({{20, 0}, {30, 0}, {30, 10}, {20, 10}})) +
           R"({"id":"r1","type":"revolve","sketch":"s1","axis":{"origin":[0,0],"direction":[0,1]},"angle":270})"},
      {"shelled_box", box + open_top},
      {"rounded_enclosure",
       box + R"(,{"type":"fillet","edges":{"all":true},"radius":4})" + open_top},
      {"cup", cylinder + open_top},
      {"bowl", sketch("s1", kXZ, kDome) + kTurn +
                   R"(,{"id":"sh","type":"shell","thickness":2,"openFaces":{"plane":"min_z"}})"},
      {"shelled_barrel", sketch("s1", kXZ, kBarrel) + kTurn + open_top},
      {"loft_circles", loft(circle(0, 0, 20), circle(0, 0, 18), circle(0, 0, 15))},
      {"loft_squares", loft(square(40), square(36), square(30))},
      {"pipe",
       sketch("p", kXZ, circle(0, 0, 3)) +
           R"({"id":"w","type":"sweep","sketch":"p","path":{"plane":{"base":"XY"},"start":[0,0],"segments":[{"line":[0,30]},{"arc":{"through":[4.393398,40.606602],"to":[15,45]}},{"line":[45,45]}]}})"},
      {"coil",
       sketch("p", kXZ, circle(8.5, 0, 2)) +
           R"({"id":"w","type":"sweep","sketch":"p","path":{"helix":{"radius":8.5,"pitch":6,"turns":1}}})"},
      {"drafted_boss",
       sketch("s1", R"({"base":"XY"})", circle(0, 0, 15)) +
           R"({"id":"e","type":"extrude","sketch":"s1","distance":12,"draftAngle":8})"},
      {"chamfered_pin",
       cylinder + R"(,{"type":"chamfer","edges":{"type":"circle"},"distance":1.5})"},
  };
}

// Writes the parts' STEP files into `dir`; answers their paths.
std::vector<fs::path> write_files(const fs::path& dir) {
  namespace doc = vantorel::core::document;
  std::vector<fs::path> out;
  const auto store = std::make_shared<doc::ModelStore>(vantorel::kernel::adapter::make_kernel());
  for (const auto& [name, features] : designed_parts()) {
    const std::string text =
        R"({"schema":"vantorel.part/1","name":")" + name + R"(","features":[)" + features + "]}";
    auto parsed = vantorel::base::json::parse(text);
    if (!parsed) {
      std::fprintf(stderr, "%s: not JSON\n", name.c_str());
      continue;
    }
    auto document = vantorel::core::part::read_part_document(parsed.value());
    if (!document) {
      std::fprintf(stderr, "%s: %s\n", name.c_str(), document.error().c_str());
      continue;
    }
    auto id = doc::open_part_file(*store, std::move(document).value(), std::nullopt, true, {},
                                  std::nullopt);
    if (!id) {
      std::fprintf(stderr, "%s: %s\n", name.c_str(), id.error().message.c_str());
      continue;
    }
    const fs::path path = dir / (name + ".step");
    auto written =
        doc::export_model(*store, id.value(), path.string(), doc::MeshExportFormat::kStep);
    if (!written) {
      std::fprintf(stderr, "%s: %s\n", name.c_str(), written.error().message.c_str());
      continue;
    }
    out.push_back(path);
  }
  return out;
}

// The folder of the files, removed at exit when it was made for this run.
struct FileSet {
  fs::path dir;
  bool temporary = false;
  std::vector<fs::path> paths;
  ~FileSet() {
    std::error_code ec;
    if (temporary) fs::remove_all(dir, ec);
  }
};

// The files, written on first use, in name order.
const std::vector<fs::path>& curved_files() {
  static FileSet set;
  static const bool filled = [] {
    const char* kept = std::getenv("VANTOREL_BENCH_STEP_DIR");
    set.temporary = kept == nullptr || *kept == '\0';
    set.dir = set.temporary
                  ? fs::temp_directory_path() / ("vantorel-step-read-" + std::to_string(::getpid()))
                  : fs::path(kept);
    std::error_code ec;
    fs::create_directories(set.dir, ec);
    for (const auto& entry : fs::directory_iterator(set.dir, ec))
      if (entry.path().extension() == ".step") set.paths.push_back(entry.path());
    if (set.paths.empty()) set.paths = write_files(set.dir);
    std::sort(set.paths.begin(), set.paths.end());
    return true;
  }();
  (void)filled;
  return set.paths;
}

// Runs read(k) for every file k: range(0) 0, one file after another; 1,
// side by side, each processor's thread taking the next file.
void for_each_file(const benchmark::State& state, std::size_t files,
                   const std::function<void(std::size_t)>& read) {
  if (state.range(0) == 0) {
    for (std::size_t k = 0; k < files; ++k) read(k);
    return;
  }
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> threads;
  const unsigned count = std::max(
      1u, std::min<unsigned>(std::thread::hardware_concurrency(), static_cast<unsigned>(files)));
  for (unsigned t = 0; t < count; ++t)
    threads.emplace_back([&] {
      for (std::size_t k = next.fetch_add(1); k < files; k = next.fetch_add(1)) read(k);
    });
  for (std::thread& thread : threads) thread.join();
}

// The kernel's stores keep each face's mesh and each body's measure, keyed
// by content, so a file read again would find them; a user opens each file
// once. Dropped between iterations, untimed, so that each read is a first.
void forget_meshes(benchmark::State& state, const api::Kernel& kernel) {
  state.PauseTiming();
  kernel.release();
  state.ResumeTiming();
}

void label(benchmark::State& state) {
  state.SetLabel(state.range(0) == 0 ? "one after another" : "side by side");
}

// All files opened into a fresh store, closed with it.
void BM_CurvedStepFilesOpened(benchmark::State& state) {
  const std::vector<fs::path>& files = curved_files();
  const std::shared_ptr<const api::Kernel> kernel = vantorel::kernel::adapter::make_kernel();
  std::atomic<std::size_t> bodies = 0, exact = 0, refused = 0;
  for (auto _ : state) {
    bodies = exact = refused = 0;
    const auto store = std::make_shared<vantorel::core::document::ModelStore>(kernel);
    for_each_file(state, files.size(), [&](std::size_t k) {
      auto opened = vantorel::core::document::open_file(*store, files[k], 0.05);
      if (!opened) {
        ++refused;
        return;
      }
      for (const auto& body : opened.value().bodies) {
        ++bodies;
        exact += body.exact ? 1 : 0;
      }
    });
    forget_meshes(state, *kernel);
  }
  label(state);
  state.counters["files"] = static_cast<double>(files.size());
  state.counters["bodies"] = static_cast<double>(bodies);
  state.counters["exact"] = static_cast<double>(exact);
  state.counters["refused"] = static_cast<double>(refused);
}
BENCHMARK(BM_CurvedStepFilesOpened)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The kernel's model import alone of the same files (text to exact solids
// and display meshes), their bytes read before the timing.
void BM_CurvedStepFilesImported(benchmark::State& state) {
  const std::vector<fs::path>& files = curved_files();
  std::vector<std::vector<std::uint8_t>> texts;
  for (const fs::path& path : files) {
    std::ifstream in(path, std::ios::binary);
    texts.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const std::shared_ptr<const api::Kernel> kernel = vantorel::kernel::adapter::make_kernel();
  std::atomic<std::size_t> refused = 0;
  for (auto _ : state) {
    refused = 0;
    for_each_file(state, texts.size(), [&](std::size_t k) {
      auto imported = kernel->import_model_file(texts[k], 0.05);
      if (!imported) ++refused;
      benchmark::DoNotOptimize(imported);
    });
    forget_meshes(state, *kernel);
  }
  label(state);
  state.counters["files"] = static_cast<double>(files.size());
  state.counters["refused"] = static_cast<double>(refused);
}
BENCHMARK(BM_CurvedStepFilesImported)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each file alone, opened into a fresh store (range(0): the file's place
// in name order), with the workers on every processor.
void BM_CurvedStepFileOpened(benchmark::State& state) {
  const std::vector<fs::path>& files = curved_files();
  const auto k = static_cast<std::size_t>(state.range(0));
  if (k >= files.size()) {
    state.SkipWithError("no such file");
    return;
  }
  state.SetLabel(files[k].stem().string());
  const std::shared_ptr<const api::Kernel> kernel = vantorel::kernel::adapter::make_kernel();
  for (auto _ : state) {
    const auto store = std::make_shared<vantorel::core::document::ModelStore>(kernel);
    auto opened = vantorel::core::document::open_file(*store, files[k], 0.05);
    if (!opened) state.SkipWithError(opened.error().message.c_str());
    benchmark::DoNotOptimize(opened);
    forget_meshes(state, *kernel);
  }
}
BENCHMARK(BM_CurvedStepFileOpened)->DenseRange(0, 24)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
