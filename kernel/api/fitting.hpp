#pragma once
// Recognising simple shapes in samples: a plane, a cylinder or a sphere in
// points with normals (a face's tessellation, say), a line or a circle in
// points along a curve. Lengths are usable when finite and above 1e-300;
// deviations pass when no larger than their tolerance (NaN never passes).
#include <optional>
#include <span>
#include <variant>

#include "kernel/core/vector_math.hpp"

namespace vantorel::kernel::api {

using core::Point3;
using core::Vector3;

// None: for records of faces that no simple shape fits (never a fit's kind).
// Torus comes after None so that the first four keep their numbers; only
// fit_torus answers it.
enum class SurfaceFitKind { Plane, Cylinder, Sphere, None, Torus };

// A plane has its unit normal and the samples' centroid; a cylinder its unit
// axis, a point on it and the radius; a sphere its centre and radius; a
// torus its unit axis, its centre, the radius of its tube and the radius of
// the circle its tube's centres run on (major_radius, set for tori only).
struct SurfaceFit {
  SurfaceFitKind kind = SurfaceFitKind::Plane;
  std::optional<Vector3> normal;
  std::optional<Vector3> axis;
  std::optional<Point3> point;
  std::optional<double> radius;
  std::optional<double> major_radius = std::nullopt;
};

// Tried in this order, the first that fits wins: the normals (any length,
// none unusable) must agree with the shape's within `angle_tolerance`
// (radians, outward or inward for the curved ones) and every point must lie
// within `distance_tolerance` of it. Needs at least three samples and one
// normal per point.
std::optional<SurfaceFit> fit_analytic_surface(std::span<const Point3> points,
                                               std::span<const Vector3> normals,
                                               double distance_tolerance, double angle_tolerance);

// A torus through the samples, held to the tolerances as above, each point
// within `distance_tolerance` of it and each normal within
// `angle_tolerance` of its own: the axis is the line every normal line
// meets, the tube the circle that fits the samples in the plane through
// the axis. None where the samples lie on no such torus, or where its tube
// centres come within the distance tolerance of the axis (a sphere) or
// its tube is no larger than it. Needs at least six samples.
std::optional<SurfaceFit> fit_torus(std::span<const Point3> points, std::span<const Vector3> normals,
                                    double distance_tolerance, double angle_tolerance);

struct CurveFit {
  struct Line {
    Vector3 direction;  // unit, from the first sample to the last
  };
  struct Circle {
    Point3 center;
    Vector3 normal;  // unit; the samples at 0, n/3 and 2n/3 run counter-clockwise about it
    double radius = 0.0;
  };
  std::variant<Line, Circle> shape;
};

// A line when the ends lie farther apart than the tolerance and every point
// within it of their line; else a circle through the samples at 0, n/3 and
// 2n/3 when every point lies within the tolerance of it.
std::optional<CurveFit> fit_line_or_circle(std::span<const Point3> points, double tolerance);

// A reproducible unit vector at right angles to the unit vector v: x (or y
// when v is nearly along x) with its part along v taken off; z when that
// leaves nothing usable.
Vector3 perpendicular_unit_vector(const Vector3& v);

}  // namespace vantorel::kernel::api
