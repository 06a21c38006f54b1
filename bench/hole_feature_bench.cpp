// Cost of hole features as their hole count grows:
//   thin_through/<n>  n Ø1 through holes at 2 mm pitch along the middle of a
//                     202 × 202 × 5 plate, one hole feature, regenerated;
//   flush_through/<n> the same with a block standing on the plate's far
//                     corner, so the bores start flush with the top face;
//   grid_holes/<n>    n Ø6 through holes on a 10 mm grid (25 per row) in a
//                     5 mm plate, one hole feature, regenerated;
//   separate_holes/<n> n Ø2 through holes on a 5 mm grid (20 per row) in a
//                     100 × 100 × 5 plate, each hole a feature of its own,
//                     regenerated: the features are cut together as one
//                     hole feature's points are, and the regeneration keeps
//                     a snapshot of every feature (the last holding the
//                     state after the run).
// Counters: volume_error against the plate less n cylinders (relative), and
// peak_mb, the peak resident memory one regeneration adds, measured in a
// fresh run of this program per row (`--added-peak <row> <n>`).
//
// A hole grid on one thread, Ø4 through holes at a pitch of dx = 15 by
// dy = 10 mm in a 200 × 100 × 10 plate (n = 24, 48, 96: 6 × 4, 8 × 6, 12 × 8):
//   grid_pattern_open/<n>   one hole and two linear patterns (a row, then a
//                           column of rows), regenerated with nothing to reuse;
//   grid_pattern_edit/<n>   the same part regenerated after its row spacing
//                           dx changed, reusing the regeneration before it;
//   grid_features_open/<n>  each hole a feature of its own at (10 + i·dx,
//                           10 + j·dy), regenerated with nothing to reuse;
//   grid_features_edit/<n>  the same after dx changed: every hole again.
// Their peak_mb is what opening the part adds (for an edit row, what the
// edit adds while the opened part is held), in a fresh run.
//
//   countersunk/<n>/<numbering>  countersunk M6 holes, quarter or whole
//                                turned tools (see there).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>

#include <tbb/global_control.h>

#include "bench/bench_support.hpp"
#include "base/json/json.hpp"
#include "core/part/part_document.hpp"
#include "core/regen/driver/regenerate_part.hpp"
#include "kernel/adapter/kernel_object.hpp"

namespace {

namespace part = vantorel::core::part;
namespace regen = vantorel::core::regen;

struct Plate {
  double width = 0, depth = 0, thickness = 0, diameter = 0;
  std::string points;
  int holes = 0;
  bool boss = false;  // a 10 × 10 × 5 block on the plate's far corner
  bool separate = false;  // one hole feature per point
};

std::string number(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

Plate thin_through_plate(int n) {
  Plate p{202, 202, 5, 1, "", n};
  for (int i = 0; i < n; ++i) p.points += (i > 0 ? ",[" : "[") + std::to_string(2 + 2 * i) + ",101]";
  return p;
}

// The boss rises above the hole plane, so the bores start on it flush with
// the plate's top face and the cut imprints every bore's top there.
Plate flush_plate(int n) {
  Plate p = thin_through_plate(n);
  p.boss = true;
  return p;
}

Plate grid_plate(int n) {
  const int columns = n < 25 ? n : 25, rows = (n + 24) / 25;
  Plate p{10.0 * columns, 10.0 * rows, 5, 6, "", n};
  for (int i = 0; i < n; ++i)
    p.points += (i > 0 ? ",[" : "[") + std::to_string(5 + 10 * (i % 25)) + "," + std::to_string(5 + 10 * (i / 25)) + "]";
  return p;
}

// Fills the 100 × 100 plate row by row, 20 holes a row.
Plate separate_plate(int n) {
  Plate p{100, 100, 5, 2, "", n};
  p.separate = true;
  for (int i = 0; i < n; ++i)
    p.points += (i > 0 ? ",[" : "[") + number(2.5 + 5 * (i % 20)) + "," + number(2.5 + 5 * (i / 20)) + "]";
  return p;
}

part::PartDocument plate_document(const Plate& p) {
  const std::string boss = p.boss ? R"({"id":"boss","type":"box","size":[10,10,5],"corner":[)" + number(p.width - 10) +
                                        "," + number(p.depth - 10) + "," + number(p.thickness) +
                                        R"(],"operation":"add","target":"b0"},)"
                                  : "";
  const auto hole = [&](const std::string& id, const std::string& points) {
    return R"({"id":")" + id + R"(","type":"hole","plane":{"base":"XY","offset":)" + number(p.thickness) +
           R"(},"points":[)" + points + R"(],"diameter":)" + number(p.diameter) + R"(,"through":true})";
  };
  std::string holes;
  if (!p.separate) {
    holes = hole("h", p.points);
  } else {
    // The points list split back into its pairs, one feature each.
    for (std::size_t at = 0, i = 0; at < p.points.size(); ++i) {
      const std::size_t open = p.points.find('[', at), close = p.points.find(']', open);
      holes += (i > 0 ? "," : "") + hole("h" + std::to_string(i), p.points.substr(open, close - open + 1));
      at = close + 1;
    }
  }
  const std::string text = R"({"schema":"vantorel.part/1","name":"holes","features":[{"id":"plate","type":"box","size":[)" +
                           number(p.width) + "," + number(p.depth) + "," + number(p.thickness) + R"(],"corner":[0,0,0]},)" +
                           boss + holes + "]}";
  return part::read_part_document(vantorel::base::json::parse(text).value()).value();
}

// The body's volume, or NaN with `error` set when a feature was refused.
double regenerate_volume(const part::PartDocument& document, std::string& error) {
  static const auto kernel = vantorel::kernel::adapter::make_kernel();
  const regen::RegenResult r = regen::regenerate_part(*kernel->operations(), document, {}, regen::PartFiles{});
  for (const regen::FeatureReport& f : r.features)
    if (f.status != regen::FeatureStatus::kOk) {
      error = "feature " + f.id + ": " + f.message.value_or("");
      return std::nan("");
    }
  return r.bodies.at(0).volume.value_or(std::nan(""));
}


Plate plate_of(std::string_view kind, int n);

// In a fresh process: the peak resident memory one regeneration of the row's
// plate adds to what the process held before it, in MB on standard output.
int print_added_peak(std::string_view kind, int n) {
  const part::PartDocument document = plate_document(plate_of(kind, n));
  const double before = vantorel::bench::status_megabytes("VmRSS");
  std::string error;
  regenerate_volume(document, error);
  std::printf("%.3f\n", vantorel::bench::status_megabytes("VmHWM") - before);
  return error.empty() ? 0 : 1;
}

// The row's peak, from a fresh run of this program.
double added_peak_mb(std::string_view kind, int n) {
  return vantorel::bench::number_from_fresh_run({"--added-peak", std::string(kind), std::to_string(n)});
}

Plate plate_of(std::string_view kind, int n) {
  if (kind == "flush_through") return flush_plate(n);
  if (kind == "grid_holes") return grid_plate(n);
  if (kind == "separate_holes") return separate_plate(n);
  return thin_through_plate(n);
}

// Regenerates `document` once an iteration: its volume, or none once a
// feature is refused (the row is then skipped with the refusal).
std::optional<double> time_regeneration(benchmark::State& state,
                                        const part::PartDocument& document) {
  double volume = 0;
  for (auto _ : state) {
    std::string error;
    volume = regenerate_volume(document, error);
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      return std::nullopt;
    }
  }
  return volume;
}

void run_plate(benchmark::State& state, std::string_view kind) {
  const int n = static_cast<int>(state.range(0));
  const Plate plate = plate_of(kind, n);
  const part::PartDocument document = plate_document(plate);
  const std::optional<double> timed = time_regeneration(state, document);
  if (!timed) return;
  const double volume = *timed;
  const double r = plate.diameter / 2;
  const double expected = plate.width * plate.depth * plate.thickness + (plate.boss ? 500.0 : 0.0) -
                          plate.holes * std::numbers::pi * r * r * plate.thickness;
  state.counters["volume_error"] = std::abs(volume - expected) / expected;
  state.counters["peak_mb"] = added_peak_mb(kind, n);
}

void thin_through(benchmark::State& state) { run_plate(state, "thin_through"); }
BENCHMARK(thin_through)->Arg(2)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void flush_through(benchmark::State& state) { run_plate(state, "flush_through"); }
BENCHMARK(flush_through)->Arg(2)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void grid_holes(benchmark::State& state) { run_plate(state, "grid_holes"); }
BENCHMARK(grid_holes)->Arg(10)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void separate_holes(benchmark::State& state) { run_plate(state, "separate_holes"); }
BENCHMARK(separate_holes)->Arg(30)->Arg(150)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);


// The hole grids. The row spacing is the parameter dx, which both layouts
// name, so that an edit changes every copy or every hole.
struct Grid {
  int columns = 0, rows = 0;
  bool separate = false;
};

Grid grid_of(int n, bool separate) {
  if (n <= 24) return {6, 4, separate};
  if (n <= 48) return {8, 6, separate};
  return {12, 8, separate};
}

part::PartDocument grid_document(const Grid& g, double dx) {
  const auto hole = [](const std::string& id, const std::string& u, const std::string& v) {
    return R"({"id":")" + id + R"(","type":"hole","plane":{"base":"XY","offset":10},"points":[[")" + u + R"(",")" +
           v + R"("]],"diameter":4,"through":true})";
  };
  std::string features;
  if (!g.separate) {
    features = hole("h", "10", "10") + R"(,{"id":"row","type":"linear_pattern","features":["h"],"direction":[1,0,0],"count":)" +
               std::to_string(g.columns) + R"(,"spacing":"dx"},{"id":"grid","type":"linear_pattern","features":["row"],"direction":[0,1,0],"count":)" +
               std::to_string(g.rows) + R"(,"spacing":"dy"})";
  } else {
    for (int j = 0; j < g.rows; ++j)
      for (int i = 0; i < g.columns; ++i)
        features += (features.empty() ? "" : ",") + hole("h" + std::to_string(j * g.columns + i),
                                                          "10 + " + std::to_string(i) + " * dx",
                                                          "10 + " + std::to_string(j) + " * dy");
  }
  const std::string text = R"({"schema":"vantorel.part/1","name":"grid","parameters":[{"name":"dx","value":)" +
                           number(dx) + R"(},{"name":"dy","value":10}],"features":[{"id":"plate","type":"box","size":[200,100,10],"corner":[0,0,0]},)" +
                           features + "]}";
  return part::read_part_document(vantorel::base::json::parse(text).value()).value();
}

const vantorel::kernel::api::Kernel& grid_kernel() {
  static const auto kernel = vantorel::kernel::adapter::make_kernel();
  return *kernel;
}

// The first report that is no success, or nothing.
std::string refused_feature(const regen::RegenResult& r) {
  for (const regen::FeatureReport& f : r.features)
    if (f.status != regen::FeatureStatus::kOk) return "feature " + f.id + ": " + f.message.value_or("");
  return {};
}

// An edit row's peak is what the edit adds while the opened part is held.
int print_grid_peak(std::string_view kind, int n) {
  const tbb::global_control one_thread(tbb::global_control::max_allowed_parallelism, 1);
  const Grid g = grid_of(n, kind.find("features") != std::string_view::npos);
  const auto& ops = *grid_kernel().operations();
  double before = vantorel::bench::status_megabytes("VmRSS");
  const regen::RegenResult opened = regen::regenerate_part(ops, grid_document(g, 15), {}, regen::PartFiles{});
  if (kind.find("edit") == std::string_view::npos) {
    std::printf("%.3f\n", vantorel::bench::status_megabytes("VmHWM") - before);
    return refused_feature(opened).empty() ? 0 : 1;
  }
  before = vantorel::bench::resident_megabytes_reset();
  const regen::RegenResult edited =
      regen::regenerate_part(ops, grid_document(g, 15.5), {opened.regen_cache}, regen::PartFiles{});
  std::printf("%.3f\n", vantorel::bench::status_megabytes("VmHWM") - before);
  return refused_feature(edited).empty() ? 0 : 1;
}

void run_grid(benchmark::State& state, std::string_view kind, bool separate, bool edit) {
  const tbb::global_control one_thread(tbb::global_control::max_allowed_parallelism, 1);
  const int n = static_cast<int>(state.range(0));
  const Grid g = grid_of(n, separate);
  const auto& ops = *grid_kernel().operations();
  // An edit row times the edit alone: dx goes to 15.5 and back, each
  // regeneration reusing the one before it.
  regen::RegenResult r;
  if (edit) r = regen::regenerate_part(ops, grid_document(g, 15), {}, regen::PartFiles{});
  double dx = 15;
  for (auto _ : state) {
    if (edit) {
      dx = dx == 15 ? 15.5 : 15;
      r = regen::regenerate_part(ops, grid_document(g, dx), {r.regen_cache}, regen::PartFiles{});
    } else {
      r = regen::regenerate_part(ops, grid_document(g, dx), {}, regen::PartFiles{});
    }
    if (const std::string error = refused_feature(r); !error.empty()) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
  const double expected = 200.0 * 100 * 10 - g.columns * g.rows * std::numbers::pi * 4 * 10;
  const double volume = r.bodies.at(0).volume.value_or(std::nan(""));
  state.counters["volume_error"] = std::abs(volume - expected) / expected;
  state.counters["peak_mb"] = added_peak_mb(kind, n);
}

void grid_pattern_open(benchmark::State& state) { run_grid(state, "grid_pattern_open", false, false); }
BENCHMARK(grid_pattern_open)->Arg(24)->Arg(48)->Arg(96)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void grid_pattern_edit(benchmark::State& state) { run_grid(state, "grid_pattern_edit", false, true); }
BENCHMARK(grid_pattern_edit)->Arg(24)->Arg(48)->Arg(96)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void grid_features_open(benchmark::State& state) { run_grid(state, "grid_features_open", true, false); }
BENCHMARK(grid_features_open)->Arg(24)->Arg(48)->Arg(96)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void grid_features_edit(benchmark::State& state) { run_grid(state, "grid_features_edit", true, true); }
BENCHMARK(grid_features_edit)->Arg(24)->Arg(48)->Arg(96)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// n M6 countersunk through holes 15 mm apart (10 a row) in a 5 mm
// plate, one hole feature, regenerated with the countersinks' turned tools
// in quarters (numbering 1, as a part naming faces by id keeps them) or
// with whole flat sides (2). Counter: volume, alike for both numberings.
void countersunk(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int columns = n < 10 ? n : 10, rows = (n + 9) / 10;
  std::string points;
  for (int i = 0; i < n; ++i)
    points += (i > 0 ? ",[" : "[") + std::to_string(7 + 15 * (i % 10)) + "," +
              std::to_string(7 + 15 * (i / 10)) + "]";
  const std::string text =
      R"({"schema":"vantorel.part/1","name":"holes","faceNumbering":)" +
      std::to_string(state.range(1)) + R"(,"features":[{"id":"plate","type":"box","size":[)" +
      std::to_string(15 * columns) + "," + std::to_string(15 * rows) +
      R"(,5],"corner":[0,0,0]},{"id":"h","type":"hole","plane":{"base":"XY","offset":5},"points":[)" +
      points + R"(],"kind":"countersink","size":"M6","through":true}]})";
  const part::PartDocument document =
      part::read_part_document(vantorel::base::json::parse(text).value()).value();
  const std::optional<double> timed = time_regeneration(state, document);
  if (!timed) return;
  const double volume = *timed;
  state.counters["volume"] = volume;
}
BENCHMARK(countersunk)
    ->ArgsProduct({{10}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string_view(argv[1]) == "--added-peak")
    return std::string_view(argv[2]).starts_with("grid_") ? print_grid_peak(argv[2], std::atoi(argv[3]))
                                                          : print_added_peak(argv[2], std::atoi(argv[3]));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
