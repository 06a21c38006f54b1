// Splines into Bézier chains.
//
// Notation: P control (or fit) points, n their count, p the degree, U the
// knot vector (n + p + 1 values), domain [U[p], U[n]]. Bézier extraction
// inserts every interior breakpoint until its multiplicity reaches p (Boehm),
// after which the control points j − p … j of each span form its segment.
// Breakpoints are taken in ascending order, so every insertion lands at or
// after the one before: spans are found by bisection and the sequences grow
// at a moving gap, O(n·p + n·log n) in all.
//
// The fit solve is Gaussian elimination with partial pivoting on the n × n
// system A·D = R, run on the rows' non-zero entries only. Every value equals
// the dense elimination's: a skipped entry is an exact zero, and x − f·0 is x
// (f is finite: |f| ≤ 1 under partial pivoting). The matrix is tridiagonal
// (cyclic when closed), so fill stays within a few entries per row and the
// fit is O(n).
#include "core/sketch/curves/spline.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "base/number_text.hpp"
#include "core/sketch/curves/curve_tolerances.hpp"

namespace vantorel::core::sketch {

namespace {

using base::Err;
using CurveResult = base::Result<Curve2d, std::string>;

// Relative width within which two knots count as one breakpoint.
constexpr double kKnotMerge = 1e-12;
constexpr std::size_t kMaxDegree = 9;

std::string whole(std::size_t v) { return std::to_string(v); }

HomogeneousPoint blend(const HomogeneousPoint& a, const HomogeneousPoint& b, double alpha) {
  return {(1.0 - alpha) * a.wx + alpha * b.wx, (1.0 - alpha) * a.wy + alpha * b.wy,
          (1.0 - alpha) * a.w + alpha * b.w};
}

bool near_knot(double u, double t) { return std::fabs(u - t) <= (std::fabs(t) + 1.0) * kKnotMerge; }

// A sequence with a movable gap: the items before the gap in `head_`, those
// after it in `tail_`, last first. Inserting at the gap costs O(1) and moving
// the gap by d items O(d); Bézier extraction inserts at ascending positions,
// so the gap sweeps each sequence once instead of shifting its whole tail on
// every insertion.
template <class T>
class GapSequence {
 public:
  explicit GapSequence(std::vector<T> items) : tail_(items.rbegin(), items.rend()) {}

  std::size_t size() const { return head_.size() + tail_.size(); }
  const T& operator[](std::size_t i) const {
    return i < head_.size() ? head_[i] : tail_[tail_.size() - 1 - (i - head_.size())];
  }
  void set(std::size_t i, T value) {
    if (i < head_.size()) head_[i] = std::move(value);
    else tail_[tail_.size() - 1 - (i - head_.size())] = std::move(value);
  }
  // The item lands at position i; those from i on move up by one.
  void insert(std::size_t i, T value) {
    move_gap(i);
    head_.push_back(std::move(value));
  }
  std::vector<T> take() && {
    move_gap(size());
    return std::move(head_);
  }

 private:
  void move_gap(std::size_t i) {
    while (head_.size() > i) {
      tail_.push_back(std::move(head_.back()));
      head_.pop_back();
    }
    while (head_.size() < i) {
      head_.push_back(std::move(tail_.back()));
      tail_.pop_back();
    }
  }

  std::vector<T> head_;
  std::vector<T> tail_;
};

// The first index in [lo, hi) where `holds` is false, for a predicate that is
// true on a prefix of the sorted knots.
template <class Knots, class Pred>
std::size_t first_failing(const Knots& knots, std::size_t lo, std::size_t hi, Pred holds) {
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (holds(knots[mid])) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

// The knots near t, as the half-open index range [first, last). The knots
// stay sorted through every insertion, and "near t" is an interval of values
// around t (rounding of u − t is monotone in u), so they are contiguous.
template <class Knots>
std::pair<std::size_t, std::size_t> near_range(const Knots& knots, double t) {
  const std::size_t first = first_failing(knots, 0, knots.size(),
                                          [t](double u) { return u < t && !near_knot(u, t); });
  const std::size_t last = first_failing(knots, first, knots.size(),
                                         [t](double u) { return u <= t || near_knot(u, t); });
  return {first, last};
}

std::size_t multiplicity(const GapSequence<double>& knots, double t) {
  const auto [first, last] = near_range(knots, t);
  return last - first;
}

// The span k that receives t: the one with U[k] ≤ t < U[k+1] inside
// [p, n − 1] (p when t lies before them all); at the domain's end, where no
// such span exists, the last k in [p, n − 1] with U[k] < t (n − 1 when none).
std::size_t insertion_span(const GapSequence<double>& knots, std::size_t n, std::size_t p,
                           double t) {
  if (t < knots[n]) {
    // Sorted: only the last knot ≤ t can start the span of t.
    const std::size_t above = first_failing(knots, 0, knots.size(), [t](double u) { return u <= t; });
    return above >= p + 1 ? above - 1 : p;
  }
  const std::size_t reached = first_failing(knots, 0, knots.size(), [t](double u) { return u < t; });
  if (reached < p + 1) return n - 1;
  return std::min(reached - 1, n - 1);
}

// Boehm's insertion of t once; n = P.size() grows by one. Only P[k − p] …
// P[k] take part: the new points k − p + 1 … k blend neighbours, the rest
// keep their values (shifted by one after k).
void insert_knot(GapSequence<HomogeneousPoint>& points, GapSequence<double>& knots, std::size_t p,
                 double t, std::vector<HomogeneousPoint>& blended) {
  const std::size_t n = points.size();
  const std::size_t k = insertion_span(knots, n, p, t);
  blended.clear();
  for (std::size_t i = k - p + 1; i <= k; ++i) {
    const double span = knots[i + p] - knots[i];
    const double alpha = std::fabs(span) < kTinyMagnitude ? 0.0 : (t - knots[i]) / span;
    blended.push_back(blend(points[i - 1], points[i], alpha));
  }
  for (std::size_t i = k - p + 1; i < k; ++i) points.set(i, blended[i - (k - p + 1)]);
  points.insert(k, blended.back());
  knots.insert(k + 1, t);
}

// ------------------------------------------------------------ fit solve

struct Entry {
  std::size_t col;
  double value;
};

// One row of the fit system: its sorted non-zero entries and right side.
struct SparseRow {
  std::vector<Entry> entries;
  Point2 rhs;

  double at(std::size_t col) const {
    for (const Entry& e : entries) {
      if (e.col == col) return e.value;
    }
    return 0.0;
  }
};

void put(SparseRow& row, std::size_t col, double value) {
  auto it = std::lower_bound(row.entries.begin(), row.entries.end(), col,
                             [](const Entry& e, std::size_t c) { return e.col < c; });
  if (it != row.entries.end() && it->col == col) {
    it->value = value;
  } else {
    row.entries.insert(it, Entry{col, value});
  }
}

// Solves in place; rows[i] is the row at position i. None when a pivot is
// below the guard. The dense rule of base::solve_with_partial_pivoting
// (PivotTie::kLastOfLargestPastNaN) on sparse rows, which that routine does
// not take.
std::optional<std::vector<Point2>> solve_fit_system(std::vector<SparseRow> rows) {
  const std::size_t n = rows.size();
  // Positions that hold an entry in each column (may list stale positions).
  std::vector<std::vector<std::size_t>> holders(n);
  for (std::size_t r = 0; r < n; ++r) {
    for (const Entry& e : rows[r].entries) holders[e.col].push_back(r);
  }
  for (std::size_t f = 0; f < n; ++f) {
    std::vector<std::size_t>& cand = holders[f];
    std::sort(cand.begin(), cand.end());
    cand.erase(std::unique(cand.begin(), cand.end()), cand.end());
    std::size_t pivot = f;
    double best = -1.0;
    for (std::size_t r : cand) {
      if (r < f) continue;
      const double mag = std::fabs(rows[r].at(f));
      if (mag >= best) {  // ascending positions: ties go to the later row
        best = mag;
        pivot = r;
      }
    }
    if (!(best >= kTinyMagnitude)) return std::nullopt;
    // Positions from f on that may hold column f; after the swap below the
    // same set still covers them (the pivot position is in it).
    const std::vector<std::size_t> below(std::lower_bound(cand.begin(), cand.end(), f),
                                         cand.end());
    if (pivot != f) {
      std::swap(rows[pivot], rows[f]);
      for (const Entry& e : rows[f].entries) holders[e.col].push_back(f);
      for (const Entry& e : rows[pivot].entries) holders[e.col].push_back(pivot);
    }
    const SparseRow& prow = rows[f];
    const double diag = prow.at(f);
    for (std::size_t r : below) {
      if (r == f) continue;
      SparseRow& row = rows[r];
      const double a = row.at(f);
      const double factor = a / diag;
      if (factor == 0.0) continue;
      for (const Entry& e : prow.entries) {
        if (e.col <= f) continue;
        auto it = std::lower_bound(row.entries.begin(), row.entries.end(), e.col,
                                   [](const Entry& x, std::size_t c) { return x.col < c; });
        if (it != row.entries.end() && it->col == e.col) {
          it->value = it->value - factor * e.value;
        } else {
          row.entries.insert(it, Entry{e.col, 0.0 - factor * e.value});
          holders[e.col].push_back(r);
        }
      }
      row.rhs.x = row.rhs.x - factor * prow.rhs.x;
      row.rhs.y = row.rhs.y - factor * prow.rhs.y;
    }
    // Positions above f never hold a candidate again.
  }
  std::vector<Point2> d(n);
  for (std::size_t i = n; i-- > 0;) {
    Point2 s = rows[i].rhs;
    for (const Entry& e : rows[i].entries) {
      if (e.col <= i) continue;
      s.x = s.x - e.value * d[e.col].x;
      s.y = s.y - e.value * d[e.col].y;
    }
    const double diag = rows[i].at(i);
    d[i] = {s.x / diag, s.y / diag};
  }
  return d;
}

Point2 minus(Point2 a, Point2 b) { return {a.x - b.x, a.y - b.y}; }

}  // namespace

std::vector<double> spline_knot_vector(std::size_t n, std::size_t p, bool periodic) {
  std::vector<double> knots;
  if (periodic) {
    for (std::size_t i = 0; i <= n + 2 * p; ++i) knots.push_back(static_cast<double>(i));
    return knots;
  }
  knots.assign(p + 1, 0.0);
  for (std::size_t i = 1; i + p < n; ++i) knots.push_back(static_cast<double>(i));
  const double last = n > p ? static_cast<double>(n - p) : 0.0;
  for (std::size_t i = 0; i <= p; ++i) knots.push_back(last);
  return knots;
}

CurveResult bspline_from_control_points(std::size_t p, std::vector<HomogeneousPoint> points,
                                        std::vector<double> knots) {
  if (p == 0) return Err(std::string("spline degree must be at least 1"));
  const std::size_t n0 = points.size();
  if (n0 < p + 1) {
    return Err("a degree " + whole(p) + " spline needs at least " + whole(p + 1) +
               " control points");
  }
  if (knots.size() != n0 + p + 1) {
    return Err("knot vector needs " + whole(n0 + p + 1) + " values (points + degree + 1), got " +
               whole(knots.size()));
  }
  for (std::size_t i = 0; i < knots.size(); ++i) {
    if (!std::isfinite(knots[i]) || (i > 0 && !(knots[i] >= knots[i - 1]))) {
      return Err(std::string("knots must be finite and non-decreasing"));
    }
  }
  const double lo = knots[p];
  const double hi = knots[n0];
  if (!(lo < hi)) return Err(std::string("the knot vector has an empty domain"));

  std::vector<double> breaks;
  for (double u : knots) {
    if (u < lo || u > hi) continue;
    if (breaks.empty() || std::fabs(u - breaks.back()) > (std::fabs(u) + 1.0) * kKnotMerge) {
      breaks.push_back(u);
    }
  }
  GapSequence<HomogeneousPoint> growing_points(std::move(points));
  GapSequence<double> growing_knots(std::move(knots));
  std::vector<HomogeneousPoint> blended;
  blended.reserve(p);
  for (double t : breaks) {
    std::size_t inserted = 0;
    while (multiplicity(growing_knots, t) < p && inserted < p + 2) {
      insert_knot(growing_points, growing_knots, p, t, blended);
      ++inserted;
    }
  }
  points = std::move(growing_points).take();
  knots = std::move(growing_knots).take();
  if (breaks.size() < 2) return Err(std::string("the knot vector has an empty domain"));
  Curve2d::Bezier chain;
  chain.segments.reserve(breaks.size() - 1);
  for (std::size_t b = 0; b + 1 < breaks.size(); ++b) {
    // The segment ends at the last knot of its breakpoint.
    const auto [first, last] = near_range(knots, breaks[b]);
    const std::size_t j = last - 1;
    if (first == last || j >= points.size() || j < p) return Err(std::string("invalid knot vector"));
    chain.segments.emplace_back(points.begin() + static_cast<std::ptrdiff_t>(j - p),
                                points.begin() + static_cast<std::ptrdiff_t>(j + 1));
  }
  return Curve2d{std::move(chain)};
}

CurveResult fit_spline_through_points(const std::vector<Point2>& pts, bool closed,
                                      std::optional<Point2> t0, std::optional<Point2> t1) {
  const std::size_t n = pts.size();
  if (n < 2 || (closed && n == 2)) {
    return Err(std::string("a ") + (closed ? "closed" : "open") + " fit spline needs at least " +
               (closed ? "3" : "2") + " points");
  }
  const std::size_t m = closed ? n : n - 1;
  std::vector<double> chord(m);
  double total = 0.0;
  for (std::size_t i = 0; i < m; ++i) {
    const Point2 d = minus(pts[(i + 1) % n], pts[i]);
    chord[i] = std::hypot(d.x, d.y);
    if (chord[i] == 0.0 || !std::isfinite(chord[i])) {
      return Err("spline points " + whole(i) + " and " + whole((i + 1) % n) + " coincide");
    }
  }
  for (double c : chord) total += c;
  std::vector<double> h(m);
  for (std::size_t i = 0; i < m; ++i) h[i] = chord[i] / total;

  std::vector<SparseRow> rows(n);
  for (std::size_t i = 0; i < n; ++i) {
    SparseRow& row = rows[i];
    const bool interior = closed || (i > 0 && i + 1 < n);
    if (interior) {
      const std::size_t prev = (i + n - 1) % n;
      const std::size_t next = (i + 1) % n;
      const double a = h[(i + m - 1) % m];
      const double b = h[i];
      put(row, prev, b);
      put(row, i, 2.0 * (a + b));
      put(row, next, a);
      const Point2 fwd = minus(pts[next], pts[i]);
      const Point2 back = minus(pts[i], pts[prev]);
      row.rhs = {3.0 * (fwd.x * a / b + back.x * b / a), 3.0 * (fwd.y * a / b + back.y * b / a)};
    } else if (i == 0) {
      if (t0) {
        put(row, 0, 1.0);
        row.rhs = {3.0 * t0->x / h[0], 3.0 * t0->y / h[0]};
      } else {
        put(row, 0, 2.0);
        put(row, 1, 1.0);
        const Point2 d = minus(pts[1], pts[0]);
        row.rhs = {3.0 * d.x / h[0], 3.0 * d.y / h[0]};
      }
    } else {
      const double hl = h[n - 2];
      if (t1) {
        put(row, n - 1, 1.0);
        row.rhs = {-3.0 * t1->x / hl, -3.0 * t1->y / hl};
      } else {
        put(row, n - 2, 1.0);
        put(row, n - 1, 2.0);
        const Point2 d = minus(pts[n - 1], pts[n - 2]);
        row.rhs = {3.0 * d.x / hl, 3.0 * d.y / hl};
      }
    }
  }
  const std::optional<std::vector<Point2>> solved = solve_fit_system(std::move(rows));
  if (!solved) return Err(std::string("the spline points cannot be interpolated"));
  const std::vector<Point2>& d = *solved;
  for (const Point2& v : d) {
    if (!std::isfinite(v.x) || !std::isfinite(v.y)) {
      return Err(std::string("the spline points cannot be interpolated"));
    }
  }
  Curve2d::Bezier chain;
  chain.segments.reserve(m);
  for (std::size_t i = 0; i < m; ++i) {
    const std::size_t j = (i + 1) % n;
    const double hi = h[i];
    chain.segments.push_back({{pts[i].x, pts[i].y, 1.0},
                              {pts[i].x + d[i].x * hi / 3.0, pts[i].y + d[i].y * hi / 3.0, 1.0},
                              {pts[j].x - d[j].x * hi / 3.0, pts[j].y - d[j].y * hi / 3.0, 1.0},
                              {pts[j].x, pts[j].y, 1.0}});
  }
  return Curve2d{std::move(chain)};
}

CurveResult spline_entity_curve(const part::SplineEntity& e) {
  for (const part::SketchPoint& p : e.points) {
    if (!std::isfinite(p[0]) || !std::isfinite(p[1])) {
      return Err(std::string("spline points must be finite"));
    }
  }
  std::vector<Point2> pts;
  pts.reserve(e.points.size());
  for (const part::SketchPoint& p : e.points) pts.push_back({p[0], p[1]});

  if (e.kind == part::SplineKind::kFit) {
    if (e.degree || e.knots || e.weights) {
      return Err(std::string(
          "degree, knots and weights are for control-point splines (kind \"control\")"));
    }
    if (e.closed && (e.start_tangent || e.end_tangent)) {
      return Err(std::string("a closed fit spline has no end tangents"));
    }
    auto handle = [](const std::optional<part::SketchPoint>& t) -> std::optional<Point2> {
      if (!t) return std::nullopt;
      return Point2{(*t)[0], (*t)[1]};
    };
    return fit_spline_through_points(pts, e.closed, handle(e.start_tangent),
                                     handle(e.end_tangent));
  }

  if (e.start_tangent || e.end_tangent) {
    return Err(
        std::string("tangent handles are for fit splines (the control polygon sets the tangents)"));
  }
  const std::size_t n = pts.size();
  if (n < 2) return Err(std::string("a control spline needs at least 2 points"));
  const std::size_t p = e.degree ? *e.degree : std::min<std::size_t>(n - 1, 3);
  if (p < 1 || p > kMaxDegree) return Err("spline degree must be 1 to 9 (got " + whole(p) + ")");
  std::vector<double> weights(n, 1.0);
  if (e.weights) {
    if (e.weights->size() != n) {
      return Err(whole(e.weights->size()) + " weights for " + whole(n) + " points");
    }
    for (double w : *e.weights) {
      if (!(w > 0.0) || !std::isfinite(w)) return Err(std::string("spline weights must be > 0"));
    }
    weights = *e.weights;
  }
  std::vector<HomogeneousPoint> control;
  control.reserve(n + p);
  for (std::size_t i = 0; i < n; ++i) {
    control.push_back({weights[i] * pts[i].x, weights[i] * pts[i].y, weights[i]});
  }
  if (e.knots) return bspline_from_control_points(p, std::move(control), *e.knots);
  if (n < p + 1) {
    return Err(std::string(e.closed ? "a closed degree " : "a degree ") + whole(p) +
               " spline needs at least " + whole(p + 1) + " points");
  }
  if (e.closed) {
    for (std::size_t i = 0; i < p; ++i) control.push_back(control[i]);
    return bspline_from_control_points(p, std::move(control), spline_knot_vector(n, p, true));
  }
  return bspline_from_control_points(p, std::move(control), spline_knot_vector(n, p, false));
}

}  // namespace vantorel::core::sketch
