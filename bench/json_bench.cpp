// Speed of the JSON layer on a 50 MB document-like text: nested records,
// many floats, some strings and expressions. Reading into a Value and into
// typed records, writing both back; the rates are bytes of text per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/json/budget.hpp"
#include "base/json/json.hpp"

namespace bench_json {

using Expr = std::variant<double, std::string>;

struct Vertex {
  std::array<double, 3> point{};
  std::optional<double> tolerance;
};

struct Feature {
  std::uint64_t id = 0;
  std::string name;
  std::string kind;
  // A default-made feature holds the number 0 here, since double is the first alternative.
  Expr depth;
  std::vector<Vertex> vertices;
  std::vector<std::uint32_t> faces;
  bool suppressed = false;
};

struct Document {
  std::string schema;
  std::vector<Feature> features;
};

}  // namespace bench_json

namespace vantorel::base::json {

using namespace bench_json;

// The variants are listed in the order of Expr's alternatives, number before text. Like the
// mappings below, this specialization has to be declared before anything instantiates the mapping
// of a Document.
template <>
struct Mapping<Expr> : EnumMapping<Expr> {
  // Built on the first call and kept for the program's life, so the returned reference stays
  // valid; the records below do the same.
  static const Enum<Expr>& description() {
    static const Enum<Expr> e("Expr", untagged(), {newtype_variant("Number"), newtype_variant("Text")});
    return e;
  }
};
template <>
struct Mapping<Vertex> : RecordMapping<Vertex> {
  static const Record<Vertex>& record() {
    static const auto r = Record<Vertex>("Vertex")
                              .field("point", &Vertex::point)
                              .field("tolerance", &Vertex::tolerance, kSkipIfNone);
    return r;
  }
};
template <>
struct Mapping<Feature> : RecordMapping<Feature> {
  static const Record<Feature>& record() {
    static const auto r = Record<Feature>("Feature")
                              .field("id", &Feature::id)
                              .field("name", &Feature::name)
                              .field("kind", &Feature::kind)
                              .field("depth", &Feature::depth)
                              .field("vertices", &Feature::vertices)
                              .field("faces", &Feature::faces)
                              .field("suppressed", &Feature::suppressed, kDefault);
    return r;
  }
};
template <>
struct Mapping<Document> : RecordMapping<Document> {
  static const Record<Document>& record() {
    static const auto r =
        Record<Document>("Document").field("schema", &Document::schema).field("features", &Document::features);
    return r;
  }
};

}  // namespace vantorel::base::json

namespace {

namespace json = vantorel::base::json;
using bench_json::Document;

// A pretty-printed document of about 50 MB.
const std::string& document_text() {
  // Generated once, on the first call, and shared by every benchmark and by main. Callers fetch it
  // before their timed loop, which keeps the generation out of the measurements.
  static const std::string text = [] {
    Document doc;
    doc.schema = "vantorel.part/1";
    // A fixed seed for the xorshift generator below, so each run measures the same text. The state
    // must not be zero, because shifts and xors would then yield zero forever.
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&] {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      return state;
    };
    // Draws an integer from -1000000 to 1000000 and divides it by 997, giving about -1003.009 to
    // 1003.009. A draw of 1000997 becomes exactly 1, but most quotients have long decimal
    // expansions, which makes the number text costly to read and write. The cast to a signed type
    // comes before the subtraction so that small draws turn negative instead of wrapping.
    auto real = [&] { return static_cast<double>(static_cast<std::int64_t>(next() % 2000001) - 1000000) / 997.0; };
    std::size_t estimate = 0;
    for (std::uint64_t id = 0; estimate < 50'000'000; ++id) {
      bench_json::Feature f;
      f.id = id;
      // The quotes in the name have to be escaped on writing and unescaped on reading, so strings
      // do not take only the plain path.
      f.name = "Feature " + std::to_string(id) + " \"cut\"";
      f.kind = id % 3 == 0 ? "extrude" : id % 3 == 1 ? "fillet" : "hole";
      // One feature in four has an expression as its depth, so both alternatives of Expr occur: id
      // 20 gives "width * 2 + 3", id 21 a number.
      if (id % 4 == 0) {
        f.depth = std::string("width * 2 + ") + std::to_string(id % 17);
      } else {
        f.depth = real();
      }
      for (int v = 0; v < 40; ++v) {
        bench_json::Vertex vx;
        vx.point = {real(), real(), real()};
        // Vertices 0, 5, 10 and so on up to 35 carry a tolerance, 8 of the 40; the others leave
        // the optional empty.
        if (v % 5 == 0) vx.tolerance = 1e-7;
        f.vertices.push_back(vx);
      }
      for (int k = 0; k < 30; ++k) f.faces.push_back(static_cast<std::uint32_t>(next() % 100000));
      f.suppressed = id % 7 == 0;
      // A flat guess per feature, not a measured size. The loop ends after 14706 features, as
      // 14706 × 3400 = 50,000,400; a change to the vertex or face counts above needs a new figure
      // here to keep the text near its size.
      estimate += 3400;
      doc.features.push_back(std::move(f));
    }
    return json::to_pretty_text(doc);
  }();
  return text;
}

void BM_ReadIntoValue(benchmark::State& state) {
  const std::string& text = document_text();
  for (auto _ : state) {
    // The tree is freed at the end of each iteration, so the time covers its destruction as well
    // as the parsing.
    auto v = json::parse(text);
    if (!v) state.SkipWithError(v.error().text().c_str());
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// The read of a message from a peer: bounded by what the tree holds.
void BM_ReadIntoValueWithinBudget(benchmark::State& state) {
  const std::string& text = document_text();
  for (auto _ : state) {
    // The limit is 2^30 = 1,073,741,824, some twenty times the length of the text; a refusal would
    // mark the row as an error.
    auto v = json::parse_within(text, std::size_t{1} << 30);
    if (!v) state.SkipWithError(v.error().text().c_str());
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_ReadIntoRecords(benchmark::State& state) {
  const std::string& text = document_text();
  for (auto _ : state) {
    auto d = json::from_text<Document>(text);
    if (!d) state.SkipWithError(d.error().text().c_str());
    benchmark::DoNotOptimize(d);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_MapValueToRecords(benchmark::State& state) {
  const std::string& text = document_text();
  // Parsed once ahead of the loop, so only the mapping from tree to records is timed.
  const json::Value v = json::parse(text).value();
  for (auto _ : state) {
    auto d = json::from_value<Document>(v);
    benchmark::DoNotOptimize(d);
  }
  // No text is read in the loop; the rate is still given in bytes of the source text so that it
  // compares directly with the reading rows.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// A Value read through the record mapping, as a tool's arguments that hold
// free-form members are.
void BM_MapValueToValue(benchmark::State& state) {
  const std::string& text = document_text();
  const json::Value v = json::parse(text).value();
  for (auto _ : state) {
    auto d = json::from_value<json::Value>(v);
    benchmark::DoNotOptimize(d);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_WriteValue(benchmark::State& state) {
  const json::Value v = json::parse(document_text()).value();
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string out = json::to_text(v);
    // Counts what was really written, since to_text need not give the same length as the pretty
    // text the tree was read from. The sum already spans all iterations and is not multiplied by
    // them below.
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void BM_WriteRecords(benchmark::State& state) {
  const Document d = json::from_text<Document>(document_text()).value();
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string out = json::to_pretty_text(d);
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

// The count is fixed at three because one pass handles the whole text; the library then does not
// search for an iteration count by repeated runs.
BENCHMARK(BM_ReadIntoValue)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadIntoValueWithinBudget)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadIntoRecords)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MapValueToRecords)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MapValueToValue)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WriteValue)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WriteRecords)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// The figures the JSON layer is held to, printed after the table: text read
// into a Value, and the typed reading beside it, best of five reads.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Fetched before any clock starts: when a filter left out every benchmark, this call is the one
  // that generates the text.
  const std::string& text = document_text();
  const auto best_rate = [&](auto read) {
    // Larger than any real duration, so the first read always replaces it. The shortest time gives
    // the highest rate: 50,000,000 bytes in 0.2 s come out as 250 MB/s, with a megabyte of 10^6
    // bytes.
    double best = 1e300;
    for (int i = 0; i < 5; ++i) {
      const auto start = std::chrono::steady_clock::now();
      read();
      best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return static_cast<double>(text.size()) / best / 1e6;
  };
  // The parsed result is a temporary that dies inside the lambda, so freeing it counts towards the
  // time here too.
  const double value = best_rate([&] { benchmark::DoNotOptimize(json::parse(text)); });
  const double records = best_rate([&] { benchmark::DoNotOptimize(json::from_text<Document>(text)); });
  // The aim is only printed for comparison; a slower result does not change the exit status.
  std::printf("Value reading: %.0f MB/s (aim: 300); typed reading: %.0f MB/s, on %.0f MB of text\n", value, records,
              static_cast<double>(text.size()) / 1e6);
  return 0;
}
