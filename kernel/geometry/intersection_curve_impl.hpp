#pragma once
// The intersection curve of two surfaces, written once for every surface
// family (model, imported, the fillet engine's rational pairs). Folder-internal:
// the families instantiate it in their own .cpp files and export plain
// overloads (intersection_curve.hpp, step_intersection_search.hpp).
//
// Notation
//   S₀, S₁           the two surfaces; x = (u₀, v₀, u₁, v₁) their parameters
//   P, T             the target point and the normal of the plane the point is
//                    sought in (a leader point and the leader's tangent)
//   n₀, n₁           unit normals; N₀ = S₀u × S₀v, N₁ = S₁u × S₁v unnormalised
//   L, L⁽ᵏ⁾          the leader and its derivatives at t
//   C, C⁽ᵏ⁾          the curve point and its derivatives at t
//   c₀, c₁           the parameter curves t ↦ (u₀, v₀) on S₀, t ↦ (u₁, v₁) on S₁
//   tol              (1 + |P|)·10·1e-6, the closeness of the two surface points
//
// Invariants
//   - A search starts from the hints or from each surface's own nearest-point
//     search (S₀ first; a failure there skips S₁), runs at most trials + 1
//     Newton steps and never clamps x. "Converged" means every component of
//     x moved by at most 1e-6 in one step; a NaN or infinite move never
//     converges. Failure is an absent result, never an error.
//   - A converged point is judged against the start check of the same
//     search: the midpoint may drift from P by 100 times P's start distance
//     from the surfaces; up to 100 times its distance from the tangent-plane
//     line only while neither normal turned by more than a tenth of the sine
//     of the start angle between the surfaces.
//   - Along the curve S₀(c₀) = S₁(c₁) = C and (L − C)·L′ = 0; derivatives of
//     order k follow from differentiating these k times.
//   - Wherever the formulas would divide by zero (touching surfaces, a
//     leader tangent in the plane of n₀ and n₁, collapsed partials) the answer
//     is none and the caller falls back to the leader.
#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "base/panic.hpp"
#include "kernel/core/derivatives.hpp"
#include "kernel/core/vector_math.hpp"
#include "kernel/geometry/bspline_surface.hpp"
#include "kernel/geometry/composite_derivative_counts.hpp"
#include "kernel/geometry/intersection_curve.hpp"
#include "kernel/geometry/intersection_point_check.hpp"
#include "kernel/geometry/parameter_bound.hpp"
#include "kernel/geometry/rational_derivatives.hpp"
#include "kernel/geometry/surface_normal.hpp"
#include "kernel/geometry/surface_normal_model.hpp"
#include "kernel/geometry/surface_search.hpp"
#include "kernel/geometry/tolerances.hpp"

namespace vantorel::kernel::geometry::intersection_detail {

using core::CurveDerivatives;
using core::SurfaceDerivatives;

// ------------------------------------------------------------ the families

// What a surface family lends the searches. Specialised per surface type:
//   point(s, u, v)              the surface point
//   jet(s, order, u, v)         point and partials up to order 1 or 2 (the
//                               second-order fields stay zero for order 1)
//   derivatives(s, n, u, v)     the table of all partials of total order ≤ n
//   normal(s, u, v)             the unit normal
//   nearest_parameter(s, P, N)  the family's nearest-point search without a
//                               hint, N trials
template <class S>
struct SurfaceFamily;

template <class S>
concept IntersectionSurface = requires(const S& s, const Point3& p, double u, double v,
                                       std::size_t n) {
  { SurfaceFamily<S>::point(s, u, v) } -> std::same_as<Point3>;
  { SurfaceFamily<S>::jet(s, n, u, v) } -> std::same_as<SurfaceSecondDerivatives>;
  { SurfaceFamily<S>::derivatives(s, n, u, v) } -> std::same_as<SurfaceDerivatives<Vector3>>;
  { SurfaceFamily<S>::normal(s, u, v) } -> std::same_as<Vector3>;
  { SurfaceFamily<S>::nearest_parameter(s, p, n) } -> std::same_as<std::optional<Point2>>;
};

// A jet read from a derivative table of order 1 or 2.
inline SurfaceSecondDerivatives jet_from_table(const SurfaceDerivatives<Vector3>& d) {
  SurfaceSecondDerivatives j{Point3::from_vec(d(0, 0)), d(1, 0), d(0, 1), {}, {}, {}};
  if (d.max_order() >= 2) {
    j.uuder = d(2, 0);
    j.uvder = d(1, 1);
    j.vvder = d(0, 2);
  }
  return j;
}

// ------------------------------------------------------------ model and rational surfaces

// The start normal of a search together with its first step's jet, where a
// family can give both from one evaluation at the start parameters (where
// the first step is taken: the start is not clamped or moved).
struct StartFrame {
  Vector3 normal;
  std::optional<SurfaceSecondDerivatives> jet;  // none: the step evaluates it
};

// A rational surface's point and first partials from its homogeneous table
// of order 1 (table[m·2 + n] = A_(m, n)): the general derivative table's
// quotient operations, S = A / w and S_u = (A_u − S·w_u) / w (S_v alike).
inline SurfaceSecondDerivatives rational_first_jet(const Vector4 (&table)[4]) {
  const double w = table[0].w;
  const Vector3 s = table[0].truncate() / w;
  return {Point3::from_vec(s), (table[2].truncate() - s * table[2].w) / w,
          (table[1].truncate() - s * table[1].w) / w, {}, {}, {}};
}

// Model surfaces: their own derivative tables, normals and foot-point search.
template <>
struct SurfaceFamily<Surface> {
  static Point3 point(const Surface& s, double u, double v) { return s.evaluate(u, v); }
  // The plane search asks for the point and first partials on every step.
  // For planes, rational and polynomial splines they come straight from the
  // kind's own evaluation, which does the table's arithmetic (the same
  // homogeneous table, the same quotient operations) and so gives its
  // entries bit for bit, without filling, copying and reading back a
  // general derivative table each step.
  static SurfaceSecondDerivatives jet(const Surface& s, std::size_t order, double u, double v) {
    if (order == 1) {
      if (const auto* n = std::get_if<NurbsSurface>(&s.kind)) {
        Vector4 table[4];
        unwrap_or_panic(n->non_rationalized().try_evaluate_derivatives(1, u, v, table));
        return rational_first_jet(table);
      }
      if (const auto* p = std::get_if<Plane>(&s.kind))
        return {s.evaluate(u, v), p->p - p->o, p->q - p->o, {}, {}, {}};
      if (const auto* b = std::get_if<BsplineSurface<Point3>>(&s.kind)) {
        Vector3 d[4];  // d[m·2 + n] = S_(m, n)
        unwrap_or_panic(b->try_evaluate_derivatives(1, u, v, d));
        return {Point3::from_vec(d[0]), d[2], d[1], {}, {}, {}};
      }
    }
    return jet_from_table(s.derivatives(order, u, v));
  }
  static core::SurfaceDerivatives<Vector3> derivatives(const Surface& s, std::size_t n, double u,
                                                       double v) {
    return s.derivatives(n, u, v);
  }
  static Vector3 normal(const Surface& s, double u, double v) {
    return geometry::normal(s, u, v);
  }
  // A rational surface's normal and first jet share one homogeneous table:
  // the normal's own and the jet's are the same evaluation at (u, v).
  static StartFrame start_frame(const Surface& s, double u, double v) {
    if (const auto* n = std::get_if<NurbsSurface>(&s.kind)) {
      Vector4 table[4];
      unwrap_or_panic(n->non_rationalized().try_evaluate_derivatives(1, u, v, table));
      return {geometry::normal(*n, u, v, table), rational_first_jet(table)};
    }
    return {normal(s, u, v), std::nullopt};
  }
  static std::optional<Point2> nearest_parameter(const Surface& s, const Point3& p,
                                                 std::size_t trials) {
    return geometry::nearest_parameter(s, p, std::nullopt, trials);
  }
};

// Rational surfaces: Euclidean partials, each from the homogeneous
// derivatives; points are the homogeneous point divided by its weight.
template <>
struct SurfaceFamily<NurbsSurface> {
  static Point3 point(const NurbsSurface& s, double u, double v) {
    return core::to_point(s.homogeneous_derivative(0, 0, u, v));
  }
  static SurfaceSecondDerivatives jet(const NurbsSurface& s, std::size_t order, double u,
                                      double v) {
    SurfaceSecondDerivatives j{point(s, u, v), nurbs_surface_derivative_mn(s, 1, 0, u, v),
                               nurbs_surface_derivative_mn(s, 0, 1, u, v), {}, {}, {}};
    if (order >= 2) {
      j.uuder = nurbs_surface_derivative_mn(s, 2, 0, u, v);
      j.uvder = nurbs_surface_derivative_mn(s, 1, 1, u, v);
      j.vvder = nurbs_surface_derivative_mn(s, 0, 2, u, v);
    }
    return j;
  }
  static core::SurfaceDerivatives<Vector3> derivatives(const NurbsSurface& s, std::size_t n,
                                                       double u, double v) {
    core::SurfaceDerivatives<Vector3> out(n);
    for (std::size_t i = 0; i <= n; ++i)
      for (std::size_t j = 0; i + j <= n; ++j) out(i, j) = nurbs_surface_derivative_mn(s, i, j, u, v);
    return out;
  }
  static Vector3 normal(const NurbsSurface& s, double u, double v) {
    return geometry::normal(s, u, v);
  }
  // The grid presearch over the parameter rectangle, then the foot-point
  // iteration from the best node.
  static std::optional<Point2> nearest_parameter(const NurbsSurface& s, const Point3& p,
                                                 std::size_t trials) {
    const auto [u_range, v_range] = s.parameter_range();
    const Point2 start = s.nearest_parameter_presearch(p, u_range.first, u_range.second,
                                                       v_range.first, v_range.second);
    return s.search_nearest_parameter(p, start, trials);
  }
};

// ------------------------------------------------------------ small helpers

inline bool is_finite(const Vector3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
inline bool is_finite(const Point3& p) { return is_finite(p.to_vec()); }

// Every coordinate within 1e-6 (NaN never).
inline bool within_tolerance(const Point3& a, const Point3& b) {
  return std::abs(a.x - b.x) <= kPointTolerance && std::abs(a.y - b.y) <= kPointTolerance &&
         std::abs(a.z - b.z) <= kPointTolerance;
}

inline bool converged(const Vector4& before, const Vector4& after) {
  for (std::size_t i = 0; i < 4; ++i)
    if (!(std::abs(after[i] - before[i]) <= kStepTolerance)) return false;
  return true;
}

inline Point3 halfway(const Point3& a, const Point3& b) { return a + (b - a) * 0.5; }

// ------------------------------------------------------------ start and acceptance

// The start check from the start normals n₀, n₁ at the start parameters.
inline IntersectionStart start_check_with(const Vector3& normal0, const Vector3& normal1,
                                          const Point3& point0, const Point3& point1,
                                          const Point3& p) {
  IntersectionStart start;
  start.on_both_surfaces = within_tolerance(point0, p) && within_tolerance(point1, p);
  start.normal0 = normal0;
  start.normal1 = normal1;
  const Vector3& n0 = start.normal0;
  const Vector3& n1 = start.normal1;
  if (is_finite(n0) && is_finite(n1)) {
    const Vector3 c = core::cross(n0, n1);
    // Nearly tangent surfaces have no usable tangent-plane line.
    if (!(core::magnitude(c) < kTenTolerances)) {
      const auto inverse = core::Matrix3::from_cols(n0, n1, c).transpose().inverse();
      if (inverse) {
        // P + δ is the foot of P on the line where both tangent planes meet.
        const Vector3 delta =
            *inverse * Vector3(core::dot(n0, point0 - p), core::dot(n1, point1 - p), 0.0);
        const double length = core::magnitude(delta);
        if (std::isfinite(length)) {
          start.line_distance = length;
          start.on_both_surfaces = start.on_both_surfaces && length <= kPointTolerance;
        }
      }
    }
  }
  start.far_distance = std::fmax(core::distance(p, point0), core::distance(p, point1));
  return start;
}

template <IntersectionSurface S>
IntersectionStart start_check(const S& s0, const Point2& uv0, const Point3& point0, const S& s1,
                              const Point2& uv1, const Point3& point1, const Point3& p) {
  using F = SurfaceFamily<S>;
  const Vector3 normal0 = F::normal(s0, uv0.x, uv0.y);
  const Vector3 normal1 = F::normal(s1, uv1.x, uv1.y);
  return start_check_with(normal0, normal1, point0, point1, p);
}

template <IntersectionSurface S>
bool accept(const Point3& point0, const Point3& point1, const Point3& p,
            const IntersectionStart& start, const S& s0, const Point2& uv0, const S& s1,
            const Point2& uv1) {
  using F = SurfaceFamily<S>;
  if (!is_finite(point0) || !is_finite(point1)) return false;
  const double tol = (1.0 + core::magnitude(p.to_vec())) * kTenTolerances;
  if (!(core::distance(point1, point0) <= tol)) return false;
  const double drift = core::distance(p, halfway(point0, point1));
  if (drift <= tol + 100.0 * start.far_distance) return true;
  if (drift > tol + 100.0 * std::fmax(start.far_distance, start.line_distance)) return false;
  const Vector3 n0 = F::normal(s0, uv0.x, uv0.y);
  const Vector3 n1 = F::normal(s1, uv1.x, uv1.y);
  const double turn =
      std::fmax(core::magnitude(n0 - start.normal0), core::magnitude(n1 - start.normal1));
  return std::isfinite(turn) &&
         turn <= 0.1 * core::magnitude(core::cross(start.normal0, start.normal1));
}

// ------------------------------------------------------------ the two searches

struct SearchStart {
  Point2 uv0, uv1;
  Point3 point0, point1;
  IntersectionStart check;
  // The plane search's first-step jets, where the family evaluated them
  // with the start normals.
  std::optional<SurfaceSecondDerivatives> jet0, jet1;
};

// Surface points at the hints that the caller evaluated already.
struct KnownPoints {
  std::optional<Point3> point0, point1;
};

template <class S>
concept HasStartFrame = requires(const S& s, double u, double v) {
  { SurfaceFamily<S>::start_frame(s, u, v) } -> std::same_as<StartFrame>;
};

// `first_jets`: the caller's first step takes the order-1 jets at the start
// parameters, which a family with start frames gives with the normals.
// `known`: the points at the hints, where given (ignored without a hint).
template <IntersectionSurface S>
std::optional<SearchStart> begin_search(const S& s0, std::optional<Point2> hint0, const S& s1,
                                        std::optional<Point2> hint1, const Point3& p,
                                        std::size_t trials, bool first_jets = false,
                                        const KnownPoints& known = {}) {
  using F = SurfaceFamily<S>;
  const std::optional<Point2> uv0 = hint0 ? hint0 : F::nearest_parameter(s0, p, trials);
  if (!uv0) return std::nullopt;
  const std::optional<Point2> uv1 = hint1 ? hint1 : F::nearest_parameter(s1, p, trials);
  if (!uv1) return std::nullopt;
  if constexpr (HasStartFrame<S>) {
    if (first_jets) {
      StartFrame frame0 = F::start_frame(s0, uv0->x, uv0->y);
      StartFrame frame1 = F::start_frame(s1, uv1->x, uv1->y);
      // A frame's jet holds the surface point at the start parameters, the
      // point evaluation's bits (a spline's table and its point share their
      // window and sums), so the start point is read from it.
      const auto start_point = [&](const S& s, const Point2& uv, bool hinted,
                                   const std::optional<Point3>& at_hint,
                                   const StartFrame& frame) {
        if (hinted && at_hint) return *at_hint;
        return frame.jet ? frame.jet->point : F::point(s, uv.x, uv.y);
      };
      SearchStart start{*uv0,
                        *uv1,
                        start_point(s0, *uv0, hint0.has_value(), known.point0, frame0),
                        start_point(s1, *uv1, hint1.has_value(), known.point1, frame1),
                        {},
                        frame0.jet,
                        frame1.jet};
      start.check = start_check_with(frame0.normal, frame1.normal, start.point0, start.point1, p);
      return start;
    }
  }
  const Point3 point0 = hint0 && known.point0 ? *known.point0 : F::point(s0, uv0->x, uv0->y);
  const Point3 point1 = hint1 && known.point1 ? *known.point1 : F::point(s1, uv1->x, uv1->y);
  SearchStart start{*uv0, *uv1, point0, point1, {}, {}, {}};
  start.check = start_check(s0, start.uv0, start.point0, s1, start.uv1, start.point1, p);
  return start;
}

template <IntersectionSurface S>
std::optional<IntersectionPoint> accept_converged(const S& s0, const S& s1, const Vector4& x,
                                                  const Point3& p, const IntersectionStart& check) {
  using F = SurfaceFamily<S>;
  const Point2 uv0(x.x, x.y), uv1(x.z, x.w);
  const Point3 q0 = F::point(s0, uv0.x, uv0.y);
  const Point3 q1 = F::point(s1, uv1.x, uv1.y);
  if (!accept(q0, q1, p, check, s0, uv0, s1, uv1)) return std::nullopt;
  return IntersectionPoint{uv0, halfway(q0, q1), uv1};
}

// The plane search's Newton move J⁻¹·F at the jets d0, d1 (x less the move
// is the next x); none where the Jacobian is singular.
inline std::optional<Vector4> plane_step(const SurfaceSecondDerivatives& d0,
                                         const SurfaceSecondDerivatives& d1, const Point3& p,
                                         const Vector3& t) {
  const Vector3 gap = d0.point - d1.point;
  const Vector4 f(gap.x, gap.y, gap.z, core::dot(t, core::midpoint(d0.point, d1.point) - p));
  const core::Matrix4 j = core::Matrix4::from_cols(
      core::extend(d0.uder, 0.5 * core::dot(t, d0.uder)),
      core::extend(d0.vder, 0.5 * core::dot(t, d0.vder)),
      core::extend(-d1.uder, 0.5 * core::dot(t, d1.uder)),
      core::extend(-d1.vder, 0.5 * core::dot(t, d1.vder)));
  const std::optional<core::Matrix4> inverse = j.inverse();
  if (!inverse) return std::nullopt;
  return *inverse * f;
}

// The point of both surfaces whose midpoint lies in the plane through P with
// normal T. Residual F = (S₀ − S₁, T·(½(S₀ + S₁) − P)). A singular Jacobian or
// an exhausted budget ends in the touching test at the start parameters.
template <IntersectionSurface S>
std::optional<IntersectionPoint> point_in_plane(const S& s0, std::optional<Point2> hint0,
                                                const S& s1, std::optional<Point2> hint1,
                                                const Point3& p, const Vector3& t,
                                                std::size_t trials, const KnownPoints& known = {}) {
  using F = SurfaceFamily<S>;
  const std::optional<SearchStart> start = begin_search(s0, hint0, s1, hint1, p, trials, true, known);
  if (!start) return std::nullopt;
  if (start->check.on_both_surfaces) return IntersectionPoint{start->uv0, p, start->uv1};
  Vector4 x(start->uv0.x, start->uv0.y, start->uv1.x, start->uv1.y);
  for (std::size_t step = 0; step <= trials; ++step) {
    // x is still the start on the first step.
    const SurfaceSecondDerivatives d0 =
        step == 0 && start->jet0 ? *start->jet0 : F::jet(s0, 1, x.x, x.y);
    const SurfaceSecondDerivatives d1 =
        step == 0 && start->jet1 ? *start->jet1 : F::jet(s1, 1, x.z, x.w);
    const std::optional<Vector4> move = plane_step(d0, d1, p, t);
    if (!move) break;
    const Vector4 next = x - *move;
    if (converged(x, next)) return accept_converged(s0, s1, next, p, start->check);
    x = next;
  }
  // Touching surfaces make the Jacobian singular; their common start point
  // is the answer there.
  const Vector3 gap = start->point0 - start->point1;
  const bool touching =
      std::abs(gap.x) <= kPointTolerance && std::abs(gap.y) <= kPointTolerance &&
      std::abs(gap.z) <= kPointTolerance &&
      core::magnitude(core::cross(start->check.normal0, start->check.normal1)) < kSineTolerance;
  if (!touching) return std::nullopt;
  return IntersectionPoint{start->uv0, halfway(start->point0, start->point1), start->uv1};
}

// The foot of P on the intersection: the point of both surfaces whose offset
// from P is perpendicular to C = N₀ × N₁. Residual F = (S₀ − S₁, C·R) with
// R = ½(S₀ + S₁) − P; the fourth Jacobian row differentiates C as well.
template <IntersectionSurface S>
std::optional<IntersectionPoint> nearest_point(const S& s0, std::optional<Point2> hint0,
                                               const S& s1, std::optional<Point2> hint1,
                                               const Point3& p, std::size_t trials) {
  using F = SurfaceFamily<S>;
  const std::optional<SearchStart> start = begin_search(s0, hint0, s1, hint1, p, trials);
  if (!start) return std::nullopt;
  if (start->check.on_both_surfaces) return IntersectionPoint{start->uv0, p, start->uv1};
  Vector4 x(start->uv0.x, start->uv0.y, start->uv1.x, start->uv1.y);
  for (std::size_t step = 0; step <= trials; ++step) {
    const SurfaceSecondDerivatives d0 = F::jet(s0, 2, x.x, x.y);
    const SurfaceSecondDerivatives d1 = F::jet(s1, 2, x.z, x.w);
    const Vector3 n0 = core::cross(d0.uder, d0.vder);
    const Vector3 n1 = core::cross(d1.uder, d1.vder);
    const Vector3 n0u = core::cross(d0.uuder, d0.vder) + core::cross(d0.uder, d0.uvder);
    const Vector3 n0v = core::cross(d0.uvder, d0.vder) + core::cross(d0.uder, d0.vvder);
    const Vector3 n1u = core::cross(d1.uuder, d1.vder) + core::cross(d1.uder, d1.uvder);
    const Vector3 n1v = core::cross(d1.uvder, d1.vder) + core::cross(d1.uder, d1.vvder);
    const Vector3 c = core::cross(n0, n1);
    const Vector3 r = core::midpoint(d0.point, d1.point) - p;
    const Vector3 gap = d0.point - d1.point;
    const Vector4 f(gap.x, gap.y, gap.z, core::dot(c, r));
    const core::Matrix4 j = core::Matrix4::from_cols(
        core::extend(d0.uder, core::dot(core::cross(n0u, n1), r) + 0.5 * core::dot(c, d0.uder)),
        core::extend(d0.vder, core::dot(core::cross(n0v, n1), r) + 0.5 * core::dot(c, d0.vder)),
        core::extend(-d1.uder, core::dot(core::cross(n0, n1u), r) + 0.5 * core::dot(c, d1.uder)),
        core::extend(-d1.vder, core::dot(core::cross(n0, n1v), r) + 0.5 * core::dot(c, d1.vder)));
    const std::optional<core::Matrix4> inverse = j.inverse();
    if (!inverse) return std::nullopt;
    const Vector4 next = x - *inverse * f;
    if (converged(x, next)) return accept_converged(s0, s1, next, p, start->check);
    x = next;
  }
  return std::nullopt;
}

// A found point carried onto both surfaces to rounding: the searches above
// take a start within kPointTolerance of both surfaces as it stands, and a
// curve whose points lie that far off a surface bends away from it between
// them. At most `steps` steps of the plane search's Newton iteration from
// the found parameters, the midpoint held in the plane through the found
// point with normal T; they stop once no parameter moves by more than
// kSettledStep of its size. None where the Jacobian is singular, a step is
// not finite, the two surface points end neither nearer each other than
// they began nor within rounding of each other, or the midpoint moves
// farther than tol from the found point: the caller keeps the point it had.
inline constexpr double kSettledStep = 1e-14;

template <IntersectionSurface S>
std::optional<IntersectionPoint> refine_point(const S& s0, const S& s1, const IntersectionPoint& found,
                                              const Vector3& t, std::size_t steps) {
  using F = SurfaceFamily<S>;
  const Point3& p = found.point;
  Vector4 x(found.parameter0.x, found.parameter0.y, found.parameter1.x, found.parameter1.y);
  double start_gap = -1.0;
  for (std::size_t step = 0; step < steps; ++step) {
    const SurfaceSecondDerivatives d0 = F::jet(s0, 1, x.x, x.y);
    const SurfaceSecondDerivatives d1 = F::jet(s1, 1, x.z, x.w);
    if (step == 0) start_gap = core::distance(d0.point, d1.point);
    const std::optional<Vector4> move = plane_step(d0, d1, p, t);
    if (!move) return std::nullopt;
    bool settled = true;
    for (std::size_t i = 0; i < 4; ++i) {
      if (!std::isfinite((*move)[i])) return std::nullopt;
      settled = settled && std::abs((*move)[i]) <= kSettledStep * (1.0 + std::abs(x[i]));
    }
    x = x - *move;
    if (settled) break;
  }
  const Point2 uv0(x.x, x.y), uv1(x.z, x.w);
  const Point3 q0 = F::point(s0, uv0.x, uv0.y);
  const Point3 q1 = F::point(s1, uv1.x, uv1.y);
  const double gap = core::distance(q0, q1);
  if (!is_finite(q0) || !is_finite(q1) ||
      !(gap <= start_gap || gap <= kSettledStep * (1.0 + core::magnitude(p.to_vec()))))
    return std::nullopt;
  const Point3 mid = halfway(q0, q1);
  const double tol = (1.0 + core::magnitude(p.to_vec())) * kTenTolerances;
  if (!(core::distance(mid, p) <= tol)) return std::nullopt;
  return IntersectionPoint{uv0, mid, uv1};
}

// The curve point for a leader point P with tangent T: the plane search,
// then the nearest search; none when both fail.
template <IntersectionSurface S>
std::optional<IntersectionPoint> locate(const S& s0, const S& s1, const Point3& p,
                                        const Vector3& t, std::size_t trials) {
  if (auto found = point_in_plane(s0, std::nullopt, s1, std::nullopt, p, t, trials)) return found;
  return nearest_point(s0, std::nullopt, s1, std::nullopt, p, trials);
}

// How the curve evaluations below find their point: locate itself, or a
// family's own finder that gives exactly what locate gives.
struct PlainLocate {
  template <IntersectionSurface S>
  std::optional<IntersectionPoint> operator()(const S& s0, const S& s1, const Point3& p,
                                              const Vector3& t, std::size_t trials) const {
    return locate(s0, s1, p, t, trials);
  }
};

// ------------------------------------------------------------ derivatives

// The first derivative at a found, non-tangent point: k·(n₀ × n₁) with
// k = (L′·L′ − L″·(C − L)) / (L′·(n₀ × n₁)). None when the surfaces touch
// (|n₀ × n₁| < 10·1e-6) and when the leader tangent lies in the plane of the
// two normals, where k would not be finite.
inline std::optional<Vector3> tangent_at(const Vector3& n0, const Vector3& n1, const Point3& c,
                                         const CurveDerivatives<Vector3>& leader) {
  if (leader.max_order() < 2) base::panic("the leader's derivatives must reach order 2");
  const Vector3 direction = core::cross(n0, n1);
  if (core::magnitude(direction) < kTenTolerances) return std::nullopt;
  const Vector3& l1 = leader[1];
  const Vector3& l2 = leader[2];
  const double k = (core::dot(l1, l1) - core::dot(l2, c - Point3::from_vec(leader[0]))) /
                   core::dot(l1, direction);
  const Vector3 tangent = direction * k;
  if (!is_finite(tangent)) return std::nullopt;
  return tangent;
}

inline bool surfaces_touch(const Vector3& n0, const Vector3& n1) {
  return core::magnitude(core::cross(n0, n1)) < kTenTolerances;
}

// Everything the order-k step reads: both derivative tables of order N at
// the found parameters, both unit normals there, and the leader's
// derivatives up to order N + 1.
struct DerivativeContext {
  SurfaceDerivatives<Vector3> surface0;
  Vector3 normal0;
  SurfaceDerivatives<Vector3> surface1;
  Vector3 normal1;
  CurveDerivatives<Vector3> leader;
};

// Entry k of the curve and of both parameter curves from their entries below
// k (entry k zero on entry). K₀, K₁: the k-th derivatives of S₀(c₀), S₁(c₁)
// without the unknown terms S_u u⁽ᵏ⁾ + S_v v⁽ᵏ⁾; σ: the k-th derivative of
// (L − C)·L′ without −C⁽ᵏ⁾·L′. C⁽ᵏ⁾ = X solves n₀·X = n₀·K₀, n₁·X = n₁·K₁,
// L′·X = σ; then a·S_u + b·S_v + w·n = X − K gives (u⁽ᵏ⁾, v⁽ᵏ⁾) = (a, b) on
// each surface. False, with nothing written, when a determinant is exactly 0
// or a result is not finite.
inline bool derivative_of_order(const DerivativeContext& ctx, CurveDerivatives<Vector2>& c0,
                                CurveDerivatives<Vector2>& c1, CurveDerivatives<Vector3>& curve,
                                std::size_t k) {
  // Counted u/v choices at high orders: the arrays go up to order 30.
  const Vector3 k0 = surface_curve_derivative(ctx.surface0, c0, k);
  const Vector3 k1 = surface_curve_derivative(ctx.surface1, c1, k);

  // Σ C(k, a)·L⁽ᵃ⁺¹⁾·(L − C)⁽ᵏ⁻ᵃ⁾ over a = 0 … k.
  CurveDerivatives<Vector3> shifted(k);
  for (std::size_t a = 0; a <= k; ++a) shifted[a] = ctx.leader[a + 1];
  CurveDerivatives<Vector3> offset(k);
  for (std::size_t a = 0; a <= k; ++a) offset[a] = ctx.leader[a] - curve[a];
  std::uint64_t binomial = 1;
  double sigma = 0.0;
  for (std::size_t a = 0; a <= k; ++a)
    sigma = core::dot_derivative_term(shifted, offset, k, a, binomial, sigma);

  const Vector3& n0 = ctx.normal0;
  const Vector3& n1 = ctx.normal1;
  const Vector3& l1 = ctx.leader[1];
  const double det = core::dot(n0, core::cross(n1, l1));
  if (det == 0.0) return false;
  const Vector3 x = (core::cross(n1, l1) * core::dot(n0, k0) + core::cross(l1, n0) * core::dot(n1, k1) +
                     core::cross(n0, n1) * sigma) /
                    det;

  // (a, b) of a·S_u + b·S_v + w·n = d by Cramer's rule; w is not needed.
  const auto split = [](const Vector3& su, const Vector3& sv, const Vector3& n,
                        const Vector3& d) -> std::optional<Vector2> {
    const double det = core::dot(su, core::cross(sv, n));
    if (det == 0.0) return std::nullopt;
    const Vector2 ab(core::dot(d, core::cross(sv, n)) / det, core::dot(d, core::cross(n, su)) / det);
    if (!std::isfinite(ab.x) || !std::isfinite(ab.y)) return std::nullopt;
    return ab;
  };
  const auto ab0 = split(ctx.surface0(1, 0), ctx.surface0(0, 1), n0, x - k0);
  if (!ab0) return false;
  const auto ab1 = split(ctx.surface1(1, 0), ctx.surface1(0, 1), n1, x - k1);
  if (!ab1 || !is_finite(x)) return false;
  curve[k] = x;
  c0[k] = *ab0;
  c1[k] = *ab1;
  return true;
}

// The curve's derivatives 0 … n at a found point whose normals n₀, n₁ are
// known not to touch, from the leader's derivatives up to order n + 1.
template <IntersectionSurface S>
std::optional<CurveDerivatives<Vector3>> derivative_recursion(const S& s0, const S& s1,
                                                              const IntersectionPoint& at,
                                                              const Vector3& n0, const Vector3& n1,
                                                              const CurveDerivatives<Vector3>& leader,
                                                              std::size_t n) {
  using F = SurfaceFamily<S>;
  if (leader.max_order() < n + 1)
    base::panic("the leader's derivatives must reach one order beyond the curve's");
  const DerivativeContext ctx{F::derivatives(s0, n, at.parameter0.x, at.parameter0.y), n0,
                              F::derivatives(s1, n, at.parameter1.x, at.parameter1.y), n1,
                              leader};
  CurveDerivatives<Vector3> curve(n);
  curve[0] = at.point.to_vec();
  CurveDerivatives<Vector2> c0(n), c1(n);
  c0[0] = at.parameter0.to_vec();
  c1[0] = at.parameter1.to_vec();
  for (std::size_t k = 1; k <= n; ++k)
    if (!derivative_of_order(ctx, c0, c1, curve, k)) return std::nullopt;
  return curve;
}

// derivative_recursion with the normals taken at the point; none also where
// the surfaces touch.
template <IntersectionSurface S>
std::optional<CurveDerivatives<Vector3>> derivatives_at(const S& s0, const S& s1,
                                                        const IntersectionPoint& at,
                                                        const CurveDerivatives<Vector3>& leader,
                                                        std::size_t n) {
  using F = SurfaceFamily<S>;
  const Vector3 n0 = F::normal(s0, at.parameter0.x, at.parameter0.y);
  const Vector3 n1 = F::normal(s1, at.parameter1.x, at.parameter1.y);
  if (surfaces_touch(n0, n1)) return std::nullopt;
  return derivative_recursion(s0, s1, at, n0, n1, leader, n);
}

// ------------------------------------------------------------ the curve

// Which leader ranges snap the curve's ends onto the leader's: model curves
// snap at any two bounded ends, imported curves only at two included ones.
enum class EndSnap : std::uint8_t { BoundedEnds, IncludedEnds };

inline bool snaps(const ParameterBound& bound, EndSnap rule) {
  return rule == EndSnap::BoundedEnds ? bound.is_bounded()
                                      : bound.kind == ParameterBound::Kind::Included;
}

// The leader needs parameter_bounds(), evaluate(t), derivative(t) and
// derivatives(n, t).
template <class Leader>
concept IntersectionLeader = requires(const Leader& l, double t, std::size_t n) {
  { l.parameter_bounds() } -> std::same_as<ParameterBounds>;
  { l.evaluate(t) } -> std::same_as<Point3>;
  { l.derivative(t) } -> std::same_as<Vector3>;
  { l.derivatives(n, t) } -> std::same_as<CurveDerivatives<Vector3>>;
};

template <IntersectionSurface S, IntersectionLeader Leader, class Locate = PlainLocate>
Point3 curve_point(const S& s0, const S& s1, const Leader& leader, double t, EndSnap rule,
                   const Locate& find = {}) {
  const auto [start, end] = leader.parameter_bounds();
  if (snaps(start, rule) && snaps(end, rule)) {
    // The curve begins and ends exactly where its leader does.
    if (std::abs(t - start.value) <= kParameterTolerance) return leader.evaluate(start.value);
    if (std::abs(t - end.value) <= kParameterTolerance) return leader.evaluate(end.value);
  }
  const Point3 p = leader.evaluate(t);
  const auto found = find(s0, s1, p, leader.derivative(t), kIntersectionTrials);
  return found ? found->point : p;
}

template <IntersectionSurface S, IntersectionLeader Leader, class Locate = PlainLocate>
Vector3 curve_derivative(const S& s0, const S& s1, const Leader& leader, double t,
                         const Locate& find = {}) {
  using F = SurfaceFamily<S>;
  const CurveDerivatives<Vector3> l = leader.derivatives(2, t);
  const auto found = find(s0, s1, leader.evaluate(t), leader.derivative(t), kIntersectionTrials);
  if (!found) return l[1];
  const Vector3 n0 = F::normal(s0, found->parameter0.x, found->parameter0.y);
  const Vector3 n1 = F::normal(s1, found->parameter1.x, found->parameter1.y);
  return tangent_at(n0, n1, found->point, l).value_or(l[1]);
}

// Without a point: the leader's derivatives. Where the surfaces touch, or
// where a step of the recursion has no solution: the leader's derivatives
// with entry 0 the found point.
template <IntersectionSurface S, IntersectionLeader Leader, class Locate = PlainLocate>
CurveDerivatives<Vector3> curve_derivatives(const S& s0, const S& s1, const Leader& leader,
                                            std::size_t n, double t, const Locate& find = {}) {
  using F = SurfaceFamily<S>;
  const auto found = find(s0, s1, leader.evaluate(t), leader.derivative(t), kIntersectionTrials);
  if (!found) return leader.derivatives(n, t);
  const Vector3 n0 = F::normal(s0, found->parameter0.x, found->parameter0.y);
  const Vector3 n1 = F::normal(s1, found->parameter1.x, found->parameter1.y);
  if (!surfaces_touch(n0, n1)) {
    if (auto d = derivative_recursion(s0, s1, *found, n0, n1, leader.derivatives(n + 1, t), n))
      return *d;
  }
  CurveDerivatives<Vector3> out = leader.derivatives(n, t);
  out[0] = found->point.to_vec();
  return out;
}

}  // namespace vantorel::kernel::geometry::intersection_detail
