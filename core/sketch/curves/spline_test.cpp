/*
 * Builds splines through the public functions and inspects the Bézier segments held in the
 * returned curve. Two reference routines repeat the fit and the knot insertion in their plainest
 * form, and their segments are compared with the library's by exact equality, so a change in the
 * order of floating-point operations on either side fails a test even if the shape stays the same.
 * Random input comes from generators with fixed seeds, so a failing trial can be repeated. The
 * last test pairs bad input with the exact error text.
 */
#include "core/sketch/curves/spline.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vantorel::core::sketch {
namespace {

using part::SketchPoint;

// std::get throws if the curve is not a Bézier chain and at() throws on a bad index, so a wrong
// result ends the test instead of reading stray memory. The reference points into c, which must
// outlive it.
const BezierSegment& segment(const Curve2d& c, std::size_t i) {
  return std::get<Curve2d::Bezier>(c.kind).segments.at(i);
}
std::size_t segment_count(const Curve2d& c) {
  return std::get<Curve2d::Bezier>(c.kind).segments.size();
}

// Leaves degree, knots, weights and closed at their defaults, so that a test sets just the members
// it is about.
part::SplineEntity control(std::vector<SketchPoint> pts) {
  part::SplineEntity e;
  e.id = "s1";
  e.kind = part::SplineKind::kControl;
  e.points = std::move(pts);
  return e;
}

TEST(FitSpline, TwoPointsGiveAStraightCubicAtThirds) {
  auto c = fit_spline_through_points({{0, 0}, {3, 0}}, false, std::nullopt, std::nullopt);
  ASSERT_TRUE(c);
  // One chord, scaled to h = 1, with two free ends gives 2·d0 + d1 = 9 and d0 + 2·d1 = 9, so both
  // derivatives are 3 and the inner points lie 3·1/3 = 1 from the ends.
  EXPECT_EQ(segment(*c, 0), (BezierSegment{{0, 0, 1}, {1, 0, 1}, {2, 0, 1}, {3, 0, 1}}));
}

TEST(FitSpline, PassesThroughEveryPointAndHonoursHandles) {
  const std::vector<Point2> pts{{0, 0}, {1, 2}, {3, 3}, {4, 0}, {7, 1}};
  auto c = fit_spline_through_points(pts, false, Point2{0.5, 0.5}, Point2{-1, 0});
  ASSERT_TRUE(c);
  ASSERT_EQ(segment_count(*c), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(segment(*c, i).front(), (HomogeneousPoint{pts[i].x, pts[i].y, 1}));
    EXPECT_EQ(segment(*c, i).back(), (HomogeneousPoint{pts[i + 1].x, pts[i + 1].y, 1}));
  }
  // Handles are offsets from their own end point: (0, 0) + (0.5, 0.5) for the start, and (7, 1) +
  // (-1, 0) = (6, 1) for the end.
  EXPECT_EQ(segment(*c, 0)[1], (HomogeneousPoint{0.5, 0.5, 1}));
  EXPECT_EQ(segment(*c, 3)[2], (HomogeneousPoint{6, 1, 1}));
}

// C1 and C2 at a joint of segments i and i + 1 (each over its own chord).
void expect_smooth_joint(const BezierSegment& a, const BezierSegment& b, double ha, double hb) {
  // A cubic's end derivative is three times the last control leg. Dividing by the chord turns it
  // from the segment's own 0 to 1 into the shared chord-length parameter; without that, a smooth
  // joint between unequal chords would seem to jump.
  const double d1ax = 3 * (a[3].wx - a[2].wx) / ha;
  const double d1bx = 3 * (b[1].wx - b[0].wx) / hb;
  EXPECT_NEAR(d1ax, d1bx, 1e-9);
  // The second derivative scales with the square of the chord, hence ha * ha. Its tolerance is
  // wider than the one for the first derivative.
  const double d2ax = 6 * (a[3].wx - 2 * a[2].wx + a[1].wx) / (ha * ha);
  const double d2bx = 6 * (b[2].wx - 2 * b[1].wx + b[0].wx) / (hb * hb);
  EXPECT_NEAR(d2ax, d2bx, 1e-6);
}

TEST(FitSpline, ClosedSquareIsSymmetricAndSmoothAtTheSeam) {
  auto c = fit_spline_through_points({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true, std::nullopt,
                                     std::nullopt);
  ASSERT_TRUE(c);
  ASSERT_EQ(segment_count(*c), 4u);
  // Segment 3 ends where segment 0 starts, so this pair is the seam. The four sides have length 1
  // out of a total of 4, which gives the chords of 0.25.
  expect_smooth_joint(segment(*c, 3), segment(*c, 0), 0.25, 0.25);
  expect_smooth_joint(segment(*c, 0), segment(*c, 1), 0.25, 0.25);
  // 0.125 and 0.375 are the middles of the first two quarters. A quarter turn about the centre
  // (0.5, 0.5) takes (x, y) to (1 - y, x), so b.x must equal 1 - a.y.
  const Point2 a = c->point_at(0.125);
  const Point2 b = c->point_at(0.375);
  EXPECT_NEAR(a.y, -(b.x - 1.0), 1e-12);  // a quarter turn maps one side onto the next
}

TEST(FitSpline, LongUnevenChainsSolveWithPivoting) {
  // Chords alternating by a factor 100 make the pivot search swap rows.
  std::vector<Point2> pts;
  // x grows at each step, so no two neighbouring points coincide, which the fit would refuse.
  double x = 0.0;
  for (int i = 0; i < 2000; ++i) {
    pts.push_back({x, (i % 3) * 0.5});
    x += i % 2 ? 100.0 : 1.0;
  }
  for (bool closed : {false, true}) {
    auto c = fit_spline_through_points(pts, closed, std::nullopt, std::nullopt);
    ASSERT_TRUE(c);
    const std::size_t m = segment_count(*c);
    // Stops one short of the last segment because segment i + 1 is read; for the closed chain the
    // seam back to segment 0 is therefore not compared here.
    for (std::size_t i = 0; i + 1 < m; ++i) {
      const BezierSegment& a = segment(*c, i);
      const BezierSegment& b = segment(*c, i + 1);
      // Tangent continuity: the joint's neighbours are collinear with it.
      const double cross = (a[3].wx - a[2].wx) * (b[1].wy - b[0].wy) -
                           (a[3].wy - a[2].wy) * (b[1].wx - b[0].wx);
      ASSERT_NEAR(cross, 0.0, 1e-6) << i;
    }
  }
}

// The fit written as dense elimination, step for step as the arithmetic is
// fixed: the sparse solve must give the same bits.
std::vector<BezierSegment> dense_fit(const std::vector<Point2>& p, bool closed,
                                     std::optional<Point2> t0, std::optional<Point2> t1) {
  const std::size_t n = p.size();
  // A closed spline has one more chord, from the last point back to the first; the % n below
  // supplies that wrap.
  const std::size_t m = closed ? n : n - 1;
  std::vector<double> h(m);
  double total = 0.0;
  for (std::size_t i = 0; i < m; ++i) {
    h[i] = std::hypot(p[(i + 1) % n].x - p[i].x, p[(i + 1) % n].y - p[i].y);
  }
  // Scales the chords to sum to 1. The sum is taken left to right and finished before the first
  // division; another order could change the last bits.
  for (double c : h) total += c;
  for (double& c : h) c /= total;
  std::vector<std::vector<double>> a(n, std::vector<double>(n, 0.0));
  std::vector<Point2> r(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Row for a point with a chord on both sides. It states that the second derivatives of the two
    // cubics agree there, multiplied through by ha * hb, which is why the earlier neighbour
    // carries the later chord hb and the later neighbour carries ha.
    if (closed || (i > 0 && i + 1 < n)) {
      const std::size_t prev = (i + n - 1) % n;
      const std::size_t next = (i + 1) % n;
      // The chord before point i. For i = 0 in a closed spline this wraps to the last chord, m -
      // 1; adding m first keeps the unsigned value from going below zero.
      const double ha = h[(i + m - 1) % m];
      const double hb = h[i];
      a[i][prev] = hb;
      a[i][i] = 2.0 * (ha + hb);
      a[i][next] = ha;
      r[i] = {3.0 * ((p[next].x - p[i].x) * ha / hb + (p[i].x - p[prev].x) * hb / ha),
              3.0 * ((p[next].y - p[i].y) * ha / hb + (p[i].y - p[prev].y) * hb / ha)};
    } else if (i == 0) {
      // A handle fixes the derivative outright. The inner control point is later built as p +
      // d·h/3, so d = 3·t0/h puts it at exactly p + t0, up to rounding.
      if (t0) {
        a[0][0] = 1.0;
        r[0] = {3.0 * t0->x / h[0], 3.0 * t0->y / h[0]};
      } else {
        // Without a handle the second derivative at the end is zero, which gives 2·d0 + d1 = 3·(p1
        // - p0)/h.
        a[0][0] = 2.0, a[0][1] = 1.0;
        r[0] = {3.0 * (p[1].x - p[0].x) / h[0], 3.0 * (p[1].y - p[0].y) / h[0]};
      }
    } else if (t1) {
      a[n - 1][n - 1] = 1.0;
      // The sign is negative because the last inner point is built as p - d·h/3, while the handle
      // is added to the end point.
      r[n - 1] = {-3.0 * t1->x / h[n - 2], -3.0 * t1->y / h[n - 2]};
    } else {
      a[n - 1][n - 2] = 1.0, a[n - 1][n - 1] = 2.0;
      r[n - 1] = {3.0 * (p[n - 1].x - p[n - 2].x) / h[n - 2],
                  3.0 * (p[n - 1].y - p[n - 2].y) / h[n - 2]};
    }
  }
  for (std::size_t f = 0; f < n; ++f) {
    std::size_t piv = f;
    // Partial pivoting. With >= the lowest of several equally large rows wins; a plain > would
    // pick another row on a tie and could change the resulting bits.
    for (std::size_t row = f; row < n; ++row) {
      if (std::fabs(a[row][f]) >= std::fabs(a[piv][f])) piv = row;
    }
    std::swap(a[piv], a[f]);
    std::swap(r[piv], r[f]);
    for (std::size_t row = f + 1; row < n; ++row) {
      // Kept in its own variable because the first pass of the column loop overwrites a[row][f].
      const double factor = a[row][f] / a[f][f];
      if (factor == 0.0) continue;
      for (std::size_t c = f; c < n; ++c) a[row][c] = a[row][c] - factor * a[f][c];
      r[row] = {r[row].x - factor * r[f].x, r[row].y - factor * r[f].y};
    }
  }
  std::vector<Point2> d(n);
  // Back substitution from the last unknown up. The test i-- > 0 compares before it decrements, so
  // the unsigned index reaches 0 and stops without wrapping.
  for (std::size_t i = n; i-- > 0;) {
    Point2 s = r[i];
    for (std::size_t c = i + 1; c < n; ++c) s = {s.x - a[i][c] * d[c].x, s.y - a[i][c] * d[c].y};
    d[i] = {s.x / a[i][i], s.y / a[i][i]};
  }
  std::vector<BezierSegment> out;
  for (std::size_t i = 0; i < m; ++i) {
    const std::size_t j = (i + 1) % n;
    // Turns the end derivatives into inner control points a third of the chord along the tangents.
    // For the closed case j wraps to 0 in the last segment, and the weight of 1 keeps the curve
    // non-rational.
    out.push_back({{p[i].x, p[i].y, 1.0},
                   {p[i].x + d[i].x * h[i] / 3.0, p[i].y + d[i].y * h[i] / 3.0, 1.0},
                   {p[j].x - d[j].x * h[i] / 3.0, p[j].y - d[j].y * h[i] / 3.0, 1.0},
                   {p[j].x, p[j].y, 1.0}});
  }
  return out;
}

TEST(FitSpline, SparseSolveGivesTheDenseEliminationsBits) {
  std::uint64_t state = 12345;
  auto next = [&state] {
    // A xorshift step; the seed must not be zero, since zero would stay zero. The result lies
    // between 0 and 99.999.
    state ^= state << 13, state ^= state >> 7, state ^= state << 17;
    return static_cast<double>(state % 100000) / 1000.0;
  };
  for (int trial = 0; trial < 12; ++trial) {
    std::vector<Point2> pts;
    double x = 0.0;
    for (int i = 0; i < 40; ++i) {
      // The added 0.1 keeps the step above zero even when next() returns 0, so points cannot
      // coincide. Steps run from 5 to about 5005 for every third point and from 0.05 to about 50
      // for the others.
      x += (i % 3 == 0 ? 50.0 : 0.5) * (0.1 + next());  // uneven chords: pivoting swaps rows
      pts.push_back({x, next()});
    }
    // The twelve trials share out evenly: remainder 0 is closed, 1 is open with both handles, 2 is
    // open with free ends. Handles stay off the closed trials because a closed fit has no ends.
    const bool closed = trial % 3 == 0;
    const std::optional<Point2> t0 = trial % 3 == 1 ? std::optional<Point2>({1, 2}) : std::nullopt;
    const std::optional<Point2> t1 = trial % 3 == 1 ? std::optional<Point2>({-3, 1}) : std::nullopt;
    auto c = fit_spline_through_points(pts, closed, t0, t1);
    ASSERT_TRUE(c);
    EXPECT_EQ(std::get<Curve2d::Bezier>(c->kind).segments, dense_fit(pts, closed, t0, t1))
        << "trial " << trial;
  }
}

TEST(ControlSpline, DefaultDegreesKnotsAndWeights) {
  // No degree is set in the first three curves: two points give degree 1, four give a single
  // cubic, and five remain cubic, which makes 5 - 3 = 2 segments.
  auto line = spline_entity_curve(control({{0, 0}, {2, 0}}));
  ASSERT_TRUE(line);
  EXPECT_EQ(segment(*line, 0).size(), 2u);
  auto cubic = spline_entity_curve(control({{0, 0}, {1, 1}, {2, 1}, {3, 0}}));
  ASSERT_TRUE(cubic);
  EXPECT_EQ(segment(*cubic, 0), (BezierSegment{{0, 0, 1}, {1, 1, 1}, {2, 1, 1}, {3, 0, 1}}));
  auto two = spline_entity_curve(control({{0, 0}, {1, 1}, {2, 1}, {3, 0}, {4, 2}}));
  ASSERT_TRUE(two);
  EXPECT_EQ(segment_count(*two), 2u);
  EXPECT_EQ(two->point_at(1.0), (Point2{4, 2}));

  // Closing wraps the first three points round, so 4 + 3 = 7 points over periodic knots leave a
  // domain of four spans. Those knots are not clamped, so the curve does not start on its first
  // control point.
  part::SplineEntity closed = control({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  closed.degree = 3;
  closed.closed = true;
  auto ring = spline_entity_curve(closed);
  ASSERT_TRUE(ring);
  EXPECT_EQ(segment_count(*ring), 4u);
  EXPECT_NEAR(ring->point_at(0.0).x, ring->point_at(1.0).x, 1e-12);
  EXPECT_NE(ring->point_at(0.0), (Point2{0, 0}));

  part::SplineEntity weighted = control({{0, 0}, {1, 1}, {2, 0}});
  weighted.degree = 2;
  weighted.weights = std::vector<double>{1, 2, 1};
  auto rational = spline_entity_curve(weighted);
  ASSERT_TRUE(rational);
  // Control points are stored multiplied by their weight: (1, 1) with weight 2 becomes (2, 2, 2).
  EXPECT_EQ(segment(*rational, 0)[1], (HomogeneousPoint{2, 2, 2}));

  auto knots = bspline_from_control_points(
      2, {{0, 0, 1}, {1, 1, 1}, {2, 1, 1}, {3, 0, 1}}, {0, 0, 0, 1, 2, 2, 2});
  ASSERT_TRUE(knots);
  EXPECT_EQ(segment_count(*knots), 2u);
  // The clamped vector has 5 + 3 + 1 = 9 values, with the end values repeated degree + 1 times.
  // The periodic one has 2 + 2·1 + 1 = 5 values and no repeats.
  EXPECT_EQ(spline_knot_vector(5, 3, false), (std::vector<double>{0, 0, 0, 0, 1, 2, 2, 2, 2}));
  EXPECT_EQ(spline_knot_vector(2, 1, true), (std::vector<double>{0, 1, 2, 3, 4}));
}

// Bézier extraction the plain way: every breakpoint's multiplicity counted
// over all knots, the span found by a scan, the sequences shifted on every
// insertion. The extraction must give the same bits.
std::vector<BezierSegment> extracted_one_knot_at_a_time(std::size_t p, std::vector<HomogeneousPoint> pts,
                                                        std::vector<double> knots) {
  // The width grows with the size of the knot, and the added 1 keeps it above zero near t = 0.
  auto near = [](double u, double t) { return std::fabs(u - t) <= (std::fabs(t) + 1.0) * 1e-12; };
  // Captures knots by reference, so a recount after an insertion includes the new knot.
  auto count_near = [&](double t) {
    return static_cast<std::size_t>(std::count_if(knots.begin(), knots.end(), [&](double u) { return near(u, t); }));
  };
  // The valid domain runs from knot p to knot n. It is read before the first insertion, because
  // both sequences grow afterwards.
  const double lo = knots[p], hi = knots[pts.size()];
  std::vector<double> breaks;
  for (double u : knots)
    if (u >= lo && u <= hi && (breaks.empty() || std::fabs(u - breaks.back()) > (std::fabs(u) + 1.0) * 1e-12))
      breaks.push_back(u);
  for (double t : breaks) {
    // Repeats an insertion until the break occurs p times, at which point the curve's control
    // points around it are Bézier points. The limit of p + 2 bounds the loop whatever the count
    // does.
    for (std::size_t inserted = 0; count_near(t) < p && inserted < p + 2; ++inserted) {
      const std::size_t n = pts.size();
      // k is the span that holds t. At the end of the domain no span starts at t, so the last knot
      // strictly below t is used instead. The scan has no early exit, so the last match wins, and
      // the starting value stands if none is found.
      std::size_t k = t < knots[n] ? p : n - 1;
      for (std::size_t i = p; i <= n - 1; ++i)
        if (t < knots[n] ? knots[i] <= t && t < knots[i + 1] : knots[i] < t) k = i;
      std::vector<HomogeneousPoint> q(n + 1);
      for (std::size_t i = 0; i <= n; ++i) {
        // Points up to k - p are untouched by the insertion; writing it as i + p <= k avoids an
        // unsigned subtraction below zero.
        if (i + p <= k) {
          q[i] = pts[i];
        } else if (i <= k) {
          // Blends two neighbours by where t falls in the knots they span. With degree 2, knots 0
          // 0 0 1 2 2 2 and t = 1, k is 3: new point 2 has a = (1 - 0)/2 = 0.5, the midpoint of
          // old points 1 and 2, and new point 3 has a = 0, which is old point 2. A span of zero
          // width takes a = 0 instead of dividing by it.
          const double span = knots[i + p] - knots[i];
          const double a = std::fabs(span) < 1e-300 ? 0.0 : (t - knots[i]) / span;
          q[i] = {(1.0 - a) * pts[i - 1].wx + a * pts[i].wx, (1.0 - a) * pts[i - 1].wy + a * pts[i].wy,
                  (1.0 - a) * pts[i - 1].w + a * pts[i].w};
        } else {
          q[i] = pts[i - 1];
        }
      }
      pts = std::move(q);
      // The knot goes in after the points are blended, since the blend reads the knots by their
      // old indices.
      knots.insert(knots.begin() + static_cast<std::ptrdiff_t>(k) + 1, t);
    }
  }
  std::vector<BezierSegment> out;
  for (std::size_t b = 0; b + 1 < breaks.size(); ++b) {
    // Takes the last knot equal to the break; the segment is the p + 1 points ending at that
    // index. After the insertion of t = 1 in degree 2, the breaks 0 and 1 have j = 2 and j = 4,
    // giving points 0 to 2 and 2 to 4.
    std::size_t j = 0;
    for (std::size_t i = 0; i < knots.size(); ++i)
      if (near(knots[i], breaks[b])) j = i;
    out.emplace_back(pts.begin() + static_cast<std::ptrdiff_t>(j - p), pts.begin() + static_cast<std::ptrdiff_t>(j + 1));
  }
  return out;
}

TEST(ControlSpline, ExtractionGivesTheBitsOfOneKnotAtATime) {
  std::uint64_t state = 777;
  auto next = [&state] {
    state ^= state << 13, state ^= state >> 7, state ^= state << 17;
    return static_cast<double>(state % 100000) / 1000.0;
  };
  struct Case {
    const char* name;
    std::size_t degree;
    std::vector<double> knots;  // empty: clamped, with 40 random steps between breaks
  };
  // The merge-width case sits on both sides of the limit: at 1 the width is 2e-12, so 1 + 1e-13
  // merges, while at 2 it is 3e-12, so 2 + 4e-12 stays a break of its own.
  const Case cases[] = {
      {"clamped uniform cubic", 3, {0, 0, 0, 0, 1, 2, 3, 4, 5, 5, 5, 5}},
      {"repeated interior knots", 3, {0, 0, 0, 0, 1, 1, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4}},
      {"knots closer than the merge width", 2, {0, 0, 0, 1, 1 + 1e-13, 2, 2 + 4e-12, 3, 3, 3}},
      {"periodic quadratic", 2, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"domain inside unclamped ends", 4, {-3, -2, -1, 0, 0.5, 0.5, 1, 1.5, 2, 3, 4, 5, 6}},
      {"linear", 1, {0, 0, 1, 2, 2, 3, 3}},
      {"domain ending on a double knot", 3, {0, 0, 0, 0, 1, 2, 2, 5, 6, 7}},
      {"random quintic", 5, {}},
  };
  for (const Case& c : cases) {
    std::vector<double> knots = c.knots;
    if (knots.empty()) {
      // Degree + 1 equal knots clamp the start, and the repeats added after the random steps do
      // the same for the end. A step of 0.0 when i % 7 is 3 makes double knots inside.
      knots.assign(c.degree + 1, 0.0);
      for (int i = 0; i < 40; ++i) knots.push_back(knots.back() + (i % 7 == 3 ? 0.0 : 0.01 + next()));
      knots.insert(knots.end(), c.degree, knots.back());
    }
    std::vector<HomogeneousPoint> pts;
    // There are knots - degree - 1 control points; the sum on the left avoids an unsigned
    // subtraction.
    for (std::size_t i = 0; i + c.degree + 1 < knots.size(); ++i) {
      const double w = 0.5 + next() / 50.0;  // rational: the weights must blend too
      pts.push_back({w * next(), w * next(), w});
    }
    auto curve = bspline_from_control_points(c.degree, pts, knots);
    ASSERT_TRUE(curve) << c.name << ": " << curve.error();
    EXPECT_EQ(std::get<Curve2d::Bezier>(curve->kind).segments,
              extracted_one_knot_at_a_time(c.degree, pts, knots))
        << c.name;
  }
}

TEST(ControlSpline, TenThousandKnotsGiveOneJoinedSegmentPerSpan) {
  // A clamped cubic of 9,996 control points on a wave.
  const std::size_t n = 9996, p = 3;
  std::vector<HomogeneousPoint> pts;
  for (std::size_t i = 0; i < n; ++i) pts.push_back({static_cast<double>(i), std::sin(0.1 * i), 1.0});
  const std::vector<double> knots = spline_knot_vector(n, p, false);
  ASSERT_EQ(knots.size(), 10000u);
  auto curve = bspline_from_control_points(p, pts, knots);
  ASSERT_TRUE(curve);
  const auto& segments = std::get<Curve2d::Bezier>(curve->kind).segments;
  // The inner knots of a clamped uniform vector are distinct, so there are n - p = 9993 spans.
  ASSERT_EQ(segments.size(), n - p);
  EXPECT_EQ(segments.front().front(), pts.front());
  EXPECT_EQ(segments.back().back(), pts.back());
  // Neighbours must share their joint point bit for bit, so no tolerance is used.
  for (std::size_t i = 0; i + 1 < segments.size(); ++i) ASSERT_EQ(segments[i].back(), segments[i + 1].front()) << i;
}

TEST(Spline, RefusalsNameTheProblem) {
  struct Case {
    part::SplineEntity entity;
    std::string error;
  };
  // Takes the entity by value, so an edit changes a copy and the shared ctl and fit stay as they
  // are for the next case.
  auto with = [](part::SplineEntity e, auto edit) {
    edit(e);
    return e;
  };
  part::SplineEntity fit;
  fit.id = "f";
  // Points 1 and 2 coincide on purpose. The closed case with a tangent keeps them, so it also pins
  // down that the tangent check comes before the one for coinciding points.
  fit.points = {{0, 0}, {1, 0}, {1, 0}, {2, 2}};
  const part::SplineEntity ctl = control({{0, 0}, {1, 1}, {2, 0}});
  const Case cases[] = {
      {with(ctl, [](auto& e) { e.points[1][0] = NAN; }), "spline points must be finite"},
      {with(ctl, [](auto& e) { e.start_tangent = SketchPoint{1, 0}; }),
       "tangent handles are for fit splines (the control polygon sets the tangents)"},
      {control({{0, 0}}), "a control spline needs at least 2 points"},
      {with(ctl, [](auto& e) { e.degree = 0; }), "spline degree must be 1 to 9 (got 0)"},
      {with(ctl, [](auto& e) { e.degree = 10; }), "spline degree must be 1 to 9 (got 10)"},
      {with(ctl, [](auto& e) { e.degree = 3; }), "a degree 3 spline needs at least 4 points"},
      {with(ctl, [](auto& e) { e.degree = 3, e.closed = true; }),
       "a closed degree 3 spline needs at least 4 points"},
      {with(ctl, [](auto& e) { e.weights = std::vector<double>{1, 1}; }), "2 weights for 3 points"},
      {with(ctl, [](auto& e) { e.weights = std::vector<double>{1, 0, 1}; }),
       "spline weights must be > 0"},
      {with(ctl, [](auto& e) { e.degree = 2, e.knots = std::vector<double>{0, 0, 0, 1, 2, 2, 2}; }),
       "knot vector needs 6 values (points + degree + 1), got 7"},
      {with(ctl, [](auto& e) { e.degree = 2, e.knots = std::vector<double>{0, 0, 1, 0, 1, 1}; }),
       "knots must be finite and non-decreasing"},
      {with(ctl, [](auto& e) { e.degree = 2, e.knots = std::vector<double>{0, 0, 1, 1, 2, 2}; }),
       "the knot vector has an empty domain"},
      {with(ctl, [](auto& e) { e.kind = part::SplineKind::kFit, e.degree = 2; }),
       "degree, knots and weights are for control-point splines (kind \"control\")"},
      {with(fit, [](auto& e) { e.closed = true, e.end_tangent = SketchPoint{1, 1}; }),
       "a closed fit spline has no end tangents"},
      {with(fit, [](auto& e) { e.points.resize(1); }), "a open fit spline needs at least 2 points"},
      {with(fit, [](auto& e) { e.points.resize(2), e.closed = true; }),
       "a closed fit spline needs at least 3 points"},
      {fit, "spline points 1 and 2 coincide"},
      {with(fit, [](auto& e) { e.points = {{0, 0}, {1, 0}, {2, 1}, {0, 0}}, e.closed = true; }),
       "spline points 3 and 0 coincide"},
  };
  for (const Case& c : cases) {
    auto r = spline_entity_curve(c.entity);
    // Streams the expected text, which tells which table entry was wrongly accepted.
    ASSERT_FALSE(r.has_value()) << c.error;
    EXPECT_EQ(r.error(), c.error);
  }
  // Called directly because the entity route has its own degree check with a different message.
  EXPECT_EQ(bspline_from_control_points(0, {{0, 0, 1}}, {0, 1}).error(),
            "spline degree must be at least 1");
  EXPECT_EQ(bspline_from_control_points(2, {{0, 0, 1}, {1, 0, 1}}, {0, 0, 0, 1, 1}).error(),
            "a degree 2 spline needs at least 3 control points");
}

}  // namespace
}  // namespace vantorel::core::sketch
