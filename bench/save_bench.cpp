// Saving a part of 50 bodies with its geometry cache encoded (on 1 to all
// workers) or reused, and opening a STEP file by its extension (a cube
// placed n times, about the size given in MB; rates in bytes of the file
// per second), also from a file on disk.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/json/json.hpp"
#include "bench/bench_support.hpp"
#include "core/document/opening/open_by_extension.hpp"
#include "core/document/saving/save_part.hpp"
#include "core/document/store/part_opening.hpp"
#include "core/operation/scoped_thread.hpp"
#include "kernel/adapter/import/testing/step_test_files.hpp"
#include "kernel/adapter/kernel_object.hpp"
#include "kernel/io/load/testing/load_test_support.hpp"

namespace {

namespace doc = vantorel::core::document;
namespace fs = std::filesystem;
using namespace vantorel::kernel;

// 50 blocks side by side, each its own body.
vantorel::core::part::PartDocument fifty_bodies() {
  std::string features;
  for (int i = 0; i < 50; ++i) {
    const std::string n = std::to_string(i);
    if (i > 0) features += ",";
    features +=
        R"({"id":"s)" + n +
        R"(","type":"sketch","plane":{"base":"XY"},"profiles":[{"kind":"rect","width":20,"height":10,"center":[)" +
        std::to_string(30 * i) + R"(,0]}]},{"id":"e)" + n + R"(","type":"extrude","sketch":"s)" +
        n + R"(","distance":5,"operation":"new"})";
  }
  const std::string text =
      R"({"schema":"vantorel.part/1","name":"fifty","features":[)" + features + "]}";
  return vantorel::core::part::read_part_document(vantorel::base::json::parse(text).value())
      .value();
}

struct SaveFixture {
  std::shared_ptr<doc::ModelStore> store =
      std::make_shared<doc::ModelStore>(adapter::make_kernel());
  std::string id =
      doc::open_part_file(*store, fifty_bodies(), std::nullopt, true, {}, std::nullopt).value();
  fs::path folder = fs::temp_directory_path() / "vantorel-save-bench";
  SaveFixture() { fs::create_directories(folder); }
  ~SaveFixture() { fs::remove_all(folder); }
};

SaveFixture& save_fixture() {
  static SaveFixture f;
  return f;
}

// Workers limited to state.range(0) (0: all) by holding the rest of the
// budget.
void BM_SavePartEncodingTheCache(benchmark::State& state) {
  SaveFixture& f = save_fixture();
  const unsigned limit = vantorel::core::operation::scoped_worker_limit();
  const unsigned wanted = state.range(0) == 0 ? limit : static_cast<unsigned>(state.range(0));
  const vantorel::core::operation::WorkerGrant held(limit > wanted ? limit - wanted : 0);
  auto part = f.store->find_part(f.id).value();
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    {
      std::unique_lock lock(part->state_lock());
      part->state().cache_blob.reset();
    }
    state.ResumeTiming();
    auto saved = doc::save_part(*f.store, f.id, (f.folder / "fifty.vtpt").string());
    if (!saved) state.SkipWithError(saved.error().message.c_str());
    bytes = saved ? *saved.value().bytes : 0;
  }
  state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["bodies"] = 50;
}
BENCHMARK(BM_SavePartEncodingTheCache)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_SavePartReusingTheCache(benchmark::State& state) {
  SaveFixture& f = save_fixture();
  (void)doc::save_part(*f.store, f.id, (f.folder / "fifty.vtpt").string());
  for (auto _ : state) {
    auto saved = doc::save_part(*f.store, f.id, (f.folder / "fifty.vtpt").string());
    if (!saved) state.SkipWithError(saved.error().message.c_str());
  }
}
BENCHMARK(BM_SavePartReusingTheCache)->Unit(benchmark::kMillisecond)->UseRealTime();

// A save back onto the part's file after another program put a 500 MiB
// file there: the save is refused as changed once the file's bytes are
// keyed, and the memory that costs at its peak above what was resident is
// reported (the key is taken through a fixed buffer, so a few MB; reading
// the whole file took its size). The file is sparse: no disk is used.
void BM_SaveRefusedOverA500MiBFile(benchmark::State& state) {
  SaveFixture& f = save_fixture();
  const fs::path path = f.folder / "large.vtpt";
  const fs::path incoming = f.folder / "large.incoming";
  if (!doc::save_part(*f.store, f.id, path.string())) {
    state.SkipWithError("the part could not be saved");
    return;
  }
  constexpr std::uintmax_t kLarge = 500u << 20;
  double peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::ofstream(incoming, std::ios::binary) << "theirs";
    fs::resize_file(incoming, kLarge);
    fs::rename(incoming, path);
    const double before = vantorel::bench::resident_megabytes_reset();
    state.ResumeTiming();
    auto saved = doc::save_part(*f.store, f.id, path.string());
    if (saved || saved.error().message.find(doc::kChangedOnDisk) == std::string::npos)
      state.SkipWithError("the save over the large file was not refused as changed");
    peak = vantorel::bench::status_megabytes("VmHWM") - before;
  }
  fs::remove(path);
  state.counters["file_MiB"] = static_cast<double>(kLarge >> 20);
  state.counters["added_peak_MB"] = peak;
}
BENCHMARK(BM_SaveRefusedOverA500MiBFile)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// One cube part placed n times, n chosen for about `mb` megabytes of text.
std::string placed_cubes(std::size_t mb) {
  std::string text = adapter::testing::cube_part(adapter::testing::kMillimetre) +
                     "#120=PRODUCT_DEFINITION('a','',#90,#91);"
                     "#130=PRODUCT_DEFINITION_SHAPE('','',#120);"
                     "#140=SHAPE_DEFINITION_REPRESENTATION(#130,#132);";
  std::string items;
  for (int k = 0; text.size() < mb * 1'000'000; ++k) {
    const auto id = [&](int base) { return "#" + std::to_string(base + 10 * k); };
    const std::string n = std::to_string(k);
    items += (k == 0 ? "" : ",") + id(1000);
    text += id(1001) + "=NEXT_ASSEMBLY_USAGE_OCCURRENCE('" + n + "','','',#120,#121,$);" +
            id(1002) + "=PRODUCT_DEFINITION_SHAPE('',''," + id(1001) + ");" + id(1003) +
            "=(REPRESENTATION_RELATIONSHIP('','',#42,#132)"
            "REPRESENTATION_RELATIONSHIP_WITH_TRANSFORMATION(" +
            id(1004) + ")SHAPE_REPRESENTATION_RELATIONSHIP());" + id(1005) +
            "=CONTEXT_DEPENDENT_SHAPE_REPRESENTATION(" + id(1003) + "," + id(1002) + ");" +
            id(1004) + "=ITEM_DEFINED_TRANSFORMATION('','',#43," + id(1000) + ");" + id(1000) +
            "=AXIS2_PLACEMENT_3D(''," + id(1006) + ",$,$);" + id(1006) + "=CARTESIAN_POINT('',(" +
            std::to_string(2 * (k + 1)) + ".,0.,0.));\n";
  }
  text += "#132=SHAPE_REPRESENTATION('',(" + items + "),#102);";
  return io::load::testing::wrap_data(text);
}

void BM_OpenStepByExtension(benchmark::State& state) {
  const std::string text = placed_cubes(static_cast<std::size_t>(state.range(0)));
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                            text.size());
  std::size_t bodies = 0;
  for (auto _ : state) {
    doc::ModelStore store(adapter::make_kernel());
    auto opened = doc::open_by_extension(store, "placed.step", bytes, 0.05);
    if (!opened) state.SkipWithError(opened.error().message.c_str());
    bodies = opened ? opened.value().bodies.size() : 0;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["bodies"] = static_cast<double>(bodies);
}
BENCHMARK(BM_OpenStepByExtension)
    ->Arg(2)
    ->Arg(20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// The same file opened from disk: the read, the file's stamp and the key
// of its bytes that the model keeps, then the import.
void BM_OpenStepFile(benchmark::State& state) {
  const std::string text = placed_cubes(static_cast<std::size_t>(state.range(0)));
  const fs::path folder = fs::temp_directory_path() / "vantorel-open-bench";
  fs::create_directories(folder);
  const fs::path path = folder / "placed.step";
  std::ofstream(path, std::ios::binary) << text;
  std::size_t bodies = 0;
  for (auto _ : state) {
    doc::ModelStore store(adapter::make_kernel());
    auto opened = doc::open_file(store, path, 0.05);
    if (!opened) state.SkipWithError(opened.error().message.c_str());
    bodies = opened ? opened.value().bodies.size() : 0;
  }
  fs::remove_all(folder);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["bodies"] = static_cast<double>(bodies);
}
BENCHMARK(BM_OpenStepFile)
    ->Arg(2)
    ->Arg(20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
