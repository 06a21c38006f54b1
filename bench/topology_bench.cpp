// Shell classification on a large closed shell: shell_condition_of_faces over
// a torus of 400 × 250 planar quads (100,000 faces, 200,000 edges, each edge
// used twice in opposite directions).
//
// Grid torus: vertex (i, j) sits at angle 2πi/N about the axis and 2πj/M
// around the tube, indices taken mod N and M. Edge a(i, j) runs from vertex
// (i, j) to (i + 1, j), edge b(i, j) from (i, j) to (i, j + 1). Face (i, j)
// walks a(i, j), b(i + 1, j), a(i, j + 1) inverted, b(i, j) inverted, so face
// (i, j − 1) walks a(i, j) backwards and face (i − 1, j) walks b(i, j)
// backwards. The four corners of a face are an isosceles trapezoid, hence
// planar; the face lies on the plane of its first three corners.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

#include "kernel/topology/shell_condition.hpp"
#include "kernel/topology/topology.hpp"

namespace {

namespace geometry = vantorel::kernel::geometry;
namespace topology = vantorel::kernel::topology;
using topology::Edge;
using topology::Face;
using topology::Point3;
using topology::Vertex;
using topology::Wire;

struct GridTorus {
  std::vector<Vertex> vertices;
  std::vector<Face> faces;
  std::size_t edges = 0;
};

GridTorus grid_torus(std::size_t n, std::size_t m, double large_radius, double small_radius) {
  GridTorus out;
  std::vector<Point3> points;
  points.reserve(n * m);
  for (std::size_t i = 0; i < n; ++i) {
    const double phi = 2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n);
    for (std::size_t j = 0; j < m; ++j) {
      const double psi = 2.0 * std::numbers::pi * static_cast<double>(j) / static_cast<double>(m);
      const double ring = large_radius + small_radius * std::cos(psi);
      points.emplace_back(ring * std::cos(phi), ring * std::sin(phi), small_radius * std::sin(psi));
    }
  }
  auto index = [&](std::size_t i, std::size_t j) { return (i % n) * m + (j % m); };
  out.vertices.reserve(points.size());
  for (const Point3& p : points) out.vertices.emplace_back(p);

  auto line_edge = [&](std::size_t from, std::size_t to) {
    return Edge(out.vertices[from], out.vertices[to],
                topology::Curve(geometry::Line<Point3>{points[from], points[to]}));
  };
  std::vector<Edge> around_axis, around_tube;  // a(i, j), b(i, j) at index(i, j)
  around_axis.reserve(n * m);
  around_tube.reserve(n * m);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < m; ++j) {
      around_axis.push_back(line_edge(index(i, j), index(i + 1, j)));
      around_tube.push_back(line_edge(index(i, j), index(i, j + 1)));
    }
  }
  out.edges = around_axis.size() + around_tube.size();

  out.faces.reserve(n * m);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < m; ++j) {
      Wire wire{around_axis[index(i, j)], around_tube[index(i + 1, j)],
                around_axis[index(i, j + 1)].inverse(), around_tube[index(i, j)].inverse()};
      const geometry::Plane plane{points[index(i, j)], points[index(i + 1, j)],
                                  points[index(i, j + 1)]};
      out.faces.push_back(Face::try_new({std::move(wire)}, topology::Surface(plane)).value());
    }
  }
  return out;
}

void BM_ShellConditionOfFaces(benchmark::State& state) {
  const GridTorus shell = grid_torus(400, 250, 10.0, 3.0);
  if (topology::shell_condition_of_faces(shell.faces) != topology::ShellCondition::Closed) {
    state.SkipWithError("the grid torus should be a closed shell");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(topology::shell_condition_of_faces(shell.faces));
  }
  const double iterations = static_cast<double>(state.iterations());
  const double faces = static_cast<double>(shell.faces.size());
  state.counters["faces"] = faces;
  state.counters["faces/s"] = benchmark::Counter(iterations * faces, benchmark::Counter::kIsRate);
  // Every edge is walked twice.
  state.counters["edge_uses/s"] = benchmark::Counter(
      iterations * 2.0 * static_cast<double>(shell.edges), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ShellConditionOfFaces)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
