#include "core/sketch/regions/profile_loops.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "base/number_text.hpp"
#include "core/sketch/curves/curve_tolerances.hpp"

namespace vantorel::core::sketch {

namespace {

// Profile sizes and gaps at or below this are zero (mm): a straight part of
// a rounded rectangle's side, a slot's length.
constexpr double kZeroProfileLength = 1e-9;
// A corner radius may exceed half the shorter side by this much (rounding
// of a radius computed as half a side).
constexpr double kCornerRadiusSlack = 1e-12;
// A path closes itself when its end is within this of its start, relative
// to max(1, |start|).
constexpr double kPathClosing = 1e-9;
// The 45° point of a corner arc lies r·(1 − √2/2) in from both sides.
constexpr double kCornerArcInset = 0.2928932188134524;
constexpr double kRadiansPerDegree = 0.017453292519943295;
// Regular polygons: sides within this of a whole number, at most this many.
constexpr double kWholeSides = 1e-9;
constexpr double kMaxSides = 1000.0;


// Evaluation of the fields of one profile, in the order the steps read them.
class Fields {
 public:
  explicit Fields(const ProfileValueFn& value_of) : value_of_(value_of) {}

  base::Result<double, std::string> number(const part::Expr& e, const std::string& name) const {
    auto v = value_of_(e);
    if (!v) return base::Err(name + ": " + v.error());
    return v.value();
  }
  base::Result<Point2, std::string> point(const part::ExprPoint2& p, const std::string& name) const {
    auto x = number(p[0], name + "[0]");
    if (!x) return base::Err(std::move(x.error()));
    auto y = number(p[1], name + "[1]");
    if (!y) return base::Err(std::move(y.error()));
    return Point2{x.value(), y.value()};
  }
  base::Result<double, std::string> positive(const part::Expr& e, const std::string& name) const {
    auto v = number(e, name);
    if (!v) return v;
    if (!(v.value() > 0.0)) return base::Err(name + " must be > 0 (got " + base::plain_number(v.value()) + ")");
    return v;
  }

 private:
  const ProfileValueFn& value_of_;
};

#define TRY_ASSIGN(var, expr)                          \
  auto var##_r = (expr);                               \
  if (!var##_r) return base::Err(std::move(var##_r.error())); \
  const auto var = var##_r.value()

PathSegment line_to(Point2 p) { return PathSegment{PathSegment::Line{p}}; }
PathSegment arc_through(Point2 m, Point2 p) { return PathSegment{PathSegment::Arc{m, p}}; }

base::Result<RegionLoop, std::string> rect_loop(const part::RectProfile& r, const Fields& f) {
  TRY_ASSIGN(w, f.positive(r.width, "width"));
  TRY_ASSIGN(h, f.positive(r.height, "height"));
  if (r.center && r.corner) return base::Err(std::string("give either center or corner, not both"));
  Point2 p0{-w / 2, -h / 2};
  if (r.corner) {
    TRY_ASSIGN(c, f.point(*r.corner, "corner"));
    p0 = c;
  } else if (r.center) {
    TRY_ASSIGN(c, f.point(*r.center, "center"));
    p0 = Point2{c.x - w / 2, c.y - h / 2};
  }
  const double bound = std::min(w, h) / 2;
  double cr = 0.0;
  if (r.corner_radius) {
    TRY_ASSIGN(v, f.number(*r.corner_radius, "cornerRadius"));
    cr = v;
  }
  if (cr < 0.0 || cr > bound + kCornerRadiusSlack || std::isnan(cr)) {
    return base::Err("cornerRadius must be between 0 and " + base::plain_number(bound) + " (got " +
                     base::plain_number(cr) + ")");
  }
  const double rad = std::min(cr, bound);
  const double x0 = p0.x, y0 = p0.y, x1 = x0 + w, y1 = y0 + h;
  RegionLoop::Chain chain;
  if (rad <= kZeroProfileLength) {
    chain.start = {x0, y0};
    chain.segments = {line_to({x1, y0}), line_to({x1, y1}), line_to({x0, y1}), line_to({x0, y0})};
    return RegionLoop{chain};
  }
  const double l = kCornerArcInset * rad;
  chain.start = {x0 + rad, y0};
  Point2 at = chain.start;
  const auto line = [&](Point2 to) {
    if (std::hypot(to.x - at.x, to.y - at.y) > kZeroProfileLength) chain.segments.push_back(line_to(to));
    at = to;
  };
  const auto arc = [&](Point2 m, Point2 to) {
    chain.segments.push_back(arc_through(m, to));
    at = to;
  };
  line({x1 - rad, y0});
  arc({x1 - l, y0 + l}, {x1, y0 + rad});
  line({x1, y1 - rad});
  arc({x1 - l, y1 - l}, {x1 - rad, y1});
  line({x0 + rad, y1});
  arc({x0 + l, y1 - l}, {x0, y1 - rad});
  line({x0, y0 + rad});
  arc({x0 + l, y0 + l}, {x0 + rad, y0});
  return RegionLoop{chain};
}

base::Result<RegionLoop, std::string> circle_loop(const part::CircleProfile& c, const Fields& f) {
  TRY_ASSIGN(center, f.point(c.center, "center"));
  if (!c.radius && !c.diameter) return base::Err(std::string("circle needs a radius or diameter"));
  if (c.radius && c.diameter) return base::Err(std::string("give either radius or diameter, not both"));
  double r = 0.0;
  if (c.radius) {
    TRY_ASSIGN(v, f.number(*c.radius, "radius"));
    r = v;
  } else {
    TRY_ASSIGN(v, f.number(*c.diameter, "diameter"));
    r = v / 2;
  }
  if (!(r > 0.0)) return base::Err("radius must be > 0 (got " + base::plain_number(r) + ")");
  return RegionLoop{RegionLoop::Circle{center, r}};
}

base::Result<RegionLoop, std::string> polygon_loop(const part::PolygonProfile& p, const Fields& f) {
  TRY_ASSIGN(c, f.point(p.center, "center"));
  TRY_ASSIGN(s, f.number(p.sides, "sides"));
  const double n = std::round(s);
  if (!(n <= kMaxSides && n >= 3.0 && std::fabs(s - n) <= kWholeSides)) {
    return base::Err("sides must be a whole number from 3 to 1000 (got " + base::plain_number(s) + ")");
  }
  TRY_ASSIGN(r, f.positive(p.radius, "radius"));
  double rotation = 0.0;
  if (p.rotation) {
    TRY_ASSIGN(v, f.number(*p.rotation, "rotation"));
    rotation = v;
  }
  const int sides = static_cast<int>(n);
  const auto vertex = [&](int k) {
    const double a = (k * 360.0 / sides + rotation) * kRadiansPerDegree;
    return Point2{c.x + r * std::cos(a), c.y + r * std::sin(a)};
  };
  RegionLoop::Chain chain;
  chain.start = vertex(0);
  for (int k = 1; k < sides; ++k) chain.segments.push_back(line_to(vertex(k)));
  chain.segments.push_back(line_to(chain.start));
  return RegionLoop{chain};
}

base::Result<RegionLoop, std::string> slot_loop(const part::SlotProfile& s, const Fields& f) {
  TRY_ASSIGN(c, f.point(s.center, "center"));
  TRY_ASSIGN(length, f.number(s.length, "length"));
  if (length < 0.0) return base::Err("length must be >= 0 (got " + base::plain_number(length) + ")");
  TRY_ASSIGN(w, f.positive(s.width, "width"));
  const double o = w / 2;
  if (length < kZeroProfileLength) return RegionLoop{RegionLoop::Circle{c, o}};
  double alpha = 0.0;
  if (s.angle) {
    TRY_ASSIGN(v, f.number(*s.angle, "angle"));
    alpha = v * kRadiansPerDegree;
  }
  const Point2 d{std::cos(alpha), std::sin(alpha)};
  const Point2 nrm{-std::sin(alpha), std::cos(alpha)};
  const auto at = [&](double along, double across) {
    return Point2{c.x + along * d.x + across * nrm.x, c.y + along * d.y + across * nrm.y};
  };
  const double half = length / 2;
  RegionLoop::Chain chain;
  chain.start = at(-half, -o);
  chain.segments = {line_to(at(half, -o)), arc_through(at(half + o, 0), at(half, o)), line_to(at(-half, o)),
                    arc_through(at(-half - o, 0), chain.start)};
  return RegionLoop{chain};
}

// The unit direction a path segment from `s` runs in at its start
// (`at_end` false) or its end; none for a segment of no length. A
// three-point arc through collinear points runs as the line s → e.
std::optional<Point2> segment_direction(Point2 s, const PathSegment& seg, bool at_end) {
  const auto unit = [](double x, double y) -> std::optional<Point2> {
    const double l = std::hypot(x, y);
    if (!(l > 0.0) || !std::isfinite(l)) return std::nullopt;
    return Point2{x / l, y / l};
  };
  const Point2 e = seg.end();
  const auto* arc = std::get_if<PathSegment::Arc>(&seg.kind);
  if (arc == nullptr) return unit(e.x - s.x, e.y - s.y);
  const Point2 m = arc->through;
  const double d = 2.0 * (e.x * (s.y - m.y) + m.x * (e.y - s.y) + s.x * (m.y - e.y));
  if (!(std::fabs(d) >= kCollinearArc)) return unit(e.x - s.x, e.y - s.y);
  const double s2 = s.x * s.x + s.y * s.y, m2 = m.x * m.x + m.y * m.y, e2 = e.x * e.x + e.y * e.y;
  const Point2 u{(s2 * (m.y - e.y) + m2 * (e.y - s.y) + e2 * (s.y - m.y)) / d,
                 (s2 * (e.x - m.x) + m2 * (s.x - e.x) + e2 * (m.x - s.x)) / d};
  // The arc turns counter-clockwise when its through point lies right of s → e
  // (it bulges away from the centre, which lies to the left).
  const bool ccw = (e.x - s.x) * (m.y - s.y) - (e.y - s.y) * (m.x - s.x) < 0.0;
  const Point2 q = at_end ? e : s;
  const double rx = q.x - u.x, ry = q.y - u.y;
  return ccw ? unit(-ry, rx) : unit(ry, -rx);
}

// A path that turns straight back where two of its segments meet: the second
// leaves the joint along the first, so the outline runs over itself without
// crossing (a fin of no thickness). Refused naming the joint, as an outline
// of sketch entities is; the closing line back to the start counts as the
// last segment.
std::optional<std::string> path_fold(const RegionLoop::Chain& chain, std::size_t given) {
  const std::size_t n = chain.segments.size();
  if (n < 2) return std::nullopt;
  std::vector<Point2> starts(n);
  Point2 cur = chain.start;
  for (std::size_t i = 0; i < n; ++i) {
    starts[i] = cur;
    cur = chain.segments[i].end();
  }
  const auto name = [given](std::size_t i) {
    return i < given ? "segments[" + std::to_string(i) + "]" : std::string("the closing line");
  };
  const auto rounded = [](double v) {
    return base::plain_number(std::round(v * 100.0) / 100.0 + 0.0);
  };
  for (std::size_t j = 0; j < n; ++j) {
    const std::size_t before = (j + n - 1) % n;
    const auto in = segment_direction(starts[before], chain.segments[before], true);
    const auto out = segment_direction(starts[j], chain.segments[j], false);
    if (!in || !out) continue;
    // Leaving the joint: back along the segment before, and along the one after.
    const Point2 a{-in->x, -in->y};
    const double cross = a.x * out->y - a.y * out->x;
    const double dot = a.x * out->x + a.y * out->y;
    if (!(dot > 0.0) || !(std::fabs(cross) <= kFoldBackSine)) continue;
    return "the profile folds back on itself at (" + rounded(starts[j].x) + ", " +
           rounded(starts[j].y) + "): " + name(j) + " runs back along " + name(before) +
           "; an outline that folds back on itself is not one region (check the points that drive "
           "it)";
  }
  return std::nullopt;
}

base::Result<RegionLoop, std::string> path_loop(const part::PathProfile& p, const Fields& f) {
  TRY_ASSIGN(p0, f.point(p.start, "start"));
  if (p.segments.empty()) return base::Err(std::string("path has no segments"));
  RegionLoop::Chain chain;
  chain.start = p0;
  Point2 last = p0;
  for (std::size_t i = 0; i < p.segments.size(); ++i) {
    const std::string name = "segments[" + std::to_string(i) + "]";
    if (const auto* to = std::get_if<part::ExprPoint2>(&p.segments[i])) {
      TRY_ASSIGN(q, f.point(*to, name + ".line"));
      chain.segments.push_back(line_to(q));
      last = q;
    } else {
      const auto& arc = std::get<part::ArcSegment>(p.segments[i]);
      TRY_ASSIGN(m, f.point(arc.through, name + ".arc.through"));
      TRY_ASSIGN(q, f.point(arc.to, name + ".arc.to"));
      chain.segments.push_back(arc_through(m, q));
      last = q;
    }
  }
  const double gap = std::hypot(last.x - p0.x, last.y - p0.y);
  if (gap > kPathClosing * std::max({1.0, std::fabs(p0.x), std::fabs(p0.y)})) chain.segments.push_back(line_to(p0));
  if (auto folded = path_fold(chain, p.segments.size())) return base::Err(std::move(*folded));
  return RegionLoop{chain};
}

#undef TRY_ASSIGN

}  // namespace

base::Result<RegionLoop, std::string> profile_curves(const part::Profile& profile, std::size_t index,
                                                     const ProfileValueFn& value_of) {
  const Fields fields(value_of);
  auto loop = std::visit(
      [&](const auto& p) -> base::Result<RegionLoop, std::string> {
        using P = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<P, part::RectProfile>) return rect_loop(p, fields);
        if constexpr (std::is_same_v<P, part::CircleProfile>) return circle_loop(p, fields);
        if constexpr (std::is_same_v<P, part::PolygonProfile>) return polygon_loop(p, fields);
        if constexpr (std::is_same_v<P, part::SlotProfile>) return slot_loop(p, fields);
        if constexpr (std::is_same_v<P, part::PathProfile>) return path_loop(p, fields);
      },
      profile);
  if (!loop) return base::Err("profile " + std::to_string(index) + ": " + loop.error());
  return loop;
}

}  // namespace vantorel::core::sketch
