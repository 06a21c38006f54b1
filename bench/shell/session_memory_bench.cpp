// The memory a long editing session of one part holds, and what its close
// gives back: a new part edited through the page's commands, one operation
// a call, as a client drives it: per box k of `boxes`, a sketch of a
// 5 × 5 rectangle and its extrude, two changes of the extrude's distance,
// and then either a new parameter or the delete of the previous box's
// extrude (so 5 edits a box, half the boxes left standing). After each
// edit the bodies of the new revision are fetched as the page fetches
// them; `save` = 1 also saves the part after each edit.
// Counters: "edits", "heap_MB" and "added_MB" (the allocator's blocks in
// use and the resident size above the fresh store) after the last edit,
// "closed_heap_MB" and "closed_MB" the same once the part is closed (with
// the program's hook that drops the kernel's meshing caches when no model
// is left open).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <filesystem>
#include <shared_mutex>
#include <string>

#include "bench/bench_support.hpp"
#include "bench/session_edits.hpp"
#include "bench/shell/command_bench_support.hpp"
#include "core/document/saving/save_part.hpp"
#include "shell/commands/kmesh/kmesh_responder.hpp"

namespace {

namespace doc = vantorel::core::document;
namespace fs = std::filesystem;
using vantorel::bench::CommandBench;

double heap_megabytes() { return static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0); }

// Fetches every body of the part's current revision through the kmesh
// scheme, as the page does after each change.
void fetch_bodies(CommandBench& s, const std::string& model) {
  auto part = s.store->find_part(model);
  if (!part) vantorel::bench::give_up(part.error().message);
  doc::ResultHandle result;
  std::string revision;
  {
    std::shared_lock lock(part.value()->state_lock());
    result = part.value()->state().result;
    revision = "r" + std::to_string(part.value()->state().revision);
  }
  if (!result) return;
  for (const auto& body : result->bodies) {
    const auto answer =
        vantorel::shell::commands::kmesh::load_kmesh_body(s.shell, "mesh/" + model + "/" + revision + "/" + body.id);
    if (answer.status != 200) vantorel::bench::give_up("a body of revision " + revision + " was not served");
  }
}

void BM_SessionOfSingleEdits(benchmark::State& state) {
  const int boxes = static_cast<int>(state.range(0));
  const bool save = state.range(1) != 0;
  const fs::path folder = fs::temp_directory_path() / ("vantorel-session-bench-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const std::string path = (folder / "session.vtpt").string();
  for (auto _ : state) {
    CommandBench s;
    s.store->set_releases_kernel_stores(true);
    const double rss_before = vantorel::bench::resident_megabytes_reset();
    const double heap_before = heap_megabytes();
    const std::string model = s.must("new_part", R"({"name":"Session"})").text;
    auto parsed = vantorel::base::json::parse(model);
    const std::string id = parsed.value().find("modelId")->as_string();
    int edits = 0;
    const auto edit = [&](const std::string& op) {
      s.must("apply_operations", R"({"modelId":")" + id + R"(","ops":[)" + op + "]}");
      ++edits;
      fetch_bodies(s, id);
      if (save) {
        auto saved = doc::save_part(*s.store, id, path);
        if (!saved) vantorel::bench::give_up(saved.error().message);
      }
    };
    for (int k = 0; k < boxes; ++k)
      for (const std::string& op : vantorel::bench::session_box_edits(k)) edit(op);
    state.counters["edits"] = edits;
    state.counters["heap_MB"] = heap_megabytes() - heap_before;
    state.counters["added_MB"] = vantorel::bench::status_megabytes("VmRSS") - rss_before;
    s.must("close_model", R"({"modelId":")" + id + R"("})");
    state.counters["closed_heap_MB"] = heap_megabytes() - heap_before;
    state.counters["closed_MB"] = vantorel::bench::status_megabytes("VmRSS") - rss_before;
  }
  fs::remove_all(folder);
}
BENCHMARK(BM_SessionOfSingleEdits)
    ->Args({10, 0})
    ->Args({80, 0})
    ->Args({400, 0})
    ->Args({400, 1})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
