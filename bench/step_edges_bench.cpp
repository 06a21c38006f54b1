// The edge curves of the STEP geometry layer: a generated file of 100,000
// edges, a quarter each lines, circle arcs, cubic B-spline curves and pcurves
// (on planes and cylinders, trimmed between their vertices), each kind
// converted alone and all together at the length scales 1 and 25.4. The
// vertex points are scaled as the edge step does it; the file is loaded and
// its references resolved once, outside the timing. Edges/s.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kernel/io/convert/conversion_scale.hpp"
#include "kernel/io/convert/edge_curve_conversion.hpp"
#include "kernel/io/convert/placement_frame.hpp"
#include "kernel/io/load/step_load.hpp"
#include "kernel/io/load/step_resolution.hpp"

namespace {

using namespace vantorel::kernel::io;
namespace e = entities;

constexpr int kEdgesPerKind = 25000;

std::string edge_file() {
  std::string out = "ISO-10303-21;\nHEADER;\nFILE_NAME('edges.stp');\nENDSEC;\nDATA;\n";
  std::uint64_t id = 1;
  auto add = [&](const std::string& record) {
    out += "#" + std::to_string(id) + "=" + record + ";\n";
    return id++;
  };
  auto ref = [](std::uint64_t n) { return "#" + std::to_string(n); };
  auto point = [&](double x, double y, double z) {
    return add("CARTESIAN_POINT('',(" + std::to_string(x) + "," + std::to_string(y) + "," +
               std::to_string(z) + "))");
  };
  auto vertex = [&](double x, double y, double z) {
    return add("VERTEX_POINT(''," + ref(point(x, y, z)) + ")");
  };
  const std::uint64_t axis = add("DIRECTION('',(0.,0.,1.))");
  const std::uint64_t x_dir = add("DIRECTION('',(1.,0.,0.))");
  const std::uint64_t vector = add("VECTOR(''," + ref(x_dir) + ",1.)");
  const std::uint64_t context = add("GEOMETRIC_REPRESENTATION_CONTEXT(2)");
  const std::uint64_t uv_origin = add("CARTESIAN_POINT('',(0.,0.5))");
  const std::uint64_t uv_dir = add("DIRECTION('',(1.,0.))");
  const std::uint64_t uv_vector = add("VECTOR(''," + ref(uv_dir) + ",1.)");
  const std::uint64_t uv_line = add("LINE(''," + ref(uv_origin) + "," + ref(uv_vector) + ")");
  const std::uint64_t representation =
      add("DEFINITIONAL_REPRESENTATION('',(" + ref(uv_line) + ")," + ref(context) + ")");
  for (int i = 0; i < kEdgesPerKind; ++i) {
    const double x = i;
    const std::uint64_t location = point(x, 1.5, -2.0);
    const std::uint64_t placement = add("AXIS2_PLACEMENT_3D(''," + ref(location) + "," +
                                        ref(axis) + "," + ref(x_dir) + ")");
    // A line.
    add("EDGE_CURVE(''," + ref(vertex(x, 0, 0)) + "," + ref(vertex(x + 1, 0, 0)) + "," +
        ref(add("LINE(''," + ref(point(x, 0, 0)) + "," + ref(vector) + ")")) + ",.T.)");
    // A quarter of a circle of radius 2, against its sense every other time.
    const std::uint64_t a = vertex(x + 2, 1.5, -2.0), b = vertex(x, 3.5, -2.0);
    const std::uint64_t circle = add("CIRCLE(''," + ref(placement) + ",2.)");
    add(i % 2 == 0 ? "EDGE_CURVE(''," + ref(a) + "," + ref(b) + "," + ref(circle) + ",.T.)"
                   : "EDGE_CURVE(''," + ref(b) + "," + ref(a) + "," + ref(circle) + ",.F.)");
    // A cubic through four points with two interior knots.
    std::string poles;
    for (int k = 0; k < 6; ++k) poles += (k ? "," : "") + ref(point(x + k, (k * k) % 3, 0.5 * k));
    add("EDGE_CURVE(''," + ref(vertex(x, 0, 0)) + "," + ref(vertex(x + 5, 1, 2.5)) + "," +
        ref(add("B_SPLINE_CURVE_WITH_KNOTS('',3,(" + poles +
                "),.UNSPECIFIED.,.F.,.F.,(4,1,1,4),(0.,1.,2.,3.),.UNSPECIFIED.)")) +
        ",.T.)");
    // The line v = 0.5 of a plane, or the circle v = 0.5 of a cylinder.
    const bool on_plane = i % 2 == 0;
    const std::uint64_t surface = add(on_plane ? "PLANE(''," + ref(placement) + ")"
                                               : "CYLINDRICAL_SURFACE(''," + ref(placement) + ",2.)");
    const std::uint64_t pcurve =
        add("PCURVE(''," + ref(surface) + "," + ref(representation) + ")");
    const std::uint64_t from = on_plane ? vertex(x + 0.25, 2.0, -2.0) : vertex(x + 2, 1.5, -1.5);
    const std::uint64_t to = on_plane ? vertex(x + 1.75, 2.0, -2.0) : vertex(x, 3.5, -1.5);
    add("EDGE_CURVE(''," + ref(from) + "," + ref(to) + "," + ref(pcurve) + ",.T.)");
  }
  out += "ENDSEC;\nEND-ISO-10303-21;\n";
  return out;
}

struct Edge {
  e::CartesianPoint start;
  e::CartesianPoint end;
  e::CurveAny curve;
  bool same_sense = true;
};

// The edges of each kind (0 lines, 1 circles, 2 B-splines, 3 pcurves) in file
// order, resolved once.
const std::vector<std::vector<Edge>>& edges_by_kind() {
  static const std::vector<std::vector<Edge>> edges = [] {
    const load::LoadedStepModel model = load::load_step_model(edge_file(), nullptr).value();
    std::vector<std::pair<std::uint64_t, Edge>> all;
    for (const auto& [id, edge] : model.table<e::EdgeCurveHolder>()) {
      const auto point = [&](const e::RefOr<e::VertexPointHolder>& v) {
        const auto& vertex = model.table<e::VertexPointHolder>().at(v.as_ref()->number);
        return load::resolve_placeholder(model, vertex.vertex_geometry).value();
      };
      all.emplace_back(id, Edge{point(edge.edge_start), point(edge.edge_end),
                                load::resolve_placeholder(model, edge.edge_geometry).value(),
                                edge.same_sense});
    }
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::vector<Edge>> kinds(4);
    for (std::size_t i = 0; i < all.size(); ++i) kinds[i % 4].push_back(std::move(all[i].second));
    return kinds;
  }();
  return edges;
}

// range(0): the kind, 4 for all; range(1): the length scale times 10.
void BM_StepConvertEdgeCurves(benchmark::State& state) {
  const auto& kinds = edges_by_kind();
  const convert::ConversionScaleScope scope(static_cast<double>(state.range(1)) / 10.0);
  std::int64_t edges = 0;
  for (auto _ : state) {
    for (std::size_t k = 0; k < kinds.size(); ++k) {
      if (state.range(0) != 4 && static_cast<std::int64_t>(k) != state.range(0)) continue;
      for (const Edge& edge : kinds[k]) {
        const auto start = convert::scaled_location(edge.start);
        const auto end = convert::scaled_location(edge.end);
        auto curve = edge.same_sense ? convert::convert_edge_curve(edge.curve, start, end, true)
                                     : convert::convert_edge_curve(edge.curve, end, start, false);
        if (!curve) {
          state.SkipWithError(curve.error().message.c_str());
          return;
        }
        benchmark::DoNotOptimize(curve);
        ++edges;
      }
    }
  }
  state.SetItemsProcessed(edges);
  state.counters["edges/s"] = benchmark::Counter(static_cast<double>(edges), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StepConvertEdgeCurves)
    ->ArgNames({"kind", "scale10"})
    ->ArgsProduct({{0, 1, 2, 3, 4}, {10, 254}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
