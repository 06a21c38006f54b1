// View contents. Hatching works in the rotated frame u = (x + y)/√2 along
// the hatch lines and v = (y − x)/√2 across them: level L is the line v = L.
#include "core/drawing/layout/view_content.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/drawing/layout/sheet_frame.hpp"
#include "core/part/material/white_space.hpp"

namespace vantorel::core::drawing {

namespace {

// Prepares what a view shows on its sheet: clipped and mapped shapes, the view's box, hatching,
// centre features, display options and caption. Only ViewBoxAccumulator keeps state; it grows with
// each extend and is read through box_or. Detail clipping of shapes and of centre lines both end
// in clip_polyline_to_circle, with arcs and circles first sampled into points. Circular features
// are collected in view coordinates, and draw_center_features then clips them there and maps them
// to the sheet, so lengths it adds after mapping are sheet millimetres.
constexpr double kSqrt2 = std::numbers::sqrt2;
constexpr double kDegree = std::numbers::pi / 180.0;

double length(PlanePoint v) { return std::hypot(v.x, v.y); }
double cross(PlanePoint u, PlanePoint v) { return u.x * v.y - u.y * v.x; }
double dot(PlanePoint u, PlanePoint v) { return u.x * v.x + u.y * v.y; }
// A vector too short to have a direction gives the x axis, so callers do not divide by zero.
PlanePoint content_unit_or_x(PlanePoint v) {
  const double l = length(v);
  return l < 1e-12 ? PlanePoint{1, 0} : PlanePoint{v.x / l, v.y / l};
}

// Angles are in degrees. The n steps yield n + 1 points with both ends included, so start 0, sweep
// 90, n = 2 gives 0°, 45° and 90°. n must be positive because it divides.
std::vector<PlanePoint> arc_points(PlanePoint c, double r, double start, double sweep, int n) {
  std::vector<PlanePoint> pts;
  for (int i = 0; i <= n; ++i) {
    const double a = (start + sweep * i / n) * kDegree;
    pts.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
  }
  return pts;
}

// Arc sample count: at least 2, one per `step` degrees of sweep.
int arc_steps(double sweep, double step) {
  const double n = std::ceil(sweep / step);
  // The cap comes before the cast, so an infinite sweep still converts to int; a NaN fails n > 2
  // and gives 2.
  return n > 2 ? static_cast<int>(std::min(n, 7200.0)) : 2;
}

bool visible_centerlines(const View& v) {
  const bool iso = v.orientation == ViewOrientation::kIso;
  // An explicit setting wins. A view without an orientation differs from kIso, so it shows its
  // centre lines by default.
  return v.show_centerlines.value_or(!iso);
}

}  // namespace

SheetShape map_shape(const SheetShape& shape, const ViewMapping& m) {
  struct Visitor {
    const ViewMapping& m;
    SheetShape operator()(const SheetLine& s) const { return SheetLine{m.to_sheet(s.a), m.to_sheet(s.b)}; }
    SheetShape operator()(const SheetPolyline& s) const {
      SheetPolyline out{{}, s.closed};
      for (PlanePoint p : s.pts) out.pts.push_back(m.to_sheet(p));
      return out;
    }
    // Start and sweep pass through unchanged, which holds only while the mapping shifts and scales
    // evenly without turning or mirroring.
    SheetShape operator()(const SheetArc& s) const { return SheetArc{m.to_sheet(s.c), s.r * m.scale, s.start, s.sweep}; }
    SheetShape operator()(const SheetCircle& s) const { return SheetCircle{m.to_sheet(s.c), s.r * m.scale}; }
    SheetShape operator()(const SheetText& s) const {
      // Only the anchor moves: the text height is not scaled, so lettering has the same size at
      // every view scale.
      SheetText out = s;
      out.p = m.to_sheet(s.p);
      return out;
    }
    SheetShape operator()(const SheetFill& s) const {
      SheetFill out;
      for (PlanePoint p : s.pts) out.pts.push_back(m.to_sheet(p));
      return out;
    }
  };
  return std::visit(Visitor{m}, shape);
}

// Solves |p + t·d − c|² = r² for each segment and keeps t between the two roots, clamped to 0…1.
// For (−10, 0) to (10, 0) and r = 5 about the origin, aa = 400, bb = −400, cc = 75 and root = 200,
// so t runs from 0.25 to 0.75 and the piece from (−5, 0) to (5, 0).
std::vector<std::vector<PlanePoint>> clip_polyline_to_circle(const std::vector<PlanePoint>& points, PlanePoint c,
                                                             double r) {
  std::vector<std::vector<PlanePoint>> closed;
  std::vector<PlanePoint> open;
  bool is_open = false;
  // is_open is set together with a piece's first point and the second follows in the same pass, so
  // each stored piece has at least two points. The clear gives the moved-from vector a known empty
  // state before reuse.
  const auto close = [&] {
    if (is_open) closed.push_back(std::move(open));
    open.clear();
    is_open = false;
  };
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    const PlanePoint p = points[i];
    const PlanePoint q = points[i + 1];
    const PlanePoint d = q - p;
    const double aa = dot(d, d);
    // A repeated point is skipped without closing the piece, so duplicates neither split a run nor
    // cause a division by zero below.
    if (aa <= 1e-24) continue;
    const PlanePoint f = p - c;
    const double bb = 2 * dot(f, d);
    const double cc = dot(f, f) - r * r;
    const double disc = bb * bb - 4 * aa * cc;
    // Negated so that a NaN discriminant also counts as a miss and ends the current piece.
    if (!(disc >= 0)) {
      close();
      continue;
    }
    const double root = std::sqrt(disc);
    const double t0 = std::max((-bb - root) / (2 * aa), 0.0);
    const double t1 = std::min((-bb + root) / (2 * aa), 1.0);
    // The line meets the circle, but beyond this segment's ends or at a single touching point, so
    // nothing is left to draw.
    if (!(t0 < t1)) {
      close();
      continue;
    }
    // An entry point past the segment's start means it came in from outside and begins a new
    // piece. Otherwise the last stored point is already this segment's start, and only the end is
    // added.
    if (t0 > 1e-9 || !is_open) {
      close();
      is_open = true;
      open.push_back(p + t0 * d);
    }
    open.push_back(p + t1 * d);
    // The piece stays open only if the segment ends inside the circle. On the path (−10, 0), (0,
    // 0), (0, 10) with r = 5, the first segment ends at the centre and stays open; the second
    // leaves at (0, 5) and closes a piece of three points.
    if (!(t1 >= 0.999999999 && length(q - c) <= r)) close();
  }
  // Stores a run whose last point lies inside the circle.
  close();
  return closed;
}

std::vector<SheetShape> clip_to_detail(const SheetShape& shape, PlanePoint c, double r) {
  std::vector<PlanePoint> pts;
  bool round = false;
  PlanePoint round_centre;
  double round_radius = 0;
  if (const auto* s = std::get_if<SheetLine>(&shape)) {
    pts = {s->a, s->b};
  } else if (const auto* s = std::get_if<SheetPolyline>(&shape)) {
    pts = s->pts;
  } else if (const auto* s = std::get_if<SheetArc>(&shape)) {
    // The count needs the size of the sweep, while the sampling keeps its sign and so its
    // direction.
    pts = arc_points(s->c, s->r, s->start, s->sweep, arc_steps(std::fabs(s->sweep), 3));
    round = true;
    round_centre = s->c;
    round_radius = s->r;
  } else if (const auto* s = std::get_if<SheetCircle>(&shape)) {
    // The last sample repeats the first to close the ring. A part of the circle that is kept
    // across angle 0 therefore comes out as two pieces: one starts there and the other ends there.
    for (int i = 0; i <= 120; ++i) {
      const double a = i * 3.0 * kDegree;
      pts.push_back({s->c.x + s->r * std::cos(a), s->c.y + s->r * std::sin(a)});
    }
    round = true;
    round_centre = s->c;
    round_radius = s->r;
  } else {
    // Other kinds, such as text, come back whole and are not tested against the circle.
    return {shape};
  }
  // Round shapes are tested by centre distance plus radius, so an arc counts as inside only when
  // its full circle is. For the rest the points suffice, since a chord between two points of a
  // disc stays in it. Passing this test keeps true arcs and circles from turning into polylines.
  const bool inside = round ? length(round_centre - c) + round_radius <= r
                            : std::all_of(pts.begin(), pts.end(), [&](PlanePoint p) { return length(p - c) <= r; });
  if (inside) return {shape};
  std::vector<SheetShape> out;
  for (auto& piece : clip_polyline_to_circle(pts, c, r)) {
    if (piece.size() == 2) {
      out.push_back(SheetLine{piece[0], piece[1]});
    } else if (piece.size() > 2) {
      out.push_back(SheetPolyline{std::move(piece), false});
    }
  }
  return out;
}

// Each axis takes only its own coordinate, so (NaN, 3) still stretches the box to y = 3.
void ViewBoxAccumulator::extend(PlanePoint p) {
  if (!std::isnan(p.x)) {
    min_.x = std::min(min_.x, p.x);
    max_.x = std::max(max_.x, p.x);
  }
  if (!std::isnan(p.y)) {
    min_.y = std::min(min_.y, p.y);
    max_.y = std::max(max_.y, p.y);
  }
}

void ViewBoxAccumulator::extend(const SheetShape& shape) {
  if (const auto* s = std::get_if<SheetLine>(&shape)) {
    extend(s->a);
    extend(s->b);
  } else if (const auto* s = std::get_if<SheetPolyline>(&shape)) {
    for (PlanePoint p : s->pts) extend(p);
  } else if (const auto* s = std::get_if<SheetCircle>(&shape)) {
    extend(s->c - PlanePoint{s->r, s->r});
    extend(s->c + PlanePoint{s->r, s->r});
  } else if (const auto* s = std::get_if<SheetArc>(&shape)) {
    // Its ends and the quarter points it passes: the arc's exact extremes,
    // which samples a few degrees apart cut short by up to r (1 − cos).
    const PlanePoint quarter[4] = {{s->r, 0}, {0, s->r}, {-s->r, 0}, {0, -s->r}};
    if (!std::isfinite(s->start) || std::isnan(s->sweep)) return;
    // A full turn or more, including an infinite sweep, reaches all four quarter points.
    if (!(std::fabs(s->sweep) < 360)) {
      for (PlanePoint q : quarter) extend(s->c + q);
      return;
    }
    for (PlanePoint p : arc_points(s->c, s->r, s->start, s->sweep, 1)) extend(p);
    // Counted in turns from the one the arc starts in, so that the count
    // stays small whatever the start angle.
    const double from = std::min(s->start, s->start + s->sweep);
    const double base = std::floor(from / 360) * 360;
    const double lo = from - base;
    const double hi = lo + std::fabs(s->sweep);
    // Start 30 with sweep −60 gives from = −30, base = −360, lo = 330 and hi = 390. k starts at 4,
    // and 360 < 390 adds quarter[0], the rightmost point. Since lo is at most 360 and the sweep is
    // below 360, hi stays under 720 and k under 8.
    for (int k = static_cast<int>(std::ceil(lo / 90)); k * 90.0 < hi && k < 8; ++k)
      extend(s->c + quarter[k % 4]);
  }
}

ViewBox ViewBoxAccumulator::box_or(PlanePoint fallback) const {
  // empty() looks at x alone, so y is checked here as well: points whose y was always NaN leave it
  // inverted.
  if (empty() || min_.y > max_.y) return {fallback, fallback};
  return {min_, max_};
}

// Each level gathers the u values where loop edges cross it, sorts them and joins them in pairs. A
// square from (0, 0) to (10, 10) spans v from −7.07 to 7.07, so first is −2 and the levels −5,
// −2.5, 0, 2.5 and 5 give one line each.
std::vector<SheetLine> hatch_lines(const std::vector<std::vector<PlanePoint>>& loops) {
  const auto finite = [](PlanePoint p) { return std::isfinite(p.x) && std::isfinite(p.y); };
  const auto v_of = [](PlanePoint p) { return (p.y - p.x) / kSqrt2; };
  double vmin = 0, vmax = 0;
  bool any = false;
  for (const auto& loop : loops) {
    for (PlanePoint p : loop) {
      if (!finite(p)) continue;
      const double v = v_of(p);
      vmin = any ? std::min(vmin, v) : v;
      vmax = any ? std::max(vmax, v) : v;
      any = true;
    }
  }
  std::vector<SheetLine> lines;
  if (!any) return lines;
  // Levels counted by an integer multiple of the pitch, so every view's
  // lines share one grid and a huge span cannot stall the layout.
  const double first = std::ceil(vmin / kHatchPitch);
  for (int i = 0; i < kMaxHatchLevels; ++i) {
    const double level = (first + i) * kHatchPitch;
    if (!(level < vmax)) break;
    std::vector<double> us;
    for (const auto& loop : loops) {
      for (std::size_t k = 0; k < loop.size(); ++k) {
        const PlanePoint a = loop[k];
        // The modulo joins the last point to the first, so a loop need not repeat its starting
        // point.
        const PlanePoint b = loop[(k + 1) % loop.size()];
        if (!finite(a) || !finite(b)) continue;
        const double da = v_of(a) - level;
        const double db = v_of(b) - level;
        // A point exactly on the level counts as above it. Two edges meeting at such a vertex then
        // give one crossing where the outline passes through and none or two where it only
        // touches, which keeps the pairing even.
        if ((da < 0) == (db < 0)) continue;
        const double t = da / (da - db);
        const PlanePoint x = a + t * (b - a);
        us.push_back((x.x + x.y) / kSqrt2);
      }
    }
    std::sort(us.begin(), us.end());
    for (std::size_t k = 0; k + 1 < us.size(); k += 2) {
      // Turns (u, v) back into sheet coordinates: x = (u − v)/√2 and y = (u + v)/√2.
      lines.push_back(SheetLine{{(us[k] - level) / kSqrt2, (us[k] + level) / kSqrt2},
                                {(us[k + 1] - level) / kSqrt2, (us[k + 1] + level) / kSqrt2}});
    }
  }
  return lines;
}

ViewDisplay view_display(const View& v) {
  const bool iso = v.orientation == ViewOrientation::kIso;
  // A pictorial view draws where rounds meet their faces: without those
  // lines an outline that runs down a boss into the round at its foot ends
  // in the air (the round's own outline turns away behind the boss), where
  // the orthographic views leave them out as they always have.
  return {v.show_hidden.value_or(!iso), v.show_tangent.value_or(iso), visible_centerlines(v)};
}

std::string view_caption(const View& view, std::string_view designation, double sheet_scale) {
  if (view.label) {
    // A blank label suppresses the caption, even for an exploded view; any other label is returned
    // with its spaces intact.
    if (core::part::trim_white_space(*view.label).empty()) return "";
    return *view.label;
  }
  const bool usable_sheet = std::isfinite(sheet_scale) && sheet_scale > 0;
  const double sheet = usable_sheet ? sheet_scale : 1.0;
  const double own = view.scale ? view.scale->value : 0.0;
  // A missing, non-finite or non-positive view scale falls back to the sheet's, which itself falls
  // back to 1.
  const double scale = std::isfinite(own) && own > 0 ? own : sheet;
  std::string caption;
  const std::string d(designation);
  switch (view.type) {
    case ViewKind::kStandard:
      if (std::fabs(scale - sheet) > 1e-9) caption = "SCALE " + format_scale(scale);
      break;
    case ViewKind::kSection:
      caption = "SECTION " + d + "-" + d;
      break;
    case ViewKind::kDetail:
      caption = "DETAIL " + d + " (" + format_scale(scale) + ")";
      break;
  }
  if (view.explode && *view.explode > 0) {
    caption = caption.empty() ? std::string("EXPLODED VIEW") : "EXPLODED VIEW  " + caption;
  }
  return caption;
}

// Equal radii lie within this fraction of the radius (at least 1 mm), and a
// hole's own circle within this fraction of it of the centre asked for: a
// circle fitted to edge samples strays that far.
constexpr double kEqualHoleRadius = 0.000001;
constexpr double kOwnHoleCentre = 0.001;

// Returns the first match as a pointer into `circles`, so it lasts only as long as that vector is
// left unchanged.
const ViewCircle* hole_circle_at(const std::vector<ViewCircle>& circles, PlanePoint centre, double radius) {
  const double unit = std::max(radius, 1.0);
  for (const ViewCircle& c : circles) {
    if (!c.axis_along_view || !c.hole || !(std::fabs(c.radius - radius) < unit * kEqualHoleRadius)) continue;
    if (std::hypot(c.center.x - centre.x, c.center.y - centre.y) < unit * kOwnHoleCentre) return &c;
  }
  return nullptr;
}

CenterFeatures collect_center_features(const std::vector<ViewCircle>& circles) {
  CenterFeatures out;
  for (const ViewCircle& c : circles) {
    if (!c.full) continue;
    if (c.axis_along_view) {
      // Concentric circles share one mark sized for the largest, so radii 5 and 8 about one centre
      // leave 8.
      auto same = std::find_if(out.centres.begin(), out.centres.end(),
                               [&](const auto& e) { return length(e.first - c.center) <= 1e-6; });
      if (same != out.centres.end()) {
        same->second = std::max(same->second, c.radius);
      } else {
        out.centres.emplace_back(c.center, c.radius);
      }
      continue;
    }
    const PlanePoint e = content_unit_or_x(c.b - c.a);
    bool widened = false;
    for (auto& [p, q] : out.axes) {
      const PlanePoint d = content_unit_or_x(q - p);
      // The first test asks for parallel directions, either way round, and the second for a start
      // point on the same line.
      if (!(std::fabs(cross(d, e)) < 1e-9) || !(std::fabs(cross(c.a - p, d)) <= 1e-6)) continue;
      const double ta = dot(c.a - p, d);
      const double tb = dot(c.b - p, d);
      // Positions are measured along d from p, where the existing axis covers 0 to its length.
      // Adding (15, 20)–(30, 20) to (0, 20)–(10, 20) gives ta = 15 and tb = 30, hence lo = 0 and
      // hi = 30: one line that also bridges the gap.
      const double lo = std::min({ta, 0.0, tb});
      const double hi = std::max({ta, length(q - p), tb});
      // p refers to the stored axis and is overwritten first, so q needs this copy of the old
      // start.
      const PlanePoint origin = p;
      p = origin + lo * d;
      q = origin + hi * d;
      widened = true;
      break;
    }
    if (!widened) out.axes.emplace_back(c.a, c.b);
  }
  return out;
}

void draw_center_features(SheetBuilder& b, const CenterFeatures& f, const ViewMapping& m,
                          const std::optional<std::pair<PlanePoint, double>>& detail) {
  for (const auto& [centre, radius] : f.centres) {
    // Tested in view coordinates by the centre alone; a mark that is kept has its arms drawn in
    // full.
    if (detail && length(centre - detail->first) > detail->second) continue;
    const PlanePoint c = m.to_sheet(centre);
    const double rho = m.scale * radius;
    const double arm = rho < 1.5 ? 1.5 : rho + 3;
    add_sheet_item(b, SheetLine{{c.x - arm, c.y}, {c.x + arm, c.y}}, SheetLayer::kCenter);
    add_sheet_item(b, SheetLine{{c.x, c.y - arm}, {c.x, c.y + arm}}, SheetLayer::kCenter);
  }
  for (const auto& [a, bb] : f.axes) {
    if (detail) {
      // Clipped before mapping, since the detail circle is in view coordinates. The cut ends get
      // no overhang.
      for (const auto& piece : clip_polyline_to_circle({a, bb}, detail->first, detail->second)) {
        if (piece.size() >= 2) add_sheet_item(b, SheetLine{m.to_sheet(piece.front()), m.to_sheet(piece.back())}, SheetLayer::kCenter);
      }
      continue;
    }
    const PlanePoint p = m.to_sheet(a);
    const PlanePoint q = m.to_sheet(bb);
    const PlanePoint u = content_unit_or_x(q - p);
    // The overhang is added after mapping, so it is 3 mm at any scale. An axis of no length
    // becomes a 6 mm horizontal stroke.
    add_sheet_item(b, SheetLine{p - 3.0 * u, q + 3.0 * u}, SheetLayer::kCenter);
  }
}

}  // namespace vantorel::core::drawing
