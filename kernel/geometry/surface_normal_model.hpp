#pragma once
// Unit normals of model surfaces.
//
// Every rule gives the direction of S_u × S_v of the surface exactly as it is
// evaluated: the placement and the orientation flag of the placed kinds
// included. A placed kind takes its entity's normal n_e at the entity's
// parameters (negated when the orientation is false) and maps it by
// sign(det M)·M⁻ᵀ, so a mirroring placement keeps the normal along the cross
// product of the placed partial derivatives. On the axis of a revolution,
// where that product vanishes, the pole rules give its limit.
//
// `normal` makes no test of its own result: where the rule degenerates (a
// collapsed spline edge, a degenerate plane, a revolution point on the axis
// away from the profile ends) the components come out non-finite.
// `robust_normal` never returns such a vector.
#include <cmath>
#include <cstddef>
#include <iterator>
#include <optional>
#include <span>
#include <utility>

#include "kernel/geometry/model_surface.hpp"
#include "kernel/geometry/tolerances.hpp"

namespace vantorel::kernel::geometry {

// The unit normal at (u, v). Stops with "invalid transform" for a placed kind
// whose transform has determinant exactly 0, and with "Parameter range is
// unbounded." for a revolution of an open profile.
Vector3 normal(const Surface& surface, double u, double v);

// `normal` where the partial derivatives are usable (both longer than 1e-12,
// not parallel within a sine of 1e-7) and the normal is finite; otherwise the
// normalised sum of the usable normals at six nearby samples (offsets of
// 1e-4, 1e-3 and 1e-2 of the parameter range, clamped into it), or nothing
// when all three scales fail. Besides the stops of `normal`, a bounded range
// whose lower end exceeds its upper end (or is NaN) stops with
// "min > max, or either was NaN. min = {lo:?}, max = {hi:?}".
std::optional<Vector3> robust_normal(const Surface& surface, double u, double v);

// ---- the rules behind `normal`, for other surface families that share them

// Sphere at (polar angle θ, azimuth φ).
Vector3 sphere_entity_normal(double theta, double phi);
// Torus at (φ about the axis, ψ around the tube); reversed on the inner,
// self-overlapping part of a spindle torus (r − R > (r + R)·1e-6 and
// R + r·cos ψ < 0), where S_φ × S_ψ turns round.
Vector3 torus_entity_normal(const Torus& torus, double phi, double psi);
// Revolution of the entity's profile at (t, θ).
Vector3 revolution_entity_normal(const RevolutionSurface& entity, double t, double theta);

// A profile revolved about (origin, axis), given by its point and first
// derivative and its parameter range (t0, t1). At an end within 1e-6 whose
// point lies on the axis (a × (C − o) within 1e-6 per component): the start
// gives C′ × (a × C′), the end C′ × (C′ × a), both independent of θ; only the
// start is examined when t is near it. Elsewhere (R·C′) × (R′·(C − o)).
template <class PointAt, class DerivativeAt>
Vector3 revolved_profile_normal(PointAt&& point_at, DerivativeAt&& derivative_at,
                                std::pair<double, double> range, const Point3& origin,
                                const Vector3& axis, double t, double theta) {
  const auto on_axis = [&](const Point3& p) {
    const Vector3 x = core::cross(axis, p - origin);
    return std::abs(x.x) <= kPointTolerance && std::abs(x.y) <= kPointTolerance &&
           std::abs(x.z) <= kPointTolerance;
  };
  if (std::abs(t - range.first) <= kParameterTolerance) {
    if (on_axis(point_at(t))) {
      const Vector3 d = derivative_at(t);
      return core::normalize(core::cross(d, core::cross(axis, d)));
    }
  } else if (std::abs(t - range.second) <= kParameterTolerance) {
    if (on_axis(point_at(t))) {
      const Vector3 d = derivative_at(t);
      return core::normalize(core::cross(d, core::cross(d, axis)));
    }
  }
  const Vector3 st = rotation_matrix(axis, theta) * derivative_at(t);
  const Vector3 stheta = rotation_matrix_angle_derivative(axis, theta) * (point_at(t) - origin);
  return core::normalize(core::cross(st, stheta));
}

// An entity normal carried across a placement: (Mᵀ)⁻¹·(n, 0) divided by
// det M, normalised. Stops with "invalid transform" when Mᵀ has no inverse.
Vector3 place_normal(const Matrix4& transform, const Vector3& entity_normal);

// The normal of a placed entity at the processor's (u, v), with the entity's
// rule `entity_normal(a, b)` at the entity's parameters.
template <class Entity, class EntityNormal>
Vector3 processor_normal(const Processor<Entity>& surface, double u, double v,
                         EntityNormal&& entity_normal) {
  const auto [a, b] = surface.entity_parameters(u, v);
  const Vector3 n = entity_normal(a, b);
  return place_normal(surface.transform, surface.orientation ? n : -n);
}

// ---- lazy sequences of normals

// The normals at (u, v) for every u of a list (outer) and every v of a list
// (inner), row by row, computed as they are read. Holds the surface and the
// lists by reference.
class NormalGrid {
 public:
  class Iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = Vector3;
    using difference_type = std::ptrdiff_t;

    Vector3 operator*() const;
    Iterator& operator++() {
      ++index_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++index_;
      return before;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.index_ == b.index_; }

   private:
    friend class NormalGrid;
    Iterator(const NormalGrid* grid, std::size_t index) : grid_(grid), index_(index) {}
    const NormalGrid* grid_;
    std::size_t index_;
  };

  NormalGrid(const Surface& surface, std::span<const double> us, std::span<const double> vs)
      : surface_(&surface), us_(us), vs_(vs) {}
  // One u for all v.
  NormalGrid(const Surface& surface, double u, std::span<const double> vs)
      : surface_(&surface), single_u_(u), vs_(vs) {}

  std::size_t size() const { return u_count() * vs_.size(); }
  Iterator begin() const { return {this, 0}; }
  Iterator end() const { return {this, size()}; }

 private:
  std::size_t u_count() const { return single_u_ ? 1 : us_.size(); }
  double u_at(std::size_t i) const { return single_u_ ? *single_u_ : us_[i]; }

  const Surface* surface_;
  std::span<const double> us_;
  std::optional<double> single_u_;
  std::span<const double> vs_;
};

inline NormalGrid grid_normals(const Surface& surface, std::span<const double> us,
                               std::span<const double> vs) {
  return {surface, us, vs};
}
inline NormalGrid normals_along_v(const Surface& surface, double u, std::span<const double> vs) {
  return {surface, u, vs};
}

}  // namespace vantorel::kernel::geometry
