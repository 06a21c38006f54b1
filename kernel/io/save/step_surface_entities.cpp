#include "kernel/io/save/step_surface_entities.hpp"

#include <cmath>
#include <initializer_list>
#include <numbers>
#include <type_traits>
#include <variant>
#include <vector>

#include "kernel/geometry/nurbs_forms.hpp"
#include "kernel/geometry/processor.hpp"
#include "kernel/geometry/transformed.hpp"
#include "kernel/io/imported/tolerances.hpp"
#include "kernel/io/save/step_curve_entities.hpp"
#include "kernel/io/save/step_text_impl.hpp"

namespace vantorel::kernel::io {
namespace {

namespace g = geometry;
using core::Matrix4;
using core::Vector4;
using step_text_detail::all_or_nothing;
using step_text_detail::write_checked_real;

constexpr const char* kSphereNonUniform = "The transform of sphere includes non-uniform scale.";
constexpr const char* kNoRationalForm =
    "A sphere or torus whose radius is not finite or at most 1e-6 cannot be written to a STEP "
    "file.";

std::string id(std::uint64_t n) { return '#' + std::to_string(n); }

bool all_within(const Vector3& v, double tolerance) {
  return std::abs(v.x) <= tolerance && std::abs(v.y) <= tolerance && std::abs(v.z) <= tolerance;
}

// Equal Gram–Schmidt scales of the first three columns (the shear may differ).
bool uniform_scale(const g::QduDecomposition& qdu) {
  return std::abs(qdu.d(0, 0) - qdu.d(1, 1)) <= kUniformScaleTolerance &&
         std::abs(qdu.d(1, 1) - qdu.d(2, 2)) <= kUniformScaleTolerance;
}

// The segment a revolved profile is, when it is straight: a Line, or a
// spline whose control points all lie on the chord between its ends (the
// curve stays in their hull, so it is that chord). A moved or fitted line
// comes as such a spline, and written as its rational revolution it would be
// a patch bounded where the spline ends, short of edges the model reaches
// on the surface beyond them; as a cone or cylinder it has no such border.
std::optional<g::Line<Point3>> straight_profile(const g::Curve& curve) {
  if (const auto* line = std::get_if<g::Line<Point3>>(&curve.kind)) return *line;
  std::vector<Point3> points;
  if (const auto* spline = std::get_if<g::BsplineCurve<Point3>>(&curve.kind)) {
    points = spline->control_points();
  } else if (const auto* nurbs = std::get_if<g::NurbsCurve<Vector4>>(&curve.kind)) {
    for (const Vector4& h : nurbs->control_points()) {
      if (!(h.w > 0.0)) return std::nullopt;
      points.push_back(Point3(h.x / h.w, h.y / h.w, h.z / h.w));
    }
  } else {
    return std::nullopt;
  }
  if (points.size() < 2) return std::nullopt;
  const auto [t0, t1] = curve.parameter_range();
  const g::Line<Point3> chord{curve.evaluate(t0), curve.evaluate(t1)};
  const double length = core::distance(chord.p0, chord.p1);
  if (!(length > kRevolvedLineTolerance)) return std::nullopt;
  const Vector3 along = (chord.p1 - chord.p0) / length;
  for (const Point3& q : points) {
    const Vector3 d = q - chord.p0;
    if (!(core::magnitude(d - along * core::dot(d, along)) <= kStraightProfileTolerance * length))
      return std::nullopt;
  }
  return chord;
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
  const Vector3 normal = core::normalize(core::cross(plane.p - plane.o, plane.q - plane.o));
  const Vector3 ref_direction = core::normalize(plane.p - plane.o);
  return write_placed_entity("PLANE", {}, plane.o, normal, ref_direction, a, out);
}

// The rational form of a placed surface, or nothing when it has none.
std::optional<g::NurbsSurface> revolution_form(const g::RevolutedCurve& surface) {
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
  const double l0 = core::magnitude(m.cols[0]);
  const double l1 = core::magnitude(m.cols[1]);
  if (std::abs(l0 - l1) > kUniformScaleTolerance) return base::Err(std::string(kSphereNonUniform));
  return AnalyticFrame{core::transform_point(m, center), core::normalize(m.cols[2].truncate()),
                       m.cols[0].truncate() / l0, l0};
}

template <class Entity>
StepWriteResult write_sphere_or_torus(const g::Processor<Entity>& placed,
                                      const g::Surface& surface, std::uint64_t a,
                                      std::string& out) {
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
  const auto qdu = g::decompose_qdu(surface.transform);
  if (!qdu || !uniform_scale(*qdu)) return std::nullopt;
  return g::transformed(surface.entity.curve, surface.transform);
}

// ------------------------------------------------ parameters of the entity

// The frame of the analytic entity a block writes: location, unit axis w,
// unit reference x and y = w × x.
struct WrittenFrame {
  enum class Kind { Plane, Axial, Sphere, Torus } kind = Kind::Plane;
  Point3 location;
  Vector3 w, x, y;
  double major_radius = 0.0;  // torus
};

std::optional<WrittenFrame> written_frame(const g::Surface& surface) {
  using Kind = WrittenFrame::Kind;
  const auto frame = [](Kind kind, Point3 location, Vector3 w, Vector3 x, double major = 0.0) {
    return WrittenFrame{kind, location, w, x, core::cross(w, x), major};
  };
  return std::visit(
      [&](const auto& k) -> std::optional<WrittenFrame> {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, g::Plane>) {
          return frame(Kind::Plane, k.o, core::normalize(core::cross(k.p - k.o, k.q - k.o)),
                       core::normalize(k.p - k.o));
        } else if constexpr (std::is_same_v<K, g::RevolutedCurve>) {
          if (auto c = revolution_as_cylinder(k))
            return frame(Kind::Axial, c->location, c->axis, c->ref_direction);
          if (auto c = revolution_as_cone(k))
            return frame(Kind::Axial, c->location, c->axis, c->ref_direction);
          return std::nullopt;
        } else if constexpr (std::is_same_v<K, g::SphericalSurface> ||
                             std::is_same_v<K, g::ToroidalSurface>) {
          if (!g::is_similarity(k.transform)) return std::nullopt;
          auto f = analytic_frame(k.transform, k.entity.center);
          if (!f) return std::nullopt;
          if constexpr (std::is_same_v<K, g::SphericalSurface>) {
            return frame(Kind::Sphere, f->location, f->axis, f->ref_direction);
          } else {
            return frame(Kind::Torus, f->location, f->axis, f->ref_direction,
                         k.entity.large_radius * f->scale);
          }
        } else {
          return std::nullopt;
        }
      },
      surface.kind);
}

// The entity's (u, v) of a point on it; angles in (−π, π].
Point2 entity_parameters_of(const WrittenFrame& f, const Point3& point) {
  using Kind = WrittenFrame::Kind;
  const Vector3 d = point - f.location;
  const double a = core::dot(d, f.x), b = core::dot(d, f.y), h = core::dot(d, f.w);
  switch (f.kind) {
    case Kind::Plane:
      return {a, b};
    case Kind::Axial:
      return {std::atan2(b, a), h};
    case Kind::Sphere:
      return {std::atan2(b, a), std::atan2(h, std::hypot(a, b))};
    case Kind::Torus:
      return {std::atan2(b, a), std::atan2(h, std::hypot(a, b) - f.major_radius)};
  }
  return {a, b};
}

bool angular_u(const WrittenFrame& f) { return f.kind != WrittenFrame::Kind::Plane; }
bool angular_v(const WrittenFrame& f) { return f.kind == WrittenFrame::Kind::Torus; }

// A difference of angles in (−π, π].
double angle_step(double to, double from) {
  return std::remainder(to - from, 2.0 * std::numbers::pi);
}

// Coefficients of an angle map are ±1 or 0: snapped there when the finite
// difference (a step of 1e-3 in parameters of size about 1) lands within
// kUnitCoefficient of them; constants within its square of 0 are 0 (rounding
// of the evaluations, never a real offset, which is a length or an angle).
double snapped(double c) {
  for (double unit : {-1.0, 0.0, 1.0})
    if (std::abs(c - unit) <= kUnitCoefficient) return unit;
  return c;
}

}  // namespace

std::optional<core::Matrix3> step_parameter_map(const g::Surface& surface, const Point2& at) {
  const bool own_parameters = std::visit(
      [&](const auto& k) {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, g::RevolutedCurve>) {
          return !revolution_as_cylinder(k) && !revolution_as_cone(k) && !revolution_form(k);
        } else if constexpr (std::is_same_v<K, g::SphericalSurface> ||
                             std::is_same_v<K, g::ToroidalSurface>) {
          return false;
        } else {
          return !std::is_same_v<K, g::Plane>;
        }
      },
      surface.kind);
  if (own_parameters) return core::Matrix3::identity();
  const std::optional<WrittenFrame> frame = written_frame(surface);
  if (!frame) return std::nullopt;
  if (const auto* plane = std::get_if<g::Plane>(&surface.kind)) {
    // Lengths along the written axes of o + u·(p − o) + v·(q − o).
    const Vector3 a = plane->p - plane->o, b = plane->q - plane->o;
    return core::Matrix3::from_cols({snapped(core::dot(a, frame->x)), snapped(core::dot(a, frame->y)), 0},
                                    {snapped(core::dot(b, frame->x)), snapped(core::dot(b, frame->y)), 0},
                                    {0, 0, 1});
  }
  // The map is affine: its columns come from steps of h in u and in v.
  constexpr double h = 1e-3;
  const Point2 p0 = entity_parameters_of(*frame, surface.evaluate(at.x, at.y));
  const Point2 pu = entity_parameters_of(*frame, surface.evaluate(at.x + h, at.y));
  const Point2 pv = entity_parameters_of(*frame, surface.evaluate(at.x, at.y + h));
  const auto step = [](bool angular, double to, double from) {
    return angular ? angle_step(to, from) : to - from;
  };
  const bool au = angular_u(*frame), av = angular_v(*frame);
  const bool sphere = frame->kind == WrittenFrame::Kind::Sphere;
  Vector3 cu(step(au, pu.x, p0.x) / h, step(av || sphere, pu.y, p0.y) / h, 0.0);
  Vector3 cv(step(au, pv.x, p0.x) / h, step(av || sphere, pv.y, p0.y) / h, 0.0);
  if (au) cu.x = snapped(cu.x), cv.x = snapped(cv.x);
  if (av || sphere) cu.y = snapped(cu.y), cv.y = snapped(cv.y);
  cu.y = snapped(cu.y), cv.y = snapped(cv.y);
  double c_u = p0.x - cu.x * at.x - cv.x * at.y;
  double c_v = p0.y - cu.y * at.x - cv.y * at.y;
  if (std::abs(c_v) <= kUnitCoefficient * kUnitCoefficient * (1.0 + std::abs(p0.y))) c_v = 0.0;
  // One constant per surface whatever point the map was taken at: the
  // angle's period is the surface's, mapped onto [0, 2π].
  const double period = 2.0 * std::numbers::pi;
  if (au) {
    c_u = std::remainder(c_u, period);
    if (std::abs(c_u) <= kUnitCoefficient * kUnitCoefficient) c_u = 0.0;
    if (cu.x + cv.x < 0.0) c_u += period;
  }
  if (av) {
    c_v = std::remainder(c_v, period);
    if (cu.y + cv.y < 0.0) c_v += period;
  }
  if (sphere) {
    // latitude = ±(π/2 − colatitude): the constant is ±π/2 or 0.
    for (double exact : {-period / 4, 0.0, period / 4})
      if (std::abs(c_v - exact) <= kUnitCoefficient) c_v = exact;
  }
  const core::Matrix3 m = core::Matrix3::from_cols(cu, cv, Vector3(c_u, c_v, 1.0));
  // The map must hold away from its base point too (a kind whose entity
  // is no affine image of the surface's parameters is left unmapped).
  // Two points, either side of the base, so that one stays clear of a pole.
  for (double side : {1.0, -1.0}) {
    const Point2 far{at.x + 0.125 * side, at.y + 0.0625 * side};
    const Point2 mapped = g::place_point(m, far);
    const Point2 direct = entity_parameters_of(*frame, surface.evaluate(far.x, far.y));
    const double tolerance =
        kParameterMapTolerance * (1.0 + std::abs(direct.x) + std::abs(direct.y));
    if (std::abs(step(au, mapped.x, direct.x)) <= tolerance &&
        std::abs(step(av, mapped.y, direct.y)) <= tolerance)
      return m;
  }
  return std::nullopt;
}

std::optional<CylinderPlacement> revolution_as_cylinder(const g::RevolutedCurve& surface) {
  const std::optional<g::Line<Point3>> line = straight_profile(surface.entity.curve);
  if (!line) return std::nullopt;
  const Matrix4& m = surface.transform;
  const auto qdu = g::decompose_qdu(m);
  if (!qdu || !uniform_scale(*qdu)) return std::nullopt;
  const Point3& o = surface.entity.revolution.origin;
  const Vector3 a = core::normalize(surface.entity.revolution.axis);
  const Vector3 d = line->p1 - line->p0;
  if (all_within(d, kRevolvedLineTolerance)) return std::nullopt;  // a point, not a line
  const Vector3 l = core::normalize(d);
  if (!all_within(core::cross(a, l), kRevolvedLineTolerance)) return std::nullopt;  // not parallel
  const double h = core::dot(a, line->p0 - o);
  const Vector3 r = (line->p0 - o) - a * h;
  if (all_within(r, kRevolvedLineTolerance)) return std::nullopt;  // on the axis
  const Vector3 radial = core::transform_vector(m, r);
  return CylinderPlacement{core::transform_point(m, o + a * h),
                           core::normalize(core::transform_vector(m, a)),
                           core::normalize(radial), core::magnitude(radial)};
}

std::optional<ConePlacement> revolution_as_cone(const g::RevolutedCurve& surface) {
  const std::optional<g::Line<Point3>> line = straight_profile(surface.entity.curve);
  const Matrix4& m = surface.transform;
  if (!line || !g::is_similarity(m)) return std::nullopt;
  const Point3 p0 = core::transform_point(m, line->p0);
  const Point3 p1 = core::transform_point(m, line->p1);
  const Point3 c = core::transform_point(m, surface.entity.revolution.origin);
  const double length = core::distance(p1, p0);
  if (length <= kRevolvedLineTolerance) return std::nullopt;
  const double eps = kConeLineTolerance * length;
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
  const bool first = rho0 > eps;
  const double t = first ? t0 : t1;
  const double rho = first ? rho0 : rho1;
  const Vector3& r = first ? r0 : r1;
  return ConePlacement{c + a * t, slope > 0.0 ? a : -a, r / rho, rho, std::atan(std::abs(slope))};
}

StepWriteResult write_step_surface_of_revolution(const g::RevolutedCurve& surface,
                                                 std::uint64_t first_id, std::string& out) {
  const Matrix4& m = surface.transform;
  const auto qdu = g::decompose_qdu(m);
  if (!qdu) return base::Err(std::string("Transform is not regular"));
  if (!uniform_scale(*qdu)) return base::Err(std::string("Transform contains non-uniform scale."));
  const g::Curve curve = g::transformed(surface.entity.curve, m);
  const Point3 origin = core::transform_point(m, surface.entity.revolution.origin);
  const Vector3 axis = core::normalize(core::transform_vector(m, surface.entity.revolution.axis));
  const std::uint64_t a = first_id;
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
            return step_curve_entity_count(*placed) + 4;
          }
          return step_curve_entity_count(kind.entity.curve) + 4;
        } else if constexpr (std::is_same_v<K, g::TsplineSurface>) {
          return 1 + point_count(kind.to_bspline_surface().control_points());
        } else {
          if (g::is_similarity(kind.transform)) return 5;
          auto form = g::surface_to_nurbs(surface);
          return form ? 1 + point_count(form->control_points()) : 0;
        }
      },
      surface.kind);
}

}  // namespace vantorel::kernel::io
