// The healing of imported shells: a plate pierced by 500 seamless holes
// (every hole a closed cylinder face bounded by two closed circle edges) and
// a subdivided cube of about 10 000 planar faces, which only the index scans
// and the pass-through search see. Per phase: time per call (milliseconds);
// per shell: faces and edges before and after (the cuts) and whether the
// result is a closed, connected, manifold shell.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <tuple>
#include <cmath>
#include <numbers>
#include <vector>

#include "kernel/healing/closed_edge_split.hpp"
#include "kernel/healing/closed_face_split.hpp"
#include "kernel/healing/pass_through_split.hpp"
#include "kernel/healing/robust_split.hpp"
#include "kernel/healing/sliver_removal.hpp"
#include "kernel/topology/compressed_shell.hpp"
#include "kernel/topology/shell_condition.hpp"

namespace {

namespace geometry = vantorel::kernel::geometry;
namespace healing = vantorel::kernel::healing;
namespace topology = vantorel::kernel::topology;
using vantorel::kernel::core::Point3;
using vantorel::kernel::core::Vector3;
using vantorel::kernel::core::Vector4;
using topology::CompressedEdgeIndex;
using topology::CompressedShell;

topology::Curve line(Point3 a, Point3 b) { return topology::Curve(geometry::Line<Point3>{a, b}); }

// A whole circle about (cx, cy, z), counter-clockwise seen from +z.
topology::Curve circle(double cx, double cy, double z, double r) {
  // Middle weight of a 90 degree quadratic arc, cos 45°. Dividing r by it puts the odd control
  // points on the corners of the surrounding square: r = 0.3 gives 0.424.
  const double w = std::sqrt(0.5);
  std::vector<Vector4> cps;
  // Nine points at 45 degree steps, the last at a full turn so that the curve closes. It starts
  // and ends at angle 0, the point (cx + r, cy, z), and the vertex of a closed edge on this circle
  // must lie there.
  for (int i = 0; i <= 8; ++i) {
    const double a = i * std::numbers::pi / 4;
    const bool mid = i % 2 == 1;
    const double rr = mid ? r / w : r, ww = mid ? w : 1.0;
    cps.emplace_back((cx + rr * std::cos(a)) * ww, (cy + rr * std::sin(a)) * ww, z * ww, ww);
  }
  return geometry::NurbsCurve<Vector4>(
      geometry::KnotVec::from_vec({0, 0, 0, .25, .25, .5, .5, .75, .75, 1, 1, 1}), std::move(cps));
}

// The normal follows (p - o) × (q - o), so the order of the points decides which side is outside.
topology::Surface plane(Point3 o, Point3 p, Point3 q) {
  return topology::Surface(geometry::Plane{o, p, q});
}

// Box [0, w] × [0, d] × [0, h] as in the cube tables: corner (i, j, k) is
// vertex i + 2j + 4k, faces bottom, top, front, back, left, right.
void add_box(CompressedShell& s, double w, double d, double h) {
  // The loop tables below count corners from 0, so the shell must hold no vertices yet. i has to
  // stay the innermost loop for the numbering to hold.
  for (int k = 0; k < 2; ++k)
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 2; ++i) s.vertices.emplace_back(i * w, j * d, k * h);
  // Each loop runs counter-clockwise seen from outside the box. Neighbouring faces then cross
  // their common edge in opposite directions, and the plane through corners 0, 1 and 3 of a loop
  // gets an outward normal.
  const std::size_t loops[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                   {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  // Finds the edge between a and b in either direction or creates it; the flag tells whether a to
  // b is the stored direction. The bottom loop creates edge 0 as 0 to 2, and the left loop,
  // closing from 2 to 0, gets {0, false}. The linear scan is enough for the 12 edges of a box.
  auto edge = [&](std::size_t a, std::size_t b) -> CompressedEdgeIndex {
    for (std::size_t e = 0; e < s.edges.size(); ++e) {
      if (s.edges[e].vertices == std::pair{a, b}) return {e, true};
      if (s.edges[e].vertices == std::pair{b, a}) return {e, false};
    }
    s.edges.push_back({{a, b}, line(s.vertices[a], s.vertices[b])});
    return {s.edges.size() - 1, true};
  };
  for (const auto& l : loops) {
    std::vector<CompressedEdgeIndex> wire;
    for (std::size_t i = 0; i < 4; ++i) wire.push_back(edge(l[i], l[(i + 1) % 4]));
    s.faces.push_back({{wire}, true, plane(s.vertices[l[0]], s.vertices[l[1]], s.vertices[l[3]])});
  }
}

CompressedShell plate_with_holes(int columns, int rows) {
  const double h = 1.0, r = 0.3;
  CompressedShell s;
  // The box must come first: the holes below rely on faces[0] being the bottom and faces[1] the
  // top.
  add_box(s, columns, rows, h);
  for (int i = 0; i < columns; ++i)
    for (int j = 0; j < rows; ++j) {
      // Each hole sits in the middle of a 1 × 1 cell. With r = 0.3 it keeps 0.2 to the cell
      // border, so holes neither touch each other nor the outline.
      const double cx = i + 0.5, cy = j + 0.5;
      const std::size_t vb = s.vertices.size();
      s.vertices.emplace_back(cx + r, cy, 0);
      s.vertices.emplace_back(cx + r, cy, h);
      const std::size_t eb = s.edges.size();
      // Start and end are the same vertex, which makes the edge closed. The vertex is the start
      // point of circle().
      s.edges.push_back({{vb, vb}, circle(cx, cy, 0, r)});
      s.edges.push_back({{vb + 1, vb + 1}, circle(cx, cy, h, r)});
      // An inner loop runs against the outer one. The circle is counter-clockwise from above,
      // hence clockwise seen from below, and so enters the bottom forward but the top reversed.
      s.faces[0].boundaries.push_back({{eb, true}});
      s.faces[1].boundaries.push_back({{eb + 1, false}});
      // The hole's wall faces its axis: u runs up, v around.
      topology::Surface wall(geometry::RevolutedCurve{geometry::RevolutionSurface{
          line(Point3(cx + r, cy, 0), Point3(cx + r, cy, h)),
          geometry::Revolution{Point3(cx, cy, 0), Vector3(0, 0, 1)}}});
      // The wall uses each circle against the sense of the plate face, so every edge has one
      // forward and one reversed use, as a closed shell requires. The two circles are separate
      // boundaries and no seam edge joins them.
      s.faces.push_back({{{{eb, false}}, {{eb + 1, true}}}, true, std::move(wall)});
    }
  return s;
}

// A cube of side n whose six sides are n × n unit quads sharing vertices and
// edges.
CompressedShell subdivided_cube(int n) {
  CompressedShell s;
  std::map<std::tuple<int, int, int>, std::size_t> vertex;
  // Integer coordinates serve as the key, so quads that meet at a corner get the same index
  // without any comparison of floating point values. The size taken before the insertion is the
  // index the new vertex will have.
  auto v = [&](int x, int y, int z) {
    auto [it, inserted] = vertex.try_emplace({x, y, z}, s.vertices.size());
    if (inserted) s.vertices.emplace_back(x, y, z);
    return it->second;
  };
  std::map<std::pair<std::size_t, std::size_t>, std::size_t> edges;
  // Looks for the opposite direction first, because the neighbour of an outward-oriented quad
  // walks the common edge backwards. Maps replace the scan of add_box, which would be quadratic
  // over some 20 000 edges.
  auto e = [&](std::size_t a, std::size_t b) -> CompressedEdgeIndex {
    if (auto it = edges.find({b, a}); it != edges.end()) return {it->second, false};
    auto [it, inserted] = edges.try_emplace({a, b}, s.edges.size());
    if (inserted) s.edges.push_back({{a, b}, line(s.vertices[a], s.vertices[b])});
    return {it->second, true};
  };
  // The corners must come counter-clockwise seen from outside: that gives the plane through a, b
  // and d its outward normal and makes each edge meet its reverse in the neighbour.
  auto quad = [&](std::size_t a, std::size_t b, std::size_t c, std::size_t d) {
    s.faces.push_back({{{e(a, b), e(b, c), e(c, d), e(d, a)}}, true,
                       plane(s.vertices[a], s.vertices[b], s.vertices[d])});
  };
  // Each pass adds one quad to every side, 6n² faces in all. Each edge is shared by two quads,
  // which gives 12n² edges.
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      quad(v(i, j, 0), v(i, j + 1, 0), v(i + 1, j + 1, 0), v(i + 1, j, 0));  // bottom, −z
      quad(v(i, j, n), v(i + 1, j, n), v(i + 1, j + 1, n), v(i, j + 1, n));  // top, +z
      quad(v(i, 0, j), v(i + 1, 0, j), v(i + 1, 0, j + 1), v(i, 0, j + 1));  // front, −y
      quad(v(i, n, j), v(i, n, j + 1), v(i + 1, n, j + 1), v(i + 1, n, j));  // back, +y
      quad(v(0, i, j), v(0, i, j + 1), v(0, i + 1, j + 1), v(0, i + 1, j));  // left, −x
      quad(v(n, i, j), v(n, i + 1, j), v(n, i + 1, j + 1), v(n, i, j + 1));  // right, +x
    }
  return s;
}

double ms_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

// Runs the healing phases one after another on the same shell, so each phase sees what the earlier
// ones left. size is the diagonal of the model, from which the tolerances are derived.
void run_phases(benchmark::State& state, const CompressedShell& input, double size) {
  const healing::HealingTolerances tol = healing::healing_tolerances(size);
  double slivers = 0, edges_ms = 0, pass_ms = 0, faces_ms = 0, rebuild_ms = 0;
  std::size_t faces_after = 0, edges_after = 0;
  bool valid = false;
  for (auto _ : state) {
    // The phases change the shell in place, so each iteration needs a fresh copy. The copy lies
    // outside the phase timers but inside the time the benchmark itself reports.
    CompressedShell s = topology::deep_copy(input);
    auto t = std::chrono::steady_clock::now();
    healing::remove_two_edge_sliver_faces(s, tol.sliver);
    slivers += ms_since(t);
    t = std::chrono::steady_clock::now();
    healing::split_closed_edges(s);
    edges_ms += ms_since(t);
    t = std::chrono::steady_clock::now();
    healing::split_pass_through_edges(s, tol.model);
    pass_ms += ms_since(t);
    t = std::chrono::steady_clock::now();
    healing::split_closed_faces(s, tol.model);
    faces_ms += ms_since(t);
    // Read before the next step, which moves the shell away.
    edges_after = s.edges.size();
    t = std::chrono::steady_clock::now();
    auto shell = std::move(s).to_shell();
    rebuild_ms += ms_since(t);
    // check_solid_shell yields something only when a condition is broken. The test of shell comes
    // first, since an empty result must not be dereferenced.
    valid = shell && !topology::check_solid_shell(shell->faces);
    faces_after = shell ? shell->faces.size() : 0;
    benchmark::DoNotOptimize(shell);
  }
  // The sums cover all iterations, so dividing gives the mean per call; the face and edge counts
  // come from the last iteration.
  const double n = static_cast<double>(state.iterations());
  state.counters["sliver_ms"] = slivers / n;
  state.counters["closed_edges_ms"] = edges_ms / n;
  state.counters["pass_through_ms"] = pass_ms / n;
  state.counters["closed_faces_ms"] = faces_ms / n;
  state.counters["rebuild_ms"] = rebuild_ms / n;
  state.counters["faces_in"] = static_cast<double>(input.faces.size());
  state.counters["faces_out"] = static_cast<double>(faces_after);
  state.counters["cuts"] = static_cast<double>(edges_after - input.edges.size());
  state.counters["valid"] = valid ? 1 : 0;
}

void BM_PlateWith500SeamlessHoles(benchmark::State& state) {
  const CompressedShell plate = plate_with_holes(25, 20);
  run_phases(state, plate, std::sqrt(25.0 * 25 + 20 * 20 + 1));
}
BENCHMARK(BM_PlateWith500SeamlessHoles)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SubdividedCube10kFaces(benchmark::State& state) {
  // 6 · 41² = 10 086 faces and 12 · 41² = 20 172 edges.
  const CompressedShell cube = subdivided_cube(41);
  run_phases(state, cube, std::sqrt(3.0) * 41);
}
BENCHMARK(BM_SubdividedCube10kFaces)->Unit(benchmark::kMillisecond)->Iterations(1);

// Times the healing as one call instead of phase by phase. The deep copy is part of the measured
// time.
void BM_RobustSplitPlate(benchmark::State& state) {
  const CompressedShell plate = plate_with_holes(25, 20);
  for (auto _ : state) {
    auto shell = healing::robust_split(topology::deep_copy(plate), 40.0);
    benchmark::DoNotOptimize(shell);
  }
}
BENCHMARK(BM_RobustSplitPlate)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
