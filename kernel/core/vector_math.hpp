#pragma once
// The kernel's points, vectors and matrices of float64.
//
// Points and vectors are distinct types: point − point is a vector, point ±
// vector is a point. A Vector4 used as a control point is homogeneous,
// (x·w, y·w, z·w, w); a Vector3 control point of a parameter-space curve is
// (u·w, v·w, w). Matrices are column-major: `cols[c][r]` is row r, column c,
// which is entry 4·c + r of the sixteen stored values of a Matrix4.
//
// The order of operations in every product below is fixed (row by row, sums
// from the first term to the last); several hashes and tie rules of the
// kernel depend on it, so do not "simplify" these loops.
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>

namespace vantorel::kernel::core {

// ---------------------------------------------------------------- vectors

struct Vector2 {
  double x = 0.0, y = 0.0;
  constexpr Vector2() = default;
  constexpr Vector2(double x_, double y_) : x(x_), y(y_) {}
  static constexpr std::size_t kDim = 2;
  constexpr double& operator[](std::size_t i) { return i == 0 ? x : y; }
  constexpr double operator[](std::size_t i) const { return i == 0 ? x : y; }
  static constexpr Vector2 zero() { return {}; }
};

struct Vector3 {
  double x = 0.0, y = 0.0, z = 0.0;
  constexpr Vector3() = default;
  constexpr Vector3(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
  static constexpr std::size_t kDim = 3;
  constexpr double& operator[](std::size_t i) { return i == 0 ? x : i == 1 ? y : z; }
  constexpr double operator[](std::size_t i) const { return i == 0 ? x : i == 1 ? y : z; }
  static constexpr Vector3 zero() { return {}; }
  constexpr Vector2 truncate() const { return {x, y}; }
};

struct Vector4 {
  double x = 0.0, y = 0.0, z = 0.0, w = 0.0;
  constexpr Vector4() = default;
  constexpr Vector4(double x_, double y_, double z_, double w_) : x(x_), y(y_), z(z_), w(w_) {}
  static constexpr std::size_t kDim = 4;
  constexpr double& operator[](std::size_t i) { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
  constexpr double operator[](std::size_t i) const {
    return i == 0 ? x : i == 1 ? y : i == 2 ? z : w;
  }
  static constexpr Vector4 zero() { return {}; }
  constexpr Vector3 truncate() const { return {x, y, z}; }
};

// Element-wise arithmetic shared by all vector types.
template <class V>
concept VectorType = std::is_same_v<V, Vector2> || std::is_same_v<V, Vector3> ||
                     std::is_same_v<V, Vector4>;

template <VectorType V>
constexpr V operator+(V a, const V& b) {
  for (std::size_t i = 0; i < V::kDim; ++i) a[i] += b[i];
  return a;
}
template <VectorType V>
constexpr V operator-(V a, const V& b) {
  for (std::size_t i = 0; i < V::kDim; ++i) a[i] -= b[i];
  return a;
}
template <VectorType V>
constexpr V operator-(V a) {
  for (std::size_t i = 0; i < V::kDim; ++i) a[i] = -a[i];
  return a;
}
template <VectorType V>
constexpr V operator*(V a, double s) {
  for (std::size_t i = 0; i < V::kDim; ++i) a[i] *= s;
  return a;
}
template <VectorType V>
constexpr V operator*(double s, V a) {
  for (std::size_t i = 0; i < V::kDim; ++i) a[i] = s * a[i];
  return a;
}
template <VectorType V>
constexpr V operator/(V a, double s) {
  for (std::size_t i = 0; i < V::kDim; ++i) a[i] /= s;
  return a;
}
template <VectorType V>
constexpr V& operator+=(V& a, const V& b) { return a = a + b; }
template <VectorType V>
constexpr V& operator-=(V& a, const V& b) { return a = a - b; }
template <VectorType V>
constexpr V& operator*=(V& a, double s) { return a = a * s; }
template <VectorType V>
constexpr V& operator/=(V& a, double s) { return a = a / s; }
template <VectorType V>
constexpr bool operator==(const V& a, const V& b) {
  for (std::size_t i = 0; i < V::kDim; ++i)
    if (!(a[i] == b[i])) return false;
  return true;
}

template <VectorType V>
constexpr double dot(const V& a, const V& b) {
  double s = a[0] * b[0];
  for (std::size_t i = 1; i < V::kDim; ++i) s += a[i] * b[i];
  return s;
}
template <VectorType V>
constexpr double magnitude2(const V& a) { return dot(a, a); }
// The plain square root of the sum of squares wherever that sum is exact
// enough (every ordinary length, bit for bit); when the squares overflow or
// fall towards the subnormal range, the length of the vector scaled by a
// power of two, so that lengths of finite vectors from 1e-300 to 1e300 come
// out finite and right.
template <VectorType V>
inline double magnitude(const V& a) {
  const double sum = magnitude2(a);
  if (sum >= 0x1p-968 && sum <= std::numeric_limits<double>::max()) return std::sqrt(sum);
  if (std::isnan(sum)) return sum;
  double largest = 0.0;
  for (std::size_t i = 0; i < V::kDim; ++i) largest = std::fmax(largest, std::abs(a[i]));
  if (largest == 0.0 || std::isinf(largest)) return largest;
  const int exponent = std::ilogb(largest);
  double scaled = 0.0;
  for (std::size_t i = 0; i < V::kDim; ++i) {
    const double c = std::scalbn(a[i], -exponent);
    scaled += c * c;
  }
  return std::scalbn(std::sqrt(scaled), exponent);
}
template <VectorType V>
inline V normalize(const V& a) { return a / magnitude(a); }

constexpr Vector3 cross(const Vector3& a, const Vector3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// The z component of the 3-D cross product of two plane vectors.
constexpr double cross(const Vector2& a, const Vector2& b) { return a.x * b.y - a.y * b.x; }

constexpr Vector3 extend(const Vector2& v, double z) { return {v.x, v.y, z}; }
constexpr Vector4 extend(const Vector3& v, double w) { return {v.x, v.y, v.z, w}; }

// ----------------------------------------------------------------- points

struct Point2 {
  double x = 0.0, y = 0.0;
  constexpr Point2() = default;
  constexpr Point2(double x_, double y_) : x(x_), y(y_) {}
  static constexpr std::size_t kDim = 2;
  using Diff = Vector2;
  constexpr double& operator[](std::size_t i) { return i == 0 ? x : y; }
  constexpr double operator[](std::size_t i) const { return i == 0 ? x : y; }
  static constexpr Point2 origin() { return {}; }
  constexpr Vector2 to_vec() const { return {x, y}; }
  static constexpr Point2 from_vec(const Vector2& v) { return {v.x, v.y}; }
};

struct Point3 {
  double x = 0.0, y = 0.0, z = 0.0;
  constexpr Point3() = default;
  constexpr Point3(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
  static constexpr std::size_t kDim = 3;
  using Diff = Vector3;
  constexpr double& operator[](std::size_t i) { return i == 0 ? x : i == 1 ? y : z; }
  constexpr double operator[](std::size_t i) const { return i == 0 ? x : i == 1 ? y : z; }
  static constexpr Point3 origin() { return {}; }
  constexpr Vector3 to_vec() const { return {x, y, z}; }
  static constexpr Point3 from_vec(const Vector3& v) { return {v.x, v.y, v.z}; }
};

template <class P>
concept PointType = std::is_same_v<P, Point2> || std::is_same_v<P, Point3>;

template <PointType P>
constexpr P operator+(P p, const typename P::Diff& v) {
  for (std::size_t i = 0; i < P::kDim; ++i) p[i] += v[i];
  return p;
}
template <PointType P>
constexpr P operator-(P p, const typename P::Diff& v) {
  for (std::size_t i = 0; i < P::kDim; ++i) p[i] -= v[i];
  return p;
}
template <PointType P>
constexpr typename P::Diff operator-(const P& a, const P& b) {
  typename P::Diff d;
  for (std::size_t i = 0; i < P::kDim; ++i) d[i] = a[i] - b[i];
  return d;
}
template <PointType P>
constexpr P& operator+=(P& p, const typename P::Diff& v) { return p = p + v; }
template <PointType P>
constexpr P& operator-=(P& p, const typename P::Diff& v) { return p = p - v; }
template <PointType P>
constexpr bool operator==(const P& a, const P& b) {
  for (std::size_t i = 0; i < P::kDim; ++i)
    if (!(a[i] == b[i])) return false;
  return true;
}
template <PointType P>
inline double distance2(const P& a, const P& b) { return magnitude2(a - b); }
template <PointType P>
inline double distance(const P& a, const P& b) { return magnitude(a - b); }
template <PointType P>
constexpr P midpoint(const P& a, const P& b) {
  P m;
  for (std::size_t i = 0; i < P::kDim; ++i) m[i] = (a[i] + b[i]) / 2.0;
  return m;
}

// Homogeneous ↔ Cartesian.
constexpr Point3 to_point(const Vector4& h) { return {h.x / h.w, h.y / h.w, h.z / h.w}; }
constexpr Point2 to_point(const Vector3& h) { return {h.x / h.z, h.y / h.z}; }
constexpr Vector4 to_homogeneous(const Point3& p, double w = 1.0) {
  return {p.x * w, p.y * w, p.z * w, w};
}
constexpr Vector3 to_homogeneous(const Point2& p, double w = 1.0) { return {p.x * w, p.y * w, w}; }

// --------------------------------------------------------------- matrices

struct Matrix3 {
  std::array<Vector3, 3> cols{};  // cols[c][r]

  static constexpr Matrix3 identity() {
    return from_cols({1, 0, 0}, {0, 1, 0}, {0, 0, 1});
  }
  static constexpr Matrix3 from_cols(const Vector3& c0, const Vector3& c1, const Vector3& c2) {
    Matrix3 m;
    m.cols = {c0, c1, c2};
    return m;
  }
  constexpr double operator()(std::size_t r, std::size_t c) const { return cols[c][r]; }
  constexpr double& operator()(std::size_t r, std::size_t c) { return cols[c][r]; }
  constexpr Vector3 row(std::size_t r) const { return {cols[0][r], cols[1][r], cols[2][r]}; }

  constexpr Matrix3 transpose() const {
    return from_cols(row(0), row(1), row(2));
  }
  constexpr double determinant() const {
    const auto& a = cols[0];
    const auto& b = cols[1];
    const auto& c = cols[2];
    return a.x * (b.y * c.z - c.y * b.z) - b.x * (a.y * c.z - c.y * a.z) +
           c.x * (a.y * b.z - b.y * a.z);
  }
  // Empty exactly when the determinant is 0.
  std::optional<Matrix3> inverse() const;

  // Rotation by `angle` radians about the unit axis `axis` (right hand).
  static Matrix3 from_axis_angle(const Vector3& axis, double angle);
};

constexpr Vector3 operator*(const Matrix3& m, const Vector3& v) {
  return m.cols[0] * v.x + m.cols[1] * v.y + m.cols[2] * v.z;
}
constexpr Matrix3 operator*(const Matrix3& a, const Matrix3& b) {
  return Matrix3::from_cols(a * b.cols[0], a * b.cols[1], a * b.cols[2]);
}
constexpr Matrix3 operator*(const Matrix3& a, double s) {
  return Matrix3::from_cols(a.cols[0] * s, a.cols[1] * s, a.cols[2] * s);
}
constexpr Matrix3 operator+(const Matrix3& a, const Matrix3& b) {
  return Matrix3::from_cols(a.cols[0] + b.cols[0], a.cols[1] + b.cols[1], a.cols[2] + b.cols[2]);
}
constexpr bool operator==(const Matrix3& a, const Matrix3& b) {
  return a.cols[0] == b.cols[0] && a.cols[1] == b.cols[1] && a.cols[2] == b.cols[2];
}
// A plane point through a 3×3 projective matrix: M·(x, y, 1), divided by the
// third coordinate.
constexpr Point2 transform_point(const Matrix3& m, const Point2& p) {
  Vector3 h = m * Vector3(p.x, p.y, 1.0);
  return {h.x / h.z, h.y / h.z};
}
// A plane direction: M·(x, y, 0), no division.
constexpr Vector2 transform_vector(const Matrix3& m, const Vector2& v) {
  return (m * Vector3(v.x, v.y, 0.0)).truncate();
}

struct Matrix4 {
  std::array<Vector4, 4> cols{};  // cols[c][r]

  static constexpr Matrix4 identity() {
    return from_cols({1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1});
  }
  static constexpr Matrix4 from_cols(const Vector4& c0, const Vector4& c1, const Vector4& c2,
                                     const Vector4& c3) {
    Matrix4 m;
    m.cols = {c0, c1, c2, c3};
    return m;
  }
  // Sixteen values column by column: entry 4·c + r is row r, column c.
  static constexpr Matrix4 from_column_major(const std::array<double, 16>& v) {
    return from_cols({v[0], v[1], v[2], v[3]}, {v[4], v[5], v[6], v[7]},
                     {v[8], v[9], v[10], v[11]}, {v[12], v[13], v[14], v[15]});
  }
  constexpr std::array<double, 16> to_column_major() const {
    std::array<double, 16> v{};
    for (std::size_t c = 0; c < 4; ++c)
      for (std::size_t r = 0; r < 4; ++r) v[4 * c + r] = cols[c][r];
    return v;
  }
  static constexpr Matrix4 from_translation(const Vector3& t) {
    return from_cols({1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {t.x, t.y, t.z, 1});
  }
  static constexpr Matrix4 from_scale(double s) {
    return from_cols({s, 0, 0, 0}, {0, s, 0, 0}, {0, 0, s, 0}, {0, 0, 0, 1});
  }
  static constexpr Matrix4 from_nonuniform_scale(double x, double y, double z) {
    return from_cols({x, 0, 0, 0}, {0, y, 0, 0}, {0, 0, z, 0}, {0, 0, 0, 1});
  }
  // The linear part M and no translation.
  static constexpr Matrix4 from_matrix3(const Matrix3& m) {
    return from_cols(extend(m.cols[0], 0), extend(m.cols[1], 0), extend(m.cols[2], 0),
                     {0, 0, 0, 1});
  }
  // Rotation by `angle` radians about the unit axis `axis` through the origin.
  static Matrix4 from_axis_angle(const Vector3& axis, double angle);

  constexpr double operator()(std::size_t r, std::size_t c) const { return cols[c][r]; }
  constexpr double& operator()(std::size_t r, std::size_t c) { return cols[c][r]; }
  constexpr Vector4 row(std::size_t r) const {
    return {cols[0][r], cols[1][r], cols[2][r], cols[3][r]};
  }
  constexpr Matrix4 transpose() const { return from_cols(row(0), row(1), row(2), row(3)); }
  // The upper-left 3×3 block.
  constexpr Matrix3 linear_part() const {
    return Matrix3::from_cols(cols[0].truncate(), cols[1].truncate(), cols[2].truncate());
  }
  double determinant() const;
  // Inverse by cofactors; empty exactly when the determinant is 0.
  std::optional<Matrix4> inverse() const;

  // The product A × B.
  static Matrix4 mul(const Matrix4& a, const Matrix4& b);
};

constexpr Vector4 operator*(const Matrix4& m, const Vector4& v) {
  return m.cols[0] * v.x + m.cols[1] * v.y + m.cols[2] * v.z + m.cols[3] * v.w;
}
constexpr Matrix4 operator*(const Matrix4& a, const Matrix4& b) {
  return Matrix4::from_cols(a * b.cols[0], a * b.cols[1], a * b.cols[2], a * b.cols[3]);
}
constexpr bool operator==(const Matrix4& a, const Matrix4& b) {
  for (std::size_t c = 0; c < 4; ++c)
    if (!(a.cols[c] == b.cols[c])) return false;
  return true;
}
inline Matrix4 Matrix4::mul(const Matrix4& a, const Matrix4& b) { return a * b; }

// A point: M·(x, y, z, 1), divided by the fourth coordinate.
constexpr Point3 transform_point(const Matrix4& m, const Point3& p) {
  return to_point(m * Vector4(p.x, p.y, p.z, 1.0));
}
// A direction or derivative: M·(x, y, z, 0), no division.
constexpr Vector3 transform_vector(const Matrix4& m, const Vector3& v) {
  return (m * Vector4(v.x, v.y, v.z, 0.0)).truncate();
}

// ------------------------------------------------------------- debug text
// "Point3 [1.0, 0.5, 0.0]": the type word, then the coordinates in the debug
// number style.
std::string debug_text(const Point2& p);
std::string debug_text(const Point3& p);
std::string debug_text(const Vector2& v);
std::string debug_text(const Vector3& v);
std::string debug_text(const Vector4& v);
// Coordinates only: "[1.0, 0.5, 0.0]".
std::string coordinates_text(const Point2& p);
std::string coordinates_text(const Point3& p);

}  // namespace vantorel::kernel::core
