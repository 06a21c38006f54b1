// Tessellation at the display settings (chord tolerance 0.01, 12° normal
// limit): a unit sphere, a torus, a 100 mm plate with 20 through holes, the
// same plate drilled by the kernel's own booleans and a large bicubic
// B-spline face. Counters: triangles, and the largest distance
// between a triangle's centroid and the surface point at its (u, v)
// centroid. The plate also runs with 1 … all hardware threads. Repeated
// passes answer faces from the remembered meshes; the fresh runs (one
// thread, the sphere at chord 0.001 and 0.01, the plate at 0.01 and 0.02)
// forget them before every pass, so they time the face mesher itself. The
// drilled plate's faces are the booleans' (rational quarter walls, the top
// and bottom with the cuts' own edges), whose display meshes bound their
// refinement by loops that follow the faces' chords; the plate built here
// by hand has none of those.
#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <thread>
#include <vector>

#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/booleans/boolean_operation.hpp"
#include "kernel/adapter/modeling/primitives.hpp"
#include "kernel/mesh/tessellation_options.hpp"
#include "kernel/meshing/cdt.hpp"
#include "kernel/meshing/face_mesh_cache.hpp"
#include "kernel/meshing/shell_tessellation.hpp"
#include "kernel/topology/topology.hpp"

namespace {

using namespace vantorel::kernel;
using core::Point3;
using core::Vector3;
using core::Vector4;
constexpr double kPi = std::numbers::pi;
constexpr double kTolerance = 0.01;

mesh::TessellationOptions display_options() {
  mesh::TessellationOptions o;
  o.normal_angle_limit = mesh::kDisplayNormalAngleLimit;
  o.tolerance = kTolerance;
  return o;
}

// A half circle of radius r about (cx, cy) at height z, from angle a to a + π.
geometry::Curve half_circle(double cx, double cy, double r, double z, double a) {
  const double w = std::sqrt(0.5);
  std::vector<Vector4> cps;
  for (int i = 0; i < 5; ++i) {
    const double angle = a + i * kPi / 4.0;
    const double radius = i % 2 == 1 ? r / w : r;
    const double weight = i % 2 == 1 ? w : 1.0;
    cps.emplace_back((cx + radius * std::cos(angle)) * weight,
                     (cy + radius * std::sin(angle)) * weight, z * weight, weight);
  }
  return geometry::NurbsCurve<Vector4>(geometry::KnotVec::from_vec({0, 0, 0, 0.5, 0.5, 1, 1, 1}),
                                       std::move(cps));
}

topology::Edge line_edge(const topology::Vertex& a, const topology::Vertex& b) {
  return topology::Edge(a, b, geometry::Curve(geometry::Line<Point3>{a.point(), b.point()}));
}

// 100 × 100 × 10 with a 5 × 4 grid of holes of radius 3.
std::vector<topology::Face> plate_with_holes() {
  const double size = 100, h = 10, r = 3;
  std::vector<topology::Vertex> bottom, top;
  const double xy[4][2] = {{0, 0}, {size, 0}, {size, size}, {0, size}};
  for (const auto& c : xy) {
    bottom.emplace_back(Point3(c[0], c[1], 0));
    top.emplace_back(Point3(c[0], c[1], h));
  }
  std::vector<topology::Edge> b_edges, t_edges, v_edges;
  for (int i = 0; i < 4; ++i) {
    b_edges.push_back(line_edge(bottom[i], bottom[(i + 1) % 4]));
    t_edges.push_back(line_edge(top[i], top[(i + 1) % 4]));
    v_edges.push_back(line_edge(bottom[i], top[i]));
  }
  std::vector<topology::Wire> bottom_wires{topology::Wire(b_edges)};
  std::vector<topology::Wire> top_wires{topology::Wire(t_edges)};
  std::vector<topology::Face> faces;
  for (int i = 0; i < 4; ++i) {
    const int j = (i + 1) % 4;
    const Point3 o = bottom[i].point(), p = bottom[j].point();
    const geometry::Plane side{o, p, Point3(o.x, o.y, h)};
    faces.push_back(topology::Face::try_new(
                        {topology::Wire{b_edges[i], v_edges[j], t_edges[i].inverse(), v_edges[i].inverse()}},
                        geometry::Surface(side))
                        .value());
  }
  for (int ix = 0; ix < 5; ++ix)
    for (int iy = 0; iy < 4; ++iy) {
      const double cx = 14 + 18 * ix, cy = 17 + 22 * iy;
      const topology::Vertex b0(Point3(cx + r, cy, 0)), b1(Point3(cx - r, cy, 0));
      const topology::Vertex t0(Point3(cx + r, cy, h)), t1(Point3(cx - r, cy, h));
      const topology::Edge a0(b0, b1, half_circle(cx, cy, r, 0, 0));
      const topology::Edge a1(b1, b0, half_circle(cx, cy, r, 0, kPi));
      const topology::Edge u0(t0, t1, half_circle(cx, cy, r, h, 0));
      const topology::Edge u1(t1, t0, half_circle(cx, cy, r, h, kPi));
      const topology::Edge s0 = line_edge(b0, t0), s1 = line_edge(b1, t1);
      bottom_wires.push_back(topology::Wire{a0, a1});
      top_wires.push_back(topology::Wire{u0, u1});
      const topology::Shared<geometry::Surface> wall(geometry::Surface(geometry::RevolutedCurve{
          geometry::RevolutionSurface{geometry::Curve(geometry::Line<Point3>{b0.point(), t0.point()}),
                                      geometry::Revolution{Point3(cx, cy, 0), Vector3(0, 0, 1)}}}));
      faces.push_back(topology::Face::try_new({topology::Wire{a0, s1, u0.inverse(), s0.inverse()}}, wall).value());
      faces.push_back(topology::Face::try_new({topology::Wire{a1, s0, u1.inverse(), s1.inverse()}}, wall).value());
    }
  const geometry::Plane down{Point3(0, 0, 0), Point3(0, 1, 0), Point3(1, 0, 0)};
  const geometry::Plane up{Point3(0, 0, h), Point3(1, 0, h), Point3(0, 1, h)};
  faces.push_back(topology::Face::try_new(std::move(bottom_wires), geometry::Surface(down)).value());
  faces.push_back(topology::Face::try_new(std::move(top_wires), geometry::Surface(up)).value());
  return faces;
}

// 100 × 100 × 5 less 20 cylinders of radius 2 on a 5 × 4 grid, cut after
// cut.
std::vector<topology::Face> drilled_plate() {
  namespace adapter = vantorel::kernel::adapter;
  const auto checked = [](adapter::KernelResult<adapter::ShapeHandle> r) {
    if (!r) std::abort();
    return *r;
  };
  adapter::ShapeHandle plate = checked(adapter::box_operation({0, 0, 0}, {100, 100, 5}));
  for (int k = 0; k < 20; ++k) {
    const adapter::ShapeHandle tool = checked(adapter::cylinder_operation(
        {10.0 + 20.0 * (k % 5), 12.5 + 25.0 * (k / 5), -1.0}, {0, 0, 1}, 2.0, 7.0));
    plate = checked(adapter::boolean_operation(plate, tool, api::BooleanKind::Cut));
  }
  return adapter::solid_from_shape(plate).value()->boundaries()[0].faces;
}

// A 40 × 40 bicubic surface over 100 × 100 with 5 mm waves.
geometry::Surface wavy_bspline() {
  const int n = 40;
  std::vector<double> knots{0, 0, 0};
  for (int i = 0; i <= n - 3; ++i) knots.push_back(static_cast<double>(i) / (n - 3));
  knots.insert(knots.end(), {1, 1, 1});
  std::vector<std::vector<Point3>> rows(n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const double x = 100.0 * i / (n - 1), y = 100.0 * j / (n - 1);
      rows[i].emplace_back(x, y, 5 * std::sin(x / 9) * std::cos(y / 13));
    }
  return geometry::BsplineSurface<Point3>(geometry::KnotVec::from_vec(knots),
                                          geometry::KnotVec::from_vec(knots), rows);
}

std::vector<topology::Face> single_face(geometry::Surface surface) {
  return {topology::Face::try_new({}, std::move(surface)).value()};
}

void report(benchmark::State& state, const std::vector<topology::Face>& faces,
            const meshing::MeshShell& shell) {
  std::size_t triangles = 0;
  double deviation = 0;
  for (std::size_t f = 0; f < shell.faces.size(); ++f) {
    const topology::FaceMesh m = shell.faces[f].surface_handle().get();
    if (!m) continue;
    const geometry::Surface s = faces[f].surface();
    triangles += m->tri_faces.size();
    for (const auto& t : m->tri_faces) {
      core::Vector2 uv;
      Vector3 c;
      for (const auto& v : t) {
        uv = uv + m->uv_coords[*v.uv] / 3.0;
        c = c + m->positions[v.pos].to_vec() / 3.0;
      }
      deviation = std::max(deviation, core::distance(Point3::from_vec(c), s.evaluate(uv.x, uv.y)));
    }
  }
  state.counters["triangles"] = static_cast<double>(triangles);
  state.counters["max_centroid_deviation"] = deviation;
}

void run(benchmark::State& state, const std::vector<topology::Face>& faces) {
  const mesh::TessellationOptions options = display_options();
  std::optional<meshing::MeshShell> shell;
  for (auto _ : state) {
    shell = meshing::triangulate_shells(faces, options);
    benchmark::DoNotOptimize(shell);
  }
  report(state, faces, *shell);
}

void BM_UnitSphere(benchmark::State& state) {
  run(state, single_face(geometry::SphericalSurface{geometry::Sphere{Point3(0, 0, 0), 1.0}}));
}
void BM_Torus(benchmark::State& state) {
  run(state, single_face(geometry::ToroidalSurface{geometry::Torus{Point3(0, 0, 0), 2.0, 0.5}}));
}
void BM_PlateWithTwentyHoles(benchmark::State& state) {
  const tbb::global_control threads(tbb::global_control::max_allowed_parallelism,
                                    static_cast<std::size_t>(state.range(0)));
  run(state, plate_with_holes());
}
// Every pass meshes every face afresh on one thread, at a chord of
// range(0) / 1000.
void run_fresh(benchmark::State& state, const std::vector<topology::Face>& faces) {
  const tbb::global_control threads(tbb::global_control::max_allowed_parallelism, 1);
  mesh::TessellationOptions options = display_options();
  options.tolerance = static_cast<double>(state.range(0)) / 1000.0;
  std::optional<meshing::MeshShell> shell;
  for (auto _ : state) {
    state.PauseTiming();
    meshing::clear_face_mesh_cache();
    meshing::clear_remembered_triangulations();
    state.ResumeTiming();
    shell = meshing::triangulate_shells(faces, options);
    benchmark::DoNotOptimize(shell);
  }
  report(state, faces, *shell);
}
void BM_PlateWithTwentyHolesFresh(benchmark::State& state) { run_fresh(state, plate_with_holes()); }
void BM_DrilledPlateFresh(benchmark::State& state) { run_fresh(state, drilled_plate()); }
void BM_UnitSphereFresh(benchmark::State& state) {
  run_fresh(state, single_face(geometry::SphericalSurface{geometry::Sphere{Point3(0, 0, 0), 1.0}}));
}
void BM_LargeBsplineFace(benchmark::State& state) { run(state, single_face(wavy_bspline())); }

void thread_counts(benchmark::internal::Benchmark* b) {
  const int all = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  for (int n = 1; n < all; n *= 2) b->Arg(n);
  b->Arg(all);
}

BENCHMARK(BM_UnitSphere)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Torus)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlateWithTwentyHoles)->Apply(thread_counts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnitSphereFresh)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlateWithTwentyHolesFresh)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrilledPlateFresh)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeBsplineFace)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
