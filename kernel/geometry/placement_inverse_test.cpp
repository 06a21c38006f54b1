#include "kernel/geometry/placement_inverse.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vantorel::kernel::geometry {
namespace {

using core::Matrix4;
using core::Vector4;

std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

// More placements than the thread remembers, asked in turns, each also
// nudged by one ulp and with -0 for 0: every answer is the one the matrix
// itself gives, never a neighbour's.
TEST(PlacementMemo, AnswersEveryMatrixAsItsOwnComputationDoes) {
  std::vector<Matrix4> placements;
  for (int k = 0; k < 6; ++k) {
    const double a = 0.3 + 0.7 * k;
    Matrix4 m = Matrix4::from_cols({std::cos(a), std::sin(a), 0, 0}, {-std::sin(a), std::cos(a), 0, 0},
                                   {0, 0, 1.0 + 0.25 * k, 0}, {1.5 * k, -2.0, 0.5, 1});
    placements.push_back(m);
    m.cols[0][0] = std::nextafter(m.cols[0][0], 2.0);
    placements.push_back(m);
  }
  Matrix4 negative_zero = Matrix4::identity();
  negative_zero.cols[3][0] = -0.0;
  placements.push_back(negative_zero);
  placements.push_back(Matrix4::identity());
  placements.push_back(Matrix4::from_cols({1, 0, 0, 0}, {2, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}));
  for (int round = 0; round < 3; ++round)
    for (const Matrix4& m : placements) {
      EXPECT_EQ(bits(placement_determinant(m)), bits(m.determinant()));
      const std::optional<Matrix4> inverse = placement_inverse(m);
      const std::optional<Matrix4> expected = m.inverse();
      ASSERT_EQ(inverse.has_value(), expected.has_value());
      if (!inverse) continue;
      for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) EXPECT_EQ(bits(inverse->cols[c][r]), bits(expected->cols[c][r]));
    }
}

}  // namespace
}  // namespace vantorel::kernel::geometry
