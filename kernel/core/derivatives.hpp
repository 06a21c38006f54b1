#pragma once
// Fixed-capacity derivative arrays and the arithmetic that combines them.
//
// CurveDerivatives<V>: entry i is the i-th derivative d^i C / dt^i, entry 0
// the point itself (as a vector); entries 0 … max_order are valid, the rest
// are zero. SurfaceDerivatives<V>: entry (i, j) is ∂^(i+j) S / ∂u^i ∂v^j,
// valid for i + j ≤ max_order. The capacity of 32 orders makes 31 the highest
// order anywhere in the kernel; nothing here allocates.
//
// Notation in the functions below: S surface derivatives, c the derivatives
// of a curve (u(t), v(t)) in S's parameter plane, n the order asked for, k the
// number of blocks of a partition of n, C(n, a) binomial coefficients.
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "base/checked.hpp"
#include "base/panic.hpp"
#include "kernel/core/vector_math.hpp"

namespace vantorel::kernel::core {

inline constexpr std::size_t kMaxDerivativeOrders = 32;

// Exact counts of set partitions (31! needs more than 64 bits).
__extension__ typedef unsigned __int128 PartitionCount;

namespace derivatives_detail {
[[noreturn]] void panic_too_long_iterator();
[[noreturn]] void panic_surface_index(std::size_t max_order);
[[noreturn]] void panic_curve_index(std::size_t index);
[[noreturn]] void panic_array_too_long();
}  // namespace derivatives_detail

template <VectorType V>
class CurveDerivatives {
 public:
  CurveDerivatives() = default;
  // All entries zero, valid up to max_order (≤ 31).
  explicit CurveDerivatives(std::size_t max_order) { set_max_order(max_order); }
  // Entries 0, 1, … from the values; more than 32 stops with "too long iterator".
  static CurveDerivatives from_values(std::span<const V> values) {
    if (values.size() > kMaxDerivativeOrders) derivatives_detail::panic_too_long_iterator();
    CurveDerivatives d;
    for (std::size_t i = 0; i < values.size(); ++i) d.array_[i] = values[i];
    d.max_order_ = values.empty() ? 0 : values.size() - 1;
    return d;
  }
  static CurveDerivatives from_values(std::initializer_list<V> values) {
    return from_values(std::span<const V>(values.begin(), values.size()));
  }

  std::size_t max_order() const { return max_order_; }
  void set_max_order(std::size_t max_order) {
    if (max_order >= kMaxDerivativeOrders) derivatives_detail::panic_curve_index(max_order);
    max_order_ = max_order;
  }
  // Entry i (i < 32); entries above max_order read as zero.
  V& operator[](std::size_t i) {
    if (i >= kMaxDerivativeOrders) derivatives_detail::panic_curve_index(i);
    return array_[i];
  }
  const V& operator[](std::size_t i) const {
    if (i >= kMaxDerivativeOrders) derivatives_detail::panic_curve_index(i);
    return array_[i];
  }
  // The valid entries 0 … max_order.
  std::span<const V> valid() const { return {array_.data(), max_order_ + 1}; }

  // Entries 0 … N − 1 (point, first derivative, …). A record holding more
  // than N entries gives its first N; one holding fewer stops with "length
  // of the returned array is longer than given CurveDerivatives".
  template <std::size_t N>
  std::array<V, N> first() const {
    static_assert(N >= 1 && N <= kMaxDerivativeOrders);
    if (max_order_ + 1 < N) derivatives_detail::panic_array_too_long();
    std::array<V, N> out{};
    for (std::size_t i = 0; i < N; ++i) out[i] = array_[i];
    return out;
  }

  // Element-wise; the result covers orders 0 … min of the two max orders.
  friend CurveDerivatives operator+(const CurveDerivatives& a, const CurveDerivatives& b) {
    CurveDerivatives r(a.max_order_ < b.max_order_ ? a.max_order_ : b.max_order_);
    for (std::size_t i = 0; i <= r.max_order_; ++i) r.array_[i] = a.array_[i] + b.array_[i];
    return r;
  }
  friend CurveDerivatives operator-(const CurveDerivatives& a, const CurveDerivatives& b) {
    CurveDerivatives r(a.max_order_ < b.max_order_ ? a.max_order_ : b.max_order_);
    for (std::size_t i = 0; i <= r.max_order_; ++i) r.array_[i] = a.array_[i] - b.array_[i];
    return r;
  }
  friend CurveDerivatives operator*(const CurveDerivatives& a, double s) {
    CurveDerivatives r(a.max_order_);
    for (std::size_t i = 0; i <= r.max_order_; ++i) r.array_[i] = a.array_[i] * s;
    return r;
  }
  friend CurveDerivatives operator*(double s, const CurveDerivatives& a) { return a * s; }
  friend CurveDerivatives operator/(const CurveDerivatives& a, double s) {
    CurveDerivatives r(a.max_order_);
    for (std::size_t i = 0; i <= r.max_order_; ++i) r.array_[i] = a.array_[i] / s;
    return r;
  }
  // Equal max orders and equal valid entries.
  friend bool operator==(const CurveDerivatives& a, const CurveDerivatives& b) {
    if (a.max_order_ != b.max_order_) return false;
    for (std::size_t i = 0; i <= a.max_order_; ++i)
      if (!(a.array_[i] == b.array_[i])) return false;
    return true;
  }

 private:
  std::array<V, kMaxDerivativeOrders> array_{};
  std::size_t max_order_ = 0;
};

template <VectorType V>
class SurfaceDerivatives {
 public:
  SurfaceDerivatives() = default;
  explicit SurfaceDerivatives(std::size_t max_order) { set_max_order(max_order); }

  std::size_t max_order() const { return max_order_; }
  // Entries that stay within both the old and the new order keep their
  // values; the others read as zero.
  void set_max_order(std::size_t max_order) {
    if (max_order >= kMaxDerivativeOrders) derivatives_detail::panic_curve_index(max_order);
    resize(max_order + 1);
    max_order_ = max_order;
  }
  // Entry (i, j): i > max_order stops with "the index must be no more than
  // {max_order}."; so does j > max_order − i.
  V& operator()(std::size_t i, std::size_t j) {
    check(i, j);
    return data()[i * side_ + j];
  }
  const V& operator()(std::size_t i, std::size_t j) const {
    check(i, j);
    return data()[i * side_ + j];
  }

 private:
  // Every search asks for orders up to 2 or 3: those records live inline, so
  // a point with its first derivatives neither allocates nor clears a table
  // sized for the largest order.
  static constexpr std::size_t kInlineSide = 4;

  void check(std::size_t i, std::size_t j) const {
    if (i > max_order_ || j > max_order_ - i) derivatives_detail::panic_surface_index(max_order_);
  }
  V* data() { return heap_.empty() ? inline_.data() : heap_.data(); }
  const V* data() const { return heap_.empty() ? inline_.data() : heap_.data(); }
  void resize(std::size_t side) {
    if (side == side_) return;
    std::array<V, kInlineSide * kInlineSide> next_inline{};
    std::vector<V> next_heap;
    V* next = next_inline.data();
    if (side > kInlineSide) {
      next_heap.assign(side * side, V{});
      next = next_heap.data();
    }
    const V* old = data();
    const std::size_t keep = side < side_ ? side : side_;
    for (std::size_t i = 0; i < keep; ++i)
      for (std::size_t j = 0; j < keep; ++j) next[i * side + j] = old[i * side_ + j];
    inline_ = next_inline;
    heap_ = std::move(next_heap);
    side_ = side;
  }

  std::array<V, kInlineSide * kInlineSide> inline_{};
  std::vector<V> heap_;  // used instead of inline_ when side_ > kInlineSide
  std::size_t side_ = 1;
  std::size_t max_order_ = 0;
};

// d^n/dt^n of t ↦ S(c(t)) (Faà di Bruno, two parameters). n = 0 gives the
// zero vector. Stops with "calculating derivative with order={n}, but the
// orders of given derivatives are less than {n}." when n exceeds either max
// order.
Vector3 composite_derivative(const SurfaceDerivatives<Vector3>& s,
                             const CurveDerivatives<Vector2>& c, std::size_t n);
// sum + the contribution of every partition of n into exactly k blocks
// (1 ≤ k ≤ min(n, 31)).
Vector3 composite_derivative_term(const SurfaceDerivatives<Vector3>& s,
                                  const CurveDerivatives<Vector2>& c, std::size_t n,
                                  std::size_t k, Vector3 sum);
// Steps a non-increasing partition to the next one in decreasing
// lexicographic order (same sum, same number of parts); false when there is
// none, the parts then left as they were.
bool next_partition(std::span<std::size_t> parts);
// n! / ∏ part! / ∏ run-length!: the number of ways to split n elements into
// blocks of these sizes (n = sum of parts ≤ 31).
PartitionCount partition_multiplicity(std::span<const std::size_t> parts);
// sum + C(n, a)·(A[a] · B[n − a]); `binomial` holds C(n, a) on entry and
// C(n, a + 1) on return. Called for a = 0 … n with binomial = 1 at first, it
// gives the n-th derivative of A(t) · B(t).
double dot_derivative_term(const CurveDerivatives<Vector3>& a, const CurveDerivatives<Vector3>& b,
                           std::size_t n, std::size_t index, std::uint64_t& binomial, double sum);
// The derivatives of the rational point x / w from those of the homogeneous
// point (x, w) (Leibniz rule), same max order: Vector4 -> Vector3 for space
// curves, Vector3 -> Vector2 for parameter-plane curves.
CurveDerivatives<Vector3> rational_curve_derivatives(const CurveDerivatives<Vector4>& homogeneous);
CurveDerivatives<Vector2> rational_curve_derivatives(const CurveDerivatives<Vector3>& homogeneous);

// The derivatives of t ↦ S(p0 + t·(p1 − p0)) for orders 0 … n (n ≤ 31),
// entry 0 being the point as a vector. `partial(u, v, i, j)` gives
// ∂^(i+j) S / ∂u^i ∂v^j at (u, v) (for (0, 0) the point's coordinates); it is
// asked for every (i, j) with i + j ≤ n. This is the body of
// ParameterCurve::derivatives for a straight parameter line; the owner of
// the surface type supplies `partial`.
template <class Partial>
CurveDerivatives<Vector3> parameter_line_derivatives(Partial&& partial, const Point2& p0,
                                                     const Point2& p1, double t, std::size_t n) {
  const Vector2 direction = p1 - p0;
  const Point2 uv = p0 + direction * t;
  CurveDerivatives<Vector2> line(n);
  line[0] = uv.to_vec();
  if (n >= 1) line[1] = direction;
  SurfaceDerivatives<Vector3> s(n);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j <= n - i; ++j) s(i, j) = partial(uv.x, uv.y, i, j);
  s(n, 0) = partial(uv.x, uv.y, n, std::size_t{0});
  CurveDerivatives<Vector3> out(n);
  out[0] = s(0, 0);
  for (std::size_t r = 1; r <= n; ++r) out[r] = composite_derivative(s, line, r);
  return out;
}

}  // namespace vantorel::kernel::core
