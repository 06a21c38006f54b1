/*
 * Decides whether (u, v) data can be reused and otherwise finds the (u, v) of a 3-D point on a
 * surface. projection_domain turns a surface's kind and bounds into accepted ranges and periods;
 * project_to_domain_nearest_first runs its searches against that domain through
 * project_nearest_first, which tests finite results with domain_contains. With the debug switch
 * on, the same calls increment a thread-local counter set, which the trace line can report with a
 * digest of the points. Reset, projections and reading of the counters must therefore happen on
 * one thread.
 */
#include "kernel/geometry/domain_projection.hpp"

#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <variant>

#include "base/env.hpp"
#include "base/number_text.hpp"
#include "kernel/geometry/domain_projection_impl.hpp"
#include "kernel/geometry/exact_point.hpp"
#include "kernel/geometry/identity_hash.hpp"
#include "kernel/geometry/pcurve_coincidence.hpp"
#include "kernel/geometry/surface_search.hpp"
#include "kernel/geometry/tolerances.hpp"

namespace vantorel::kernel::geometry {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr std::size_t kSearchTrials = 100;
constexpr std::uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ULL;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ULL;

constinit base::EnvSwitch kProjectionDebug{"MT_MODELING_DEBUG_PROJECTION", base::EnvRule::kPresent};

using Range = std::optional<std::pair<double, double>>;

// An interval open at even one end counts as unbounded as a whole, so a half-infinite range is not
// tested on its finite side either.
Range bounded(const ParameterBounds& b) {
  if (!b.first.is_bounded() || !b.second.is_bounded()) return std::nullopt;
  return std::pair{b.first.value, b.second.value};
}

bool direction_passes(double x, const Range& range, const std::optional<double>& period) {
  if (!range) return true;
  const auto [lo, hi] = *range;
  // A zero or negative period falls through to the plain range test, which also keeps the division
  // below away from zero.
  if (period && *period > 0.0) {
    const double p = *period;
    // Shifts x by whole periods into [lo, lo + p). With lo = 1, hi = 2 and p = 2π, x = 7.5 gives
    // floor(6.5 / 6.283) = 1 and w ≈ 1.217, which is inside.
    const double w = x - std::floor((x - lo) / p) * p;
    if (w <= hi) return true;
    // Here w lies in the gap between hi and the next copy of lo, so the distance to both ends
    // counts. With lo = 0, hi = 1 and p = 2π, x = -5e-7 wraps to just under 2π: 5.28 past hi but
    // only 5e-7 before lo + p, so it passes.
    double d = w - hi;
    const double to_start = (lo + p) - w;
    if (!std::isnan(to_start)) d = std::min(d, to_start);
    return d <= kParameterTolerance;
  }
  if (x < lo) return lo - x <= kParameterTolerance;
  if (x > hi) return x - hi <= kParameterTolerance;
  return true;
}

std::string direction_text(const Range& range, const std::optional<double>& period) {
  // The period is left out along with the range, since direction_passes ignores it when there is
  // no range.
  if (!range) return "none";
  std::string text =
      "[" + base::fixed_number(range->first, 9) + "," + base::fixed_number(range->second, 9) + "]";
  if (period) text += "p" + base::fixed_number(*period, 9);
  return text;
}

std::string hex_digest(std::uint64_t digest) {
  // 19 characters hold "0x", 16 hex digits and the terminating zero.
  std::array<char, 19> buffer{};
  std::snprintf(buffer.data(), buffer.size(), "0x%016llx", static_cast<unsigned long long>(digest));
  return buffer.data();
}

ProjectionChainStats& thread_stats() {
  thread_local ProjectionChainStats stats;
  return stats;
}

}  // namespace

// ------------------------------------------------------------ coincidence

namespace domain_projection_detail {

bool surfaces_coincide(const Surface& a, const Surface& b, IdentityHashFn hash) {
  if (a.kind.index() != b.kind.index()) return false;
  // Equal hashes alone do not prove equality, so same_identity confirms them; unequal hashes skip
  // that comparison. This is the one way for surfaces with an open range to coincide, because the
  // sampling below needs four bounded ranges.
  if (hash(a) == hash(b) && same_identity(a, b)) return true;
  const auto [au, av] = a.parameter_range();
  const auto [bu, bv] = b.parameter_range();
  const Range ranges[4] = {bounded(au), bounded(av), bounded(bu), bounded(bv)};
  for (const Range& r : ranges)
    if (!r) return false;
  // Dereferences the range, so it may be used only after the loop above has ruled out absent ones.
  // Each surface is sampled at fractions of its own range: 0.5 means 0.5 on [0, 1] and 1 on [0,
  // 2].
  const auto at = [](const Range& r, double f) { return r->first + f * (r->second - r->first); };
  constexpr std::array<std::pair<double, double>, 5> fractions = {
      {{0.0, 0.0}, {1.0, 0.0}, {0.0, 1.0}, {1.0, 1.0}, {0.5, 0.5}}};
  for (const auto& [fu, fv] : fractions) {
    const Point3 pa = a.evaluate(at(ranges[0], fu), at(ranges[1], fv));
    const Point3 pb = b.evaluate(at(ranges[2], fu), at(ranges[3], fv));
    if (!points_match(pa, pb)) return false;
  }
  return true;
}

std::optional<Point2> project_nearest_first(const ProjectionSearches& searches,
                                            const Surface& surface, const Point3& point,
                                            std::optional<Point2> hint,
                                            const ProjectionDomain& domain,
                                            ProjectionChainStats* stats) {
  // One step of the chain: the search to run, the hint to give it and the counter to increment
  // when its result is in the domain.
  struct Try {
    const PointSearch* search;
    std::optional<Point2> hint;
    std::uint64_t ProjectionChainStats::*successes;
  };
  const std::array<Try, 4> tries = {{
      {&searches.nearest, hint, &ProjectionChainStats::a0},
      {&searches.exact, hint, &ProjectionChainStats::a1},
      {&searches.nearest, std::nullopt, &ProjectionChainStats::a2},
      {&searches.exact, std::nullopt, &ProjectionChainStats::a3},
  }};
  // Without a hint the first two tries already run unhinted, so the last two would only repeat
  // them. Unhinted successes are thus counted in a0 and a1.
  const std::size_t count = hint ? 4 : 2;
  const auto bump = [stats](std::uint64_t ProjectionChainStats::*counter) {
    if (stats != nullptr) ++(stats->*counter);
  };
  std::optional<Point2> candidate;
  for (std::size_t k = 0; k < count; ++k) {
    const Try& t = tries[k];
    bump(&ProjectionChainStats::solves);
    // An empty search counts as a try that found nothing, though solves has already grown.
    const std::optional<Point2> found =
        *t.search ? (*t.search)(surface, point, t.hint, kSearchTrials) : std::nullopt;
    if (!found) continue;
    // Must come before the domain test: comparisons with NaN are false, so a NaN coordinate would
    // pass a range without a period, and an absent range accepts anything.
    if (!std::isfinite(found->x) || !std::isfinite(found->y)) {
      bump(&ProjectionChainStats::nonfinite);
      continue;
    }
    if (domain_contains(domain, *found)) {
      bump(t.successes);
      // Counts calls, not discarded results: if tries 0 and 1 land outside and try 2 inside,
      // solves grows by 3, a2 by 1 and rejected by 1.
      if (candidate) bump(&ProjectionChainStats::rejected);
      return found;
    }
    // Keeps the earliest out-of-domain result; later ones do not replace it, even if they lie
    // closer to the domain.
    if (!candidate) candidate = found;
  }
  bump(candidate ? &ProjectionChainStats::fallback : &ProjectionChainStats::none);
  return candidate;
}

}  // namespace domain_projection_detail

bool surfaces_coincide(const Surface& a, const Surface& b) {
  return domain_projection_detail::surfaces_coincide(
      a, b, static_cast<std::uint64_t (*)(const Surface&)>(&identity_hash));
}

bool uv_curve_matches_curve(const Curve& curve, const UvCurve& uv, const Surface& surface) {
  const Range t = bounded(curve.parameter_bounds());
  if (!t) return false;
  const auto [s0, s1] = uv.parameter_range();
  // Samples are paired by fraction in the direction of both curves, so a (u, v) curve running the
  // other way fails at f = 0 when the curve's ends differ.
  for (double f : {0.0, 0.5, 1.0}) {
    const Point2 p = uv.evaluate(s0 + f * (s1 - s0));
    const Point3 on_surface = surface.evaluate(p.x, p.y);
    const Point3 on_curve = curve.evaluate(t->first + f * (t->second - t->first));
    if (!points_match(on_surface, on_curve)) return false;
  }
  return true;
}

// ----------------------------------------------------------------- domain

ProjectionDomain projection_domain(const Surface& surface) {
  const auto [ub, vb] = surface.parameter_range();
  const Range u = bounded(ub), v = bounded(vb);
  // The braces below fill u_range, v_range, u_period, v_period in that order. For revolved and
  // spherical surfaces, orientation decides which parameter is the angle: v when set, otherwise u.
  return std::visit(
      [&](const auto& s) -> ProjectionDomain {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, Plane>) {
          // With no ranges, domain_contains accepts any point on a plane.
          return {};
        } else if constexpr (std::is_same_v<S, RevolutedCurve>) {
          // Cones and cylinders are not limited along their generator.
          const bool line = std::holds_alternative<Line<Point3>>(s.entity.curve.kind);
          if (s.orientation) return {line ? std::nullopt : u, v, std::nullopt, kTwoPi};
          return {u, line ? std::nullopt : v, kTwoPi, std::nullopt};
        } else if constexpr (std::is_same_v<S, SphericalSurface>) {
          if (s.orientation) return {u, v, std::nullopt, kTwoPi};
          return {u, v, kTwoPi, std::nullopt};
        } else if constexpr (std::is_same_v<S, ToroidalSurface>) {
          return {u, v, kTwoPi, kTwoPi};
        } else {
          return {u, v, std::nullopt, std::nullopt};
        }
      },
      surface.kind);
}

bool domain_contains(const ProjectionDomain& domain, const Point2& uv) {
  return direction_passes(uv.x, domain.u_range, domain.u_period) &&
         direction_passes(uv.y, domain.v_range, domain.v_period);
}

// ------------------------------------------------------------ projection

bool projection_debug_enabled() { return kProjectionDebug.get(); }

ProjectionChainStats& projection_chain_stats() { return thread_stats(); }

void reset_projection_chain_stats() { thread_stats() = ProjectionChainStats{}; }

std::optional<Point2> project_to_domain_nearest_first(const Surface& surface, const Point3& point,
                                                      std::optional<Point2> hint,
                                                      const ProjectionDomain& domain) {
  static const domain_projection_detail::ProjectionSearches model_searches{&nearest_parameter,
                                                                           &find_parameter};
  // A null stats pointer turns the counting off without changing which searches run or what they
  // return.
  return domain_projection_detail::project_nearest_first(
      model_searches, surface, point, hint, domain,
      projection_debug_enabled() ? &thread_stats() : nullptr);
}

// ----------------------------------------------------------------- trace

std::string_view surface_kind_name(const Surface& surface) {
  static constexpr std::array<std::string_view, 7> names = {
      "plane", "bspline", "nurbs", "revolution", "tspline", "sphere", "torus"};
  // Checks the number of names only. They must also follow the order of the alternatives in
  // Surface::Kind, because the variant index selects the name.
  static_assert(std::variant_size_v<Surface::Kind> == names.size());
  return names[surface.kind.index()];
}

std::uint64_t projection_point_digest(std::span<const Point2> points) {
  // Each step folds in a whole 64-bit word, so the order of points and of u and v matters, and 0.0
  // and -0.0 give different digests. No points give the offset basis itself.
  std::uint64_t h = kFnvOffsetBasis;
  for (const Point2& p : points) {
    h = (h ^ std::bit_cast<std::uint64_t>(p.x)) * kFnvPrime;
    h = (h ^ std::bit_cast<std::uint64_t>(p.y)) * kFnvPrime;
  }
  return h;
}

std::string projection_chain_trace_line(std::size_t samples,
                                        std::optional<std::span<const Point2>> points,
                                        std::size_t point_count, const Surface& surface,
                                        const ProjectionDomain& domain,
                                        const ProjectionChainStats& stats) {
  // std::fmin and std::fmax keep the other operand when one is NaN, so the
  // bounds stay NaN only without any numeric coordinate.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  double u_min = nan, u_max = nan, v_min = nan, v_max = nan;
  // A failed projection is listed like an empty one, with NaN bounds and the digest of no points;
  // the ok field tells the two apart.
  const std::span<const Point2> listed = points.value_or(std::span<const Point2>{});
  for (const Point2& p : listed) {
    u_min = std::fmin(u_min, p.x);
    u_max = std::fmax(u_max, p.x);
    v_min = std::fmin(v_min, p.y);
    v_max = std::fmax(v_max, p.y);
  }
  const auto number = [](std::uint64_t n) { return std::to_string(n); };
  std::string line = "[proj-chain] order=nearest-first kind=";
  line += surface_kind_name(surface);
  line += " samples=" + std::to_string(samples);
  line += std::string(" ok=") + (points ? "true" : "false");
  // point_count is printed as passed in, without comparison to the length of the listed points,
  // and becomes 0 when the projection failed.
  line += " points=" + std::to_string(points ? point_count : 0);
  line += " a0=" + number(stats.a0) + " a1=" + number(stats.a1) + " a2=" + number(stats.a2) +
          " a3=" + number(stats.a3) + " rejected=" + number(stats.rejected) +
          " fallback=" + number(stats.fallback) + " none=" + number(stats.none) +
          " solves=" + number(stats.solves) + " nonfinite=" + number(stats.nonfinite);
  line += " dom_u=" + direction_text(domain.u_range, domain.u_period);
  line += " dom_v=" + direction_text(domain.v_range, domain.v_period);
  line += " u=[" + base::fixed_number(u_min, 9) + "," + base::fixed_number(u_max, 9);
  line += "] v=[" + base::fixed_number(v_min, 9) + "," + base::fixed_number(v_max, 9);
  line += "] digest=" + hex_digest(projection_point_digest(listed));
  line += "\n";
  return line;
}

}  // namespace vantorel::kernel::geometry
