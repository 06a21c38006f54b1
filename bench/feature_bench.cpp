// Speed of evaluating feature fields and resolving parameters:
//   expr_10k    10,000 field expressions of a part (sums, products, calls
//               over 50 parameters), each parsed and evaluated as a field
//               is at regeneration; the counter time_per_field;
//   params_10k  resolving 10,000 parameters: a chain of 5,000 (each naming
//               the next, so the walk goes 5,000 deep) and 5,000 that name
//               two earlier ones; the counter time_per_param.
//   plate_holes/<n>/<batched>
//               a 5 mm strip 10 mm wide per hole with n Ø6.6 through holes
//               on the 10 mm grid, regenerated: one hole feature with n
//               points (1) against n features of one point (0), which
//               the regeneration cuts together too; counters booleans
//               and batch calls the kernel ran, and the volume error
//               against the plate less n cylinders. (A cut costs about
//               half a second in the kernel today, so 500 holes would
//               take minutes per run.)
//   fillet_chain_1k
//               a part of a 1,000-entity sketch (a regular 500-gon of
//               circumradius 250 grown by 2: 500 lines and 500 arcs), its
//               extrude 8 high and a fillet of r = 1 on every edge at the
//               top, regenerated; the fillet's note as label and the volume
//               error against the closed form.
//   coil_through_block
//               the 10 mm block at the origin united with a coil: a circle
//               of radius 2 at (8.5, 5) sketched on XY, swept along a helix
//               about Z of radius 9.875, pitch 5, two turns (the solid
//               feature fuzz loop's input of seed 5150042), regenerated;
//               counters seconds, refused (1 when the sweep's merge was
//               refused), the body's volume, and added_peak_mb, the peak
//               resident memory the regeneration added.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <string>
#include <vector>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string_view>
#include <cstdio>
#include <utility>
#include <cmath>
#include <numbers>

#include "bench/bench_support.hpp"
#include "base/json/json.hpp"
#include "core/part/expr/parameters.hpp"
#include "core/part/part_document.hpp"
#include "core/regen/driver/regenerate_part.hpp"
#include "kernel/adapter/kernel_object.hpp"
#include "kernel/api/forwarding_operations.hpp"

namespace {

namespace part = vantorel::core::part;

std::vector<part::Parameter> field_parameters() {
  std::vector<part::Parameter> out;
  for (int i = 0; i < 50; ++i) {
    part::Parameter p;
    p.name = "w" + std::to_string(i);
    p.value = 1.5 + i;
    out.push_back(p);
  }
  return out;
}

std::vector<part::Expr> fields() {
  const char* const kShapes[] = {
      "w%a / 2 + 3", "w%a * w%b - 1.25", "atan2(w%a, w%b)", "sqrt(w%a^2 + w%b^2)",
      "max(w%a, w%b, 10) * cos(30)", "-(w%a + w%b) / 4", "round(w%a / 3) * 3", "12.5",
  };
  std::vector<part::Expr> out;
  for (int i = 0; i < 10000; ++i) {
    std::string shape = kShapes[i % 8];
    std::string text;
    for (std::size_t k = 0; k < shape.size(); ++k) {
      if (shape[k] == '%') {
        text += std::to_string((shape[k + 1] == 'a' ? i * 7 : i * 13 + 5) % 50);
        ++k;
      } else {
        text += shape[k];
      }
    }
    out.emplace_back(i % 16 == 15 ? part::Expr(2.5) : part::Expr(text));
  }
  return out;
}

void expr_10k(benchmark::State& state) {
  const part::ParameterScope scope = part::resolve_parameters(field_parameters());
  const std::vector<part::Expr> exprs = fields();
  double sum = 0.0;
  for (auto _ : state) {
    for (const part::Expr& e : exprs) {
      auto v = part::evaluate_feature_expr(scope, e, "distance");
      if (v) sum += v.value();
    }
  }
  benchmark::DoNotOptimize(sum);
  // Seconds per field, printed with its prefix ("250n" is 250 ns).
  state.counters["time_per_field"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(exprs.size()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(expr_10k)->Unit(benchmark::kMillisecond);

std::vector<part::Parameter> chain_and_fan() {
  std::vector<part::Parameter> out;
  for (int i = 0; i < 5000; ++i) {
    part::Parameter p;
    p.name = "c" + std::to_string(i);
    if (i + 1 < 5000) {
      p.value = "c" + std::to_string(i + 1) + " + 1";
    } else {
      p.value = 0;
    }
    out.push_back(p);
  }
  for (int i = 0; i < 5000; ++i) {
    part::Parameter p;
    p.name = "f" + std::to_string(i);
    p.value = "c" + std::to_string(i) + " * 2 + c" + std::to_string((i * 31) % 5000) + " / 3";
    out.push_back(p);
  }
  return out;
}

void params_10k(benchmark::State& state) {
  const std::vector<part::Parameter> parameters = chain_and_fan();
  std::size_t resolved = 0;
  for (auto _ : state) {
    const part::ParameterScope scope = part::resolve_parameters(parameters);
    resolved += scope.values.size();
  }
  benchmark::DoNotOptimize(resolved);
  state.counters["time_per_param"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(parameters.size()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(params_10k)->Unit(benchmark::kMillisecond);

namespace api = vantorel::kernel::api;
namespace regen = vantorel::core::regen;

// The real kernel, counting booleans and batch calls.
struct CountingKernel : api::ForwardingOperations {
  explicit CountingKernel(const api::KernelOperations& inner) : api::ForwardingOperations(inner) {}
  api::KernelResult<api::ShapeHandle> boolean(const api::ShapeHandle& a, const api::ShapeHandle& b,
                                              api::BooleanKind kind) const override {
    ++booleans;
    return ForwardingOperations::boolean(a, b, kind);
  }
  api::KernelResult<api::BodyGroups> batch(api::ShapeList bodies) const override {
    ++batches;
    return ForwardingOperations::batch(bodies);
  }
  mutable std::atomic<long> booleans{0}, batches{0};
};

part::PartDocument holes_document(int n, bool batched) {
  const int columns = n < 25 ? n : 25, rows = (n + 24) / 25;
  std::string features = R"({"id":"plate","type":"box","size":[)" + std::to_string(10 * columns) + "," +
                         std::to_string(10 * rows) + R"(,5],"corner":[0,0,0]})";
  std::string points;
  for (int i = 0; i < n; ++i) {
    const std::string p = "[" + std::to_string(5 + 10 * (i % 25)) + "," + std::to_string(5 + 10 * (i / 25)) + "]";
    if (batched) {
      points += (i > 0 ? "," : "") + p;
    } else {
      features += R"(,{"id":"h)" + std::to_string(i) + R"(","type":"hole","plane":{"base":"XY","offset":5},"points":[)" + p +
                  R"(],"diameter":6.6,"through":true})";
    }
  }
  if (batched)
    features += R"(,{"id":"h","type":"hole","plane":{"base":"XY","offset":5},"points":[)" + points +
                R"(],"diameter":6.6,"through":true})";
  const std::string text = R"({"schema":"vantorel.part/1","name":"holes","features":[)" + features + "]}";
  return part::read_part_document(vantorel::base::json::parse(text).value()).value();
}

void plate_holes(benchmark::State& state) {
  static const auto kernel = vantorel::kernel::adapter::make_kernel();
  const int n = static_cast<int>(state.range(0));
  const part::PartDocument document = holes_document(n, state.range(1) != 0);
  CountingKernel ops(*kernel->operations());
  double volume = 0;
  for (auto _ : state) {
    const regen::RegenResult r = regen::regenerate_part(ops, document, {}, regen::PartFiles{});
    for (const regen::FeatureReport& f : r.features) {
      if (f.status != regen::FeatureStatus::kOk) {
        state.SkipWithError(("feature " + f.id + ": " + f.message.value_or("")).c_str());
        return;
      }
    }
    volume = r.bodies.at(0).volume.value_or(std::nan(""));
  }
  const int columns = n < 25 ? n : 25, rows = (n + 24) / 25;
  const double expected = 10.0 * columns * 10.0 * rows * 5.0 - n * std::numbers::pi * 3.3 * 3.3 * 5.0;
  const double iterations = static_cast<double>(state.iterations());
  state.counters["booleans"] = static_cast<double>(ops.booleans.load()) / iterations;
  state.counters["batches"] = static_cast<double>(ops.batches.load()) / iterations;
  state.counters["volume_error"] = std::abs(volume - expected) / expected;
}
BENCHMARK(plate_holes)->ArgsProduct({{8, 25}, {1, 0}})->ArgNames({"holes", "batched"})->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int kChainSides = 500;
constexpr double kChainCircumradius = 250, kChainGrowth = 2, kChainHeight = 8, kChainRadius = 1;

std::string coordinate(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

std::string pair_text(double x, double y) { return "[" + coordinate(x) + "," + coordinate(y) + "]"; }

part::PartDocument chain_document() {
  const double pi = std::numbers::pi, q = kChainGrowth;
  const auto corner = [&](int k) {
    const double a = 2 * pi * (k % kChainSides) / kChainSides;
    return std::pair{kChainCircumradius * std::cos(a), kChainCircumradius * std::sin(a)};
  };
  const auto normal = [&](int k) {  // outward normal of side k (corner k to corner k + 1)
    const double m = 2 * pi * (k + 0.5) / kChainSides;
    return std::pair{std::cos(m), std::sin(m)};
  };
  std::string entities;
  for (int k = 0; k < kChainSides; ++k) {
    const auto [ax, ay] = corner(k);
    const auto [bx, by] = corner(k + 1);
    const auto [nx, ny] = normal(k);
    const auto [mx, my] = normal(k + 1);
    if (k > 0) entities += ",";
    entities += R"({"type":"line","id":"l)" + std::to_string(k) + R"(","start":)" + pair_text(ax + q * nx, ay + q * ny) +
                R"(,"end":)" + pair_text(bx + q * nx, by + q * ny) + "},";
    entities += R"({"type":"arc","id":"a)" + std::to_string(k) + R"(","center":)" + pair_text(bx, by) + R"(,"start":)" +
                pair_text(bx + q * nx, by + q * ny) + R"(,"end":)" + pair_text(bx + q * mx, by + q * my) + "}";
  }
  const std::string text =
      R"({"schema":"vantorel.part/1","name":"chain","features":[{"id":"s1","type":"sketch","plane":{"base":"XY"},"entities":[)" +
      entities + R"(]},{"id":"e1","type":"extrude","sketch":"s1","distance":)" + coordinate(kChainHeight) +
      R"(},{"id":"f1","type":"fillet","edges":{"plane":"max_z"},"radius":)" + coordinate(kChainRadius) + "}]}";
  return part::read_part_document(vantorel::base::json::parse(text).value()).value();
}

void fillet_chain_1k(benchmark::State& state) {
  static const auto kernel = vantorel::kernel::adapter::make_kernel();
  const part::PartDocument document = chain_document();
  double volume = 0;
  std::string note;
  for (auto _ : state) {
    const regen::RegenResult r = regen::regenerate_part(*kernel->operations(), document, {}, regen::PartFiles{});
    for (const regen::FeatureReport& f : r.features) {
      if (f.status != regen::FeatureStatus::kOk) {
        state.SkipWithError(("feature " + f.id + ": " + f.message.value_or("")).c_str());
        return;
      }
    }
    volume = r.bodies.at(0).volume.value_or(std::nan(""));
    note = r.features.back().message.value_or("");
  }
  // The rounded polygon's area, less the fillet's cut: its sliver swept along
  // the top outline, whose centroid path is shorter by 2π·c·r.
  const double pi = std::numbers::pi, n = kChainSides, big = kChainCircumradius, q = kChainGrowth, r = kChainRadius;
  const double side = 2 * big * std::sin(pi / n);
  const double area = n / 2 * big * big * std::sin(2 * pi / n) + n * side * q + pi * q * q;
  const double centroid = (10 - 3 * pi) / (12 - 3 * pi);
  const double removed = (1 - pi / 4) * r * r * (n * side + 2 * pi * q - 2 * pi * centroid * r);
  const double expected = area * kChainHeight - removed;
  state.counters["volume_error"] = std::abs(volume - expected) / expected;
  state.SetLabel(note.substr(0, note.find(':')));  // "filleted 1000 edge(s)", without the edge list
}
BENCHMARK(fillet_chain_1k)->Unit(benchmark::kMillisecond)->UseRealTime();

void coil_through_block(benchmark::State& state) {
  static const auto kernel = vantorel::kernel::adapter::make_kernel();
  const std::string text =
      R"({"schema":"vantorel.part/1","name":"coil","features":[)"
      R"({"id":"block","type":"box","size":[10,10,10],"corner":[0,0,0]},)"
      R"({"id":"s0","type":"sketch","plane":{"base":"XY"},"entities":[{"type":"circle","id":"c","center":[8.5,5],"radius":2}]},)"
      R"({"id":"coil","type":"sweep","sketch":"s0","path":{"helix":{"radius":9.875,"pitch":5,"turns":2}},"operation":"add","target":"b0"}]})";
  const part::PartDocument document = part::read_part_document(vantorel::base::json::parse(text).value()).value();
  double seconds = 0, volume = 0, refused = 0, added_mb = 0;
  for (auto _ : state) {
    const double before = vantorel::bench::resident_megabytes_reset();
    const auto start = std::chrono::steady_clock::now();
    const regen::RegenResult r = regen::regenerate_part(*kernel->operations(), document, {}, regen::PartFiles{});
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    added_mb = vantorel::bench::status_megabytes("VmHWM") - before;
    refused = r.features.back().status == regen::FeatureStatus::kOk ? 0.0 : 1.0;
    volume = r.bodies.empty() ? std::nan("") : r.bodies.at(0).volume.value_or(std::nan(""));
  }
  state.counters["seconds"] = seconds;
  state.counters["refused"] = refused;
  state.counters["volume"] = volume;
  state.counters["added_peak_mb"] = added_mb;
}
BENCHMARK(coil_through_block)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
