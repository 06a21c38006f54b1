// The direct edits and face queries on a large body: a 100 × 80 × 10 block
// drilled by 500 round through-holes, each wall two half-cylinder faces
// (1,006 faces). Measured: its display mesh at 0.05 mm on 1 thread up to all
// of them, face classification and face distances with a cold and a warm
// face-triangle cache, and the offset of every hole wall by 0.1 with the
// volume error against the exact volume and the validity of the result,
// and the deletion of 100 walls (50 holes filled) with the same report (the
// input block reports the same as a reference).
#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/result.hpp"
#include "kernel/adapter/bodies/display_tessellation.hpp"
#include "kernel/adapter/bodies/face_triangles.hpp"
#include "kernel/adapter/bodies/face_wire_check.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/solid_validity.hpp"
#include "kernel/adapter/edits/delete_faces.hpp"
#include "kernel/adapter/edits/edit_faces.hpp"
#include "kernel/adapter/edits/face_classification.hpp"
#include "kernel/adapter/queries/face_distances.hpp"
#include "kernel/adapter/queries/mass_properties.hpp"
#include "kernel/topology/topology.hpp"

namespace {

using namespace vantorel::kernel;
namespace base = vantorel::base;
using core::Point3;
using core::Vector4;
using topology::Edge;
using topology::Face;
using topology::Vertex;
using topology::Wire;

constexpr int kHolesX = 25;
constexpr int kHolesY = 20;
constexpr double kLength = 100.0, kWidth = 80.0, kHeight = 10.0;
constexpr double kRadius = 1.0;
constexpr double kSpacing = 4.0;
constexpr std::uint32_t kFirstWall = 6;  // top, bottom and four sides come first
constexpr double kPi = std::numbers::pi;

geometry::Curve line(const Vertex& a, const Vertex& b) {
  return geometry::Curve(geometry::Line<Point3>{a.point(), b.point()});
}

// Half circle of radius r about (cx, cy, z) from angle a to a + π, rational
// quadratic in two quarters.
geometry::Curve half_circle(double cx, double cy, double z, double a) {
  const double w = std::sqrt(0.5);
  std::vector<Vector4> cps;
  for (int i = 0; i < 5; ++i) {
    const double angle = a + i * kPi / 4.0;
    const double radius = i % 2 == 1 ? kRadius / w : kRadius;
    const double weight = i % 2 == 1 ? w : 1.0;
    cps.emplace_back((cx + radius * std::cos(angle)) * weight, (cy + radius * std::sin(angle)) * weight,
                     z * weight, weight);
  }
  return geometry::NurbsCurve<Vector4>(geometry::KnotVec::from_vec({0, 0, 0, 0.5, 0.5, 1, 1, 1}),
                                       std::move(cps));
}

// A planar face on the loop's first corners: the normal follows the loop's
// turning, so a loop running counter-clockwise seen from outside faces out.
Face planar_face(std::vector<Wire> wires) {
  const Wire& outer = wires.front();
  const geometry::Plane plane{outer.at(0).front().point(), outer.at(1).front().point(),
                              outer.at(outer.size() - 1).front().point()};
  return Face::try_new(std::move(wires), geometry::Surface(plane)).value();
}

struct Hole {
  Wire top;     // clockwise seen from above
  Wire bottom;  // clockwise seen from below
  Face walls[2];
};

Hole drill(double cx, double cy) {
  const Vertex b0(Point3(cx + kRadius, cy, 0)), b1(Point3(cx - kRadius, cy, 0));
  const Vertex t0(Point3(cx + kRadius, cy, kHeight)), t1(Point3(cx - kRadius, cy, kHeight));
  const Edge a0(b0, b1, half_circle(cx, cy, 0, 0)), a1(b1, b0, half_circle(cx, cy, 0, kPi));
  const Edge u0(t0, t1, half_circle(cx, cy, kHeight, 0)), u1(t1, t0, half_circle(cx, cy, kHeight, kPi));
  const Edge s0(b0, t0, line(b0, t0)), s1(b1, t1, line(b1, t1));
  // The revolved line runs upward, so its normal points at the axis: out of
  // the block's material.
  const topology::Shared<geometry::Surface> wall(geometry::Surface(geometry::RevolutedCurve{
      geometry::RevolutionSurface{line(b0, t0),
                                  geometry::Revolution{Point3(cx, cy, 0), core::Vector3(0, 0, 1)}}}));
  return Hole{Wire{u1.inverse(), u0.inverse()},
              Wire{a0, a1},
              {Face::try_new({Wire{s0, u0, s1.inverse(), a0.inverse()}}, wall).value(),
               Face::try_new({Wire{a1.inverse(), s1, u1, s0.inverse()}}, wall).value()}};
}

topology::Solid drilled_block() {
  std::vector<Vertex> c;  // corner (i, j, k) is c[i + 2j + 4k]
  for (int k = 0; k < 2; ++k)
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 2; ++i) c.emplace_back(Point3(i * kLength, j * kWidth, k * kHeight));
  const auto edge = [&](int a, int b) { return Edge(c[a], c[b], line(c[a], c[b])); };
  const Edge b0 = edge(0, 1), b1 = edge(1, 3), b2 = edge(3, 2), b3 = edge(2, 0);
  const Edge t0 = edge(4, 5), t1 = edge(5, 7), t2 = edge(7, 6), t3 = edge(6, 4);
  const Edge v0 = edge(0, 4), v1 = edge(1, 5), v3 = edge(3, 7), v2 = edge(2, 6);

  std::vector<Wire> top{Wire{t0, t1, t2, t3}};
  std::vector<Wire> bottom{Wire{b3.inverse(), b2.inverse(), b1.inverse(), b0.inverse()}};
  std::vector<Face> walls;
  for (int i = 0; i < kHolesX; ++i)
    for (int j = 0; j < kHolesY; ++j) {
      Hole hole = drill(kSpacing * (i + 0.5), kSpacing * (j + 0.5));
      top.push_back(std::move(hole.top));
      bottom.push_back(std::move(hole.bottom));
      walls.push_back(std::move(hole.walls[0]));
      walls.push_back(std::move(hole.walls[1]));
    }
  std::vector<Face> faces;
  faces.push_back(planar_face(std::move(top)));
  faces.push_back(planar_face(std::move(bottom)));
  faces.push_back(planar_face({Wire{b0, v1, t0.inverse(), v0.inverse()}}));  // y = 0
  faces.push_back(planar_face({Wire{b1, v3, t1.inverse(), v1.inverse()}}));  // x = L
  faces.push_back(planar_face({Wire{b2, v2, t2.inverse(), v3.inverse()}}));  // y = W
  faces.push_back(planar_face({Wire{b3, v0, t3.inverse(), v2.inverse()}}));  // x = 0
  for (Face& f : walls) faces.push_back(std::move(f));
  std::vector<topology::Shell> shells{topology::Shell{std::move(faces)}};
  return topology::Solid::new_unchecked(std::move(shells));
}

const api::ShapeHandle& block() {
  static const api::ShapeHandle handle = adapter::make_solid_handle(drilled_block());
  return handle;
}

double exact_volume(double hole_radius) {
  return kLength * kWidth * kHeight - kHolesX * kHolesY * kPi * hole_radius * hole_radius * kHeight;
}

// Validity and volume of a body, as counters.
void report_body(benchmark::State& state, const api::ShapeHandle& body, double expected_volume) {
  auto solid = adapter::solid_from_shape(body);
  if (!solid) {
    state.SkipWithError(solid.error().message.c_str());
    return;
  }
  const api::ValidityReport validity = adapter::validity_check(**solid, adapter::check_face_wires);
  state.counters["valid"] = validity.valid ? 1 : 0;
  state.counters["faces"] = static_cast<double>(validity.faces);
  auto mass = adapter::mass_properties_operation(body);
  if (mass) state.counters["volume_error"] = std::abs(mass->volume - expected_volume) / expected_volume;
}

void BM_BlockDisplayMesh(benchmark::State& state) {
  const tbb::global_control threads(tbb::global_control::max_allowed_parallelism,
                                    static_cast<std::size_t>(state.range(0)));
  std::size_t triangles = 0;
  for (auto _ : state) {
    auto mesh = adapter::tessellate_body(block(), 0.05);
    if (!mesh) {
      state.SkipWithError(mesh.error().message.c_str());
      return;
    }
    triangles = mesh->indices.size() / 3;
    benchmark::DoNotOptimize(mesh->positions.data());
  }
  state.counters["triangles"] = static_cast<double>(triangles);
  state.counters["threads"] = static_cast<double>(state.range(0));
}

// range(0): 1 keeps the face triangles of the last call, 0 empties the
// cache before each one. `query` answers the number of per-face records,
// or the error's message.
template <class Query>
void run_query(benchmark::State& state, const Query& query) {
  const bool cached = state.range(0) == 1;
  adapter::clear_face_triangle_cache();
  if (cached) benchmark::DoNotOptimize(query());
  base::Result<std::size_t, std::string> records = std::size_t{0};
  for (auto _ : state) {
    if (!cached) {
      state.PauseTiming();
      adapter::clear_face_triangle_cache();
      state.ResumeTiming();
    }
    records = query();
    if (!records) {
      state.SkipWithError(records.error().c_str());
      return;
    }
  }
  state.counters["records"] = static_cast<double>(*records);
}

template <class T>
base::Result<std::size_t, std::string> record_count(const adapter::KernelResult<T>& answer,
                                                    std::size_t count) {
  if (!answer) return base::Err(answer.error().message);
  return count;
}

void BM_FaceClassification(benchmark::State& state) {
  run_query(state, [] {
    auto answer = adapter::face_classification_operation(block());
    return record_count(answer, answer ? answer->face_classes.size() : 0);
  });
}

void BM_FaceDistances(benchmark::State& state) {
  run_query(state, [] {
    auto answer = adapter::face_distances_operation(block(), Point3(37.0, 41.0, 12.0));
    return record_count(answer, answer ? answer->size() : 0);
  });
}

void BM_OffsetAllHoleWalls(benchmark::State& state) {
  std::vector<api::FaceOffset> offsets;
  for (std::uint32_t k = 0; k < 2 * kHolesX * kHolesY; ++k) offsets.push_back({kFirstWall + k, 0.1});
  std::optional<api::ShapeHandle> result;
  for (auto _ : state) {
    auto edited = adapter::offset_faces_operation(block(), offsets);
    if (!edited) {
      state.SkipWithError(edited.error().message.c_str());
      return;
    }
    result = std::move(*edited);
  }
  // Out of the material is towards each hole's axis: every hole narrows.
  report_body(state, *result, exact_volume(kRadius - 0.1));
}

// Both walls of the first 50 holes: each hole closes, its top and bottom
// loops dropped.
void BM_DeleteHundredWalls(benchmark::State& state) {
  std::vector<std::uint32_t> walls;
  for (std::uint32_t k = 0; k < 100; ++k) walls.push_back(kFirstWall + k);
  std::optional<api::ShapeHandle> result;
  std::size_t removed = 0;
  for (auto _ : state) {
    auto deleted = adapter::delete_faces_operation(block(), walls);
    if (!deleted) {
      state.SkipWithError(deleted.error().message.c_str());
      return;
    }
    removed = deleted->removed_faces.size();
    result = std::move(deleted->body);
  }
  state.counters["removed"] = static_cast<double>(removed);
  const double filled = 50 * kPi * kRadius * kRadius * kHeight;
  report_body(state, *result, exact_volume(kRadius) + filled);
}

void BM_InputBlock(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(drilled_block());
  report_body(state, block(), exact_volume(kRadius));
}

void thread_counts(benchmark::internal::Benchmark* b) {
  const int all = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  for (int n = 1; n < all; n *= 2) b->Arg(n);
  b->Arg(all);
}

BENCHMARK(BM_InputBlock)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BlockDisplayMesh)->Apply(thread_counts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FaceClassification)->ArgName("cached")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FaceDistances)->ArgName("cached")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OffsetAllHoleWalls)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DeleteHundredWalls)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
