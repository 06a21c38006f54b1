/*
 * Evaluates, measures, samples and cuts sketch curves held as a variant of line, arc, ellipse or
 * rational Bezier chain, with parameter t running from 0 to 1 over the whole curve. Lines and arcs
 * mostly have closed formulas; the other kinds go through tessellate, whose samples feed length,
 * bounding_box and closest_param. Chains map t to a segment and a local parameter, then reduce its
 * control points by de Casteljau's scheme. size supplies the scale from which those methods derive
 * their sampling tolerance. Nothing is cached, so each query samples afresh.
 */
#include "core/sketch/curves/curve2d.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/numerics.hpp"
#include "base/panic.hpp"
#include "core/sketch/curves/curve_tolerances.hpp"

namespace vantorel::core::sketch {

namespace {

Point2 sub(Point2 a, Point2 b) { return {a.x - b.x, a.y - b.y}; }
double norm(Point2 v) { return std::hypot(v.x, v.y); }

// Blends the weighted coordinates and the weight together, without dividing. Rational curves need
// this: dividing before the last step would give a different curve.
HomogeneousPoint lerp(const HomogeneousPoint& a, const HomogeneousPoint& b, double u) {
  return {a.wx + (b.wx - a.wx) * u, a.wy + (b.wy - a.wy) * u, a.w + (b.w - a.w) * u};
}

// Segment index and local parameter of chain parameter t over n segments.
std::pair<std::size_t, double> chain_position(double t, std::size_t n) {
  // With n = 2, t = 0.25 gives s = 0.5, so segment 0 at 0.5. A joint belongs to the later segment:
  // t = 0.5 gives segment 1 at 0.
  const double s = std::clamp(t, 0.0, 1.0) * static_cast<double>(n);
  const double whole = std::floor(s);
  // t = 1 gives s = n, one past the last index; it is mapped to the last segment, whose local
  // parameter then becomes 1.
  std::size_t i = whole >= static_cast<double>(n) ? n - 1 : static_cast<std::size_t>(whole);
  if (i > n - 1) i = n - 1;
  return {i, s - static_cast<double>(i)};
}

// Guards chain_position, where n - 1 would wrap around for a chain of no segments.
const Curve2d::Bezier& checked_chain(const Curve2d::Bezier& b) {
  if (b.segments.empty()) base::panic("a Bezier chain needs at least one segment");
  return b;
}

double point_segment_distance(Point2 p, Point2 a, Point2 b) {
  const Point2 d = sub(b, a);
  const double len2 = d.x * d.x + d.y * d.y;
  // Coinciding ends have no direction to project on, so the distance to the point is used. The
  // negated test also sends a NaN length this way.
  if (!(len2 > 0.0)) return norm(sub(p, a));
  // Clamping keeps the foot on the segment. For p = (5,4), a = (0,0), b = (2,0) the raw value 2.5
  // becomes 1, and the distance is measured to b: 5.
  const double t = std::clamp(((p.x - a.x) * d.x + (p.y - a.y) * d.y) / len2, 0.0, 1.0);
  return norm(sub(p, {a.x + t * d.x, a.y + t * d.y}));
}

// Arc and ellipse sample counts: the half step whose chord has sagitta tol.
std::size_t angular_steps(double sweep, double ratio, std::size_t minimum) {
  // A chord spanning twice theta on radius r has sagitta r(1 - cos theta), and ratio is the
  // tolerance divided by r. Ratio 0.5 gives theta = 60 degrees, so a sweep of 5 radians needs 5 /
  // 2.094, rounded up to 3 steps.
  const double theta = std::acos(1.0 - ratio);
  const double raw = std::ceil(std::fabs(sweep) / std::fmax(2.0 * theta, kMinAngularStep));
  // A NaN sweep gets the fewest samples; an infinite one the most.
  if (std::isnan(raw)) return minimum;
  double n = raw;
  // The cap has to come before the conversion, because turning a double too large for size_t into
  // one is undefined.
  n = std::min(n, static_cast<double>(kMaxAngularSteps));
  std::size_t count = n > 0.0 ? static_cast<std::size_t>(n) : 0;
  if (count < minimum + 1) count = minimum;
  return count;
}

// Gives n + 1 samples including both ends, the last at exactly t = 1. n must be at least 1; the
// callers' minimums of 2 and 4 ensure that.
void uniform_samples(const Curve2d& c, std::size_t n, std::vector<CurveSample>& out) {
  out.reserve(n + 1);
  for (std::size_t i = 0; i <= n; ++i) {
    const double t = static_cast<double>(i) / static_cast<double>(n);
    out.push_back({t, c.point_at(t)});
  }
}

// Splits one Bezier segment adaptively and appends to the caller's vector. It only holds
// references, so the segment and the vector must outlive the run.
struct SegmentSampler {
  const BezierSegment& seg;
  double tol;
  double offset;  // chain parameter = (u + offset) / n
  double n;
  std::vector<CurveSample>& out;

  void run(double a, double b, Point2 s, Point2 e, int depth) {
    const double g = (a + b) / 2.0;
    const Point2 mid = rational_bezier_point(seg, g);
    const Point2 q1 = rational_bezier_point(seg, a + 0.25 * (b - a));
    const Point2 q3 = rational_bezier_point(seg, a + 0.75 * (b - a));
    // The depth limit ends the recursion even where the deviation never gets within tolerance.
    bool accept = depth > kMaxSampleDepth;
    // Flatness is not tested at the first two levels, so a curve whose probe points happen to fall
    // on the chord is still divided before a chord can be accepted.
    if (!accept && depth > 1) {
      const double dev = std::max({point_segment_distance(mid, s, e),
                                   point_segment_distance(q1, s, e),
                                   point_segment_distance(q3, s, e)});
      accept = tol >= dev;
    }
    if (accept) {
      // Only the end of a piece is stored; its start was stored by the piece before it or by the
      // caller. This keeps joints from appearing twice.
      out.push_back({(b + offset) / n, e});
      return;
    }
    // The left half must go first, as it keeps the samples in ascending order of parameter.
    run(a, g, s, mid, depth + 1);
    run(g, b, mid, e, depth + 1);
  }
};

}  // namespace

// Level 0 is the input and each further level has one point fewer, down to the single point at u:
// four points give levels of 4, 3, 2 and 1.
std::vector<BezierSegment> de_casteljau_levels(const BezierSegment& points, double u) {
  std::vector<BezierSegment> levels;
  levels.reserve(points.size());
  // The reserve above covers every level, so the reference to the previous level taken in the loop
  // is not invalidated by growth.
  levels.push_back(points);
  while (levels.back().size() >= 2) {
    const BezierSegment& prev = levels.back();
    BezierSegment next;
    next.reserve(prev.size() - 1);
    for (std::size_t j = 0; j + 1 < prev.size(); ++j) next.push_back(lerp(prev[j], prev[j + 1], u));
    levels.push_back(std::move(next));
  }
  return levels;
}

namespace {

// De Casteljau in place down to `keep` points, in a stack buffer for the
// degrees sketches use (up to 9) and on the heap beyond.
template <class F>
auto with_reduced(const BezierSegment& points, double u, std::size_t keep, F&& use) {
  // Degree 9 has ten control points, which is the largest segment that avoids an allocation.
  constexpr std::size_t kStackPoints = 10;
  HomogeneousPoint stack[kStackPoints];
  std::vector<HomogeneousPoint> heap;
  HomogeneousPoint* work = stack;
  if (points.size() > kStackPoints) {
    heap = points;
    work = heap.data();
  } else {
    std::copy(points.begin(), points.end(), stack);
  }
  for (std::size_t m = points.size(); m > keep; --m) {
    // Overwriting in place works because step j reads only entries j and j + 1, and neither has
    // been replaced yet in this pass.
    for (std::size_t j = 0; j + 1 < m; ++j) work[j] = lerp(work[j], work[j + 1], u);
  }
  // The buffer is local, so the callback has to return a value and not keep the pointer.
  return use(work);
}

}  // namespace

Point2 rational_bezier_point(const BezierSegment& points, double u) {
  if (points.empty()) base::panic("a Bezier segment needs at least one point");
  return with_reduced(points, u, 1, [](const HomogeneousPoint* w) {
    // The one division by the weight happens here, at the end; the blended weight at u must not be
    // zero.
    return Point2{w[0].wx / w[0].w, w[0].wy / w[0].w};
  });
}

Point2 rational_bezier_derivative(const BezierSegment& points, double u) {
  if (points.empty()) base::panic("a Bezier segment needs at least one point");
  const std::size_t m = points.size();
  // A single point is a constant curve. Returning here also guarantees the two points that the
  // reduction below hands over.
  if (m == 1) return {0.0, 0.0};
  // Stopping one step early leaves two points whose difference times the degree is the derivative
  // of the weighted curve. The quotient rule then accounts for the weight. With all weights 1 and
  // points (0,0) and (2,0), dx is 2.
  return with_reduced(points, u, 2, [m, u](const HomogeneousPoint* work) {
    const HomogeneousPoint q0 = work[0];
    const HomogeneousPoint q1 = work[1];
    const HomogeneousPoint r = lerp(q0, q1, u);
    const double p = static_cast<double>(m - 1);
    const double w = r.w;
    const double dx = (w * p * (q1.wx - q0.wx) - p * (q1.w - q0.w) * r.wx) / (w * w);
    const double dy = (w * p * (q1.wy - q0.wy) - p * (q1.w - q0.w) * r.wy) / (w * w);
    return Point2{dx, dy};
  });
}

// The first points of the levels form the left half, and the last points, read from the bottom
// level up, form the right. For 0, 2, 4 at u = 0.5 the levels are 0 2 4, 1 3 and 2, giving 0 1 2
// and 2 3 4. Needs at least one point.
std::pair<BezierSegment, BezierSegment> split_bezier(const BezierSegment& points, double u) {
  const std::vector<BezierSegment> levels = de_casteljau_levels(points, u);
  BezierSegment left;
  BezierSegment right;
  left.reserve(levels.size());
  right.reserve(levels.size());
  for (const BezierSegment& level : levels) left.push_back(level.front());
  for (auto it = levels.rbegin(); it != levels.rend(); ++it) right.push_back(it->back());
  return {std::move(left), std::move(right)};
}

std::vector<Point2> dehomogenize_points(const std::vector<HomogeneousPoint>& points) {
  std::vector<Point2> out;
  out.reserve(points.size());
  for (const HomogeneousPoint& p : points) out.push_back({p.wx / p.w, p.wy / p.w});
  return out;
}

// Lines, arcs and ellipses extend beyond their ends when t leaves 0 to 1, whereas a chain clamps t
// and stays at its end point.
Point2 Curve2d::point_at(double t) const {
  if (const auto* l = std::get_if<Line>(&kind)) {
    return {l->start.x + t * (l->end.x - l->start.x), l->start.y + t * (l->end.y - l->start.y)};
  }
  if (const auto* a = std::get_if<Arc>(&kind)) {
    const double ang = a->start_angle + t * a->sweep;
    return {a->center.x + a->radius * std::cos(ang), a->center.y + a->radius * std::sin(ang)};
  }
  if (const auto* e = std::get_if<Ellipse>(&kind)) {
    // This angle is the ellipse parameter that weighs the two axis vectors, not the direction seen
    // from the center.
    const double ang = e->start + t * e->sweep;
    const double c = std::cos(ang);
    const double s = std::sin(ang);
    return {e->center.x + c * e->major.x + s * e->minor.x,
            e->center.y + c * e->major.y + s * e->minor.y};
  }
  const Bezier& b = checked_chain(std::get<Bezier>(kind));
  const auto [i, u] = chain_position(t, b.segments.size());
  return rational_bezier_point(b.segments[i], u);
}

Point2 Curve2d::derivative(double t) const {
  if (const auto* l = std::get_if<Line>(&kind)) return sub(l->end, l->start);
  if (const auto* a = std::get_if<Arc>(&kind)) {
    const double ang = a->start_angle + t * a->sweep;
    const double k = a->radius * a->sweep;
    return {k * -std::sin(ang), k * std::cos(ang)};
  }
  if (const auto* e = std::get_if<Ellipse>(&kind)) {
    const double ang = e->start + t * e->sweep;
    const double c = std::cos(ang);
    const double s = std::sin(ang);
    return {e->sweep * (c * e->minor.x - s * e->major.x),
            e->sweep * (c * e->minor.y - s * e->major.y)};
  }
  const Bezier& b = checked_chain(std::get<Bezier>(kind));
  const std::size_t n = b.segments.size();
  const auto [i, u] = chain_position(t, n);
  const Point2 d = rational_bezier_derivative(b.segments[i], u);
  // The local parameter runs n times as fast as t, so the chain rule brings in the factor n. At a
  // joint the result is that of the later segment.
  return {static_cast<double>(n) * d.x, static_cast<double>(n) * d.y};
}

Point2 Curve2d::tangent_at(double t) const {
  const Point2 d = derivative(t);
  const double len = norm(d);
  // A vanishing or non-finite derivative, as where control points coincide, cannot be normalized
  // and falls through to a difference of nearby points.
  if (std::isfinite(len) && len > kTinyMagnitude) return {d.x / len, d.y / len};
  // Steps backward near t = 1 so that both points stay on the curve.
  const Point2 diff = t + kTangentStep <= 1.0 ? sub(point_at(t + kTangentStep), point_at(t))
                                              : sub(point_at(t), point_at(t - kTangentStep));
  const double dl = norm(diff);
  if (std::isfinite(dl) && dl > kTinyMagnitude) return {diff.x / dl, diff.y / dl};
  // A curve collapsed to a point has no direction; a fixed unit vector keeps the result usable as
  // a direction.
  return {1.0, 0.0};
}

// Gives a scale, not the exact extent: a quarter arc of radius 5 still reports 10. For chains it
// is the diagonal of the box around the control points.
double Curve2d::size() const {
  if (const auto* l = std::get_if<Line>(&kind)) return norm(sub(l->end, l->start));
  if (const auto* a = std::get_if<Arc>(&kind)) return 2.0 * a->radius;
  if (const auto* e = std::get_if<Ellipse>(&kind)) {
    return 2.0 * std::max(norm(e->major), norm(e->minor));
  }
  const Bezier& b = checked_chain(std::get<Bezier>(kind));
  double min_x = std::numeric_limits<double>::infinity();
  double min_y = min_x;
  double max_x = -min_x;
  double max_y = -min_x;
  for (const BezierSegment& seg : b.segments) {
    for (const HomogeneousPoint& p : seg) {
      const double x = p.wx / p.w;
      const double y = p.wy / p.w;
      min_x = std::min(min_x, x);
      min_y = std::min(min_y, y);
      max_x = std::max(max_x, x);
      max_y = std::max(max_y, y);
    }
  }
  return std::hypot(max_x - min_x, max_y - min_y);
}

double Curve2d::length() const {
  if (const auto* l = std::get_if<Line>(&kind)) return norm(sub(l->end, l->start));
  if (const auto* a = std::get_if<Arc>(&kind)) return std::fabs(a->sweep) * a->radius;
  // The kMinSize floor keeps the tolerance from collapsing to zero for a curve of no extent. The
  // sum of chords that follows comes out at or slightly below the true length, apart from
  // rounding.
  const std::vector<CurveSample> samples = tessellate(std::max(size(), kMinSize) * kLengthSampling);
  double total = 0.0;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    total += norm(sub(samples[i].point, samples[i - 1].point));
  }
  return total;
}

Box2 Curve2d::bounding_box() const {
  if (const auto* l = std::get_if<Line>(&kind)) {
    return {std::min(l->start.x, l->end.x), std::min(l->start.y, l->end.y),
            std::max(l->start.x, l->end.x), std::max(l->start.y, l->end.y)};
  }
  // Samples lie on the curve, so the box can fall short of the true extremes by about the sampling
  // tolerance.
  const std::vector<CurveSample> samples = tessellate(std::max(size(), kMinSize) * kBoxSampling);
  Box2 box{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
           -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  for (const CurveSample& s : samples) {
    box.min_x = std::min(box.min_x, s.point.x);
    box.min_y = std::min(box.min_y, s.point.y);
    box.max_x = std::max(box.max_x, s.point.x);
    box.max_y = std::max(box.max_y, s.point.y);
  }
  return box;
}

// Samples run in ascending t from 0 to 1 with both ends included. closest_param relies on that
// order to form its bracket.
std::vector<CurveSample> Curve2d::tessellate(double tolerance) const {
  const double tol = std::max(tolerance, kMinTessellationTolerance);
  std::vector<CurveSample> out;
  if (const auto* l = std::get_if<Line>(&kind)) {
    out.push_back({0.0, l->start});
    out.push_back({1.0, l->end});
    return out;
  }
  if (const auto* a = std::get_if<Arc>(&kind)) {
    // Capping at 1 limits a step to half a turn when the tolerance exceeds the radius.
    const double ratio = std::min(tol / a->radius, 1.0);
    uniform_samples(*this, angular_steps(a->sweep, ratio, 2), out);
    return out;
  }
  if (const auto* e = std::get_if<Ellipse>(&kind)) {
    const double a_len = norm(e->major);
    const double b_len = norm(e->minor);
    const double small = std::max(std::min(a_len, b_len), kMinEllipseRadius);
    // The tightest radius of curvature of an ellipse is the short semi-axis squared over the long
    // one: 4 and 2 give 1. Using it for the whole sweep makes the steps fine enough for the sharp
    // ends.
    const double rmin = small * small / std::max(a_len, b_len);
    const double ratio = tol / std::max(rmin, tol);
    uniform_samples(*this, angular_steps(e->sweep, ratio, 4), out);
    return out;
  }
  const Bezier& b = checked_chain(std::get<Bezier>(kind));
  // The sampler stores only piece ends, so the very first point is added here.
  out.push_back({0.0, point_at(0.0)});
  const double n = static_cast<double>(b.segments.size());
  for (std::size_t k = 0; k < b.segments.size(); ++k) {
    const BezierSegment& seg = b.segments[k];
    SegmentSampler sampler{seg, tol, static_cast<double>(k), n, out};
    sampler.run(0.0, 1.0, rational_bezier_point(seg, 0.0), rational_bezier_point(seg, 1.0), 0);
  }
  return out;
}

// Finds the nearest chord of a coarse sampling, then refines the parameter by golden-section
// search on the distance to the curve itself.
ClosestParam Curve2d::closest_param(Point2 p) const {
  const std::vector<CurveSample> samples =
      tessellate(std::max(size(), kMinSize) * kClosestSampling);
  std::size_t best = 0;
  double best_d = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i + 1 < samples.size(); ++i) {
    const double d = point_segment_distance(p, samples[i].point, samples[i + 1].point);
    if (d < best_d) {
      best_d = d;
      best = i;
    }
  }
  const std::size_t last = samples.empty() ? 0 : samples.size() - 1;
  // The bracket reaches one sample beyond the nearest chord on each side, because the true minimum
  // may lie just past its ends. Chord 3 gives samples 2 to 5; at the curve's ends the range is cut
  // off.
  const double lo0 = samples[best == 0 ? 0 : best - 1].t;
  const double hi0 = samples[std::min(best + 2, last)].t;
  auto f = [&](double t) { return norm(sub(point_at(t), p)); };
  const base::GoldenSearch search{.extreme = base::Extreme::kMinimum,
                                  .tie = base::GoldenTie::kUpperPoint,
                                  .points = base::GoldenPoints::kCarried,
                                  .steps = kGoldenIterations,
                                  .ratio = kClosestGoldenRatio,
                                  .least_width = kGoldenWidth};
  const base::GoldenBracket g = base::golden_section(f, lo0, hi0, search);
  ClosestParam result{(g.lo + g.hi) / 2.0, 0.0};
  result.distance = f(result.t);
  // The search closes in on a bracket end without landing on it. Testing both ends lets a point
  // nearest to the curve's start return exactly t = 0.
  for (double t : {lo0, hi0}) {
    const double d = f(t);
    if (d < result.distance) result = {t, d};
  }
  return result;
}

namespace {

Curve2d::Bezier sub_chain(const Curve2d::Bezier& b, double a, double c) {
  const std::size_t n = b.segments.size();
  auto [ia, ua] = chain_position(a, n);
  auto [ib, ub] = chain_position(c, n);
  // An end on a joint is reported as the start of the next segment and would add an empty piece.
  // With two segments, 0.25 to 0.5 becomes segment 0 from 0.5 to 1.
  if (ia < ib && ub == 0.0) {
    ib -= 1;
    ub = 1.0;
  }
  Curve2d::Bezier out;
  for (std::size_t i = ia; i <= ib; ++i) {
    const BezierSegment& seg = b.segments[i];
    const double lo = i == ia ? ua : 0.0;
    const double hi = i == ib ? ub : 1.0;
    // Slivers are dropped only when the range spans several segments. Within one segment, a range
    // of no width still yields a piece.
    if (ia != ib && hi - lo <= kEmptyPieceWidth) continue;
    if (hi <= lo) {
      const Point2 p = rational_bezier_point(seg, lo);
      // The point is repeated as often as the segment has control points, so the degree stays the
      // same.
      out.segments.push_back(BezierSegment(seg.size(), HomogeneousPoint{p.x, p.y, 1.0}));
      continue;
    }
    BezierSegment piece = split_bezier(seg, lo).second;
    // After the first cut the remainder runs from 0 to 1 over lo to 1, so hi must be rescaled: lo
    // = 0.5 and hi = 0.75 cut at 0.5.
    if (hi < 1.0) piece = split_bezier(piece, (hi - lo) / (1.0 - lo)).first;
    out.segments.push_back(std::move(piece));
  }
  return out;
}

}  // namespace

Curve2d Curve2d::sub_curve(double a, double b) const {
  // When a is greater than b the range runs through the end and on from the start, as on a closed
  // curve: 0.75 to 0.25 covers 0.5.
  const double d = b >= a ? b - a : 1.0 - a + b;
  if (const auto* l = std::get_if<Line>(&kind)) {
    (void)l;
    // A line does not wrap; a greater than b simply gives the reversed piece.
    return Curve2d{Line{point_at(a), point_at(b)}};
  }
  if (const auto* arc = std::get_if<Arc>(&kind)) {
    return Curve2d{Arc{arc->radius, arc->start_angle + a * arc->sweep, d * arc->sweep, arc->center}};
  }
  if (const auto* e = std::get_if<Ellipse>(&kind)) {
    // Only the start and sweep change. The axis vectors stay whole, since the angles are measured
    // against them.
    return Curve2d{Ellipse{e->start + a * e->sweep, d * e->sweep, e->center, e->major, e->minor}};
  }
  const Bezier& chain = checked_chain(std::get<Bezier>(kind));
  if (a > b) {
    // The tail of the chain comes first and its beginning is appended, which keeps the segments in
    // the direction of travel.
    Bezier first = sub_chain(chain, a, 1.0);
    Bezier second = sub_chain(chain, 0.0, b);
    for (BezierSegment& s : second.segments) first.segments.push_back(std::move(s));
    return Curve2d{std::move(first)};
  }
  return Curve2d{sub_chain(chain, a, b)};
}

}  // namespace vantorel::core::sketch
