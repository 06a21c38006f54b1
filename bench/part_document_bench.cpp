// Speed of the part document model on three workloads:
//   large_part  5,000 features cycling through the 24 kinds, about 50,000
//               sketch entities among them, 100 reference images and 200
//               body styles;
//   big_sketch  one sketch feature of 10,000 entities of all 11 kinds, 5,000
//               constraints and 5,000 dimensions, also read alone as a
//               feature and through the sketch-command reader;
//   all_kinds   1,000 features of each of the 24 kinds.
// Rates are bytes of the compact text per second: text → records, Value →
// records, the plain parse for comparison, compact and sorted-pretty
// writing; equality of two equal copies; allocations per read.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "base/json/json.hpp"
#include "core/part/allocation_counter.hpp"
#include "core/part/features/feature.hpp"
#include "core/part/part_document.hpp"
#include "core/part/sketch/sketch_command.hpp"
#include "core/part/values/writing.hpp"

namespace {

namespace json = vantorel::base::json;
namespace part = vantorel::core::part;

// The body members of one feature of each kind, in kind order.
const char* const kBodies[] = {
    R"("type":"sketch","plane":{"base":"XY"})",
    R"("type":"extrude","sketch":"s1","distance":"depth","direction":"symmetric","draftAngle":2.5,"operation":"add","target":"b0")",
    R"("type":"revolve","sketch":"s1","axis":{"origin":[0,0],"direction":[0,1]},"angle":270)",
    R"("type":"box","size":[10,20,30],"center":[1,2,3],"operation":"new")",
    R"("type":"cylinder","radius":5,"height":"h","base":[0,0,0],"axis":"Z")",
    R"("type":"sphere","radius":2.25,"center":[0,0,10],"operation":"cut","target":"b0")",
    R"("type":"hole","plane":{"face":{"normal":"+Z"}},"points":[[0,0],[10,5]],"diameter":6.6,"depth":12,"counterbore":{"diameter":11,"depth":6.5})",
    R"("type":"fillet","edges":{"parallel":"Z","near":[[1,2,3]]},"radius":1.5)",
    R"("type":"chamfer","edges":{"all":true},"distance":0.5)",
    R"("type":"linear_pattern","features":["e1","h1"],"direction":[1,0,0],"count":4,"spacing":12.5)",
    R"("type":"circular_pattern","features":["e1"],"axis":{"origin":[0,0,0],"direction":[0,0,1]},"count":6,"angle":360)",
    R"("type":"mirror","features":["e1"],"plane":{"base":"YZ","offset":5})",
    R"("type":"loft","sections":["s1","s2"],"ruled":false,"startCondition":{"type":"normal","weight":1.5})",
    R"("type":"sweep","sketch":"s1","path":{"helix":{"radius":5,"pitch":1,"turns":3}})",
    R"("type":"shell","thickness":2,"openFaces":{"plane":"max_z"})",
    R"("type":"draft","faces":{"surface":"plane"},"angle":3,"pull":"+Z")",
    R"("type":"plane","base":"XZ","offset":15)",
    R"("type":"import","source":{"embedded":"a.step","name":"a.step"},"bodies":[0,2],"transform":{"translate":[0,0,20]})",
    R"("type":"delete_face","faces":{"ids":[3,4]})",
    R"("type":"offset_face","faces":{"surface":"cylinder"},"distance":-0.5)",
    R"("type":"move_face","faces":{},"direction":[0,0,1],"distance":1.5)",
    R"("type":"resize_hole","faces":{"surface":"cylinder","concave":true},"diameter":"d+1")",
    R"("type":"thread","faces":{"surface":"cylinder"},"standard":"iso","size":"M6","length":10)",
    R"("type":"boundary","sections":["s1","s2"],"guides":["g1"])",
};
// Counted from the table, so i % kKinds stays inside kBodies when a row is added. Row 0 has to
// stay the sketch: large_part and all_kinds put a generated sketch body in place of kind 0 and
// take the other rows as they are.
constexpr int kKinds = static_cast<int>(std::size(kBodies));

// Entities of the 11 kinds, "#" standing for the entity's number.
const char* const kEntities[] = {
    R"({"type":"point","id":"p#","at":[1,2]})",
    R"({"type":"line","id":"l#","start":[0,0],"end":[10,5.5]})",
    R"({"type":"arc","id":"a#","center":[0,0],"start":[10,0],"end":[0,10],"construction":true})",
    R"({"type":"circle","id":"c#","center":[3.25,-1],"radius":3})",
    R"({"type":"spline","id":"s#","points":[[0,0],[1,1],[2,0],[3,1]],"kind":"control","degree":3,"knots":[0,0,0,0,1,1,1,1],"weights":[1,2,2,1]})",
    R"({"type":"ellipse","id":"e#","center":[0,0],"major":[5,0],"minorRadius":2})",
    R"({"type":"elliptical_arc","id":"x#","center":[0,0],"major":[5,0],"minorRadius":2,"start":[5,0],"end":[0,2]})",
    R"({"type":"slot","id":"o#","start":[0,0],"end":[10,0],"width":4})",
    R"({"type":"arc_slot","id":"q#","center":[0,0],"start":[10,0],"end":[0,10],"width":2})",
    R"({"type":"text","id":"t#","at":[0,0],"text":"Label","height":5,"angle":30})",
    R"({"type":"conic","id":"k#","start":[0,0],"end":[10,0],"control":[5,5],"rho":0.5})",
};
constexpr int kEntityKinds = static_cast<int>(std::size(kEntities));

// Puts n in place of each '#', so one pattern can carry its number in several places: the
// reference pattern with n = 7 gives the id r7, the name Photo 7 and the path /images/photo7.png.
std::string numbered(const char* pattern, int n) {
  std::string out;
  const std::string number = std::to_string(n);
  for (const char* c = pattern; *c != 0; ++c) {
    if (*c == '#') {
      out += number;
    } else {
      out += *c;
    }
  }
  return out;
}

// A sketch body with `entities` entities and as many constraints and
// dimensions as given.
std::string sketch_body(int entities, int constraints, int dimensions) {
  // The result is the sketch's members without braces around them, like a row of kBodies;
  // feature() adds the braces and the id. A count of zero still gives valid text, an empty [].
  std::string s =
      R"("type":"sketch","plane":{"base":"XY","offset":2.5},"profiles":[{"kind":"rect","center":[0,0],"width":10,"height":"h"}],"entities":[)";
  for (int i = 0; i < entities; ++i) {
    if (i > 0) s += ',';
    // The kind goes by i % 11 but the id takes i itself, so no entity id repeats within a sketch:
    // i = 1 gives line l1 and i = 12 gives line l12. The next sketch starts again from 0.
    s += numbered(kEntities[i % kEntityKinds], i);
  }
  s += R"(],"constraints":[)";
  for (int i = 0; i < constraints; ++i) {
    if (i > 0) s += ',';
    s += numbered(R"({"id":"k#","type":"horizontal","refs":["l#"]})", i);
  }
  s += R"(],"dimensions":[)";
  for (int i = 0; i < dimensions; ++i) {
    if (i > 0) s += ',';
    s += numbered(
        R"({"id":"d#","type":"distance","refs":["p#","l#"],"value":12.5,"label":[1.5,2]})", i);
  }
  s += ']';
  return s;
}

// Indexes 3, 10, 17 and so on get a name and the rest none, so a read meets the member both
// present and absent. As 7 and 24 share no factor, the names move across the kinds: index 3 is a
// box, index 10 a circular pattern, index 24 a sketch.
std::string feature(int index, const std::string& body) {
  return "{\"id\":\"f" + std::to_string(index) + "\"," +
         (index % 7 == 3 ? "\"name\":\"Feature\"," : "") + body + "}";
}

// Joins finished feature objects into one document. A count of zero leaves the references or
// bodyStyles member out altogether instead of writing it empty. Each list puts the comma before
// every item but the first, because JSON allows none after the last.
std::string document(const std::vector<std::string>& features, int references, int styles) {
  std::string d =
      R"({"schema":"vantorel.part/1","name":"Bench","units":"mm","parameters":[{"name":"depth","value":10},{"name":"h","value":"depth/2","min":0.0}],"features":[)";
  for (std::size_t i = 0; i < features.size(); ++i) {
    if (i > 0) d += ',';
    d += features[i];
  }
  d += ']';
  if (references > 0) {
    d += R"(,"references":[)";
    for (int i = 0; i < references; ++i) {
      if (i > 0) d += ',';
      d += numbered(
          R"({"id":"r#","name":"Photo #","image":{"path":"/images/photo#.png"},"plane":{"base":"XZ"},"placement":{"origin":[1.5,0.0],"width":120.0},"opacity":0.5})",
          i);
    }
    d += ']';
  }
  d +=
      R"(,"material":{"id":"al","name":"Aluminium","density":2.7,"appearance":{"finish":"brushed"}})";
  if (styles > 0) {
    d += R"(,"bodyStyles":{)";
    for (int i = 0; i < styles; ++i) {
      if (i > 0) d += ',';
      d += numbered(
          R"("b#":{"material":"steel","faces":[{"faces":{"normal":"+Z"},"appearance":{"color":"#2a5db0","opacity":0.8}}]})",
          i);
    }
    d += '}';
  }
  d += '}';
  return d;
}

// The workload as its canonical compact text (written from the records, so
// every benchmark sees the same bytes).
std::string canonical(const std::string& text) {
  // The text passes through the same reader that is timed later, so a table row it refuses ends
  // the program here with the reader's message. The unchecked value() calls in the benchmarks rely
  // on this.
  auto d = json::from_text<part::PartDocument>(text);
  if (!d) {
    std::fprintf(stderr, "workload refused: %s\n", d.error().text().c_str());
    std::abort();
  }
  return part::to_compact_text(d.value());
}

// Built on the first call and kept for the whole run, so references to the text stay valid. The
// benchmarks fetch their workload ahead of the timing loop, which keeps the building out of the
// figures.
const std::string& large_part() {
  static const std::string text = [] {
    std::vector<std::string> features;
    // Rounded up, since kind 0 falls on indexes 0, 24, ..., 4992: (5000 + 23) / 24 = 209 sketches.
    // Each gets 50000 / 209 = 239 entities, 49,951 in all.
    const int sketches = (5000 + kKinds - 1) / kKinds;
    for (int i = 0; i < 5000; ++i) {
      const int kind = i % kKinds;
      features.push_back(
          feature(i, kind == 0 ? sketch_body(50000 / sketches, 20, 20) : kBodies[kind]));
    }
    return canonical(document(features, 100, 200));
  }();
  return text;
}

// The 10,000 entities are also the divisor of allocs_per_entity in read_big_sketch, so the two
// numbers must change together.
const std::string& big_sketch() {
  static const std::string text =
      canonical(document({feature(0, sketch_body(10000, 5000, 5000))}, 0, 0));
  return text;
}

const std::string& all_kinds() {
  static const std::string text = [] {
    std::vector<std::string> features;
    for (int i = 0; i < 1000 * kKinds; ++i) {
      const int kind = i % kKinds;
      // Eleven entities are one full turn of kEntities, so each of the 1,000 sketches holds one
      // entity of every kind.
      features.push_back(feature(i, kind == 0 ? sketch_body(11, 2, 2) : kBodies[kind]));
    }
    return canonical(document(features, 0, 0));
  }();
  return text;
}

// The order must match kNames in label() and in main(). Numbers other than 0 and 1 give all_kinds,
// but kNames has three entries, so no argument above 2 may be registered.
const std::string& workload(int which) {
  switch (which) {
    case 0:
      return large_part();
    case 1:
      return big_sketch();
    default:
      return all_kinds();
  }
}

// Call it after the timing loop, when iterations() holds the full count, and only from a benchmark
// registered with an argument, since it reads range(0). The rate counts bytes of the compact text
// even where the work reads no text, so that reading, writing and comparing stand on one scale.
void label(benchmark::State& state, const std::string& text) {
  static const char* const kNames[] = {"large_part", "big_sketch", "all_kinds"};
  state.SetLabel(kNames[state.range(0)]);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
}

void BM_ParseValue(benchmark::State& state) {
  const std::string& text = workload(static_cast<int>(state.range(0)));
  // The result is a temporary, so freeing the parsed tree is part of the measured time, just as
  // freeing the records is in BM_ReadText.
  for (auto _ : state) benchmark::DoNotOptimize(json::parse(text));
  label(state, text);
}

void BM_ReadText(benchmark::State& state) {
  const std::string& text = workload(static_cast<int>(state.range(0)));
  long allocations = 0;
  for (auto _ : state) {
    // The counter is read directly before and after the read, so only allocations made in between
    // enter the sum, which is averaged over the iterations after the loop.
    const long before = part::test_support::allocation_count();
    auto d = json::from_text<part::PartDocument>(text);
    allocations += part::test_support::allocation_count() - before;
    benchmark::DoNotOptimize(d);
  }
  label(state, text);
  state.counters["allocs_per_read"] =
      static_cast<double>(allocations) / static_cast<double>(state.iterations());
}

void BM_ReadValue(benchmark::State& state) {
  const std::string& text = workload(static_cast<int>(state.range(0)));
  // Parsed once ahead of the loop, so the time covers only the step from Value to records;
  // BM_ReadText starts from the text instead.
  const json::Value value = json::parse(text).value();
  long allocations = 0;
  for (auto _ : state) {
    const long before = part::test_support::allocation_count();
    auto d = json::from_value<part::PartDocument>(value);
    allocations += part::test_support::allocation_count() - before;
    benchmark::DoNotOptimize(d);
  }
  label(state, text);
  state.counters["allocs_per_read"] =
      static_cast<double>(allocations) / static_cast<double>(state.iterations());
}

// The big sketch read as one feature, as a part's feature list and the
// sketch commands receive it; allocations counted per sketch entity.
template <class Read>
void read_big_sketch(benchmark::State& state, Read read) {
  // The document is a temporary that lives until the end of this statement, long enough for its
  // first feature to be written out. The rate then counts the bytes of that feature alone.
  const std::string text = part::to_compact_text(
      json::from_text<part::PartDocument>(big_sketch()).value().features.front());
  const json::Value value = json::parse(text).value();
  long allocations = 0;
  for (auto _ : state) {
    const long before = part::test_support::allocation_count();
    auto r = read(value);
    allocations += part::test_support::allocation_count() - before;
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
  // Every allocation of the read is shared over the entities alone, those for constraints and
  // dimensions included: 25,000 allocations per read would show as 2.5.
  state.counters["allocs_per_entity"] =
      static_cast<double>(allocations) / static_cast<double>(state.iterations()) / 10000.0;
}

// Goes without label(), which needs an argument: this benchmark is registered without one and its
// input is fixed.
void BM_ReadSketchFeature(benchmark::State& state) {
  read_big_sketch(state, [](const json::Value& v) { return part::read_feature(v); });
}

void BM_ReadSketchCommand(benchmark::State& state) {
  read_big_sketch(state, [](const json::Value& v) { return part::read_sketch_command(v); });
}

void BM_WriteCompact(benchmark::State& state) {
  const std::string& text = workload(static_cast<int>(state.range(0)));
  const part::PartDocument d = json::from_text<part::PartDocument>(text).value();
  for (auto _ : state) {
    // A new string in each iteration, with room for 128 bytes at first, so growing the buffer to
    // the full text is part of the time. A string kept across iterations would keep its capacity
    // and hide that cost.
    std::string out;
    out.reserve(128);
    part::PartDocument::write_compact_json(d, out);
    benchmark::DoNotOptimize(out);
  }
  label(state, text);
}

void BM_WriteSortedPretty(benchmark::State& state) {
  const std::string& text = workload(static_cast<int>(state.range(0)));
  const part::PartDocument d = json::from_text<part::PartDocument>(text).value();
  // The rate still counts compact bytes, not those of the pretty output, so it compares directly
  // with BM_WriteCompact.
  for (auto _ : state) benchmark::DoNotOptimize(part::to_sorted_pretty_json(d));
  label(state, text);
}

void BM_EqualCopies(benchmark::State& state) {
  const std::string& text = workload(static_cast<int>(state.range(0)));
  const part::PartDocument a = json::from_text<part::PartDocument>(text).value();
  // An equal copy leaves the comparison no difference at which it could stop early.
  const part::PartDocument b = a;
  for (auto _ : state) benchmark::DoNotOptimize(a == b);
  label(state, text);
}

// Whether a part's revolves make whole flat sides, which each rebuild of a
// part with a full-turn revolve and no face numbering asks: it looks for ids
// in the whole part. The workloads' revolves are made full turns (large_part
// and all_kinds hold them, and no ids).
void BM_WholeFlatSides(benchmark::State& state) {
  const std::string& text = workload(static_cast<int>(state.range(0)));
  part::PartDocument document = json::from_text<part::PartDocument>(text).value();
  // The pointer is null for features of other kinds, which stay as they are. Clearing the angle
  // removes the 270 degrees of the table's revolve. The text keeps it, and the rate counts the
  // text. big_sketch has no revolve and is unchanged.
  for (part::Feature& f : document.features)
    if (auto* revolve = part::feature_body<part::Revolve>(f.kind)) revolve->angle.reset();
  for (auto _ : state) benchmark::DoNotOptimize(part::whole_flat_sides(document));
  label(state, text);
}

// Begins with -> because it continues the registration that BENCHMARK(...) returns. The arguments
// 0, 1 and 2 are the numbers workload() takes.
#define WORKLOADS ->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_ParseValue) WORKLOADS;
BENCHMARK(BM_ReadText) WORKLOADS;
BENCHMARK(BM_ReadValue) WORKLOADS;
BENCHMARK(BM_ReadSketchFeature)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSketchCommand)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteCompact) WORKLOADS;
BENCHMARK(BM_WriteSortedPretty) WORKLOADS;
BENCHMARK(BM_EqualCopies) WORKLOADS;
BENCHMARK(BM_WholeFlatSides) WORKLOADS;

// The best of five reads of `text` through `read`, in MB/s.
template <class Read>
double best_rate(const std::string& text, Read read) {
  // Larger than any real time, so the first run replaces it. The shortest run counts, as it is the
  // one least lengthened by other load on the machine.
  double best = 1e300;
  for (int i = 0; i < 5; ++i) {
    const auto start = std::chrono::steady_clock::now();
    read();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  // Bytes per second over a million: 50,000,000 bytes in 0.25 s give 200 MB/s.
  return static_cast<double>(text.size()) / best / 1e6;
}

}  // namespace

// After the table, the figure the typed reading is held to: a part document
// read from text at no less than half the speed of a plain parse of it.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  static const char* const kNames[] = {"large_part", "big_sketch", "all_kinds"};
  // Runs whatever filter the command line gave, so all three workloads are measured here.
  // workload() comes before best_rate(), so a text built only now does not count in the first run.
  for (int which = 0; which < 3; ++which) {
    const std::string& text = workload(which);
    const double parse = best_rate(text, [&] { benchmark::DoNotOptimize(json::parse(text)); });
    const double read = best_rate(text, [&] { benchmark::DoNotOptimize(json::from_text<part::PartDocument>(text)); });
    // Both rates have the same byte count, so the ratio is parse time over read time: 300 against
    // 500 MB/s gives 0.60. It is only printed; the exit code is 0 below the aim too.
    std::printf("%-10s  text to records %.0f MB/s, plain parse %.0f MB/s: %.2f of the parse speed (aim: 0.50)\n",
                kNames[which], read, parse, read / parse);
  }
  return 0;
}
