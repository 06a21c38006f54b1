// Speed of the sheet layout's pure pieces: text width estimates (ns per
// character), ISO 286 lookups (lookups per second), and one sheet's
// dimension and annotation passes over a view with 300 dimensions and 100
// placed datum symbols (ms per sheet, items drawn), and the arrangement of
// 200 balloons around one view (ms).
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/drawing/annotations/annotation_pass.hpp"
#include "core/drawing/annotations/balloons.hpp"
#include "core/drawing/dimensions/dimension_pass.hpp"
#include "core/drawing/dimensions/iso286.hpp"
#include "core/drawing/layout/text_metrics.hpp"

namespace {

namespace drawing = vantorel::core::drawing;
using drawing::PlanePoint;

void text_width(benchmark::State& state) {
  const std::string text = "\xC3\x98" "6.6 THRU  4X M8x1.25 - 6H \xE2\x86\xA7 12  R2.5 \xC2\xB1" "0.05 SECTION A-A";
  double sink = 0;
  for (auto _ : state) {
    sink += drawing::text_width(text, 3.5, false);
    benchmark::DoNotOptimize(sink);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(text_width);

void iso286(benchmark::State& state) {
  const char* classes[] = {"H7", "g6", "K7", "js6", "P8", "f7", "M6", "n6"};
  const double sizes[] = {2, 10, 25, 40, 120, 200, 315, 499};
  std::size_t i = 0;
  for (auto _ : state) {
    auto r = drawing::iso286_limits(classes[i % 8], sizes[(i / 8) % 8]);
    benchmark::DoNotOptimize(r);
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(iso286);

struct Edge {
  std::string id;
  std::uint8_t shape;
  PlanePoint a;
  PlanePoint b;
  std::optional<PlanePoint> center;
  std::optional<double> radius;
};

// A plate with a grid of 100 holes and its outline.
std::vector<Edge> plate_edges() {
  std::vector<Edge> edges = {{"b0:e0", 0, {-110, 60}, {110, 60}, {}, {}},
                             {"b0:e1", 0, {-110, -60}, {110, -60}, {}, {}},
                             {"b0:e2", 0, {-110, -60}, {-110, 60}, {}, {}},
                             {"b0:e3", 0, {110, -60}, {110, 60}, {}, {}}};
  for (int i = 0; i < 100; ++i) {
    const PlanePoint c{-90.0 + 20 * (i % 10), -45.0 + 10 * (i / 10)};
    edges.push_back({"b0:e" + std::to_string(4 + i), 1, {c.x + 3, c.y}, {c.x + 3, c.y}, c, 3.0});
  }
  return edges;
}

void sheet_passes_300_dimensions(benchmark::State& state) {
  const std::vector<Edge> edges = plate_edges();
  drawing::DrawingDocument document;
  drawing::View view;
  view.id = "v1";
  document.views.push_back(view);
  for (int i = 0; i < 300; ++i) {
    drawing::Dimension d;
    d.id = "d" + std::to_string(i + 1);
    d.view = "v1";
    const std::string hole = "b0:e" + std::to_string(4 + i % 100);
    if (i % 3 == 0) {
      d.kind = drawing::DrawingDimensionKind::kDiameter;
      d.refs = {hole};
    } else if (i % 3 == 1) {
      d.kind = drawing::DrawingDimensionKind::kHorizontal;
      d.refs = {"b0:e2", hole + ".center"};
    } else {
      d.kind = drawing::DrawingDimensionKind::kOrdinate;
      d.axis = drawing::DimensionAxis::kY;
      d.refs = {"b0:e1.start", hole + ".center"};
    }
    document.dimensions.push_back(d);
  }
  for (int i = 0; i < 100; ++i) {
    drawing::Annotation a;
    a.id = "n" + std::to_string(i + 1);
    a.type = drawing::AnnotationKind::kDatum;
    a.view = "v1";
    a.refs = {i % 2 ? "b0:e0" : "b0:e1"};
    document.annotations.push_back(a);
  }
  const std::vector<drawing::ViewOnSheet> views = {{"v1", drawing::ViewMapping{{210, 150}, {0, 0}, 0.5},
                                                    drawing::ViewBox{{155, 120}, {265, 180}},
                                                    drawing::ViewReferences::over(edges)}};
  std::size_t items = 0;
  for (auto _ : state) {
    drawing::SheetBuilder builder;
    const auto pass = drawing::run_dimension_pass(document, "s1", views, builder);
    drawing::OccupiedList occupied;
    std::vector<drawing::SheetView> boxes(1);
    boxes[0].min = views[0].box.min;
    boxes[0].max = views[0].box.max;
    drawing::seed_occupied(occupied, boxes, 420, 297);
    drawing::add_dimension_text_boxes(occupied, document, pass);
    std::vector<std::string> warnings;
    drawing::run_annotation_pass({document, "s1", views, pass.text_anchors}, builder, occupied, warnings);
    items = builder.items.size();
    benchmark::DoNotOptimize(builder.items.data());
  }
  state.counters["items"] = static_cast<double>(items);
}
BENCHMARK(sheet_passes_300_dimensions)->Unit(benchmark::kMillisecond);

// 200 balloons of one view, each on its own component's edge, arranged
// around the view (ms per arrangement).
void balloons_200(benchmark::State& state) {
  std::vector<drawing::BalloonRequest> requests;
  for (int i = 0; i < 200; ++i) {
    const double t = i * 0.0314159;
    const PlanePoint a{210 + 40 * std::cos(t), 150 + 25 * std::sin(t)};
    requests.push_back({"n" + std::to_string(i + 1), std::to_string(i + 1), a,
                        drawing::balloon_radius(std::to_string(i + 1))});
  }
  const drawing::ViewBox view{{170, 125}, {250, 175}};
  drawing::OccupiedList occupied;
  drawing::seed_occupied(occupied, {}, 841, 594);
  for (auto _ : state) {
    auto points = drawing::arrange_balloons(view, requests, occupied, drawing::BalloonOptions{});
    benchmark::DoNotOptimize(points.data());
  }
}
BENCHMARK(balloons_200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
