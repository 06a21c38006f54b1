/*
 * Computes the unit normal of an imported surface by visiting its kind, then the kind nested in
 * it. Placed kinds supply the normal of the bare entity as a function of native parameters, and
 * processor_normal accounts for the transform and the orientation. Planes, extrusions and
 * polynomial splines normalize a cross product of first partials, and the rational kind uses the
 * normal of the model surfaces.
 */
#include "kernel/geometry/step_surface_normal.hpp"

#include <cmath>

#include "kernel/core/overloaded.hpp"
#include "kernel/geometry/surface_normal.hpp"
#include "kernel/geometry/surface_normal_model.hpp"

namespace vantorel::kernel::geometry::step_geometry {
namespace {

using core::Overloaded;

// Serves cylinder and cone alike. The derivative callback ignores its argument, as the segment's
// direction is constant; {0, 1} is the segment's range, which tells the profile rule where its
// ends are, so that an end on the axis can be treated as a pole.
Vector3 revolved_line_normal(const Processor<RevolvedLine>& s, double u, double v) {
  const Line<Point3>& line = s.entity.line;
  return processor_normal(s, u, v, [&](double t, double theta) {
    return revolved_profile_normal([&](double x) { return line.p0 + (line.p1 - line.p0) * x; },
                                   [&](double) { return line.p1 - line.p0; }, {0.0, 1.0},
                                   s.entity.origin, s.entity.axis, t, theta);
  });
}

Vector3 elementary_normal(const ElementarySurface& surface, double u, double v) {
  return std::visit(
      Overloaded{
          [](const Plane& p) { return core::normalize(core::cross(p.p - p.o, p.q - p.o)); },
          [&](const SphereSurface& s) {
            return processor_normal(s, u, v, [](double longitude, double latitude) {
              // This is the point of the unit sphere itself, so it has length 1 and points outward
              // without a division, even at the poles, where the partial in longitude vanishes.
              const double c = std::cos(latitude);
              return Vector3(std::cos(longitude) * c, std::sin(longitude) * c, std::sin(latitude));
            });
          },
          [&](const CylinderSurface& s) { return revolved_line_normal(s, u, v); },
          [&](const TorusSurface& s) {
            return processor_normal(s, u, v, [&](double phi, double psi) {
              return torus_entity_normal(s.entity, phi, psi);
            });
          },
          [&](const ConeSurface& s) { return revolved_line_normal(s, u, v); },
      },
      surface.kind);
}

Vector3 swept_normal(const SweptSurface& surface, double u, double v) {
  return std::visit(
      Overloaded{
          [&](const ExtrusionSurface& s) {
            // v only shifts the point along the direction, so the normal does not depend on it.
            // Where the curve runs parallel to the direction the cross product is zero and has no
            // direction to normalize.
            return core::normalize(core::cross(s.curve.derivative(u), s.direction));
          },
          [&](const RevolutionSurface& s) {
            const Curve& curve = s.entity.curve;
            // The profile rule needs both ends of the curve as numbers, hence parameter_range()
            // and not the bounds; for an open curve the call stops there.
            return processor_normal(s, u, v, [&](double t, double theta) {
              return revolved_profile_normal([&](double x) { return curve.evaluate(x); },
                                             [&](double x) { return curve.derivative(x); },
                                             curve.parameter_range(), s.entity.origin,
                                             s.entity.axis, t, theta);
            });
          },
      },
      surface.kind);
}

}  // namespace

Vector3 normal(const Surface& surface, double u, double v) {
  return std::visit(
      Overloaded{
          [&](const ElementarySurface& s) { return elementary_normal(s, u, v); },
          [&](const SweptSurface& s) { return swept_normal(s, u, v); },
          [&](const BsplineSurface<Point3>& s) {
            // The two partials must stay in the order u, then v; exchanging them would reverse the
            // normal.
            return core::normalize(
                core::cross(s.evaluate_derivative(1, 0, u, v), s.evaluate_derivative(0, 1, u, v)));
          },
          [&](const NurbsSurface& s) { return geometry::normal(s, u, v); },
      },
      surface.kind);
}

}  // namespace vantorel::kernel::geometry::step_geometry
