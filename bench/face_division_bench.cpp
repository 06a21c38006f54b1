// The boolean's face-division work: the intersection polylines of one face
// pair (mesh crossing, chaining, points brought onto both surfaces), the
// division of an expensive intersection curve, the division of a plate with
// many hole loops, and the hint-free nearest-point search. Counters report
// what was found and, for the pair benchmarks, how far the curve points lie
// from the two exact surfaces.
#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

#include "kernel/geometry/bounded_nearest.hpp"
#include "kernel/geometry/knot_vec.hpp"
#include "kernel/geometry/surface_search.hpp"
#include "kernel/solid/divide/divide_faces.hpp"
#include "kernel/solid/intersection/boolean_curve.hpp"
#include "kernel/solid/loops_store/pair_intersection.hpp"

namespace {

using namespace vantorel::kernel;
using core::Point2;
using core::Point3;
using core::Vector3;
using geometry::Surface;

// A bicubic Bézier patch o + s·u + t·v, bent by `bend` along w in both
// directions.
Surface bicubic(Point3 o, Vector3 u, Vector3 v, Vector3 w, double bend) {
  // The outer entries are 0, so the patch's corners stay at o, o + u, o + v and o + u + v. With
  // the control points at thirds, s and t run evenly along u and v. The lifts add up: for a bend
  // of 0.2, control point (1, 1) rises by 0.4 and (1, 2) by 0. A bend of 0 gives a flat patch that
  // is still a bicubic.
  const double lift[4] = {0.0, bend, -bend, 0.0};
  std::vector<std::vector<Point3>> cps(4, std::vector<Point3>(4));
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      cps[i][j] = o + u * (i / 3.0) + v * (j / 3.0) + w * (lift[i] + lift[j]);
  return geometry::BsplineSurface<Point3>(geometry::KnotVec::bezier_knots(3),
                                          geometry::KnotVec::bezier_knots(3), cps);
}

// A vertical line at distance 1 from the z axis, turned about that axis: radius 1, from z = -1 to
// z = 1.
Surface cylinder() {
  return geometry::RevolutedCurve{
      {geometry::Curve(geometry::Line<Point3>{{1, 0, -1}, {1, 0, 1}}), {{0, 0, 0}, {0, 0, 1}}},
      core::Matrix4::identity(), true};
}

Surface plane(Point3 o, Vector3 u, Vector3 v) { return geometry::Plane{o, o + u, o + v}; }

// The face of a surface over [u0, u1] × [v0, v1], meshed as an n × n grid of
// quads split in two, bounded by its outline.
struct Face {
  // Both lists hold one element, at index 0; they are vectors because FacePairInputs takes the
  // lists of a whole operand.
  std::vector<solid::MeshedFace> meshed;
  std::vector<solid::WorkingFace> working;
  Surface surface;

  Face(const Surface& s, Point2 lo, Point2 hi, int n) : surface(s) {
    mesh::PolygonMesh m;
    // The positions are stored with j running fastest, and `at` computes its index i · (n + 1) + j
    // from that order, so the two must change together.
    for (int i = 0; i <= n; ++i)
      for (int j = 0; j <= n; ++j)
        m.positions.push_back(s.evaluate(lo.x + (hi.x - lo.x) * i / n, lo.y + (hi.y - lo.y) * j / n));
    const auto at = [n](int i, int j) {
      return mesh::StandardVertex{static_cast<std::size_t>(i * (n + 1) + j), std::nullopt, std::nullopt};
    };
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        // Both halves share the diagonal from (i, j) to (i + 1, j + 1) and turn the same way in
        // the parameter plane. The mesh has 2n² triangles.
        m.tri_faces.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
        m.tri_faces.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
      }
    // Walks once round the parameter rectangle over the mesh's own points. Each side leaves its
    // last point to the next, so the outline has 4n points and the corners sit at 0, n, 2n and 3n.
    std::vector<Point3> outline;
    for (int i = 0; i < n; ++i) outline.push_back(m.positions[at(i, 0).pos]);
    for (int j = 0; j < n; ++j) outline.push_back(m.positions[at(n, j).pos]);
    for (int i = n; i > 0; --i) outline.push_back(m.positions[at(i, n).pos]);
    for (int j = n; j > 0; --j) outline.push_back(m.positions[at(0, j).pos]);
    std::vector<topology::Vertex> corners;
    for (int k = 0; k < 4; ++k) corners.emplace_back(outline[static_cast<std::size_t>(k * n)]);
    topology::MeshedWire wire;
    for (int k = 0; k < 4; ++k) {
      std::vector<Point3> side;
      // A side has n + 1 points, both corners included. The modulo brings the last point of the
      // fourth side, index 4n, back to 0 and so closes the wire.
      for (int q = 0; q <= n; ++q) side.push_back(outline[static_cast<std::size_t>((k * n + q) % (4 * n))]);
      wire.push_back(topology::MeshedEdge(corners[k], corners[(k + 1) % 4], solid::PolylineCurve{side}));
    }
    // The mesh is moved away here, so whatever needs its positions, such as the outline, has to be
    // taken before.
    meshed.push_back(solid::MeshedFace::new_unchecked(
        {wire}, topology::Shared<topology::FaceMesh>(topology::FaceMesh{std::move(m)})));
    // The working face carries the exact surface but no boundary wires; the outline is on the
    // meshed face.
    working.push_back(solid::WorkingFace::new_unchecked({}, topology::Shared<Surface>(s)));
  }
};

// Infinity when the search finds no foot point, so that a failure shows in the maximum instead of
// passing for a distance of 0.
double foot_distance(const Surface& s, const Point3& p) {
  const auto uv = geometry::nearest_parameter(s, p, std::nullopt, 100);
  return uv ? core::distance(s.evaluate(uv->x, uv->y), p) : INFINITY;
}

// Only the collision itself is timed. The distances are measured afterwards, on the records of the
// last pass. A run without a result reports -1 records, and its maximum distance of 0 then means
// that no point was measured.
void run_pair(benchmark::State& state, const Face& a, const Face& b) {
  const solid::FacePairInputs inputs{a.meshed, b.meshed, a.working, b.working, 1e-4, 1e-6};
  std::optional<std::vector<solid::IntersectionRecord>> records;
  for (auto _ : state) {
    records = solid::polyline_collisions(inputs, 0, 0);
    benchmark::DoNotOptimize(records);
  }
  double worst = 0.0, points = 0.0;
  if (records)
    for (const auto& r : *records)
      for (const Point3& p : r.curve.leader.points) {
        worst = std::max({worst, foot_distance(a.surface, p), foot_distance(b.surface, p)});
        ++points;
      }
  state.counters["triangles"] = static_cast<double>(a.meshed[0].surface()->tri_faces.size());
  state.counters["records"] = records ? static_cast<double>(records->size()) : -1.0;
  state.counters["points"] = points;
  state.counters["max_surface_distance"] = worst;
}

void BM_PolylineCollisionsBicubic(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Face a(bicubic({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0.2), {0, 0}, {1, 1}, n);
  // The second patch stands upright near x = 0.5 and reaches from y = -0.1 to 1.1, past the first
  // one on both sides, so the curve crosses the first patch from edge to edge.
  const Face b(bicubic({0.5, -0.1, -0.5}, {0.1, 0, 1}, {0, 1.2, 0}, {1, 0, 0}, 0.2), {0, 0}, {1, 1}, n);
  run_pair(state, a, b);
}

void BM_PolylineCollisionsCylinderPlane(benchmark::State& state) {
  const Face a(cylinder(), {0, 0}, {1, 6.283185307179586}, 64);
  // Over the cylinder's width the plane rises from z = 0.575 to z = 0.725, well inside its height,
  // so the section is a closed ellipse that also crosses the seam where the angle returns to its
  // start.
  const Face b(plane({-2, -2, 0.5}, {4, 0, 0.3}, {0, 4, 0}), {0, 0}, {1, 1}, 4);
  run_pair(state, a, b);
}

void BM_PolylineCollisionsPlanePlane(benchmark::State& state) {
  const Face a(plane({-2, -2, 0}, {4, 0, 0}, {0, 4, 0}), {0, 0}, {1, 1}, 8);
  // The second plane meets z = 0 halfway up, at y = 0.4, which is a grid row of its mesh. The cut
  // from (-1, 0.4, 0) to (1, 0.4, 0) therefore runs along mesh edges and ends inside the first
  // face.
  const Face b(plane({-1, 0.3, -1}, {2, 0, 0}, {0, 0.2, 2}), {0, 0}, {1, 1}, 8);
  run_pair(state, a, b);
}

// A great circle of radius 0.5: a sphere about the origin cut by the plane
// z = 0.1·x + 0.05·y given as a bicubic patch, so every point of the curve
// runs the patch's grid presearch and Newton search.
solid::IntersectionCurve expensive_curve() {
  const Vector3 n = core::normalize(Vector3{-0.1, -0.05, 1.0});
  // The corner and both directions satisfy the plane's equation, for example -0.1 - 0.05 = -0.15
  // at (-1, -1). As the bend is 0, passing n as the lift direction has no effect.
  const Surface tilted = bicubic({-1, -1, -0.15}, {2, 0, 0.2}, {0, 2, 0.1}, n, 0.0);
  const Surface ball = geometry::SphericalSurface{geometry::Sphere{{0, 0, 0}, 0.5}};
  const Vector3 e1 = core::normalize(core::cross(n, Vector3{0, 1, 0}));
  // Already of unit length, since n and e1 are perpendicular unit vectors.
  const Vector3 e2 = core::cross(n, e1);
  geometry::Polyline<Point3> leader;
  // 65 points for 64 chords: the last repeats the first, and the curve parameter runs from 0 to
  // 64. A chord strays up to 0.0006 from the circle.
  for (int k = 0; k <= 64; ++k) {
    const double a = 6.283185307179586 * k / 64;
    leader.points.push_back(Point3{0, 0, 0} + (e1 * std::cos(a) + e2 * std::sin(a)) * 0.5);
  }
  return solid::IntersectionCurve{tilted, ball, leader};
}

void BM_BooleanCurveDivision(benchmark::State& state) {
  // The thread limit holds for as long as this object lives, so it must stay a named local of the
  // benchmark.
  const tbb::global_control threads(tbb::global_control::max_allowed_parallelism,
                                    static_cast<std::size_t>(state.range(1)));
  const solid::IntersectionCurve c = expensive_curve();
  const Point3 p0 = c.point_at(0.0), p1 = c.point_at(64.0);
  std::size_t points = 0;
  for (auto _ : state) {
    if (state.range(0) == 0) {
      // Set anew in each pass, so that a pass can't start from what an earlier call left of it.
      std::uint64_t budget = 65536;
      points = solid::divide_parameter_range(c, 0.0, 64.0, p0, p1, 1e-4, 100, budget).points.size();
    } else {
      // Same range and end points as the sequential branch, so the point counters can be compared.
      // No result counts as 0 points.
      const auto d = solid::divide_parameter_range_parallel(c, 0.0, 64.0, p0, p1, 1e-4, 100, 6);
      points = d ? d->points.size() : 0;
    }
  }
  state.counters["points"] = static_cast<double>(points);
  state.counters["parallel"] = static_cast<double>(state.range(0));
}

// A 21 × 2 plate in z = 0 with 20 square holes, each marked both ways.
void BM_DivideOperandFacesPlate(benchmark::State& state) {
  const tbb::global_control threads(tbb::global_control::max_allowed_parallelism,
                                    static_cast<std::size_t>(state.range(0)));
  const auto line = [](const topology::Vertex& a, const topology::Vertex& b) {
    return solid::WorkingEdge(a, b, solid::BooleanCurve(geometry::Curve(geometry::Line<Point3>{a.point(), b.point()})));
  };
  // Each vertex is made once and used by the two edges that meet there; the modulo joins the last
  // edge to the first vertex.
  const auto ring = [&](const std::vector<Point3>& p) {
    std::vector<topology::Vertex> v;
    for (const Point3& q : p) v.emplace_back(q);
    solid::WorkingWire w;
    for (std::size_t k = 0; k < v.size(); ++k) w.push_back(line(v[k], v[(k + 1) % v.size()]));
    return w;
  };
  const solid::WorkingWire outer = ring({{0, 0, 0}, {21, 0, 0}, {21, 2, 0}, {0, 2, 0}});
  solid::FaceLoops<solid::BooleanCurve> loops{{outer, solid::FaceStatus::Unknown}};
  for (int h = 0; h < 20; ++h) {
    const double x = 0.5 + h;
    // Each opening is 0.5 wide and 1 high, running counter-clockwise seen from +z. They start at x
    // = 0.5, 1.5 and so on to 19.5, leaving 0.5 of plate between neighbours.
    const solid::WorkingWire hole = ring({{x, 0.5, 0}, {x + 0.5, 0.5, 0}, {x + 0.5, 1.5, 0}, {x, 1.5, 0}});
    // The reversed wire is the opening's edge as seen from the plate, the forward one bounds the
    // piece inside it. With the outer wire a face has 41 loops.
    loops.push_back({hole.inverse(), solid::FaceStatus::Or});
    loops.push_back({hole, solid::FaceStatus::And});
  }
  std::vector<solid::WorkingFace> faces;
  std::vector<solid::FaceLoops<solid::BooleanCurve>> lists;
  // Eight equal faces give the threads work to share. Faces and loop lists are filled in step, so
  // that list f belongs to face f.
  for (int f = 0; f < 8; ++f) {
    faces.push_back(solid::WorkingFace::new_unchecked(
        {outer}, topology::Shared<Surface>(plane({0, 0, 0}, {1, 0, 0}, {0, 1, 0}))));
    lists.push_back(loops);
  }
  std::size_t out = 0;
  for (auto _ : state) {
    const auto divided = solid::divide_operand_faces(faces, lists, {}, 1e-6);
    out = divided ? divided->faces.size() : 0;
  }
  state.counters["faces"] = static_cast<double>(out);
}

void BM_BoundedNearestParameter(benchmark::State& state) {
  const Surface s = bicubic({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0.4);
  // The second target lies beyond the patch in both x and y, so its nearest point is on the
  // border; the other two lie above and below the patch.
  const Point3 targets[] = {{0.5, 0.5, 0.6}, {1.3, -0.2, 0.1}, {0.2, 0.7, -1.0}};
  std::size_t found = 0;
  for (auto _ : state)
    for (const Point3& p : targets) found += geometry::bounded_nearest_parameter(s, p).has_value();
  state.counters["found"] = static_cast<double>(found);
}

// Powers of two below the core count, then the core count itself: 1, 2, 4, 6 for six cores, and 1,
// 2, 4, 8 for eight, without a repeat. hardware_concurrency may return 0 when it is unknown; the
// maximum then leaves a single run with one thread.
void thread_counts(benchmark::internal::Benchmark* b) {
  const int all = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  for (int n = 1; n < all; n *= 2) b->Arg(n);
  b->Arg(all);
}

void division_variants(benchmark::internal::Benchmark* b) {
  const int all = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  // The sequential variant is run once, as the thread limit is there to vary the parallel one.
  b->Args({0, 1});
  for (int n = 1; n < all; n *= 2) b->Args({1, n});
  b->Args({1, all});
}

BENCHMARK(BM_PolylineCollisionsBicubic)->Arg(32)->Arg(64)->Arg(158)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PolylineCollisionsCylinderPlane)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PolylineCollisionsPlanePlane)->Unit(benchmark::kMicrosecond);
// Wall time, because the CPU time taken by default is that of the main thread and would leave out
// the work of the TBB workers.
BENCHMARK(BM_BooleanCurveDivision)->Apply(division_variants)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DivideOperandFacesPlate)->Apply(thread_counts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BoundedNearestParameter)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
