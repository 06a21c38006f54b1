#include "kernel/core/vector_math.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <optional>
#include <limits>
#include <numbers>

namespace vantorel::kernel::core {
namespace {

void expect_near(const Matrix4& a, const Matrix4& b, double tol) {
  for (std::size_t r = 0; r < 4; ++r)
    for (std::size_t c = 0; c < 4; ++c) EXPECT_NEAR(a(r, c), b(r, c), tol) << r << "," << c;
}

TEST(VectorMath, ColumnMajorStorageAndPointTransforms) {
  // Entry 4·c + r is row r, column c: the translation sits in entries 12..14.
  Matrix4 t = Matrix4::from_column_major({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1});
  EXPECT_EQ(t(0, 3), 5.0);
  EXPECT_EQ(transform_point(t, Point3(1, 2, 3)), Point3(6, 8, 10));
  // Directions ignore the translation.
  EXPECT_EQ(transform_vector(t, Vector3(1, 2, 3)), Vector3(1, 2, 3));
  // A projective row divides points by the fourth coordinate.
  Matrix4 p = Matrix4::identity();
  p(3, 3) = 2.0;
  EXPECT_EQ(transform_point(p, Point3(2, 4, 6)), Point3(1, 2, 3));
  EXPECT_EQ(t.to_column_major()[13], 6.0);
}

TEST(VectorMath, ProductOrderIsAThenB) {
  Matrix4 a = Matrix4::from_translation({1, 0, 0});
  Matrix4 b = Matrix4::from_scale(2.0);
  // (A × B) p scales first, then translates.
  EXPECT_EQ(transform_point(Matrix4::mul(a, b), Point3(1, 1, 1)), Point3(3, 2, 2));
  EXPECT_EQ(transform_point(Matrix4::mul(b, a), Point3(1, 1, 1)), Point3(4, 2, 2));
}

TEST(VectorMath, InverseIsEmptyExactlyWhenDeterminantIsZero) {
  Matrix4 m = Matrix4::mul(Matrix4::from_translation({1, -2, 3}),
                           Matrix4::from_axis_angle(normalize(Vector3(1, 1, 0)), 0.7));
  m(0, 1) += 0.25;  // not orthogonal any more
  auto inv = m.inverse();
  ASSERT_TRUE(inv.has_value());
  expect_near(Matrix4::mul(m, *inv), Matrix4::identity(), 1e-14);

  Matrix4 singular = Matrix4::identity();
  singular.cols[2] = singular.cols[1];
  EXPECT_EQ(singular.determinant(), 0.0);
  EXPECT_FALSE(singular.inverse().has_value());
  // A tiny but non-zero determinant still inverts.
  EXPECT_TRUE(Matrix4::from_scale(1e-100).inverse().has_value());

  Matrix3 m3 = Matrix3::from_cols({2, 0, 1}, {1, 3, 0}, {0, 1, 4});
  auto inv3 = m3.inverse();
  ASSERT_TRUE(inv3.has_value());
  Matrix3 id = m3 * *inv3;
  for (std::size_t r = 0; r < 3; ++r)
    for (std::size_t c = 0; c < 3; ++c) EXPECT_NEAR(id(r, c), r == c ? 1.0 : 0.0, 1e-15);
  EXPECT_FALSE(Matrix3::from_cols({1, 2, 3}, {2, 4, 6}, {0, 0, 1}).inverse().has_value());
}

// The intersection searches take one inverse per Newton step, and the points
// they settle on (stored bodies and their recorded figures among them) follow
// its roundings, so the inverse is pinned bit for bit: a generic matrix and
// a Newton step's Jacobian of two crossing surfaces, whose zeros keep their
// signs. Columns of the expected inverse, top to bottom.
TEST(VectorMath, InverseKeepsItsRoundingsBitForBit) {
  struct Case {
    Matrix4 m;
    double inverse[4][4];
  };
  const Case cases[] = {
      {Matrix4::from_cols({0.3, -1.7, 2.9, 0.11}, {1.3, 0.7, -0.2, 5.5}, {-2.1, 0.4, 1.9, -0.6},
                          {0.8, 3.3, -1.1, 0.25}),
       {{0x1.523831176c411p-2, -0x1.dd01c660f4b62p-5, -0x1.8324ace95e58fp-2, 0x1.d39e07fca2e63p-3},
        {0x1.2e9e40c3a604bp-5, -0x1.7ecfba687d72fp-10, 0x1.f1f0a982c92b8p-4, 0x1.3b0495c392084p-2},
        {0x1.570817ba3db16p-2, -0x1.278fc7bd4e0b1p-9, 0x1.b8019d8cc2e4bp-4, 0x1.47bd338f60027p-3},
        {-0x1.212217cfa6c7p-4, 0x1.90c35b64ecf0ep-3, 0x1.3ea703581823bp-4, -0x1.6597b752e4264p-4}}},
      {Matrix4::from_cols({1.9996, 0.0, 0.03998, 0.0199}, {0.0, 0.0, 7.0, 3.5},
                          {-0.70710678118654757, -0.70710678118654746, -0.0, -0.35355339059327379},
                          {0.0, -0.0, -5.0, 0.0}),
       {{0x1.000d1c1d4ad17p-1, -0x1.74b189e1425c8p-9, 0x0p+0, 0x1.2e0ce05569118p-16},
        {-0x1.000d1c1d4ad18p-1, -0x1.1ebf82fd0d3fcp-3, -0x1.6a09e667f3bcep+0, -0x1.99a30a009c44ep-3},
        {0x0p+0, -0x0p+0, 0x0p+0, -0x1.9999999999999p-3},
        {-0x0p+0, 0x1.2492492492493p-2, -0x0p+0, 0x1.9999999999999p-2}}},
  };
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const std::optional<Matrix4> inv = cases[k].m.inverse();
    ASSERT_TRUE(inv) << k;
    for (std::size_t c = 0; c < 4; ++c)
      for (std::size_t r = 0; r < 4; ++r)
        EXPECT_EQ(std::bit_cast<std::uint64_t>((*inv)(r, c)), std::bit_cast<std::uint64_t>(cases[k].inverse[c][r]))
            << "case " << k << " entry " << r << "," << c << ": " << (*inv)(r, c);
  }
}

TEST(VectorMath, RotationAboutUnitAxisIsRightHanded) {
  const double half_pi = std::numbers::pi / 2;
  Matrix3 rz = Matrix3::from_axis_angle({0, 0, 1}, half_pi);
  Vector3 x = rz * Vector3(1, 0, 0);
  EXPECT_NEAR(x.x, 0.0, 1e-16);
  EXPECT_NEAR(x.y, 1.0, 1e-16);
  Matrix4 rx = Matrix4::from_axis_angle({1, 0, 0}, half_pi);
  Point3 y = transform_point(rx, Point3(0, 1, 0));
  EXPECT_NEAR(y.z, 1.0, 1e-16);
  EXPECT_NEAR(rx.determinant(), 1.0, 1e-15);
  // The axis itself is fixed.
  Vector3 k = normalize(Vector3(1, 2, 3));
  Vector3 kk = Matrix3::from_axis_angle(k, 1.3) * k;
  EXPECT_NEAR(magnitude(kk - k), 0.0, 1e-15);
}

TEST(VectorMath, HomogeneousRoundTrip) {
  Vector4 h = to_homogeneous(Point3(1, 2, 3), 0.5);
  EXPECT_EQ(h, Vector4(0.5, 1, 1.5, 0.5));
  EXPECT_EQ(to_point(h), Point3(1, 2, 3));
  EXPECT_EQ(to_point(to_homogeneous(Point2(3, 4), 2.0)), Point2(3, 4));
  EXPECT_EQ(cross(Vector3(1, 0, 0), Vector3(0, 1, 0)), Vector3(0, 0, 1));
  EXPECT_EQ(Point3(1, 1, 1) - Point3(0, 1, 2), Vector3(1, 0, -1));
}

TEST(VectorMath, DebugTextUsesDebugNumbers) {
  EXPECT_EQ(debug_text(Point3(1, 0.5, 0)), "Point3 [1.0, 0.5, 0.0]");
  EXPECT_EQ(debug_text(Point3(0.00001, 1e16, -2)), "Point3 [1e-5, 1e16, -2.0]");
  EXPECT_EQ(debug_text(Vector4(1, 2, 3, 1)), "Vector4 [1.0, 2.0, 3.0, 1.0]");
}

// Lengths are scaled where the squares overflow or underflow, and stay bit
// for bit the plain square root elsewhere.
TEST(VectorMath, LengthsOfHugeAndTinyVectorsAreFiniteAndRight) {
  EXPECT_EQ(magnitude(Vector3(1e200, 1e200, 0)), 1e200 * std::sqrt(2.0));
  EXPECT_EQ(magnitude(Vector3(1e-200, 0, 0)), 1e-200);
  EXPECT_DOUBLE_EQ(magnitude(Vector3(3e-170, 4e-170, 0)), 5e-170);
  EXPECT_DOUBLE_EQ(magnitude(Vector2(3e160, -4e160)), 5e160);
  const Vector3 unit = normalize(Vector3(1e150, 1e150, 1e150));
  EXPECT_DOUBLE_EQ(unit.x, 1.0 / std::sqrt(3.0));
  EXPECT_DOUBLE_EQ(magnitude(normalize(Vector3(0, 5e-310, 0))), 1.0);
  for (const Vector3& v : {Vector3(1, 2, 3), Vector3(-0.1, 1e-3, 7e5), Vector3(1e-100, 0, 1e100)})
    EXPECT_EQ(magnitude(v), std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z));
  EXPECT_EQ(magnitude(Vector3(0, 0, 0)), 0.0);
  EXPECT_TRUE(std::isinf(magnitude(Vector3(std::numeric_limits<double>::infinity(), 1, 0))));
  EXPECT_TRUE(std::isnan(magnitude(Vector3(std::nan(""), 1e300, 1e300))));
  EXPECT_EQ(distance(Point3(-1e200, 0, 0), Point3(1e200, 0, 0)), 2e200);
}

}  // namespace
}  // namespace vantorel::kernel::core
