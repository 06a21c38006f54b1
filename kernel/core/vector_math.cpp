#include "kernel/core/vector_math.hpp"

#include "base/number_text.hpp"

namespace vantorel::kernel::core {

std::optional<Matrix3> Matrix3::inverse() const {
  const double det = determinant();
  if (det == 0.0) return std::nullopt;
  const auto& a = cols[0];
  const auto& b = cols[1];
  const auto& c = cols[2];
  // Columns of the inverse are the cross products of the original columns,
  // transposed (the adjugate), divided by the determinant.
  Matrix3 adj = from_cols(cross(b, c), cross(c, a), cross(a, b)).transpose();
  return adj * (1.0 / det);
}

Matrix3 Matrix3::from_axis_angle(const Vector3& axis, double angle) {
  const double s = std::sin(angle);
  const double c = std::cos(angle);
  const double k = 1.0 - c;
  return from_cols({k * axis.x * axis.x + c, k * axis.x * axis.y + s * axis.z,
                    k * axis.x * axis.z - s * axis.y},
                   {k * axis.x * axis.y - s * axis.z, k * axis.y * axis.y + c,
                    k * axis.y * axis.z + s * axis.x},
                   {k * axis.x * axis.z + s * axis.y, k * axis.y * axis.z - s * axis.x,
                    k * axis.z * axis.z + c});
}

Matrix4 Matrix4::from_axis_angle(const Vector3& axis, double angle) {
  return from_matrix3(Matrix3::from_axis_angle(axis, angle));
}

namespace {

// The matrix's entries row by row, a[4r + c] = m(r, c): the minors below
// read them by plain index.
struct Entries {
  double a[16];
  explicit Entries(const Matrix4& m) {
    for (std::size_t c = 0; c < 4; ++c) {
      const Vector4& col = m.cols[c];
      a[c] = col.x;
      a[4 + c] = col.y;
      a[8 + c] = col.z;
      a[12 + c] = col.w;
    }
  }
};

// The three rows (or columns) left when one is struck out.
constexpr std::size_t kKept[4][3] = {{1, 2, 3}, {0, 2, 3}, {0, 1, 3}, {0, 1, 2}};

// The 3×3 minor without row `r` and column `c`.
double minor(const Entries& m, std::size_t r, std::size_t c) {
  const std::size_t* rows = kKept[r];
  const std::size_t* cols = kKept[c];
  const auto v = [&](std::size_t i, std::size_t j) { return m.a[4 * rows[i] + cols[j]]; };
  return v(0, 0) * (v(1, 1) * v(2, 2) - v(1, 2) * v(2, 1)) -
         v(0, 1) * (v(1, 0) * v(2, 2) - v(1, 2) * v(2, 0)) +
         v(0, 2) * (v(1, 0) * v(2, 1) - v(1, 1) * v(2, 0));
}

double cofactor(const Entries& m, std::size_t r, std::size_t c) {
  const double sign = ((r + c) % 2 == 0) ? 1.0 : -1.0;
  return sign * minor(m, r, c);
}

// The determinant expanded along the first row, from that row's cofactors.
double first_row_determinant(const Entries& m, const double (&first)[4]) {
  return m.a[0] * first[0] + m.a[1] * first[1] + m.a[2] * first[2] + m.a[3] * first[3];
}

}  // namespace

double Matrix4::determinant() const {
  const Entries m(*this);
  const double first[4] = {cofactor(m, 0, 0), cofactor(m, 0, 1), cofactor(m, 0, 2), cofactor(m, 0, 3)};
  return first_row_determinant(m, first);
}

// Written out: cRC is cofactor(m, R, C) with the same products and sums in
// the same order, a sign of −1 taken as a negation (exact). Every 2×2
// determinant a minor reads has rows i < j (the last two rows it keeps) and
// columns k < l and is written a(i, k)·a(j, l) − a(i, l)·a(j, k), so the
// eighteen dIJ_KL below serve all sixteen minors, each computed once
// instead of once for every minor that reads it.
std::optional<Matrix4> Matrix4::inverse() const {
  const Entries m(*this);
  const double* a = m.a;
  const double d12_01 = a[4] * a[9] - a[5] * a[8];
  const double d12_02 = a[4] * a[10] - a[6] * a[8];
  const double d12_03 = a[4] * a[11] - a[7] * a[8];
  const double d12_12 = a[5] * a[10] - a[6] * a[9];
  const double d12_13 = a[5] * a[11] - a[7] * a[9];
  const double d12_23 = a[6] * a[11] - a[7] * a[10];
  const double d13_01 = a[4] * a[13] - a[5] * a[12];
  const double d13_02 = a[4] * a[14] - a[6] * a[12];
  const double d13_03 = a[4] * a[15] - a[7] * a[12];
  const double d13_12 = a[5] * a[14] - a[6] * a[13];
  const double d13_13 = a[5] * a[15] - a[7] * a[13];
  const double d13_23 = a[6] * a[15] - a[7] * a[14];
  const double d23_01 = a[8] * a[13] - a[9] * a[12];
  const double d23_02 = a[8] * a[14] - a[10] * a[12];
  const double d23_03 = a[8] * a[15] - a[11] * a[12];
  const double d23_12 = a[9] * a[14] - a[10] * a[13];
  const double d23_13 = a[9] * a[15] - a[11] * a[13];
  const double d23_23 = a[10] * a[15] - a[11] * a[14];
  const double c00 = a[5] * d23_23 - a[6] * d23_13 + a[7] * d23_12;
  const double c01 = -(a[4] * d23_23 - a[6] * d23_03 + a[7] * d23_02);
  const double c02 = a[4] * d23_13 - a[5] * d23_03 + a[7] * d23_01;
  const double c03 = -(a[4] * d23_12 - a[5] * d23_02 + a[6] * d23_01);
  const double c10 = -(a[1] * d23_23 - a[2] * d23_13 + a[3] * d23_12);
  const double c11 = a[0] * d23_23 - a[2] * d23_03 + a[3] * d23_02;
  const double c12 = -(a[0] * d23_13 - a[1] * d23_03 + a[3] * d23_01);
  const double c13 = a[0] * d23_12 - a[1] * d23_02 + a[2] * d23_01;
  const double c20 = a[1] * d13_23 - a[2] * d13_13 + a[3] * d13_12;
  const double c21 = -(a[0] * d13_23 - a[2] * d13_03 + a[3] * d13_02);
  const double c22 = a[0] * d13_13 - a[1] * d13_03 + a[3] * d13_01;
  const double c23 = -(a[0] * d13_12 - a[1] * d13_02 + a[2] * d13_01);
  const double c30 = -(a[1] * d12_23 - a[2] * d12_13 + a[3] * d12_12);
  const double c31 = a[0] * d12_23 - a[2] * d12_03 + a[3] * d12_02;
  const double c32 = -(a[0] * d12_13 - a[1] * d12_03 + a[3] * d12_01);
  const double c33 = a[0] * d12_12 - a[1] * d12_02 + a[2] * d12_01;
  const double det = a[0] * c00 + a[1] * c01 + a[2] * c02 + a[3] * c03;
  if (det == 0.0) return std::nullopt;
  // inverse(r, c) = cofactor(c, r) / det
  Matrix4 inv;
  inv.cols[0] = Vector4(c00 / det, c01 / det, c02 / det, c03 / det);
  inv.cols[1] = Vector4(c10 / det, c11 / det, c12 / det, c13 / det);
  inv.cols[2] = Vector4(c20 / det, c21 / det, c22 / det, c23 / det);
  inv.cols[3] = Vector4(c30 / det, c31 / det, c32 / det, c33 / det);
  return inv;
}

namespace {

template <class V>
std::string bracket(const V& v) {
  std::string s = "[";
  for (std::size_t i = 0; i < V::kDim; ++i) {
    if (i > 0) s += ", ";
    s += base::debug_number(v[i]);
  }
  s += "]";
  return s;
}

}  // namespace

std::string debug_text(const Point2& p) { return "Point2 " + bracket(p); }
std::string debug_text(const Point3& p) { return "Point3 " + bracket(p); }
std::string debug_text(const Vector2& v) { return "Vector2 " + bracket(v); }
std::string debug_text(const Vector3& v) { return "Vector3 " + bracket(v); }
std::string debug_text(const Vector4& v) { return "Vector4 " + bracket(v); }
std::string coordinates_text(const Point2& p) { return bracket(p); }
std::string coordinates_text(const Point3& p) { return bracket(p); }

}  // namespace vantorel::kernel::core
