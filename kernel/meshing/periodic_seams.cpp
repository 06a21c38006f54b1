/*
 * Keeps boundary polylines continuous in (u, v) on periodic surfaces. Single values go through
 * wrap_periodic_coordinate, which folds a first value into the range and carries later ones next
 * to their predecessor. Closed loops then part ways: a full turn is opened by cut_full_turn_loop,
 * while other loops that jump a seam are unwrapped by repair_seam_crossing, which weighs every
 * start by extent and evaluates the surface only for the one it keeps. Wherever a coordinate is
 * changed and the 3-D point must follow, reevaluate runs after the write.
 */
#include "kernel/meshing/periodic_seams.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>
#include <vector>

#include "kernel/meshing/tolerances.hpp"

namespace vantorel::kernel::meshing {
namespace {

// A turn of n equal steps, read without its closing vertex, spans 2π(1 − 1/n): four steps reach
// exactly 3π/2 and count, three reach only 4π/3 and do not.
constexpr double kFullTurnThreshold = 3.0 * std::numbers::pi / 2.0;  // 3π/2

// Moves only values that lie outside the range by less than the tolerance; one farther out comes
// back unchanged, so the result is not guaranteed to lie in the range.
std::optional<double> snap_to_range(double value, const std::optional<ParameterInterval>& range) {
  if (!range) return value;
  if (value < range->lo && range->lo - value < kParameterTolerance) return range->lo;
  if (value > range->hi && value - range->hi < kParameterTolerance) return range->hi;
  return value;
}

bool full_turn_in(const Polyline& p, int d) {
  return polyline_extent(p, d) + kParameterTolerance >= kFullTurnThreshold &&
         polyline_extent(p, 1 - d) <= kParameterTolerance;
}

// The extent in d of unwrap_candidate(p, k, d, …), none where it is none:
// the same wraps, without the copy and the re-evaluation, which the extent
// does not read. The seam repair weighs every start this way and evaluates
// only the one it keeps, instead of the surface at n points for each of n
// starts.
std::optional<double> candidate_extent(const Polyline& p, std::size_t k, int d,
                                       const PeriodicInfo& info) {
  // Must come before the subtraction below, since size() is unsigned and 0 − 1 would wrap to a
  // huge count.
  if (p.empty()) return std::nullopt;
  const std::size_t n = p.size() - 1;
  if (n == 0) return std::nullopt;
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  std::optional<double> previous;
  for (std::size_t i = 0; i < n; ++i) {
    // The index runs modulo n, not p.size(), so the closing duplicate is skipped. The call must
    // match the one in unwrap_candidate, or the start chosen by extent would not be the loop that
    // is built.
    const std::optional<double> w =
        wrap_periodic_coordinate(coordinate(p[(k + i) % n], d), previous, true, kPeriod, info.range);
    if (!w) return std::nullopt;
    previous = *w;
    if (std::isnan(*w)) continue;
    lo = std::min(lo, *w);
    hi = std::max(hi, *w);
  }
  return hi >= lo ? hi - lo : 0.0;
}

// candidate_extent(p, k, d, info) for every start k = 0 … n − 1 (n =
// p.size() − 1, at least 1). Each start's wraps depend only on the value
// before, so one chain of wraps run twice around the loop from point 0
// gives every start whose own first value (the range's snap, no
// predecessor) equals the chain's value at it bit for bit: its n values
// are the chain's window from there, whose least and largest come from a
// sliding window. The other starts, and every start of a loop with a
// coordinate that is not finite, are wrapped on their own.
std::vector<std::optional<double>> candidate_extents(const Polyline& p, int d, const PeriodicInfo& info) {
  const std::size_t n = p.size() - 1;
  std::vector<std::optional<double>> extents(n);
  const auto each_on_its_own = [&] {
    for (std::size_t k = 0; k < n; ++k) extents[k] = candidate_extent(p, k, d, info);
    return extents;
  };
  for (std::size_t i = 0; i < n; ++i)
    if (!std::isfinite(coordinate(p[i], d))) return each_on_its_own();
  // The last window starts at n − 1 and ends at 2n − 2, hence 2n − 1 entries: n = 4 needs 7, with
  // windows 0 … 3 to 3 … 6.
  std::vector<double> chain(2 * n - 1);
  std::optional<double> previous;
  for (std::size_t t = 0; t < chain.size(); ++t) {
    const std::optional<double> w =
        wrap_periodic_coordinate(coordinate(p[t % n], d), previous, true, kPeriod, info.range);
    if (!w || !std::isfinite(*w)) return each_on_its_own();
    chain[t] = *w;
    previous = *w;
  }
  // Indices of the window's candidates for its least (largest) value,
  // values ascending (descending) from the front.
  std::vector<std::size_t> lows(chain.size()), highs(chain.size());
  // Both arrays serve as queues between a front and a back index. Each t is pushed once, so
  // chain.size() slots suffice and the total work stays linear.
  std::size_t low_front = 0, low_back = 0, high_front = 0, high_back = 0;
  for (std::size_t t = 0; t < chain.size(); ++t) {
    while (low_back > low_front && chain[lows[low_back - 1]] >= chain[t]) --low_back;
    // Older entries that are no smaller have just been dropped: t outlives them in every later
    // window, so they can never again be the least.
    lows[low_back++] = t;
    while (high_back > high_front && chain[highs[high_back - 1]] <= chain[t]) --high_back;
    highs[high_back++] = t;
    if (t + 1 < n) continue;
    const std::size_t k = t + 1 - n;  // the window k … t
    while (lows[low_front] < k) ++low_front;
    while (highs[high_front] < k) ++high_front;
    const std::optional<double> first =
        wrap_periodic_coordinate(coordinate(p[k], d), std::nullopt, true, kPeriod, info.range);
    // An equal first value makes all later wraps equal too. With range 0 … 2π, the loop 6.1, 6.2,
    // 0.1, 0.2 gives the chain 6.1, 6.2, 6.383, 6.483, 6.1, …; starts 0 and 1 match it, but start
    // 2 begins at 0.1 rather than 6.383 and is wrapped separately. Comparing bits also tells 0.0
    // from −0.0.
    if (first && std::bit_cast<std::uint64_t>(*first) == std::bit_cast<std::uint64_t>(chain[k])) {
      extents[k] = chain[highs[high_front]] - chain[lows[low_front]];
    } else {
      extents[k] = candidate_extent(p, k, d, info);
    }
  }
  return extents;
}

}  // namespace

double polyline_extent(const Polyline& p, int d) {
  // The bounds start inverted, so hi >= lo fails below when no value was counted, and the extent
  // is 0.
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  for (const mesh::BoundaryPoint& x : p) {
    const double c = coordinate(x, d);
    if (std::isnan(c)) continue;
    lo = std::min(lo, c);
    hi = std::max(hi, c);
  }
  return hi >= lo ? hi - lo : 0.0;
}

// Compares parameters only: ends at 0 and 2π do not agree, even where their 3-D points coincide.
bool ends_agree(const Polyline& p) {
  if (p.empty()) return false;
  return std::abs(p.front().u - p.back().u) <= kParameterTolerance &&
         std::abs(p.front().v - p.back().v) <= kParameterTolerance;
}

double nearest_image(double x, double c, double period) {
  // std::round sends halves away from zero, so the neighbours must be compared to settle ties. For
  // x = −π, c = 0, period 2π it gives n = −1 and w = π; the image below, −π, is equally near and
  // wins through <=.
  const double n = std::round((x - c) / period);
  const double w = x - n * period;
  const double below = w - period, above = w + period;
  const double winner = std::abs(below - c) <= std::abs(w - c) ? below : w;
  return std::abs(winner - c) <= std::abs(above - c) ? winner : above;
}

std::optional<double> wrap_periodic_coordinate(double value, std::optional<double> previous,
                                               bool periodic, double period,
                                               std::optional<ParameterInterval> range) {
  if (!std::isfinite(value)) return std::nullopt;
  // In a periodic direction the range is ignored once there is a predecessor, so a run may leave
  // it: 0.05 after 6.2 becomes 6.333.
  if (previous) {
    if (periodic) {
      if (std::isfinite(*previous) && std::isfinite(period) && period > 0.0)
        return nearest_image(value, *previous, period);
      return value;
    }
    return snap_to_range(value, range);
  }
  if (!range) return value;
  if (!periodic) return snap_to_range(value, range);
  const double lo = range->lo, hi = range->hi;
  if (std::abs(hi - lo) <= kParameterTolerance) return lo;
  // For lo = 0 and period 2π, 6.4 gives floor(1.02) = 1 and folds to 0.117. The next two lines
  // correct results that fall outside the range.
  double w = value - std::floor((value - lo) / period) * period;
  if (w < lo) w += period;
  if (w > hi) w -= period;
  // In a range shorter than the period, a value in the gap ends at lo: with 0 … π, 4 drops to
  // −2.28 and is clamped to 0. The inner max keeps clamp's bounds ordered when hi < lo.
  return std::clamp(w, lo, std::max(lo, hi));
}

void unwrap_polyline_coordinate(Polyline& p, int d, double period) {
  for (std::size_t i = 1; i < p.size(); ++i) {
    // The predecessor has already been moved, so shifts carry on along the run. After a non-finite
    // vertex the next one keeps its value and becomes the new reference.
    const double c = coordinate(p[i - 1], d);
    double& x = coordinate(p[i], d);
    if (std::isfinite(x) && std::isfinite(c) && std::isfinite(period) && period > 0.0)
      x = nearest_image(x, c, period);
  }
}

template <TessellationSurface S>
std::optional<int> full_turn_direction(const Polyline& p, const S& surface) {
  if (p.size() < 2) return std::nullopt;
  // At most one direction can qualify, because the other coordinate must stay within the
  // tolerance.
  for (int d = 0; d < 2; ++d)
    if (periodic_by_kind(surface, d) && full_turn_in(p, d)) return d;
  return std::nullopt;
}

template <TessellationSurface S>
std::optional<int> full_turn_loop_direction(const Polyline& p, const S& surface) {
  if (p.size() < 4 || !ends_agree(p)) return std::nullopt;
  return full_turn_direction(p, surface);
}

template <TessellationSurface S>
std::optional<std::pair<double, Polyline>> unwrap_candidate(const Polyline& p, std::size_t k, int d,
                                                            const PeriodicInfo& info,
                                                            const S& surface) {
  if (p.empty()) return std::nullopt;
  const std::size_t n = p.size() - 1;
  if (n == 0) return std::nullopt;
  Polyline out;
  out.reserve(n);
  std::optional<double> previous;
  for (std::size_t i = 0; i < n; ++i) {
    mesh::BoundaryPoint x = p[(k + i) % n];
    const std::optional<double> w =
        wrap_periodic_coordinate(coordinate(x, d), previous, true, kPeriod, info.range);
    if (!w) return std::nullopt;
    coordinate(x, d) = *w;
    previous = *w;
    // Reads the (u, v) of x, so it has to follow the write of the wrapped coordinate.
    reevaluate(surface, x);
    out.push_back(x);
  }
  const double extent = polyline_extent(out, d);
  return std::pair{extent, std::move(out)};
}

template <TessellationSurface S>
Polyline repair_seam_crossing(Polyline p, const S& surface) {
  // Full turns are left alone here: unwrapped, they end a period away from their start and cannot
  // be closed by a copy of the first vertex.
  if (p.size() < 4 || !ends_agree(p) || full_turn_loop_direction(p, surface)) return p;
  // The pass for v works on the loop the pass for u may have replaced, which is why each repair
  // closes it again.
  for (int d = 0; d < 2; ++d) {
    const PeriodicInfo info = periodic_direction(surface, d);
    if (!info.periodic) continue;
    bool jumps = false;
    // Includes the closing edge. Neighbours more than half a period apart are nearer to each other
    // across the seam.
    for (std::size_t i = 0; i + 1 < p.size() && !jumps; ++i)
      jumps = std::abs(coordinate(p[i + 1], d) - coordinate(p[i], d)) > info.period / 2.0;
    if (!jumps && !(polyline_extent(p, d) > info.period + kParameterTolerance)) continue;
    // The least extent, the lowest start on ties.
    std::optional<std::pair<double, std::size_t>> best;
    const std::vector<std::optional<double>> extents = candidate_extents(p, d, info);
    for (std::size_t k = 0; k < extents.size(); ++k) {
      const std::optional<double>& extent = extents[k];
      // The strict < keeps the lowest start on ties.
      if (extent && (!best || *extent < best->first)) best = std::pair{*extent, k};
    }
    if (best && best->first <= info.period + kParameterTolerance) {
      std::optional<std::pair<double, Polyline>> kept = unwrap_candidate(p, best->second, d, info, surface);
      if (kept) {
        p = std::move(kept->second);
        p.push_back(p.front());
      }
    }
  }
  return p;
}

template <TessellationSurface S>
Polyline cut_full_turn_loop(Polyline p, int d, const S& surface) {
  const double period = kPeriod;
  if (p.empty()) return p;
  // Without the closing duplicate, a jump on the closing edge is not seen by the scan below and
  // leads to the branch without a jump.
  p.pop_back();
  const std::size_t n = p.size();
  std::optional<std::size_t> m;
  double largest = 0.0;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const double jump = std::abs(coordinate(p[i + 1], d) - coordinate(p[i], d));
    if (jump > period / 2.0 && (!m || jump >= largest)) {
      m = i;
      largest = jump;
    }
  }
  if (!m) {
    unwrap_polyline_coordinate(p, d, period);
    if (n == 0) return p;
    const double first = coordinate(p.front(), d), last = coordinate(p.back(), d);
    // Skipped when the run already spans the period. Otherwise the sign of last − first gives the
    // direction: 0 … 15π/8 is closed at 2π.
    if (period > std::abs(last - first) + kParameterTolerance) {
      mesh::BoundaryPoint closing = p.front();
      coordinate(closing, d) = last - first >= 0.0 ? first + period : first - period;
      reevaluate(surface, closing);
      p.push_back(closing);
    }
    return p;
  }
  const std::size_t j = *m;
  const double a = coordinate(p[j], d), b = coordinate(p[j + 1], d);
  const PeriodicInfo info = periodic_direction(surface, d);
  const double lo = info.range ? info.range->lo : 0.0;
  // r is the seam at or below the smaller side of the jump. For 5.5 → 0.2 with lo = 0, r = 0.
  double r = lo + period * std::floor((std::min(a, b) - lo) / period);
  // Two steps always suffice for finite values; the bound keeps non-finite
  // ones from looping.
  for (int step = 0; step < 4 && std::max(a, b) > r + period + kParameterTolerance; ++step)
    r += period;
  // A jump upward means the run itself descends, so it starts at the upper seam and ends at the
  // lower one. For 5.5 → 0.2 the run ascends, from s1 = 0 to s2 = 2π.
  const bool up = b > a;
  const double s1 = up ? r + period : r, s2 = up ? r : r + period;
  Polyline out;
  out.reserve(n + 2);
  // Each seam vertex copies its neighbour, so the other coordinate is kept.
  mesh::BoundaryPoint start = p[j + 1];
  coordinate(start, d) = s1;
  reevaluate(surface, start);
  out.push_back(start);
  // The vertices after the jump come first, then those up to it, all unchanged; with the two seam
  // vertices that makes n + 2.
  for (std::size_t i = j + 1; i < n; ++i) out.push_back(p[i]);
  for (std::size_t i = 0; i <= j; ++i) out.push_back(p[i]);
  mesh::BoundaryPoint end = p[j];
  coordinate(end, d) = s2;
  reevaluate(surface, end);
  out.push_back(end);
  return out;
}

// The template bodies live here, so each surface type needs an instance matching the extern
// declarations in the header; a new type has to be added in both places.
#define VANTOREL_PERIODIC_SEAMS_INSTANCES(S)                                        \
  template std::optional<int> full_turn_direction(const Polyline&, const S&);      \
  template std::optional<int> full_turn_loop_direction(const Polyline&, const S&); \
  template std::optional<std::pair<double, Polyline>> unwrap_candidate(            \
      const Polyline&, std::size_t, int, const PeriodicInfo&, const S&);           \
  template Polyline repair_seam_crossing(Polyline, const S&);                      \
  template Polyline cut_full_turn_loop(Polyline, int, const S&);
VANTOREL_PERIODIC_SEAMS_INSTANCES(ModelSurface)
VANTOREL_PERIODIC_SEAMS_INSTANCES(StepSurface)
#undef VANTOREL_PERIODIC_SEAMS_INSTANCES

}  // namespace vantorel::kernel::meshing
