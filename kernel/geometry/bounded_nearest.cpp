/*
 * Minimises squared distance over a surface's parameter rectangle by local descent. The two entry
 * points differ only in where the descent starts, at the best node of a coarse grid or at a point
 * the caller gives; both check the rectangle before building the search object. That object
 * repeats damped steps, and a stalled step hands over to a curvature test, which either accepts
 * the point or moves it and lets the steps resume. Both stages work on the same current point,
 * distance, damping and iteration count.
 */
#include "kernel/geometry/bounded_nearest.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "kernel/geometry/tolerances.hpp"

namespace vantorel::kernel::geometry {

namespace {

using core::Point2;
using core::Point3;
using core::Vector3;

constexpr double kSmallestNormal = std::numeric_limits<double>::min();
constexpr int kGrid = 50;
constexpr int kMaxIterations = 400;
constexpr double kStartDamping = 0.001;

struct Rectangle {
  double u_min, u_max, v_min, v_max;

  // Needs min ≤ max on both sides, as std::clamp does, so both entry points turn reversed
  // rectangles away first. A NaN coordinate passes through unchanged.
  Point2 clamp(Point2 x) const {
    return {std::clamp(x.x, u_min, u_max), std::clamp(x.y, v_min, v_max)};
  }
};

class Search {
 public:
  Search(const Surface& surface, const Point3& p, const Rectangle& r)
      : s_(surface), p_(p), r_(r) {
    // The tolerance grows with the largest bound, and the added 1 keeps it from vanishing near
    // zero: a side [0, 1] gives 2 · kParameterStepShare.
    tol_u_ = (std::max(std::abs(r.u_min), std::abs(r.u_max)) + 1.0) * kParameterStepShare;
    tol_v_ = (std::max(std::abs(r.v_min), std::abs(r.v_max)) + 1.0) * kParameterStepShare;
    // The floor keeps the span positive when the rectangle is a single point.
    span_ = std::max({r.u_max - r.u_min, r.v_max - r.v_min, kSmallestNormal});
  }

  double distance2(const Point2& x) const { return core::distance2(s_.evaluate(x.x, x.y), p_); }

  std::optional<Point2> run(Point2 x) {
    x_ = r_.clamp(x);
    f_ = distance2(x_);
    if (!std::isfinite(f_)) return std::nullopt;
    lambda_ = kStartDamping;
    k_ = 0;
    for (;;) {
      if (f_ == 0.0) return x_;
      const Outcome step = damped_step();
      if (step == Outcome::Fail) return std::nullopt;
      if (step == Outcome::Done) return x_;
    }
  }

 private:
  enum class Outcome { Continue, Done, Fail };

  // One outer iteration: damped trials until one decreases f, or the
  // curvature check once the steps stall.
  Outcome damped_step() {
    const Vector3 r = s_.evaluate(x_.x, x_.y) - p_;
    const Vector3 su = s_.u_derivative(x_.x, x_.y);
    const Vector3 sv = s_.v_derivative(x_.x, x_.y);
    const double a0 = core::dot(su, su), b = core::dot(su, sv), c0 = core::dot(sv, sv);
    // Half the gradient of f. The factor 2 is dropped here and in the second derivatives of the
    // curvature test alike.
    const double gu = core::dot(su, r), gv = core::dot(sv, r);
    if (!std::isfinite(a0) || !std::isfinite(b) || !std::isfinite(c0) || !std::isfinite(gu) ||
        !std::isfinite(gv))
      return Outcome::Fail;
    // Where a derivative vanishes, as at a pole, its diagonal entry is 0 and damping proportional
    // to it would add nothing. This floor lets a growing λ still make the determinant positive.
    const double m = std::max({a0, c0, kSmallestNormal}) * kDampingDiagonalShare;
    const double da = std::max(a0, m), dc = std::max(c0, m);
    for (;;) {
      const double a = a0 + lambda_ * da;
      const double c = c0 + lambda_ * dc;
      const double det = a * c - b * b;
      if (!(std::isfinite(det) && det > 0.0)) {
        lambda_ *= 4.0;
        if (lambda_ > 1e16) return curvature_check();
        continue;
      }
      // Cramer's rule for the damped 2 × 2 system. With unit, perpendicular derivatives, λ = 0.001
      // and gu = −0.5, the u step is 0.5 / 1.001 ≈ 0.4995.
      Point2 delta{-(c * gu - b * gv) / det, -(a * gv - b * gu) / det};
      const bool u_lo = x_.x <= r_.u_min, u_hi = x_.x >= r_.u_max;
      const bool v_lo = x_.y <= r_.v_min, v_hi = x_.y >= r_.v_max;
      const bool u_out = (u_lo && delta.x < 0.0) || (u_hi && delta.x > 0.0);
      const bool v_out = (v_lo && delta.y < 0.0) || (v_hi && delta.y > 0.0);
      if (u_out && v_out) {
        delta = {0.0, 0.0};
      } else if (u_out) {
        // With u held at its edge, v is solved alone; the joint solution's v part assumes a u move
        // that cannot happen.
        delta = {0.0, -gv / c};
      } else if (v_out) {
        delta = {-gu / a, 0.0};
      }
      // Also stops steps that start inside and cross an edge. Smallness is measured after this, so
      // a fully blocked step counts as stalled.
      const Point2 trial = r_.clamp({x_.x + delta.x, x_.y + delta.y});
      const double f_trial = distance2(trial);
      const bool small =
          std::abs(trial.x - x_.x) <= tol_u_ && std::abs(trial.y - x_.y) <= tol_v_;
      // The strict test also rejects a NaN distance, so f_ falls with each accepted step.
      if (f_trial < f_) {
        lambda_ = std::max(lambda_ / 3.0, 1e-12);
        x_ = trial;
        f_ = f_trial;
        if (small) return curvature_check();
        return count_iteration();
      }
      // Rejected trials are not counted as iterations; this growth bounds them instead. From λ =
      // 0.001, 32 rejections in a row pass 1e16.
      lambda_ *= 4.0;
      if (small || lambda_ > 1e16) return curvature_check();
    }
  }

  // Counts accepted moves, from damped steps and curvature escapes together. The 400th gives Fail
  // even though it lowered f.
  Outcome count_iteration() {
    ++k_;
    return k_ == kMaxIterations ? Outcome::Fail : Outcome::Continue;
  }

  // Minimum, or a saddle / maximum of f to leave along negative curvature.
  Outcome curvature_check() {
    const Vector3 r = s_.evaluate(x_.x, x_.y) - p_;
    const Vector3 su = s_.u_derivative(x_.x, x_.y);
    const Vector3 sv = s_.v_derivative(x_.x, x_.y);
    const double huu = core::dot(s_.uu_derivative(x_.x, x_.y), r) + core::dot(su, su);
    const double huv = core::dot(s_.uv_derivative(x_.x, x_.y), r) + core::dot(su, sv);
    const double hvv = core::dot(s_.vv_derivative(x_.x, x_.y), r) + core::dot(sv, sv);
    if (!std::isfinite(huu) || !std::isfinite(huv) || !std::isfinite(hvv)) return Outcome::Done;
    const double half_diff = (huu - hvv) / 2.0;
    // The smaller eigenvalue of the symmetric matrix of second derivatives. For huu = hvv = 2 and
    // huv = 3 it is 2 − 3 = −1, so f curves downward in some direction although both diagonal
    // entries are positive.
    const double mu = (huu + hvv) / 2.0 - std::sqrt(half_diff * half_diff + huv * huv);
    const double scale = std::max({std::abs(huu), std::abs(hvv), std::abs(huv), kSmallestNormal});
    // The threshold is relative to the largest entry, so slight negative values from rounding
    // still pass as a minimum.
    if (mu >= -kMinimumCurvatureShare * scale) return Outcome::Done;
    Point2 e;
    if (std::abs(huv) > kZeroTwist) {
      // Eigenvector for mu, from the matrix's second row; the example above gives (−3, 3). With
      // huv = 0 this formula can yield the zero vector, hence the axis choice below.
      e = {mu - hvv, huv};
    } else {
      e = hvv < huu ? Point2{0.0, 1.0} : Point2{1.0, 0.0};
    }
    const double length = std::sqrt(e.x * e.x + e.y * e.y);
    e = {e.x / length, e.y / length};
    // Tries both directions at the full span, then at half, a quarter and so on, and takes the
    // first decrease rather than the best. If no trial lowers f, for instance because the edges
    // block the way, the current point stands as the answer.
    for (int j = 0; j < 60; ++j) {
      const double s = std::pow(0.5, j) * span_;
      for (const double sign : {1.0, -1.0}) {
        const Point2 moved = r_.clamp({x_.x + sign * s * e.x, x_.y + sign * s * e.y});
        const double f_moved = distance2(moved);
        if (f_moved < f_ && (moved.x != x_.x || moved.y != x_.y)) {
          x_ = moved;
          f_ = f_moved;
          // Damping may have passed 1e16 in the stall; keeping it would make the next steps tiny
          // and stall them again.
          lambda_ = kStartDamping;
          return count_iteration();
        }
      }
    }
    return Outcome::Done;
  }

  // Held by reference, so the surface must outlive the search; the point and rectangle are copies.
  const Surface& s_;
  Point3 p_;
  Rectangle r_;
  double tol_u_ = 0.0, tol_v_ = 0.0, span_ = 0.0;
  // From the start of run on, x_ lies in the rectangle and f_ is its squared distance, so the two
  // must change together.
  Point2 x_{};
  double f_ = 0.0;
  double lambda_ = kStartDamping;
  int k_ = 0;
};

// R, where every side is bounded and finite and none is reversed.
std::optional<Rectangle> rectangle(const Surface& surface) {
  const SurfaceParameterBounds range = surface.parameter_range();
  const ParameterBound* ends[4] = {&range.first.first, &range.first.second, &range.second.first,
                                   &range.second.second};
  for (const ParameterBound* end : ends)
    if (!end->is_bounded() || !std::isfinite(end->value)) return std::nullopt;
  const Rectangle r{range.first.first.value, range.first.second.value, range.second.first.value,
                    range.second.second.value};
  // Equal bounds pass: a side of zero length simply holds its parameter fixed.
  if (r.u_min > r.u_max || r.v_min > r.v_max) return std::nullopt;
  return r;
}

}  // namespace

std::optional<Point2> bounded_nearest_parameter(const Surface& surface, const Point3& point) {
  const SurfaceParameterBounds range = surface.parameter_range();
  const ParameterBound* ends[4] = {&range.first.first, &range.first.second, &range.second.first,
                                   &range.second.second};
  for (const ParameterBound* end : ends)
    if (!end->is_bounded()) return std::nullopt;
  const Rectangle r{range.first.first.value, range.first.second.value, range.second.first.value,
                    range.second.second.value};

  double best = std::numeric_limits<double>::infinity();
  Point2 start{0.0, 0.0};
  for (int i = 0; i <= kGrid; ++i) {
    const double a = static_cast<double>(i) / kGrid;
    // This blend hits both finite bounds exactly at i = 0 and i = kGrid, so edges and corners are
    // sampled.
    const double u = (1.0 - a) * r.u_min + a * r.u_max;
    for (int j = 0; j <= kGrid; ++j) {
      const double b = static_cast<double>(j) / kGrid;
      const double v = (1.0 - b) * r.v_min + b * r.v_max;
      const double d = core::distance2(surface.evaluate(u, v), point);
      // A NaN distance never wins. If no node wins, start stays (0, 0), which run clamps and
      // measures again.
      if (d < best) {
        best = d;
        start = {u, v};
      }
    }
  }
  const double values[6] = {r.u_min, r.u_max, r.v_min, r.v_max, start.x, start.y};
  for (const double value : values)
    if (!std::isfinite(value)) return std::nullopt;
  if (r.u_min > r.u_max || r.v_min > r.v_max) return std::nullopt;
  return Search(surface, point, r).run(start);
}

std::optional<Point2> bounded_nearest_parameter(const Surface& surface, const Point3& point,
                                                const Point2& start) {
  const std::optional<Rectangle> r = rectangle(surface);
  // The start is checked here because clamping would let a NaN through.
  if (!r || !std::isfinite(start.x) || !std::isfinite(start.y)) return std::nullopt;
  return Search(surface, point, *r).run(start);
}

}  // namespace vantorel::kernel::geometry
