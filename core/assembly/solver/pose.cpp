/*
 * Builds rotation products, pose composition and its inverse step, and matrices from rotation
 * vectors, all as pure functions that return new values and never re-orthonormalise a result.
 */
#include "core/assembly/solver/pose.hpp"

#include "core/assembly/solver/tolerances.hpp"

namespace vantorel::core::assembly::solver {

Rotation multiply(const Rotation& a, const Rotation& b) {
  Rotation out{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      out[3 * i + j] = a[3 * i] * b[j] + a[3 * i + 1] * b[3 + j] + a[3 * i + 2] * b[6 + j];
    }
  }
  return out;
}

Rotation multiply_transposed(const Rotation& a, const Rotation& b) {
  Rotation out{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      // Stepping a's index by 3 walks down its column i: entry (0,1) is a[0]*b[1] + a[3]*b[4] +
      // a[6]*b[7].
      out[3 * i + j] = a[i] * b[j] + a[3 + i] * b[3 + j] + a[6 + i] * b[6 + j];
    }
  }
  return out;
}

Pose compose_pose(const Pose& a, const Pose& b) {
  return {multiply(a.rotation, b.rotation), rotate(a.rotation, b.translation) + a.translation};
}

Pose relative_pose(const Pose& a, const Pose& b) {
  // The transpose stands in for the inverse, so a.rotation must be orthonormal for compose_pose(a,
  // result) to give back b.
  return {multiply_transposed(a.rotation, b.rotation),
          rotate_back(a.rotation, b.translation - a.translation)};
}

Rotation rotation_from_vector(const Vec3& w) {
  const double alpha = length(w);
  // A zero vector must leave here, since k would otherwise be 0/0.
  if (alpha < kFirstOrderRotation) {
    return {1.0, -w.z, w.y, w.z, 1.0, -w.x, -w.y, w.x, 1.0};
  }
  const Vec3 k{w.x / alpha, w.y / alpha, w.z / alpha};
  const double c = std::cos(alpha);
  const double s = std::sin(alpha);
  const double v = 1.0 - c;
  // For w = (0, 0, π/2), c ≈ 0 and s = 1, so entry 3 is 1 and x turns onto y.
  return {c + v * k.x * k.x,       v * k.x * k.y - s * k.z, v * k.x * k.z + s * k.y,
          v * k.y * k.x + s * k.z, c + v * k.y * k.y,       v * k.y * k.z - s * k.x,
          v * k.z * k.x - s * k.y, v * k.z * k.y + s * k.x, c + v * k.z * k.z};
}

}  // namespace vantorel::core::assembly::solver
