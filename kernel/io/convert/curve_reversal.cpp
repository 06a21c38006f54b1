/*
 * Reverses an import curve in place. Wrappers are peeled off one at a time, reversing the pcurves
 * of surface curves on the way, until a curve without a wrapper is left to be reversed by its own
 * kind.
 */
#include "kernel/io/convert/curve_reversal.hpp"

#include <algorithm>
#include <utility>
#include <variant>

#include "kernel/core/overloaded.hpp"
#include "kernel/topology/geometry_reversal.hpp"

namespace vantorel::kernel::io::convert {

using core::Point3;
using core::Vector4;

namespace {

namespace sg = geometry::step_geometry;

// Knots {0, 0, 0, 1, 3, 3, 3} become {0, 0, 0, 2, 3, 3, 3}, since 1 goes to 0 + 3 − 1. The number
// of knots and points is unchanged, so a valid spline stays valid without the checked constructor.
template <class Spline>
void reverse_spline(Spline& curve) {
  geometry::KnotVec knots = curve.knot_vec();
  knots.invert();
  auto points = curve.control_points();
  std::reverse(points.begin(), points.end());
  curve = Spline::new_unchecked(std::move(knots), std::move(points));
}

}  // namespace

void invert(sg::Curve& curve) {
  sg::Curve* current = &curve;
  for (;;) {
    if (auto* intersection = std::get_if<sg::IntersectionCurve>(&current->kind)) {
      current = &*intersection->leader;
      continue;
    }
    if (auto* surface_curve = std::get_if<sg::SurfaceCurve>(&current->kind)) {
      // The pcurves must turn together with the 3-D curve, or equal parameters would no longer run
      // the same way on both.
      for (sg::AssociatedGeometry& entry : surface_curve->associated_geometry) {
        if (entry.pcurve) topology::invert(*entry.pcurve);
      }
      current = &*surface_curve->curve_3d;
      continue;
    }
    break;
  }
  std::visit(core::Overloaded{
                 [](geometry::Line<Point3>& l) { std::swap(l.p0, l.p1); },
                 [](geometry::Polyline<Point3>& p) { std::reverse(p.points.begin(), p.points.end()); },
                 [](sg::Conic& c) { c.orientation = !c.orientation; },
                 [](geometry::BsplineCurve<Point3>& c) { reverse_spline(c); },
                 [](geometry::NurbsCurve<Vector4>& c) { reverse_spline(c); },
                 [](sg::StepParameterCurve& c) { topology::invert(c.curve); },
                 // Unwrapped by the loop above.
                 [](sg::SurfaceCurve&) {},
                 [](sg::IntersectionCurve&) {},
             },
             current->kind);
}

}  // namespace vantorel::kernel::io::convert
