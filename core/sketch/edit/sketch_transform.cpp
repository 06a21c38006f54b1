/*
 * Builds planar transforms and applies them to sketch entities. A transform is a 2 by 2 matrix
 * plus a shift: positions go through point, which includes the shift, while tangents and text
 * angles go through direction, which leaves it out. transform_sketch_entity works on a copy and
 * multiplies plain lengths such as radii and widths by a single scale factor, so it suits
 * transforms that scale equally in all directions.
 */
#include "core/sketch/edit/sketch_transform.hpp"

#include <cmath>
#include <type_traits>
#include <utility>

#include "core/sketch/edit/edit_tolerances.hpp"

namespace vantorel::core::sketch::edit {

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
// Text angles are kept to nine decimals so that round trips of transforms
// do not leave digits of noise.
constexpr double kAngleDecimals = 1e9;

// Turns the angle into a unit vector, transforms that and reads the angle back, so rotation is
// picked up and uniform scaling has no effect. The result lies above -180 and up to 180: text at
// 170 degrees turned by 20 ends at -170, not 190.
double text_angle(double degrees, const SketchTransform& t) {
  const double theta = degrees * kRadiansPerDegree;
  const part::SketchPoint u = t.direction({std::cos(theta), std::sin(theta)});
  double a = std::atan2(u[1], u[0]) * kDegreesPerRadian;
  a = std::fmod(a, 360.0);
  if (a > 180.0) a -= 360.0;
  if (a <= -180.0) a += 360.0;
  a = std::round(a * kAngleDecimals) / kAngleDecimals;
  return a == 0.0 ? 0.0 : a;  // -0 is stored as 0
}

}  // namespace

part::SketchPoint SketchTransform::point(const part::SketchPoint& p) const {
  return {m11 * p[0] + m12 * p[1] + tx, m21 * p[0] + m22 * p[1] + ty};
}
part::SketchPoint SketchTransform::direction(const part::SketchPoint& v) const {
  return {m11 * v[0] + m12 * v[1], m21 * v[0] + m22 * v[1]};
}
// Length of the image of the x unit vector. It is never negative, so scaling by a factor of -2
// still multiplies radii by 2.
double SketchTransform::scale_factor() const { return std::hypot(m11, m21); }
// True when the determinant is negative, as for a mirror. Mirroring across the x axis has m11 = 1
// and m22 = -1, and -1 < 0. A rotation or a uniform scaling, even by a negative factor, does not
// reverse.
bool SketchTransform::reverses() const { return m11 * m22 < m12 * m21; }

SketchTransform translation(double dx, double dy) { return {1.0, 0.0, 0.0, 1.0, dx, dy}; }

// The angle is in radians. The shift is c minus the rotated c, which keeps c in place: a quarter
// turn about (1, 0) has the shift (1, -1), and (1, 0) turns to (0, 1) and shifts back to (1, 0).
SketchTransform rotation_about(double a, part::SketchPoint c) {
  const double cs = std::cos(a), sn = std::sin(a);
  return {cs, -sn, sn, cs, c[0] - (cs * c[0] - sn * c[1]), c[1] - (sn * c[0] + cs * c[1])};
}

// The shift keeps c fixed here too: factor 2 about (3, 1) gives the shift (-3, -1), so (3, 1) maps
// to itself and (4, 1) to (5, 1).
SketchTransform scaling_about(double f, part::SketchPoint c) {
  return {f, 0.0, 0.0, f, c[0] - f * c[0], c[1] - f * c[1]};
}

// The result keeps the source's id and any field not changed below, so a caller adding it beside
// the source has to give it a new id, as add_entity does.
part::SketchEntity transform_sketch_entity(const part::SketchEntity& entity, const SketchTransform& t) {
  const double s = t.scale_factor();
  const bool flip = t.reverses();
  part::SketchEntity out = entity;
  std::visit(
      [&](auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, part::PointEntity>) {
          e.at = t.point(e.at);
        } else if constexpr (std::is_same_v<E, part::LineEntity>) {
          e.start = t.point(e.start);
          e.end = t.point(e.end);
        } else if constexpr (std::is_same_v<E, part::ArcEntity> || std::is_same_v<E, part::ArcSlotEntity>) {
          e.center = t.point(e.center);
          e.start = t.point(e.start);
          e.end = t.point(e.end);
          // A mirror reverses the direction of turning, so the ends trade places to keep it. A
          // counter-clockwise quarter from (1, 0) to (0, 1), mirrored across the x axis, has the
          // ends (1, 0) and (0, -1); after the swap it runs counter-clockwise from (0, -1) to (1,
          // 0).
          if (flip) std::swap(e.start, e.end);
          if constexpr (std::is_same_v<E, part::ArcSlotEntity>) e.width *= s;
        } else if constexpr (std::is_same_v<E, part::CircleEntity>) {
          e.center = t.point(e.center);
          e.radius *= s;
        } else if constexpr (std::is_same_v<E, part::SplineEntity>) {
          for (part::SketchPoint& p : e.points) p = t.point(p);
          // Tangents are vectors, so a pure move must leave them unchanged; point would add the
          // shift to them.
          if (e.start_tangent) e.start_tangent = t.direction(*e.start_tangent);
          if (e.end_tangent) e.end_tangent = t.direction(*e.end_tangent);
        } else if constexpr (std::is_same_v<E, part::EllipseEntity>) {
          e.center = t.point(e.center);
          // major is a position on the sketch, not a vector from the center, so it takes the shift
          // as well. Only the minor radius is a bare length that needs the factor.
          e.major = t.point(e.major);
          e.minor_radius *= s;
        } else if constexpr (std::is_same_v<E, part::EllipticalArcEntity>) {
          e.center = t.point(e.center);
          e.major = t.point(e.major);
          e.start = t.point(e.start);
          e.end = t.point(e.end);
          if (flip) std::swap(e.start, e.end);
          e.minor_radius *= s;
        } else if constexpr (std::is_same_v<E, part::SlotEntity>) {
          e.start = t.point(e.start);
          e.end = t.point(e.end);
          e.width *= s;
        } else if constexpr (std::is_same_v<E, part::TextEntity>) {
          e.at = t.point(e.at);
          e.height *= s;
          if (flip) {
            if (e.align == part::TextAlign::kLeft) {
              e.align = part::TextAlign::kRight;
            } else if (e.align == part::TextAlign::kRight) {
              e.align = part::TextAlign::kLeft;
            }
          } else {
            e.angle = text_angle(e.angle, t);
          }
        } else if constexpr (std::is_same_v<E, part::ConicEntity>) {
          e.start = t.point(e.start);
          e.end = t.point(e.end);
          e.control = t.point(e.control);
        }
        // Kinds with a projected member lose their tie to the model edge, since the transformed
        // geometry no longer sits where the projection put it. The requires test lets kinds
        // without that member compile.
        if constexpr (requires { e.projected; }) e.projected.reset();
      },
      out);
  return out;
}

}  // namespace vantorel::core::sketch::edit
