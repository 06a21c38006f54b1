// The design check's report builder on generated bodies: a finely
// tessellated plate with a grid of through holes, checked for cnc and
// print_fdm, with the wall passes on 1 to 16 workers.
#include <benchmark/benchmark.h>

#include <memory>

#include "core/check/design/report.hpp"
#include "kernel/adapter/kernel_object.hpp"

namespace {

namespace check = vantorel::core::check;
namespace api = vantorel::kernel::api;

check::ReportBody plate_body(double tolerance) {
  static const auto kernel = vantorel::kernel::adapter::make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  api::ShapeHandle body = *ops.box({0, 0, 0}, {100, 100, 4});
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      body = *ops.boolean(body, *ops.cylinder({12.5 + 25.0 * i, 12.5 + 25.0 * j, -1}, {0, 0, 1}, 3, 6),
                          api::BooleanKind::Cut);
  check::ReportBody rb;
  rb.body.body_id = "b1";
  rb.body.volume = 1.0;
  rb.body.mesh = *ops.tessellation(body, tolerance);
  rb.body.measurement = std::make_shared<const api::BodyMeasurement>(*ops.measurement(body));
  return rb;
}

void BM_DesignCheck(benchmark::State& state) {
  static const std::vector<check::ReportBody> coarse = {plate_body(0.01)};
  static const std::vector<check::ReportBody> fine = {plate_body(0.003)};
  const auto& bodies = state.range(0) == 0 ? coarse : fine;
  check::CheckRequest request;
  request.process = state.range(1) == 0 ? check::ProcessKind::kCnc : check::ProcessKind::kPrintFdm;
  const auto workers = static_cast<unsigned>(state.range(2));
  for (auto _ : state) {
    auto report = check::build_check_report("m", 1, bodies, request, workers);
    benchmark::DoNotOptimize(report);
  }
  state.counters["triangles"] = static_cast<double>(bodies[0].body.mesh.indices.size() / 3);
  state.counters["samples/s"] = benchmark::Counter(
      static_cast<double>(bodies[0].body.mesh.indices.size() / 3 + bodies[0].body.mesh.positions.size() / 3),
      benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DesignCheck)
    ->ArgsProduct({{0, 1}, {0, 1}, {1, 4, 16}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
