// Speed of the part file reader and writer on a part that stores a 100 MB
// STEP text (written as a JSON string) and a 20 MB binary file (written in
// Base64). Rates are bytes of the part file per second.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "core/document/files/part_file.hpp"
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

}  // namespace

BENCHMARK_MAIN();
