/*
 * Answers the meshers' questions about a surface with one set of overloads per family, model and
 * imported. Evaluation and derivatives are forwarded to the surface, and normals to the geometry
 * functions. Domains pass through one conversion that drops open directions, and divisions through
 * one template that puts both lists in ascending order. Periodicity is read from the variant
 * alternative, its orientation flag and, for imported swept surfaces, the swept curve. The
 * functions keep no state, so they can be called in any order.
 */
#include "kernel/meshing/tessellation_surface.hpp"

#include <algorithm>
#include <variant>

#include "kernel/core/overloaded.hpp"
#include "kernel/geometry/step_surface_normal.hpp"
#include "kernel/geometry/surface_normal_model.hpp"

namespace vantorel::kernel::meshing {
namespace {

using core::Overloaded;

// One open end is enough to make the whole direction unbounded: a range with a lower end but no
// upper one gives nullopt, and the known end is dropped.
std::optional<ParameterInterval> interval_of(const geometry::ParameterBounds& bounds) {
  if (!bounds.first.is_bounded() || !bounds.second.is_bounded()) return std::nullopt;
  return ParameterInterval{bounds.first.value, bounds.second.value};
}

// The directions are converted independently, so a surface can have a range in v and none in u;
// SurfaceDomain::bounded() is then false.
SurfaceDomain domain_of(const geometry::SurfaceParameterBounds& range) {
  return {interval_of(range.first), interval_of(range.second)};
}

// A list that runs from its upper end down is turned round.
void make_ascending(std::vector<double>& values) {
  // Comparing the two ends is enough for a list that runs one way: {1.5, 0.7, 0.0} becomes {0.0,
  // 0.7, 1.5}. The size test comes first because front() and back() need a non-empty list.
  if (values.size() >= 2 && values.front() > values.back())
    std::reverse(values.begin(), values.end());
}

// The surface's own division of the rectangle, both lists ascending.
SurfaceDivision own_division(const ModelSurface& s, const ParameterRect& rect, double tol,
                             traits::GridMarking marking, traits::RotationSteps rotation) {
  return traits::surface_parameter_division(s, rect.as_pairs(), tol, marking, rotation);
}
SurfaceDivision own_division(const StepSurface& s, const ParameterRect& rect, double tol,
                             traits::GridMarking marking, traits::RotationSteps rotation) {
  return traits::surface_parameter_division(s, rect.as_pairs(), tol, marking, rotation);
}

// Shared by both families; the type of s picks the own_division overload. Each list is turned on
// its own, so a descending v leaves u as it was.
template <class S>
SurfaceDivision ascending_division(const S& s, const ParameterRect& rect, double tol,
                                   traits::GridMarking marking, traits::RotationSteps rotation) {
  SurfaceDivision division = own_division(s, rect, tol, marking, rotation);
  make_ascending(division.u);
  make_ascending(division.v);
  return division;
}

}  // namespace

// ---- model surfaces

Point3 surface_point(const ModelSurface& s, double u, double v) { return s.evaluate(u, v); }
Vector3 surface_normal(const ModelSurface& s, double u, double v) {
  return geometry::normal(s, u, v);
}
Vector3 surface_u_derivative(const ModelSurface& s, double u, double v) {
  return s.u_derivative(u, v);
}
Vector3 surface_v_derivative(const ModelSurface& s, double u, double v) {
  return s.v_derivative(u, v);
}

SurfaceDomain surface_domain(const ModelSurface& s) {
  // Returns before parameter_range() is asked, leaving both directions empty whatever range the
  // plane would report.
  if (std::holds_alternative<geometry::Plane>(s.kind)) return {};
  return domain_of(s.parameter_range());
}

// Comparing (d == 1) with the flag picks the angle direction: flag set, d = 1 gives true and d = 0
// false; flag cleared, the answers swap. Kinds without a lambda of their own reach the generic one
// and count as not periodic, so a new periodic kind must be added here.
bool periodic_by_kind(const ModelSurface& s, int d) {
  return std::visit(
      Overloaded{
          [&](const geometry::RevolutedCurve& k) { return (d == 1) == k.orientation; },
          [&](const geometry::SphericalSurface& k) { return (d == 1) == k.orientation; },
          [](const geometry::ToroidalSurface&) { return true; },
          [](const auto&) { return false; },
      },
      s.kind);
}

SurfaceDivision surface_division(const ModelSurface& s, const ParameterRect& rect, double tol,
                                 traits::GridMarking marking, traits::RotationSteps rotation) {
  return ascending_division(s, rect, tol, marking, rotation);
}

std::string_view surface_type_path(const ModelSurface&) {
  return "vantorel_kernel_modeling::geometry::surface::Surface";
}

// ---- imported surfaces

Point3 surface_point(const StepSurface& s, double u, double v) { return s.evaluate(u, v); }
Vector3 surface_normal(const StepSurface& s, double u, double v) {
  return geometry::step_geometry::normal(s, u, v);
}
Vector3 surface_u_derivative(const StepSurface& s, double u, double v) {
  return s.u_derivative(u, v);
}
Vector3 surface_v_derivative(const StepSurface& s, double u, double v) {
  return s.v_derivative(u, v);
}

SurfaceDomain surface_domain(const StepSurface& s) {
  // An imported plane sits one variant deeper than a model plane, inside the elementary surface,
  // so two tests are needed to find it. Other elementary kinds fall through to the range below.
  if (const auto* e = std::get_if<geometry::step_geometry::ElementarySurface>(&s.kind))
    if (std::holds_alternative<geometry::Plane>(e->kind)) return {};
  return domain_of(s.parameter_range());
}

bool periodic_by_kind(const StepSurface& s, int d) {
  namespace sg = geometry::step_geometry;
  // Native parameters of the placed kinds are (along, angle), exchanged when
  // the orientation is cleared; the sphere's are (longitude, latitude).
  const auto angle_is = [d](bool orientation) { return (d == 1) == orientation; };
  return std::visit(
      Overloaded{
          [&](const sg::ElementarySurface& e) {
            // This inner visit has no generic lambda, so an elementary kind added to the variant
            // stops compilation here until its periodicity is decided. The sphere negates the test
            // because its longitude comes first: flag set, d = 0 gives true and d = 1 false.
            return std::visit(Overloaded{
                                  [](const geometry::Plane&) { return false; },
                                  [&](const sg::SphereSurface& k) { return !angle_is(k.orientation); },
                                  [&](const sg::CylinderSurface& k) { return angle_is(k.orientation); },
                                  [&](const sg::ConeSurface& k) { return angle_is(k.orientation); },
                                  [](const sg::TorusSurface&) { return true; },
                              },
                              e.kind);
          },
          [&](const sg::SweptSurface& w) {
            return std::visit(Overloaded{
                                  [&](const sg::ExtrusionSurface& k) {
                                    // The profile runs along u and decides alone; v, the direction
                                    // of extrusion, is never periodic.
                                    return d == 0 && k.curve.is_periodic();
                                  },
                                  [&](const sg::RevolutionSurface& k) {
                                    // The profile test needs no check of d, since the angle
                                    // direction has already given true. With the flag set, d = 1
                                    // is periodic for any profile, and d = 0 only when the profile
                                    // curve is.
                                    return angle_is(k.orientation) || k.entity.curve.is_periodic();
                                  },
                              },
                              w.kind);
          },
          [](const auto&) { return false; },
      },
      s.kind);
}

SurfaceDivision surface_division(const StepSurface& s, const ParameterRect& rect, double tol,
                                 traits::GridMarking marking, traits::RotationSteps rotation) {
  return ascending_division(s, rect, tol, marking, rotation);
}

// The argument serves to select the overload and is not read; the two families return different
// strings.
std::string_view surface_type_path(const StepSurface&) {
  return "vantorel_kernel_io::step::load::step_geometry::Surface";
}

}  // namespace vantorel::kernel::meshing
