#pragma once
// Two small numerical routines that several libraries share, each with its
// rules spelled out, since callers depend on the exact order of operations
// and on who wins a tie:
//
// - golden_section: the extreme of f(t) on a bracket [lo, hi] by golden-section
//   steps. c < d are the interior points, c = hi − r·(hi − lo) and
//   d = lo + r·(hi − lo) with r the ratio; a step keeps [lo, d] or [c, hi].
// - solve_with_partial_pivoting: A·x = b for a small dense n × n matrix A by
//   Gaussian elimination with partial pivoting, then back substitution.
//
// Both are templates over the caller's function, rows and right-side type, so
// they cost what the hand-written loops they replace cost.
#include <cmath>
#include <cstddef>
#include <utility>

namespace vantorel::base {

// (√5 − 1)/2 to the nearest double.
inline constexpr double kGoldenRatio = 0.6180339887498949;

enum class Extreme { kMinimum, kMaximum };

// Which interior point wins when f(c) and f(d) are equal: kLowerPoint keeps
// [lo, d] (c wins), kUpperPoint keeps [c, hi] (d wins). A comparison with a
// NaN fails, so a step with a NaN value keeps [c, hi] under either rule.
enum class GoldenTie { kLowerPoint, kUpperPoint };

// How the interior points move: kCarried keeps the surviving point and its
// value and evaluates f once a step; kRecomputed places both points afresh
// from the new bracket and evaluates f at both (a step's points then differ
// from kCarried's by rounding).
enum class GoldenPoints { kCarried, kRecomputed };

struct GoldenSearch {
  Extreme extreme = Extreme::kMinimum;
  GoldenTie tie = GoldenTie::kLowerPoint;
  GoldenPoints points = GoldenPoints::kCarried;
  int steps = 60;  // at most this many steps
  double ratio = kGoldenRatio;
  double least_width = 0.0;        // stop before a step once |hi − lo| < least_width
  bool until_points_meet = false;  // stop before a step once !(c < d)
};

// The bracket and interior points after the last step, with f at c and d
// (for kCarried; kRecomputed leaves fc and fd at their first values).
struct GoldenBracket {
  double lo = 0.0, hi = 0.0, c = 0.0, d = 0.0;
  double fc = 0.0, fd = 0.0;
  // The better of c and d by the search's tie rule (for kCarried).
  double best(const GoldenSearch& s) const { return keeps_lower(s, fc, fd) ? c : d; }
  // Whether a step with f(c) = fc and f(d) = fd keeps [lo, d].
  static bool keeps_lower(const GoldenSearch& s, double fc, double fd) {
    if (s.extreme == Extreme::kMaximum) return s.tie == GoldenTie::kLowerPoint ? fc >= fd : fc > fd;
    return s.tie == GoldenTie::kLowerPoint ? fc <= fd : fc < fd;
  }
};

template <class F>
GoldenBracket golden_section(F&& f, double lo, double hi, const GoldenSearch& s) {
  GoldenBracket g;
  g.c = hi - s.ratio * (hi - lo);
  g.d = lo + s.ratio * (hi - lo);
  g.fc = f(g.c);
  g.fd = f(g.d);
  for (int step = 0; step < s.steps; ++step) {
    if (s.least_width > 0.0 && !(std::fabs(hi - lo) >= s.least_width)) break;
    if (s.until_points_meet && !(g.c < g.d)) break;
    if (s.points == GoldenPoints::kCarried) {
      if (GoldenBracket::keeps_lower(s, g.fc, g.fd)) {
        hi = g.d;
        g.d = g.c;
        g.fd = g.fc;
        g.c = hi - s.ratio * (hi - lo);
        g.fc = f(g.c);
      } else {
        lo = g.c;
        g.c = g.d;
        g.fc = g.fd;
        g.d = lo + s.ratio * (hi - lo);
        g.fd = f(g.d);
      }
    } else {
      const double fc = step == 0 ? g.fc : f(g.c);
      const double fd = step == 0 ? g.fd : f(g.d);
      if (GoldenBracket::keeps_lower(s, fc, fd)) {
        hi = g.d;
      } else {
        lo = g.c;
      }
      g.c = hi - s.ratio * (hi - lo);
      g.d = lo + s.ratio * (hi - lo);
    }
  }
  g.lo = lo;
  g.hi = hi;
  return g;
}

// Which row becomes a column's pivot among those from the diagonal down:
// kLastOfLargest takes a row whose magnitude is ≥ the pivot's so far, so the
// last of equally large rows wins (a NaN on the diagonal stays the pivot);
// kFirstOfLargest takes only a larger one, so the first wins;
// kLastOfLargestPastNaN is kLastOfLargest that passes over NaN magnitudes,
// the diagonal's included (the diagonal stays the pivot only when every
// magnitude is NaN).
enum class PivotTie { kLastOfLargest, kFirstOfLargest, kLastOfLargestPastNaN };

// A zero elimination factor either still updates the row (kApplied: a − 0·x,
// which can turn −0 into +0) or leaves it as it is (kSkipped).
enum class ZeroFactor { kApplied, kSkipped };

struct PivotRule {
  PivotTie tie = PivotTie::kLastOfLargest;
  ZeroFactor zero_factor = ZeroFactor::kApplied;
};

// Solves a·x = b in place: `a` holds n rows indexable as a[r][c] and swapped
// whole with std::swap, `b` n right sides (double or a vector type with -=,
// * double and / double), and on success b holds x. `usable(|pivot|)` says
// whether a pivot's magnitude may be divided by; the first that may not ends
// the solve with false, `a` and `b` then half eliminated. Row q below column
// k's pivot row is updated as a[q][c] −= f·a[k][c] (c > k) and
// b[q] −= b[k]·f with f = a[q][k] / a[k][k]; back substitution subtracts
// x[c]·a[i][c] for c = i + 1 … n − 1 in turn, then divides by a[i][i].
// Entries below the diagonal are left as they were.
template <class Rows, class Rhs, class Usable>
bool solve_with_partial_pivoting(Rows& a, Rhs& b, std::size_t n, const PivotRule& rule,
                                 Usable&& usable) {
  for (std::size_t k = 0; k < n; ++k) {
    std::size_t pivot = k;
    double largest = -1.0;
    for (std::size_t r = k; r < n; ++r) {
      const double m = std::fabs(a[r][k]);
      switch (rule.tie) {
        case PivotTie::kLastOfLargest:
          if (m >= std::fabs(a[pivot][k])) pivot = r;
          break;
        case PivotTie::kFirstOfLargest:
          if (m > std::fabs(a[pivot][k])) pivot = r;
          break;
        case PivotTie::kLastOfLargestPastNaN:
          if (m >= largest) {
            largest = m;
            pivot = r;
          }
          break;
      }
    }
    if (!usable(std::fabs(a[pivot][k]))) return false;
    if (pivot != k) {
      using std::swap;
      swap(a[k], a[pivot]);
      swap(b[k], b[pivot]);
    }
    for (std::size_t q = k + 1; q < n; ++q) {
      const double f = a[q][k] / a[k][k];
      if (rule.zero_factor == ZeroFactor::kSkipped && f == 0.0) continue;
      for (std::size_t c = k + 1; c < n; ++c) a[q][c] -= f * a[k][c];
      b[q] -= b[k] * f;
    }
  }
  for (std::size_t i = n; i-- > 0;) {
    auto acc = b[i];
    for (std::size_t c = i + 1; c < n; ++c) acc -= b[c] * a[i][c];
    b[i] = acc / a[i][i];
  }
  return true;
}

}  // namespace vantorel::base
