/*
 * Checks the matrix measures and the parameter rules of placed geometry on small matrices whose
 * results can be worked out by hand. The matrix tests cover decomposition, scale, similarity and
 * the stop on dependent columns. The processor tests use an int as entity, since the parameter
 * rules read only the orientation flag.
 */
#include "kernel/geometry/processor.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kernel/geometry/testing/test_support.hpp"

namespace vantorel::kernel::geometry {
namespace {

using core::Matrix4;
using core::Point3;
using core::Vector4;
using testing::stop_text;

Matrix4 diag(double a, double b, double c, double d) {
  return Matrix4::from_cols({a, 0, 0, 0}, {0, b, 0, 0}, {0, 0, c, 0}, {0, 0, 0, d});
}

void expect_near(const Matrix4& a, const Matrix4& b, double tol) {
  for (std::size_t r = 0; r < 4; ++r)
    for (std::size_t c = 0; c < 4; ++c) EXPECT_NEAR(a(r, c), b(r, c), tol) << r << "," << c;
}

TEST(MatrixDecomposition, ScaleAndSimilarityOfTypicalPlacements) {
  const double c = std::cos(0.3), s = std::sin(0.3);
  const Matrix4 rotation_and_shift =
      Matrix4::from_cols({c, s, 0, 0}, {-s, c, 0, 0}, {0, 0, 1, 0}, {4, 5, 6, 1});
  Matrix4 shear = Matrix4::identity();
  // The second column (1, 1, 0, 0) loses its part along the first and becomes (0, 1, 0, 0). The
  // slant goes into u(0, 1) = 1 and d stays the identity, so the scale is 1 although this is no
  // similarity.
  shear.cols[1] = {1, 1, 0, 0};
  struct Case {
    const char* name;
    Matrix4 m;
    double scale;
    bool similarity;
  };
  const Case cases[] = {
      {"identity", Matrix4::identity(), 1.0, true},
      {"rotation with translation", rotation_and_shift, 1.0, true},
      {"uniform scale", diag(2, 2, 2, 1), 2.0, true},
      {"non-uniform scale", diag(2, 3, 4, 1), 4.0, false},
      {"mirror", diag(1, -1, 1, 1), 1.0, true},
      {"projective last row", diag(3, 1, 2, 2), 1.5, false},
      {"shear", shear, 1.0, false},
  };
  for (const Case& k : cases) {
    const auto qdu = decompose_qdu(k.m);
    ASSERT_TRUE(qdu) << k.name;
    // Multiplying the factors back together catches an error in any one of them, which the scale
    // alone could miss.
    expect_near(qdu->q * qdu->d * qdu->u, k.m, 1e-14);
    EXPECT_NEAR(max_scale(k.m), k.scale, 1e-15) << k.name;
    EXPECT_EQ(is_similarity(k.m), k.similarity) << k.name;
  }

  const auto sheared = decompose_qdu(shear);
  EXPECT_EQ(sheared->u(0, 1), 1.0);
  const auto mirrored = decompose_qdu(diag(1, -1, 1, 1));
  // Diagonal entries are square roots and so cannot be negative; the sign of a mirrored axis ends
  // up in q.
  EXPECT_EQ(mirrored->q(1, 1), -1.0);
  const auto identity = decompose_qdu(Matrix4::identity());
  EXPECT_EQ(identity->q, Matrix4::identity());
  EXPECT_EQ(identity->d, Matrix4::identity());
  EXPECT_EQ(identity->u, Matrix4::identity());
}

TEST(MatrixDecomposition, DependentColumnsAreNotInvertible) {
  Matrix4 zero_column = Matrix4::identity();
  zero_column.cols[2] = {0, 0, 0, 0};
  Matrix4 equal_columns = Matrix4::identity();
  // Subtracting the projection on the first column leaves a zero vector, so the squared length is
  // 0 and the decomposition gives nothing.
  equal_columns.cols[1] = equal_columns.cols[0];
  for (const Matrix4& m : {zero_column, equal_columns}) {
    EXPECT_FALSE(decompose_qdu(m));
    EXPECT_EQ(stop_text([&] { (void)max_scale(m); }), "transform matrix must be invertible!");
    EXPECT_EQ(stop_text([&] { (void)entity_tolerance(m, 1e-3); }),
              "transform matrix must be invertible!");
  }
  EXPECT_DOUBLE_EQ(entity_tolerance(diag(4, 4, 4, 1), 1e-3), 2.5e-4);
}

TEST(MatrixDecomposition, SimilarityToleranceGrowsWithTheColumnLength) {
  // The allowance here is 10000 · 1e-9 = 1e-5, which covers a difference of 5e-6. At length 1 it
  // is 1e-9, so 2e-9 is too much.
  EXPECT_TRUE(is_similarity(diag(10000, 10000 + 5e-6, 10000, 1)));
  EXPECT_FALSE(is_similarity(diag(1, 1 + 2e-9, 1, 1)));
  EXPECT_FALSE(is_similarity(diag(0, 0, 0, 1)));
}

TEST(MatrixDecomposition, NotANumberDecomposesIntoNotANumber) {
  const auto qdu = decompose_qdu(diag(NAN, 1, 1, 1));
  ASSERT_TRUE(qdu);
  EXPECT_TRUE(std::isnan(qdu->d(0, 0)));
  // The first column's NaN spreads through the projections into the later columns. With every
  // diagonal entry NaN, fmax has no number left to prefer.
  EXPECT_TRUE(std::isnan(max_scale(diag(NAN, 1, 1, 1))));
}

TEST(ProcessorRules, ReversedCurveWorksOnTheMirroredEntityRange) {
  const double two_pi = 2.0 * M_PI;
  const Processor<int> reversed{0, Matrix4::identity(), false};
  // The ends swap as well as mirror, so that the entity range still runs upwards.
  const auto [a, b] = reversed.entity_range(0.5, 1.0, 0.0, two_pi);
  EXPECT_DOUBLE_EQ(a, two_pi - 1.0);
  EXPECT_DOUBLE_EQ(b, two_pi - 0.5);
  EXPECT_DOUBLE_EQ(reversed.entity_parameter(0.5, 0.0, two_pi), two_pi - 0.5);

  // A division of the entity range comes back in the processor's parameter.
  std::vector<double> params = {a, (a + b) / 2, b};
  // The integers only mark positions: the points must be reversed together with their parameters,
  // or each would sit beside the wrong one.
  std::vector<int> points = {1, 2, 3};
  reversed.restore_division(params, points, 0.0, two_pi);
  EXPECT_NEAR(params[0], 0.5, 1e-15);
  EXPECT_NEAR(params[1], 0.75, 1e-15);
  EXPECT_NEAR(params[2], 1.0, 1e-15);
  EXPECT_EQ(points, (std::vector<int>{3, 2, 1}));

  const Processor<int> forward{0, Matrix4::identity(), true};
  EXPECT_EQ(forward.entity_range(0.5, 1.0, 0.0, two_pi), (std::pair{0.5, 1.0}));
  EXPECT_EQ(reversed.entity_parameters(1.0, 2.0), (std::pair{2.0, 1.0}));
  EXPECT_EQ(reversed.entity_orders(3, 1), (std::pair<std::size_t, std::size_t>{1, 3}));
}

TEST(ProcessorRules, PointsDivideByTheFourthRowVectorsDoNot) {
  Matrix4 m = diag(2, 2, 2, 2);
  // The point (1, 1, 1) maps to (6, 2, 2, 2) and is divided by 2. The vector has fourth component
  // 0, so it misses the shift and stays (2, 2, 2).
  m.cols[3] = {4, 0, 0, 2};
  EXPECT_EQ(place_point(m, Point3(1, 1, 1)), Point3(3, 1, 1));
  EXPECT_EQ(place_vector(m, core::Vector3(1, 1, 1)), core::Vector3(2, 2, 2));

  // The sevens fill the third row, so any use of that row would change the results. The point
  // gains the shift (1, 1) and the vector does not.
  const core::Matrix3 plane = core::Matrix3::from_cols({2, 0, 7}, {0, 3, 7}, {1, 1, 7});
  EXPECT_EQ(place_point(plane, core::Point2(1, 1)), core::Point2(3, 4));
  EXPECT_EQ(place_vector(plane, core::Vector2(1, 1)), core::Vector2(2, 3));
}

}  // namespace
}  // namespace vantorel::kernel::geometry
