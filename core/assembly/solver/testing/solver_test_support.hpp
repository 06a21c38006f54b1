/*
 * Wraps raw points, directions and numbers into the solver's geometry, pose, component and
 * constraint records, so that a test can state a mate problem in a few lines. Nothing is
 * normalised or checked on the way: directions and radii reach the records as given.
 */
#pragma once
// Small builders for hand-made mate problems in the solver's tests.
#include <cmath>
#include <numbers>
#include <optional>
#include <string>

#include "core/assembly/solver/mate_geometry.hpp"
#include "core/assembly/solver/mate_problem.hpp"

namespace vantorel::core::assembly::solver::testing {

inline MateGeometry plane(Vec3 point, Vec3 normal) { return {MatePlane{point, normal}}; }
inline MateGeometry axis(Vec3 point, Vec3 direction, std::optional<double> radius = std::nullopt) {
  return {MateAxis{radius, point, direction}};
}
inline MateGeometry point(Vec3 p, std::optional<double> radius = std::nullopt) { return {MatePoint{radius, p}}; }
inline MateGeometry circle(Vec3 centre, Vec3 normal, double radius) { return {MateCircle{centre, normal, radius}}; }

inline double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// A turn of `degrees` about the world Z axis.
inline Rotation rotation_z(double degrees) {
  // Read row by row, a positive angle turns X toward Y: at 90 degrees c is 0 up to rounding and s
  // is 1, so (1, 0, 0) goes to (0, 1, 0).
  const double c = std::cos(radians(degrees));
  const double s = std::sin(radians(degrees));
  return {c, -s, 0.0, s, c, 0.0, 0.0, 0.0, 1.0};
}

inline Pose pose_at(Vec3 t, Rotation r = kIdentityRotation) { return {r, t}; }

inline SolverComponent component(std::string id, Pose pose, bool fixed, Vec3 pivot = {}) {
  return {std::move(id), pose, pivot, fixed};
}

// The parameters pair each side's index with its geometry, but PlainMate is filled by position,
// with flip second and both indices before the value; a change in that record's member order has
// to be followed here.
inline MateConstraint plain(std::string label, MateType type, std::size_t a, MateGeometry ga, std::size_t b,
                            MateGeometry gb, double value = 0.0, bool flip = false) {
  return {std::move(label), PlainMate{type, flip, a, b, value, std::move(ga), std::move(gb)}};
}

}  // namespace vantorel::core::assembly::solver::testing
