// The shell's file services: the grant check every file command makes,
// against 10,000 granted paths, and the crash-recovery snapshot of a part
// carrying a 10 MB STEP file (the document text written, then the record).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "base/json/json.hpp"
#include "core/document/store/model_store.hpp"
#include "shell/files/path_access.hpp"
#include "shell/files/recovery_state.hpp"

namespace {

namespace fs = std::filesystem;
namespace doc = vantorel::core::document;
namespace files = vantorel::shell::files;

// The two paths take turns, so half the checks ask for a path that was granted and half for one
// that never was. Both lie in folder p7777 and differ in the file name alone.
void GrantCheckAmong10000Grants(benchmark::State& state) {
  files::PathAccess access;
  for (int i = 0; i < 10'000; ++i) access.grant("/home/user/projects/p" + std::to_string(i) + "/part.vtpt", false);
  const std::string granted = "/home/user/projects/p7777/part.vtpt";
  const std::string refused = "/home/user/projects/p7777/other.vtpt";
  bool flip = false;
  for (auto _ : state) {
    benchmark::DoNotOptimize(access.is_allowed(flip ? granted : refused));
    flip = !flip;
  }
}
BENCHMARK(GrantCheckAmong10000Grants);

void SnapshotOfA10MegabytePart(benchmark::State& state) {
  // mkdtemp writes the folder's final name over the six X's, so it needs a buffer it may change,
  // not a literal.
  std::string pattern = (fs::temp_directory_path() / "svc-bench-XXXXXX").string();
  const fs::path folder = ::mkdtemp(pattern.data());
  auto store = std::make_shared<doc::ModelStore>(nullptr);
  auto part = std::make_shared<doc::OpenPart>("m1");
  const char* text = R"({"schema":"vantorel.part/1","name":"big","features":[)"
                     R"({"id":"f1","type":"import","source":{"embedded":"m1"}}]})";
  // The import feature names its source "m1", and the bytes must go into the embedded map under
  // that same key. The model's id happens to have the same spelling.
  part->state().document =
      vantorel::core::part::read_part_document(vantorel::base::json::parse(text).value()).value();
  vantorel::core::regen::EmbeddedFile step;
  step.name = "big.step";
  step.data = std::make_shared<const std::vector<std::uint8_t>>(10u << 20, std::uint8_t{'x'});  // text: embedded as it is
  part->state().embedded.emplace("m1", std::move(step));
  part->state().revision = 1;
  store->add_model(doc::OpenModel{"m1", part});
  files::RecoveryState recovery;
  recovery.set_store(folder, "s1-1");
  for (auto _ : state) {
    auto entry = recovery.snapshot("m1", *store);
    // Two layers are tested: the call may return an error, or succeed with an empty value. Either
    // counts as a failure.
    if (!entry || !entry.value()) state.SkipWithError("the snapshot failed");
    benchmark::DoNotOptimize(entry);
  }
  // Only the STEP bytes count, not the document text. The cast comes first because 205 rounds of
  // 10,485,760 bytes already pass the 32-bit limit.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (10 << 20));
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}
BENCHMARK(SnapshotOfA10MegabytePart)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
