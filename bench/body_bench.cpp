// Speed of the body text on a 2,000-face B-spline solid: a 40 × 50 grid of
// bicubic patches (4 × 4 control points each) whose edges are cubic
// B-spline curves, written by serialize and read back by deserialize, on one
// thread and on eight at once (each thread its own call, as the geometry
// cache does). Reported: time per body and text bytes per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "kernel/adapter/bodies/body_text.hpp"
#include "kernel/topology/solid_compress.hpp"

namespace {

namespace g = vantorel::kernel::geometry;
namespace topo = vantorel::kernel::topology;
namespace adapter = vantorel::kernel::adapter;
using vantorel::kernel::core::Point3;

// Vertices, edge curves and patches all take their z from this one function of x and y, which is
// what makes neighbouring pieces meet without gaps.
double height(double x, double y) { return 0.3 * std::sin(0.7 * x) * std::cos(0.4 * y); }

// Only x and y of the end points are used; z is sampled again at each control point. The four
// points at t = 0, 1/3, 2/3 and 1 coincide with the border row of the patch beside the edge, so
// the curve lies on that patch's border.
g::Curve cubic(const Point3& a, const Point3& b) {
  std::vector<Point3> points;
  for (int k = 0; k < 4; ++k) {
    const double t = k / 3.0;
    const double x = a.x + t * (b.x - a.x), y = a.y + t * (b.y - a.y);
    points.emplace_back(x, y, height(x, y));
  }
  return g::BsplineCurve<Point3>(g::KnotVec::bezier_knots(3), std::move(points));
}

g::Surface patch(double x0, double y0) {
  std::vector<std::vector<Point3>> rows(4);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      const double x = x0 + i / 3.0, y = y0 + j / 3.0;
      rows[i].emplace_back(x, y, height(x, y));
    }
  return g::BsplineSurface<Point3>(g::KnotVec::bezier_knots(3), g::KnotVec::bezier_knots(3), std::move(rows));
}

adapter::ShapeHandle spline_grid(std::size_t nx, std::size_t ny) {
  topo::CompressedShell shell;
  // Must match the order in which the loop below appends vertices, j running fastest: with ny =
  // 50, vertex (1, 0) is number 51.
  const auto vertex = [ny](std::size_t i, std::size_t j) { return i * (ny + 1) + j; };
  for (std::size_t i = 0; i <= nx; ++i)
    for (std::size_t j = 0; j <= ny; ++j) {
      const double x = static_cast<double>(i), y = static_cast<double>(j);
      shell.vertices.emplace_back(x, y, height(x, y));
    }
  // Reads the shell's vertices by index, so they must all be in place before the first call.
  const auto edge = [&](std::size_t a, std::size_t b) {
    return topo::CompressedEdge{{a, b}, cubic(shell.vertices[a], shell.vertices[b])};
  };
  for (std::size_t i = 0; i < nx; ++i)
    for (std::size_t j = 0; j <= ny; ++j) shell.edges.push_back(edge(vertex(i, j), vertex(i + 1, j)));
  // Taken between the two edge loops, this is the offset of the y-direction edges: 40 × 51 = 2040
  // for the full grid.
  const std::size_t y_edges = shell.edges.size();
  for (std::size_t i = 0; i <= nx; ++i)
    for (std::size_t j = 0; j < ny; ++j) shell.edges.push_back(edge(vertex(i, j), vertex(i, j + 1)));
  for (std::size_t i = 0; i < nx; ++i)
    for (std::size_t j = 0; j < ny; ++j) {
      // The loop goes out along x, up along y, then back along both, so the last two edges are
      // walked against their own direction. Face (0, 0) of the full grid uses edges 0, 2090, 1 and
      // 2040. An edge between two faces is walked forward by one and backward by the other.
      const std::vector<topo::CompressedEdgeIndex> wire{{i * (ny + 1) + j, true},
                                                        {y_edges + (i + 1) * ny + j, true},
                                                        {i * (ny + 1) + j + 1, false},
                                                        {y_edges + i * ny + j, false}};
      shell.faces.push_back(topo::CompressedFace{{wire}, true, patch(static_cast<double>(i), static_cast<double>(j))});
    }
  topo::CompressedSolid record{{std::move(shell)}, topo::StableIdAllocator{1}};
  return adapter::make_solid_handle(std::move(record).to_solid().value());
}

const adapter::ShapeHandle& body() {
  // Built on the first call and shared by all threads; initialization of a local static runs once
  // even when threads arrive together.
  static const adapter::ShapeHandle b = spline_grid(40, 50);
  return b;
}

void BM_SerializeTwoThousandSplineFaces(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto text = adapter::serialize_body_operation(body());
    if (!text) {
      state.SkipWithError(text.error().message.c_str());
      return;
    }
    bytes += text.value().size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void BM_DeserializeTwoThousandSplineFaces(benchmark::State& state) {
  // Prepared ahead of the loop, so writing the text is not part of the time measured for reading.
  static const std::string text = adapter::serialize_body_operation(body()).value();
  for (auto _ : state) {
    auto restored = adapter::deserialize_body_operation(text);
    if (!restored) {
      state.SkipWithError(restored.error().message.c_str());
      return;
    }
    benchmark::DoNotOptimize(restored);
  }
  // Each iteration reads the whole text, so this thread's iterations times its length gives its
  // bytes.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Wall-clock time is the base here, so the eight-thread row shows the combined throughput.
BENCHMARK(BM_SerializeTwoThousandSplineFaces)->Unit(benchmark::kMillisecond)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_DeserializeTwoThousandSplineFaces)->Unit(benchmark::kMillisecond)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
