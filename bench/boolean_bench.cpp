// The solid boolean end to end, on solids built by hand from topology: a box
// united with an overlapping box that shares a face plane (the coplanar
// imprint), a box minus a cylinder, a sphere intersected with a box, and a
// plate drilled by 20 cylinders one after another. A difference turns the
// tool's faces over and keeps the intersection. Counters: result faces, the
// pipeline's work counters, whether every result shell bounds a solid, and
// the volume error against the exact volume; the thread argument runs the
// same work on 1 … all cores. Before the benchmarks, one traced pass in a
// child process prints the PHASE lines.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <tbb/task_arena.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <thread>
#include <vector>

#include "kernel/geometry/bspline_curve.hpp"
#include "kernel/geometry/bspline_surface.hpp"
#include "kernel/geometry/knot_vec.hpp"
#include "kernel/geometry/plane.hpp"
#include "kernel/mesh/mesh_analyzers.hpp"
#include "kernel/solid/pipeline/boolean_pipeline.hpp"
#include "kernel/solid/pipeline/operand_copies.hpp"
#include "kernel/solid/pipeline/operand_mesh.hpp"
#include "kernel/solid/pipeline/result_solid.hpp"
#include "kernel/topology/test_solids.hpp"

namespace {

using namespace vantorel::kernel;
using core::Point3;
using topology::Face;

constexpr double kTol = 1e-4;
const double kPi = std::numbers::pi;

std::vector<Face> box(Point3 lo, Point3 hi) {
  std::vector<Point3> p;
  for (int k = 0; k < 2; ++k)
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 2; ++i) p.emplace_back(i ? hi.x : lo.x, j ? hi.y : lo.y, k ? hi.z : lo.z);
  return topology::testing::build_shell(p, topology::testing::cube_loops()).faces;
}

std::vector<Face> turned_over(std::vector<Face> faces) {
  for (Face& f : faces) f.invert();
  return faces;
}

// Outward closed cylinder about the vertical line through (x, y).
std::vector<Face> cylinder(double x, double y, double radius, double bottom, double height) {
  std::vector<Face> faces = topology::testing::closed_cylinder(radius, height).faces;
  for (std::size_t k = 2; k < faces.size(); ++k) {
    std::vector<topology::Wire> wires;
    for (const auto& w : faces[k].boundaries()) wires.push_back(w.inverse());
    faces[k] = Face::new_unchecked(std::move(wires), faces[k].surface_handle());
    faces[k].invert();
  }
  solid::TransformMaps maps;
  std::vector<Face> moved;
  solid::transform_shell_faces(faces, core::Matrix4::from_translation({x, y, bottom}), maps, moved);
  return moved;
}

std::vector<Face> sphere(double radius) {
  const core::Matrix4 turn =
      core::Matrix4::from_axis_angle(core::normalize(core::Vector3(1, -1, 0)), 0.3);
  return {Face::new_unchecked({}, topology::Shared<topology::Surface>(geometry::SphericalSurface{
                                      geometry::Sphere{{0, 0, 0}, radius}, turn, true}))};
}

// A block over [x0, x1] × [y0, y1] from z = bottom up to a top of n × n
// bicubic Bézier patches (n² + 5 faces). The patches take 4 × 4 windows of
// one lattice of (3n + 1)² control heights, x and y linear in u and v, so
// neighbours share their boundary curves exactly. The volume is exact from
// the control points: each Bernstein polynomial integrates to 1/4, so a
// patch adds its area times the mean of its 16 heights.
struct SplineBlock {
  std::vector<Face> faces;
  double volume;
};

template <class Height>
SplineBlock spline_block(int n, double x0, double x1, double y0, double y1, double bottom,
                         const Height& height) {
  using geometry::BsplineCurve;
  using geometry::BsplineSurface;
  using geometry::KnotVec;
  using topology::Edge;
  using topology::Vertex;
  using topology::Wire;
  const int k = 3 * n;
  auto cp = [&](int i, int j) {
    const double x = x0 + (x1 - x0) * i / k, y = y0 + (y1 - y0) * j / k;
    return Point3(x, y, height(static_cast<double>(i) / k, static_cast<double>(j) / k));
  };
  auto bezier = [](std::vector<Point3> points) {
    return topology::Curve(BsplineCurve<Point3>(KnotVec::bezier_knots(3), std::move(points)));
  };
  auto line = [](const Vertex& a, const Vertex& b) {
    return Edge(a, b, topology::Curve(geometry::Line<Point3>{a.point(), b.point()}));
  };
  std::vector<std::vector<Vertex>> t(n + 1);
  for (int a = 0; a <= n; ++a)
    for (int b = 0; b <= n; ++b) t[a].emplace_back(cp(3 * a, 3 * b));
  // eu[a][b]: t(a, b) → t(a + 1, b); ev[a][b]: t(a, b) → t(a, b + 1).
  std::vector<std::vector<Edge>> eu(n), ev(n + 1);
  for (int a = 0; a < n; ++a)
    for (int b = 0; b <= n; ++b)
      eu[a].push_back(Edge(t[a][b], t[a + 1][b],
                           bezier({cp(3 * a, 3 * b), cp(3 * a + 1, 3 * b), cp(3 * a + 2, 3 * b),
                                   cp(3 * a + 3, 3 * b)})));
  for (int a = 0; a <= n; ++a)
    for (int b = 0; b < n; ++b)
      ev[a].push_back(Edge(t[a][b], t[a][b + 1],
                           bezier({cp(3 * a, 3 * b), cp(3 * a, 3 * b + 1), cp(3 * a, 3 * b + 2),
                                   cp(3 * a, 3 * b + 3)})));
  const Vertex b00({x0, y0, bottom}), b10({x1, y0, bottom}), b01({x0, y1, bottom}), b11({x1, y1, bottom});
  const Edge v00 = line(b00, t[0][0]), v10 = line(b10, t[n][0]), v01 = line(b01, t[0][n]),
             v11 = line(b11, t[n][n]);
  const Edge e0 = line(b00, b10), e1 = line(b10, b11), e2 = line(b11, b01), e3 = line(b01, b00);
  auto plane = [](const Point3& o, const Point3& p, const Point3& q) {
    return topology::Surface(geometry::Plane{o, p, q});
  };
  SplineBlock block;
  block.volume = 0.0;
  auto face = [&](std::vector<Edge> edges, topology::Surface surface) {
    block.faces.push_back(Face::try_new({Wire(std::move(edges))}, std::move(surface)).value());
  };
  const double patch_area = (x1 - x0) * (y1 - y0) / (n * n);
  for (int a = 0; a < n; ++a)
    for (int b = 0; b < n; ++b) {
      std::vector<std::vector<Point3>> grid(4);
      double mean = 0.0;
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
          grid[i].push_back(cp(3 * a + i, 3 * b + j));
          mean += grid[i].back().z / 16.0;
        }
      block.volume += patch_area * (mean - bottom);
      face({eu[a][b], ev[a + 1][b], eu[a][b + 1].inverse(), ev[a][b].inverse()},
           topology::Surface(BsplineSurface<Point3>(KnotVec::bezier_knots(3), KnotVec::bezier_knots(3),
                                                    std::move(grid))));
    }
  face({e3.inverse(), e2.inverse(), e1.inverse(), e0.inverse()}, plane(b00.point(), b01.point(), b10.point()));
  std::vector<Edge> y0_side{e0, v10};
  for (int a = n - 1; a >= 0; --a) y0_side.push_back(eu[a][0].inverse());
  y0_side.push_back(v00.inverse());
  face(y0_side, plane(b00.point(), b10.point(), Point3(x0, y0, bottom + 1)));
  std::vector<Edge> x1_side{e1, v11};
  for (int b = n - 1; b >= 0; --b) x1_side.push_back(ev[n][b].inverse());
  x1_side.push_back(v10.inverse());
  face(x1_side, plane(b10.point(), b11.point(), Point3(x1, y0, bottom + 1)));
  std::vector<Edge> y1_side{e2, v01};
  for (int a = 0; a < n; ++a) y1_side.push_back(eu[a][n]);
  y1_side.push_back(v11.inverse());
  face(y1_side, plane(b11.point(), b01.point(), Point3(x1, y1, bottom + 1)));
  std::vector<Edge> x0_side{e3, v00};
  for (int b = 0; b < n; ++b) x0_side.push_back(ev[0][b]);
  x0_side.push_back(v01.inverse());
  face(x0_side, plane(b01.point(), b00.point(), Point3(x0, y1, bottom + 1)));
  return block;
}

double volume(const std::vector<Face>& faces) {
  if (faces.empty()) return 0.0;
  return mesh::volume(mesh::merge_face_meshes(solid::tessellate_operand(kTol, faces)));
}

struct Case {
  std::vector<Face> a, b;
  bool keep_and;
  double exact;
};

void report(benchmark::State& state, const std::optional<solid::PipelineResult>& r, const Case& c,
            const solid::PipelineStatistics& stats) {
  const std::vector<Face>* kept = r ? (c.keep_and ? &r->and_faces : &r->or_faces) : nullptr;
  state.counters["faces"] = kept ? static_cast<double>(kept->size()) : -1.0;
  state.counters["mesh_polygons"] = static_cast<double>(stats.mesh_polygons);
  state.counters["candidate_pairs"] = static_cast<double>(stats.candidate_pairs);
  state.counters["pair_polygons"] = static_cast<double>(stats.pair_polygons);
  state.counters["valid"] =
      kept && solid::solid_from_result_faces(c.keep_and ? "and" : "or", *kept) ? 1.0 : 0.0;
  state.counters["volume_error"] = kept ? std::abs(volume(*kept) - c.exact) : -1.0;
}

void run_case(benchmark::State& state, const Case& c) {
  tbb::task_arena arena(static_cast<int>(state.range(0)));
  std::optional<solid::PipelineResult> r;
  solid::PipelineStatistics stats;
  for (auto _ : state) {
    const solid::PipelineStatistics saved = solid::exchange_pipeline_statistics({});
    arena.execute([&] { r = solid::run_boolean_pipeline(c.a, c.b, kTol); });
    stats = solid::exchange_pipeline_statistics(saved);
    benchmark::DoNotOptimize(r);
  }
  report(state, r, c, stats);
}

Case box_union_coplanar() {
  return {box({0, 0, 0}, {2, 2, 1}), box({1, 1, 0}, {3, 3, 2}), false, 4.0 + 8.0 - 1.0};
}

void BM_BoxUnionOverlappingBox(benchmark::State& state) { run_case(state, box_union_coplanar()); }

void BM_BoxMinusCylinder(benchmark::State& state) {
  run_case(state, {box({-2, -2, 0}, {2, 2, 1}), turned_over(cylinder(0, 0, 0.5, -1, 3)), true,
                   16.0 - kPi * 0.25});
}

void BM_SphereAndBox(benchmark::State& state) {
  run_case(state, {sphere(1.0), box({0, 0, 0}, {2, 2, 2}), true, kPi / 6});
}

// A 10 × 2 × 1 plate, 20 holes of radius 0.15 drilled one after another,
// each run taking the previous result's faces.
void BM_PlateMinus20Cylinders(benchmark::State& state) {
  tbb::task_arena arena(static_cast<int>(state.range(0)));
  const std::vector<Face> plate = box({0, 0, 0}, {10, 2, 1});
  std::vector<std::vector<Face>> tools;
  for (int k = 0; k < 20; ++k)
    tools.push_back(turned_over(cylinder(0.25 + 0.5 * k, k % 2 ? 0.6 : 1.4, 0.15, -0.5, 2.0)));
  std::optional<std::vector<Face>> result;
  solid::PipelineStatistics stats;
  for (auto _ : state) {
    const solid::PipelineStatistics saved = solid::exchange_pipeline_statistics({});
    result = plate;
    arena.execute([&] {
      for (const auto& tool : tools) {
        if (!result) break;
        auto r = solid::run_boolean_pipeline(*result, tool, kTol);
        result = r ? std::optional<std::vector<Face>>(std::move(r->and_faces)) : std::nullopt;
      }
    });
    stats = solid::exchange_pipeline_statistics(saved);
  }
  const double exact = 20.0 - 20 * kPi * 0.15 * 0.15;
  state.counters["faces"] = result ? static_cast<double>(result->size()) : -1.0;
  state.counters["mesh_polygons"] = static_cast<double>(stats.mesh_polygons);
  state.counters["candidate_pairs"] = static_cast<double>(stats.candidate_pairs);
  state.counters["pair_polygons"] = static_cast<double>(stats.pair_polygons);
  state.counters["valid"] = result && solid::solid_from_result_faces("and", *result) ? 1.0 : 0.0;
  state.counters["volume_error"] = result ? std::abs(volume(*result) - exact) : -1.0;
}

// Two blocks with bicubic tops that cross each other; the answers are
// checked by inclusion–exclusion, V(and) + V(or) = V(A) + V(B).
void BM_SplineBlocksCross(benchmark::State& state) {
  tbb::task_arena arena(static_cast<int>(state.range(0)));
  const int n = static_cast<int>(state.range(1));
  const SplineBlock a = spline_block(n, 0, 1, 0, 1, 0, [](double u, double v) {
    return 0.6 + 0.2 * std::sin(4.0 * u) * std::cos(3.0 * v);
  });
  const SplineBlock b = spline_block(n, 0.4, 1.4, 0.3, 1.3, 0.2, [](double u, double v) {
    return 0.65 - 0.2 * std::cos(3.5 * u + 0.4) * std::sin(4.0 * v + 0.3);
  });
  std::optional<solid::PipelineResult> r;
  solid::PipelineStatistics stats;
  for (auto _ : state) {
    const solid::PipelineStatistics saved = solid::exchange_pipeline_statistics({});
    arena.execute([&] { r = solid::run_boolean_pipeline(a.faces, b.faces, kTol); });
    stats = solid::exchange_pipeline_statistics(saved);
  }
  state.counters["faces"] = r ? static_cast<double>(r->and_faces.size() + r->or_faces.size()) : -1.0;
  state.counters["mesh_polygons"] = static_cast<double>(stats.mesh_polygons);
  state.counters["candidate_pairs"] = static_cast<double>(stats.candidate_pairs);
  state.counters["pair_polygons"] = static_cast<double>(stats.pair_polygons);
  state.counters["valid"] = r && solid::solid_from_result_faces("and", r->and_faces) &&
                                    solid::solid_from_result_faces("or", r->or_faces)
                                ? 1.0
                                : 0.0;
  state.counters["volume_error"] =
      r ? std::abs(volume(r->and_faces) + volume(r->or_faces) - a.volume - b.volume) : -1.0;
  state.counters["operand_volume_error"] =
      std::abs(volume(a.faces) - a.volume) + std::abs(volume(b.faces) - b.volume);
}

void thread_counts(benchmark::internal::Benchmark* b) {
  const int all = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  for (int n = 1; n < all; n *= 2) b->Arg(n);
  b->Arg(all);
}

BENCHMARK(BM_BoxUnionOverlappingBox)->Apply(thread_counts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoxMinusCylinder)->Apply(thread_counts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SphereAndBox)->Apply(thread_counts)->Unit(benchmark::kMillisecond);
// n = 14: 201 faces per block.
void spline_args(benchmark::internal::Benchmark* b) {
  const int all = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  for (int n : {1, 14}) {
    for (int t = 1; t < all; t *= 2) b->Args({t, n});
    b->Args({all, n});
  }
}
BENCHMARK(BM_SplineBlocksCross)->Apply(spline_args)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PlateMinus20Cylinders)->Apply(thread_counts)->Unit(benchmark::kMillisecond)->Iterations(1);

// The trace switch is read once per process: the traced pass runs in a child.
void traced_pass() {
  const pid_t child = fork();
  if (child == 0) {
    ::setenv("VANTOREL_LADDER_TRACE", "", 1);
    const Case c = box_union_coplanar();
    std::fprintf(stderr, "traced pass: box united with an overlapping box\n");
    const bool ok = solid::run_boolean_pipeline(c.a, c.b, kTol).has_value();
    std::_Exit(ok ? 0 : 1);
  }
  if (child > 0) {
    int status = 0;
    waitpid(child, &status, 0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  traced_pass();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
