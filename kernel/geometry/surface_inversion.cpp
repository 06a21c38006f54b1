// Point inversion on NURBS surfaces. Notation: S(u, v) the surface point,
// S_u, S_v, S_uu, S_uv, S_vv its Euclidean derivatives (rational_jet_impl),
// P the point to invert, r = S − P the residual, f = |r|² the squared
// distance, g = (S_u·r, S_v·r) half the gradient of f, G the Gram matrix
// [S_u·S_u, S_u·S_v; S_u·S_v, S_v·S_v], H = G + [r·S_uu, r·S_uv; r·S_uv, r·S_vv]
// half the Hessian of f, λ the damping of the bounded search, c its current
// point and t a trial point. The bounded search never leaves the box: every
// trial is clamped into it, and a step that pushes a coordinate already on a
// bound further out is cut to zero.
#include "kernel/geometry/surface_inversion.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "base/panic.hpp"
#include "kernel/geometry/point_search_impl.hpp"
#include "kernel/geometry/rational_jet_impl.hpp"
#include "kernel/geometry/tolerances.hpp"

namespace vantorel::kernel::geometry {
namespace {

constexpr double kSmallestNormal = std::numeric_limits<double>::min();
constexpr double kInitialDamping = 0.001;
constexpr double kMinDamping = 1e-12;
constexpr double kMaxDamping = 1e16;
constexpr int kEscapeSizes = 60;

using point_search_detail::matches;

struct Gram {
  double uu, uv, vv;
  double det() const { return uu * vv - uv * uv; }
};

Gram gram(const Vector3& su, const Vector3& sv) { return {dot(su, su), dot(su, sv), dot(sv, sv)}; }

// The box of the bounded search and its clamp.
struct ParamBox {
  double u_min, u_max, v_min, v_max;
  Point2 clamp(const Point2& p) const {
    return {std::min(u_max, std::max(u_min, p.x)), std::min(v_max, std::max(v_min, p.y))};
  }
};

class BoundedSearch {
 public:
  BoundedSearch(const NurbsSurface& surface, const Point3& point, const ParamBox& box)
      : surface_(surface), point_(point), box_(box) {
    tol_u_ = (std::max(std::abs(box.u_min), std::abs(box.u_max)) + 1.0) * kParameterStepShare;
    tol_v_ = (std::max(std::abs(box.v_min), std::abs(box.v_max)) + 1.0) * kParameterStepShare;
    scale_ = std::max(std::max(box.u_max - box.u_min, box.v_max - box.v_min), kSmallestNormal);
  }

  std::optional<Point2> run(const Point2& start, std::size_t trials) {
    c_ = box_.clamp(start);
    f_ = f(c_);
    if (!std::isfinite(f_)) return std::nullopt;
    // Even a budget of 0 trials leaves the bounded phase a few steps.
    const std::size_t budget = 4 * std::max<std::size_t>(trials, 1);
    std::size_t accepted = 0;
    while (f_ != 0.0) {
      const auto jet = rational_jet::first_jet(surface_, c_.x, c_.y);
      const Vector3 r = jet.point - point_;
      const double gu = dot(jet.su, r), gv = dot(jet.sv, r);
      const Gram g = gram(jet.su, jet.sv);
      if (!std::isfinite(gu) || !std::isfinite(gv) || !std::isfinite(g.uu) ||
          !std::isfinite(g.uv) || !std::isfinite(g.vv))
        return std::nullopt;
      if (!damped_step(gu, gv, g)) {
        // No damped step left the point: a minimum, or a saddle to leave.
        const auto minimum = curvature_test();
        if (minimum) return minimum;
      }
      ++accepted;
      if (accepted >= budget) return std::nullopt;
    }
    return c_;
  }

 private:
  double f(const Point2& p) const {
    return distance2(rational_jet::point_at(surface_, p.x, p.y), point_);
  }

  // One Levenberg–Marquardt step with growing damping. True when it moved
  // the point by more than the tolerance (an accepted step); false when the
  // curvature test must decide at c (c may have moved by a hair).
  bool damped_step(double gu, double gv, const Gram& g) {
    if (lambda_ > kMaxDamping) return false;
    const double m = std::max(std::max(g.uu, g.vv), kSmallestNormal);
    const double du_diag = std::max(g.uu, kDampingDiagonalShare * m);
    const double dv_diag = std::max(g.vv, kDampingDiagonalShare * m);
    while (true) {
      const double muu = g.uu + lambda_ * du_diag;
      const double mvv = g.vv + lambda_ * dv_diag;
      const double det = muu * mvv - g.uv * g.uv;
      if (det > 0.0 && std::isfinite(det)) {
        double su = -(mvv * gu - g.uv * gv) / det;
        double sv = -(muu * gv - g.uv * gu) / det;
        const bool blocked_u = (c_.x <= box_.u_min && su < 0.0) || (c_.x >= box_.u_max && su > 0.0);
        const bool blocked_v = (c_.y <= box_.v_min && sv < 0.0) || (c_.y >= box_.v_max && sv > 0.0);
        if (blocked_u) su = 0.0;
        if (blocked_v) sv = 0.0;
        if (blocked_u && !blocked_v) sv = -gv / mvv;
        if (blocked_v && !blocked_u) su = -gu / muu;
        const Point2 t = box_.clamp({c_.x + su, c_.y + sv});
        const double ft = f(t);
        const bool tiny = std::abs(t.x - c_.x) <= tol_u_ && std::abs(t.y - c_.y) <= tol_v_;
        if (ft < f_) {
          lambda_ = std::max(lambda_ / 3.0, kMinDamping);
          c_ = t;
          f_ = ft;
          return !tiny;
        }
        // No decrease (a NaN value included) by a step too small to matter.
        if (tiny) return false;
      }
      lambda_ *= 4.0;
      if (lambda_ > kMaxDamping) return false;
    }
  }

  // At c: the found minimum when f curves upwards in every direction (or the
  // curvature cannot be formed, or no escape lowers f); nothing after a
  // successful escape along the direction of negative curvature.
  std::optional<Point2> curvature_test() {
    const auto jet = rational_jet::second_jet(surface_, c_.x, c_.y);
    const Vector3 r = jet.point - point_;
    const double huu = dot(jet.su, jet.su) + dot(r, jet.suu);
    const double huv = dot(jet.su, jet.sv) + dot(r, jet.suv);
    const double hvv = dot(jet.sv, jet.sv) + dot(r, jet.svv);
    if (!std::isfinite(huu) || !std::isfinite(huv) || !std::isfinite(hvv)) return c_;
    const double half_diff = (huu - hvv) / 2.0;
    const double e = (huu + hvv) / 2.0 - std::sqrt(half_diff * half_diff + huv * huv);
    const double size =
        std::max(std::max(std::abs(huu), std::abs(hvv)), std::max(std::abs(huv), kSmallestNormal));
    if (e >= -kMinimumCurvatureShare * size) return c_;
    Vector2 dir;
    if (std::abs(huv) > kZeroTwist) {
      dir = normalize(Vector2(e - hvv, huv));
    } else {
      dir = huu <= hvv ? Vector2(1.0, 0.0) : Vector2(0.0, 1.0);
    }
    double size_factor = 1.0;
    for (int k = 0; k < kEscapeSizes; ++k, size_factor *= 0.5) {
      const Vector2 s = dir * (size_factor * scale_);
      for (const Point2 t : {box_.clamp(c_ + s), box_.clamp(c_ - s)}) {
        const double ft = f(t);
        if (ft < f_ && !(t == c_)) {
          c_ = t;
          f_ = ft;
          lambda_ = kInitialDamping;
          return std::nullopt;
        }
      }
    }
    return c_;
  }

  const NurbsSurface& surface_;
  Point3 point_;
  ParamBox box_;
  double tol_u_ = 0.0, tol_v_ = 0.0, scale_ = 0.0;
  double lambda_ = kInitialDamping;
  Point2 c_;
  double f_ = 0.0;
};

}  // namespace

std::optional<Point2> search_parameter(const NurbsSurface& surface, const Point3& point,
                                       std::optional<Point2> start, std::size_t trials) {
  const auto [ur, vr] = surface.parameter_range();
  const Point2 from =
      start ? *start
            : surface.nearest_parameter_presearch(point, ur.first, ur.second, vr.first, vr.second);
  const auto exact = [&](const std::optional<Point2>& uv) {
    return uv && matches(rational_jet::point_at(surface, uv->x, uv->y), point);
  };
  if (auto uv = search_parameter_newton(surface, point, from, trials); exact(uv)) return uv;
  if (auto uv = search_parameter_bounded(surface, point, from, ur.first, ur.second, vr.first,
                                         vr.second, trials);
      exact(uv))
    return uv;
  return std::nullopt;
}

std::optional<Point2> search_parameter_newton(const NurbsSurface& surface, const Point3& point,
                                              const Point2& start, std::size_t trials) {
  Point2 uv = start;
  for (std::size_t i = 0; i <= trials; ++i) {
    const auto jet = rational_jet::first_jet(surface, uv.x, uv.y);
    const Gram g = gram(jet.su, jet.sv);
    const double d = g.det();
    if (d == 0.0) return std::nullopt;
    const Vector3 r = jet.point - point;
    const double bu = dot(jet.su, r), bv = dot(jet.sv, r);
    const double du = (g.vv * bu - g.uv * bv) / d;
    const double dv = (g.uu * bv - g.uv * bu) / d;
    const Point2 next(uv.x - du, uv.y - dv);
    if (std::abs(next.x - uv.x) <= kStepTolerance && std::abs(next.y - uv.y) <= kStepTolerance)
      return next;
    uv = next;
  }
  return std::nullopt;
}

std::optional<Point2> search_parameter_bounded(const NurbsSurface& surface, const Point3& point,
                                               const Point2& start, double u_min, double u_max,
                                               double v_min, double v_max, std::size_t trials) {
  point_search_detail::check_clamp_range(u_min, u_max);
  point_search_detail::check_clamp_range(v_min, v_max);
  for (double x : {u_min, u_max, v_min, v_max, start.x, start.y})
    if (!std::isfinite(x)) return std::nullopt;
  BoundedSearch search(surface, point, ParamBox{u_min, u_max, v_min, v_max});
  return search.run(start, trials);
}

std::optional<std::pair<Point3, Point2>> step_toward(const NurbsSurface& surface, const Point2& uv,
                                                     const Point3& current, const Point3& target) {
  const auto jet = rational_jet::first_jet(surface, uv.x, uv.y);
  const Gram g = gram(jet.su, jet.sv);
  const double d = g.det();
  if (d == 0.0) return std::nullopt;
  const Vector3 delta = target - current;
  const double bu = dot(jet.su, delta), bv = dot(jet.sv, delta);
  const Point2 next(uv.x + (g.vv * bu - g.uv * bv) / d, uv.y + (g.uu * bv - g.uv * bu) / d);
  return std::pair{rational_jet::point_at(surface, next.x, next.y), next};
}

}  // namespace vantorel::kernel::geometry
