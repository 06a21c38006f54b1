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

#include <array>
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

// A block over [x0, x1] × [y0, y1] from z = bottom up to a bicubic Bézier
// top z(u, v) (control heights `top`, x and y linear in u and v), sides and
// bottom planar. The volume is exact from the control points: each Bernstein
// polynomial integrates to 1/4, so it is the area times (mean height − bottom).
struct SplineBlock {
  std::vector<Face> faces;
  double volume;
};

SplineBlock spline_block(double x0, double x1, double y0, double y1, double bottom,
                         const std::array<std::array<double, 4>, 4>& top) {
  using geometry::BsplineCurve;
  using geometry::BsplineSurface;
  using geometry::KnotVec;
  using topology::Edge;
  using topology::Vertex;
  using topology::Wire;
  auto cp = [&](int i, int j) { return Point3(x0 + (x1 - x0) * i / 3.0, y0 + (y1 - y0) * j / 3.0, top[i][j]); };
  auto bezier = [](std::vector<Point3> points) {
    return topology::Curve(BsplineCurve<Point3>(KnotVec::bezier_knots(3), std::move(points)));
  };
  auto line = [](const Vertex& a, const Vertex& b) {
    return Edge(a, b, topology::Curve(geometry::Line<Point3>{a.point(), b.point()}));
  };
  const Vertex b00({x0, y0, bottom}), b10({x1, y0, bottom}), b01({x0, y1, bottom}), b11({x1, y1, bottom});
  const Vertex t00(cp(0, 0)), t10(cp(3, 0)), t01(cp(0, 3)), t11(cp(3, 3));
  const Edge cy0(t00, t10, bezier({cp(0, 0), cp(1, 0), cp(2, 0), cp(3, 0)}));
  const Edge cy1(t01, t11, bezier({cp(0, 3), cp(1, 3), cp(2, 3), cp(3, 3)}));
  const Edge cx0(t00, t01, bezier({cp(0, 0), cp(0, 1), cp(0, 2), cp(0, 3)}));
  const Edge cx1(t10, t11, bezier({cp(3, 0), cp(3, 1), cp(3, 2), cp(3, 3)}));
  const Edge v00 = line(b00, t00), v10 = line(b10, t10), v01 = line(b01, t01), v11 = line(b11, t11);
  const Edge e0 = line(b00, b10), e1 = line(b10, b11), e2 = line(b11, b01), e3 = line(b01, b00);
  std::vector<std::vector<Point3>> grid(4);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) grid[i].push_back(cp(i, j));
  auto plane = [](const Vertex& o, const Vertex& p, const Vertex& q) {
    return topology::Surface(geometry::Plane{o.point(), p.point(), q.point()});
  };
  SplineBlock block;
  auto face = [&](std::vector<Edge> edges, topology::Surface surface) {
    block.faces.push_back(Face::try_new({Wire(std::move(edges))}, std::move(surface)).value());
  };
  face({cy0, cx1, cy1.inverse(), cx0.inverse()},
       topology::Surface(BsplineSurface<Point3>(KnotVec::bezier_knots(3), KnotVec::bezier_knots(3), grid)));
  face({e3.inverse(), e2.inverse(), e1.inverse(), e0.inverse()}, plane(b00, b01, b10));
  face({e0, v10, cy0.inverse(), v00.inverse()}, plane(b00, b10, t00));
  face({e1, v11, cx1.inverse(), v10.inverse()}, plane(b10, b11, t10));
  face({e2, v01, cy1, v11.inverse()}, plane(b11, b01, t11));
  face({e3, v00, cx0, v01.inverse()}, plane(b01, b00, t01));
  double mean = 0.0;
  for (const auto& row : top)
    for (double z : row) mean += z / 16.0;
  block.volume = (x1 - x0) * (y1 - y0) * (mean - bottom);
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
  std::array<std::array<double, 4>, 4> wave_a{}, wave_b{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      wave_a[i][j] = 0.6 + 0.25 * std::sin(1.3 * i) * std::cos(0.9 * j);
      wave_b[i][j] = 0.65 - 0.25 * std::cos(1.1 * i + 0.4) * std::sin(1.2 * j + 0.3);
    }
  const SplineBlock a = spline_block(0, 1, 0, 1, 0, wave_a);
  const SplineBlock b = spline_block(0.4, 1.4, 0.3, 1.3, 0.2, wave_b);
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
BENCHMARK(BM_SplineBlocksCross)->Apply(thread_counts)->Unit(benchmark::kMillisecond);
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
