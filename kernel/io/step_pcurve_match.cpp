/*
 * Finds, among the parameter curves stored with a surface curve, one that can be used on a given
 * surface. An entry must first lie on the same surface, by equality or by sampled points, and its
 * pcurve must then trace the 3D curve on the target.
 */
#include "kernel/io/step_pcurve_match.hpp"

#include <array>
#include <cmath>
#include <utility>

namespace vantorel::kernel::io {
namespace {

namespace sg = geometry::step_geometry;
using core::Point2;
using core::Point3;

constexpr double kPointTolerance = 1e-6;
// The largest double below 1e-8.
constexpr double kMatchDistanceSquared = 9.999999999999999e-9;

bool close(const Point3& a, const Point3& b) {
  for (std::size_t i = 0; i < 3; ++i) {
    // Written as a negated <= so that a NaN coordinate counts as different.
    if (!(std::abs(a[i] - b[i]) <= kPointTolerance)) return false;
  }
  return true;
}

double at_fraction(const std::pair<double, double>& range, double f) {
  return range.first + f * (range.second - range.first);
}

}  // namespace

// Samples the corners and the middle by fraction of each range, so [0, 1] and [0, 2] can still
// match. Surfaces with an unbounded direction match by equality alone.
bool same_surface(const sg::Surface& a, const sg::Surface& b) {
  if (a == b) return true;
  const auto [au, av] = a.parameter_range();
  const auto [bu, bv] = b.parameter_range();
  for (const geometry::ParameterBounds* bounds : {&au, &av, &bu, &bv}) {
    if (!bounds->first.is_bounded() || !bounds->second.is_bounded()) return false;
  }
  const std::pair a_u(au.first.value, au.second.value), a_v(av.first.value, av.second.value);
  const std::pair b_u(bu.first.value, bu.second.value), b_v(bv.first.value, bv.second.value);
  constexpr std::array<std::pair<double, double>, 5> kFractions = {
      {{0.0, 0.0}, {1.0, 0.0}, {0.0, 1.0}, {1.0, 1.0}, {0.5, 0.5}}};
  for (const auto& [s, r] : kFractions) {
    const Point3 pa = a.evaluate(at_fraction(a_u, s), at_fraction(a_v, r));
    const Point3 pb = b.evaluate(at_fraction(b_u, s), at_fraction(b_v, r));
    if (!close(pa, pb)) return false;
  }
  return true;
}

// The first match in list order wins. The pointer refers into the curve's own list and is valid
// only while that list is.
const sg::AssociatedGeometry* find_matching_pcurve(const sg::SurfaceCurve& curve,
                                                   const sg::Surface& target) {
  for (const sg::AssociatedGeometry& entry : curve.associated_geometry) {
    if (!entry.pcurve) continue;
    if (!(entry.surface.get() == target) && !same_surface(entry.surface.get(), target)) continue;
    const std::pair<double, double> pcurve_range = entry.pcurve->parameter_range();
    const std::pair<double, double> space_range = curve.curve_3d->parameter_range();
    bool matches = true;
    // Equal fractions are compared, so direction matters: a reversed pcurve of an open curve fails
    // at its start.
    for (double f : {0.0, 0.5, 1.0}) {
      const Point2 uv = entry.pcurve->evaluate(at_fraction(pcurve_range, f));
      // Evaluated on the target, not the entry's surface, so a differing parametrization shows up
      // here.
      const Point3 on_surface = target.evaluate(uv.x, uv.y);
      const Point3 on_curve = curve.curve_3d->evaluate(at_fraction(space_range, f));
      // The limit is on the squared distance, about 1e-4 in length: a gap of 5e-5 gives 2.5e-9 and
      // passes, 2e-4 gives 4e-8 and fails.
      if (!(core::distance2(on_surface, on_curve) <= kMatchDistanceSquared)) {
        matches = false;
        break;
      }
    }
    if (matches) return &entry;
  }
  return nullptr;
}

}  // namespace vantorel::kernel::io
