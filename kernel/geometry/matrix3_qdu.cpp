// s_i are the squared lengths of the orthogonalised columns e0 = c0, e1, e2;
// f, g0, g1 the projection coefficients that become u's upper triangle.
#include "kernel/geometry/matrix3_qdu.hpp"

#include <cmath>

namespace vantorel::kernel::geometry {

using core::Matrix3;
using core::Vector3;

std::optional<QduDecomposition3> decompose_qdu(const Matrix3& m) {
  const Vector3& c0 = m.cols[0];
  const Vector3& c1 = m.cols[1];
  const Vector3& c2 = m.cols[2];

  const double s0 = core::dot(c0, c0);
  if (s0 <= 0.0) return std::nullopt;

  const double f = core::dot(c0, c1) / s0;
  const Vector3 e1 = c1 - c0 * f;
  const double s1 = core::dot(e1, e1);
  if (s1 <= 0.0) return std::nullopt;

  const double g0 = core::dot(c0, c2) / s0;
  const double g1 = core::dot(e1, c2) / s1;
  const Vector3 e2 = c2 - c0 * g0 - e1 * g1;
  const double s2 = core::dot(e2, e2);
  if (s2 <= 0.0) return std::nullopt;

  const double r0 = std::sqrt(s0), r1 = std::sqrt(s1), r2 = std::sqrt(s2);
  QduDecomposition3 out;
  out.q = Matrix3::from_cols(c0 / r0, e1 / r1, e2 / r2);
  out.d = Matrix3::from_cols({r0, 0, 0}, {0, r1, 0}, {0, 0, r2});
  out.u = Matrix3::from_cols({1, 0, 0}, {f, 1, 0}, {g0, g1, 1});
  return out;
}

}  // namespace vantorel::kernel::geometry
