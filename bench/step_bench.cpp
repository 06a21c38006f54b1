// The front of the STEP reader on a generated 200,000-entity file: parsing
// (MB/s), filing the instances into tables (entities/s) and resolving the
// surface of every face and the curve of every edge.
//
// The file is a strip of planar quad faces. Face f has four corner points
// and vertices, four edges (lines, each with its direction and vector; every
// fourth edge a circle on the face's placement instead), four oriented
// edges, a loop, an outer bound, a placement with two directions, a plane
// and the face itself: 35 instances per face.
#include <benchmark/benchmark.h>

#include <string>

#include "kernel/io/load/step_parser.hpp"
#include "kernel/io/load/step_resolution.hpp"
#include "kernel/io/load/table_builder.hpp"

namespace {

using namespace vantorel::kernel::io;
namespace e = entities;

constexpr int kEntitiesPerFace = 35;
constexpr int kEntities = 200000;

std::string generated_file() {
  std::string out = "ISO-10303-21;\nHEADER;\nFILE_NAME('bench.stp');\nENDSEC;\nDATA;\n";
  std::uint64_t id = 1;
  auto add = [&](const std::string& record) {
    out += "#" + std::to_string(id) + "=" + record + ";\n";
    return id++;
  };
  auto ref = [](std::uint64_t n) { return "#" + std::to_string(n); };
  std::string faces;
  for (int f = 0; f * kEntitiesPerFace < kEntities; ++f) {
    const double x = f;
    std::uint64_t point[4], vertex[4], edge[4], oriented[4];
    const double corner[4][2] = {{x, 0.}, {x + 1., 0.}, {x + 1., 1.}, {x, 1.}};
    for (int k = 0; k < 4; ++k) {
      point[k] = add("CARTESIAN_POINT('',(" + std::to_string(corner[k][0]) + "," +
                     std::to_string(corner[k][1]) + ",0.))");
      vertex[k] = add("VERTEX_POINT(''," + ref(point[k]) + ")");
    }
    const std::uint64_t z = add("DIRECTION('',(0.,0.,1.))");
    const std::uint64_t xdir = add("DIRECTION('',(1.,0.,0.))");
    const std::uint64_t placement =
        add("AXIS2_PLACEMENT_3D(''," + ref(point[0]) + "," + ref(z) + "," + ref(xdir) + ")");
    for (int k = 0; k < 4; ++k) {
      const int n = (k + 1) % 4;
      const std::uint64_t dir = add("DIRECTION('',(" + std::to_string(corner[n][0] - corner[k][0]) +
                                    "," + std::to_string(corner[n][1] - corner[k][1]) + ",0.))");
      const std::uint64_t vec = add("VECTOR(''," + ref(dir) + ",1.)");
      const std::uint64_t curve = k == 3 ? add("CIRCLE(''," + ref(placement) + ",1.)")
                                         : add("LINE(''," + ref(point[k]) + "," + ref(vec) + ")");
      edge[k] = add("EDGE_CURVE(''," + ref(vertex[k]) + "," + ref(vertex[n]) + "," + ref(curve) +
                    ",.T.)");
      oriented[k] = add("ORIENTED_EDGE('',*,*," + ref(edge[k]) + ",.T.)");
    }
    const std::uint64_t loop = add("EDGE_LOOP('',(" + ref(oriented[0]) + "," + ref(oriented[1]) +
                                   "," + ref(oriented[2]) + "," + ref(oriented[3]) + "))");
    const std::uint64_t bound = add("FACE_OUTER_BOUND(''," + ref(loop) + ",.T.)");
    const std::uint64_t plane = add("PLANE(''," + ref(placement) + ")");
    const std::uint64_t face = add("ADVANCED_FACE('',(" + ref(bound) + ")," + ref(plane) + ",.T.)");
    faces += (faces.empty() ? "" : ",") + ref(face);
  }
  add("CLOSED_SHELL('',(" + faces + "))");
  out += "ENDSEC;\nEND-ISO-10303-21;\n";
  return out;
}

const std::string& file_text() {
  static const std::string text = generated_file();
  return text;
}

void BM_StepParse(benchmark::State& state) {
  const std::string& text = file_text();
  for (auto _ : state) {
    auto parsed = load::parse_step_text(text);
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_StepParse)->Unit(benchmark::kMillisecond);

void BM_StepTables(benchmark::State& state) {
  auto parsed = load::parse_step_text(file_text());
  const auto& instances = parsed.value().data_sections.at(0).instances;
  for (auto _ : state) {
    load::LoadedStepModel model;
    load::add_entity_instances(model, instances);
    benchmark::DoNotOptimize(model);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * instances.size()));
}
BENCHMARK(BM_StepTables)->Unit(benchmark::kMillisecond);

void BM_StepResolveFacesAndEdges(benchmark::State& state) {
  auto parsed = load::parse_step_text(file_text());
  load::LoadedStepModel model;
  load::add_entity_instances(model, parsed.value().data_sections.at(0).instances);
  std::int64_t resolved = 0;
  for (auto _ : state) {
    for (const auto& [id, face] : model.table<e::FaceSurfaceHolder>()) {
      auto surface = load::resolve_placeholder(model, face.face_geometry);
      benchmark::DoNotOptimize(surface);
      ++resolved;
    }
    for (const auto& [id, edge] : model.table<e::EdgeCurveHolder>()) {
      auto curve = load::resolve_placeholder(model, edge.edge_geometry);
      benchmark::DoNotOptimize(curve);
      ++resolved;
    }
  }
  state.SetItemsProcessed(resolved);
}
BENCHMARK(BM_StepResolveFacesAndEdges)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
