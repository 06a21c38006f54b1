/*
 * Samples a body's edges at evenly spaced parameters and records a point, a normal direction and a
 * curvature for each sample that can be evaluated. The public operation runs the work inside the
 * guard: the sample limit is checked, the solid is unpacked, its edge list is built, and the
 * requested indices are looked up in that list. Each parameter then goes through the differential
 * step, whose result is turned into one entry of the comb.
 */
#include "kernel/adapter/queries/curvature_combs.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "kernel/adapter/bodies/guard.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/queries/edge_face_incidence.hpp"
#include "kernel/adapter/queries/tolerances.hpp"

namespace vantorel::kernel::adapter {

using api::CurvatureComb;
using core::Point3;
using core::Vector3;

namespace {

bool finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Runs an analytic evaluation whose stop means "use the fallback".
template <class F>
std::optional<Vector3> caught(F&& f) {
  try {
    return f();
  } catch (...) {
    return std::nullopt;
  }
}

// Raises x to the bound, so despite its name it returns the larger of the two; upper mirrors it.
double lower(double x, double bound) { return std::isnan(bound) ? x : std::max(x, bound); }
double upper(double x, double bound) { return std::isnan(bound) ? x : std::min(x, bound); }

}  // namespace

std::optional<CurveDifferential> curve_differential_at(const geometry::Curve& curve, double t,
                                                       double t_lo, double t_hi) {
  auto at = [&](double s) { return curve.evaluate(s); };
  CurveDifferential out;
  out.point = at(t);
  const double h = std::abs(t_hi - t_lo) * 1e-5;

  const std::optional<Vector3> d1 = caught([&] { return curve.derivative(t); });
  // A zero vector counts as unusable although it is finite, because the tangent and the curvature
  // both divide by its length.
  if (d1 && finite(*d1) && core::magnitude2(*d1) > 0) {
    out.d1 = *d1;
  } else {
    // At an end the clamp makes the difference one-sided, so it divides by the actual width: over
    // [0, 2], h is 2e-5 and t = 0 uses 0 and 2e-5.
    const double a = lower(t - h, t_lo), b = upper(t + h, t_hi);
    out.d1 = (at(b) - at(a)) / (b - a);
  }

  if (std::holds_alternative<geometry::Line<Point3>>(curve.kind)) {
    out.d2 = Vector3(0, 0, 0);
  } else {
    const std::optional<Vector3> d2 = caught([&] { return curve.second_derivative(t); });
    // Unlike the first derivative, a zero here is a valid answer, as at an inflection.
    if (d2 && finite(*d2)) {
      out.d2 = *d2;
    } else {
      const double a = lower(t - h, t_lo + h), b = upper(t + h, t_hi - h);
      const double m = (b - a) / 2.0;
      if (m > 0) {
        const double c = (a + b) / 2.0;
        const Point3 o(0, 0, 0);
        out.d2 = ((at(c + m) - o) - 2.0 * (at(c) - o) + (at(c - m) - o)) / (m * m);
      } else {
        out.d2 = Vector3(0, 0, 0);
      }
    }
  }
  if (!finite(out.d1) || !(core::magnitude2(out.d1) > 0) || !std::isfinite(out.point.x))
    return std::nullopt;
  return out;
}

namespace {

void append_sample(const CurveDifferential& d, CurvatureComb& comb) {
  const double speed = core::magnitude(d.d1);
  // A circle of radius 5 parameterised by angle has both derivatives of length 5, giving 25 / 125
  // = 0.2.
  const double kappa = core::magnitude(core::cross(d.d1, d.d2)) / (speed * speed * speed);
  Vector3 dir(0, 0, 0);
  // Nearly straight samples keep a zero direction but still record their curvature; a NaN
  // curvature fails this test too and is stored as 0.
  if (kappa > kStraightCurvature) {
    const Vector3 tangent = d.d1 / speed;
    // Removes the part of the second derivative that only changes speed along the curve, leaving
    // the part that bends it.
    const Vector3 w = d.d2 - tangent * core::dot(d.d2, tangent);
    if (core::magnitude2(w) > 0) dir = w / core::magnitude(w);
  }
  comb.points.push_back(d.point);
  comb.dirs.push_back(dir);
  comb.curvature.push_back(std::isfinite(kappa) ? kappa : 0.0);
}

KernelResult<std::vector<CurvatureComb>> combs_of(const api::ShapeHandle& body,
                                                  std::span<const std::uint32_t> edges,
                                                  std::uint64_t samples) {
  if (samples > kMaxCombSamples)
    return base::Err(KernelError::invalid("samples per edge " + std::to_string(samples) +
                                          " is too large (at most " +
                                          std::to_string(kMaxCombSamples) + ")"));
  auto solid = solid_from_shape(body);
  if (!solid.has_value()) return base::Err(std::move(solid.error()));
  const EdgeFaceIncidence incidence = edge_face_incidence(solid.value()->boundaries());
  // At least two samples also keeps the division by n - 1 below from being by zero.
  const std::uint64_t n = std::max<std::uint64_t>(samples, 2);
  std::vector<CurvatureComb> combs;
  combs.reserve(edges.size());
  for (const std::uint32_t i : edges) {
    if (i >= incidence.edges.size())
      return base::Err(KernelError{"no edge " + std::to_string(i), std::nullopt,
                                   KernelErrorKind::NoSuchEdge});
    const geometry::Curve curve = incidence.edges[i].curve();
    const auto [t0, t1] = curve.parameter_range();
    // The bounds are sorted for clamping, while sampling still runs from t0 to t1.
    const double t_lo = std::isnan(t1) ? t0 : std::min(t0, t1);
    const double t_hi = std::isnan(t1) ? t0 : std::max(t0, t1);
    CurvatureComb comb;
    comb.edge = i;
    for (std::uint64_t k = 0; k < n; ++k) {
      const double t = t0 + static_cast<double>(k) * (t1 - t0) / static_cast<double>(n - 1);
      std::optional<CurveDifferential> d;
      try {
        d = curve_differential_at(curve, t, t_lo, t_hi);
      } catch (...) {
        // A sample that cannot be evaluated is left out; a cancellation is
        // still seen by the guard's final check.
        continue;
      }
      if (d) append_sample(*d, comb);
    }
    // Pushed even when samples were skipped, so combs stay aligned with the request but may hold
    // fewer than n points.
    combs.push_back(std::move(comb));
  }
  return combs;
}

}  // namespace

KernelResult<std::vector<CurvatureComb>> curvature_combs_operation(
    const api::ShapeHandle& body, std::span<const std::uint32_t> edges, std::uint64_t samples) {
  return guarded("curvature combs", [&] { return combs_of(body, edges, samples); });
}

}  // namespace vantorel::kernel::adapter
