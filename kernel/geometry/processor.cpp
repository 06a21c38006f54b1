#include "kernel/geometry/processor.hpp"

#include <cmath>

#include "base/panic.hpp"

namespace vantorel::kernel::geometry {

using core::Matrix4;
using core::Vector4;

std::optional<QduDecomposition> decompose_qdu(const Matrix4& m) {
  const Vector4& c0 = m.cols[0];
  const Vector4& c1 = m.cols[1];
  const Vector4& c2 = m.cols[2];
  const Vector4& c3 = m.cols[3];

  const double s0 = core::dot(c0, c0);
  if (s0 <= 0.0) return std::nullopt;

  const double l = core::dot(c0, c1) / s0;
  const Vector4 o1 = c1 - c0 * l;
  const double s1 = core::dot(o1, o1);
  if (s1 <= 0.0) return std::nullopt;

  const double b0 = core::dot(c2, c0) / s0;
  const double b1 = core::dot(c2, o1) / s1;
  const Vector4 o2 = c2 - c0 * b0 - o1 * b1;
  const double s2 = core::dot(o2, o2);
  if (s2 <= 0.0) return std::nullopt;

  const double e0 = core::dot(c3, c0) / s0;
  const double e1 = core::dot(c3, o1) / s1;
  const double k = core::dot(c3, o2) / s2;
  const Vector4 o3 = c3 - c0 * e0 - o1 * e1 - o2 * k;
  const double s3 = core::dot(o3, o3);
  if (s3 <= 0.0) return std::nullopt;

  const double r0 = std::sqrt(s0), r1 = std::sqrt(s1), r2 = std::sqrt(s2), r3 = std::sqrt(s3);
  QduDecomposition out;
  out.q = Matrix4::from_cols(c0 / r0, o1 / r1, o2 / r2, o3 / r3);
  out.d = Matrix4::from_cols({r0, 0, 0, 0}, {0, r1, 0, 0}, {0, 0, r2, 0}, {0, 0, 0, r3});
  out.u = Matrix4::from_cols({1, 0, 0, 0}, {l, 1, 0, 0}, {b0, b1, 1, 0}, {e0, e1, k, 1});
  return out;
}

double max_scale(const Matrix4& m) {
  const std::optional<QduDecomposition> qdu = decompose_qdu(m);
  if (!qdu) base::panic("transform matrix must be invertible!");
  const Matrix4& d = qdu->d;
  // fmax lets a number win over NaN.
  const double largest = std::fmax(std::fmax(std::fabs(d(0, 0)), std::fabs(d(1, 1))),
                                   std::fabs(d(2, 2)));
  return largest / std::fabs(d(3, 3));
}

bool is_similarity(const Matrix4& m) {
  const bool affine = std::fabs(m(3, 0)) <= 1e-6 && std::fabs(m(3, 1)) <= 1e-6 &&
                      std::fabs(m(3, 2)) <= 1e-6 && std::fabs(m(3, 3) - 1.0) <= 1e-6;
  const core::Vector3 c0 = m.cols[0].truncate();
  const core::Vector3 c1 = m.cols[1].truncate();
  const core::Vector3 c2 = m.cols[2].truncate();

  const double length = core::magnitude(c0);
  const double eps = std::fmax(length, 1.0) * 1e-9;
  const bool equal_lengths = std::fabs(core::magnitude(c1) - length) <= eps &&
                             std::fabs(core::magnitude(c2) - length) <= eps;

  const double delta = 1e-9 * length * length;
  const bool right_angles = std::fabs(core::dot(c0, c1)) <= delta &&
                            std::fabs(core::dot(c0, c2)) <= delta &&
                            std::fabs(core::dot(c1, c2)) <= delta;

  return affine && equal_lengths && right_angles && length * length > 0.0;
}

double entity_tolerance(const Matrix4& m, double tolerance) { return tolerance / max_scale(m); }

}  // namespace vantorel::kernel::geometry
