/*
 * Converts an imported curve or surface to a NURBS form, or returns nothing when its kind, range
 * or size has none. Both step converters pick the conversion by the type held in a variant.
 * Extrusions and revolutions first ask nurbs_curve_from_step for the form of their profile, so a
 * profile without a form leaves the surface without one. Control points stay homogeneous, with x,
 * y and z already multiplied by the weight, and placements and sweeps must therefore act on all
 * four components. Inputs are only read, and calls share no state.
 */
#include "kernel/io/imported/step_rational_forms.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "kernel/geometry/analytic_nurbs.hpp"
#include "kernel/geometry/nurbs_forms.hpp"
#include "kernel/geometry/unit_circle.hpp"
#include "kernel/io/imported/tolerances.hpp"

namespace vantorel::kernel::io {
namespace {

namespace sg = geometry::step_geometry;
using core::Matrix4;
using core::Point3;
using core::Vector3;
using core::Vector4;
using geometry::BsplineSurface;
using geometry::KnotVec;
using geometry::NurbsCurve;
using geometry::NurbsSurface;

constexpr double kQuarterTurn = std::numbers::pi / 2.0;

// The arc exists only for ranges that unit_circle_arc can build without
// stopping: finite, and at most kMaxArcSegments quarter turns long (its
// segment count is the ceiling of this quotient).
bool arc_range_ok(double t0, double t1) {
  if (!std::isfinite(t0) || !std::isfinite(t1)) return false;
  // Subtracting the tolerance lets a range that rounding has pushed slightly past the limit still
  // pass. From 0 to 2π the quotient is 4. The absolute value puts descending ranges through the
  // same test.
  return std::abs(t1 - t0) / kQuarterTurn - kQuarterTurnTolerance <=
         static_cast<double>(geometry::kMaxArcSegments);
}

std::optional<NurbsCurve<Vector4>> ellipse_arc(const sg::Conic& conic) {
  const auto [t0, t1] = conic.entity.range;
  if (conic.entity.curve != sg::ConicKind::Ellipse || !arc_range_ok(t0, t1)) return std::nullopt;
  const NurbsCurve<Vector4> arc = geometry::unit_circle_arc(t0, t1);
  KnotVec knots = arc.knot_vec();
  std::vector<Vector4> points;
  points.reserve(arc.control_points().size());
  // An affine map of the control points maps the whole arc, so the circle needs no refitting:
  // scales of 2 in x and 3 in y give the ellipse with half-axes 2 and 3. The product also scales a
  // translation by each point's weight.
  for (const Vector4& p : arc.control_points()) points.push_back(conic.transform * p);
  if (!conic.orientation) {
    // Knots and points have to be reversed together, or basis functions would meet the wrong
    // points. Each weight travels with its point as the fourth component.
    knots.invert();
    std::reverse(points.begin(), points.end());
  }
  // Neither the placement nor the reversal changes the number of knots or points, so their counts
  // still match as they did in the arc.
  return NurbsCurve<Vector4>::new_unchecked(std::move(knots), std::move(points));
}

// Passes an empty form through, so that the sphere and torus builders' results can be handed over
// untested.
std::optional<NurbsSurface> placed(std::optional<NurbsSurface> form, const Matrix4& m,
                                   bool orientation) {
  if (!form) return std::nullopt;
  return geometry::placed_nurbs_surface(std::move(*form), m, orientation);
}

std::optional<NurbsSurface> revolution(const sg::RevolutionSurface& surface) {
  std::optional<NurbsCurve<Vector4>> profile = nurbs_curve_from_step(surface.entity.curve);
  if (!profile) return std::nullopt;
  // Profile, origin and axis are all in local coordinates; the placement is handed over separately
  // and acts on the revolved result. Moving the profile beforehand would apply it twice.
  return geometry::nurbs_surface_from_revolution(*profile, surface.entity.origin,
                                                 core::normalize(surface.entity.axis),
                                                 surface.transform, surface.orientation);
}

// The same construction as revolution(), but a line always has a form, so there is no empty
// profile to handle.
std::optional<NurbsSurface> revolved_line(const geometry::Processor<sg::RevolvedLine>& surface) {
  const sg::RevolvedLine& r = surface.entity;
  return geometry::nurbs_surface_from_revolution(
      geometry::nurbs_curve_from_line(r.line.p0, r.line.p1), r.origin, core::normalize(r.axis),
      surface.transform, surface.orientation);
}

std::optional<NurbsSurface> elementary(const sg::ElementarySurface& surface) {
  return std::visit(
      [](const auto& kind) -> std::optional<NurbsSurface> {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, geometry::Plane>) {
          // A plane is positioned by its own points and carries no placement, hence no call to
          // placed().
          return geometry::bspline_surface_to_nurbs(geometry::bspline_surface_from_plane(kind));
        } else if constexpr (std::is_same_v<K, sg::SphereSurface>) {
          return placed(geometry::nurbs_surface_from_sphere(kind.entity), kind.transform,
                        kind.orientation);
        } else if constexpr (std::is_same_v<K, sg::TorusSurface>) {
          return placed(geometry::nurbs_surface_from_torus(kind.entity), kind.transform,
                        kind.orientation);
        } else {
          // The argument must be a placed RevolvedLine, so a new elementary kind that does not
          // convert to one fails to compile here until it gets its own branch.
          return revolved_line(kind);  // cylinders and cones
        }
      },
      surface.kind);
}

}  // namespace

std::optional<NurbsCurve<Vector4>> nurbs_curve_from_step(const sg::Curve& curve) {
  // Surface and intersection curves are followed in a loop: nested wrappers
  // from a file cost no stack.
  const sg::Curve* current = &curve;
  // A surface curve around an intersection curve with a line as leader takes two steps and stops
  // at the line. The pointer walks inside the caller's curve, so no curve is copied on the way.
  for (;;) {
    if (const auto* surface_curve = std::get_if<sg::SurfaceCurve>(&current->kind)) {
      current = &surface_curve->curve_3d.get();
    } else if (const auto* intersection = std::get_if<sg::IntersectionCurve>(&current->kind)) {
      current = &intersection->leader.get();
    } else {
      break;
    }
  }
  // The wrappers must be gone by now: one that reached this visit would fall into the last branch
  // and give nothing.
  return std::visit(
      [](const auto& kind) -> std::optional<NurbsCurve<Vector4>> {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, geometry::Line<Point3>>) {
          return geometry::nurbs_curve_from_line(kind.p0, kind.p1);
        } else if constexpr (std::is_same_v<K, sg::Conic>) {
          return ellipse_arc(kind);
        } else if constexpr (std::is_same_v<K, geometry::BsplineCurve<Point3>>) {
          return geometry::bspline_curve_to_nurbs(kind);
        } else if constexpr (std::is_same_v<K, NurbsCurve<Vector4>>) {
          return kind;
        } else {
          return std::nullopt;  // polylines and parameter curves
        }
      },
      current->kind);
}

std::optional<NurbsSurface> nurbs_surface_from_extrusion(const sg::Curve& profile,
                                                         const Vector3& direction,
                                                         std::pair<double, double> span) {
  std::optional<NurbsCurve<Vector4>> form = nurbs_curve_from_step(profile);
  if (!form) return std::nullopt;
  const auto [v0, v1] = span;
  // Equal ends would make all four v knots the same, and descending ends would make them decrease.
  if (!std::isfinite(v0) || !std::isfinite(v1) || !(v0 < v1)) return std::nullopt;
  // The shift is multiplied by the weight because evaluation divides by it again. With P = (2, 0,
  // 0, 2), V = (0, 0, 1) and v = 1 the result is (2, 0, 2, 2), the point (1, 0, 1); without the
  // factor z would come out as 0.5.
  const auto moved = [&](const Vector4& p, double v) {
    return Vector4(p.x + p.w * v * direction.x, p.y + p.w * v * direction.y,
                   p.z + p.w * v * direction.z, p.w);
  };
  std::vector<std::vector<Vector4>> rows;
  rows.reserve(form->control_points().size());
  for (const Vector4& p : form->control_points()) {
    // The plain span keeps the profile's own points as the first row.
    if (v0 == 0.0 && v1 == 1.0) {
      rows.push_back({p, moved(p, 1.0)});
    } else {
      rows.push_back({moved(p, v0), moved(p, v1)});
    }
  }
  // The v knots repeat the span, so v keeps its meaning as a multiple of the direction. For (-15,
  // 0) the rows lie at -15·V and 0, and v = -7.5 falls halfway between them, at -7.5·V.
  KnotVec v_knots = v0 == 0.0 && v1 == 1.0 ? KnotVec::bezier_knots(1) : KnotVec::from_vec({v0, v0, v1, v1});
  // Each profile point gives one row of two points: u runs along the profile and v along the
  // sweep.
  return NurbsSurface(form->knot_vec(), std::move(v_knots), std::move(rows));
}

std::optional<NurbsSurface> nurbs_surface_from_step(const sg::Surface& surface) {
  return std::visit(
      [](const auto& kind) -> std::optional<NurbsSurface> {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, sg::ElementarySurface>) {
          return elementary(kind);
        } else if constexpr (std::is_same_v<K, sg::SweptSurface>) {
          if (const auto* extrusion = std::get_if<sg::ExtrusionSurface>(&kind.kind)) {
            // The surface's own span is used, so a span that is not finite and increasing leaves
            // this surface without a form.
            return nurbs_surface_from_extrusion(extrusion->curve, extrusion->direction,
                                                extrusion->span);
          }
          return revolution(std::get<sg::RevolutionSurface>(kind.kind));
        } else if constexpr (std::is_same_v<K, BsplineSurface<Point3>>) {
          return geometry::bspline_surface_to_nurbs(kind);
        } else {
          return kind;  // NurbsSurface
        }
      },
      surface.kind);
}

}  // namespace vantorel::kernel::io
