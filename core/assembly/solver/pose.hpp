#pragma once
// Vectors and rigid placements of the mate solver (millimetres).
//
// A Pose maps a point x of a component's own frame to the world point
// R·x + t. R is kept row by row (r00, r01, r02, r10, ...), so the twelve
// doubles of a pose are the nine rotation entries followed by tx, ty, tz.
// Every operation here is written out component by component in one fixed
// order, so that a solve repeats bit for bit.
#include <array>
#include <cmath>

namespace vantorel::core::assembly::solver {

struct Vec3 {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;

  friend Vec3 operator+(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
  friend Vec3 operator-(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
  friend Vec3 operator-(const Vec3& a) { return {-a.x, -a.y, -a.z}; }
  friend Vec3 operator*(double k, const Vec3& a) { return {k * a.x, k * a.y, k * a.z}; }
  friend bool operator==(const Vec3&, const Vec3&) = default;
};

inline double dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double length(const Vec3& a) { return std::sqrt(dot(a, a)); }

// Rotation matrix, row by row.
using Rotation = std::array<double, 9>;

inline constexpr Rotation kIdentityRotation{1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};

// R·v.
inline Vec3 rotate(const Rotation& r, const Vec3& v) {
  return {r[0] * v.x + r[1] * v.y + r[2] * v.z, r[3] * v.x + r[4] * v.y + r[5] * v.z,
          r[6] * v.x + r[7] * v.y + r[8] * v.z};
}
// Rᵀ·v.
inline Vec3 rotate_back(const Rotation& r, const Vec3& v) {
  return {r[0] * v.x + r[3] * v.y + r[6] * v.z, r[1] * v.x + r[4] * v.y + r[7] * v.z,
          r[2] * v.x + r[5] * v.y + r[8] * v.z};
}
// A·B.
Rotation multiply(const Rotation& a, const Rotation& b);
// Aᵀ·B.
Rotation multiply_transposed(const Rotation& a, const Rotation& b);

struct Pose {
  Rotation rotation = kIdentityRotation;
  Vec3 translation;

  // R·x + t.
  Vec3 apply(const Vec3& x) const { return rotate(rotation, x) + translation; }

  friend bool operator==(const Pose&, const Pose&) = default;
};

// B placed inside A: rotation R_A·R_B, translation R_A·t_B + t_A.
Pose compose_pose(const Pose& a, const Pose& b);

// The pose of `b` expressed in the frame of `a`: Raᵀ·Rb, Raᵀ·(tb − ta).
Pose relative_pose(const Pose& a, const Pose& b);

// Rodrigues' rotation by the rotation vector w (radians): cos α·I +
// sin α·[k]× + (1 − cos α)·k·kᵀ with α = |w|, k = w/α; below
// kFirstOrderRotation the first-order form I + [w]× (no division by α).
Rotation rotation_from_vector(const Vec3& w);

}  // namespace vantorel::core::assembly::solver
