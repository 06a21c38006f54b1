/*
 * Appends a surface to a string as numbered STEP lines and predicts how many ids that takes.
 * write_step_surface checks the id range against step_surface_entity_count, then picks a writer by
 * the surface's kind and cuts the text back if that writer refuses. Simple analytic entities are
 * preferred, rational B-splines come next, and a general surface of revolution is the last resort
 * for a revolved curve. The counter repeats the writers' decisions in the same order, so a new
 * branch on one side needs its twin on the other, or the ids checked would not be the ids written.
 */
#include "kernel/io/step_surface_entities.hpp"

#include <cmath>
#include <initializer_list>
#include <type_traits>
#include <variant>

#include "kernel/geometry/nurbs_forms.hpp"
#include "kernel/geometry/processor.hpp"
#include "kernel/geometry/transformed.hpp"
#include "kernel/io/step_curve_entities.hpp"
#include "kernel/io/step_text_impl.hpp"

namespace vantorel::kernel::io {
namespace {

namespace g = geometry;
using core::Matrix4;
using core::Vector4;
using step_text_detail::all_or_nothing;
using step_text_detail::write_checked_real;

// An absolute bound, used for scales, unit-vector components and model lengths alike, so it does
// not grow or shrink with the size of the part.
constexpr double kTolerance = 1e-6;
constexpr const char* kSphereNonUniform = "The transform of sphere includes non-uniform scale.";
constexpr const char* kNoRationalForm =
    "A sphere or torus whose radius is not finite or at most 1e-6 cannot be written to a STEP "
    "file.";

std::string id(std::uint64_t n) { return '#' + std::to_string(n); }

// A NaN component fails its comparison, so a vector holding one is never reported as within the
// tolerance.
bool all_within(const Vector3& v, double tolerance) {
  return std::abs(v.x) <= tolerance && std::abs(v.y) <= tolerance && std::abs(v.z) <= tolerance;
}

// Equal Gram–Schmidt scales of the first three columns (the shear may differ).
bool uniform_scale(const g::QduDecomposition& qdu) {
  // Neighbouring scales are compared, not the first with the third, so those two may differ by up
  // to about 2e-6.
  return std::abs(qdu.d(0, 0) - qdu.d(1, 1)) <= kTolerance &&
         std::abs(qdu.d(1, 1) - qdu.d(2, 2)) <= kTolerance;
}

std::uint64_t point_count(const auto& grid) {
  std::uint64_t n = 0;
  for (const auto& row : grid) n += row.size();
  return n;
}

// "#a = <ENTITY>('', #a+1<reals>);\n#a+1 = AXIS2_PLACEMENT_3D('', #a+2, #a+3, #a+4);\n"
// and the location, axis and reference direction lines.
StepWriteResult write_placed_entity(const char* entity, std::initializer_list<double> reals,
                                    const Point3& location, const Vector3& axis,
                                    const Vector3& ref_direction, std::uint64_t a,
                                    std::string& out) {
  // The block takes the five ids a to a + 4, which is the 5 that step_surface_entity_count returns
  // for these entities. The references are written before the lines they name, so the offsets here
  // and below must stay in step. A refusal midway leaves partial text in out; all_or_nothing in
  // write_step_surface removes it.
  out += id(a) + " = " + entity + "('', " + id(a + 1);
  for (double r : reals) {
    out += ", ";
    VANTOREL_STEP_TRY(write_checked_real(r, out));
  }
  out += ");\n" + id(a + 1) + " = AXIS2_PLACEMENT_3D('', " + id(a + 2) + ", " + id(a + 3) + ", " +
         id(a + 4) + ");\n";
  VANTOREL_STEP_TRY(write_cartesian_point(location, a + 2, out));
  VANTOREL_STEP_TRY(write_direction(axis, a + 3, out));
  return write_direction(ref_direction, a + 4, out);
}

StepWriteResult write_plane(const g::Plane& plane, std::uint64_t a, std::string& out) {
  // With o = (0, 0, 0), p = (2, 0, 0) and q = (0, 1, 0) the cross product is (0, 0, 2), giving the
  // normal (0, 0, 1) and the reference direction (1, 0, 0). Normalizing drops the lengths of both
  // sides, so the written plane does not carry the parameter scale.
  const Vector3 normal = core::normalize(core::cross(plane.p - plane.o, plane.q - plane.o));
  const Vector3 ref_direction = core::normalize(plane.p - plane.o);
  return write_placed_entity("PLANE", {}, plane.o, normal, ref_direction, a, out);
}

// The rational form of a placed surface, or nothing when it has none.
std::optional<g::NurbsSurface> revolution_form(const g::RevolutedCurve& surface) {
  // Having no rational profile is not an error here: write_revolution then goes on to the general
  // surface of revolution.
  std::optional<g::NurbsCurve<Vector4>> profile = g::curve_to_nurbs(surface.entity.curve);
  if (!profile) return std::nullopt;
  const g::Revolution& r = surface.entity.revolution;
  return g::nurbs_surface_from_revolution(*profile, r.origin, core::normalize(r.axis),
                                          surface.transform, surface.orientation);
}

// The analytic data of a sphere or torus under a similarity M: the
// placement's scale L0 = |c0| (over four components) or the refusal text.
struct AnalyticFrame {
  Point3 location;
  Vector3 axis;
  Vector3 ref_direction;
  double scale = 0.0;
};

base::Result<AnalyticFrame, std::string> analytic_frame(const Matrix4& m, const Point3& center) {
  // Just the first two column lengths are compared. The third is not measured, which relies on
  // write_sphere_or_torus having passed the matrix through is_similarity beforehand.
  const double l0 = core::magnitude(m.cols[0]);
  const double l1 = core::magnitude(m.cols[1]);
  if (std::abs(l0 - l1) > kTolerance) return base::Err(std::string(kSphereNonUniform));
  // Column 2 gives the axis and column 0 the reference direction. The scale is handed back apart
  // from these unit vectors because the caller multiplies the radii by it: a first column (2, 0,
  // 0, 0) turns a radius of 1.5 into 3.
  return AnalyticFrame{core::transform_point(m, center), core::normalize(m.cols[2].truncate()),
                       m.cols[0].truncate() / l0, l0};
}

template <class Entity>
StepWriteResult write_sphere_or_torus(const g::Processor<Entity>& placed,
                                      const g::Surface& surface, std::uint64_t a,
                                      std::string& out) {
  // The analytic entities hold a rigid placement and plain radii, so a transform that distorts
  // shape cannot be expressed by them. The conversion takes the whole surface, which must be the
  // variant that holds placed.
  if (!g::is_similarity(placed.transform)) {
    std::optional<g::NurbsSurface> form = g::surface_to_nurbs(surface);
    if (!form) return base::Err(std::string(kNoRationalForm));
    return write_rational_bspline_surface(a, *form, out);
  }
  auto frame = analytic_frame(placed.transform, placed.entity.center);
  if (!frame) return base::Err(frame.error());
  if constexpr (std::is_same_v<Entity, g::Sphere>) {
    return write_placed_entity("SPHERICAL_SURFACE", {placed.entity.radius * frame->scale},
                               frame->location, frame->axis, frame->ref_direction, a, out);
  } else {
    return write_placed_entity(
        "TOROIDAL_SURFACE",
        {placed.entity.large_radius * frame->scale, placed.entity.small_radius * frame->scale},
        frame->location, frame->axis, frame->ref_direction, a, out);
  }
}

StepWriteResult write_revolution(const g::RevolutedCurve& surface, std::uint64_t a,
                                 std::string& out) {
  // The order matters: the cone test turns away lines of constant radius, so cylinders have to be
  // caught first, and both come before the rational form, which would otherwise take over any line
  // it can convert.
  if (auto cylinder = revolution_as_cylinder(surface)) {
    return write_placed_entity("CYLINDRICAL_SURFACE", {cylinder->radius}, cylinder->location,
                               cylinder->axis, cylinder->ref_direction, a, out);
  }
  if (auto cone = revolution_as_cone(surface)) {
    return write_placed_entity("CONICAL_SURFACE", {cone->radius, cone->semi_angle},
                               cone->location, cone->axis, cone->ref_direction, a, out);
  }
  if (auto form = revolution_form(surface)) return write_rational_bspline_surface(a, *form, out);
  return write_step_surface_of_revolution(surface, a, out);
}

StepWriteResult write_surface_block(const g::Surface& surface, std::uint64_t a,
                                    std::string& out) {
  return std::visit(
      [&](const auto& kind) -> StepWriteResult {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, g::Plane>) {
          return write_plane(kind, a, out);
        } else if constexpr (std::is_same_v<K, g::BsplineSurface<Point3>>) {
          return write_bspline_surface(a, kind, out);
        } else if constexpr (std::is_same_v<K, g::NurbsSurface>) {
          return write_rational_bspline_surface(a, kind, out);
        } else if constexpr (std::is_same_v<K, g::RevolutedCurve>) {
          return write_revolution(kind, a, out);
        } else if constexpr (std::is_same_v<K, g::TsplineSurface>) {
          return write_bspline_surface(a, kind.to_bspline_surface(), out);
        } else {
          return write_sphere_or_torus(kind, surface, a, out);
        }
      },
      surface.kind);
}

// The revolved curve as the surface of revolution writes it, or nothing when
// the placement is refused there.
std::optional<g::Curve> placed_revolved_curve(const g::RevolutedCurve& surface) {
  // These are the same two conditions under which write_step_surface_of_revolution refuses, so a
  // curve returned here is the one that function goes on to write.
  const auto qdu = g::decompose_qdu(surface.transform);
  if (!qdu || !uniform_scale(*qdu)) return std::nullopt;
  return g::transformed(surface.entity.curve, surface.transform);
}

}  // namespace

// Works in the curve's own coordinates and applies the transform at the end. For the z axis
// through the origin and a line from (2, 0, 1) to (2, 0, 5), h is 1 and r is (2, 0, 0), so without
// a transform the cylinder sits at (0, 0, 1) with radius 2. The line's length is not kept in the
// placement.
std::optional<CylinderPlacement> revolution_as_cylinder(const g::RevolutedCurve& surface) {
  const auto* line = std::get_if<g::Line<Point3>>(&surface.entity.curve.kind);
  if (line == nullptr) return std::nullopt;
  const Matrix4& m = surface.transform;
  const auto qdu = g::decompose_qdu(m);
  if (!qdu || !uniform_scale(*qdu)) return std::nullopt;
  const Point3& o = surface.entity.revolution.origin;
  const Vector3 a = core::normalize(surface.entity.revolution.axis);
  const Vector3 d = line->p1 - line->p0;
  if (all_within(d, kTolerance)) return std::nullopt;  // a point, not a line
  const Vector3 l = core::normalize(d);
  // The cross product of two unit vectors also vanishes when they are opposed, so a line running
  // against the axis is accepted. The result keeps the direction of the revolution axis either
  // way.
  if (!all_within(core::cross(a, l), kTolerance)) return std::nullopt;  // not parallel
  const double h = core::dot(a, line->p0 - o);
  const Vector3 r = (line->p0 - o) - a * h;
  if (all_within(r, kTolerance)) return std::nullopt;  // on the axis
  // The radius is measured after the transform, so a uniform scale of 3 turns a radius of 2 into
  // 6.
  const Vector3 radial = core::transform_vector(m, r);
  return CylinderPlacement{core::transform_point(m, o + a * h),
                           core::normalize(core::transform_vector(m, a)),
                           core::normalize(radial), core::magnitude(radial)};
}

// Unlike the cylinder test, this places the line and the axis first and measures in the placed
// coordinates. For the z axis and a line from (1, 0, 0) to (3, 0, 2), the heights are 0 and 2, the
// radii 1 and 3 and the slope 1, which gives location (0, 0, 2), radius 3 and a half angle of π/4.
std::optional<ConePlacement> revolution_as_cone(const g::RevolutedCurve& surface) {
  const auto* line = std::get_if<g::Line<Point3>>(&surface.entity.curve.kind);
  const Matrix4& m = surface.transform;
  if (line == nullptr || !g::is_similarity(m)) return std::nullopt;
  const Point3 p0 = core::transform_point(m, line->p0);
  const Point3 p1 = core::transform_point(m, line->p1);
  const Point3 c = core::transform_point(m, surface.entity.revolution.origin);
  const double length = core::distance(p1, p0);
  if (length <= kTolerance) return std::nullopt;
  // Relative to the line's length, so the two comparisons below judge its direction alike for long
  // and short lines. The first also keeps the slope's divisor away from zero.
  const double eps = 1e-9 * length;
  const Vector3 a = core::normalize(core::transform_vector(m, surface.entity.revolution.axis));
  const double t0 = core::dot(a, p0 - c);
  const double t1 = core::dot(a, p1 - c);
  if (std::abs(t1 - t0) <= eps) return std::nullopt;  // perpendicular to the axis
  const Vector3 r0 = (p0 - c) - a * t0;
  const Vector3 r1 = (p1 - c) - a * t1;
  const double rho0 = core::magnitude(r0);
  const double rho1 = core::magnitude(r1);
  if (std::abs(rho1 - rho0) <= eps) return std::nullopt;  // a cylinder
  const double slope = (rho1 - rho0) / (t1 - t0);
  if (core::dot(r0, r1) < 0.0) return std::nullopt;  // crosses the axis
  // The end with the larger radius becomes the location. The radii differ by more than eps, so
  // this one is above zero and r / rho is defined even when the other end is the apex.
  const bool first = rho0 >= rho1;
  const double t = first ? t0 : t1;
  const double rho = first ? rho0 : rho1;
  const Vector3& r = first ? r0 : r1;
  // The axis is turned so that the radius grows along it. A line from (3, 0, 0) to (1, 0, 2) has
  // slope -1, so the axis becomes -z while the half angle stays positive.
  return ConePlacement{c + a * t, slope > 0.0 ? a : -a, r / rho, rho, std::atan(std::abs(slope))};
}

StepWriteResult write_step_surface_of_revolution(const g::RevolutedCurve& surface,
                                                 std::uint64_t first_id, std::string& out) {
  const Matrix4& m = surface.transform;
  const auto qdu = g::decompose_qdu(m);
  if (!qdu) return base::Err(std::string("Transform is not regular"));
  if (!uniform_scale(*qdu)) return base::Err(std::string("Transform contains non-uniform scale."));
  // The written entity refers to a curve and an axis but has no placement of its own, so the
  // transform is worked into the curve, the origin and the axis direction.
  const g::Curve curve = g::transformed(surface.entity.curve, m);
  const Point3 origin = core::transform_point(m, surface.entity.revolution.origin);
  const Vector3 axis = core::normalize(core::transform_vector(m, surface.entity.revolution.axis));
  const std::uint64_t a = first_id;
  // The axis id follows the curve's block and is written before the curve is, so the curve's size
  // must be known in advance. With a = 10 and k = 4, the curve takes 11 to 14 and the axis
  // placement, its point and its direction take 15, 16 and 17.
  const std::uint64_t k = step_curve_entity_count(curve);
  return all_or_nothing(out, [&](std::string& text) -> StepWriteResult {
    text += id(a) + " = SURFACE_OF_REVOLUTION('', " + id(a + 1) + ", " + id(a + k + 1) + ");\n";
    VANTOREL_STEP_TRY(write_step_curve(curve, a + 1, text));
    text += id(a + k + 1) + " = AXIS1_PLACEMENT('', " + id(a + k + 2) + ", " + id(a + k + 3) +
            ");\n";
    VANTOREL_STEP_TRY(write_cartesian_point(origin, a + k + 2, text));
    return write_direction(axis, a + k + 3, text);
  });
}

StepWriteResult write_step_surface(const g::Surface& surface, std::uint64_t first_id,
                                   std::string& out) {
  VANTOREL_STEP_TRY(
      step_text_detail::check_entity_ids(first_id, step_surface_entity_count(surface)));
  return all_or_nothing(out, [&](std::string& text) {
    return write_surface_block(surface, first_id, text);
  });
}

std::uint64_t step_surface_entity_count(const g::Surface& surface) {
  return std::visit(
      [&](const auto& kind) -> std::uint64_t {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, g::Plane>) {
          return 5;
        } else if constexpr (std::is_same_v<K, g::BsplineSurface<Point3>> ||
                             std::is_same_v<K, g::NurbsSurface>) {
          return 1 + point_count(kind.control_points());
        } else if constexpr (std::is_same_v<K, g::RevolutedCurve>) {
          if (revolution_as_cylinder(kind) || revolution_as_cone(kind)) return 5;
          if (auto form = revolution_form(kind)) return 1 + point_count(form->control_points());
          // Counted on the placed curve that the writer writes: placing a
          // parameter curve's sphere can change how its surface is written.
          if (auto placed = placed_revolved_curve(kind)) {
            // The four extra lines are the surface itself, the axis placement, its point and its
            // direction.
            return step_curve_entity_count(*placed) + 4;
          }
          // Reached when the placement is refused, in which case the writer returns an error, so
          // this number does not describe any text.
          return step_curve_entity_count(kind.entity.curve) + 4;
        } else if constexpr (std::is_same_v<K, g::TsplineSurface>) {
          return 1 + point_count(kind.to_bspline_surface().control_points());
        } else {
          if (g::is_similarity(kind.transform)) return 5;
          auto form = g::surface_to_nurbs(surface);
          // Zero stands for a surface that write_sphere_or_torus refuses because it has no
          // rational form.
          return form ? 1 + point_count(form->control_points()) : 0;
        }
      },
      surface.kind);
}

}  // namespace vantorel::kernel::io
