// The window's merging of a model's changes while the page still holds one:
// a client saves after every edit of a large part, so each change that waits
// replaces the one before it and carries over its save target and author.
// The part's document is some 8 MB of text (20,000 features); the counter
// is the time one waiting change takes to be replaced, carrying the older
// one's save target and author.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "apps/desktop/bridge/change_delivery.hpp"

namespace {

namespace bridge = vantorel::apps::desktop::bridge;
namespace commands = vantorel::shell::commands;

std::string large_document(int features) {
  std::string out = R"({"features":[)";
  for (int k = 0; k < features; ++k) {
    if (k > 0) out += ',';
    out +=
        R"({"id":"f)" + std::to_string(k) + R"(","kind":"extrude","name":"Extrude )" +
        std::to_string(k) +
        R"(","params":{"depth":"10 mm","direction":"normal","operation":"join","taper":"0 deg"},)"
        R"("profile":{"sketch":"s1","loops":[0,1,2,3]},"suppressed":false,"comment":"a plate of many holes"})";
  }
  return out + R"(],"name":"Plate","schema":1,"units":"mm"})";
}

// A change as the shell makes it, its members in key order.
commands::ModelChange change(const std::string& document, int revision, bool saved) {
  commands::ModelChange c;
  c.model_id = "m1";
  c.text = R"({"document":)" + document + R"(,"modelId":"m1","report":{"revision":)" +
           std::to_string(revision) + R"(,"features":[]})";
  c.saved_path_at = c.source_at = c.text.size();
  c.text += R"(,"summary":{"dirty":false,"modelId":"m1","name":"Plate","revision":)" +
            std::to_string(revision) + "}}";
  if (saved) {
    commands::set_saved_path(c, "/home/u/parts/plate.vtpt");
    commands::set_source(c, "Claude");
  }
  return c;
}

void BM_ReplaceAWaitingChangeOfALargePart(benchmark::State& state) {
  const std::string document = large_document(20000);
  const commands::ModelChange saved = change(document, 2, true);
  const commands::ModelChange plain = change(document, 3, false);
  const auto t = bridge::ChangeDeliveries::Clock::now();
  for (auto _ : state) {
    state.PauseTiming();
    bridge::ChangeDeliveries d;
    (void)d.offer(plain, t);
    (void)d.offer(saved, t);
    commands::ModelChange newer = plain;
    state.ResumeTiming();
    benchmark::DoNotOptimize(d.offer(std::move(newer), t));
    state.PauseTiming();
    benchmark::DoNotOptimize(d.delivered("m1"));
    state.ResumeTiming();
  }
  state.counters["payload_MB"] = static_cast<double>(plain.text.size()) / 1e6;
}
BENCHMARK(BM_ReplaceAWaitingChangeOfALargePart)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
