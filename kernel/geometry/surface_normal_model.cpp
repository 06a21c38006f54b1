/*
 * Finds unit normals for the surface kinds a model can hold. A visitor picks the rule: planes and
 * splines cross their own derivatives, while placed spheres, tori and revolutions compute a normal
 * in entity space that place_normal then carries through the transform. The robust variant starts
 * from that same result, tests it against the partial derivatives, and on refusal samples the
 * plain normal around the point at growing distances. The grid iterator evaluates the plain normal
 * lazily.
 */
#include "kernel/geometry/surface_normal_model.hpp"

#include <array>
#include <cmath>
#include <string>

#include "base/panic.hpp"
#include "kernel/core/overloaded.hpp"
#include "kernel/geometry/placement_inverse.hpp"
#include "kernel/geometry/point_search_impl.hpp"
#include "kernel/geometry/surface_normal.hpp"
#include "kernel/geometry/tolerances.hpp"

namespace vantorel::kernel::geometry {
namespace {

using core::Overloaded;

bool is_finite(const Vector3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// A normal that the fall-back may use: finite and not much shorter than unit.
bool usable(const Vector3& n) { return is_finite(n) && core::magnitude2(n) > 0.25; }

// The derivative test of robust_normal: true when S_u or S_v is shorter than
// 1e-12, or they are parallel within a sine of 1e-7. NaN refuses nothing.
bool derivatives_refused(const Vector3& su, const Vector3& sv) {
  const double lu2 = core::magnitude2(su), lv2 = core::magnitude2(sv);
  // Must come before the sine test, which compares products of lengths and says little once one of
  // them is almost zero.
  if (lv2 < kShortDerivative2 || lu2 < kShortDerivative2) return true;
  return core::magnitude(sv) * core::magnitude(su) * kParallelDerivativesSine >=
         core::magnitude(core::cross(su, sv));
}

// One parameter direction of the fall-back: its sample step and, when both
// ends are bounded, the clamp into them.
struct SampleAxis {
  double step = 1e-4;
  std::optional<std::pair<double, double>> clamp_range;

  explicit SampleAxis(const ParameterBounds& bounds) {
    // A range of [0, 2] gives a step of 2e-4. If either end is open there is no width to scale by,
    // so the step stays an absolute 1e-4 and samples are not clamped.
    if (bounds.first.is_bounded() && bounds.second.is_bounded()) {
      clamp_range = std::pair{bounds.first.value, bounds.second.value};
      step = (bounds.second.value - bounds.first.value) * 1e-4;
    }
  }

  double at(double x) const {
    if (!clamp_range) return x;
    return point_search_detail::checked_clamp(x, clamp_range->first, clamp_range->second);
  }
};

}  // namespace

// Unit length by construction, and defined at the poles too: theta = 0 gives (0, 0, 1) although
// the phi derivative vanishes there.
Vector3 sphere_entity_normal(double theta, double phi) {
  const double s = std::sin(theta);
  return {s * std::cos(phi), s * std::sin(phi), std::cos(theta)};
}

Vector3 torus_entity_normal(const Torus& torus, double phi, double psi) {
  const double big = torus.large_radius, small = torus.small_radius;
  // The margin is relative to the torus size, so radii that are equal up to rounding do not count
  // as a spindle.
  const bool spindle = small - big > (small + big) * kSpindleShare;
  // With large radius 1 and small radius 3, psi = 2π/3 gives 1 - 1.5 = -0.5, so the normal is
  // reversed; at psi = 0 the sum is 4 and it is kept.
  const double sign = spindle && big + small * std::cos(psi) < 0.0 ? -1.0 : 1.0;
  const double c = std::cos(psi);
  return Vector3(c * std::cos(phi), c * std::sin(phi), std::sin(psi)) * sign;
}

Vector3 revolution_entity_normal(const RevolutionSurface& entity, double t, double theta) {
  const Curve& curve = entity.curve;
  return revolved_profile_normal([&](double x) { return curve.evaluate(x); },
                                 [&](double x) { return curve.derivative(x); },
                                 curve.parameter_range(), entity.revolution.origin,
                                 entity.revolution.axis, t, theta);
}

Vector3 place_normal(const Matrix4& transform, const Vector3& entity_normal) {
  const std::optional<Matrix4> inverse = placement_inverse(transform.transpose());
  if (!inverse) base::panic("invalid transform");
  // The zero w keeps the translation out of x, y and z; what it adds to w is dropped by truncate.
  const Vector3 mapped =
      (*inverse * Vector4(entity_normal.x, entity_normal.y, entity_normal.z, 0.0)).truncate();
  // Only the determinant's sign survives the normalisation. Scaling by (1, 1, -2) maps (0, 0, 1)
  // to (0, 0, -0.5); dividing by -2 turns it back to (0, 0, 1).
  return core::normalize(mapped / placement_determinant(transform));
}

Vector3 normal(const Surface& surface, double u, double v) {
  return std::visit(
      Overloaded{
          [](const Plane& p) { return core::normalize(core::cross(p.p - p.o, p.q - p.o)); },
          [&](const BsplineSurface<Point3>& s) {
            return core::normalize(
                core::cross(s.evaluate_derivative(1, 0, u, v), s.evaluate_derivative(0, 1, u, v)));
          },
          [&](const NurbsSurface& s) { return geometry::normal(s, u, v); },
          [&](const RevolutedCurve& s) {
            return processor_normal(s, u, v, [&](double t, double theta) {
              return revolution_entity_normal(s.entity, t, theta);
            });
          },
          [&](const TsplineSurface& s) {
            return core::normalize(
                core::cross(s.evaluate_derivative(1, 0, u, v), s.evaluate_derivative(0, 1, u, v)));
          },
          [&](const SphericalSurface& s) { return processor_normal(s, u, v, sphere_entity_normal); },
          [&](const ToroidalSurface& s) {
            return processor_normal(s, u, v, [&](double phi, double psi) {
              return torus_entity_normal(s.entity, phi, psi);
            });
          },
      },
      surface.kind);
}

std::optional<Vector3> robust_normal(const Surface& surface, double u, double v) {
  const Vector3 n = normal(surface, u, v);
  const Vector3 su = surface.u_derivative(u, v), sv = surface.v_derivative(u, v);
  // A finite normal alone is not enough: pole rules return one even where a partial derivative
  // vanishes, and such points go on to sampling.
  if (!derivatives_refused(su, sv) && usable(n)) return n / core::magnitude(n);

  const auto [u_bounds, v_bounds] = surface.parameter_range();
  const SampleAxis u_axis(u_bounds), v_axis(v_bounds);
  // Four diagonal offsets and two along u; none along v alone.
  constexpr std::array<std::array<double, 2>, 6> kOffsets{
      {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}, {1, 0}, {-1, 0}}};
  // The nearest scale that yields a direction wins, so wider samples, which follow the local shape
  // less closely, are used only after closer ones fail.
  for (const double scale : {1.0, 10.0, 100.0}) {
    Vector3 sum;
    for (const auto& [du, dv] : kOffsets) {
      // Clamped samples still count, even when several land on the same edge; an unusable one
      // simply adds nothing.
      const double us = u_axis.at(u + du * u_axis.step * scale);
      const double vs = v_axis.at(v + dv * v_axis.step * scale);
      const Vector3 sample = normal(surface, us, vs);
      if (usable(sample)) sum += sample / core::magnitude(sample);
    }
    // Opposite normals cancel in the sum, so a short total means no agreed direction and the next
    // scale is tried.
    if (core::magnitude(sum) > kNormalSumTolerance) return sum / core::magnitude(sum);
  }
  return std::nullopt;
}

Vector3 NormalGrid::Iterator::operator*() const {
  const std::size_t columns = grid_->vs_.size();
  // Row-major split of the index: with 3 v values, index 7 is u number 2 and v number 1. An empty
  // v list makes size() 0, so begin equals end and a loop never reaches this division.
  return normal(*grid_->surface_, grid_->u_at(index_ / columns), grid_->vs_[index_ % columns]);
}

}  // namespace vantorel::kernel::geometry
