// Drawing views around the projection: the scene of a 200,000-triangle
// body (unexploded, and exploded as two components), the automatic
// dimensions of a view with 200 holes, and the arrangement of four views on
// each of the seven sheet sizes. Counters: triangles, groups, edges, items.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "core/drawing/ops/arrangement.hpp"
#include "core/drawing/ops/auto_dimensions.hpp"
#include "core/drawing/projection/scene.hpp"

namespace {

namespace dr = vantorel::core::drawing;
namespace pj = dr::projection;

// A 317 × 317 height field (about 200,000 triangles) and 20 bores of 36 facets.
std::shared_ptr<const pj::MeasuredBody> big_body() {
  // The body is built once, on the first call, and then shared. Callers run it before their timing
  // loops, so building it is not timed, and the exploded scene's two components hold the same body
  // rather than two copies.
  static const auto body = [] {
    auto b = std::make_shared<pj::MeasuredBody>();
    vantorel::kernel::api::FaceMeasurement field;
    field.kind = vantorel::kernel::api::SurfaceFitKind::None;
    constexpr int n = 317;
    // Vertices go in row by row with i fastest, so vertex (i, j) has index j · 318 + i; the
    // triangles below rely on this order.
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i)
        field.positions.push_back({double(i), double(j), 5.0 * std::sin(i * 0.05) * std::cos(j * 0.05)});
    for (std::uint32_t j = 0; j < n; ++j)
      for (std::uint32_t i = 0; i < n; ++i) {
        // The cell's corners are a, a + 1 and, one row up, c and c + 1. Cell (0, 1) has a = 318
        // and c = 636. Both triangles wind counterclockwise seen from +z. 317 · 317 cells give
        // 200,978 triangles.
        const std::uint32_t a = j * (n + 1) + i, c = a + n + 1;
        field.triangles.push_back({a, a + 1, c});
        field.triangles.push_back({a + 1, c + 1, c});
      }
    b->faces.push_back(std::move(field));
    for (int h = 0; h < 20; ++h) {
      vantorel::kernel::api::FaceMeasurement bore;
      bore.kind = vantorel::kernel::api::SurfaceFitKind::Cylinder;
      // Centres run from x = 15 to 300 in steps of 15, so the bores of radius 4 stay clear of each
      // other and inside the field.
      const pj::Point3 c{15.0 + 15 * h, 150, -10};
      bore.origin = c;
      bore.axis = pj::Vector3{0, 0, 1};
      bore.radius = 4;
      // Steps of 10°, with k = 36 repeating the first pair of points at 360°. The strip below can
      // then close without wrapping its indices: its last facet, k = 35, reaches index 73 of 74
      // points.
      for (int k = 0; k <= 36; ++k) {
        const double a = k * std::numbers::pi / 18;
        bore.positions.push_back({c.x + 4 * std::cos(a), c.y + 4 * std::sin(a), -10});
        bore.positions.push_back({c.x + 4 * std::cos(a), c.y + 4 * std::sin(a), 10});
      }
      for (std::uint32_t k = 0; k < 36; ++k) {
        // Even indices are the bottom ring and odd ones the top. This winding turns the normals
        // towards the axis, as on the wall of a hole.
        bore.triangles.push_back({2 * k, 2 * k + 1, 2 * k + 2});
        bore.triangles.push_back({2 * k + 2, 2 * k + 1, 2 * k + 3});
      }
      b->faces.push_back(std::move(bore));
    }
    return b;
  }();
  return body;
}

void scene_200k(benchmark::State& state) {
  const bool exploded = state.range(0) != 0;
  std::vector<pj::SceneBody> bodies = {{"c1/b0", {}, big_body(), {-50, 0, 0}}};
  if (exploded) bodies.push_back({"c2/b0", {}, big_body(), {50, 0, 0}});
  std::size_t groups = 0, triangles = 0;
  for (auto _ : state) {
    auto scene = pj::build_projection_scene(bodies, exploded ? 1.5 : 0.0);
    // Each pass builds from the same input, so the counters can keep the last pass's sizes.
    groups = scene.value().cylinder_groups.size();
    triangles = scene.value().triangles.size();
    benchmark::DoNotOptimize(scene);
  }
  state.counters["triangles"] = double(triangles);
  state.counters["groups"] = double(groups);
}
BENCHMARK(scene_200k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void auto_dimension_200_holes(benchmark::State& state) {
  auto view = std::make_shared<pj::ProjectedView>();
  view->id = "t";
  view->min = {0, 0};
  view->max = {400, 200};
  const auto line = [&](std::string id, pj::Point2 a, pj::Point2 b) {
    pj::ProjectedEdge e;
    e.id = std::move(id);
    e.a = a;
    e.b = b;
    e.visible = e.drawn = true;
    view->edges.push_back(e);
  };
  line("b0:e0", {0, 0}, {400, 0});
  line("b0:e1", {400, 0}, {400, 200});
  line("b0:e2", {400, 200}, {0, 200});
  line("b0:e3", {0, 200}, {0, 0});
  for (int h = 0; h < 200; ++h) {
    // Twenty holes to a row, ten rows. Hole 57 is in column 17 of row 2, at (333, 48), with radius
    // 3. The pitch of 19 exceeds the largest diameter, 10, so no circles touch.
    const pj::Point2 c{10.0 + 19 * (h % 20), 10.0 + 19 * (h / 20)};
    const double r = 2.0 + (h % 4);
    pj::ProjectedEdge e;
    // Numbering starts at 10, clear of the outline's e0 to e3.
    e.id = "b0:e" + std::to_string(10 + h);
    e.shape = pj::SummaryShape::Circle;
    e.a = e.b = c;
    e.center = c;
    e.radius = r;
    e.visible = e.drawn = true;
    view->edges.push_back(e);
    // The circle carries its edge's id, so the two entries can be matched.
    view->circles.push_back({true, c, c, c, r, true, h % 2 == 0, 5, e.id, true});
  }
  dr::DrawingDocument d;
  dr::View v;
  v.id = "t";
  v.orientation = dr::ViewOrientation::kTop;
  d.views.push_back(v);
  // The key, the document's view and the projected view all use the id "t".
  const dr::Projections projections{{"t", view}};
  std::size_t items = 0;
  for (auto _ : state) {
    // A new id source per pass keeps ids from carrying over between passes.
    dr::DimensionIdSource ids;
    auto dims = dr::generate_auto_dimensions(d, dr::dimensionable_views(d, projections, std::nullopt), ids,
                                             [](double x, std::uint8_t) { return std::to_string(x); });
    items = dims.size();
    benchmark::DoNotOptimize(dims);
  }
  state.counters["items"] = double(items);
}
BENCHMARK(auto_dimension_200_holes)->Unit(benchmark::kMillisecond);

void fit_views(benchmark::State& state) {
  auto box = std::make_shared<pj::ProjectionScene>();
  box->min = {0, 0, 0};
  box->max = {120, 80, 30};
  const dr::ViewScenes scenes{box, {}};
  const dr::ArrangementServices services{
      [](const dr::DrawingDocument&, const dr::View& v) -> std::optional<pj::ViewFrame> {
        // In each frame the first vector is the negated cross product of the other two. Iso and
        // detail views fall through to the front frame.
        if (v.orientation == dr::ViewOrientation::kTop) return pj::ViewFrame{{0, 0, -1}, {1, 0, 0}, {0, 1, 0}};
        if (v.orientation == dr::ViewOrientation::kRight) return pj::ViewFrame{{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        return pj::ViewFrame{{0, 1, 0}, {1, 0, 0}, {0, 0, 1}};
      },
      [](double s) { return std::to_string(s); }};
  dr::DrawingDocument d;
  d.sheet.size = static_cast<dr::SheetSize>(state.range(0));
  for (auto [id, o] : {std::pair{"f", dr::ViewOrientation::kFront}, {"t", dr::ViewOrientation::kTop},
                       {"r", dr::ViewOrientation::kRight}, {"i", dr::ViewOrientation::kIso}}) {
    dr::View v;
    v.id = id;
    v.orientation = o;
    d.views.push_back(v);
  }
  dr::View detail;
  detail.id = "d";
  detail.type = dr::ViewKind::kDetail;
  detail.parent = "f";
  detail.radius = 15;
  d.views.push_back(detail);
  for (auto _ : state) {
    // Every pass starts from the same unarranged views, whatever the previous call changed; the
    // copy is part of the measured time.
    dr::DrawingDocument copy = d;
    auto warnings = dr::fit_views_on_sheet(copy, scenes, 0.0, services);
    benchmark::DoNotOptimize(warnings);
  }
}
// Both ends are included, and each value is cast straight to a sheet size, so the range must
// follow the enum.
BENCHMARK(fit_views)->DenseRange(0, 6)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
