/*
 * Finds the ball position shared by two neighbouring fillets where the side face changes, and
 * stores it as the end of one edge's fillet and the start of the other's. seam_section places a
 * ball at the vertex, moves along the seam by a secant search until the ball meets the shared
 * face, checks the result, and cuts both edge curves with the plane of the section. The two
 * sections it returns differ only in side_uv and edge_parameter. drop_short_sections runs on the
 * filled list and removes pairs that leave an edge too little length.
 */
#include "kernel/fillet/chain/seam_sections.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "base/checked.hpp"
#include "kernel/fillet/chain/chain_ends.hpp"
#include "kernel/fillet/geometry/curve_search.hpp"
#include "kernel/fillet/geometry/rolling_ball.hpp"
#include "kernel/fillet/geometry/tolerances.hpp"
#include "kernel/fillet/surfaces/fillet_utilities.hpp"

namespace vantorel::kernel::fillet {

namespace {

// A given start is used as it is; the whole parameter range is presearched only when there is
// none.
std::optional<Point2> foot_on(const NurbsSurface& s, const Point3& q,
                              const std::optional<Point2>& start) {
  if (start) return s.search_nearest_parameter(q, *start, 100);
  const auto [ur, vr] = s.parameter_range();
  return s.search_nearest_parameter(
      q, s.nearest_parameter_presearch(q, ur.first, ur.second, vr.first, vr.second), 100);
}

// Where the plane through o square to n crosses the curve near t0: the
// secant search from t0, or where it fails (it can run off along a fitted
// edge whose pace changes fast, as on the steep side of a sloped mouth with
// a wide round: 60°, bore r 8, round 3) the crossing of the sign change
// nearest t0 among kCrossingSamples even steps over t0 ± 0.75·s, narrowed
// by halving.
PlaneCrossing plane_crossing_near(const FilletCurve& curve, const Point3& o, const Vector3& n,
                                  double t0, double s) {
  const PlaneCrossing secant = curve_plane_crossing(curve, o, n, t0, s);
  if (secant.found) return secant;
  // Only the sign of f is used in what follows, so n need not have unit length.
  const auto f = [&](double t) { return core::dot(curve.evaluate(t) - o, n); };
  const double half = 0.75 * s;
  std::optional<std::pair<double, double>> bracket;
  double nearest = std::numeric_limits<double>::infinity();
  // The window may reach past the curve's ends: for a range [0, 1] and t0 = 1 it runs from 0.25 to
  // 1.75.
  double t_last = t0 - half, f_last = f(t_last);
  for (std::size_t k = 1; k <= kCrossingSamples; ++k) {
    const double t = t0 - half + 2.0 * half * static_cast<double>(k) / static_cast<double>(kCrossingSamples);
    const double ft = f(t);
    // Zero counts as negative, so a step from a positive sample to one exactly on the plane still
    // gives a bracket. Steps touching a non-finite value are passed over.
    if (std::isfinite(ft) && std::isfinite(f_last) && (ft <= 0.0) != (f_last <= 0.0)) {
      const double off = std::min(std::abs(t - t0), std::abs(t_last - t0));
      if (off < nearest) nearest = off, bracket = std::pair{t_last, t};
    }
    t_last = t, f_last = ft;
  }
  if (!bracket) return {false, secant.t};
  auto [lo, hi] = *bracket;
  // Halving keeps f(lo) on this side of zero and f(hi) on the other, so the crossing stays between
  // them.
  const bool low_negative = f(lo) <= 0.0;
  for (int step = 0; step < kCrossingHalvings; ++step) {
    const double mid = 0.5 * (lo + hi);
    ((f(mid) <= 0.0) == low_negative ? lo : hi) = mid;
  }
  return {true, 0.5 * (lo + hi)};
}

// The section of junction c (between edges p and c), or nothing.
std::optional<std::pair<JunctionSection, JunctionSection>> seam_section(
    const SeamSectionInput& in, std::size_t p, std::size_t c) {
  const Edge& edge_c = in.edges[c];
  const Face& side_c = base::checked_at(in.faces, in.side_faces[c]);
  auto seam = seam_edge_at_junction(side_c, edge_c);
  if (!seam) return std::nullopt;
  // The radius is read at the chain parameter where edge c starts, which is this junction. Its
  // sign matters to rolling_ball_contact; lengths and tolerances below use rho. Zero and NaN give
  // no section.
  const double r = in.radius(base::checked_at(in.parameters.starts, c));
  if (r == 0.0 || std::isnan(r)) return std::nullopt;
  const double rho = std::abs(r);

  const NurbsSurface s_sh = oriented_surface(base::checked_at(in.faces, in.shared_face));
  const NurbsSurface s_p = oriented_surface(base::checked_at(in.faces, in.side_faces[p]));
  const NurbsSurface s_c = oriented_surface(side_c);
  const FilletCurve c_p = oriented_curve(in.edges[p]);
  const FilletCurve c_c = oriented_curve(edge_c);
  const FilletCurve c_s = oriented_curve(seam.value());
  const auto [a_p, b_p] = c_p.parameter_range();
  const auto [a_c, b_c] = c_c.parameter_range();

  // The ball at the vertex, across the next edge.
  const std::optional<BallContact> at_vertex =
      rolling_ball_contact(c_c.evaluate(a_c), c_c.derivative(a_c), s_sh, s_c, r, false);
  if (!at_vertex) return std::nullopt;
  const Point3 c0 = at_vertex->ball_center;
  // The centre lies rho from each contact, so dividing by rho makes these unit directions from the
  // faces towards the centre.
  const Vector3 n_sh = (c0 - at_vertex->point0) / rho;
  const Vector3 n_c = (c0 - at_vertex->point1) / rho;

  std::optional<double> t0 = search_nearest_parameter(c_s, at_vertex->point1);
  if (!t0) return std::nullopt;
  const auto [a_s, b_s] = c_s.parameter_range();
  const double d = b_s - a_s;

  // The seam point whose ball touches the shared face: a secant search on
  // the gap between that ball and the shared surface.
  EndGapContext gap{c_s, s_c, s_p, n_c, rho, s_sh, at_vertex->uv0, n_sh};
  // The secant needs two different points; the second lies a thousandth of the seam's range
  // further on, so 0.5 on a range of length 2 is paired with 0.502.
  double x0 = *t0, x1 = *t0 + 0.001 * d;
  auto g0 = rolling_ball_end_gap(gap, x0);
  if (!g0) return std::nullopt;
  auto g1 = rolling_ball_end_gap(gap, x1);
  if (!g1) return std::nullopt;
  double f0 = g0->gap, f1 = g1->gap;
  std::optional<double> root;
  for (int step = 0; step <= 50 && !root; ++step) {
    // The tolerance grows with the radius but never falls below that of radius 1: rho = 0.4 uses
    // the factor 1, rho = 3 the factor 3.
    if (std::abs(f1) <= std::max(rho, 1.0) * kSeamGapShare) {
      root = x1;
      break;
    }
    // Two nearly equal gaps would make the division below blow up. Step 50 only tests the last
    // point, so at most 50 new points are tried.
    if (step == 50 || std::abs(f1 - f0) < kSmallestNormal) return std::nullopt;
    // With gaps 4 at x0 = 0 and 2 at x1 = 1, the line through them reaches zero at x2 = 2.
    const double x2 = x1 - f1 * (x1 - x0) / (f1 - f0);
    const auto g2 = rolling_ball_end_gap(gap, x2);
    if (!g2) return std::nullopt;
    x0 = x1, f0 = f1, x1 = x2, f1 = g2->gap;
  }
  const double tol = std::abs(d) * kSeamRangeShare;
  // Written as a negated test, like the checks below, so that a NaN is rejected too.
  if (!(*root >= std::min(a_s, b_s) - tol && *root <= std::max(a_s, b_s) + tol)) return std::nullopt;
  // The loop keeps only the gap values, so the ball is worked out again at the root for its
  // centre, foot and uv.
  const auto at_root = rolling_ball_end_gap(gap, *root);
  if (!at_root) return std::nullopt;
  const Point3 c1 = at_root->center, shared = at_root->foot, q = c_s.evaluate(*root);

  // The shared face's slope across the seam: the angle between its normal
  // at the vertex's ball and the seam's direction at the root.
  const Vector3 along_seam = c_s.derivative(*root);
  // across / lengthwise is the tangent of the angle between normal and seam; the length of
  // along_seam cancels out. lengthwise must be positive before it is divided by.
  const double across = core::magnitude(core::cross(n_sh, along_seam));
  const double lengthwise = std::abs(core::dot(n_sh, along_seam));
  if (!(lengthwise > 0.0) || across > kSteepestSeamSlope * (1.0 + kSeamSlopeShare) * lengthwise)
    return std::nullopt;
  // On a slanting seam the ball has to travel further from the vertex: a ratio of 2 doubles the
  // distance allowed, while ratios up to 1 leave it as it is.
  const double reach = kSeamBallReach * rho * std::max(1.0, across / lengthwise);
  if (!(core::magnitude(c0 - c1) <= reach)) return std::nullopt;
  const Vector3 a = shared - c1, b = q - c1, m = a + b;
  // m points to the middle of the arc. With contacts on opposite sides of the ball it vanishes and
  // gives no direction for mid_point.
  if (!(core::magnitude2(m) >= rho * rho * kSeamVanishingShare2)) return std::nullopt;
  // In the gap context a is the next edge's side surface and b the previous one's, so the starts
  // must not be swapped.
  const std::optional<Point2> q_on_c = foot_on(s_c, q, gap.a_start);
  const std::optional<Point2> q_on_p = foot_on(s_p, q, gap.b_start);
  if (!q_on_c || !q_on_p) return std::nullopt;
  const Vector3 normal = core::cross(a, b);
  // The product's length is rho² times the sine of the angle between the contacts, hence rho⁴
  // after squaring. Nearly parallel or opposite contacts fix no section plane.
  if (!(core::magnitude2(normal) >= rho * rho * rho * rho * kSeamVanishingShare2))
    return std::nullopt;

  const PlaneCrossing cut_p = plane_crossing_near(c_p, c1, normal, b_p, b_p - a_p);
  const PlaneCrossing cut_c = plane_crossing_near(c_c, c1, normal, a_c, b_c - a_c);
  if (!cut_p.found || !cut_c.found) return std::nullopt;
  // 1 is the previous edge's end, so the plane may cut up to 0.75 of its range before or after it.
  // On a range [0, 2] a cut at 1.8 gives 0.9. The next edge has the same margin about its start.
  const double along_p = (cut_p.t - a_p) / (b_p - a_p);
  if (!(along_p > 0.25 && along_p < 1.75)) return std::nullopt;
  if (!(std::abs(cut_c.t - a_c) / (b_c - a_c) < 0.75)) return std::nullopt;

  const Point3 mid = c1 + m * (rho / core::magnitude(m));
  return std::pair{JunctionSection{c1, shared, at_root->uv, q, *q_on_p, mid, cut_p.t},
                   JunctionSection{c1, shared, at_root->uv, q, *q_on_c, mid, cut_c.t}};
}

}  // namespace

// sections needs one entry per edge. An open chain starts at junction 1, since nothing precedes
// its first edge; p == c is a closed chain of one edge.
void find_seam_sections(std::vector<EdgeJunctionSections>& sections, const SeamSectionInput& in) {
  const std::size_t n = in.edges.size();
  for (std::size_t c = in.closed ? 0 : 1; c < n; ++c) {
    const std::size_t p = (c + n - 1) % n;
    if (p == c || !in.smooth[c] || in.side_faces[p] == in.side_faces[c]) continue;
    auto found = seam_section(in, p, c);
    if (!found) continue;
    sections[p].end = found->first;
    sections[c].start = found->second;
  }
}

void drop_short_sections(std::vector<EdgeJunctionSections>& sections, std::span<const Edge> edges) {
  const std::size_t n = sections.size();
  bool changed = true;
  // Each change clears at least one full pair, so the loop ends. The scan then restarts, since a
  // neighbour left with a single section no longer counts.
  while (changed) {
    changed = false;
    for (std::size_t e = 0; e < n && !changed; ++e) {
      EdgeJunctionSections& s = sections[e];
      if (!s.start || !s.end) continue;
      const auto [a, b] = oriented_curve(edges[e]).parameter_range();
      // The difference is signed, so sections in reversed order are dropped as well. On a range
      // [0, 4] sections at 1 and 1.8 are 0.8 apart, below the limit of 1.
      if (s.end->edge_parameter - s.start->edge_parameter > 0.25 * (b - a)) continue;
      s.start.reset();
      s.end.reset();
      // A neighbour's matching section describes the same ball position, so keeping it would leave
      // the two fillets ending at different places.
      sections[(e + n - 1) % n].end.reset();
      sections[(e + 1) % n].start.reset();
      changed = true;
    }
  }
}

}  // namespace vantorel::kernel::fillet
