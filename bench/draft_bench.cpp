// Draft of the 20 side walls of a 20-sided prism by 5°, with the body's
// neutral plane at its base. Counters: faces of the result, whether it
// passes the validity check (1 valid, 0 not) and its volume error against
// the frustum of the drafted polygon, measured once outside the loop.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <numeric>
#include <vector>

#include "kernel/adapter/bodies/face_wire_check.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/planar_faces.hpp"
#include "kernel/adapter/bodies/profile_edges.hpp"
#include "kernel/adapter/bodies/solid_validity.hpp"
#include "kernel/adapter/modeling/draft.hpp"
#include "kernel/adapter/modeling/extrude.hpp"

namespace {

namespace adapter = vantorel::kernel::adapter;
namespace topology = vantorel::kernel::topology;
using vantorel::kernel::core::Point3;

constexpr int kSides = 20;
constexpr double kRadius = 10.0;
constexpr double kHeight = 4.0;
constexpr double kAngle = 5.0;

adapter::ShapeHandle prism() {
  std::vector<topology::Vertex> v;
  for (int k = 0; k < kSides; ++k) {
    const double a = 2 * std::numbers::pi * k / kSides;
    v.emplace_back(Point3(kRadius * std::cos(a), kRadius * std::sin(a), 0));
  }
  topology::Wire wire;
  for (int k = 0; k < kSides; ++k) wire.push_back(adapter::line_edge(v[k], v[(k + 1) % kSides]));
  const adapter::ShapeHandle profile =
      adapter::make_face_handle(adapter::planar_face_from_wires({wire}).value());
  return adapter::extrude_operation(profile, {0, 0, kHeight}).value();
}

// The side faces: every face whose normal is horizontal.
std::vector<std::uint32_t> side_faces(const adapter::ShapeHandle& body) {
  std::vector<std::uint32_t> ids;
  const auto& faces = adapter::solid_from_shape(body).value()->boundaries()[0].faces;
  for (std::uint32_t i = 0; i < faces.size(); ++i) {
    const auto n = adapter::planar_face_normal(faces[i]);
    if (n && std::abs(n->z) < 1e-9) ids.push_back(i);
  }
  return ids;
}

// A regular polygon's area from its inradius.
double polygon_area(double inradius) {
  return kSides * inradius * inradius * std::tan(std::numbers::pi / kSides);
}

void BM_DraftPrismWalls(benchmark::State& state) {
  const adapter::ShapeHandle body = prism();
  const std::vector<std::uint32_t> ids = side_faces(body);
  const vantorel::kernel::api::NeutralPlane neutral{{0, 0, 0}, {0, 0, 1}};
  for (auto _ : state)
    benchmark::DoNotOptimize(adapter::draft_operation(body, ids, {0, 0, 1}, neutral, kAngle));
  auto drafted = adapter::draft_operation(body, ids, {0, 0, 1}, neutral, kAngle);
  if (!drafted.has_value()) {
    state.SkipWithError(drafted.error().message.c_str());
    return;
  }
  const topology::Solid& solid = *adapter::solid_from_shape(drafted.value()).value();
  const double inradius = kRadius * std::cos(std::numbers::pi / kSides);
  const double a0 = polygon_area(inradius);
  const double a1 = polygon_area(inradius - kHeight * std::tan(kAngle * std::numbers::pi / 180));
  const double expected = kHeight * (a0 + a1 + std::sqrt(a0 * a1)) / 3.0;
  state.counters["drafted"] = static_cast<double>(ids.size());
  state.counters["faces"] = static_cast<double>(solid.boundaries()[0].faces.size());
  state.counters["valid"] = adapter::validity_check(solid, adapter::check_face_wires).valid ? 1 : 0;
  state.counters["volume_error"] =
      std::abs(adapter::solid_signed_volume(solid.boundaries(), 0.01) - expected);
}
BENCHMARK(BM_DraftPrismWalls)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
