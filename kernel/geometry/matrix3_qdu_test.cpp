/*
 * Checks decompose_qdu on one matrix whose factors must multiply back to it, and on three with
 * dependent columns that must give no decomposition.
 */
#include "kernel/geometry/matrix3_qdu.hpp"

#include <gtest/gtest.h>

namespace vantorel::kernel::geometry {
namespace {

using core::Matrix3;

TEST(Matrix3Qdu, FactorsRebuildTheMatrix) {
  const Matrix3 m = Matrix3::from_cols({2, 1, 0}, {1, 3, 1}, {0.5, -1, 4});
  const auto qdu = decompose_qdu(m);
  ASSERT_TRUE(qdu);
  const Matrix3 back = qdu->q * qdu->d * qdu->u;
  for (std::size_t r = 0; r < 3; ++r) {
    for (std::size_t c = 0; c < 3; ++c) {
      EXPECT_NEAR(back(r, c), m(r, c), 1e-12);
      if (r != c) {
        EXPECT_EQ(qdu->d(r, c), 0.0);
      }
      if (r > c) {
        EXPECT_EQ(qdu->u(r, c), 0.0);
      }
    }
    EXPECT_EQ(qdu->u(r, r), 1.0);
  }
  // The first column (2, 1, 0) has nothing to be orthogonalised against, so d(0, 0) is its own
  // length, √(4 + 1).
  EXPECT_DOUBLE_EQ(qdu->d(0, 0), std::sqrt(5.0));
  const Matrix3 qtq = qdu->q.transpose() * qdu->q;
  for (std::size_t r = 0; r < 3; ++r)
    for (std::size_t c = 0; c < 3; ++c) EXPECT_NEAR(qtq(r, c), r == c ? 1.0 : 0.0, 1e-12);
}

TEST(Matrix3Qdu, DependentColumnsHaveNone) {
  EXPECT_FALSE(decompose_qdu(Matrix3::from_cols({0, 0, 0}, {0, 1, 0}, {0, 0, 1})));
  // Here c0·c1 / |c0|² = 10 / 5 = 2, and (2, 4, 0) − 2·(1, 2, 0) leaves a zero second column.
  EXPECT_FALSE(decompose_qdu(Matrix3::from_cols({1, 2, 0}, {2, 4, 0}, {0, 0, 1})));
  EXPECT_FALSE(decompose_qdu(Matrix3::from_cols({1, 0, 0}, {0, 1, 0}, {1, 1, 0})));
}

}  // namespace
}  // namespace vantorel::kernel::geometry
