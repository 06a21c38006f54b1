// Speed of the sheet layout's pure pieces: text width estimates (ns per
// character), ISO 286 lookups (lookups per second), and one sheet's
// dimension and annotation passes over a view with 300 dimensions and 100
// placed datum symbols (ms per sheet, items drawn), and the arrangement of
// 200 balloons around one view (ms).
//
// sheet_300_dims lays out one whole A2 sheet: a plate with 100 holes in five
// views (front, top, right, a section through the front and a detail of
// it), 300 dimensions over four of them and 100 balloons placed around
// three (ms per sheet, items drawn, dimensions that failed, balloons drawn).
//
// reproject_cold/<n> and reproject_cached/<n> project the five views of a
// drawing (front, top, right, iso and a section through the front) of a
// plate with 16 holes, as one job per view on n workers (1 to all
// processors): cold builds the view-independent scene from the body's
// measurement first, cached finds it built and only runs the jobs (ms,
// pieces drawn).
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/drawing/annotations/annotation_pass.hpp"
#include "core/drawing/annotations/balloons.hpp"
#include "core/drawing/dimensions/dimension_pass.hpp"
#include "core/drawing/dimensions/iso286.hpp"
#include "core/drawing/layout/text_metrics.hpp"
#include "core/drawing/layout/view_frame.hpp"
#include "core/drawing/projection/projection.hpp"
#include "core/drawing/projection/scene.hpp"
#include "core/drawing/sheets/layout_sheet.hpp"
#include "core/operation/parallel.hpp"
#include "kernel/adapter/kernel_object.hpp"

namespace {

namespace drawing = vantorel::core::drawing;
using drawing::PlanePoint;

// Summing into sink and handing it to DoNotOptimize makes the result of each call count as used,
// so the compiler can't drop the call.
void text_width(benchmark::State& state) {
  // The literal is split after \x98 and \xB1 because a hex escape takes in as many hex digits as
  // follow: without the split, the "6" of 6.6 and the "0" of 0.05 would become part of the escape.
  // The arrow's escape needs no split, since a space follows it.
  const std::string text = "\xC3\x98" "6.6 THRU  4X M8x1.25 - 6H \xE2\x86\xA7 12  R2.5 \xC2\xB1" "0.05 SECTION A-A";
  double sink = 0;
  for (auto _ : state) {
    sink += drawing::text_width(text, 3.5, false);
    benchmark::DoNotOptimize(sink);
  }
  // size() counts UTF-8 bytes, so the diameter sign, the arrow and the plus-minus sign count as 2,
  // 3 and 2 items.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(text_width);

void iso286(benchmark::State& state) {
  const char* classes[] = {"H7", "g6", "K7", "js6", "P8", "f7", "M6", "n6"};
  const double sizes[] = {2, 10, 25, 40, 120, 200, 315, 499};
  std::size_t i = 0;
  for (auto _ : state) {
    // The class changes on each step and the size on each eighth step, so 64 iterations visit
    // every pair of class and size once before repeating. For example, i = 13 looks up classes[5]
    // = "f7" at sizes[1] = 10.
    auto r = drawing::iso286_limits(classes[i % 8], sizes[(i / 8) % 8]);
    benchmark::DoNotOptimize(r);
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(iso286);

// shape is 0 for a straight edge and 1 for a full circle. center and radius are set only for
// circles, and front_projection dereferences them only when shape is 1.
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
  // The outline takes ids e0 (top), e1 (bottom), e2 (left) and e3 (right), and the holes follow
  // from e4. The dimensions, annotations and balloons below spell these ids out, so a change in
  // order or number here must be carried over to them.
  std::vector<Edge> edges = {{"b0:e0", 0, {-110, 60}, {110, 60}, {}, {}},
                             {"b0:e1", 0, {-110, -60}, {110, -60}, {}, {}},
                             {"b0:e2", 0, {-110, -60}, {-110, 60}, {}, {}},
                             {"b0:e3", 0, {110, -60}, {110, 60}, {}, {}}};
  for (int i = 0; i < 100; ++i) {
    // i % 10 picks the column and i / 10 the row. Hole 37 has its centre at (-90 + 140, -45 + 30)
    // = (50, -15) and the id b0:e41.
    const PlanePoint c{-90.0 + 20 * (i % 10), -45.0 + 10 * (i / 10)};
    // A full circle starts and ends at the same point, here the one at angle 0, so a and b are
    // equal.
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
    // The hole repeats every 100 dimensions and the kind every 3. As 100 and 3 share no factor,
    // the 300 dimensions give each hole one of each kind: hole 0 gets a diameter at i = 0, a
    // horizontal at i = 100 and an ordinate at i = 200.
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
    // The datums alternate between the bottom and the top edge, so 50 symbols share each edge and
    // compete for room along it.
    a.refs = {i % 2 ? "b0:e0" : "b0:e1"};
    document.annotations.push_back(a);
  }
  // The box has to agree with the mapping: at scale 0.5 the 220 × 120 outline becomes 110 × 60
  // around (210, 150), which gives 155 to 265 and 120 to 180.
  const std::vector<drawing::ViewOnSheet> views = {{"v1", drawing::ViewMapping{{210, 150}, {0, 0}, 0.5},
                                                    drawing::ViewBox{{155, 120}, {265, 180}},
                                                    drawing::ViewReferences::over(edges)}};
  std::size_t items = 0;
  for (auto _ : state) {
    // The builder, the occupied list and the warnings are made anew in each iteration, so that
    // every pass starts from an empty sheet and items stays the count of a single sheet.
    drawing::SheetBuilder builder;
    const auto pass = drawing::run_dimension_pass(document, "s1", views, builder);
    drawing::OccupiedList occupied;
    std::vector<drawing::SheetView> boxes(1);
    boxes[0].min = views[0].box.min;
    boxes[0].max = views[0].box.max;
    // The dimension pass has to come first: its result supplies the text boxes that are marked as
    // occupied here and the text anchors handed to the annotation pass. The annotation pass runs
    // last, with the list already filled.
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
    // 200 steps of 0.0314159 make one full turn, so the anchors are spread around an ellipse with
    // half axes 40 and 25. It touches all four sides of the view box below; i = 50 lands at about
    // (210, 175), the middle of one side.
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

// The plate of plate_edges seen from the front, at scale 1 in view mm: its
// outline, its 100 holes (full circles with centre marks).
std::shared_ptr<const drawing::ViewProjection> front_projection(bool hatched) {
  auto p = std::make_shared<drawing::ViewProjection>();
  for (const Edge& e : plate_edges()) {
    drawing::ViewEdge edge{e.id, e.shape, e.a, e.b, e.center, e.radius};
    if (e.shape == 1) {
      // The piece to draw and the edge to refer to carry the same id, so what is drawn can be
      // matched to what dimensions and balloons name.
      p->pieces.push_back({drawing::SheetCircle{*e.center, *e.radius}, e.id, true, 0});
      p->circles.push_back({*e.center, {}, {}, *e.radius, true, true, true});
      edge.hole = drawing::EdgeHoleInfo{true, std::nullopt};
    } else {
      p->pieces.push_back({drawing::SheetLine{e.a, e.b}, e.id, true, 0});
    }
    p->edges.push_back(std::move(edge));
  }
  // The hatch region is a single loop over the outline's corners; the holes add no loops of their
  // own.
  if (hatched) p->hatch = std::vector<std::vector<PlanePoint>>{{{-110, -60}, {110, -60}, {110, 60}, {-110, 60}}};
  // These bounds are written by hand and must follow the outline in plate_edges. The circles lie
  // inside it and don't widen them.
  p->min = {-110, -60};
  p->max = {110, 60};
  return p;
}

// The plate seen edge-on, `length` long and 4 thick, with the hidden walls
// of its ten rows of holes: edges "b0:t0" … (outline first).
std::shared_ptr<const drawing::ViewProjection> side_projection(double length, double first_hole, double pitch) {
  auto p = std::make_shared<drawing::ViewProjection>();
  const double h = length / 2;
  // The id comes from the number of edges before the new one is added, so the order of the calls
  // below fixes the ids: t0 to t3 for the outline, with t2 the left end that whole_sheet measures
  // from.
  const auto line = [&](PlanePoint a, PlanePoint b, bool visible) {
    const std::string id = "b0:t" + std::to_string(p->edges.size());
    p->pieces.push_back({drawing::SheetLine{a, b}, id, visible, 0});
    p->edges.push_back({id, 0, a, b, {}, {}});
  };
  line({-h, 2}, {h, 2}, true);
  line({-h, -2}, {h, -2}, true);
  line({-h, -2}, {-h, 2}, true);
  line({h, -2}, {h, 2}, true);
  // Row k adds the two walls of its holes, 3 to either side of the centre, as t(4 + 2k) and t(5 +
  // 2k). With first_hole = -90 and pitch = 20, row 3 is centred at -30 and gives t10 at -33 and
  // t11 at -27. Ten rows end at t23.
  for (int k = 0; k < 10; ++k) {
    const double x = first_hole + pitch * k;
    line({x - 3, -2}, {x - 3, 2}, false);
    line({x + 3, -2}, {x + 3, 2}, false);
  }
  p->min = {-h, -2};
  p->max = {h, 2};
  return p;
}

// Joins a view with its projection and sheet position at scale 1. The detail view's own scale and
// circle are set afterwards in whole_sheet.
drawing::PlacedView placed(drawing::View view, std::shared_ptr<const drawing::ViewProjection> projection, PlanePoint at) {
  drawing::PlacedView pv;
  pv.view = std::move(view);
  pv.projection = std::move(projection);
  pv.position = at;
  pv.scale = 1;
  return pv;
}

drawing::View standard_view(const char* id, drawing::ViewOrientation orientation) {
  drawing::View v;
  v.id = id;
  v.type = drawing::ViewKind::kStandard;
  v.orientation = orientation;
  return v;
}

// The input of one layout_sheet call. views follows the order of document.views and holds its own
// copies of the views; labels gives the section and the detail their letters, keyed by view id.
struct WholeSheet {
  drawing::DrawingDocument document;
  std::vector<drawing::PlacedView> views;
  drawing::ViewLabels labels{{"v4", "A"}, {"v5", "B"}};
};

// Builds the five views first, then the dimensions and balloons, which refer to edges by the ids
// that front_projection and side_projection hand out.
WholeSheet whole_sheet() {
  WholeSheet w;
  w.document.sheet.size = drawing::SheetSize::kA2;
  drawing::View section;
  section.id = "v4";
  section.type = drawing::ViewKind::kSection;
  section.parent = "v1";
  section.plane = drawing::SectionPlane{{0, 0}, drawing::SectionDirection::kVertical, false};
  drawing::View detail;
  detail.id = "v5";
  detail.type = drawing::ViewKind::kDetail;
  detail.parent = "v1";
  detail.scale = drawing::Scale{2};
  w.document.views = {standard_view("v1", drawing::ViewOrientation::kFront),
                      standard_view("v2", drawing::ViewOrientation::kTop),
                      standard_view("v3", drawing::ViewOrientation::kRight), section, detail};
  // The front and the detail share this one projection; the section gets a second one, with the
  // hatch.
  const auto front = front_projection(false);
  w.views = {placed(w.document.views[0], front, {170, 250}),
             placed(w.document.views[1], side_projection(220, -90, 20), {170, 360}),
             placed(w.document.views[2], side_projection(120, -45, 10), {340, 250}),
             placed(section, front_projection(true), {170, 110}),
             placed(detail, front, {450, 110})};
  // The detail circle is centred on the first hole, b0:e4. With radius 15 it also takes in the
  // next hole of that column, whose centre is 10 away, but not those 20 away, whose rims begin at
  // 17. The scale replaces the 1 set by placed and matches the 2 in the document's view.
  drawing::PlacedView& d = w.views[4];
  d.is_detail = true;
  d.detail_center = {-90, -45};
  d.detail_radius = 15;
  d.model_center = {-90, -45};
  d.scale = 2;

  // 300 dimensions: 150 on the front, 50 on each of the top, the right and
  // the section.
  for (int i = 0; i < 300; ++i) {
    drawing::Dimension dim;
    dim.id = "d" + std::to_string(i + 1);
    // i from 0 to 149 goes to the front, 150 to 199 to the top, 200 to 249 to the right and 250 to
    // 299 to the section. On the front, i = 100 to 149 returns to the first 50 holes, but with
    // another kind, since 100 % 3 is 1. The section uses holes 50 to 99.
    if (i < 150 || i >= 250) {
      dim.view = i < 150 ? "v1" : "v4";
      const std::string hole = "b0:e" + std::to_string(4 + i % 100);
      if (i % 3 == 0) {
        dim.kind = drawing::DrawingDimensionKind::kDiameter;
        dim.refs = {hole};
      } else if (i % 3 == 1) {
        dim.kind = drawing::DrawingDimensionKind::kHorizontal;
        dim.refs = {"b0:e2", hole + ".center"};
      } else {
        dim.kind = drawing::DrawingDimensionKind::kOrdinate;
        dim.axis = drawing::DimensionAxis::kY;
        dim.refs = {"b0:e1.start", hole + ".center"};
      }
    } else {
      dim.view = i < 200 ? "v2" : "v3";
      dim.kind = drawing::DrawingDimensionKind::kHorizontal;
      // 4 + i % 20 stays within the wall ids t4 to t23. Fifty dimensions over 20 walls means that
      // each wall is measured two or three times. For i = 150 the wall is t14, at x = 7 in the top
      // view, 117 from the left end.
      dim.refs = {"b0:t2", "b0:t" + std::to_string(4 + i % 20)};
    }
    w.document.dimensions.push_back(dim);
  }
  // 100 balloons: 60 on hole edges of the front, 20 on hidden walls of each
  // side view.
  for (int i = 0; i < 100; ++i) {
    drawing::Annotation a;
    a.id = "n" + std::to_string(i + 1);
    a.type = drawing::AnnotationKind::kBalloon;
    a.text = std::to_string(i + 1);
    // The first 60 balloons take holes e4 to e63. The next two groups of 20 each run once through
    // t4 to t23, so no two balloons of a view share an edge.
    if (i < 60) {
      a.view = "v1";
      a.refs = {"b0:e" + std::to_string(4 + i)};
    } else {
      a.view = i < 80 ? "v2" : "v3";
      a.refs = {"b0:t" + std::to_string(4 + i % 20)};
    }
    w.document.annotations.push_back(a);
  }
  return w;
}

void sheet_300_dims(benchmark::State& state) {
  const WholeSheet w = whole_sheet();
  // Declared outside the loop so that the counters below can read the sheet of the last iteration
  // without adding their work to the timing.
  drawing::RenderedSheet sheet;
  for (auto _ : state) {
    sheet = drawing::layout_sheet(w.document, w.views, w.labels, 0, "s1", 1, drawing::LayoutSources{});
    benchmark::DoNotOptimize(sheet.items.data());
  }
  std::size_t failed = 0;
  for (const auto& d : sheet.dimensions) failed += d.error ? 1 : 0;
  // One balloon can yield several items with the same annotation id, so the ids go into a set to
  // count each balloon once. This equals the balloon count because the document has no other kind
  // of annotation.
  std::set<std::string> drawn;
  for (const auto& item : sheet.items)
    if (item.ann) drawn.insert(*item.ann);
  state.counters["items"] = static_cast<double>(sheet.items.size());
  state.counters["dimensions"] = static_cast<double>(sheet.dimensions.size());
  state.counters["failed"] = static_cast<double>(failed);
  state.counters["balloons"] = static_cast<double>(drawn.size());
  state.counters["warnings"] = static_cast<double>(sheet.warnings.size());
}
BENCHMARK(sheet_300_dims)->Unit(benchmark::kMillisecond);

namespace projection = drawing::projection;
namespace api = vantorel::kernel::api;
namespace op = vantorel::core::operation;

// A 100 × 60 × 10 plate with a 4 × 4 grid of Ø8 through holes, measured by
// the kernel the way a drawing's source body is.
std::shared_ptr<const projection::MeasuredBody> measured_plate() {
  // The static runs the modelling and measuring once per process; later calls return the same
  // shared measurement.
  static const auto measured = [] {
    const auto kernel = vantorel::kernel::adapter::make_kernel();
    const api::KernelOperations& ops = *kernel->operations();
    std::vector<api::ShapeHandle> holes;
    // The tools run from z = -1 to 11 and so stick out of both faces of the plate, which spans 0
    // to 10. Ending them flush would leave coincident faces for the cut to resolve. The centres
    // lie at x = 12.5 to 87.5 and y = 7.5 to 52.5.
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) holes.push_back(*ops.cylinder({12.5 + 25.0 * i, 7.5 + 15.0 * j, -1}, {0, 0, 1}, 4, 12));
    // Merging the 16 cylinders first lets a single cut make all the holes.
    const auto tools = ops.merge_bodies(holes);
    const auto plate = ops.boolean(*ops.box({0, 0, 0}, {100, 60, 10}), *tools, api::BooleanKind::Cut);
    auto m = ops.measurement(*plate);
    if (!m) std::abort();
    return std::make_shared<const projection::MeasuredBody>(std::move(m.value()));
  }();
  return measured;
}

// The jobs of the five views, each sharing `scene`.
std::vector<projection::ViewJob> view_jobs(const std::shared_ptr<const projection::ProjectionScene>& scene) {
  // The document exists only to resolve the views: the section names v1 as its parent, so all
  // views are added before the first frame is asked for. The jobs copy what they need and outlive
  // it.
  drawing::DrawingDocument document;
  const std::pair<const char*, drawing::ViewOrientation> standard[] = {{"v1", drawing::ViewOrientation::kFront},
                                                                       {"v2", drawing::ViewOrientation::kTop},
                                                                       {"v3", drawing::ViewOrientation::kRight},
                                                                       {"v4", drawing::ViewOrientation::kIso}};
  for (const auto& [id, orientation] : standard) document.views.push_back(standard_view(id, orientation));
  drawing::View section;
  section.id = "v5";
  section.type = drawing::ViewKind::kSection;
  section.parent = "v1";
  // (50, 5) is the middle of the plate's 100 × 10 front outline.
  section.plane = drawing::SectionPlane{{50, 5}, drawing::SectionDirection::kVertical, false};
  document.views.push_back(section);
  std::vector<projection::ViewJob> jobs;
  for (const drawing::View& v : document.views) {
    const auto axes = drawing::view_frame(document, v);
    if (!axes) std::abort();
    const auto vec = [](const drawing::ModelVector& m) { return projection::Vector3{m[0], m[1], m[2]}; };
    // cut stays empty for a view without a section plane, which leaves only v5 with a cut.
    std::optional<projection::Point3> cut;
    if (const auto origin = drawing::section_plane_origin(document, v)) cut = projection::Point3{(*origin)[0], (*origin)[1], (*origin)[2]};
    jobs.push_back({v.id, {vec(axes->direction), vec(axes->right), vec(axes->up)}, cut, scene});
  }
  return jobs;
}

// The measurement comes ready from measured_plate, so building a scene costs no kernel modelling
// once that has run.
std::shared_ptr<const projection::ProjectionScene> plate_scene() {
  auto scene = projection::build_projection_scene({{"b0", {}, measured_plate(), {0, 0, 0}}}, 0.0);
  if (!scene) std::abort();
  return std::make_shared<const projection::ProjectionScene>(std::move(scene.value()));
}

std::size_t run_jobs(const std::vector<projection::ViewJob>& jobs) {
  const auto views = op::parallel_map(jobs, [](const projection::ViewJob& job) { return projection::project_body_edges_guarded(job); });
  std::size_t pieces = 0;
  // A view whose projection failed adds no pieces, so a failure shows up as a lower pieces counter
  // instead of stopping the run.
  for (const auto& v : views) pieces += v.outcome ? v.outcome.value().pieces.size() : 0;
  return pieces;
}

void reproject(benchmark::State& state, bool cached) {
  // Called for its side effect: it fills the static measurement before the loop, so the first cold
  // iteration doesn't pay for it.
  measured_plate();
  const unsigned workers = static_cast<unsigned>(state.range(0));
  // With a limit of 8, a run with 2 workers holds 6, one with 8 holds none, and one with 1 holds
  // all 8. The subtraction is unsigned, so workers must not exceed the limit. The grant is kept
  // until the function returns and thus covers the whole loop.
  const unsigned limit = op::scoped_worker_limit();
  // Hold what the jobs must not get; one worker means the caller alone.
  const op::WorkerGrant held(workers >= 2 ? limit - workers : limit);
  // Built in both modes, outside the timed loop: the cached runs use its jobs, and the triangles
  // counter reads it in either case.
  const auto kept = plate_scene();
  const std::vector<projection::ViewJob> kept_jobs = view_jobs(kept);
  std::size_t pieces = 0;
  for (auto _ : state) {
    if (cached) {
      pieces = run_jobs(kept_jobs);
    } else {
      // Scene and jobs are both rebuilt within the timing. Each job holds a shared pointer to the
      // scene, which keeps the temporary alive until the jobs have run.
      pieces = run_jobs(view_jobs(plate_scene()));
    }
    benchmark::DoNotOptimize(pieces);
  }
  state.counters["pieces"] = static_cast<double>(pieces);
  state.counters["triangles"] = static_cast<double>(kept->triangles.size());
}
void reproject_cold(benchmark::State& state) { reproject(state, false); }
void reproject_cached(benchmark::State& state) { reproject(state, true); }

// Registers the powers of two below the processor count, then the count itself, so it appears once
// even when it is a power of two: 12 processors give 1, 2, 4, 8 and 12, and 8 give 1, 2, 4 and 8.
void worker_counts(benchmark::internal::Benchmark* b) {
  const int all = static_cast<int>(op::processor_count());
  for (int w = 1; w < all; w *= 2) b->Arg(w);
  b->Arg(all);
}
// Wall time is used because by default the benchmark library goes by the main thread's CPU time,
// which leaves out work done on other threads.
BENCHMARK(reproject_cold)->Apply(worker_counts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(reproject_cached)->Apply(worker_counts)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
