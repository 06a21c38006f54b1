// Measuring bodies: mass properties of a cylinder, a ball and a
// 100 × 100 × 5 plate drilled by 20 through holes of radius 2 (made by the
// adapter's boolean, one cut after another), and the coarse mesh volume the
// boolean ladder takes of a result. Each figure is printed with the volume
// measured; the thread argument runs the same work on 1 … all cores. The
// plate's drilling itself is timed once per thread count, with the slowest
// cut against the first. Cold figures start with an empty face mesh cache
// and nothing the flux measure remembers, warm ones measure a body measured
// before. Then, cold on one thread: two
// NURBS bodies another kernel wrote (a torus R 40 r 10 closed both ways, a
// loft offset outward with its fitted side), and a cylinder r 5 h 10 whose
// top rim is rounded by r 4.5, 4.9 or 4.99 (its fillet's torus then 0.5,
// 0.1 or 0.01 from the axis), then both rims by the same, then three
// smooth lofts (a square 100 to a circle 10, 5 up, its start normal; a
// rectangle 10 x 5, a square 100 at 50 and a circle 10 at 55; a square 40, a
// circle 40 at 10 and the square again at 20, both ends normal); "error" is
// relative to the closed form (for the lofts, their sides integrated by
// Gauss-Legendre over their own surfaces), "peak_MB" how far the process's
// resident size rose above its start during the row. Last, the mouth of a
// bore through a plate 40 x 40 x 10 turned about x, rounded or chamfered,
// cold on one thread beside the same blend on the flat plate, and steep mouths
// (45°, 60° and 67.5°) through a plate 120 x 120 x 10 (one at 60° through a
// plate 300 wide, its drill 400 long): "removed_mm3" is the drilled
// plate's closed form less the volume measured.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.hpp"
#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/shell_unique_edges.hpp"
#include "kernel/adapter/booleans/boolean_calls.hpp"
#include "kernel/adapter/booleans/boolean_operation.hpp"
#include "kernel/adapter/fillets/fillet_operation.hpp"
#include "kernel/adapter/kernel_object.hpp"
#include "kernel/adapter/modeling/body_transform.hpp"
#include "kernel/adapter/modeling/loft.hpp"
#include "kernel/adapter/modeling/primitives.hpp"
#include "kernel/adapter/modeling/revolve.hpp"
#include "kernel/adapter/modeling/sphere.hpp"
#include "kernel/adapter/queries/flux_volume.hpp"
#include "kernel/adapter/queries/mass_properties.hpp"
#include "kernel/api/kernel.hpp"
#include "kernel/meshing/face_mesh_cache.hpp"
#include "kernel/topology/testing/test_solids.hpp"

namespace {

using namespace vantorel::kernel;
using adapter::ShapeHandle;

ShapeHandle checked(adapter::KernelResult<ShapeHandle> r) {
  if (!r) std::abort();
  return *r;
}

ShapeHandle cylinder(double x, double y, double r, double z0, double h) {
  return checked(adapter::cylinder_operation({x, y, z0}, {0, 0, 1}, r, h));
}

// The plate and its 20 tools; `seconds` gets each cut's time.
ShapeHandle drilled_plate(std::vector<double>* seconds = nullptr) {
  ShapeHandle plate = checked(adapter::box_operation({0, 0, 0}, {100, 100, 5}));
  for (int k = 0; k < 20; ++k) {
    const ShapeHandle tool = cylinder(10.0 + 20.0 * (k % 5), 12.5 + 25.0 * (k / 5), 2.0, -1.0, 7.0);
    const auto start = std::chrono::steady_clock::now();
    plate = checked(adapter::boolean_operation(plate, tool, api::BooleanKind::Cut));
    if (seconds)
      seconds->push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return plate;
}

// Each body is made on first use, so a run filtered to one body makes only it.
const ShapeHandle& body(int which) {
  if (which == 0) {
    static const ShapeHandle cyl = cylinder(0, 0, 5, 0, 20);
    return cyl;
  }
  if (which == 1) {
    static const ShapeHandle ball = checked(adapter::sphere_operation({0, 0, 0}, 5));
    return ball;
  }
  static const ShapeHandle plate = drilled_plate();
  return plate;
}

// Cold: nothing remembered from an earlier call (the face mesh cache and
// the per-body answers are emptied before each iteration). Warm: the same
// body measured again, answered from memory.
void measure(benchmark::State& state, bool cold) {
  tbb::task_arena arena(static_cast<int>(state.range(1)));
  const ShapeHandle& shape = body(static_cast<int>(state.range(0)));
  double volume = 0.0;
  meshing::clear_face_mesh_cache();
  adapter::clear_body_mass_memo();
  adapter::clear_flux_volume_memo();
  if (!cold) (void)adapter::mass_properties_operation(shape);
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      meshing::clear_face_mesh_cache();
      adapter::clear_body_mass_memo();
      adapter::clear_flux_volume_memo();
      state.ResumeTiming();
    }
    arena.execute([&] {
      const adapter::KernelResult<adapter::MassProperties> m = adapter::mass_properties_operation(shape);
      if (!m) std::abort();
      volume = m->volume;
    });
  }
  state.counters["volume"] = volume;
}

void BM_MassPropertiesCold(benchmark::State& state) { measure(state, true); }
void BM_MassPropertiesWarm(benchmark::State& state) { measure(state, false); }

// The ladder's result-volume check on the same bodies, cold.
void BM_ResultVolumeCheck(benchmark::State& state) {
  tbb::task_arena arena(static_cast<int>(state.range(1)));
  const topology::Solid& solid = *adapter::solid_from_shape(body(static_cast<int>(state.range(0)))).value();
  double volume = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    meshing::clear_face_mesh_cache();
    state.ResumeTiming();
    arena.execute([&] { volume = adapter::solids_mesh_volume(solid.boundaries(), 1e-2); });
  }
  state.counters["volume"] = volume;
}

void BM_PlateDrilling(benchmark::State& state) {
  tbb::task_arena arena(static_cast<int>(state.range(0)));
  std::vector<double> seconds;
  double volume = 0.0;
  meshing::clear_face_mesh_cache();
  for (auto _ : state) {
    seconds.clear();
    arena.execute([&] {
      const ShapeHandle plate = drilled_plate(&seconds);
      volume = adapter::mass_properties_operation(plate)->volume;
    });
  }
  state.counters["volume"] = volume;
  state.counters["first_cut_s"] = seconds.front();
  state.counters["slowest_cut_s"] = *std::max_element(seconds.begin(), seconds.end());
  const meshing::FaceMeshCacheCounts counts = meshing::face_mesh_cache_counts();
  state.counters["faces_meshed"] = static_cast<double>(counts.meshed);
  state.counters["faces_reused"] = static_cast<double>(counts.reused);
}

struct HardBody {
  std::function<ShapeHandle()> make;
  double volume;
};

ShapeHandle elliptic_prism() {
  const std::string dir = std::string(VANTOREL_SOURCE_DIR) + "/kernel/adapter/queries/testdata/";
  std::ifstream in(dir + "elliptic_prism.step", std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                        std::istreambuf_iterator<char>()};
  auto imported = adapter::make_kernel()->operations()->direct_edit()->import_step(bytes);
  if (!imported || imported->bodies.empty()) std::abort();
  return imported->bodies[0].shape;
}

const HardBody& hard_body(int which) {
  constexpr double pi = std::numbers::pi;
  const auto ball = [](double r) {
    return HardBody{[r] { return checked(adapter::sphere_operation({0, 0, 0}, r)); },
                    4.0 / 3.0 * pi * r * r * r};
  };
  const auto rod = [](double r, double h) {
    return HardBody{[r, h] { return cylinder(0, 0, r, 0, h); }, pi * r * r * h};
  };
  // A square of side s revolved about one of its sides: a cylinder whose
  // side is a revolution.
  const auto revolved_square = [](double s) {
    return HardBody{[s] {
                      const std::vector<vantorel::kernel::core::Point3> points{
                          {0, 0, 0}, {s, 0, 0}, {s, 0, s}, {0, 0, s}};
                      const ShapeHandle profile = adapter::make_face_handle(
                          topology::testing::build_shell(points, {{{0, 1, 2, 3}}}).faces.front());
                      return checked(adapter::revolve_operation(profile, {0, 0, 0}, {0, 0, 1}, 360));
                    },
                    pi * s * s * s};
  };
  // Bodies 7 to 11: slender cylinders of 10^5 and 10^6 radii and a revolved
  // square of side 10^4, each to be measured within 0.05 s.
  static const HardBody bodies[] = {rod(1, 100),        rod(1, 1000),      rod(0.1, 100),
                                    ball(0.1),          ball(0.01),        ball(2e-6),
                                    {elliptic_prism, pi * 20 * 10 * 10},   rod(0.01, 1000),
                                    rod(1, 1e5),        rod(0.001, 100),   rod(1, 1e6),
                                    revolved_square(1e4)};
  return bodies[which];
}

// Cold measurements on all cores; "error" is relative to the closed form.
void BM_HardBodiesCold(benchmark::State& state) {
  const HardBody& hard = hard_body(static_cast<int>(state.range(0)));
  const ShapeHandle shape = hard.make();
  double volume = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    meshing::clear_face_mesh_cache();
    adapter::clear_body_mass_memo();
    adapter::clear_flux_volume_memo();
    state.ResumeTiming();
    const adapter::KernelResult<adapter::MassProperties> m = adapter::mass_properties_operation(shape);
    if (!m) std::abort();
    volume = m->volume;
  }
  state.counters["error"] = (volume - hard.volume) / hard.volume;
}


ShapeHandle imported_file(const char* file) {
  const std::string dir = std::string(VANTOREL_SOURCE_DIR) + "/kernel/adapter/import/testdata/";
  std::ifstream in(dir + file, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                        std::istreambuf_iterator<char>()};
  auto imported = adapter::make_kernel()->operations()->direct_edit()->import_step(bytes);
  if (!imported || imported->bodies.empty()) std::abort();
  return imported->bodies[0].shape;
}

// A cylinder r 5 h 10 with its top rim (both rims) rounded by r.
HardBody rounded_rim(double r, bool both) {
  constexpr double pi = std::numbers::pi;
  constexpr double R = 5, h = 10;
  // The rim's removed ring: the corner r × r less the quarter disc, its
  // area r²(1 − π/4) about the axis at R − r(5/6 − π/4)/(1 − π/4) (Pappus).
  const double removed = 2 * pi * (R * r * r * (1 - pi / 4) - r * r * r * (5.0 / 6.0 - pi / 4));
  const double volume = pi * R * R * h - (both ? 2 : 1) * removed;
  return HardBody{[r, both] {
                    ShapeHandle body = cylinder(0, 0, R, 0, h);
                    const auto edges = adapter::solid_unique_edges(
                        adapter::solid_from_shape(body).value()->boundaries());
                    std::vector<std::uint32_t> rims;
                    for (std::uint32_t i = 0; i < edges.size(); ++i) {
                      const double z0 = edges[i].front().point().z, z1 = edges[i].back().point().z;
                      if (z0 == z1 && (z0 == h || (both && z0 == 0))) rims.push_back(i);
                    }
                    return checked(adapter::fillet_operation(body, rims, r, false));
                  },
                  volume};
}

// A loft section: a circle of diameter w, or a rectangle w x d, at height z.
vantorel::kernel::api::skin::PlanarProfile loft_section(bool circle, double w, double d, double z) {
  namespace skin = vantorel::kernel::api::skin;
  skin::PlanarProfile p;
  if (circle) {
    p.outer = skin::CircleLoop{{0, 0}, w / 2};
  } else {
    skin::PathLoop path;
    path.start = {-w / 2, -d / 2};
    path.segments = {skin::LineTo{{w / 2, -d / 2}}, skin::LineTo{{w / 2, d / 2}},
                     skin::LineTo{{-w / 2, d / 2}}, skin::LineTo{{-w / 2, -d / 2}}};
    p.outer = path;
  }
  p.plane.origin = {0, 0, z};
  return p;
}

HardBody smooth_loft(std::vector<vantorel::kernel::api::skin::PlanarProfile> sections,
                     std::uint8_t start, std::uint8_t end, double volume) {
  return HardBody{[sections, start, end] {
                    return checked(adapter::loft_operation(sections, false, 1, start, 1, end, {}));
                  },
                  volume};
}

const HardBody& costly_body(int which) {
  constexpr double pi = std::numbers::pi;
  static const HardBody bodies[] = {
      {[] { return imported_file("foreign_nurbs_torus.step"); }, 2 * pi * pi * 40 * 100},
      {[] { return imported_file("foreign_offset_loft.step"); }, 30523.981230162084},
      rounded_rim(4.5, false),
      rounded_rim(4.9, false),
      rounded_rim(4.99, false),
      rounded_rim(4.5, true),
      rounded_rim(4.9, true),
      rounded_rim(4.99, true),
      smooth_loft({loft_section(false, 100, 100, 0), loft_section(true, 10, 10, 5)},
                  adapter::kLoftConditionNormal, adapter::kLoftConditionNone, 25780.408810619741),
      smooth_loft({loft_section(false, 10, 5, 0), loft_section(false, 100, 100, 50),
                   loft_section(true, 10, 10, 55)},
                  adapter::kLoftConditionNone, adapter::kLoftConditionNone, 302145.56736703945),
      smooth_loft({loft_section(false, 40, 40, 0), loft_section(true, 40, 40, 10),
                   loft_section(false, 40, 40, 20)},
                  adapter::kLoftConditionNormal, adapter::kLoftConditionNormal, 28581.213509634093)};
  return bodies[which];
}

// Measures `shape` cold on one thread each iteration (the body made outside
// the timing); sets the peak counter and returns the volume.
double measure_cold(benchmark::State& state, const ShapeHandle& shape) {
  tbb::task_arena arena(1);
  double volume = 0.0;
  meshing::clear_face_mesh_cache();
  adapter::clear_body_mass_memo();
  adapter::clear_flux_volume_memo();
  const double resident = vantorel::bench::resident_megabytes_reset();
  for (auto _ : state) {
    state.PauseTiming();
    meshing::clear_face_mesh_cache();
    adapter::clear_body_mass_memo();
    adapter::clear_flux_volume_memo();
    state.ResumeTiming();
    arena.execute([&] {
      const adapter::KernelResult<adapter::MassProperties> m = adapter::mass_properties_operation(shape);
      if (!m) std::abort();
      volume = m->volume;
    });
  }
  state.counters["volume"] = volume;
  state.counters["peak_MB"] = vantorel::bench::status_megabytes("VmHWM") - resident;
  return volume;
}

void BM_CostlyBodiesCold(benchmark::State& state) {
  const HardBody& hard = costly_body(static_cast<int>(state.range(0)));
  const double volume = measure_cold(state, hard.make());
  state.counters["error"] = (volume - hard.volume) / hard.volume;
}

// The rectangle x −9…1, y −14.5…−10 swept along a helix of no radius and
// pitch 6 (turned 60° a millimetre about z), less the block
// (0,0,0)–(10,10,10): the tight bends of its crossings ask for a tolerance
// whose spline grids would hold tens of millions of cells, and the
// measurement takes a coarser one within their ceiling. "peak_MB" is the
// figure to watch.
void BM_TwistedSweepCutCold(benchmark::State& state) {
  api::skin::PlanarProfile rectangle;
  api::skin::PathLoop path;
  path.start = {1, -10};
  for (const api::skin::Point2 corner : {api::skin::Point2{-9, -10}, {-9, -14.5}, {1, -14.5}, {1, -10}})
    path.segments.push_back(api::skin::LineTo{corner});
  rectangle.outer = path;
  api::skin::SweepHelix helix;
  helix.radius = 1e-100;
  helix.pitch = 6;
  helix.turns = 6;
  const auto kernel = adapter::make_kernel();
  const ShapeHandle sweep =
      checked(kernel->operations()->sweep_along_path(rectangle, helix, api::skin::SweepOrientation::Frenet));
  const ShapeHandle block = checked(adapter::box_operation({0, 0, 0}, {10, 10, 10}));
  measure_cold(state, checked(adapter::boolean_operation(sweep, block, api::BooleanKind::Cut)));
}

constexpr double kPlateSide = 40, kPlateThickness = 10;

struct Mouth {
  double degrees, r, d;
  bool chamfer;
  double side = kPlateSide;
  double drill = 40;  // how far the drill reaches either side of the origin
};

// The last rows are steep mouths on a plate 120 wide (a bore of r 10 at 60°
// would break through the narrow plate's top), one on a plate 300 wide
// drilled 200 either side, and the steepest slope rounded on the ball.
constexpr Mouth kMouths[] = {{0, 5, 1, false},        {30, 5, 1, false},     {15, 5, 1, false},
                             {45, 5, 1, false},       {0, 8, 1.5, false},    {30, 8, 1.5, false},
                             {0, 5, 1, true},         {30, 5, 1, true},      {60, 5, 1, false, 120},
                             {60, 10, 3, false, 120}, {45, 5, 3, false, 120}, {60, 5, 3, false, 300, 200},
                             {67.5, 5, 3, false, 120}, {67.5, 5, 1, false, 120}};

// The plate turned by the mouth's slope less the bore, its top mouth blended.
ShapeHandle blended_mouth(const Mouth& m) {
  const double tilt = m.degrees * std::numbers::pi / 180;
  const ShapeHandle box = checked(adapter::box_operation(
      {-m.side / 2, -m.side / 2, 0}, {m.side / 2, m.side / 2, kPlateThickness}));
  const ShapeHandle plate = checked(adapter::transform_operation(
      box, vantorel::kernel::core::Matrix4::from_axis_angle({1, 0, 0}, tilt)));
  const ShapeHandle body = checked(
      adapter::boolean_operation(plate, cylinder(0, 0, m.r, -m.drill, 2 * m.drill), api::BooleanKind::Cut));
  const vantorel::kernel::core::Vector3 top{0, -std::sin(tilt), std::cos(tilt)};
  const auto edges =
      adapter::solid_unique_edges(adapter::solid_from_shape(body).value()->boundaries());
  std::vector<std::uint32_t> mouth;
  for (std::uint32_t i = 0; i < edges.size(); ++i) {
    bool on = true;
    for (const auto& p : adapter::sample_edge_points(edges[i], 5))
      on = on && std::abs(std::hypot(p.x, p.y) - m.r) < 1e-6 &&
           std::abs(p.y * top.y + p.z * top.z - kPlateThickness) < 1e-6;
    if (on) mouth.push_back(i);
  }
  return checked(adapter::fillet_operation(body, mouth, m.d, m.chamfer));
}

void BM_MouthBlendCold(benchmark::State& state) {
  const Mouth& m = kMouths[state.range(0)];
  const double volume = measure_cold(state, blended_mouth(m));
  const double tilt = m.degrees * std::numbers::pi / 180;
  const auto one_decimal = [](double x) {
    const std::string text = std::to_string(x);
    return text.substr(0, text.find('.') + 2);
  };
  const std::string degrees = m.degrees == std::floor(m.degrees)
                                  ? std::to_string(static_cast<int>(m.degrees))
                                  : one_decimal(m.degrees);
  state.SetLabel(degrees + " deg, r " + one_decimal(m.r) +
                 (m.chamfer ? ", chamfer " : ", round ") + one_decimal(m.d) +
                 (m.side == kPlateSide ? "" : ", plate " + std::to_string(static_cast<int>(m.side))) +
                 (m.drill == 40 ? "" : ", drill " + std::to_string(static_cast<int>(2 * m.drill))));
  // Each vertical line through the bore crosses the plate over its thickness / cos(tilt).
  const double drilled = m.side * m.side * kPlateThickness -
                         std::numbers::pi * m.r * m.r * kPlateThickness / std::cos(tilt);
  state.counters["removed_mm3"] = drilled - volume;
}

void bodies_and_threads(benchmark::internal::Benchmark* b) {
  const int all = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  for (int which : {0, 1, 2}) {
    b->Args({which, 1});
    b->Args({which, all});
  }
  b->ArgNames({"body", "threads"});
}

void thread_counts(benchmark::internal::Benchmark* b) {
  b->Arg(1);
  b->Arg(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
}

BENCHMARK(BM_MassPropertiesCold)->Apply(bodies_and_threads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MassPropertiesWarm)->Apply(bodies_and_threads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResultVolumeCheck)->Apply(bodies_and_threads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HardBodiesCold)
    ->DenseRange(0, 11)
    ->ArgName("body")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CostlyBodiesCold)->DenseRange(0, 10)->ArgName("body")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwistedSweepCutCold)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MouthBlendCold)
    ->DenseRange(0, std::size(kMouths) - 1)
    ->ArgName("mouth")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlateDrilling)->Apply(thread_counts)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
