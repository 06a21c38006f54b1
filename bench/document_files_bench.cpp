// Speed of the part file reader and writer on a part that stores a 100 MB
// STEP text (written as a JSON string) and a 20 MB binary file (written in
// Base64). Rates are bytes of the part file per second.
//
// CacheKeyLinked512MB: the geometry cache key of a part that links a STEP
// file of 512 MB (just within the largest file the document core reads) on
// disk, read and hashed whole; the rate is bytes of the linked file per
// second.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/document/files/file_access.hpp"
#include "core/document/files/part_file.hpp"
#include "core/document/geometry_cache/part_cache.hpp"
#include "core/regen/imports/import_source.hpp"
#include "core/part/part_document.hpp"

namespace {

namespace doc = vantorel::core::document;
namespace part = vantorel::core::part;
using Bytes = std::vector<std::uint8_t>;

struct Fixture {
  part::PartDocument document;
  std::map<std::string, vantorel::core::regen::EmbeddedFile> files;
  std::string text;
};

const Fixture& fixture() {
  static const Fixture f = [] {
    Fixture out;
    const std::string source = R"({"schema":"vantorel.part/1","name":"big","features":[)"
                               R"({"id":"f1","type":"import","source":{"embedded":"step"}},)"
                               R"({"id":"f2","type":"import","source":{"embedded":"blob"}}]})";
    out.document = part::read_part_document(vantorel::base::json::parse(source).value()).value();
    std::string step = "ISO-10303-21;\nHEADER;\nENDSEC;\nDATA;\n";
    for (std::size_t i = 1; step.size() < 100'000'000; ++i) {
      step += "#" + std::to_string(i) + "=CARTESIAN_POINT('',(1.25,-3.5,0.125));\n";
    }
    step += "ENDSEC;\nEND-ISO-10303-21;\n";
    Bytes blob(20'000'000);
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    for (std::uint8_t& b : blob) {
      x ^= x << 13, x ^= x >> 7, x ^= x << 17;
      b = static_cast<std::uint8_t>(x);
    }
    out.files["step"] = {"big.step", std::make_shared<const Bytes>(step.begin(), step.end())};
    out.files["blob"] = {"blob.stp", std::make_shared<const Bytes>(std::move(blob))};
    out.text = doc::write_part_file(out.document, out.files, nullptr).value();
    return out;
  }();
  return f;
}

void BM_ParsePartFile(benchmark::State& state) {
  const Fixture& f = fixture();
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(f.text.data()), f.text.size());
  for (auto _ : state) {
    auto file = doc::parse_part_file(bytes);
    benchmark::DoNotOptimize(file);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.text.size()));
}

void BM_WritePartFile(benchmark::State& state) {
  const Fixture& f = fixture();
  for (auto _ : state) {
    auto text = doc::write_part_file(f.document, f.files, nullptr);
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.text.size()));
}

BENCHMARK(BM_ParsePartFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WritePartFile)->Unit(benchmark::kMillisecond);

// A temporary folder holding "linked.step" of 512,000,000 bytes, removed at
// exit.
struct LinkedFile {
  std::filesystem::path folder;
  std::uint64_t bytes = 0;
  LinkedFile() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vantorel-files-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    folder = pattern;
    std::ofstream out(folder / "linked.step", std::ios::binary);
    const std::string head = "ISO-10303-21;\nHEADER;\nENDSEC;\nDATA;\n", tail = "ENDSEC;\nEND-ISO-10303-21;\n";
    std::string text = head;
    for (std::size_t i = 1; text.size() < 15'900'000; ++i) {
      text += "#" + std::to_string(i) + "=CARTESIAN_POINT('',(1.25,-3.5,0.125));\n";
    }
    // The same block 32 times, padded to the exact size with comment text.
    constexpr std::uint64_t kSize = 512'000'000;
    for (int k = 0; k < 32; ++k) out << text;
    bytes = 32 * text.size();
    const std::string pad(kSize - bytes - tail.size(), ' ');
    out << pad << tail;
    bytes += pad.size() + tail.size();
    if (!out.flush()) bytes = 0;
  }
  ~LinkedFile() {
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }
};

void CacheKeyLinked512MB(benchmark::State& state) {
  static const LinkedFile linked;
  if (linked.bytes == 0) {
    state.SkipWithError("the linked file could not be written");
    return;
  }
  const std::string source = R"({"schema":"vantorel.part/1","name":"linked","features":[)"
                             R"({"id":"i1","type":"import","source":{"path":"linked.step","link":true}}]})";
  const part::PartDocument document = part::read_part_document(vantorel::base::json::parse(source).value()).value();
  const vantorel::core::regen::PartFiles files = doc::make_part_files(linked.folder / "linked.vtpt", {}, nullptr);
  std::string key;
  for (auto _ : state) {
    key = doc::part_geometry_cache_key("vantorel", document, files);
    benchmark::DoNotOptimize(key.data());
  }
  // An unreadable file still gives a key, over its error text.
  if (vantorel::core::regen::linked_file_summary(files, "linked.step").rfind("step-", 0) != 0)
    state.SkipWithError("the linked file was not read");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * linked.bytes));
}
BENCHMARK(CacheKeyLinked512MB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
