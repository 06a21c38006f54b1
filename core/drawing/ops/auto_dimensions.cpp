/*
 * Turns projected views into drawing dimensions. For each selected view the drawn edge ends are
 * collected once as candidates; they anchor the overall sizes and the hole locations, while radii
 * are read straight from the edges. One RunState passes from view to view, so the order of the
 * views decides which of them receives a shared size, and dimensions already in the document mark
 * their axes as covered before the first view. Ids are drawn in the order dimensions are made:
 * sizes, then holes, then radii.
 */
#include "core/drawing/ops/auto_dimensions.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "base/saturating_cast.hpp"

namespace vantorel::core::drawing {

namespace {

using projection::Point2;
using projection::ProjectedCircle;
using projection::ProjectedEdge;
using projection::ProjectedView;
using projection::SummaryShape;

enum class Axis : std::uint8_t { kX, kY, kZ };

// The model axes that run across and up the page. No sign is kept, because only the measured axis
// matters for coverage, not its direction.
struct OrientationAxes {
  Axis horizontal;
  Axis vertical;
  char depth;  // the model axis the view looks along
};

// Opposite orientations give the same axes, so a width dimensioned in front also counts for the
// back. Iso views and views without an orientation give nothing, and callers then skip them.
std::optional<OrientationAxes> axes_of(const View& v) {
  if (!v.orientation) return std::nullopt;
  switch (*v.orientation) {
    case ViewOrientation::kFront:
    case ViewOrientation::kBack: return OrientationAxes{Axis::kX, Axis::kZ, 'y'};
    case ViewOrientation::kLeft:
    case ViewOrientation::kRight: return OrientationAxes{Axis::kY, Axis::kZ, 'x'};
    case ViewOrientation::kTop:
    case ViewOrientation::kBottom: return OrientationAxes{Axis::kX, Axis::kY, 'z'};
    case ViewOrientation::kIso: return std::nullopt;
  }
  return std::nullopt;
}

// Relative tolerance of equal radii and of points on the bounds, and the
// closeness of two circle centres that are one hole seen twice.
constexpr double kRelative = 0.000001;
constexpr double kSameCentre = 0.00001;
// An extent must exceed this to get an overall size, so a view that is flat in one direction gets
// none there.
constexpr double kMinSize = 0.000000001;
constexpr std::size_t kLocatedHoles = 5;  // groups this large get no locations

// Index 0 is across the page and 1 is up it, so 1 - i names the other direction.
double coord(const Point2& p, int i) { return i == 0 ? p.x : p.y; }

// A point a dimension can attach to, with the reference text that names it: an edge id plus
// ".start" or ".end".
struct Candidate {
  std::string ref;
  Point2 point;
};

// The first candidate within tol of t along i, replaced by a later one that
// is strictly smaller along j.
std::optional<std::string> pick(const std::vector<Candidate>& cands, int i, double t, double tol) {
  const Candidate* best = nullptr;
  for (const Candidate& c : cands) {
    // Negated so that a NaN coordinate, which fails every comparison, is rejected as well.
    if (!(std::abs(coord(c.point, i) - t) <= tol)) continue;
    // Strictly smaller, so on a tie the earlier candidate stays and the order set by
    // candidate_points decides. With i = 0 and points at x = 0, y = 5, then 0, then 0, the second
    // one wins.
    if (best == nullptr || coord(c.point, 1 - i) < coord(best->point, 1 - i)) best = &c;
  }
  if (best == nullptr) return std::nullopt;
  return best->ref;
}

// Draws an id on each call, so call it only for a dimension that is certain to be output; a
// discarded one would leave a gap in the numbering.
Dimension make(DimensionIdSource& ids, const View& v, DrawingDimensionKind kind, std::vector<std::string> refs,
               std::optional<std::string> text = std::nullopt) {
  Dimension d;
  d.id = ids.next();
  d.view = v.id;
  d.kind = kind;
  d.refs = std::move(refs);
  d.text = std::move(text);
  return d;
}

// The tolerance grows with r but never drops below that of radius 1. For r = 5 it is 0.000005, so
// 5.0000001 still equals 5.
bool same_radius(double a, double r) { return std::abs(a - r) <= std::max(r, 1.0) * kRelative; }
bool same_centre(const Point2& a, const Point2& b) {
  return std::abs(a.x - b.x) <= kSameCentre && std::abs(a.y - b.y) <= kSameCentre;
}

// Covered axes are model axes, not page directions: Z sized upright in a front view is not sized
// again in a side view.
struct RunState {
  std::set<Axis> covered;
  // The depth letter keeps equal holes drilled along different axes apart. Radius 4 seen from the
  // top is {'z', 4000}.
  std::set<std::pair<char, std::int64_t>> hole_keys;
  std::set<std::int64_t> radius_keys;
};

// The ends of the lines and arcs the view draws: a tangent edge that it
// leaves out (where a round meets a flat face) holds no dimension.
std::vector<Candidate> candidate_points(const View& v, const ProjectedView& p) {
  const bool tangents_shown = v.show_tangent.value_or(false);
  const auto shown = [&](const ProjectedEdge& e) { return e.drawn && (tangents_shown || !e.tangent); };
  std::vector<const ProjectedEdge*> lines;
  for (const ProjectedEdge& e : p.edges) {
    if (shown(e) && e.shape == SummaryShape::Line && e.id.find(":s") == std::string::npos) lines.push_back(&e);
  }
  // Visible first, then nearer; NaN depths compare equal to everything.
  std::stable_sort(lines.begin(), lines.end(), [](const ProjectedEdge* a, const ProjectedEdge* b) {
    if (a->visible != b->visible) return a->visible;
    return a->depth < b->depth;
  });
  std::vector<Candidate> out;
  for (const ProjectedEdge* e : lines) {
    out.push_back({e->id + ".start", e->a});
    out.push_back({e->id + ".end", e->b});
  }
  // Arcs follow all the lines, so a line end wins over an arc end at the same point.
  for (const ProjectedEdge& e : p.edges) {
    if (shown(e) && e.shape == SummaryShape::Arc) {
      out.push_back({e.id + ".start", e.a});
      out.push_back({e.id + ".end", e.b});
    }
  }
  return out;
}

// Sizes an axis only when candidates reach both bounds of the view. If the right side bulges as an
// arc from x = 100 to 105, the largest candidate is 100 while the bound is 105, so no width is
// made.
void overall_sizes(const View& v, const ProjectedView& p, const OrientationAxes& axes,
                   const std::vector<Candidate>& cands, RunState& run, DimensionIdSource& ids,
                   std::vector<Dimension>& out) {
  for (int i = 0; i < 2; ++i) {
    const Axis axis = i == 0 ? axes.horizontal : axes.vertical;
    if (run.covered.contains(axis)) continue;
    // With no usable candidate lo stays above hi, and the check after the loop skips the axis.
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const Candidate& c : cands) {
      const double t = coord(c.point, i);
      // True only for NaN, which must not enter the minimum and maximum.
      if (t != t) continue;
      lo = std::min(lo, t);
      hi = std::max(hi, t);
    }
    if (!(lo <= hi)) continue;
    const double b_lo = coord(p.min, i), b_hi = coord(p.max, i);
    const double tol = std::max(b_hi - b_lo, 1.0) * kRelative;
    if (!(std::abs(lo - b_lo) <= tol && hi - lo > kMinSize && std::abs(hi - b_hi) <= tol)) continue;
    auto from = pick(cands, i, lo, tol), to = pick(cands, i, hi, tol);
    if (!from || !to) continue;
    out.push_back(make(ids, v, i == 0 ? DrawingDimensionKind::kHorizontal : DrawingDimensionKind::kVertical,
                       {*from, *to}));
    // Set only once a dimension exists, so an axis this view could not size stays open for the
    // next view.
    run.covered.insert(axis);
  }
}

// Finds a candidate on the view's lower bound along i: the left side for 0, the bottom for 1. It
// is empty when no line or arc ends there, and holes then get no location in that direction.
std::optional<std::string> reference_point(const ProjectedView& p, const std::vector<Candidate>& cands, int i) {
  const double extent = coord(p.max, i) - coord(p.min, i);
  const double tol = coord(p.max, i) < coord(p.min, i) ? kRelative : std::max(extent, 1.0) * kRelative;
  return pick(cands, i, coord(p.min, i), tol);
}

// Groups the circles by radius, then writes one diameter per group, followed by each hole's
// horizontal and vertical location. References to the left and bottom are found once and shared by
// all groups.
void hole_dimensions(const View& v, const ProjectedView& p, const OrientationAxes& axes,
                     const std::vector<Candidate>& cands, RunState& run, DimensionIdSource& ids,
                     const ValueText& value_text, std::vector<Dimension>& out) {
  struct Group {
    double radius;
    std::vector<const ProjectedCircle*> circles;
  };
  std::vector<Group> groups;
  for (const ProjectedCircle& c : p.circles) {
    // Everything below dereferences edge without asking again, so this filter has to keep the test
    // for it.
    if (!c.axis_along_view || !c.hole || !c.full || !c.edge) continue;
    auto g = std::ranges::find_if(groups, [&](const Group& g) { return same_radius(g.radius, c.radius); });
    // Both rims of a through hole project to one centre. Only the first joins the group, otherwise
    // a single hole would read 2X.
    if (g == groups.end()) {
      groups.push_back({c.radius, {&c}});
    } else if (std::ranges::none_of(g->circles, [&](const ProjectedCircle* m) { return same_centre(m->center, c.center); })) {
      g->circles.push_back(&c);
    }
  }
  const auto left = reference_point(p, cands, 0);
  const auto bottom = reference_point(p, cands, 1);
  for (const Group& g : groups) {
    // A group already dimensioned in a view along the same axis is skipped whole, locations
    // included.
    if (!run.hole_keys.insert({axes.depth, rounded_thousandths(g.radius)}).second) continue;
    const ProjectedCircle& first = *g.circles.front();
    // An empty value_text is allowed and leaves the depth without a number. Five blind holes of
    // depth 12.5 read "5X <> DEPTH 12.5".
    const std::string suffix =
        first.thru ? std::string(" THRU") : " DEPTH " + (value_text ? value_text(first.depth, 2) : std::string());
    const std::string text =
        g.circles.size() >= 2 ? std::to_string(g.circles.size()) + "X <>" + suffix : "<>" + suffix;
    out.push_back(make(ids, v, DrawingDimensionKind::kDiameter, {*first.edge}, text));
    if (g.circles.size() >= kLocatedHoles) continue;
    // Holes in one column share a horizontal location and holes in one row a vertical one, within
    // this group only.
    std::set<std::int64_t> xs, ys;
    for (const ProjectedCircle* c : g.circles) {
      const std::string centre = *c->edge + ".center";
      // A centre on the left bound itself needs no location. The insert comes last so that a
      // coordinate is recorded only when its dimension is made.
      if (left && std::abs(c->center.x - p.min.x) > kRelative && xs.insert(rounded_thousandths(c->center.x)).second) {
        out.push_back(make(ids, v, DrawingDimensionKind::kHorizontal, {*left, centre}));
      }
      if (bottom && std::abs(c->center.y - p.min.y) > kRelative &&
          ys.insert(rounded_thousandths(c->center.y)).second) {
        out.push_back(make(ids, v, DrawingDimensionKind::kVertical, {*bottom, centre}));
      }
    }
  }
}

// Whether the arcs of one circle close it: each end meets another arc's end
// (a circle the kernel split into quarters, a loft's or a revolve's rims).
bool closes_circle(const std::vector<const ProjectedEdge*>& arcs) {
  // Two halves close a circle because each end meets the other arc. Of four quarters with one left
  // out, two ends stay free and the result is false.
  if (arcs.size() < 2) return false;
  const auto meets = [&](const Point2& q, const ProjectedEdge* own) {
    return std::ranges::any_of(arcs, [&](const ProjectedEdge* o) {
      return o != own && (same_centre(o->a, q) || same_centre(o->b, q));
    });
  };
  return std::ranges::all_of(
      arcs, [&](const ProjectedEdge* e) { return meets(e->a, e) && meets(e->b, e); });
}

// Works in two stages: arcs are merged into circles by radius and centre, then circles into groups
// by radius and by whether they close. The count in the text is therefore one of circles, not of
// arc pieces.
void radius_dimensions(const View& v, const ProjectedView& p, RunState& run, DimensionIdSource& ids,
                       std::vector<Dimension>& out) {
  // The visible arcs by circle (radius and centre), in the order first met.
  struct Circle {
    double radius;
    std::vector<const ProjectedEdge*> arcs;
  };
  std::vector<Circle> circles;
  const bool tangents_shown = v.show_tangent.value_or(false);
  for (const ProjectedEdge& e : p.edges) {
    if (e.shape != SummaryShape::Arc || !e.visible) continue;
    // A tangent edge the view does not draw (the outer ring of a round on a
    // hole's mouth) is nothing a reader could measure.
    if (e.tangent && !tangents_shown) continue;
    if (e.center && e.radius) {
      // An arc that continues a full circle seen end-on belongs to that hole.
      const bool on_circle = std::ranges::any_of(p.circles, [&](const ProjectedCircle& c) {
        return c.axis_along_view && c.full && same_radius(c.radius, *e.radius) && same_centre(c.center, *e.center);
      });
      if (on_circle) continue;
    }
    const double r = e.radius.value_or(0.0);
    // The pieces of one circle (an edge the kernel split) count as one arc.
    auto c = std::ranges::find_if(circles, [&](const Circle& c) {
      // The first arc stands for its circle. An arc without a centre matches nothing and forms a
      // circle of its own.
      const ProjectedEdge* a = c.arcs.front();
      return same_radius(c.radius, r) && e.center && a->center &&
             same_centre(*a->center, *e.center);
    });
    if (c == circles.end()) {
      circles.push_back({r, {&e}});
    } else {
      c->arcs.push_back(&e);
    }
  }
  // Circles drawn whole take a diameter, arcs a radius; equal ones share it.
  struct Group {
    double radius;
    // Part of the group's identity: a closed ring of radius 4 and a corner arc of radius 4 get
    // separate dimensions.
    bool full;
    std::vector<const ProjectedEdge*> firsts;
  };
  std::vector<Group> groups;
  for (const Circle& c : circles) {
    const bool full = closes_circle(c.arcs);
    auto g = std::ranges::find_if(
        groups, [&](const Group& g) { return g.full == full && same_radius(g.radius, c.radius); });
    if (g == groups.end()) {
      groups.push_back({c.radius, full, {c.arcs.front()}});
    } else {
      g->firsts.push_back(c.arcs.front());
    }
  }
  for (const Group& g : groups) {
    // Closed groups never touch radius_keys, so a ring's diameter does not suppress the radius of
    // an equal arc.
    if (!g.full && !run.radius_keys.insert(rounded_thousandths(g.radius)).second) continue;
    std::optional<std::string> text;
    if (g.firsts.size() >= 2) text = std::to_string(g.firsts.size()) + "X <>";
    out.push_back(make(ids, v,
                       g.full ? DrawingDimensionKind::kDiameter : DrawingDimensionKind::kRadius,
                       {g.firsts.front()->id}, text));
  }
}

}  // namespace

// Used as a key, this makes close lengths equal: 4 and 4.0000001 both give 4000.
std::int64_t rounded_thousandths(double v) { return base::saturating_cast<std::int64_t>(std::round(v * 1000.0)); }

// Counts up before testing, so a fresh source starts at d1. New ids are not added to existing; the
// growing counter alone keeps them distinct. With d1 and d3 taken the results are d2, d4, d5.
std::string DimensionIdSource::next() {
  for (;;) {
    ++counter;
    std::string id = "d" + std::to_string(counter);
    if (std::ranges::find(existing, id) == existing.end()) return id;
  }
}

// The result holds plain pointers into document and projections, so both must outlive it and stay
// unmodified while it is used.
std::vector<SelectedView> dimensionable_views(const DrawingDocument& document, const Projections& projections,
                                              const std::optional<std::vector<std::string>>& filter) {
  std::vector<SelectedView> out;
  for (const View& v : document.views) {
    if (v.type != ViewKind::kStandard) continue;
    // No filter lets every id pass, while an empty filter lets none pass.
    if (filter && std::ranges::find(*filter, v.id) == filter->end()) continue;
    if (v.explode && *v.explode > 0.0) continue;
    const auto it = projections.find(v.id);
    if (it == projections.end() || !it->second) continue;
    out.push_back({&v, it->second.get()});
  }
  return out;
}

std::vector<Dimension> generate_auto_dimensions(const DrawingDocument& document,
                                                const std::vector<SelectedView>& views, DimensionIdSource& ids,
                                                const ValueText& value_text) {
  RunState run;
  for (const Dimension& d : document.dimensions) {
    const auto v = std::ranges::find(document.views, d.view, &View::id);
    if (v == document.views.end()) continue;
    const auto axes = axes_of(*v);
    if (!axes) continue;
    // The kind alone decides: a horizontal dimension in a top view covers X whatever it refers to.
    if (d.kind == DrawingDimensionKind::kHorizontal) run.covered.insert(axes->horizontal);
    if (d.kind == DrawingDimensionKind::kVertical) run.covered.insert(axes->vertical);
  }
  std::vector<Dimension> out;
  for (const SelectedView& s : views) {
    const auto axes = axes_of(*s.view);
    // Views without axes, such as iso ones, give no dimensions at all, not even radii.
    if (!axes || s.projection->edges.empty()) continue;
    const std::vector<Candidate> cands = candidate_points(*s.view, *s.projection);
    overall_sizes(*s.view, *s.projection, *axes, cands, run, ids, out);
    hole_dimensions(*s.view, *s.projection, *axes, cands, run, ids, value_text, out);
    radius_dimensions(*s.view, *s.projection, run, ids, out);
  }
  return out;
}

}  // namespace vantorel::core::drawing
