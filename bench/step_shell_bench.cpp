// The STEP load with its faceted pass, and the per-shell conversion, on
// generated files: a height field of n × n quads given as POLY_LOOPs (every
// other quad lifted off its plane, so half the faces are split), and a plate
// of n × n planar quad faces with line edges in one closed shell. Prints MB/s
// of the whole load and faces per second of the shell conversion.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "kernel/io/load/shell_conversion.hpp"
#include "kernel/io/load/step_load.hpp"

namespace {

using namespace vantorel::kernel::io;
namespace e = entities;

std::string header() { return "ISO-10303-21;\nHEADER;\nFILE_NAME('bench');\nENDSEC;\nDATA;\n"; }
std::string footer() { return "ENDSEC;\nEND-ISO-10303-21;\n"; }

std::string point(std::uint64_t id, double x, double y, double z) {
  return "#" + std::to_string(id) + "=CARTESIAN_POINT('',(" + std::to_string(x) + "," +
         std::to_string(y) + "," + std::to_string(z) + "));\n";
}

// Point (i, j) is #(1 + i·(n+1) + j); each quad k owns ids from `base`.
std::string faceted_field(int n) {
  std::string s = header();
  auto pid = [n](int i, int j) { return 1 + static_cast<std::uint64_t>(i * (n + 1) + j); };
  for (int i = 0; i <= n; ++i)
    for (int j = 0; j <= n; ++j) s += point(pid(i, j), i, j, ((i + j) % 2) * 0.05);
  std::uint64_t id = pid(n, n) + 1;
  std::string faces;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const std::uint64_t loop = id++, bound = id++, face = id++;
      s += "#" + std::to_string(loop) + "=POLY_LOOP('',(#" + std::to_string(pid(i, j)) + ",#" +
           std::to_string(pid(i + 1, j)) + ",#" + std::to_string(pid(i + 1, j + 1)) + ",#" +
           std::to_string(pid(i, j + 1)) + "));\n";
      s += "#" + std::to_string(bound) + "=FACE_BOUND(''," + "#" + std::to_string(loop) + ",.T.);\n";
      s += "#" + std::to_string(face) + "=FACE('',(#" + std::to_string(bound) + "));\n";
      faces += (faces.empty() ? "#" : ",#") + std::to_string(face);
    }
  s += "#" + std::to_string(id) + "=OPEN_SHELL('',(" + faces + "));\n";
  return s + footer();
}

void BM_FacetedLoad(benchmark::State& state) {
  const std::string file = faceted_field(static_cast<int>(state.range(0)));
  std::uint64_t split = 0;
  for (auto _ : state) {
    auto model = load::load_step_model(file, nullptr);
    if (!model) state.SkipWithError("load failed");
    split = model->facets_split_count;
    benchmark::DoNotOptimize(model);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
  state.counters["faces_split"] = static_cast<double>(split);
}
BENCHMARK(BM_FacetedLoad)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_ShellConversion(benchmark::State& state) {
  // The faceted field after its pass: every face edge-bounded on a plane.
  auto model = load::load_step_model(faceted_field(static_cast<int>(state.range(0))), nullptr);
  const auto& shells = model->table<e::ShellHolder>();
  const auto& faces = shells.begin()->second.cfs_faces;
  std::size_t converted = 0;
  for (auto _ : state) {
    auto shell = load::to_compressed_shell(faces, *model);
    converted = shell->shell.faces.size();
    benchmark::DoNotOptimize(shell);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * converted));
  state.counters["faces"] = static_cast<double>(converted);
}
BENCHMARK(BM_ShellConversion)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
