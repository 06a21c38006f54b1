// The operation runner's workers and its atomic file write.
//
// ParallelMap/<workers>: 50 items of about a millisecond of arithmetic
// each (the size of meshing a small body), on 1 to all processors; the
// workers a call gets are set by holding the rest of the worker budget.
// WriteAtomic/<bytes>: bytes per second through write_atomic (temporary
// file, flush, rename, folder flush) into the system's temporary folder.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/document/io/atomic_write.hpp"
#include "core/operation/parallel.hpp"

namespace {

namespace op = vantorel::core::operation;

double busy_item(int seed) {
  double x = seed;
  for (int i = 0; i < 400000; ++i) x = std::sin(x) + 1.0001;
  return x;
}

void ParallelMap(benchmark::State& state) {
  const unsigned workers = static_cast<unsigned>(state.range(0));
  const unsigned limit = op::scoped_worker_limit();
  // Hold what the call must not get; one worker means the caller alone.
  const op::WorkerGrant held(workers >= 2 ? limit - workers : limit);
  std::vector<int> items(50);
  for (int i = 0; i < 50; ++i) items[static_cast<std::size_t>(i)] = i;
  for (auto _ : state) {
    auto out = op::parallel_map(items, [](int i) { return busy_item(i); });
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * 50);
}

void ParallelMapArguments(benchmark::internal::Benchmark* b) {
  const int all = static_cast<int>(op::processor_count());
  for (int w = 1; w < all; w *= 2) b->Arg(w);
  b->Arg(all);
}
BENCHMARK(ParallelMap)->Apply(ParallelMapArguments)->Unit(benchmark::kMillisecond)->UseRealTime();

void WriteAtomic(benchmark::State& state) {
  std::string pattern = (std::filesystem::temp_directory_path() / "vantorel-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::filesystem::path folder = pattern;
  const std::string bytes(static_cast<std::size_t>(state.range(0)), 'v');
  for (auto _ : state) {
    if (!vantorel::core::document::write_atomic(folder / "snapshot.vtpt", bytes)) {
      state.SkipWithError("write failed");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(WriteAtomic)->Arg(4 << 10)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
