// Cost of turning a control spline with many knots into its Bézier chain:
//   bspline/N   a clamped cubic of N knots (N − 4 control points on a wave,
//               as a DXF SPLINE brings them), N = 10,000, 40,000, 160,000;
//               aim 4× the knots in at most 8× the time.
// Counters: segments.
#include <benchmark/benchmark.h>

#include <cmath>
#include <variant>
#include <vector>

#include "core/sketch/curves/spline.hpp"

namespace {

namespace sk = vantorel::core::sketch;

void BM_bspline(benchmark::State& state) {
  const std::size_t knots = static_cast<std::size_t>(state.range(0));
  const std::size_t degree = 3;
  const std::size_t n = knots - degree - 1;
  std::vector<sk::HomogeneousPoint> points;
  for (std::size_t i = 0; i < n; ++i) points.push_back({static_cast<double>(i), std::sin(0.1 * static_cast<double>(i)), 1.0});
  const std::vector<double> vector = sk::spline_knot_vector(n, degree, false);
  std::size_t segments = 0;
  for (auto _ : state) {
    auto curve = sk::bspline_from_control_points(degree, points, vector);
    benchmark::DoNotOptimize(curve);
    if (curve) segments = std::get<sk::Curve2d::Bezier>(curve->kind).segments.size();
  }
  state.counters["segments"] = static_cast<double>(segments);
}
BENCHMARK(BM_bspline)->Arg(10000)->Arg(40000)->Arg(160000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
