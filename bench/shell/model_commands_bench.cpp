// The part records the page receives and the model commands that write
// them, on a part of 500 features (300 bodies):
//   the document in the answer's form (declaration order, written
//   directly) and in the event's form (the sorted value tree, then text);
//   the whole model-changed event payload built from the store;
//   list_models through the dispatcher with 50 open parts;
//   recovery_snapshot of a part carrying a 50 MB file: the command is
//   synchronous, so its whole time is spent on the window's thread.
// Counters: bytes written; MB/s where the size is the point.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "base/json/json.hpp"
#include "bench/shell/command_bench_support.hpp"
#include "core/document/store/part_access.hpp"
#include "core/part/part_document.hpp"
#include "shell/commands/events/model_changed.hpp"
#include "shell/commands/writers/part_results.hpp"
#include "shell/files/recovery_state.hpp"

namespace {

namespace fs = std::filesystem;
namespace doc = vantorel::core::document;
namespace json = vantorel::base::json;
using vantorel::bench::CommandBench;

struct Part500 {
  CommandBench s;
  std::string id = vantorel::bench::open_part_text(*s.store, vantorel::bench::part_500_text());
  vantorel::core::part::PartDocument document = [this] {
    auto snapshot = doc::part_snapshot(*s.store, id);
    if (!snapshot) vantorel::bench::give_up(snapshot.error().message);
    return snapshot.value().document;
  }();
};

Part500& part_500() {
  static Part500* p = new Part500();  // kept: its runtime's threads may outlive static teardown
  return *p;
}

void report_bytes(benchmark::State& state, std::size_t bytes) {
  state.counters["bytes"] = static_cast<double>(bytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}

void BM_Part500DocumentAnswerForm(benchmark::State& state) {
  const auto& document = part_500().document;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = vantorel::shell::commands::writers::part_document_text(document);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  report_bytes(state, bytes);
}
BENCHMARK(BM_Part500DocumentAnswerForm)->Unit(benchmark::kMicrosecond);

void BM_Part500DocumentEventForm(benchmark::State& state) {
  const auto& document = part_500().document;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = json::to_text(vantorel::core::part::to_json_value(document));
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  report_bytes(state, bytes);
}
BENCHMARK(BM_Part500DocumentEventForm)->Unit(benchmark::kMicrosecond);

void BM_Part500ModelChangedPayload(benchmark::State& state) {
  Part500& p = part_500();
  for (auto _ : state) vantorel::shell::commands::emit_model_changed(*p.s.app, *p.s.store, p.id);
  report_bytes(state, p.s.app->last_event_bytes());
}
BENCHMARK(BM_Part500ModelChangedPayload)->Unit(benchmark::kMillisecond);

void BM_ListModels50(benchmark::State& state) {
  CommandBench s;
  const std::string text = vantorel::bench::part_text(2);  // ten features, six bodies
  for (int i = 0; i < 50; ++i) vantorel::bench::open_part_text(*s.store, text);
  std::size_t bytes = 0;
  for (auto _ : state) bytes = s.must("list_models", "{}").text.size();
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ListModels50)->Unit(benchmark::kMicrosecond);

void BM_RecoverySnapshot50MB(benchmark::State& state) {
  std::string pattern = (fs::temp_directory_path() / "vantorel-recovery-bench-XXXXXX").string();
  const fs::path folder = ::mkdtemp(pattern.data());
  CommandBench s;
  auto part = std::make_shared<doc::OpenPart>("m1");
  const char* text = R"({"schema":"vantorel.part/1","name":"big","features":[)"
                     R"({"id":"f1","type":"import","source":{"embedded":"m1"}}]})";
  part->state().document = vantorel::core::part::read_part_document(json::parse(text).value()).value();
  vantorel::core::regen::EmbeddedFile step;
  step.name = "big.step";
  // Printable bytes, so the record carries them as they are.
  step.data = std::make_shared<const std::vector<std::uint8_t>>(50u << 20, std::uint8_t{'x'});
  part->state().embedded.emplace("m1", std::move(step));
  part->state().revision = 1;
  s.store->add_model(doc::OpenModel{"m1", part});
  auto recovery = std::make_shared<vantorel::shell::files::RecoveryState>();
  recovery->set_store(folder, "s1-1");
  s.shell.states.manage(recovery);
  // Synchronous: the answer has come when call() returns on this thread,
  // which stands for the window's.
  for (auto _ : state) {
    auto answer = s.call("recovery_snapshot", R"({"modelId":"m1"})");
    if (!answer.ok || answer.text == "null") state.SkipWithError(("the snapshot failed: " + answer.text).c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (50 << 20));
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}
BENCHMARK(BM_RecoverySnapshot50MB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
