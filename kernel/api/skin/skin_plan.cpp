/*
 * Validates a skin plan before it is used and provides the cubic spline arithmetic for values
 * along the sections. The check returns the first broken rule as text, while the spline functions
 * panic on malformed input. interpolate_section_values solves for second derivatives and turns
 * them into slopes; together with the original points these fill a SectionSpline, which
 * evaluate_section_spline reads back as a value and a derivative.
 */
#include "kernel/api/skin/skin_plan.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "base/panic.hpp"

namespace vantorel::kernel::api::skin {

namespace {

// Records just the number of segments in each loop, so stations whose segments differ in kind,
// such as a line against an arc, still match.
std::vector<std::size_t> loop_structure(const SkinStation& station) {
  std::vector<std::size_t> counts;
  counts.reserve(station.loops.size());
  for (const Loop& loop : station.loops) counts.push_back(loop.size());
  return counts;
}

std::string list_text(const std::vector<std::size_t>& counts) {
  std::string text = "[";
  for (std::size_t i = 0; i < counts.size(); ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(counts[i]);
  }
  return text + "]";
}

}  // namespace

base::Result<void, std::string> check_skin_plan(const SkinPlan& plan) {
  const std::size_t n = plan.stations.size();
  // Has to come first: the later checks index breaks and params by station and call front() and
  // back(), which need equal, non-empty lists.
  if (n < 2 || plan.breaks.size() != n || plan.params.size() != n)
    return base::Err(std::string("a skin needs at least two sections"));
  const std::vector<std::size_t> first = loop_structure(plan.stations[0]);
  for (std::size_t i = 0; i < n; ++i) {
    const std::vector<std::size_t> here = loop_structure(plan.stations[i]);
    if (here != first)
      return base::Err("section " + std::to_string(i) + " has a different loop structure (" +
                       list_text(here) + " vs " + list_text(first) + ")");
  }
  if (!plan.breaks.front() || !plan.breaks.back())
    return base::Err(std::string("skin sections must break at both ends"));
  for (std::size_t i = 0; i < n; ++i)
    if (plan.stations[i].along_arc && (i == 0 || !plan.breaks[i]))
      return base::Err("section " + std::to_string(i) +
                       " ends a stretch along an arc but does not break the skin");
  for (std::size_t i = 0; i + 1 < n; ++i)
    if (!(plan.params[i + 1] > plan.params[i]))
      return base::Err(std::string("consecutive sections coincide"));
  return {};
}

std::pair<std::vector<double>, std::vector<double>> interpolate_section_values(
    const std::vector<double>& xs, const std::vector<double>& ys, std::optional<double> a,
    std::optional<double> b) {
  const std::size_t n = xs.size();
  if (n < 2 || ys.size() != n) base::panic("assertion failed: n >= 2 && y.len() == n");
  // h holds the interval widths and s the chord slopes. The abscissae must be distinct, since
  // every width is a divisor.
  std::vector<double> h(n - 1), s(n - 1);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    h[i] = xs[i + 1] - xs[i];
    s[i] = (ys[i + 1] - ys[i]) / h[i];
  }
  // Tridiagonal rows lower[i]·M[i−1] + diag[i]·M[i] + upper[i]·M[i+1] = rhs[i].
  std::vector<double> lower(n, 0.0), diag(n, 1.0), upper(n, 0.0), rhs(n, 0.0);
  if (a) {
    diag[0] = 2.0 * h[0];
    upper[0] = h[0];
    rhs[0] = 6.0 * (s[0] - *a);
  }
  for (std::size_t i = 1; i + 1 < n; ++i) {
    lower[i] = h[i - 1];
    diag[i] = 2.0 * (h[i - 1] + h[i]);
    upper[i] = h[i];
    rhs[i] = 6.0 * (s[i] - s[i - 1]);
  }
  if (b) {
    lower[n - 1] = h[n - 2];
    diag[n - 1] = 2.0 * h[n - 2];
    rhs[n - 1] = 6.0 * (*b - s[n - 2]);
  }
  // Thomas algorithm: forward elimination, then back substitution.
  for (std::size_t i = 1; i < n; ++i) {
    // No pivoting is needed: with ascending abscissae each diagonal outweighs its neighbours, as
    // 2·(h[i−1] + h[i]) against h[i−1] + h[i].
    const double w = lower[i] / diag[i - 1];
    diag[i] -= w * upper[i - 1];
    rhs[i] -= w * rhs[i - 1];
  }
  std::vector<double> m(n);
  m[n - 1] = rhs[n - 1] / diag[n - 1];
  for (std::size_t i = n - 1; i-- > 0;) m[i] = (rhs[i] - upper[i] * m[i + 1]) / diag[i];

  std::vector<double> d(n);
  // For points (0, 0), (1, 1), (2, 0) with natural ends, M = (0, −3, 0) and s = (1, −1), so the
  // slopes are 1.5, 0 and, from the mirrored formula for the last point, −1.5.
  for (std::size_t i = 0; i + 1 < n; ++i) d[i] = s[i] - h[i] * (2.0 * m[i] + m[i + 1]) / 6.0;
  d[n - 1] = s[n - 2] + h[n - 2] * (2.0 * m[n - 1] + m[n - 2]) / 6.0;
  // Given end slopes are returned unchanged, free of the rounding in the solve.
  if (a) d[0] = *a;
  if (b) d[n - 1] = *b;
  return {std::move(d), std::move(m)};
}

std::pair<double, double> evaluate_section_spline(const SectionSpline& spline, double x) {
  const std::vector<double>& xs = spline.xs;
  const std::size_t n = xs.size();
  if (n < 2 || spline.ys.size() != n || spline.slopes.size() != n)
    base::panic("assertion failed: n >= 2 && y.len() == n");
  const double x0 = xs.front(), xl = xs.back();
  // std::clamp requires ordered bounds, so this precedes it; the negation also catches NaN ends.
  if (!(x0 <= xl)) base::panic("section spline abscissae are not ascending");
  x = std::clamp(x, x0, xl);
  std::size_t i =
      static_cast<std::size_t>(std::upper_bound(xs.begin(), xs.end(), x) - xs.begin());
  // Picks the interval starting at or before x. With xs = {0, 1, 2}, x = 1 gives i = 1 and t = 0,
  // while x = 2 would give i = 2 and is held at 1, with t = 1.
  i = std::min(i == 0 ? 0 : i - 1, n - 2);
  const double h = xs[i + 1] - xs[i];
  const double t = (x - xs[i]) / h;
  const double t2 = t * t, t3 = t2 * t;
  const double y0 = spline.ys[i], y1 = spline.ys[i + 1];
  // The Hermite basis works in t, so slopes are multiplied by h here and the derivative is divided
  // by h below.
  const double m0 = h * spline.slopes[i], m1 = h * spline.slopes[i + 1];
  const double value = (2 * t3 - 3 * t2 + 1) * y0 + (t3 - 2 * t2 + t) * m0 +
                       (-2 * t3 + 3 * t2) * y1 + (t3 - t2) * m1;
  const double slope = ((6 * t2 - 6 * t) * y0 + (3 * t2 - 4 * t + 1) * m0 +
                        (-6 * t2 + 6 * t) * y1 + (3 * t2 - 2 * t) * m1) /
                       h;
  return {value, slope};
}

}  // namespace vantorel::kernel::api::skin
