// Mass properties and measurement of two bodies of about 10,000 faces each:
// a box of side 41 tiled into 41 × 41 unit squares per side (planar faces,
// exact volume and area), and a 100 × 50 × 1 plate pierced by 5,000 round
// holes of radius 0.3, each hole wall two half-cylinder faces (every hole
// shortens the plate's chords). Counters: triangles measured, and the
// relative error of area and volume against the exact values. The box shown
// and answered (the enclosing box) of the same two bodies and of a block
// 80 × 50 × 15 with its vertical edges rounded 3 (spline rounds), with
// its largest distance from the exact box as a share of the diagonal.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <numbers>
#include <optional>
#include <tuple>
#include <vector>

#include "kernel/adapter/bodies/enclosing_box.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/shell_unique_edges.hpp"
#include "kernel/adapter/bodies/tessellation_driver.hpp"
#include "kernel/adapter/kernel_object.hpp"
#include "kernel/adapter/queries/mass_properties.hpp"
#include "kernel/adapter/queries/measurement.hpp"
#include "kernel/topology/testing/test_solids.hpp"

namespace {

namespace adapter = vantorel::kernel::adapter;
namespace topology = vantorel::kernel::topology;
namespace geometry = vantorel::kernel::geometry;
using vantorel::kernel::core::Point3;
using vantorel::kernel::core::Vector3;

constexpr double kPi = std::numbers::pi;

// Volume and area come from formulas, not from the kernel, so they can serve as the reference for
// its results. Both must be above zero for BM_MassProperties, which divides by them.
struct Fixture {
  adapter::ShapeHandle body;
  double volume;
  double area;
};

// Six sides of n × n unit squares, each loop turning counter-clockwise
// about the outward normal (in-plane axes a, b with a × b outward).
Fixture tiled_box(int n) {
  // Finds the point already made for a grid corner, so squares that meet at a corner, even on
  // different sides of the box, name the same index. Without it each square would bring its own
  // four points and no two faces would share a vertex.
  std::map<std::tuple<int, int, int>, std::size_t> index;
  std::vector<Point3> points;
  auto point = [&](int x, int y, int z) {
    // points.size() is the index the new point is about to get; for a corner seen before,
    // try_emplace keeps the old entry and the size is ignored.
    auto [it, added] = index.try_emplace({x, y, z}, points.size());
    if (added) points.emplace_back(x, y, z);
    return it->second;
  };
  struct Side {
    int origin[3];
    int a[3];
    int b[3];
  };
  // The order of a and b sets the outward direction: for x = 0 it is z × y = -x, for x = n it is y
  // × z = +x. Swapping the two would turn that side's squares inward.
  const Side sides[] = {
      {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{n, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, n, 0}, {0, 0, 1}, {1, 0, 0}},
      {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {{0, 0, n}, {1, 0, 0}, {0, 1, 0}},
  };
  std::vector<topology::testing::FaceLoops> faces;
  for (const Side& s : sides)
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        auto at = [&](int di, int dj) {
          int c[3];
          // On the side x = n with n = 41, square i = 2, j = 3 starts at (41, 2, 3), and at(1, 0)
          // is (41, 3, 3).
          for (int k = 0; k < 3; ++k) c[k] = s.origin[k] + (i + di) * s.a[k] + (j + dj) * s.b[k];
          return point(c[0], c[1], c[2]);
        };
        faces.push_back({{at(0, 0), at(1, 0), at(1, 1), at(0, 1)}});
      }
  topology::testing::BuiltShell shell = topology::testing::build_shell(points, faces);
  // A double, so the products below are not integer arithmetic. For n = 41 the volume is 68,921
  // and the area 10,086, which is also the number of unit faces.
  const double side = n;
  return {adapter::make_solid_handle(
              topology::Solid::new_unchecked({topology::Shell{std::move(shell.faces)}})),
          side * side * side, 6.0 * side * side};
}

topology::Edge line(const topology::Vertex& a, const topology::Vertex& b) {
  return topology::Edge(a, b, topology::Curve(geometry::Line<Point3>{a.point(), b.point()}));
}

// A half circle of radius r about (cx, cy) at height z from angle a.
topology::Curve arc(double cx, double cy, double r, double z, double a) {
  // The cosine of 45 degrees, the weight of the middle control point of a quarter circle. Two
  // quarters make the half circle, with five control points in all.
  const double w = std::sqrt(0.5);
  std::vector<vantorel::kernel::core::Vector4> cps;
  for (int i = 0; i < 5; ++i) {
    const double angle = a + i * kPi / 4.0;
    // Even points lie on the circle, odd ones where the tangents of their neighbours meet, at r /
    // w. Around (0.5, 0.5) with r = 0.3 and a = 0 the points are (0.8, 0.5), (0.8, 0.8), (0.5,
    // 0.8), (0.2, 0.8) and (0.2, 0.5). Coordinates are stored multiplied by their weight.
    const double radius = i % 2 == 1 ? r / w : r;
    const double weight = i % 2 == 1 ? w : 1.0;
    cps.emplace_back((cx + radius * std::cos(angle)) * weight, (cy + radius * std::sin(angle)) * weight,
                     z * weight, weight);
  }
  // Degree 2 needs 5 + 2 + 1 = 8 knots. The double knot at 0.5 is where the two quarters join.
  return geometry::NurbsCurve<vantorel::kernel::core::Vector4>(
      geometry::KnotVec::from_vec({0, 0, 0, 0.5, 0.5, 1, 1, 1}), std::move(cps));
}

// The plate [0, nx] × [0, ny] × [0, 1] with a hole of radius r at the middle
// of every unit cell. A hole wall faces its axis: its surface (a line
// revolved about the axis) points inward, and its wires run against the
// plate's cap loops.
Fixture plate_with_holes(int nx, int ny, double r) {
  using topology::Face;
  using topology::Vertex;
  using topology::Wire;
  // The callers order the points so that (p - o) × (q - o) points out of the plate: the bottom
  // takes y before x, which gives -z.
  auto plane = [](Point3 o, Point3 p, Point3 q) {
    return topology::Shared<topology::Surface>(topology::Surface(geometry::Plane{o, p, q}));
  };
  const double x1 = nx, y1 = ny;
  const Vertex b00({0, 0, 0}), b10({x1, 0, 0}), b11({x1, y1, 0}), b01({0, y1, 0});
  const Vertex t00({0, 0, 1}), t10({x1, 0, 1}), t11({x1, y1, 1}), t01({0, y1, 1});
  const topology::Edge e0 = line(b00, b10), e1 = line(b10, b11), e2 = line(b11, b01), e3 = line(b01, b00);
  const topology::Edge f0 = line(t00, t10), f1 = line(t10, t11), f2 = line(t11, t01), f3 = line(t01, t00);
  const topology::Edge v0 = line(b00, t00), v1 = line(b10, t10), v2 = line(b11, t11), v3 = line(b01, t01);
  // The outer loop comes first and the hole loops are added behind it. Each edge is used by two
  // faces in opposite directions: f0 runs forward here and inverted in a side face, e0 the other
  // way round.
  std::vector<Wire> top{Wire{f0, f1, f2, f3}};
  std::vector<Wire> bottom{Wire{e3.inverse(), e2.inverse(), e1.inverse(), e0.inverse()}};
  std::vector<Face> faces;
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < ny; ++j) {
      const double cx = i + 0.5, cy = j + 0.5;
      // Two opposite points split each circle, so every arc joins two different vertices. r must
      // stay below 0.5, or the holes of neighbouring cells would touch.
      const Vertex h0({cx + r, cy, 0}), h1({cx - r, cy, 0}), k0({cx + r, cy, 1}), k1({cx - r, cy, 1});
      const topology::Edge a0(h0, h1, arc(cx, cy, r, 0, 0)), a1(h1, h0, arc(cx, cy, r, 0, kPi));
      const topology::Edge u0(k0, k1, arc(cx, cy, r, 1, 0)), u1(k1, k0, arc(cx, cy, r, 1, kPi));
      const topology::Edge s0 = line(h0, k0), s1 = line(h1, k1);
      // Seen from above, u0 and u1 turn counter-clockwise, so inverted they turn clockwise,
      // against the outer loop, as a hole in the top must. The bottom faces down and takes a0 and
      // a1 as they are.
      top.push_back(Wire{u1.inverse(), u0.inverse()});
      bottom.push_back(Wire{a0, a1});
      const topology::Shared<topology::Surface> wall(topology::Surface(geometry::RevolutedCurve{
          geometry::RevolutionSurface{topology::Curve(geometry::Line<Point3>{h0.point(), k0.point()}),
                                      geometry::Revolution{Point3(cx, cy, 0), Vector3(0, 0, 1)}}}));
      // Up s0, along the upper arc, down s1 and back along the lower arc. The other half uses s0
      // and s1 the opposite way, and both halves share one surface.
      faces.push_back(Face::new_unchecked({Wire{s0, u0, s1.inverse(), a0.inverse()}}, wall));
      faces.push_back(Face::new_unchecked({Wire{s1, u1, s0.inverse(), a1.inverse()}}, wall));
    }
  faces.push_back(Face::new_unchecked(std::move(top), plane({0, 0, 1}, {1, 0, 1}, {0, 1, 1})));
  faces.push_back(Face::new_unchecked(std::move(bottom), plane({0, 0, 0}, {0, 1, 0}, {1, 0, 0})));
  faces.push_back(Face::new_unchecked({Wire{e0, v1, f0.inverse(), v0.inverse()}},
                                      plane({0, 0, 0}, {1, 0, 0}, {0, 0, 1})));
  faces.push_back(Face::new_unchecked({Wire{e1, v2, f1.inverse(), v1.inverse()}},
                                      plane({x1, 0, 0}, {x1, 1, 0}, {x1, 0, 1})));
  faces.push_back(Face::new_unchecked({Wire{e2, v3, f2.inverse(), v2.inverse()}},
                                      plane({x1, y1, 0}, {x1 - 1, y1, 0}, {x1, y1, 1})));
  faces.push_back(Face::new_unchecked({Wire{e3, v0, f3.inverse(), v3.inverse()}},
                                      plane({0, y1, 0}, {0, y1 - 1, 0}, {0, y1, 1})));
  const double holes = static_cast<double>(nx) * ny;
  const double volume = x1 * y1 - holes * kPi * r * r;
  // The plate is 1 thick, so the volume, about 3,586.3, equals the area of one cap and counts
  // twice. The outer sides add 300 and the hole walls about 9,424.8, together about 16,897.3.
  const double area = 2.0 * volume + 2.0 * (x1 + y1) + holes * 2.0 * kPi * r;
  return {adapter::make_solid_handle(topology::Solid::new_unchecked({topology::Shell{std::move(faces)}})),
          volume, area};
}

// The first call builds both bodies, whichever is asked for. Callers do this ahead of their loops,
// so it is not timed.
const Fixture& fixture(int which) {
  static const Fixture box = tiled_box(41);
  static const Fixture plate = plate_with_holes(100, 50, 0.3);
  return which == 0 ? box : plate;
}

void BM_MassProperties(benchmark::State& state) {
  const Fixture& f = fixture(static_cast<int>(state.range(0)));
  // Declared outside the loop so the counters can read the last result. This first call is not
  // timed.
  adapter::KernelResult<adapter::MassProperties> m = adapter::mass_properties_operation(f.body);
  for (auto _ : state) {
    m = adapter::mass_properties_operation(f.body);
    if (!m) {
      state.SkipWithError(m.error().message.c_str());
      return;
    }
    const double volume = m.value().volume;
    benchmark::DoNotOptimize(volume);
  }
  state.counters["volume_error"] = std::abs(m.value().volume - f.volume) / f.volume;
  state.counters["area_error"] = std::abs(m.value().area - f.area) / f.area;
}
BENCHMARK(BM_MassProperties)->Arg(0)->Arg(1)->ArgName("plate")->Unit(benchmark::kMillisecond);

void BM_Measurement(benchmark::State& state) {
  const Fixture& f = fixture(static_cast<int>(state.range(0)));
  adapter::KernelResult<adapter::BodyMeasurement> m = adapter::measurement_operation(f.body);
  for (auto _ : state) {
    m = adapter::measurement_operation(f.body);
    if (!m) {
      state.SkipWithError(m.error().message.c_str());
      return;
    }
    benchmark::DoNotOptimize(m.value().faces.data());
  }
  // Summed over the whole body, so a face measured too large can cancel one measured too small;
  // area_error is no bound for a single face.
  double area = 0.0, triangles = 0.0;
  for (const adapter::FaceMeasurement& face : m.value().faces) {
    area += face.area;
    triangles += static_cast<double>(face.triangles.size());
  }
  state.counters["faces"] = static_cast<double>(m.value().faces.size());
  state.counters["triangles"] = triangles;
  state.counters["area_error"] = std::abs(area - f.area) / f.area;
}
BENCHMARK(BM_Measurement)->Arg(0)->Arg(1)->ArgName("plate")->Unit(benchmark::kMillisecond);

// The block (0, 0, 0)–(80, 50, 15) with its vertical edges rounded 3.
Fixture rounded_block() {
  const auto kernel = adapter::make_kernel();
  const vantorel::kernel::api::KernelOperations& ops = *kernel->operations();
  const adapter::ShapeHandle block = ops.box({0, 0, 0}, {80, 50, 15}).value();
  const std::vector<topology::Edge> edges =
      adapter::solid_unique_edges(adapter::solid_from_shape(block).value()->boundaries());
  std::vector<std::uint32_t> vertical;
  // The indexes are positions in this edge list and go to fillet as they are, so both must number
  // the edges alike.
  for (std::uint32_t i = 0; i < edges.size(); ++i) {
    const Vector3 d = edges[i].back().point() - edges[i].front().point();
    // The exact comparison with zero picks the four edges of the form (0, 0, ±15).
    if (d.x == 0 && d.y == 0) vertical.push_back(i);
  }
  // Volume and area are left at zero, so this body is fit only for BM_EnclosingBox, which reads
  // neither.
  return {ops.fillet(block, vertical, 3, vantorel::kernel::api::EdgeBlend::Fillet).value(), 0.0, 0.0};
}

void BM_EnclosingBox(benchmark::State& state) {
  static const Fixture rounded = rounded_block();
  const int which = static_cast<int>(state.range(0));
  const Fixture& f = which == 2 ? rounded : fixture(which);
  // Indexed by the benchmark's argument, so the rows keep the order box, plate, block. Rounding
  // the vertical edges leaves the block's extents as they were, since its flat sides still reach
  // all six planes.
  const Point3 exact[3][2] = {{{0, 0, 0}, {41, 41, 41}}, {{0, 0, 0}, {100, 50, 1}}, {{0, 0, 0}, {80, 50, 15}}};
  const auto& shells = adapter::solid_from_shape(f.body).value()->boundaries();
  std::optional<adapter::BoundingBox> box;
  for (auto _ : state) {
    box = adapter::enclosing_box(shells);
    benchmark::DoNotOptimize(box);
  }
  // Checked before the bounds are read below, because the optional may be empty.
  if (!box) {
    state.SkipWithError("no box");
    return;
  }
  double off = 0.0;
  for (int k = 0; k < 3; ++k)
    off = std::fmax(off, std::fmax(std::abs(box->min[k] - exact[which][0][k]), std::abs(box->max[k] - exact[which][1][k])));
  // Dividing by the diagonal makes bodies of different size comparable: the block's is about 95.5,
  // so a bound off by 0.01 gives about 0.0001.
  state.counters["box_error"] = off / vantorel::kernel::core::magnitude(exact[which][1] - exact[which][0]);
}
BENCHMARK(BM_EnclosingBox)->Arg(0)->Arg(1)->Arg(2)->ArgName("body")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
