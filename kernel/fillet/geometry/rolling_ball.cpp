// Rolling-ball primitives. Notation: P the spine point, T the spine
// tangent, A and B the two surfaces, n_A and n_B their unit normals at the
// current contact parameters, m = n_A × n_B the direction of the edge
// between them, ρ = ±r the signed radius (its sign picks the side of the
// ball), c the ball centre, p_A and p_B the current contact points and q_A,
// q_B their targets. The centre solves the rows
//   n_A·c = n_A·p_A − ρ,  n_B·c = n_B·p_B − ρ,  m·c = m·P,
// whose determinant is n_A·(n_B × m) = |m|²; q = c + ρ·n then lies on the
// tangent plane at p, at distance |ρ| from c.
#include "kernel/fillet/geometry/rolling_ball.hpp"

#include <cmath>
#include <cstddef>
#include <limits>
#include <tuple>

#include "kernel/fillet/geometry/tolerances.hpp"
#include "kernel/geometry/surface_inversion.hpp"
#include "kernel/geometry/surface_normal.hpp"

namespace vantorel::kernel::fillet {
namespace {

// These budgets bound each search and loop, so one that does not converge ends in an empty or
// not-found result.
constexpr std::size_t kContactTrials = 50;
constexpr std::size_t kFallbackTrials = 10;
constexpr std::size_t kGapTrials = 100;
constexpr std::size_t kContactRounds = 100;
constexpr std::size_t kSecantSteps = 64;
constexpr double kSecantStartFraction = 0.001;

Point2 presearch(const NurbsSurface& s, const Point3& p) {
  const auto [u, v] = s.parameter_range();
  return s.nearest_parameter_presearch(p, u.first, u.second, v.first, v.second);
}

// The second search gets no start of its own, so a poor presearch guess does not decide the
// outcome alone.
std::optional<Point2> contact_start(const NurbsSurface& s, const Point3& p) {
  if (auto uv = s.search_nearest_parameter(p, presearch(s, p), kContactTrials)) return uv;
  return geometry::search_parameter(s, p, std::nullopt, kFallbackTrials);
}

Vector3 unit_normal(const NurbsSurface& s, const Point2& uv) {
  return geometry::normal(s, uv.x, uv.y);
}

// Compares coordinate by coordinate, so two points that pass may be up to √3 times the tolerance
// apart. A NaN coordinate fails the comparison, so it never counts as converged.
bool within(const Point3& a, const Point3& b) {
  return std::abs(a.x - b.x) <= kContactTolerance && std::abs(a.y - b.y) <= kContactTolerance &&
         std::abs(a.z - b.z) <= kContactTolerance;
}

// The point c on the three planes n_a·c = rhs_a, n_b·c = rhs_b and w·c =
// rhs_w, `det` being w·(n_a × n_b) as the caller has it.
Point3 meet_of_planes(const Vector3& n_a, double rhs_a, const Vector3& n_b, double rhs_b, const Vector3& w,
                      double rhs_w, double det) {
  // Cramer's rule: the dot product with n_a cancels all but the first term and leaves rhs_a·det,
  // and likewise for the other rows. With n_a = +z, n_b = +x, w = +y and right sides −2, −2 and
  // 1.5 the point is (−2, 1.5, −2). The caller must rule out det = 0 first.
  const Vector3 sum = cross(n_b, w) * rhs_a + cross(w, n_a) * rhs_b + cross(n_a, n_b) * rhs_w;
  return Point3::from_vec(sum / det);
}

std::optional<Point2> foot_from(const NurbsSurface& s, const Point3& p,
                                const std::optional<Point2>& cached) {
  // The presearch runs only while nothing is cached. A search that fails from a cached start is
  // not tried again from the presearch.
  return s.search_nearest_parameter(p, cached ? *cached : presearch(s, p), kGapTrials);
}

}  // namespace

std::optional<BallContact> rolling_ball_contact(const Point3& p, const Vector3& t,
                                                const NurbsSurface& a, const NurbsSurface& b,
                                                double r, bool flip) {
  auto uv_a = contact_start(a, p);
  if (!uv_a) return std::nullopt;
  auto uv_b = contact_start(b, p);
  if (!uv_b) return std::nullopt;
  // Both contact points start at P itself, while their parameters are those of its feet. The first
  // round therefore takes the normals at the feet but lays both tangent planes through P.
  Point3 p_a = p, p_b = p;
  for (std::size_t round = 0; round < kContactRounds; ++round) {
    const Vector3 n_a = unit_normal(a, *uv_a);
    const Vector3 n_b = unit_normal(b, *uv_b);
    const Vector3 m = cross(n_a, n_b);
    const double det = magnitude2(m);
    if (det == 0.0) return std::nullopt;
    const double side = dot(m, t);
    // signbit also tells −0.0 from +0.0, so a zero side still picks a definite sign.
    double s = std::signbit(side) ? -1.0 : 1.0;
    if (flip) s = -s;
    // signbit would read a sign even from a NaN, so the NaN is passed on in rho instead of
    // choosing a side at random.
    const double rho = std::isnan(side) ? std::numeric_limits<double>::quiet_NaN() : s * r;

    const double rhs_a = dot(n_a, p_a.to_vec()) - rho;
    const double rhs_b = dot(n_b, p_b.to_vec()) - rho;
    // The third plane passes through P square to m, not to the spine tangent. It turns from round
    // to round as the normals change.
    const Point3 c = meet_of_planes(n_a, rhs_a, n_b, rhs_b, m, dot(m, p.to_vec()), det);
    const Point3 q_a = c + n_a * rho;
    const Point3 q_b = c + n_b * rho;

    // Tested before the contacts move, so the centre, contact points and parameters returned all
    // belong to the same round.
    if (within(p_a, q_a) && within(p_b, q_b)) {
      const Vector3 to_p = p - c;
      // Uses r and not rho, so the point faces P on either side. For a centre (−2, 1.5, −2), P =
      // (0, 1.5, 0) and r = 2 it is about (−0.59, 1.5, −0.59).
      return BallContact{c, p_a, *uv_a, p_b, *uv_b, c + (to_p * r) / magnitude(to_p)};
    }
    const auto step_a = geometry::step_toward(a, *uv_a, p_a, q_a);
    if (!step_a) return std::nullopt;
    // Point and parameters are replaced together, because the next round takes the normal at the
    // parameters and the plane through the point.
    std::tie(p_a, *uv_a) = *step_a;
    const auto step_b = geometry::step_toward(b, *uv_b, p_b, q_b);
    if (!step_b) return std::nullopt;
    std::tie(p_b, *uv_b) = *step_b;
  }
  return std::nullopt;
}

std::optional<BallContact> rolling_ball_in_plane(const Point3& o, const Vector3& w,
                                                 const NurbsSurface& a, const NurbsSurface& b,
                                                 double rho, const Point3& start, Point2 uv_a,
                                                 Point2 uv_b) {
  // Needs w of unit length to land in the plane. The solve below does not, since a factor on w
  // cancels between the sum and the determinant.
  Point3 c = start + w * dot(o - start, w);
  for (std::size_t round = 0; round < kContactRounds; ++round) {
    const auto foot_a = a.search_nearest_parameter(c, uv_a, kGapTrials);
    if (!foot_a) return std::nullopt;
    const auto foot_b = b.search_nearest_parameter(c, uv_b, kGapTrials);
    if (!foot_b) return std::nullopt;
    // The feet become the starts of the next round's searches, which keeps them on the same
    // stretch of each surface as the centre moves.
    uv_a = *foot_a;
    uv_b = *foot_b;
    const Point3 p_a = a.evaluate(uv_a.x, uv_a.y), p_b = b.evaluate(uv_b.x, uv_b.y);
    const Vector3 n_a = unit_normal(a, uv_a);
    const Vector3 n_b = unit_normal(b, uv_b);
    const Vector3 m = cross(n_a, n_b);
    // The rows' determinant w·(n_A × n_B).
    const double det = dot(w, m);
    // Zero means that w is square to the edge direction, so the three planes share no single
    // point. The second test stops NaN or infinity from an undefined normal.
    if (det == 0.0 || !std::isfinite(det)) return std::nullopt;
    const double rhs_a = dot(n_a, p_a.to_vec()) - rho;
    const double rhs_b = dot(n_b, p_b.to_vec()) - rho;
    c = meet_of_planes(n_a, rhs_a, n_b, rhs_b, w, dot(w, o.to_vec()), det);
    // The contacts are feet of the previous centre and the targets belong to the new one, so
    // passing means that the centre has all but stopped moving.
    if (within(p_a, c + n_a * rho) && within(p_b, c + n_b * rho)) {
      // The middle of the section arc: its shorter arc between the contacts.
      const Vector3 middle = (p_a - c) + (p_b - c);
      const double length = magnitude(middle);
      // Contacts at opposite ends of a diameter cancel in the sum and leave no shorter arc to
      // halve. Written as a negation, the test also turns away a NaN length.
      if (!(length > 0.0)) return std::nullopt;
      return BallContact{c, p_a, uv_a, p_b, uv_b, c + middle * (std::abs(rho) / length)};
    }
  }
  return std::nullopt;
}

std::optional<EndGap> rolling_ball_end_gap(EndGapContext& context, double x) {
  const Point3 p = context.spine.evaluate(x);
  const auto uv_a = foot_from(context.a, p, context.a_start);
  if (!uv_a) return std::nullopt;
  const auto uv_b = foot_from(context.b, p, context.b_start);
  if (!uv_b) return std::nullopt;
  // Stored only once both feet are found, so a failure on either surface leaves both earlier
  // starts in place.
  context.a_start = uv_a;
  context.b_start = uv_b;

  Vector3 bisector = unit_normal(context.a, *uv_a) + unit_normal(context.b, *uv_b);
  if (dot(bisector, context.d1) < 0.0) bisector = -bisector;
  if (magnitude2(bisector) < kZeroBisector2) return std::nullopt;
  // Q is one radius from P, not from the surfaces: between planes at a right angle with r = 0.5 it
  // lies only about 0.35 from each.
  const Point3 q = p + (bisector * context.radius) / magnitude(bisector);

  const Point2 start = context.end_cached ? *context.end_cached : context.end_start;
  const auto uv_c = context.end_surface.search_nearest_parameter(q, start, kGapTrials);
  if (!uv_c) return std::nullopt;
  context.end_cached = uv_c;
  const Point3 f = context.end_surface.evaluate(uv_c->x, uv_c->y);
  Vector3 n_c = unit_normal(context.end_surface, *uv_c);
  if (dot(n_c, context.d2) < 0.0) n_c = -n_c;
  // Positive while the ball stops short of the end surface and negative once it reaches through.
  // With Q at y = 2, the foot at y = 3, the normal turned to −y and r = 0.5 the gap is 1 − 0.5 =
  // 0.5.
  return EndGap{*uv_c, q, f, dot(q - f, n_c) - context.radius};
}

std::optional<double> iso_curve_gap(IsoGapContext& context, double v) {
  const Point3 s = context.x.evaluate(context.u, v);
  const auto uv = foot_from(context.y, s, context.y_start);
  if (!uv) return std::nullopt;
  context.y_start = uv;
  const Point3 f = context.y.evaluate(uv->x, uv->y);
  // The normal is not turned here, so the gap changes sign where the curve passes through the
  // surface, as the secant search needs.
  return dot(s - f, unit_normal(context.y, *uv));
}

IsoCrossing iso_curve_crossing(IsoGapContext& context, double v_start) {
  const auto [v_min, v_max] = context.x.parameter_range().second;
  double v_a = v_start;
  const auto first = iso_curve_gap(context, v_a);
  if (!first) return {false, v_a};
  double f_a = *first;
  // The second start is a small step along the range, enough to give the first secant a slope.
  double v_b = v_a + kSecantStartFraction * (v_max - v_min);
  const auto second = iso_curve_gap(context, v_b);
  if (!second) return {false, v_b};
  double f_b = *second;
  for (std::size_t step = 0; step < kSecantSteps; ++step) {
    if (std::abs(f_b) < kSecantConverged) return {true, v_b};
    // A flat secant has no crossing to aim at, and the division below would overflow or divide by
    // zero. Parallel planes end here.
    if (std::abs(f_b - f_a) < std::numeric_limits<double>::min()) return {false, v_b};
    // For a gap of 4v − 2 started at 0.2, the gaps −1.2 and −1.196 at 0.2 and 0.201 give 0.201 +
    // 1.196·0.001/0.004 = 0.5, the exact crossing in one step.
    const double v_c = v_b - f_b * (v_b - v_a) / (f_b - f_a);
    const auto f_c = iso_curve_gap(context, v_c);
    if (!f_c) return {false, v_c};
    v_a = v_b;
    f_a = f_b;
    v_b = v_c;
    f_b = *f_c;
  }
  // Reached only when the steps run out; the last iterate then passes on the looser bound.
  return {std::abs(f_b) < kSecantAccepted, v_b};
}

}  // namespace vantorel::kernel::fillet
