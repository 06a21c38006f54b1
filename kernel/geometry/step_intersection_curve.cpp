// Placeholder until the normal-plane projection onto two imported surfaces
// lands: evaluating an imported intersection curve stops the operation
// instead of answering with a point that does not lie on both surfaces.
#include "kernel/geometry/step_intersection_curve.hpp"

#include "base/panic.hpp"

namespace vantorel::kernel::geometry::step_geometry {
namespace {

[[noreturn]] void panic_not_available() {
  base::panic("intersection curves of imported surfaces cannot be evaluated yet");
}

}  // namespace

Point3 intersection_curve_point(const IntersectionCurve&, double) { panic_not_available(); }

Vector3 intersection_curve_derivative(const IntersectionCurve&, double) { panic_not_available(); }

core::CurveDerivatives<Vector3> intersection_curve_derivatives(const IntersectionCurve&,
                                                               std::size_t, double) {
  panic_not_available();
}

}  // namespace vantorel::kernel::geometry::step_geometry
