// Offset sampling and fitting.
//
// Notation: t₀ … tₙ₋₁ the samples of one direction; a segment runs from t₀ or
// a break sample to the next break sample or tₙ₋₁, both included. The cubic
// knot vector holds four end knots at each end, the three-sample averages
// inside each segment and a triple knot at each break, so the fitted curves
// are C⁰ at breaks and C² elsewhere. A is the collocation matrix,
// A[i][k] = N_k(t_i); its factors are stored in place: below the diagonal
// the unit lower factors, on and above it the upper factors, rows in the
// order the pivoting left them (permutation[i] the original row at i).
#include "kernel/adapter/edits/offset_fitting.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/adapter/edits/offset_impl.hpp"
#include "kernel/adapter/edits/tolerances.hpp"
#include "kernel/cancel/cancel.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Point3;
using core::Vector3;
using geometry::KnotVec;
using offset_detail::defined_normal;

// Interpolates a grid of exact offset points by a bicubic spline, measures how far it strays
// between the samples and picks where to sample more densely. A sample list with break flags for
// each direction drives it all: the knots, the collocation matrix and the cells checked derive
// from it. Each direction's matrix is factorized once, and its factors then serve every row or
// column of the grid. The deviation passes share one mutable context that gathers the largest
// error. The flags index the intervals of the current lists, so they must be applied before those
// lists change.
constexpr std::size_t kMaxSamples = 257;
constexpr const char* kSingularText = "offset fit: singular interpolation matrix";

// The indices where segments end: the breaks and the last sample.
std::vector<std::size_t> segment_ends(const SampleList& samples) {
  // Starting at 1 and stopping before n - 1 ignores a break flag on either end sample. The last
  // sample is added unconditionally, so a non-empty list has at least one segment.
  std::vector<std::size_t> ends;
  const std::size_t n = samples.parameters.size();
  for (std::size_t i = 1; i + 1 < n; ++i)
    if (samples.breaks[i]) ends.push_back(i);
  if (n > 0) ends.push_back(n - 1);
  return ends;
}

// Gives n + 4 knots for n samples when each segment has at least four, which a square cubic system
// needs. A segment of m samples adds m - 4 averages. Nine samples without a break give 4 + 5 + 4 =
// 13 knots; with a break in the middle, two segments of five give 4 + 1 + 3 + 1 + 4 = 13. The list
// must not be empty.
std::vector<double> cubic_knots(const SampleList& samples) {
  const std::vector<double>& t = samples.parameters;
  std::vector<double> knots(4, t.front());
  std::size_t first = 0;
  for (const std::size_t last : segment_ends(samples)) {
    const std::size_t m = last - first + 1;
    // Only samples strictly inside the segment are averaged. The bound is written as a sum because
    // m - 4 would wrap around for a segment shorter than four.
    for (std::size_t j = first + 1; j + 4 <= first + m; ++j)
      knots.push_back((t[j] + t[j + 1] + t[j + 2]) / 3.0);
    // The final segment adds no triple knot here, since its end takes the four closing knots
    // below.
    if (last + 1 < t.size()) knots.insert(knots.end(), 3, t[last]);
    first = last;
  }
  knots.insert(knots.end(), 4, t.back());
  std::stable_sort(knots.begin(), knots.end());
  return knots;
}

// Partial pivoting column by column; the later row wins a tie (the rule of
// base::PivotTie::kLastOfLargest). Not base::solve_with_partial_pivoting:
// the factors stay in place, with the row order, for the many right sides
// one collocation matrix is solved for.
bool factorize(std::vector<double>& a, std::vector<std::size_t>& permutation, std::size_t n) {
  for (std::size_t k = 0; k < n; ++k) {
    std::size_t pivot = k;
    for (std::size_t r = k + 1; r < n; ++r)
      if (std::abs(a[r * n + k]) >= std::abs(a[pivot * n + k])) pivot = r;
    // The negated comparison also rejects a NaN pivot, which a plain less-than test would let
    // through.
    if (!(std::abs(a[pivot * n + k]) >= kBasisPivotFloor)) return false;
    if (pivot != k) {
      // Whole rows are swapped, including the factors already stored left of column k, so that
      // each factor stays with its row and with the matching permutation entry.
      std::swap_ranges(a.begin() + static_cast<std::ptrdiff_t>(k * n),
                       a.begin() + static_cast<std::ptrdiff_t>((k + 1) * n),
                       a.begin() + static_cast<std::ptrdiff_t>(pivot * n));
      std::swap(permutation[k], permutation[pivot]);
    }
    const double p = a[k * n + k];
    for (std::size_t r = k + 1; r < n; ++r) {
      const double factor = a[r * n + k] / p;
      // A zero factor changes nothing in the row, so the update is skipped; cubic collocation rows
      // are mostly zero. The stored value is set to plain zero, which the forward substitution
      // skips in turn.
      if (factor == 0.0) {
        a[r * n + k] = 0.0;
        continue;
      }
      a[r * n + k] = factor;
      for (std::size_t c = k + 1; c < n; ++c) a[r * n + c] -= factor * a[k * n + c];
    }
  }
  return true;
}

double midpoint(const std::vector<double>& t, std::size_t i) { return (t[i] + t[i + 1]) * 0.5; }

// Whether a crease lies within `step` of the sample cell holding x.
bool next_to_crease(const std::vector<double>& samples, std::span<const double> creases, double x,
                    double step) {
  if (creases.empty() || samples.size() < 2) return false;
  std::size_t c = static_cast<std::size_t>(
      std::count_if(samples.begin(), samples.end(), [&](double s) { return s <= x; }));
  // Clamping keeps both c - 1 and c valid: an x before the first sample takes the first cell, and
  // an x at or past the last sample takes the last cell. With samples every 0.125, x = 0.4 counts
  // four samples and gives the cell from 0.375 to 0.5.
  c = std::clamp<std::size_t>(c, 1, samples.size() - 1);
  for (const double crease : creases) {
    if (std::abs(crease - samples[c - 1]) <= step || std::abs(crease - samples[c]) <= step ||
        std::abs(crease - x) <= step)
      return true;
  }
  return false;
}

}  // namespace

std::vector<double> low_continuity_knots(const KnotVec& knots, std::size_t degree) {
  const auto [values, multiplicities] = knots.to_values_and_multiplicities();
  std::vector<double> kept;
  // The first and last distinct values are the ends and are skipped. Adding 1 on the left avoids
  // subtracting from an unsigned degree; for degree 3 a multiplicity of 2 is enough.
  for (std::size_t i = 1; i + 1 < values.size(); ++i)
    if (multiplicities[i] + 1 >= degree) kept.push_back(values[i]);
  return kept;
}

std::vector<double> crease_knots(const geometry::Surface& surface, std::span<const double> knots,
                                 ParameterDirection direction,
                                 std::pair<double, double> other_range, double du, double dv) {
  const auto [lo, hi] = other_range;
  std::vector<double> creases;
  for (const double t : knots) {
    for (int k = 0; k <= 8; ++k) {
      const double w = lo + k * (hi - lo) * 0.125;
      std::optional<Vector3> a, b;
      if (direction == ParameterDirection::U) {
        a = defined_normal(surface, t - du, w);
        b = defined_normal(surface, t + du, w);
      } else {
        a = defined_normal(surface, w, t - dv);
        b = defined_normal(surface, w, t + dv);
      }
      // A position with an undefined normal on either side gives no evidence, so a knot where that
      // holds at all nine positions is not reported as a crease. One turned position suffices, and
      // the break keeps the knot from being added twice.
      if (a && b && core::dot(*a, *b) < kCreaseCosine) {
        creases.push_back(t);
        break;
      }
    }
  }
  return creases;
}

SampleList initial_offset_samples(double a, double b, std::span<const double> knots) {
  const double e = (b - a) * kParameterTolerance;
  std::vector<double> ends{a};
  // Each knot is compared with the last one accepted, so the knots must come in increasing order.
  for (const double k : knots)
    if (a + e < k && k < b - e && k > ends.back() + e) ends.push_back(k);
  ends.push_back(b);
  const std::size_t m = ends.size() - 1;
  // One segment gets 8 pieces; two get 8 / 2 = 4, and three would get 2 but are raised to 4. At
  // least five samples per segment leave cubic_knots one or more averages in each.
  const std::size_t c = std::max<std::size_t>(m <= 8 ? 8 / m : 0, 4);
  SampleList samples;
  samples.parameters.push_back(a);
  samples.breaks.push_back(false);
  for (std::size_t s = 0; s < m; ++s) {
    const double f = ends[s], g = ends[s + 1];
    // Counting from 1 leaves out the segment's start, which the previous segment or the initial
    // push has already added.
    for (std::size_t q = 1; q <= c; ++q) {
      samples.parameters.push_back(static_cast<double>(q) * (g - f) / static_cast<double>(c) + f);
      samples.breaks.push_back(q == c && s + 1 < m);
    }
  }
  return samples;
}

base::Result<InterpolationBasis, std::string> cubic_interpolation_basis(const SampleList& samples) {
  // This check must come first, because cubic_knots reads the front and back of the list.
  if (samples.parameters.empty()) return base::Err(std::string(kSingularText));
  return spline_interpolation_basis(KnotVec::from_vec(cubic_knots(samples)), 3, samples.parameters);
}

base::Result<InterpolationBasis, std::string> spline_interpolation_basis(
    KnotVec knots, std::size_t degree, std::span<const double> samples) {
  const std::size_t n = samples.size();
  if (n == 0) return base::Err(std::string(kSingularText));
  InterpolationBasis basis;
  basis.knots = std::move(knots);
  basis.n = n;
  basis.lu.assign(n * n, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    auto row = basis.knots.try_basis_functions(degree, 0, samples[i]);
    if (!row.has_value()) return base::Err("offset fit: " + to_string(row.error()));
    const std::vector<double> dense = row.value().into_dense();
    // A knot count that does not give one function per sample leaves no
    // square system to solve.
    if (dense.size() != n) return base::Err(std::string(kSingularText));
    std::copy(dense.begin(), dense.end(), basis.lu.begin() + static_cast<std::ptrdiff_t>(i * n));
  }
  basis.permutation.resize(n);
  // Factorization only swaps entries, so the order has to start as the identity to name original
  // rows afterwards.
  std::iota(basis.permutation.begin(), basis.permutation.end(), std::size_t{0});
  if (!factorize(basis.lu, basis.permutation, n)) return base::Err(std::string(kSingularText));
  return basis;
}

std::vector<Point3> solve_interpolation(const InterpolationBasis& basis,
                                        std::span<const Point3> points) {
  const std::size_t n = basis.n;
  const std::vector<double>& a = basis.lu;
  std::vector<Vector3> y(n);
  // The right sides must follow the row swaps made during factorization. `points` needs at least n
  // entries, in sample order.
  for (std::size_t i = 0; i < n; ++i) y[i] = points[basis.permutation[i]].to_vec();
  // Forward substitution needs no division, as the lower factor's diagonal is an implied 1.
  for (std::size_t i = 1; i < n; ++i)
    for (std::size_t k = 0; k < i; ++k)
      if (a[i * n + k] != 0.0) y[i] -= y[k] * a[i * n + k];
  std::vector<Point3> x(n);
  // Back substitution runs from the last row up, since each unknown needs those after it. The
  // decrement inside the test lets the unsigned index stop after row 0. The divisor passed the
  // pivot floor when the basis was built.
  for (std::size_t i = n; i-- > 0;) {
    Vector3 sum = y[i];
    for (std::size_t k = i + 1; k < n; ++k) sum -= x[k].to_vec() * a[i * n + k];
    x[i] = Point3::from_vec(sum / a[i * n + i]);
  }
  return x;
}

base::Result<geometry::BsplineSurface<Point3>, std::string> fit_offset_surface(
    const SampleList& u, const SampleList& v, const std::vector<std::vector<Point3>>& grid) {
  auto u_basis = cubic_interpolation_basis(u);
  if (!u_basis.has_value()) return base::Err(std::move(u_basis.error()));
  auto v_basis = cubic_interpolation_basis(v);
  if (!v_basis.has_value()) return base::Err(std::move(v_basis.error()));
  const std::size_t nu = u_basis.value().n, nv = v_basis.value().n;
  std::vector<std::vector<Point3>> middle(nu, std::vector<Point3>(nv));
  std::vector<Point3> column(nu);
  for (std::size_t j = 0; j < nv; ++j) {
    // The grid must cover every u and v sample; `at` throws on a smaller one instead of reading
    // past its end.
    for (std::size_t i = 0; i < nu; ++i) column[i] = grid.at(i).at(j);
    const std::vector<Point3> solved = solve_interpolation(u_basis.value(), column);
    for (std::size_t i = 0; i < nu; ++i) middle[i][j] = solved[i];
  }
  std::vector<std::vector<Point3>> rows;
  rows.reserve(nu);
  for (std::size_t i = 0; i < nu; ++i)
    rows.push_back(solve_interpolation(v_basis.value(), middle[i]));
  auto surface = geometry::BsplineSurface<Point3>::try_new(
      std::move(u_basis.value().knots), std::move(v_basis.value().knots), std::move(rows));
  if (!surface.has_value()) return base::Err(to_string(surface.error()));
  return std::move(surface.value());
}

double offset_deviation(DeviationContext& context, double u, double v) {
  const std::optional<Vector3> n = defined_normal(context.base, u, v);
  // Returning early leaves the maximum and its point untouched, so such positions never count
  // against the fit.
  if (!n) return 0.0;
  const Point3 exact = context.base.evaluate(u, v) - *n * (context.sign * context.distance);
  const Vector3 error = context.fit.evaluate(u, v) - exact;
  const bool crease = next_to_crease(context.u.parameters, context.u_creases, u, context.du) ||
                      next_to_crease(context.v.parameters, context.v_creases, v, context.dv);
  // A crease in either direction is enough to drop the tangential part. A fit shifted by 0.01
  // within a flat sheet thus shows 0 beside a crease and 0.01 elsewhere.
  const double deviation = crease ? std::abs(core::dot(error, *n)) : core::magnitude(error);
  if (deviation > context.max_deviation) {
    context.max_deviation = deviation;
    context.worst = exact;
  }
  return deviation;
}

IntervalFlags deviation_interval_flags(DeviationContext& context, double fit_tolerance) {
  const std::vector<double>& us = context.u.parameters;
  const std::vector<double>& vs = context.v.parameters;
  // An empty list is handled apart because size() - 1 would wrap around.
  const std::size_t nu = us.empty() ? 0 : us.size() - 1, nv = vs.empty() ? 0 : vs.size() - 1;
  IntervalFlags flags{std::vector<bool>(nu, false), std::vector<bool>(nv, false)};
  for (std::size_t i = 0; i < nu; ++i) {
    cancel_checkpoint();
    double largest = 0.0;
    for (const double v : vs) {
      const double d = offset_deviation(context, midpoint(us, i), v);
      if (d > largest) largest = d;
    }
    // Half the tolerance makes this stricter than the acceptance limit: with a tolerance of 0.001,
    // an error of 0.0006 already flags the interval.
    flags.u[i] = largest > 0.5 * fit_tolerance;
  }
  for (std::size_t j = 0; j < nv; ++j) {
    cancel_checkpoint();
    double largest = 0.0;
    for (const double u : us) {
      const double d = offset_deviation(context, u, midpoint(vs, j));
      if (d > largest) largest = d;
    }
    flags.v[j] = largest > 0.5 * fit_tolerance;
  }
  for (std::size_t i = 0; i < nu; ++i) {
    cancel_checkpoint();
    for (std::size_t j = 0; j < nv; ++j) {
      // The deviation is computed before the flags are looked at, because the call also updates
      // the running maximum that decides acceptance. Skipping flagged cells could hide the largest
      // error.
      const double d = offset_deviation(context, midpoint(us, i), midpoint(vs, j));
      // Flags set earlier in this same pass count too, so one bad cell spares the later cells in
      // its row and column from adding more intervals.
      if (d > fit_tolerance && !flags.u[i] && !flags.v[j]) {
        flags.u[i] = true;
        flags.v[j] = true;
      }
    }
  }
  return flags;
}

bool refine_samples(SampleList& samples, const std::vector<bool>& flagged) {
  std::vector<std::size_t> intervals;
  for (std::size_t i = 0; i < flagged.size() && i + 1 < samples.parameters.size(); ++i)
    if (flagged[i]) intervals.push_back(i);
  if (intervals.empty()) return false;
  const std::size_t count = samples.parameters.size();
  if (count >= kMaxSamples) return false;
  const std::size_t budget = kMaxSamples - count;
  const std::vector<double>& t = samples.parameters;
  if (intervals.size() > budget) {
    // Among equally wide intervals the stable sort prefers the lower index. With 200 samples and
    // 80 flagged intervals, the budget is 257 - 200 = 57, so the 57 widest remain.
    std::stable_sort(intervals.begin(), intervals.end(), [&](std::size_t a, std::size_t b) {
      return t[a + 1] - t[a] > t[b + 1] - t[b];
    });
    intervals.resize(budget);
    // Index order is restored because the merge below walks the samples once with a single cursor
    // and would miss intervals listed out of order.
    std::sort(intervals.begin(), intervals.end());
  }
  SampleList refined;
  std::size_t next = 0;
  for (std::size_t i = 0; i < count; ++i) {
    refined.parameters.push_back(t[i]);
    refined.breaks.push_back(samples.breaks[i]);
    if (next < intervals.size() && intervals[next] == i) {
      refined.parameters.push_back(midpoint(t, i));
      // A midpoint is never a break, so refining adds samples to a segment without creating a new
      // place where the fit may bend.
      refined.breaks.push_back(false);
      ++next;
    }
  }
  // `t` refers to the old list, so the replacement happens only after the last read.
  samples = std::move(refined);
  return true;
}

}  // namespace vantorel::kernel::adapter
