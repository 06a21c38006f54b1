// Speed of resolving face selectors with near points on a large body:
//   face_selector_10k         a body of 10,000 planar faces (a 100 × 100
//                             grid of unit squares) and 100 near points,
//                             each measured by the selector's own boundary
//                             and plane distances; the counter
//                             time_per_near_point;
//   face_selector_10k_source  the same with a distance source that answers
//                             every face at once, as a kernel does.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "core/regen/selectors/face_selector.hpp"

namespace {

namespace api = vantorel::kernel::api;
namespace part = vantorel::core::part;
namespace regen = vantorel::core::regen;
using vantorel::kernel::core::Point3;

constexpr int kGrid = 100;
constexpr int kNearPoints = 100;

std::vector<api::ListedFace> grid_faces() {
  std::vector<api::ListedFace> faces;
  for (int i = 0; i < kGrid; ++i)
    for (int j = 0; j < kGrid; ++j) {
      api::ListedFace f;
      f.index = static_cast<std::uint32_t>(faces.size());
      f.planar = true;
      f.normal = vantorel::kernel::core::Vector3{0, 0, 1};
      f.origin = Point3(i, j, 0);
      f.loops = {{{double(i), double(j), 0}, {i + 1.0, double(j), 0}, {i + 1.0, j + 1.0, 0}, {double(i), j + 1.0, 0}}};
      faces.push_back(std::move(f));
    }
  return faces;
}

part::FaceSelector near_selector() {
  part::FaceSelector s;
  s.near.emplace();
  for (int k = 0; k < kNearPoints; ++k)
    s.near->push_back({0.37 * k + 0.5, std::fmod(7.3 * k, 99.0) + 0.5, 1.0});
  return s;
}

void run(benchmark::State& state, const regen::FaceDistanceSource& source) {
  const auto faces = grid_faces();
  const auto selector = near_selector();
  api::BoundingBox box;
  box.min = {0, 0, 0};
  box.max = {kGrid, kGrid, 0};
  const part::ParameterScope scope;
  for (auto _ : state) {
    auto picked = regen::resolve_face_selector(selector, faces, std::nullopt, source, box, scope);
    benchmark::DoNotOptimize(picked);
  }
  state.counters["time_per_near_point"] =
      benchmark::Counter(double(state.iterations()) * kNearPoints, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void face_selector_10k(benchmark::State& state) { run(state, {}); }
BENCHMARK(face_selector_10k)->Unit(benchmark::kMillisecond);

void face_selector_10k_source(benchmark::State& state) {
  const auto faces = grid_faces();
  const regen::FaceDistanceSource source = [&faces](const Point3& p) {
    std::vector<double> d(faces.size());
    for (std::size_t i = 0; i < faces.size(); ++i) d[i] = vantorel::kernel::core::distance(*faces[i].origin, p);
    return std::optional<std::vector<double>>(std::move(d));
  };
  run(state, source);
}
BENCHMARK(face_selector_10k_source)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
