// Feature recognition of a plate with 500 through holes (a 25 × 20 grid,
// each wall one cylinder face sampled at 32 points per rim): the whole
// pass, holes, fillets, chamfers and planes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "core/check/recognize/body_features.hpp"

namespace {

namespace api = vantorel::kernel::api;
using vantorel::kernel::core::Point3;

// Two parallel lists: faces[i] holds the boundary loops of the face whose class is
// classification.face_classes[i].
struct Plate {
  api::FaceClassification classification;
  std::vector<api::FaceInfo> faces;
};

Plate holed_plate(int columns, int rows) {
  Plate p;
  auto add_face = [&](api::FaceClass f, std::vector<std::vector<Point3>> loops) {
    // The index is the list size before the push, so both lists must grow together, here only.
    f.index = static_cast<std::uint32_t>(p.classification.face_classes.size());
    p.classification.face_classes.push_back(f);
    api::FaceInfo info;
    info.index = f.index;
    info.loops = std::move(loops);
    p.faces.push_back(std::move(info));
    return f.index;
  };
  // Holes sit on a 10 pitch: 25 by 20 gives w = 250, h = 200, and radius 2 leaves 6 between
  // neighbouring rims and 3 to the border.
  const double w = columns * 10.0, h = rows * 10.0;
  api::FaceClass plane;
  plane.kind = api::SurfaceKind::Plane;
  plane.normal = {0, 0, 1};
  plane.area = w * h;
  const auto top = add_face(plane, {{{0, 0, 5}, {w, 0, 5}, {w, h, 5}, {0, h, 5}}});
  // add_face took a copy, so the same object serves for the bottom; kind and area carry over.
  plane.normal = {0, 0, -1};
  const auto bottom = add_face(plane, {{{0, 0, 0}, {w, 0, 0}, {w, h, 0}, {0, h, 0}}});
  std::uint32_t edge = 0;
  for (int i = 0; i < columns; ++i) {
    for (int j = 0; j < rows; ++j) {
      const double cx = 5 + 10.0 * i, cy = 5 + 10.0 * j;
      std::vector<Point3> upper, lower;
      for (int k = 0; k < 32; ++k) {
        // The product is a double before the division, so k = 8 gives a quarter turn. The first
        // point is not repeated at the end.
        const double a = 2 * std::numbers::pi * k / 32;
        upper.push_back({cx + 2 * std::cos(a), cy + 2 * std::sin(a), 5});
        lower.push_back({cx + 2 * std::cos(a), cy + 2 * std::sin(a), 0});
      }
      api::FaceClass wall;
      wall.kind = api::SurfaceKind::Cylinder;
      wall.axis = {0, 0, 1};
      wall.center = Point3{cx, cy, 0};
      wall.radius = 2.0;
      wall.concave = true;
      wall.point = {cx + 2, cy, 2.5};
      const auto id = add_face(wall, {upper, lower});
      p.classification.edge_classes.push_back(api::EdgeClass{{top, id}, edge++, false, 1});
      p.classification.edge_classes.push_back(api::EdgeClass{{bottom, id}, edge++, false, 1});
      // The wall lies on both sides of this edge, the seam of the closed cylinder.
      p.classification.edge_classes.push_back(api::EdgeClass{{id, id}, edge++, true, 2});
      // Set on the stored class, since `wall` was copied before its edges had numbers. After three
      // increments, edge - 3 is the top rim and edge - 2 the bottom one (0 and 1 for the first
      // hole), in the order of {upper, lower}.
      p.classification.face_classes[id].loops = {{edge - 3}, {edge - 2}};
    }
  }
  return p;
}

void RecognizeHoledPlate(benchmark::State& state) {
  // Built before the loop, so only recognition is timed.
  const Plate plate = holed_plate(25, 20);
  std::size_t holes = 0;
  for (auto _ : state) {
    const auto features = vantorel::core::check::recognize_body_features("b0", plate.classification, plate.faces, {},
                                                                         400.0);
    holes = features.holes.size();
    benchmark::DoNotOptimize(holes);
  }
  state.counters["holes"] = static_cast<double>(holes);
}
BENCHMARK(RecognizeHoledPlate)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
