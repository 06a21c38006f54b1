/*
 * Turns boundary polylines that are open in the (u, v) plane into loops, or readies two of them
 * for a join. A single polyline that makes a full turn is first led over a pole line, sought by
 * secant steps to either side; failing that, it is folded into a bounded domain and closed by way
 * of two domain corners. A pair becomes two opposite monotone runs over one turn, or is shifted or
 * folded towards a common range. Direction indices run through all of it: 0 is u, 1 is v, and 1 −
 * d is the other one.
 */
#include "kernel/meshing/seam_closing.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/total_order.hpp"
#include "kernel/meshing/surface_point_cache.hpp"
#include "kernel/meshing/tolerances.hpp"

namespace vantorel::kernel::meshing {
namespace {

// A length of zero along s means the 3-D point stands still while coordinate s moves, which is how
// a pole line is recognised below.
double derivative_length(const auto& surface, int s, double u, double v) {
  return core::magnitude(s == 0 ? surface_u_derivative(surface, u, v)
                                : surface_v_derivative(surface, u, v));
}

// The parameter pair with coordinate d = x and coordinate 1 − d = w.
Point2 pair_at(int d, double x, double w) { return d == 0 ? Point2(x, w) : Point2(w, x); }

Point2 uv_of(const mesh::BoundaryPoint& p) { return {p.u, p.v}; }

// `from` must not be `to` itself: the insertion may reallocate and invalidate the iterators it
// reads from.
void append(Polyline& to, const Polyline& from) { to.insert(to.end(), from.begin(), from.end()); }

}  // namespace

std::optional<double> polyline_direction_sign(const Polyline& p, int d) {
  if (p.empty()) return std::nullopt;
  return coordinate(p.front(), d) > coordinate(p.back(), d) ? -1.0 : 1.0;
}

void fold_into_range(Polyline& p, int d, double lo, double hi) {
  const double length = hi - lo;
  // The negated comparison also turns away a NaN length, so p stays unchanged for every range that
  // cannot be divided by.
  if (p.empty() || !(length > 0.0) || !std::isfinite(length)) return;
  // The lower of the two ends picks the shift, whichever way the run goes. Adding the tolerance
  // before the floor leaves an end just below lo where it is, and takes an end just below hi down
  // to just below lo.
  const double s =
      length * std::floor((std::min(coordinate(p.front(), d), coordinate(p.back(), d)) +
                           kParameterTolerance - lo) /
                          length);
  for (mesh::BoundaryPoint& x : p) coordinate(x, d) -= s;
  const double first = coordinate(p.front(), d);
  const std::size_t n = p.size();
  // Looks for the first vertex strictly on the other side of hi from the front. A vertex exactly
  // on hi makes the product 0 and does not count as a crossing.
  std::size_t i = 0;
  while (i < n && !((coordinate(p[i], d) - hi) * (first - hi) < 0.0)) ++i;
  if (i == n) return;
  // Vertex i opens the head and also ends the tail. The last vertex is left out unless it is
  // vertex i; in a full turn it repeats the front one length further on. With lo = 0 and hi = 10,
  // the run 4, 8, 12, 14 crosses at 12 and becomes 2 (the head, 12 − 10), then 4, 8, 12.
  Polyline head(p.begin() + static_cast<std::ptrdiff_t>(i),
                p.begin() + static_cast<std::ptrdiff_t>(i + 1 == n ? n : n - 1));
  Polyline tail(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(i + 1));
  // The part that starts beyond hi moves down: the head of a rising run, the tail of a falling
  // one. 14, 12, 8, 4 becomes 8, then 4, 2, −2.
  Polyline& shifted = coordinate(p[i], d) > first ? head : tail;
  for (mesh::BoundaryPoint& x : shifted) coordinate(x, d) -= length;
  p = std::move(head);
  append(p, tail);
}

template <TessellationSurface S>
std::optional<PoleLine> find_pole_line(int s_dir, double mean, double first_value,
                                       double base_length, double step, const S& surface) {
  const auto length_at = [&](double w) {
    const Point2 q = pair_at(s_dir, first_value, w);
    return derivative_length(surface, s_dir, q.x, q.y);
  };
  const double c = length_at(mean + step);
  if (!std::isfinite(c)) return std::nullopt;
  const double slope = (c - base_length) / step;
  // Negated so that a NaN slope is refused along with a flat one, before it is divided by.
  if (!(std::abs(slope) > kFlatSlope)) return std::nullopt;
  // The zero of the secant. Where the length equals |w|, a mean of 2 and a step of 1 give c = 3,
  // slope 1 and g = 2 − 2/1 = 0.
  const double g = mean - base_length / slope;
  const double l = length_at(g);
  if (!std::isfinite(l) || !std::isfinite(g)) return std::nullopt;
  // The secant only predicts a zero, exactly so for a linear length, so the length measured at g
  // decides. It must be small relative to the base length or below the absolute zero threshold.
  if (l <= std::max(base_length * kPoleShare, kZeroDerivative))
    return PoleLine{l, std::abs(g - mean), g};
  return std::nullopt;
}

template <TessellationSurface S>
std::optional<Polyline> close_single_polyline(Polyline a, const S& surface,
                                              mesh::SurfacePointCache& cache, double tolerance) {
  if (a.empty()) return std::nullopt;
  const auto segment = [&](Point2 from, Point2 to) {
    return divide_parameter_segment(surface, from, to, tolerance, cache);
  };
  if (const std::optional<int> full_turn = full_turn_direction(a, surface)) {
    const int s = *full_turn, o = 1 - s;
    double sum = 0.0;
    for (const mesh::BoundaryPoint& x : a) sum += coordinate(x, o);
    // The polyline need not lie at one constant value of the other coordinate; its average stands
    // in for it as the starting line of the search.
    const double mean = sum / static_cast<double>(a.size());
    const double first_s = coordinate(a.front(), s);
    const Point2 base = pair_at(s, first_s, mean);
    const double base_length = derivative_length(surface, s, base.x, base.y);
    std::optional<double> pole;
    if (std::isfinite(base_length)) {
      if (base_length <= kZeroDerivative) {
        // The mean line is already degenerate, so it serves as the pole line without a secant
        // step.
        pole = mean;
      } else {
        const std::optional<ParameterInterval> range = surface_domain(surface)[o];
        // The step is the domain's span across the turn, or 1 where that direction is unbounded or
        // its span is negligible.
        double b = 1.0;
        if (range) {
          const double span = std::abs(range->hi - range->lo);
          if (std::isfinite(span) && span > kParameterTolerance) b = span;
        }
        // Both sides are tried because a length has no sign, and a step across the pole misleads
        // the secant. With the pole at 0, mean 0.5 and b = 1, the step down reads 0.5 again and
        // finds no slope, while the step up reads 1.5 and lands on 0.
        const std::optional<PoleLine> below = find_pole_line(s, mean, first_s, base_length, -b, surface);
        const std::optional<PoleLine> above = find_pole_line(s, mean, first_s, base_length, b, surface);
        if (below && above) {
          // The smaller residual wins, then the shorter distance; a complete tie goes to the step
          // below.
          const bool take_above =
              base::total_order_less(above->residual, below->residual) ||
              (above->residual == below->residual &&
               base::total_order_less(above->distance, below->distance));
          pole = take_above ? above->value : below->value;
        } else if (below) {
          pole = below->value;
        } else if (above) {
          pole = above->value;
        }
      }
    }
    if (pole) {
      const double last_s = coordinate(a.back(), s);
      // From the last vertex to the pole line, back along it against the turn, then to the first
      // vertex: the way back cancels the turn, so the loop closes in (u, v) as well.
      const Point2 p1 = pair_at(s, last_s, *pole), p2 = pair_at(s, first_s, *pole);
      Polyline loop = std::move(a);
      // Both ends are copied before the first append, which gives the loop a new back and may move
      // its storage.
      const Point2 first = uv_of(loop.front()), last = uv_of(loop.back());
      append(loop, segment(last, p1));
      append(loop, segment(p1, p2));
      append(loop, segment(p2, first));
      return loop;
    }
  }
  const SurfaceDomain domain = surface_domain(surface);
  if (!domain.bounded()) return std::nullopt;
  const ParameterInterval u = *domain.u, v = *domain.v;
  const mesh::BoundaryPoint first = a.front(), last = a.back();
  Point2 c1, c2;
  // Each case picks the two corners to the left of the run, so the loop goes counter-clockwise. In
  // a unit domain, (0.2, 0.5) to (0.8, 0.5) continues to (1, 1), (0, 1) and back. u is compared
  // first, so a diagonal run counts as a run in u.
  if (first.u < last.u - kParameterTolerance) {
    fold_into_range(a, 0, u.lo, u.hi);
    c1 = {u.hi, v.hi};
    c2 = {u.lo, v.hi};
  } else if (last.u < first.u - kParameterTolerance) {
    fold_into_range(a, 0, u.lo, u.hi);
    c1 = {u.lo, v.lo};
    c2 = {u.hi, v.lo};
  } else if (first.v < last.v - kParameterTolerance) {
    fold_into_range(a, 1, v.lo, v.hi);
    c1 = {u.lo, v.hi};
    c2 = {u.lo, v.lo};
  } else if (last.v < first.v - kParameterTolerance) {
    fold_into_range(a, 1, v.lo, v.hi);
    c1 = {u.hi, v.lo};
    c2 = {u.hi, v.hi};
  } else {
    return std::nullopt;
  }
  // The ends are read again from a, since folding may have shifted or rotated it after `first` and
  // `last` were copied.
  Polyline loop = segment(uv_of(a.back()), c1);
  append(loop, segment(c1, c2));
  append(loop, segment(c2, uv_of(a.front())));
  append(loop, a);
  return loop;
}

template <TessellationSurface S>
bool straighten_full_turn_polyline(Polyline& a, int d, double period, double start, double sign,
                                   const S& surface) {
  if (a.size() < 2) return false;
  // `sign` has to be exactly 1 or −1: it is compared for equality here and scales the period
  // below.
  if (polyline_direction_sign(a, d) != sign) std::reverse(a.begin(), a.end());
  const mesh::BoundaryPoint f = a.front();
  // The last vertex of a full turn repeats the first, so it is dropped before wrapping.
  Polyline work(a.begin(), a.end() - 1);
  for (mesh::BoundaryPoint& x : work) {
    double& c = coordinate(x, d);
    if (sign >= 0.0) {
      // fmod keeps the sign of its dividend, hence the correction. With start 5 and period 10, c =
      // 3 gives −2, then 8, and lands on 13, inside [start, start + period).
      double r = std::fmod(c - start, period);
      if (r < 0.0) r += std::abs(period);
      c = start + r;
    } else {
      double r = std::fmod(start - c, period);
      if (r < 0.0) r += std::abs(period);
      c = start - r;
    }
  }
  std::stable_sort(work.begin(), work.end(),
                   [&](const mesh::BoundaryPoint& x, const mesh::BoundaryPoint& y) {
                     return sign >= 0.0 ? base::total_order_less(coordinate(x, d), coordinate(y, d))
                                        : base::total_order_less(coordinate(y, d), coordinate(x, d));
                   });
  const double end = start + sign * period;
  Polyline out;
  out.reserve(work.size() + 2);
  // Both ends are made from the front vertex, set exactly to start and end and evaluated anew;
  // vertices within the tolerance of either are skipped, so that each seam holds a single vertex.
  mesh::BoundaryPoint head = f;
  coordinate(head, d) = start;
  reevaluate(surface, head);
  out.push_back(head);
  for (const mesh::BoundaryPoint& x : work) {
    const double c = coordinate(x, d);
    if (std::abs(c - start) > kParameterTolerance && std::abs(c - end) > kParameterTolerance)
      out.push_back(x);
  }
  mesh::BoundaryPoint tail = f;
  coordinate(tail, d) = end;
  reevaluate(surface, tail);
  out.push_back(tail);
  a = std::move(out);
  return true;
}

void align_polyline_period(const Polyline& a, Polyline& b, int d) {
  if (b.empty()) return;
  int best_k = 0;
  double best = std::numeric_limits<double>::infinity();
  bool have = false;
  for (int k = -4; k <= 4; ++k) {
    const double shift = kPeriod * k;
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    const auto take = [&](double c) {
      if (std::isnan(c)) return;
      lo = std::min(lo, c);
      hi = std::max(hi, c);
    };
    for (const mesh::BoundaryPoint& x : a) take(coordinate(x, d));
    for (const mesh::BoundaryPoint& x : b) take(coordinate(x, d) + shift);
    // Measures the joint extent of A and shifted B; the smallest one wins. NaN coordinates are
    // ignored, and with none left the extent is 0.
    const double extent = hi >= lo ? hi - lo : 0.0;
    // The strict comparison keeps the lowest k on a tie, as when several shifts fit B inside A's
    // extent.
    if (!have || base::total_order_less(extent, best)) {
      best = extent;
      best_k = k;
      have = true;
    }
  }
  const double shift = kPeriod * best_k;
  for (mesh::BoundaryPoint& x : b) coordinate(x, d) += shift;
}

template <TessellationSurface S>
void prepare_polyline_pair(Polyline& a, Polyline& b, const S& surface) {
  const std::optional<int> da = full_turn_direction(a, surface);
  const std::optional<int> db = full_turn_direction(b, surface);
  if (da && db && *da == *db) {
    const int d = *da;
    const double sign = polyline_direction_sign(a, d).value_or(1.0);
    straighten_full_turn_polyline(a, d, kPeriod, coordinate(a.front(), d), sign, surface);
    // A has to be straightened first: B starts at the coordinate where A now ends and runs the
    // opposite way, back to A's start.
    straighten_full_turn_polyline(b, d, kPeriod, coordinate(a.back(), d), -sign, surface);
    return;
  }
  if (a.empty() || b.empty()) return;
  int d = 0;
  // u is the joining direction unless either polyline has matching ends in u. Then v is used,
  // provided both polylines advance in it; otherwise the pair stays as it is.
  if (std::abs(a.front().u - a.back().u) <= kParameterTolerance ||
      std::abs(b.front().u - b.back().u) <= kParameterTolerance) {
    if (!(std::abs(a.front().v - a.back().v) > kParameterTolerance &&
          std::abs(b.front().v - b.back().v) > kParameterTolerance))
      return;
    d = 1;
  }
  const PeriodicInfo info = periodic_direction(surface, d);
  // On a periodic direction only B moves, relative to A; on a plain range each polyline is folded
  // by itself.
  if (info.periodic) {
    align_polyline_period(a, b, d);
  } else if (info.range) {
    fold_into_range(a, d, info.range->lo, info.range->hi);
    fold_into_range(b, d, info.range->lo, info.range->hi);
  }
}

// The template bodies live in this source, so another surface type needs a line here and one in
// the header's extern list, or its callers will not link.
#define VANTOREL_SEAM_CLOSING_INSTANCES(S)                                                    \
  template std::optional<PoleLine> find_pole_line(int, double, double, double, double,        \
                                                  const S&);                                  \
  template std::optional<Polyline> close_single_polyline(Polyline, const S&,                  \
                                                         mesh::SurfacePointCache&, double);   \
  template bool straighten_full_turn_polyline(Polyline&, int, double, double, double,         \
                                              const S&);                                      \
  template void prepare_polyline_pair(Polyline&, Polyline&, const S&);
VANTOREL_SEAM_CLOSING_INSTANCES(ModelSurface)
VANTOREL_SEAM_CLOSING_INSTANCES(StepSurface)
#undef VANTOREL_SEAM_CLOSING_INSTANCES

}  // namespace vantorel::kernel::meshing
