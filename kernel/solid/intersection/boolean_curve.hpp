#pragma once
// The curves of the boolean's edges.
//
//   leader        a polyline close to both surfaces of an intersection; its
//                 parameter t runs over [0, n − 1] for n points, t = i + f
//                 lying on segment i at fraction f
//   IntersectionCurve  surface0 (face of operand 0), surface1 (operand 1) and
//                 a leader. No exact point is stored: every query brings a
//                 leader point onto both surfaces (the plane search across
//                 the leader's direction, then the nearest search)
//   BooleanCurve  either a model Curve (an operand edge or a piece of one, a
//                 bridge in parameter space) or an IntersectionCurve
//
// Normals here are the surfaces' own per-kind formula without any retry at
// degenerate points: a degenerate point gives non-finite components, which
// makes the dependent test undecided, never an error.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "kernel/core/vector_math.hpp"
#include "kernel/geometry/intersection_curve.hpp"
#include "kernel/geometry/model_curve.hpp"
#include "kernel/geometry/model_surface.hpp"
#include "base/saturating_cast.hpp"
#include "kernel/solid/intersection/tolerances.hpp"
#include "kernel/traits/curve_division.hpp"

namespace vantorel::kernel::solid {

using core::Point2;
using core::Point3;
using core::Vector3;
using geometry::IntersectionPoint;

// ---- polylines of either point kind

// The point at t: the origin when empty, the first point for t ≤ 0 and for
// a single point (NaN included), the last for t + 1 ≥ n, else linear on
// segment ⌊t⌋.
template <core::PointType P>
P polyline_point(const geometry::Polyline<P>& polyline, double t);
// The segment vector at t: zero when n < 2, t < 0 or t + 1 > n; at the last
// point the last segment's.
template <core::PointType P>
typename P::Diff polyline_direction(const geometry::Polyline<P>& polyline, double t);
// Splits at 0 ≤ t ≤ n − 1: `polyline` keeps [0, t], the result is [t, n − 1]
// from 0. A t within 1e-6 above a point cuts at that point; elsewhere both
// parts gain the interpolated point.
template <core::PointType P>
geometry::Polyline<P> cut_polyline(geometry::Polyline<P>& polyline, double t);

// ---- intersection curves

struct IntersectionCurve {
  geometry::Surface surface0;
  geometry::Surface surface1;
  geometry::Polyline<Point3> leader;

  std::size_t leader_size() const noexcept { return leader.points.size(); }
  // [0, n − 1] (−1 at the top for an empty leader).
  std::pair<double, double> parameter_range() const;

  // Within 1e-6 of 0 or n − 1 the leader's end point; elsewhere the leader
  // point brought onto both surfaces, or the leader point itself.
  Point3 point_at(double t) const;
  // point_at where a neighbouring point of the curve is known: on spline
  // surfaces the foot points start from `seed`'s parameters instead of a
  // grid presearch, and the unseeded search answers wherever the seeded one
  // finds nothing or leaves a surface's parameter range. `seed` becomes the
  // point found, when one is.
  Point3 point_near(double t, std::optional<IntersectionPoint>& seed) const;
  // The tangent of both surfaces at the point of t, scaled to follow the
  // leader; the leader's segment vector where no point is found or the
  // surfaces are tangent there.
  Vector3 derivative(double t) const;
  // Cuts at leader parameter x: this curve keeps [0, x], the result holds
  // copies of both surfaces and [x, n − 1]. Where the cut point can be brought
  // onto both surfaces, both leaders meet at that exact point.
  IntersectionCurve cut(double x);
};

// The leader point at t brought onto both surfaces: the plane search across
// the leader's direction (100 trials), else the nearest search from the
// leader point (100 trials); none when both fail.
std::optional<IntersectionPoint> point_on_both_surfaces(const IntersectionCurve& curve, double t);
// The same two searches from an arbitrary point P with direction D.
std::optional<IntersectionPoint> point_on_both_surfaces(const geometry::Surface& surface0,
                                                        const geometry::Surface& surface1,
                                                        const Point3& p, const Vector3& d);

// Whether a surface's foot-point searches gain from a seed: spline surfaces
// pay for a 51 × 51 presearch in every unseeded one; the other kinds start
// from closed forms.
bool seeded_kind(const geometry::Surface& s);
// The foot point of p that a plane search starts from: on a spline surface
// Newton from `seed` (and `seeded` is set), none when that fails, leaves the
// parameter range or ends farther from p than the seed's own point (a seed
// on the wrong side can lead to the farthest point or a saddle); on other
// kinds the unseeded search. A spline's start carries the surface point it
// was measured by. `range` keeps s.parameter_range() once it was needed, for
// callers that ask for many points on one surface.
std::optional<geometry::PlaneSearchStart> seeded_start_foot(
    const geometry::Surface& s, std::optional<geometry::SurfaceParameterBounds>& range,
    const Point3& p, const Point2& seed, bool& seeded);

// ---- the curve of an exact-store edge

struct BooleanCurve {
  using Kind = std::variant<geometry::Curve, IntersectionCurve>;
  Kind kind;

  template <class K>
    requires std::constructible_from<Kind, K&&>
  BooleanCurve(K&& k) : kind(std::forward<K>(k)) {}

  bool is_intersection() const noexcept { return kind.index() == 1; }
  const IntersectionCurve* intersection() const noexcept {
    return std::get_if<IntersectionCurve>(&kind);
  }
  const geometry::Curve* model() const noexcept { return std::get_if<geometry::Curve>(&kind); }

  // Model curve: its bounds (an open one stops with "Parameter range is
  // unbounded."); intersection curve: [0, n − 1].
  std::pair<double, double> parameter_range() const;
  Point3 evaluate(double t) const;
  Vector3 derivative(double t) const;
  // Model curve: the curve's own nearest search. Intersection curve: the
  // point brought onto both surfaces by the nearest search (the hint is not
  // used), then the leader parameter nearest to it; none when the search
  // fails or no leader segment gives a number.
  std::optional<double> nearest_parameter(const Point3& point, std::optional<double> hint,
                                          std::size_t trials) const;
};

// ---- divisions

// Model curve: its model division. Intersection curve: tol below 1e-6 (or
// NaN) stops with "tolerance must be no less than 0.000001"; else the
// sequential division with depth 100 and a budget of 65536 splits.
traits::Division<Point3> boolean_curve_division(const BooleanCurve& curve, double t0, double t1,
                                                double tol);

// The sequential core over [t0, t1] with known end points; polls the
// thread's cancellation at every split; an exhausted budget leaves the rest
// unsplit.
traits::Division<Point3> divide_parameter_range(const IntersectionCurve& curve, double t0,
                                                double t1, const Point3& p0, const Point3& p1,
                                                double tol, std::uint32_t depth,
                                                std::uint64_t& budget);

// The parallel variant: the top `levels` splits run as fork-join pairs on
// the pool; each split checks the operation's token and counts on one shared
// counter; none once more than 65536 splits would be needed.
std::optional<traits::Division<Point3>> divide_parameter_range_parallel(
    const IntersectionCurve& curve, double t0, double t1, const Point3& p0, const Point3& p1,
    double tol, std::uint32_t depth, std::uint32_t levels);

// The probe fraction in [0.4, 0.6) of an interval with end points p0, p1.
double probe_fraction(const Point3& p0, const Point3& p1);

// ---- local questions about the two surfaces

// The two surfaces touch tangentially near P: both nearest searches (20
// trials) succeed and |n0 · n1| > 0.9999. False when a search fails.
bool surfaces_tangent_at(const geometry::Surface& surface0, const geometry::Surface& surface1,
                         const Point3& p);

// Which way the curve runs against its surfaces, judged at the middle of
// the leader's longest segment (the first of equal ones; of a leader of
// three or more segments, an end segment that points against a longer run
// of its neighbours is passed over), T that segment:
// 2 when nb · (na × T) > 0, 1 when it is negative; none when the
// middle point cannot be brought onto both surfaces or the test is undecided
// (zero, NaN), so the caller's own fallback decides.
std::optional<std::uint8_t> intersection_curve_side(const IntersectionCurve& curve);

// ---- inline definitions

template <core::PointType P>
P polyline_point(const geometry::Polyline<P>& polyline, double t) {
  const std::vector<P>& p = polyline.points;
  const std::size_t n = p.size();
  if (n == 0) return P{};
  // One point has no segment to read, whatever t is (NaN passes both
  // tests below).
  if (n == 1 || t <= 0.0) return p.front();
  if (static_cast<double>(n) <= t + 1.0) return p.back();
  const std::size_t i = base::saturating_cast<std::size_t>(t);
  return p[i] + (p[i + 1] - p[i]) * (t - static_cast<double>(i));
}

template <core::PointType P>
typename P::Diff polyline_direction(const geometry::Polyline<P>& polyline, double t) {
  const std::vector<P>& p = polyline.points;
  const std::size_t n = p.size();
  if (n < 2 || !(t >= 0.0) || static_cast<double>(n) < t + 1.0) return typename P::Diff{};
  const std::size_t i = base::saturating_cast<std::size_t>(t);
  if (i + 1 >= n) return p[n - 1] - p[n - 2];
  return p[i + 1] - p[i];
}

template <core::PointType P>
geometry::Polyline<P> cut_polyline(geometry::Polyline<P>& polyline, double t) {
  std::vector<P>& p = polyline.points;
  if (p.empty()) return {};
  const std::size_t c = std::min(base::saturating_cast<std::size_t>(t), p.size() - 1);
  const double e = t - static_cast<double>(c);
  geometry::Polyline<P> rest;
  if (std::abs(e) <= kTolerance || c + 1 >= p.size()) {
    rest.points.assign(p.begin() + static_cast<std::ptrdiff_t>(c), p.end());
    p.resize(c + 1);
    return rest;
  }
  const P at = p[c] + (p[c + 1] - p[c]) * e;
  rest.points.reserve(p.size() - c);
  rest.points.push_back(at);
  rest.points.insert(rest.points.end(), p.begin() + static_cast<std::ptrdiff_t>(c + 1), p.end());
  p.resize(c + 1);
  p.push_back(at);
  return rest;
}

}  // namespace vantorel::kernel::solid
