/*
 * Turns curves into chains of line, arc and cubic segments and measures distances to such
 * segments. curve_path_segments passes on to curve_arc_segments whatever it cannot keep as a line
 * or a cubic. curve_arc_segments divides circular arcs directly and sends ellipses and curved
 * Bézier pieces through fit_biarcs, which halves an interval until two tangent arcs lie close
 * enough or a limit is reached. Segments store no start point, so they must be appended in curve
 * order: each begins where the one before ended.
 */
#include "core/sketch/curves/path_segments.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "base/panic.hpp"
#include "core/sketch/curves/curve_tolerances.hpp"

namespace vantorel::core::sketch {

namespace {

Point2 sub(Point2 a, Point2 b) { return {a.x - b.x, a.y - b.y}; }
Point2 add(Point2 a, Point2 b) { return {a.x + b.x, a.y + b.y}; }
Point2 mul(Point2 a, double k) { return {a.x * k, a.y * k}; }
double dot(Point2 a, Point2 b) { return a.x * b.x + a.y * b.y; }
double norm(Point2 v) { return std::hypot(v.x, v.y); }

// fmod keeps the sign of its argument, so a negative remainder gains one turn: −π/2 becomes 3π/2.
double reduce(double a) {
  double r = std::fmod(a, kFullTurn);
  if (r < 0.0) r += kFullTurn;
  return r;
}

double segment_distance(Point2 q, Point2 a, Point2 b) {
  const Point2 d = sub(b, a);
  const double len2 = dot(d, d);
  // Coinciding ends would divide zero by zero below, so the distance is taken to a; the negated
  // test sends a NaN length here too.
  if (!(len2 > 0.0)) return norm(sub(q, a));
  const double t = std::clamp(dot(sub(q, a), d) / len2, 0.0, 1.0);
  return norm(sub(q, add(a, mul(d, t))));
}

Point2 cartesian(const HomogeneousPoint& p) { return {p.wx / p.w, p.wy / p.w}; }

Curve2d single(const BezierSegment& s) { return Curve2d{Curve2d::Bezier{{s}}}; }

std::vector<PathSegment> arc_pieces(const Curve2d& c, const Curve2d::Arc& arc) {
  // Each piece spans at most half a turn, since three points cannot describe a full circle whose
  // start and end coincide. A full turn gives n = 2, with through points at parameters 1/4 and
  // 3/4. A NaN sweep gives one piece, and the cap keeps the cast in range.
  const double raw = std::ceil(std::fabs(arc.sweep) / 3.141592653589793);
  const std::size_t n = raw >= 1.0 ? static_cast<std::size_t>(std::min(raw, 1e6)) : 1;
  std::vector<PathSegment> out;
  out.reserve(n);
  const double dn = static_cast<double>(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double di = static_cast<double>(i);
    out.push_back({PathSegment::Arc{c.point_at((2.0 * di + 1.0) / (2.0 * dn)),
                                    c.point_at((di + 1.0) / dn)}});
  }
  return out;
}

// An arc covers the same points in either direction, so its through point stays and only the end
// changes.
PathSegment reversed_to(const PathSegment& seg, Point2 to) {
  if (const auto* a = std::get_if<PathSegment::Arc>(&seg.kind)) {
    return {PathSegment::Arc{a->through, to}};
  }
  return {PathSegment::Line{to}};
}

}  // namespace

Point2 PathSegment::end() const {
  return std::visit([](const auto& s) { return s.to; }, kind);
}

// True when every control point lies close to the chord and projects between its ends. Points on
// the chord's line but past an end fail, and so does a piece whose ends coincide, as it has no
// chord direction.
bool bezier_is_straight(const BezierSegment& segment) {
  if (segment.empty()) return false;
  const Point2 p0 = cartesian(segment.front());
  const Point2 chord = sub(cartesian(segment.back()), p0);
  const double len = norm(chord);
  if (!(len >= kEmptyLength)) return false;
  const Point2 u{chord.x / len, chord.y / len};
  for (const HomogeneousPoint& hp : segment) {
    const Point2 d = sub(cartesian(hp), p0);
    const double across = std::fabs(u.x * d.y - u.y * d.x);
    const double along = dot(u, d);
    if (!(across <= std::max(len, 1.0) * kEmptyLength)) return false;
    if (!(along >= -kEmptyLength && along <= len + kEmptyLength)) return false;
  }
  return true;
}

// The arc that leaves p along the unit vector t and ends at e. For p = (0,0), t = (1,0), e =
// (1,1): cross = 1 and g = 2/2 = 1, so the centre is (0,1) and the sweep a quarter turn
// counter-clockwise.
PathSegment arc_from_tangent(Point2 p, Point2 t, Point2 e) {
  const Point2 delta = sub(e, p);
  const double cross = t.x * delta.y - t.y * delta.x;
  const double dl = norm(delta);
  // With e almost on the tangent line the radius g would grow without bound, so a line stands in;
  // non-finite input also ends here.
  if (std::fabs(cross) <= std::max(dl, kTinyMagnitude) * kEmptyLength * kStraightTangentFactor ||
      std::fabs(cross) < kCollinearArc || !std::isfinite(cross)) {
    return {PathSegment::Line{e}};
  }
  // g is a signed radius: positive puts the centre to the left of t and makes the sweep
  // counter-clockwise, negative mirrors both.
  const double g = dot(delta, delta) / (2.0 * cross);
  const Point2 c{p.x + g * -t.y, p.y + g * t.x};
  const double r = std::fabs(g);
  const double a0 = std::atan2(p.y - c.y, p.x - c.x);
  const double a1 = std::atan2(e.y - c.y, e.x - c.x);
  const double sweep = g > 0.0 ? reduce(a1 - a0) : -reduce(a0 - a1);
  const double mid = a0 + sweep / 2.0;
  return {PathSegment::Arc{{c.x + r * std::cos(mid), c.y + r * std::sin(mid)}, e}};
}

namespace {

// What the distance to a three-point arc needs of the arc alone, worked out
// once when several points are measured against it.
struct ArcFrame {
  Point2 s;
  Point2 e;
  bool collinear = false;
  Point2 u;                    // circumcentre
  double as = 0.0;             // angle of the start about u
  bool counter_clockwise = false;
  double w = 0.0;              // sweep to the end, counter-clockwise
  double back = 0.0;           // sweep to the end, clockwise
  double radius = 0.0;         // |s − u|

  ArcFrame(Point2 start, const PathSegment::Arc& a) : s(start), e(a.to) {
    const Point2 m = a.through;
    // Four times the signed area of the triangle s, m, e. Near zero, or NaN, there is no usable
    // circle: the remaining fields keep their defaults and distance() uses only s and e.
    const double d = 2.0 * (e.x * (s.y - m.y) + m.x * (e.y - s.y) + s.x * (m.y - e.y));
    collinear = !(std::fabs(d) >= kCollinearArc);
    if (collinear) return;
    const double s2 = dot(s, s);
    const double m2 = dot(m, m);
    const double e2 = dot(e, e);
    u = {(s2 * (m.y - e.y) + m2 * (e.y - s.y) + e2 * (s.y - m.y)) / d,
         (s2 * (e.x - m.x) + m2 * (s.x - e.x) + e2 * (m.x - s.x)) / d};
    as = angle(s);
    const double ae = angle(e);
    // The arc runs counter-clockwise when that direction meets the through point before the end.
    counter_clockwise = reduce(angle(m) - as) < reduce(ae - as);
    w = reduce(ae - as);
    back = reduce(as - ae);
    radius = norm(sub(s, u));
  }

  double angle(Point2 p) const { return std::atan2(p.y - u.y, p.x - u.x); }

  double distance(Point2 q) const {
    if (collinear) return segment_distance(q, s, e);
    const double aq = angle(q);
    const bool outside = counter_clockwise ? reduce(aq - as) > w : reduce(as - aq) > back;
    // Beyond the sweep the nearest point of the arc is one of its ends; within it, the distance is
    // the gap between q's radius and the arc's.
    if (outside) return std::min(norm(sub(q, s)), norm(sub(q, e)));
    return std::fabs(norm(sub(q, u)) - radius);
  }
};

// A fitted piece prepared for repeated distance queries.
struct PreparedPiece {
  Point2 start;
  // Held by reference: the segment must outlive this object.
  const PathSegment& seg;
  std::optional<ArcFrame> arc;

  PreparedPiece(Point2 s, const PathSegment& piece) : start(s), seg(piece) {
    if (const auto* a = std::get_if<PathSegment::Arc>(&piece.kind)) arc.emplace(s, *a);
  }
  double distance(Point2 q) const {
    return arc ? arc->distance(q) : path_segment_distance(q, start, seg);
  }
};

}  // namespace

double path_segment_distance(Point2 q, Point2 s, const PathSegment& seg) {
  if (const auto* l = std::get_if<PathSegment::Line>(&seg.kind)) return segment_distance(q, s, l->to);
  if (const auto* a = std::get_if<PathSegment::Arc>(&seg.kind)) return ArcFrame(s, *a).distance(q);
  const auto& c = std::get<PathSegment::Cubic>(seg.kind);
  const BezierSegment cubic{{s.x, s.y, 1.0}, {c.c1.x, c.c1.y, 1.0}, {c.c2.x, c.c2.y, 1.0},
                            {c.to.x, c.to.y, 1.0}};
  // The minimum over sampled points, so a cubic's distance can come out slightly too large but not
  // too small, rounding aside. fmin skips NaN samples.
  double best = std::numeric_limits<double>::infinity();
  for (int i = 0; i <= kCubicDistanceSamples; ++i) {
    const double u = static_cast<double>(i) / kCubicDistanceSamples;
    best = std::fmin(best, norm(sub(q, rational_bezier_point(cubic, u))));
  }
  return best;
}

// Appends segments for the parameter interval [a, b], assuming the chain already ends at the point
// for a. The left half is fitted before the right, which keeps the chain connected.
void fit_biarcs(const Curve2d& curve, double a, double b, double tol, int depth,
                std::vector<PathSegment>& out) {
  const Point2 p0 = curve.point_at(a);
  const Point2 p1 = curve.point_at(b);
  const Point2 v = sub(p1, p0);
  // An interval whose ends coincide adds nothing, so callers must divide a closed curve before
  // fitting it if they want output.
  if (norm(v) <= (curve.size() + 1.0) * kEmptyLength) return;
  auto split = [&] {
    const double m = (a + b) / 2.0;
    fit_biarcs(curve, a, m, tol, depth + 1, out);
    fit_biarcs(curve, m, b, tol, depth + 1, out);
  };
  // Used when no biarc can be built: split while the limits allow, otherwise close the interval
  // with a line.
  auto fail = [&] {
    if (depth >= kMaxBiarcDepth || out.size() >= kMaxFittedPieces) {
      out.push_back({PathSegment::Line{p1}});
    } else {
      split();
    }
  };
  const Point2 t0 = curve.tangent_at(a);
  const Point2 t1 = curve.tangent_at(b);
  const double c = dot(t0, t1);
  const bool may_split = depth < kMaxBiarcDepth && out.size() < kMaxFittedPieces;
  // Tangents more than a quarter turn apart are split before any fit is tried.
  if (may_split && c < 0.0) return split();
  // d is the distance from each end, along its tangent, to a control point, and solves k·d² + 2q·d
  // = |v|². For a quarter of the unit circle, |v|² = 2, k = 2 and q = 2, so d = √2 − 1.
  // Near-parallel tangents make k vanish, leaving the linear form |v|² / (4s).
  const double k = 2.0 * (1.0 - c);
  double d = 0.0;
  if (k < kEmptyLength) {
    const double s = dot(v, t0);
    if (s <= 0.0) return fail();
    d = dot(v, v) / (4.0 * s);
  } else {
    const double q = dot(v, add(t0, t1));
    d = (std::sqrt(dot(v, v) * k + q * q) - q) / k;
  }
  if (!(d > 0.0) || !std::isfinite(d)) return fail();
  // The joint lies midway between the two control points; both arcs are tangent there to the line
  // through them.
  const Point2 j = mul(add(add(p0, mul(t0, d)), sub(p1, mul(t1, d))), 0.5);
  const PathSegment first = arc_from_tangent(p0, t0, j);
  // Built backwards from p1 with its tangent negated, then turned round so that it runs from j to
  // p1.
  const PathSegment second = reversed_to(arc_from_tangent(p1, {-t1.x, -t1.y}, j), p1);
  const PreparedPiece first_piece(p0, first);
  const PreparedPiece second_piece(j, second);
  double deviation = 0.0;
  for (int i = 1; i <= kDeviationChecks; ++i) {
    // Only interior parameters are checked, because the biarc meets the curve at both ends by
    // construction.
    const Point2 q = curve.point_at(a + i * (b - a) / (kDeviationChecks + 1));
    const double di = std::fmin(first_piece.distance(q), second_piece.distance(q));
    deviation = std::fmax(deviation, di);
  }
  // Once a limit is reached the biarc is accepted whatever its deviation, which bounds the
  // recursion.
  if (!may_split || tol >= deviation) {
    if (norm(sub(p0, j)) > kEmptyLength) out.push_back(first);
    if (norm(sub(j, p1)) > kEmptyLength) out.push_back(second);
    return;
  }
  split();
}

std::vector<PathSegment> curve_arc_segments(const Curve2d& curve, double tolerance) {
  // A negative tolerance could never be met by a deviation, so every fit would split down to the
  // limits without this floor.
  const double tol = std::max(tolerance, kMinTessellationTolerance);
  std::vector<PathSegment> out;
  if (const auto* l = std::get_if<Curve2d::Line>(&curve.kind)) {
    out.push_back({PathSegment::Line{l->end}});
    return out;
  }
  if (const auto* a = std::get_if<Curve2d::Arc>(&curve.kind)) return arc_pieces(curve, *a);
  if (const auto* e = std::get_if<Curve2d::Ellipse>(&curve.kind)) {
    // Starts from intervals of at most an eighth of a turn. A full ellipse gives 8; fitted as one
    // interval, its coinciding ends would yield nothing.
    const double raw = std::ceil(std::fabs(e->sweep) / (3.141592653589793 / 4.0));
    const std::size_t n = raw >= 1.0 ? static_cast<std::size_t>(std::min(raw, 1e6)) : 1;
    const double dn = static_cast<double>(n);
    for (std::size_t i = 0; i < n; ++i) {
      fit_biarcs(curve, static_cast<double>(i) / dn, static_cast<double>(i + 1) / dn, tol, 0, out);
    }
    return out;
  }
  for (const BezierSegment& seg : std::get<Curve2d::Bezier>(curve.kind).segments) {
    // Wrapped alone so that parameters 0 to 1 cover just this piece.
    const Curve2d s = single(seg);
    if (seg.size() == 2 || bezier_is_straight(seg)) {
      const Point2 end = s.point_at(1.0);
      if (norm(sub(end, s.point_at(0.0))) > kEmptyLength) out.push_back({PathSegment::Line{end}});
    } else {
      fit_biarcs(s, 0.0, 1.0, tol, 0, out);
    }
  }
  return out;
}

std::vector<PathSegment> curve_path_segments(const Curve2d& curve, double tolerance) {
  const auto* chain = std::get_if<Curve2d::Bezier>(&curve.kind);
  if (chain == nullptr) return curve_arc_segments(curve, tolerance);
  std::vector<PathSegment> out;
  for (const BezierSegment& seg : chain->segments) {
    // Has to come before front() and back(), which need at least one point.
    if (seg.empty()) base::panic("a Bezier segment needs at least one point");
    const Point2 p0 = cartesian(seg.front());
    const Point2 last = cartesian(seg.back());
    if (seg.size() == 2 || bezier_is_straight(seg)) {
      if (norm(sub(last, p0)) > kEmptyLength) out.push_back({PathSegment::Line{last}});
      continue;
    }
    // Only weights close to 1 count: a piece whose weights are all 2 goes to the arc fit.
    const bool unit_weights = std::all_of(seg.begin(), seg.end(), [](const HomogeneousPoint& p) {
      return std::fabs(p.w - 1.0) <= kEmptyLength;
    });
    if (unit_weights && seg.size() == 3) {
      // Each cubic control point sits two thirds of the way from an end to p1: (0,0), (3,3), (6,0)
      // gives c1 = (2,2) and c2 = (4,2).
      const Point2 p1 = cartesian(seg[1]);
      // Exact degree elevation.
      const Point2 c1{p0.x + (p1.x - p0.x) * 2.0 / 3.0, p0.y + (p1.y - p0.y) * 2.0 / 3.0};
      const Point2 c2{last.x + (p1.x - last.x) * 2.0 / 3.0, last.y + (p1.y - last.y) * 2.0 / 3.0};
      out.push_back({PathSegment::Cubic{c1, c2, last}});
    } else if (unit_weights && seg.size() == 4) {
      out.push_back({PathSegment::Cubic{cartesian(seg[1]), cartesian(seg[2]), last}});
    } else {
      // Rational pieces and other degrees land here, and the piece limit then counts for each such
      // piece separately.
      std::vector<PathSegment> arcs = curve_arc_segments(single(seg), tolerance);
      out.insert(out.end(), arcs.begin(), arcs.end());
    }
  }
  return out;
}

}  // namespace vantorel::core::sketch
