#include "kernel/adapter/modeling/curve_compatibility.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/geometry/degree_elevation.hpp"

namespace vantorel::kernel::adapter::loft {
namespace {

constexpr double kRangeEnd = 1e-12;

bool at_end(double knot) { return std::abs(knot - 1.0) <= kRangeEnd; }

}  // namespace

void normalize_knots(SectionCurve& curve) {
  geometry::KnotVec knots = curve.knot_vec();
  // normalize() stops on a range of 1e-6 or less; the knots are sorted, so
  // the range is never reversed.
  knots.normalize();
  curve = SectionCurve::new_unchecked(std::move(knots), std::move(curve).control_points());
}

void synchronize_knots(SectionCurve& a, SectionCurve& b) {
  normalize_knots(a);
  normalize_knots(b);
  for (std::size_t i = 0;; ++i) {
    // Checked access: an index past either vector stops the operation.
    const double x = a.knot_vec()[i];
    const double y = b.knot_vec()[i];
    if (at_end(x) && at_end(y)) {
      while (a.knot_vec().len() > b.knot_vec().len()) b.add_knot(1.0);
      while (b.knot_vec().len() > a.knot_vec().len()) a.add_knot(1.0);
      return;
    }
    if (x - y > kParameterTolerance)
      a.add_knot(y);
    else if (y - x > kParameterTolerance)
      b.add_knot(x);
  }
}

geometry::GeometryResult<void> make_curves_compatible(std::vector<SectionCurve>& curves) {
  if (curves.empty()) return base::Err(geometry::GeometryError::EmptyControlPoints());
  if (curves.size() == 1) {
    normalize_knots(curves.front());
    return {};
  }
  std::size_t degree = 0;
  for (const SectionCurve& curve : curves) degree = std::max(degree, curve.degree());
  for (SectionCurve& curve : curves)
    while (curve.degree() < degree) geometry::raise_degree(curve);
  for (SectionCurve& curve : curves) normalize_knots(curve);
  // The first pass gathers the union of all knots into the first curve, the
  // second hands it on to every other curve.
  for (int pass = 0; pass < 2; ++pass)
    for (std::size_t i = 1; i < curves.size(); ++i) synchronize_knots(curves[0], curves[i]);
  return {};
}

}  // namespace vantorel::kernel::adapter::loft
