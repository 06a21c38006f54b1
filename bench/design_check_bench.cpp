// The design check's report builder on generated bodies: a 100 × 100 × 4
// plate with a grid of through holes, tessellated to about 50k, 127k and
// 500k triangles, checked for cnc and print_fdm, with the wall passes on 1,
// 4 and 16 workers. Names read design_check/<process>/<triangles>/workers:n,
// so that --benchmark_filter=/50k/ runs the small plate alone.
// Counters: triangles of the body, samples/s (triangles and vertices the
// check went over per second of wall time).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/check/design/report.hpp"
#include "kernel/adapter/kernel_object.hpp"

namespace {

namespace check = vantorel::core::check;
namespace api = vantorel::kernel::api;

struct PlateSize {
  const char* name;
  int holes_per_side;  // holes of radius min(3, 30 / n) on an n × n grid
  double tolerance;    // the tessellation tolerance that gives the size
};
constexpr PlateSize kSizes[] = {{"50k", 4, 0.027}, {"127k", 4, 0.01}, {"500k", 8, 0.01}};

const api::KernelOperations& ops() {
  static const auto kernel = vantorel::kernel::adapter::make_kernel();
  return *kernel->operations();
}

check::ReportBody plate_body(const PlateSize& size) {
  const int n = size.holes_per_side;
  std::vector<api::ShapeHandle> tools;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      tools.push_back(*ops().cylinder({(100.0 / n) * (i + 0.5), (100.0 / n) * (j + 0.5), -1}, {0, 0, 1},
                                      std::min(3.0, 30.0 / n), 6));
  // One cut by all the holes at once: cutting them one by one costs more
  // than everything measured here.
  const auto holes = ops().merge_bodies(tools);
  const auto body = holes ? ops().boolean(*ops().box({0, 0, 0}, {100, 100, 4}), *holes, api::BooleanKind::Cut) : holes;
  if (!body) {
    std::fprintf(stderr, "plate %s not built: %s\n", size.name, body.error().message.c_str());
    std::abort();
  }
  check::ReportBody rb;
  rb.body.body_id = "b1";
  rb.body.volume = 1.0;
  rb.body.mesh = *ops().tessellation(*body, size.tolerance);
  rb.body.measurement = std::make_shared<const api::BodyMeasurement>(*ops().measurement(*body));
  return rb;
}

// Plates are built on first use, so that a filtered run builds only its own.
const std::vector<check::ReportBody>& plate(std::size_t size) {
  static std::vector<std::unique_ptr<const std::vector<check::ReportBody>>> built(std::size(kSizes));
  if (!built[size]) built[size] = std::make_unique<const std::vector<check::ReportBody>>(1, plate_body(kSizes[size]));
  return *built[size];
}

void design_check(benchmark::State& state, std::size_t size, check::ProcessKind process) {
  const auto& bodies = plate(size);
  check::CheckRequest request;
  request.process = process;
  const auto workers = static_cast<unsigned>(state.range(0));
  for (auto _ : state) {
    auto report = check::build_check_report("m", 1, bodies, request, workers);
    benchmark::DoNotOptimize(report);
  }
  const auto& mesh = bodies[0].body.mesh;
  state.counters["triangles"] = static_cast<double>(mesh.indices.size() / 3);
  state.counters["samples/s"] = benchmark::Counter(static_cast<double>(mesh.indices.size() / 3 + mesh.positions.size() / 3),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

int main(int argc, char** argv) {
  const std::pair<const char*, check::ProcessKind> processes[] = {{"cnc", check::ProcessKind::kCnc},
                                                                  {"print_fdm", check::ProcessKind::kPrintFdm}};
  for (std::size_t size = 0; size < std::size(kSizes); ++size) {
    for (const auto& [word, process] : processes) {
      const std::string name = std::string("design_check/") + word + "/" + kSizes[size].name;
      benchmark::RegisterBenchmark(name.c_str(), design_check, size, process)
          ->ArgName("workers")
          ->Arg(1)
          ->Arg(4)
          ->Arg(16)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
