/*
 * Finds the model-space axes of a view and uses them to place section planes and cosmetic threads,
 * and draws the cutting-plane and detail-circle marks on a parent view. A view's axes come from
 * its orientation or, for sections and details, from walking up the parent chain; a broken or
 * looping chain gives nullopt, which section_plane_origin passes on. The functions keep no state.
 * The sign rule for a section's flip appears both in frame_of and in draw_cutting_plane and must
 * stay the same in both, or the arrows would point against the section's view.
 */
#include "core/drawing/layout/view_frame.hpp"

#include <cmath>

namespace vantorel::core::drawing {

namespace {

// 1/√3, which gives the diagonal direction unit length.
constexpr double kIso = 0.5773502691896258;
// Compared with the cosine between a thread's axis and the view direction, so both must be unit
// vectors.
constexpr double kEndOn = 0.999999;
constexpr double kSideOn = 1e-6;
constexpr double kCutEndRun = 5.0;     // the cutting line runs past the part
constexpr double kCutThickEnd = 6.0;   // thick end strokes
constexpr double kCutArrowInset = 2.0;
constexpr double kCutArrowReach = 8.0;
constexpr double kDesignationHeight = 5.0;

ModelVector cross(const ModelVector& a, const ModelVector& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const ModelVector& a, const ModelVector& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double norm(const ModelVector& a) { return std::sqrt(dot(a, a)); }
ModelVector scaled(const ModelVector& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }

// The direction points from the viewer into the part: the front view looks along +y, with x to the
// right and z up.
ModelVector orientation_direction(ViewOrientation o) {
  switch (o) {
    case ViewOrientation::kFront:
      return {0, 1, 0};
    case ViewOrientation::kBack:
      return {0, -1, 0};
    case ViewOrientation::kLeft:
      return {1, 0, 0};
    case ViewOrientation::kRight:
      return {-1, 0, 0};
    case ViewOrientation::kTop:
      return {0, 0, -1};
    case ViewOrientation::kBottom:
      return {0, 0, 1};
    case ViewOrientation::kIso:
      break;
  }
  // Also the result for any value the switch does not handle.
  return {-kIso, kIso, -kIso};
}

const View* find_view(const DrawingDocument& document, std::string_view id) {
  for (const View& v : document.views) {
    if (v.id == id) return &v;
  }
  return nullptr;
}

ViewAxes axes_from_direction(ModelVector d) {
  const double l = norm(d);
  // A zero or non-finite direction falls back to the front view's.
  d = std::isfinite(l) && l > 1e-300 ? scaled(d, 1.0 / l) : ModelVector{0, 1, 0};
  ModelVector r = cross(d, {0, 0, 1});
  const double rl = norm(r);
  // Looking straight up or down makes the cross product with z vanish, so x is taken as right. The
  // top view, direction (0, 0, −1), then gets y as its up axis.
  r = std::isfinite(rl) && rl > 1e-9 ? scaled(r, 1.0 / rl) : ModelVector{1, 0, 0};
  return {d, r, cross(r, d)};
}

// `depth` counts the parents walked: a chain longer than the view list loops.
std::optional<ViewAxes> frame_of(const DrawingDocument& document, const View* view, std::size_t depth) {
  // A detail shows its parent from the same side, so it takes the axes of the nearest ancestor
  // that is not a detail. An id that find_view does not know gives null and ends in nullopt.
  while (view && view->type == ViewKind::kDetail) {
    if (!view->parent || ++depth > document.views.size()) return std::nullopt;
    view = find_view(document, *view->parent);
  }
  if (!view) return std::nullopt;
  if (view->type == ViewKind::kSection) {
    if (!view->plane || !view->parent || ++depth > document.views.size()) return std::nullopt;
    // The depth is handed on, so a loop through sections and details together is stopped too.
    const auto parent = frame_of(document, find_view(document, *view->parent), depth);
    if (!parent) return std::nullopt;
    // A vertical cut is viewed along the parent's right axis and a horizontal one along its up
    // axis, reversed unless flipped. An unflipped vertical cut of a front view thus looks along
    // (−1, 0, 0), the same as the right view.
    const ModelVector& v = view->plane->direction == SectionDirection::kVertical ? parent->right : parent->up;
    return axes_from_direction(view->plane->flip ? v : scaled(v, -1.0));
  }
  if (!view->orientation) return std::nullopt;
  return axes_from_direction(orientation_direction(*view->orientation));
}

// Drops the depth along the view direction; the model origin lands at (0, 0).
PlanePoint project(const ModelVector& p, const ViewAxes& a) { return {dot(p, a.right), dot(p, a.up)}; }

PlanePoint frame_unit_or_x(PlanePoint v) {
  const double l = std::hypot(v.x, v.y);
  return l < 1e-12 ? PlanePoint{1, 0} : PlanePoint{v.x / l, v.y / l};
}

}  // namespace

std::optional<ViewAxes> view_frame(const DrawingDocument& document, const View& view) {
  return frame_of(document, &view, 0);
}

// Turns the plane's point from the parent's view coordinates into model space, with no depth. Any
// depth would do, because the cutting plane runs along the parent's viewing direction.
std::optional<ModelVector> section_plane_origin(const DrawingDocument& document, const View& view) {
  if (!view.parent || !view.plane) return std::nullopt;
  const View* parent = find_view(document, *view.parent);
  if (!parent) return std::nullopt;
  const auto axes = view_frame(document, *parent);
  if (!axes) return std::nullopt;
  const ModelVector r = scaled(axes->right, view.plane->point[0]);
  const ModelVector u = scaled(axes->up, view.plane->point[1]);
  return ModelVector{r[0] + u[0], r[1] + u[1], r[2] + u[2]};
}

// `lo` and `hi` are corners in the parent's view coordinates. With mapped ends (50, 20) and (50,
// 80) and no flip, the line runs from y = 15 to y = 85; the first arrow goes from (50, 17) to (42,
// 17), with its letter at (39.5, 17).
void draw_cutting_plane(SheetBuilder& b, const ViewMapping& parent, PlanePoint lo, PlanePoint hi,
                        const SectionPlane& plane, std::string_view g) {
  const bool vertical = plane.direction == SectionDirection::kVertical;
  const PlanePoint p1 = vertical ? PlanePoint{plane.point[0], lo.y} : PlanePoint{lo.x, plane.point[1]};
  const PlanePoint p2 = vertical ? PlanePoint{plane.point[0], hi.y} : PlanePoint{hi.x, plane.point[1]};
  const PlanePoint a1 = parent.to_sheet(p1);
  const PlanePoint a2 = parent.to_sheet(p2);
  const PlanePoint u = frame_unit_or_x(a2 - a1);
  const double s = plane.flip ? 1.0 : -1.0;
  const PlanePoint d = vertical ? PlanePoint{s, 0} : PlanePoint{0, s};
  // The run past the part is added after mapping, so it does not change with the view's scale.
  const PlanePoint e1 = a1 - kCutEndRun * u;
  const PlanePoint e2 = a2 + kCutEndRun * u;
  const PlanePoint t1 = e1 + kCutArrowInset * u + kCutArrowReach * d;
  const PlanePoint t2 = e2 - kCutArrowInset * u + kCutArrowReach * d;
  const auto designation = [&](PlanePoint t) {
    // Without a designation the line and arrows are still drawn.
    if (g.empty()) return;
    add_sheet_item(b, SheetText{std::string(g), t + 2.5 * d, kDesignationHeight, 0, true, TextAnchor::kMiddle},
                   SheetLayer::kText);
  };
  add_sheet_item(b, SheetLine{e1, e2}, SheetLayer::kCenter);
  add_sheet_item(b, SheetLine{e1, e1 + kCutThickEnd * u}, SheetLayer::kVisible);
  add_sheet_item(b, SheetLine{e1 + kCutArrowInset * u, t1}, SheetLayer::kDim);
  draw_arrowhead(b, t1, d);
  designation(t1);
  add_sheet_item(b, SheetLine{e2, e2 - kCutThickEnd * u}, SheetLayer::kVisible);
  add_sheet_item(b, SheetLine{e2 - kCutArrowInset * u, t2}, SheetLayer::kDim);
  draw_arrowhead(b, t2, d);
  designation(t2);
}

void draw_detail_circle(SheetBuilder& b, const ViewMapping& parent, PlanePoint detail_center, double detail_radius,
                        std::string_view g) {
  const PlanePoint c = parent.to_sheet(detail_center);
  const double r = parent.scale * detail_radius;
  add_sheet_item(b, SheetCircle{c, r}, SheetLayer::kDim);
  if (g.empty()) return;
  // Places the text on the 45° diagonal 2 mm outside the circle: for r = 8 the offset is 10/√2 ≈
  // 7.07 each way.
  const double off = (r + 2) / std::sqrt(2.0);
  add_sheet_item(b, SheetText{std::string(g), c + PlanePoint{off, off}, kDesignationHeight, 0, true, TextAnchor::kStart},
                 SheetLayer::kText);
}

std::vector<DrawnShape> cosmetic_thread_shapes(const ViewAxes& axes, const std::optional<ModelVector>& section_origin,
                                               bool show_hidden, const CachedThread& t) {
  std::vector<DrawnShape> out;
  const double k = dot(t.axis, axes.direction);
  // The thread line that is not the part's own edge: the major diameter in a hole, the minor one
  // on a shaft.
  const double thin = t.internal ? t.major / 2 : t.minor / 2;
  const ModelVector end{t.origin[0] + t.length * t.axis[0], t.origin[1] + t.length * t.axis[1],
                        t.origin[2] + t.length * t.axis[2]};
  const PlanePoint s = project(t.origin, axes);
  const PlanePoint e = project(end, axes);
  SheetLayer thin_layer = SheetLayer::kTangent;
  SheetLayer end_layer = SheetLayer::kVisible;
  if (!section_origin) {
    // The sign matters: a thread whose axis points back at the viewer has k near −1, fails this
    // test and the next, and draws nothing.
    if (k > kEndOn) {
      append_shape(out, SheetArc{s, thin, 90, 270}, SheetLayer::kTangent);
      return out;
    }
    if (!(std::fabs(k) < kSideOn)) return out;
    if (t.internal) {
      // Unsectioned, a thread in a hole lies behind material, so it appears only with hidden
      // lines, and then wholly on that layer.
      if (!show_hidden) return out;
      thin_layer = end_layer = SheetLayer::kHidden;
    }
  } else {
    if (!(std::fabs(k) < kSideOn)) return out;
    const ModelVector rel{t.origin[0] - (*section_origin)[0], t.origin[1] - (*section_origin)[1],
                          t.origin[2] - (*section_origin)[2]};
    // The axis is perpendicular to the view direction here, so its origin gives the distance of
    // the whole axis from the cutting plane. The thread is drawn only if the plane passes closer
    // than the thin radius.
    if (!(thin > std::fabs(dot(axes.direction, rel)))) return out;
  }
  const PlanePoint along = frame_unit_or_x(e - s);
  // `along` turned a quarter turn, so offsets by ±n fall on either side of the axis.
  const PlanePoint n{along.y, -along.x};
  append_shape(out, SheetLine{s + thin * n, e + thin * n}, thin_layer);
  append_shape(out, SheetLine{s - thin * n, e - thin * n}, thin_layer);
  // Closes the thread at its far end over the full major diameter. For a shaft with major 10 and
  // minor 8.5 running from (0, 0) to (20, 0), the thin lines lie at y = ±4.25 and this one at x =
  // 20 from −5 to 5.
  append_shape(out, SheetLine{e + (t.major / 2) * n, e - (t.major / 2) * n}, end_layer);
  return out;
}

}  // namespace vantorel::core::drawing
