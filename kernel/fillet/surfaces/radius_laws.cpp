/*
 * Turns a caller's function or a table of edge radii into a radius function over the rail
 * position. Edge lengths become running end positions in per_edge_breakpoints, and per_edge_radius
 * looks t up among such positions by a halving search. The returned closures own the law or
 * vectors given to them.
 */
#include "kernel/fillet/surfaces/radius_laws.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kernel/fillet/geometry/tolerances.hpp"

namespace vantorel::kernel::fillet {

namespace {

// The number of breakpoints strictly below t, by halving; NaN counts none.
std::size_t breakpoints_below(const std::vector<double>& breakpoints, double t) {
  if (breakpoints.empty()) return 0;
  std::size_t base = 0;
  std::size_t size = breakpoints.size();
  while (size > 1) {
    const std::size_t half = size / 2;
    // Needs ascending breakpoints; the answer stays within base and base + size. For {0.25, 0.5,
    // 1} and t = 0.3, base stays 0 and the last comparison gives 1.
    if (t > breakpoints[base + half]) base += half;
    size -= half;
  }
  return base + (t > breakpoints[base] ? 1 : 0);
}

}  // namespace

RadiusFunction forward_radius_law(RadiusFunction law) {
  return [law = std::move(law)](double t) { return law(t); };
}

std::vector<double> per_edge_breakpoints(const std::vector<double>& lengths) {
  double total = 0.0;
  for (const double length : lengths) total += length;
  // Negated so that a NaN total also takes the equal shares.
  const bool equal_shares = !(total > kZeroChainLength);
  const double n = static_cast<double>(lengths.size());
  std::vector<double> breakpoints;
  breakpoints.reserve(lengths.size());
  double sum = 0.0;
  for (const double length : lengths) {
    sum += equal_shares ? 1.0 / n : length / total;
    breakpoints.push_back(sum);
  }
  return breakpoints;
}

RadiusFunction per_edge_radius(std::vector<double> breakpoints, std::vector<double> radii) {
  return [breakpoints = std::move(breakpoints), radii = std::move(radii)](double t) {
    if (radii.empty()) return std::numeric_limits<double>::quiet_NaN();
    // std::clamp would keep a NaN too; spelled out so that it visibly does.
    const double clamped = std::isnan(t) ? t : std::min(1.0, std::max(0.0, t));
    const std::size_t k = breakpoints_below(breakpoints, clamped);
    // The cap also covers a last breakpoint that rounding left just below 1.
    return radii[std::min(k, radii.size() - 1)];
  };
}

}  // namespace vantorel::kernel::fillet
