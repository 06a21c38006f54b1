// The model import of a generated assembly: one POLY_LOOP cube part placed
// n times along x. Prints the time of the whole import and the bodies made;
// run with VANTOREL_PROFILE_IMPORT set to see each stage's time.
#include <benchmark/benchmark.h>

#include <string>

#include "kernel/adapter/import/model_import_pipeline.hpp"
#include "kernel/adapter/import/testing/step_test_files.hpp"
#include "kernel/io/load/testing/load_test_support.hpp"

namespace {

using namespace vantorel::kernel;

// The cube part (representation #42) used n times by assembly #120.
std::string assembly(int n) {
  // Statements here point at #132, which is appended only after the loop. Instances in a STEP data
  // section may refer forward, so the order of the text does not matter, only that each number is
  // defined once.
  std::string text = adapter::testing::cube_part(adapter::testing::kMillimetre) +
                     "#120=PRODUCT_DEFINITION('a','',#90,#91);"
                     "#130=PRODUCT_DEFINITION_SHAPE('','',#120);"
                     "#140=SHAPE_DEFINITION_REPRESENTATION(#130,#132);";
  std::string items;
  for (int k = 0; k < n; ++k) {
    // Each copy owns a block of ten instance numbers and uses offsets 0 to 6 of it: k = 0 takes
    // #1000 to #1006, k = 1 takes #1010 to #1016. A further entity per copy must stay below offset
    // 10 or it collides with the next block.
    const auto id = [&](int base) { return "#" + std::to_string(base + 10 * k); };
    const std::string n_ = std::to_string(k);
    items += (k == 0 ? "" : ",") + id(1000);
    // The copy's origin lies at x = 2(k + 1), so k = 0 gives "2.,0.,0."; the trailing point makes
    // the integer a STEP real.
    text += id(1001) + "=NEXT_ASSEMBLY_USAGE_OCCURRENCE('" + n_ + "','','',#120,#121,$);" +
            id(1002) + "=PRODUCT_DEFINITION_SHAPE('',''," + id(1001) + ");" + id(1003) +
            "=(REPRESENTATION_RELATIONSHIP('','',#42,#132)"
            "REPRESENTATION_RELATIONSHIP_WITH_TRANSFORMATION(" +
            id(1004) + ")SHAPE_REPRESENTATION_RELATIONSHIP());" + id(1005) +
            "=CONTEXT_DEPENDENT_SHAPE_REPRESENTATION(" + id(1003) + "," + id(1002) + ");" +
            id(1004) + "=ITEM_DEFINED_TRANSFORMATION('','',#43," + id(1000) + ");" + id(1000) +
            "=AXIS2_PLACEMENT_3D(''," + id(1006) + ",$,$);" + id(1006) + "=CARTESIAN_POINT('',(" +
            std::to_string(2 * (k + 1)) + ".,0.,0.));";
  }
  text += "#132=SHAPE_REPRESENTATION('',(" + items + "),#102);";
  return io::load::testing::wrap_data(text);
}

void BM_ModelImportAssembly(benchmark::State& state) {
  const std::string file = assembly(static_cast<int>(state.range(0)));
  // A view into the string without a copy, so file has to outlive the loop.
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(file.data()),
                                            file.size());
  std::size_t bodies = 0;
  for (auto _ : state) {
    auto imported = adapter::import_model_file(bytes, 0.05);
    if (!imported) {
      state.SkipWithError(imported.error().message.c_str());
      break;
    }
    // Taken inside the loop because the imported model is destroyed at the end of each iteration.
    bodies = imported->bodies.size();
    benchmark::DoNotOptimize(imported);
  }
  state.counters["bodies"] = static_cast<double>(bodies);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_ModelImportAssembly)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
