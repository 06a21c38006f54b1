/*
 * Applies a list of drawing operations to a private copy of an open drawing and swaps the copy in
 * once the whole list has held up. apply_drawing_operations takes a snapshot, feeds the operations
 * through apply_one, validates and re-projects the result, and then commits it or reports the
 * failure. Along the way make_dimension_set turns a list of points into dimensions, and
 * place_unplaced_views gives new views a position. A map from dimension id to operation index
 * links an error found in the final projection back to the operation that caused it.
 */
#include "core/document/drawings/drawing_batch.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <set>
#include <shared_mutex>

#include "base/json/json.hpp"
#include "core/document/drawings/drawing_services.hpp"
#include "core/drawing/dimensions/references.hpp"
#include "core/drawing/edit/drawing_op.hpp"
#include "core/drawing/ops/auto_balloon.hpp"

namespace vantorel::core::document {

namespace {

namespace pj = drawing::projection;
using drawing::DrawingDocument;
using drawing::View;
using operation::ErrorCode;
using operation::OpError;

constexpr std::string_view kOpHint = "nothing was applied; fix this op and resend the whole batch";
constexpr std::string_view kBatchHint = "nothing was applied; fix the batch and resend it";
constexpr std::string_view kEdgeHint =
    "nothing was applied; use edge ids from get_drawing's views[].edges (e.g. \"b0:e12\", \"b0:e12.start\", "
    "\"b0:e3.center\")";
constexpr double kGap = 28.0;           // sheet mm between neighbouring views
constexpr double kSetOffset = 10.0;     // sheet mm from the view's bounds to a set's first dimension
constexpr double kSetPitch = 7.0;       // sheet mm between baseline dimensions
// Offsets smaller than this along the measured axis count as zero, so baseline and chain sets make
// no dimension without length.
constexpr double kOnOrigin = 1e-9;

struct OpFailure {
  std::string text;
};

// The index counts from 0 and is given twice, in the message for people and in op_index for
// programs.
OpError op_error(std::size_t i, const std::string& text) {
  OpError e = OpError::with_hint(OpError::make(ErrorCode::kBadRequest, "op " + std::to_string(i) + ": " + text), kOpHint);
  e.op_index = i;
  return e;
}

// Four decimals: 12.34567 becomes 12.3457.
double round4(double v) { return std::round(v * 10000.0) / 10000.0; }

bool usable(double s) { return std::isfinite(s) && s > 0; }

// The view's own scale wins, then that of its sheet's settings, then 1. An unusable value is
// passed over like a missing one, so the result is finite and above zero and callers may divide by
// it.
double view_scale(const DrawingDocument& document, const View& view) {
  if (view.scale && usable(view.scale->value)) return view.scale->value;
  const drawing::SheetDef settings = DrawingDocument::view_sheet_settings(document, view);
  if (settings.scale && usable(settings.scale->value)) return settings.scale->value;
  return 1.0;
}

// A place relative to the front view at {0, 0}: c counts columns towards greater x, r rows towards
// greater y.
struct GridCell {
  int c = 0;
  int r = 0;
};

// The projection angle mirrors the four side views around the front. The top view, for example,
// sits at r = 1 in third angle and at r = -1 in first angle. The back view stays two columns along
// in both, and an isometric view has no cell.
std::optional<GridCell> grid_cell(drawing::ViewOrientation o, drawing::ProjectionAngle angle) {
  const bool first = angle == drawing::ProjectionAngle::kFirstAngle;
  switch (o) {
    case drawing::ViewOrientation::kFront: return GridCell{0, 0};
    case drawing::ViewOrientation::kBack: return GridCell{2, 0};
    case drawing::ViewOrientation::kLeft: return GridCell{first ? 1 : -1, 0};
    case drawing::ViewOrientation::kRight: return GridCell{first ? -1 : 1, 0};
    case drawing::ViewOrientation::kTop: return GridCell{0, first ? -1 : 1};
    case drawing::ViewOrientation::kBottom: return GridCell{0, first ? 1 : -1};
    case drawing::ViewOrientation::kIso: break;
  }
  return std::nullopt;
}

// Gives the centre that lines the view up with its front view, or nothing when the view has no
// grid cell, no front view is placed yet or the spot is occupied. The caller then searches for a
// free position instead.
std::optional<drawing::Point2> grid_position(const DrawingDocument& d, std::size_t index, const drawing::SceneSet& scenes,
                                             const drawing::ArrangementServices& services) {
  const View& view = d.views[index];
  if (view.type != drawing::ViewKind::kStandard || !view.orientation) return std::nullopt;
  const auto cell = grid_cell(*view.orientation, d.sheet.projection);
  if (!cell) return std::nullopt;
  const std::string sheet = DrawingDocument::view_sheet(d.sheets, view);
  const View* anchor = nullptr;
  for (const View& v : d.views) {
    // The anchor must already have a position, be on the same sheet and share the explode setting,
    // so that exploded and assembled views are not lined up with one another. The first match in
    // view order is taken.
    if (v.type == drawing::ViewKind::kStandard && v.orientation == drawing::ViewOrientation::kFront && v.position &&
        v.explode == view.explode && DrawingDocument::view_sheet(d.sheets, v) == sheet) {
      anchor = &v;
      break;
    }
  }
  if (anchor == nullptr) return std::nullopt;
  const double s = view_scale(d, view);
  const double sa = view_scale(d, *anchor);
  const drawing::Extent e = drawing::view_extent(d, view, scenes, services);
  const drawing::Extent ea = drawing::view_extent(d, *anchor, scenes, services);
  const double xa = (*anchor->position)[0];
  const double ya = (*anchor->position)[1];
  double x = xa;
  double y = ya;
  if (cell->c != 0) {
    const double sign = cell->c > 0 ? 1.0 : -1.0;
    // Extents are in view units and become sheet mm through each view's own scale. At scale 1,
    // with a front view 100 wide and this one 60 wide, column 1 is 50 + 28 + 30 = 108 mm from the
    // anchor. Column 2 adds 60 + 28 for the column between, which is taken to be as wide as this
    // view, and gives 196 mm.
    x = xa + sign * (0.5 * sa * ea.width + kGap + 0.5 * s * e.width + (std::abs(cell->c) - 1) * (s * e.width + kGap));
  }
  if (cell->r != 0) y = ya + cell->r * (0.5 * sa * ea.height + kGap + 0.5 * s * e.height);
  const drawing::SheetRect rect{x - 0.5 * s * e.width, y - 0.5 * s * e.height, x + 0.5 * s * e.width,
                                y + 0.5 * s * e.height};
  if (!drawing::view_rect_is_free(d, index, rect, scenes, services)) return std::nullopt;
  return drawing::Point2{x, y};
}

}  // namespace

// Positions are written as the loop goes, so a front view placed here can anchor the views after
// it. View order therefore matters: a top view listed before a front view that is still unplaced
// finds no anchor and takes a free spot. Views that already have a position are left where they
// are.
void place_unplaced_views(DrawingDocument& d, const drawing::SceneSet& scenes) {
  const drawing::ArrangementServices services = arrangement_services();
  const std::size_t count = d.views.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (d.views[i].position) continue;
    drawing::Point2 p;
    if (auto on_grid = grid_position(d, i, scenes, services)) p = *on_grid;
    else p = drawing::find_free_view_position(d, i, scenes, services);
    d.views[i].position = drawing::Pair{round4(p.x), round4(p.y)};
  }
}

namespace {

// A resolved reference together with its text, which the finished dimension stores. at(0) reads x
// and at(1) reads y, matching the axis index used below.
struct SetPoint {
  std::string ref;
  drawing::PlanePoint p;
  double at(int a) const { return a == 0 ? p.x : p.y; }
};

// On success the list holds one point for a point or a circle (its centre) and two for a segment
// (its ends), so callers may read the front without checking.
base::Result<std::vector<drawing::PlanePoint>, std::string> ref_points(const pj::ProjectedView& view,
                                                                       const std::string& ref) {
  auto g = drawing::resolve_ref_point(view.edges, ref);
  if (!g) return base::Err(std::move(g.error()));
  if (const auto* p = std::get_if<drawing::RefPoint>(&g.value())) return std::vector{p->p};
  if (const auto* s = std::get_if<drawing::RefSegment>(&g.value())) return std::vector{s->a, s->b};
  return std::vector{std::get<drawing::RefCircle>(g.value()).center};
}

}  // namespace

// All references are resolved before a dimension is built, so the first bad one refuses the whole
// set. Positions are in view units, and distances meant in sheet mm are therefore divided by the
// view's scale.
base::Result<std::vector<drawing::Dimension>, std::string> make_dimension_set(const DrawingDocument& d,
                                                                              const drawing::op::AddDimensionSet& o,
                                                                              const Projections& projections) {
  const View* view = DrawingDocument::find_view(d.views, o.view);
  if (view == nullptr) return base::Err("no view '" + o.view + "'");
  if (o.refs.empty()) return base::Err(std::string("refs must list at least one point"));
  // A detail view is looked up under its parent's id, because it is measured on the parent's
  // projection.
  const std::string key = view->type == drawing::ViewKind::kDetail ? view->parent.value_or("") : view->id;
  const auto found = projections.find(key);
  if (found == projections.end() || !found->second) return base::Err("view '" + o.view + "' has no projection");
  const pj::ProjectedView& projection = *found->second;
  const int a = o.axis == drawing::DimensionAxis::kX ? 0 : 1;

  auto origin_points = ref_points(projection, o.origin);
  if (!origin_points) return base::Err(std::move(origin_points.error()));
  const SetPoint origin{o.origin, origin_points.value().front()};
  std::vector<SetPoint> points;
  for (const std::string& ref : o.refs) {
    auto pts = ref_points(projection, ref);
    if (!pts) return base::Err(std::move(pts.error()));
    drawing::PlanePoint chosen = pts.value().front();
    // Two points mean a segment, and the end nearer the origin is used, with the first end winning
    // a tie. From an origin at (0, 0), a segment from (10, 0) to (4, 0) is measured at (4, 0). The
    // origin itself takes the first end of a segment.
    if (pts.value().size() == 2) {
      const auto dist = [&](const drawing::PlanePoint& q) { return std::hypot(q.x - origin.p.x, q.y - origin.p.y); };
      if (dist(pts.value()[1]) < dist(pts.value()[0])) chosen = pts.value()[1];
    }
    points.push_back({ref, chosen});
  }

  const double s = view_scale(d, *view);
  // A maximum below the minimum marks a projection with no extent, whose middle would mean
  // nothing; 0 is used instead.
  const bool empty_box = projection.max.x < projection.min.x;
  const double mid_x = empty_box ? 0.0 : (projection.min.x + projection.max.x) / 2;
  const double mid_y = empty_box ? 0.0 : (projection.min.y + projection.max.y) / 2;
  // Without a requested position, the set goes below the view for the x axis and to its left for
  // the y axis. At scale 0.5 the 10 mm offset is 20 view units.
  const drawing::Pair base_position = o.position ? *o.position
                                      : a == 0    ? drawing::Pair{mid_x, projection.min.y - kSetOffset / s}
                                                  : drawing::Pair{projection.min.x - kSetOffset / s, mid_y};

  std::set<std::string> taken;
  for (const drawing::Dimension& existing : d.dimensions) taken.insert(existing.id);
  std::uint64_t counter = 0;
  // Counts up from d1 past ids in use and reserves the one it returns, so ids within a set differ
  // too. With d1 and d3 present it gives d2, then d4.
  const auto next_id = [&] {
    for (;;) {
      std::string id = "d" + std::to_string(++counter);
      if (taken.insert(id).second) return id;
    }
  };
  const drawing::DrawingDimensionKind straight =
      a == 0 ? drawing::DrawingDimensionKind::kHorizontal : drawing::DrawingDimensionKind::kVertical;
  const auto make = [&](drawing::DrawingDimensionKind kind, const std::string& from, const std::string& to,
                        drawing::Pair position) {
    drawing::Dimension dim;
    dim.id = next_id();
    dim.view = o.view;
    dim.kind = kind;
    dim.refs = {from, to};
    dim.position = position;
    dim.decimals = o.decimals;
    return dim;
  };

  std::vector<drawing::Dimension> made;
  const auto delta = [&](const SetPoint& p) { return p.at(a) - origin.at(a); };
  // Ordinate dimensions share one base position and keep the order of the request. A point level
  // with the origin still gets its dimension, unlike in the other two layouts.
  if (o.type == drawing::op::DimensionSetLayout::kOrdinate) {
    for (const SetPoint& p : points) {
      drawing::Dimension dim = make(drawing::DrawingDimensionKind::kOrdinate, origin.ref, p.ref, base_position);
      dim.axis = o.axis;
      made.push_back(std::move(dim));
    }
  } else if (o.type == drawing::op::DimensionSetLayout::kBaseline) {
    // Nearest first, whichever side of the origin a point is on, so that shorter dimensions lie
    // inside longer ones. The sort is stable, so equal distances keep the order of the request.
    std::stable_sort(points.begin(), points.end(),
                     [&](const SetPoint& l, const SetPoint& r) { return std::abs(delta(l)) < std::abs(delta(r)); });
    for (std::size_t j = 0; j < points.size(); ++j) {
      const SetPoint& p = points[j];
      if (std::abs(delta(p)) < kOnOrigin) continue;
      const double step = kSetPitch * static_cast<double>(j);
      drawing::Pair position;
      // For offsets of 10, -20 and 25 with no requested position, the lines lie 10, 17 and 24
      // sheet mm outside the view. A requested position fixes the line for step 0, and later ones
      // move on from it in the same direction.
      if (a == 0) {
        position = o.position ? drawing::Pair{(*o.position)[0], (*o.position)[1] - step / s}
                              : drawing::Pair{mid_x, projection.min.y - (step + kSetOffset) / s};
      } else {
        position = o.position ? drawing::Pair{(*o.position)[0] - step / s, (*o.position)[1]}
                              : drawing::Pair{projection.min.x - (step + kSetOffset) / s, mid_y};
      }
      // Along the measured axis the dimension is centred on its span, which replaces the
      // coordinate set above.
      position[a] = (p.at(a) + origin.at(a)) / 2;
      made.push_back(make(straight, origin.ref, p.ref, position));
    }
  } else {
    const auto sign = [&](const SetPoint& p) { return delta(p) < 0 ? -1 : 1; };
    // Groups the points by side, negative first, and orders each side outwards from the origin.
    // Offsets 10, 25, -5 and -12 are sorted as -5, -12, 10, 25 and give the spans 0 to -5, -5 to
    // -12, 0 to 10 and 10 to 25.
    std::stable_sort(points.begin(), points.end(), [&](const SetPoint& l, const SetPoint& r) {
      if (sign(l) != sign(r)) return sign(l) < sign(r);
      return std::abs(delta(l)) < std::abs(delta(r));
    });
    const SetPoint* previous = nullptr;
    for (const SetPoint& p : points) {
      // The first point on a side starts from the origin; later ones start from the last point
      // that got a dimension. The pointer stays valid because points no longer changes after the
      // sort.
      const SetPoint& start = previous == nullptr || sign(*previous) != sign(p) ? origin : *previous;
      // A point level with its start is skipped without becoming the new start, so offsets 10, 10,
      // 25 give two dimensions, 0 to 10 and 10 to 25.
      if (std::abs(p.at(a) - start.at(a)) < kOnOrigin) continue;
      drawing::Pair position = base_position;
      position[a] = (p.at(a) + start.at(a)) / 2;
      made.push_back(make(straight, start.ref, p.ref, position));
      previous = &p;
    }
  }
  if (made.empty()) return base::Err(std::string("every point lies on the origin along that axis"));
  return made;
}

namespace {

// Applies one operation to the working copy; `owners` learns the dimensions
// it made or changed.
base::Result<void, std::string> apply_one(DrawingDocument& work, const drawing::DrawingOp& op, std::size_t index,
                                          const std::shared_ptr<const DrawingSource>& source, drawing::SourceKind kind,
                                          std::map<std::string, std::size_t>& owners) {
  // Projects the copy as it now stands, so that an operation sees the views as earlier ones in the
  // batch left them.
  const auto project = [&](const DrawingDocument& d) -> base::Result<Projections, std::string> {
    auto p = project_views_parallel(d, *source);
    if (!p) return base::Err(std::move(p.error().message));
    return std::move(p).value();
  };
  return std::visit(
      [&](const auto& o) -> base::Result<void, std::string> {
        using O = std::decay_t<decltype(o)>;
        if constexpr (std::is_same_v<O, drawing::op::AddDimensionSet>) {
          auto projections = project(work);
          if (!projections) return base::Err(std::move(projections.error()));
          auto made = make_dimension_set(work, o, projections.value());
          if (!made) return base::Err(std::move(made.error()));
          for (drawing::Dimension& dim : made.value()) {
            owners[dim.id] = index;
            work.dimensions.push_back(std::move(dim));
          }
          return {};
        } else if constexpr (std::is_same_v<O, drawing::op::AutoBalloon>) {
          auto r = drawing::run_auto_balloon(work, balloon_sources(source), o);
          if (!r) return base::Err(std::move(r.error()));
          return {};
        } else if constexpr (std::is_same_v<O, drawing::op::AutoDimension>) {
          // The automatic run does not report what it made, so new dimensions are found by
          // comparing ids. With d1 before and d1 and d2 after, d2 is credited to this operation.
          std::set<std::string> before;
          for (const drawing::Dimension& dim : work.dimensions) before.insert(dim.id);
          auto r = drawing::run_auto_dimension(work, source_services(source), o.views, o.replace,
                                               kind == drawing::SourceKind::kAssembly);
          if (!r) return base::Err(std::move(r.error()));
          for (const drawing::Dimension& dim : work.dimensions)
            if (!before.contains(dim.id)) owners[dim.id] = index;
          return {};
        } else {
          auto answer = DrawingDocument::apply_op(work, op);
          if (!answer) return base::Err(std::move(answer.error()));
          if constexpr (std::is_same_v<O, drawing::op::AddDimension> || std::is_same_v<O, drawing::op::UpdateDimension>) {
            if (answer.value()) owners[*answer.value()] = index;
          }
          if constexpr (std::is_same_v<O, drawing::op::AddView> || std::is_same_v<O, drawing::op::UpdateView> ||
                        std::is_same_v<O, drawing::op::MoveView>) {
            // Validation comes first, so that scenes are built and views placed just for a
            // document that holds together. Placing views now, not at the end of the batch, lets
            // the operations that follow work with real positions.
            if (auto refusal = DrawingDocument::validate(work)) return base::Err(std::move(*refusal));
            auto scenes = drawing::build_scene_set(work.views, source->projection);
            if (!scenes) return base::Err(std::move(scenes.error().message));
            place_unplaced_views(work, scenes.value());
          }
          return {};
        }
      },
      op.kind);
}

}  // namespace

// Reopens the state's JSON object to append to it. This relies on the text ending in the closing
// brace and on the object having at least one member, since the addition starts with a comma.
std::string drawing_batch_json(const DrawingBatchResult& result) {
  std::string text = drawing_state_json(result.state);
  text.pop_back();  // the state's closing brace
  text += ",\"applied\":" + std::to_string(result.applied) + ",\"committed\":" + (result.committed ? "true" : "false") +
          ",\"dryRun\":" + (result.dry_run ? "true" : "false") + "}";
  return text;
}

base::Result<DrawingBatchResult, OpError> apply_drawing_operations(const ModelStore& store, const std::string& model_id,
                                                                   const std::vector<base::json::Value>& ops,
                                                                   bool dry_run) {
  auto found = store.find_drawing(model_id);
  if (!found) return base::Err(std::move(found.error()));
  const std::shared_ptr<OpenDrawing> drawing = found.value();
  // Held to the end of the call, so batches on the same drawing run one after another.
  // document_lock is taken just for copying and for the commit, which keeps it free during the
  // slow projection work. The shared pointer is declared earlier and so outlives this guard,
  // keeping the mutex alive until it is unlocked.
  std::lock_guard edit(drawing->operation_lock);

  DrawingDocument snapshot;
  std::uint64_t revision = 0;
  drawing::SourceKind kind;
  {
    std::shared_lock lock(drawing->document_lock);
    snapshot = drawing->document;
    revision = drawing->revision;
    kind = drawing->source_kind;
  }
  auto resolved = resolve_drawing_source(store, drawing);
  if (!resolved) return base::Err(std::move(resolved.error()));
  const std::shared_ptr<const DrawingSource> source = resolved.value().source;

  DrawingDocument work = snapshot;
  // Dimension id to the index of the last operation that made or changed it; a later change
  // overwrites an earlier entry.
  std::map<std::string, std::size_t> owners;
  for (std::size_t i = 0; i < ops.size(); ++i) {
    auto op = drawing::read_drawing_op(ops[i]);
    if (!op) return base::Err(op_error(i, "invalid op: " + op.error()));
    if (auto applied = apply_one(work, op.value(), i, source, kind, owners); !applied)
      return base::Err(op_error(i, applied.error()));
  }
  if (auto refusal = DrawingDocument::validate(work))
    return base::Err(OpError::with_hint(OpError::make(ErrorCode::kBadRequest, std::move(*refusal)), kBatchHint));

  // Compares whole documents, so operations that cancel each other out count as no change and add
  // no undo step.
  const bool unchanged = work == snapshot;
  // From revision 7, a real change is projected as 8, while a dry run or an unchanged document
  // stays at 7.
  const std::uint64_t new_revision = !unchanged && !dry_run ? revision + 1 : revision;
  // Runs before the commit, so an error here returns while the drawing still has its old document
  // and revision.
  auto state = reproject_drawing(store, drawing, work, new_revision, true);
  if (!state) return base::Err(std::move(state.error()));

  if (!owners.empty()) {
    for (const drawing::RenderedSheet& sheet : state.value().sheets) {
      for (const drawing::DimensionResult& r : sheet.dimensions) {
        const auto owner = owners.find(r.id);
        // Dimensions the batch did not touch may fail to resolve without stopping it; otherwise
        // one broken dimension would block unrelated edits.
        if (owner == owners.end() || !r.error) continue;
        OpError e = OpError::with_hint(
            OpError::make(ErrorCode::kBadRequest, "dimension '" + r.id + "': " + *r.error), kEdgeHint);
        e.op_index = owner->second;
        return base::Err(std::move(e));
      }
    }
  }

  DrawingBatchResult result;
  // Counts the operations even for a dry run or a batch without effect; committed tells whether
  // the drawing was replaced.
  result.applied = ops.size();
  result.dry_run = dry_run;
  if (unchanged) {
    std::shared_lock lock(drawing->document_lock);
    // Nothing was edited, so whether the drawing is unsaved depends on the saved revision alone. A
    // drawing that was never saved counts as dirty.
    state.value().dirty = !(drawing->saved_revision && *drawing->saved_revision == drawing->revision);
  } else if (!dry_run) {
    // The undo step, the document and its revision change under one exclusive lock, so readers
    // that take document_lock never see a mixture. The snapshot can be moved because its last use
    // was the comparison above. Past the limit the oldest steps go first, and redo is cleared
    // because its states no longer follow from this document.
    std::unique_lock lock(drawing->document_lock);
    drawing->undo.push_back(std::move(snapshot));
    if (drawing->undo.size() > kHistoryLimit)
      drawing->undo.erase(drawing->undo.begin(),
                          drawing->undo.begin() + static_cast<std::ptrdiff_t>(drawing->undo.size() - kHistoryLimit));
    drawing->redo.clear();
    drawing->document = std::move(work);
    drawing->revision = new_revision;
    result.committed = true;
  }
  result.state = std::move(state).value();
  return result;
}

}  // namespace vantorel::core::document
