// Regeneration of a part of 500 features and the geometry cache it saves.
// The part holds 100 groups of five primitive features: a block with a
// notch cut and a step added (two booleans), a pin (a cylinder in every
// tenth group, else a square bar) and a plate, 300 bodies in all:
//   open_500/0     regenerate_part with nothing to reuse: every feature
//                  evaluated, every body tessellated for display (the time
//                  to first display of a part opened without its cache);
//   open_500/1     read_geometry_cache of the blob that part saves: the same
//                  display restored from the cache (time to first display
//                  of a saved part);
//   reuse_500/0    a second regeneration offered the first one's
//                  RegenCache: every feature restored, none evaluated;
//   reuse_500/1    the same after an edit of a parameter that only the last
//                  10 groups name: their 50 features are evaluated again
//                  (a feature's signature chains every earlier one);
//   cache_key      the geometry cache key of a part that links a 64 MB STEP
//                  file on disk, read and hashed whole (MB/s);
//   decode/<n>     read_geometry_cache on n workers, 1 to all processors:
//                  decoding and tessellating the 300 cached bodies.
// Counters: "evaluated" features (a report with time), "booleans" the
// kernel ran, and the volume error of the restored part against the
// regenerated one.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/json/json.hpp"
#include "core/document/files/file_access.hpp"
#include "core/document/geometry_cache/part_cache.hpp"
#include "core/operation/scoped_thread.hpp"
#include "core/part/part_document.hpp"
#include "core/regen/driver/regenerate_part.hpp"
#include "core/regen/imports/import_source.hpp"
#include "kernel/adapter/kernel_object.hpp"
#include "kernel/api/forwarding_operations.hpp"

namespace {

namespace api = vantorel::kernel::api;
namespace doc = vantorel::core::document;
namespace op = vantorel::core::operation;
namespace part = vantorel::core::part;
namespace regen = vantorel::core::regen;

constexpr int kGroups = 100;
constexpr int kEditedGroups = 10;  // the tail that names parameter "tail"

const api::Kernel& kernel() {
  static const auto k = vantorel::kernel::adapter::make_kernel();
  return *k;
}

// The real kernel, counting the booleans it is asked for (from every worker).
struct CountingKernel : api::ForwardingOperations {
  CountingKernel() : api::ForwardingOperations(*kernel().operations()) {}
  api::KernelResult<api::ShapeHandle> boolean(const api::ShapeHandle& a, const api::ShapeHandle& b,
                                              api::BooleanKind kind) const override {
    booleans.fetch_add(1, std::memory_order_relaxed);
    return ForwardingOperations::boolean(a, b, kind);
  }
  mutable std::atomic<long> booleans{0};
};

CountingKernel& counting_kernel() {
  static CountingKernel k;
  return k;
}

std::string num(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

// Group i sits at x = 20 i; the boxes of the last kEditedGroups groups take
// their height from "tail", the others from "h".
std::string features_json() {
  std::string out;
  for (int i = 0; i < kGroups; ++i) {
    const std::string x = num(20.0 * i);
    const std::string n = std::to_string(i);
    const std::string body = "\"b" + std::to_string(3 * i) + "\"";  // each group makes three bodies
    const char* height = i >= kGroups - kEditedGroups ? "\"tail\"" : "\"h\"";
    if (i > 0) out += ",";
    out += R"({"id":"box)" + n + R"(","type":"box","size":[12,10,)" + height + R"(],"corner":[)" + x +
           R"(,0,0],"operation":"new"},)";
    out += R"({"id":"notch)" + n + R"(","type":"box","size":[3,12,2],"corner":[)" + num(20.0 * i + 7.5) +
           R"(,-1,-1],"operation":"cut","target":)" + body + "},";
    out += R"({"id":"step)" + n + R"(","type":"box","size":[4,4,4],"corner":[)" + num(20.0 * i + 10) +
           R"(,3,7],"operation":"add","target":)" + body + "},";
    if (i % 10 == 0) {
      out += R"({"id":"pin)" + n + R"(","type":"cylinder","radius":1,"height":20,"base":[)" + num(20.0 * i + 5) +
             R"(,26,-5],"axis":"Z","operation":"new"},)";
    } else {
      out += R"({"id":"pin)" + n + R"(","type":"box","size":[2,2,20],"corner":[)" + num(20.0 * i + 4) +
             R"(,25,-5],"operation":"new"},)";
    }
    out += R"({"id":"plate)" + n + R"(","type":"box","size":[6,3,1],"corner":[)" + num(20.0 * i + 9) +
           R"(,14,6],"operation":"new"})";
  }
  return out;
}

part::PartDocument read_document(const std::string& text) {
  auto value = vantorel::base::json::parse(text);
  if (!value) std::abort();
  auto document = part::read_part_document(value.value());
  if (!document) {
    std::fprintf(stderr, "bench part refused: %s\n", document.error().c_str());
    std::abort();
  }
  return std::move(document.value());
}

part::PartDocument part_500(double tail) {
  return read_document(R"({"schema":"vantorel.part/1","name":"p500","parameters":[{"name":"h","value":8},)"
                       R"({"name":"tail","value":)" +
                       num(tail) + R"(}],"features":[)" + features_json() + "]}");
}

const regen::PartFiles kNoFiles;

// The part regenerated once and the cache blob it saves.
struct Saved {
  part::PartDocument document;
  regen::RegenResult result;
  doc::GeometryCacheBlob blob;
};

const Saved& saved() {
  static const Saved s = [] {
    Saved out;
    out.document = part_500(8);
    out.result = regen::regenerate_part(*kernel().operations(), out.document, {}, kNoFiles);
    for (const regen::FeatureReport& f : out.result.features) {
      if (f.status != regen::FeatureStatus::kOk) {
        std::fprintf(stderr, "feature %s did not build: %s\n", f.id.c_str(), f.message.value_or("").c_str());
        std::abort();
      }
    }
    const std::string key = doc::part_geometry_cache_key(kernel().name(), out.document, kNoFiles);
    auto blob = doc::write_geometry_cache(*kernel().operations(), key, out.result);
    if (!blob) {
      std::fprintf(stderr, "cache not written: %s\n", blob.error().c_str());
      std::abort();
    }
    out.blob = std::move(blob.value());
    return out;
  }();
  return s;
}

double total_volume(const regen::RegenResult& r) {
  double v = 0;
  for (const op::DisplayBody& b : r.bodies) v += b.volume.value_or(std::nan(""));
  return v;
}

std::size_t evaluated(const regen::RegenResult& r) {
  std::size_t n = 0;
  for (const regen::FeatureReport& f : r.features) n += f.ms > 0.0 ? 1 : 0;
  return n;
}

void report(benchmark::State& state, const regen::RegenResult& r, long booleans) {
  const double iterations = static_cast<double>(state.iterations());
  state.counters["features"] = static_cast<double>(r.features.size());
  state.counters["bodies"] = static_cast<double>(r.bodies.size());
  state.counters["evaluated"] = static_cast<double>(evaluated(r));
  state.counters["booleans"] = static_cast<double>(booleans) / iterations;
  const double reference = total_volume(saved().result);
  state.counters["volume_err"] = std::abs(total_volume(r) - reference) / reference;
}

regen::RegenResult restore(const api::KernelOperations& ops) {
  auto restored = doc::read_geometry_cache(ops, kernel().name(), saved().document, kNoFiles, saved().blob);
  if (!restored) {
    std::fprintf(stderr, "cache refused: %s\n", restored.error().c_str());
    std::abort();
  }
  return std::move(restored.value());
}

void open_500(benchmark::State& state) {
  const Saved& s = saved();
  CountingKernel& ops = counting_kernel();
  ops.booleans = 0;
  regen::RegenResult r;
  for (auto _ : state) {
    if (state.range(0) == 0) {
      r = regen::regenerate_part(ops, s.document, {}, kNoFiles);
    } else {
      r = restore(ops);
    }
    benchmark::DoNotOptimize(r.bodies.data());
  }
  report(state, r, ops.booleans.load());
  state.SetLabel(state.range(0) == 0 ? "regeneration" : "geometry cache");
}
BENCHMARK(open_500)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void reuse_500(benchmark::State& state) {
  const Saved& s = saved();
  const part::PartDocument edited = part_500(state.range(0) == 0 ? 8 : 9.5);
  CountingKernel& ops = counting_kernel();
  ops.booleans = 0;
  regen::RegenResult r;
  for (auto _ : state) {
    r = regen::regenerate_part(ops, edited, {s.result.regen_cache}, kNoFiles);
    benchmark::DoNotOptimize(r.bodies.data());
  }
  report(state, r, ops.booleans.load());
  state.counters.erase("volume_err");
  state.SetLabel(state.range(0) == 0 ? "unchanged" : "last 10 groups edited");
}
BENCHMARK(reuse_500)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A part whose first feature is a unit box and whose every later feature
// adds one more unit box 2 mm from the last, so that the body is made of
// pieces that stay apart (1,000, 2,000 and 4,000 boxes): regenerated with
// nothing to reuse, as a part opened without its cache. Counters: seconds,
// the resident megabytes the regeneration added while its result is held
// and the process's peak, and the bodies it shows (one).
std::string separate_boxes_json(int count) {
  std::string out = R"({"schema":"vantorel.part/1","name":"apart","features":[)";
  for (int k = 0; k < count; ++k) {
    if (k > 0) out += ",";
    out += R"({"id":"box)" + std::to_string(k) + R"(","type":"box","size":[1,1,1],"corner":[)" + num(3.0 * k) +
           R"(,0,0],"operation":)" + (k == 0 ? std::string(R"("new")") : std::string(R"("add","target":"b0")")) + "}";
  }
  return out + "]}";
}

double resident_mb() {
  std::ifstream statm("/proc/self/statm");
  double pages = 0.0, resident = 0.0;
  statm >> pages >> resident;
  return resident * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void separate_boxes(benchmark::State& state) {
  const part::PartDocument document = read_document(separate_boxes_json(static_cast<int>(state.range(0))));
  double seconds = 0.0, added = 0.0;
  std::size_t bodies = 0;
  for (auto _ : state) {
    const double before = resident_mb();
    const auto start = std::chrono::steady_clock::now();
    regen::RegenResult r = regen::regenerate_part(*kernel().operations(), document, {}, kNoFiles);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    added = resident_mb() - before;
    for (const regen::FeatureReport& f : r.features)
      if (f.status != regen::FeatureStatus::kOk) state.SkipWithError(("feature " + f.id + " did not build").c_str());
    bodies = r.bodies.size();
    benchmark::DoNotOptimize(r.bodies.data());
  }
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  state.counters["seconds"] = seconds;
  state.counters["added_mb"] = added;
  state.counters["peak_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  state.counters["bodies"] = static_cast<double>(bodies);
}
BENCHMARK(separate_boxes)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// A folder with "linked.step" of 64 MB, removed at exit.
struct LinkedFolder {
  std::filesystem::path folder;
  std::uint64_t bytes = 0;
  LinkedFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vantorel-regen-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    folder = pattern;
    std::ofstream out(folder / "linked.step", std::ios::binary);
    std::string text = "ISO-10303-21;\nHEADER;\nENDSEC;\nDATA;\n";
    out << text;
    bytes = text.size();
    for (std::size_t i = 1; bytes < (64u << 20); ++i) {
      const std::string line = "#" + std::to_string(i) + "=CARTESIAN_POINT('',(1.25,-3.5,0.125));\n";
      out << line;
      bytes += line.size();
    }
    out << "ENDSEC;\nEND-ISO-10303-21;\n";
    bytes += 28;
  }
  ~LinkedFolder() {
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }
};

void cache_key(benchmark::State& state) {
  static const LinkedFolder linked;
  if (linked.folder.empty()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const part::PartDocument document = read_document(
      R"({"schema":"vantorel.part/1","name":"linked","features":[)"
      R"({"id":"i1","type":"import","source":{"path":"linked.step","link":true}}]})");
  const regen::PartFiles files = doc::make_part_files(linked.folder / "linked.vtpt", {}, nullptr);
  std::string key;
  for (auto _ : state) {
    key = doc::part_geometry_cache_key(kernel().name(), document, files);
    benchmark::DoNotOptimize(key.data());
  }
  // An unreadable file still gives a key, over its error text.
  if (regen::linked_file_summary(files, "linked.step").rfind("step-", 0) != 0)
    state.SkipWithError("the linked file was not read");
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(linked.bytes));
}
BENCHMARK(cache_key)->Unit(benchmark::kMillisecond)->UseRealTime();

void decode(benchmark::State& state) {
  saved();
  const unsigned workers = static_cast<unsigned>(state.range(0));
  const unsigned limit = op::scoped_worker_limit();
  // Hold what the call must not get; one worker means the caller alone.
  const op::WorkerGrant held(workers >= 2 ? limit - workers : limit);
  regen::RegenResult r;
  for (auto _ : state) {
    r = restore(*kernel().operations());
    benchmark::DoNotOptimize(r.bodies.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(r.bodies.size()));
  state.counters["bodies"] = static_cast<double>(r.bodies.size());
}

void worker_counts(benchmark::internal::Benchmark* b) {
  const int all = static_cast<int>(op::processor_count());
  for (int w = 1; w < all; w *= 2) b->Arg(w);
  b->Arg(all);
}
BENCHMARK(decode)->Apply(worker_counts)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
