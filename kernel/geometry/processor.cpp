/*
 * Measures how a placement matrix stretches lengths. The largest scale comes from the diagonal
 * factor of the decomposition and converts space tolerances to entity tolerances, so both stop on
 * a matrix that has no decomposition. The similarity test compares the columns directly and simply
 * answers false.
 */
#include "kernel/geometry/processor.hpp"

#include <cmath>

#include "base/panic.hpp"
#include "kernel/geometry/qdu_impl.hpp"
#include "kernel/geometry/tolerances.hpp"

namespace vantorel::kernel::geometry {

using core::Matrix4;

std::optional<QduDecomposition> decompose_qdu(const Matrix4& m) {
  return qdu_detail::decompose<QduDecomposition>(m);
}

double max_scale(const Matrix4& m) {
  const std::optional<QduDecomposition> qdu = decompose_qdu(m);
  if (!qdu) base::panic("transform matrix must be invertible!");
  const Matrix4& d = qdu->d;
  // fmax lets a number win over NaN.
  const double largest = std::fmax(std::fmax(std::fabs(d(0, 0)), std::fabs(d(1, 1))),
                                   std::fabs(d(2, 2)));
  // The fourth diagonal entry acts as the common divisor of placed points: diag(3, 1, 2, 2) scales
  // by 3 / 2 = 1.5.
  return largest / std::fabs(d(3, 3));
}

bool is_similarity(const Matrix4& m) {
  const bool affine =
      std::fabs(m(3, 0)) <= kAffineRowTolerance && std::fabs(m(3, 1)) <= kAffineRowTolerance &&
      std::fabs(m(3, 2)) <= kAffineRowTolerance && std::fabs(m(3, 3) - 1.0) <= kAffineRowTolerance;
  const core::Vector3 c0 = m.cols[0].truncate();
  const core::Vector3 c1 = m.cols[1].truncate();
  const core::Vector3 c2 = m.cols[2].truncate();

  const double length = core::magnitude(c0);
  const double eps = std::fmax(length, 1.0) * kSimilarityShare;
  const bool equal_lengths = std::fabs(core::magnitude(c1) - length) <= eps &&
                             std::fabs(core::magnitude(c2) - length) <= eps;

  // Dot products grow with the square of the length, so the bound does too.
  const double delta = kSimilarityShare * length * length;
  const bool right_angles = std::fabs(core::dot(c0, c1)) <= delta &&
                            std::fabs(core::dot(c0, c2)) <= delta &&
                            std::fabs(core::dot(c1, c2)) <= delta;

  // Three zero columns pass the length and angle tests, so the length itself must be checked.
  return affine && equal_lengths && right_angles && length * length > 0.0;
}

double entity_tolerance(const Matrix4& m, double tolerance) { return tolerance / max_scale(m); }

}  // namespace vantorel::kernel::geometry
