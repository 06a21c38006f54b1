#pragma once
// Knot vectors and the B-spline basis functions evaluated on them.
//
// A KnotVec is a non-decreasing list of float64 knots. Equal neighbouring
// knots form a run; a run's length is the knot's multiplicity. "Near" means
// within kKnotTolerance (1e-6): knot runs, clamping and zero ranges at
// construction use it; evaluation tests a zero range by exact equality.
//
// BasisFunctions holds only the window of basis functions that can be
// non-zero at the parameter: values()[i] belongs to function start + i;
// every other function of the `count` is zero there. Up to 32 values live
// inside the record, so evaluation up to degree 30 allocates nothing.
// BasisDerivatives holds the same window for all orders up to one, from one
// span search, for the evaluations that need a point with its derivatives.
// PointBasis holds the order-0 window alone, for evaluations of a point.
//
// No knot is NaN or infinite: every constructor, insertion and
// transformation refuses such a knot, so spans always exist and the window
// never leaves its record.
#include <cstddef>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "kernel/geometry/geometry_error.hpp"
#include "kernel/geometry/tolerances.hpp"

namespace vantorel::kernel::geometry {

// The stop of every constructor, insertion and transformation that would put
// an infinite knot (or, by a transformation, a NaN one) into a vector; a NaN
// given to sorting or insertion keeps its own sentence.
inline constexpr const char* kNonFiniteKnotText =
    "a knot vector cannot hold a knot that is not finite";

// The most knots that multiplicities may expand to. Far above every real
// knot vector; it keeps multiplicities read from a file from allocating
// without bound.
inline constexpr std::size_t kMaxExpandedKnots = std::size_t{1} << 24;

// Derivative tables hold orders 0 … kMaxBasisOrders − 1, as the kernel's
// fixed-capacity derivative records do.
inline constexpr std::size_t kMaxBasisOrders = 32;

class BasisFunctions {
 public:
  static constexpr std::size_t kInlineCapacity = 32;

  BasisFunctions() = default;
  BasisFunctions(const BasisFunctions& other);
  BasisFunctions& operator=(const BasisFunctions& other);
  BasisFunctions(BasisFunctions&& other) noexcept;
  BasisFunctions& operator=(BasisFunctions&& other) noexcept;
  ~BasisFunctions() = default;

  // The window of values (degree + 1 at most). Not on a temporary: the span
  // would outlive the values it shows.
  std::span<const double> values() const& { return {data(), size_}; }
  std::span<const double> values() const&& = delete;
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // values()[i], checked.
  double value(std::size_t i) const;

  // Index of the basis function that values()[0] belongs to.
  std::size_t start = 0;
  // The number of all basis functions: knots − degree − 1.
  std::size_t count = 0;

  // All `count` functions: zeros with the window copied in at `start`.
  std::vector<double> into_dense() const;

 private:
  friend class KnotVec;
  // Storage for the evaluation, which works in place: `n` zeros.
  void reset(std::size_t n);
  double* data() { return heap_.empty() ? inline_ : heap_.data(); }
  const double* data() const { return heap_.empty() ? inline_ : heap_.data(); }
  // Keeps the first n values (n ≤ size()).
  void truncate(std::size_t n);

  double inline_[kInlineCapacity] = {};
  std::vector<double> heap_;  // used only beyond kInlineCapacity values
  std::size_t size_ = 0;
};

// The basis functions of one span and all their derivatives of orders
// 0 … max_order at one parameter, from one span search: row k holds the k-th
// derivatives of the window's functions (the same window for every order:
// values(k)[i] belongs to function start + i), rows above the degree are
// zeros. Each row equals, bit for bit, the window that try_basis_functions
// gives for that order. Up to kInlineCapacity numbers live inside the record
// (degree 3 up to order 24, degree 10 up to order 9), so the usual
// evaluations allocate nothing; larger tables use the heap.
class BasisDerivatives {
 public:
  static constexpr std::size_t kInlineCapacity = 128;

  BasisDerivatives() = default;
  BasisDerivatives(const BasisDerivatives&) = delete;
  BasisDerivatives& operator=(const BasisDerivatives&) = delete;

  std::size_t max_order() const { return max_order_; }
  // Rows above the degree are zero: derivatives of higher order vanish.
  std::size_t degree() const { return degree_; }
  // The window width (degree + 1 at most), equal for every order.
  std::size_t size() const { return size_; }
  // Row `order` (≤ max_order, checked). Read once per term of every
  // derivative table, so the check stays inline and only its stop is not.
  std::span<const double> values(std::size_t order) const& {
    if (order > max_order_ || stride_ == 0) panic_beyond_table(order);
    return {data_ + order * stride_, size_};
  }
  std::span<const double> values(std::size_t order) const&& = delete;

  std::size_t start = 0;
  std::size_t count = 0;

 private:
  friend class KnotVec;
  [[noreturn]] void panic_beyond_table(std::size_t order) const;
  // rows × stride zeros.
  void reset(std::size_t rows, std::size_t stride);
  double* row(std::size_t order) { return data_ + order * stride_; }

  // Left unset until reset() zeroes the part a table uses: most tables use
  // a small part, and zeroing all of it would cost more than the recursion.
  double inline_[kInlineCapacity];
  std::vector<double> heap_;
  double* data_ = inline_;
  std::size_t stride_ = 0;
  std::size_t size_ = 0;
  std::size_t max_order_ = 0;
  std::size_t degree_ = 0;
};

// The order-0 window alone: values()[i] belongs to function start + i and
// equals, bit for bit, the window try_basis_functions(degree, 0, t) gives.
// Points are evaluated far more often than anything else, so this record
// carries none of the bookkeeping of the others: it lives on the stack, is
// zeroed only where the recursion works and never allocates. Degrees up to
// kMaxDegree.
class PointBasis {
 public:
  static constexpr std::size_t kMaxDegree = 30;

  PointBasis() = default;
  PointBasis(const PointBasis&) = delete;
  PointBasis& operator=(const PointBasis&) = delete;

  std::span<const double> values() const& { return {values_, size_}; }
  std::span<const double> values() const&& = delete;
  std::size_t size() const { return size_; }

  std::size_t start = 0;
  std::size_t count = 0;

 private:
  friend class KnotVec;
  // Left unset beyond the degree + 2 entries an evaluation works in.
  double values_[kMaxDegree + 2];
  std::size_t size_ = 0;
};

namespace knot_vec_detail {

// value_level for levels 1 … P of a span whose windows stay inside the
// knot vector at every level (P ≤ f ≤ len − 2 − P, so each level runs over
// f − o … f): the same products, sums and reciprocals in the same order,
// unrolled for the low degrees that nearly every point evaluation has.
// `n` is the work array from start = f − P; it is zeroed here. The
// reciprocals come from the vector's table (`reciprocals`, `len` knots):
// r[m] of level o is inv(knot f − P + m + o − knot f − P + m).
template <std::ptrdiff_t P>
void inner_value_levels(const double* knot, const double* reciprocals, std::ptrdiff_t len, std::ptrdiff_t f,
                        double t, double* n) {
  for (std::ptrdiff_t m = 0; m <= P + 1; ++m) n[m] = 0.0;
  n[P] = 1.0;
  const double* k = knot + (f - P);  // k[m] is knot f − P + m
  [&]<std::ptrdiff_t... O>(std::integer_sequence<std::ptrdiff_t, O...>) {
    (
        [&] {
          constexpr std::ptrdiff_t o = O + 1;
          const double* r = reciprocals + (o - 1) * len + (f - P);
          double a = (t - k[P - o]) * r[P - o];
          for (std::ptrdiff_t m = P - o; m <= P; ++m) {
            const double b = (k[m + o + 1] - t) * r[m + 1];
            n[m] = a * n[m] + b * n[m + 1];
            a = 1.0 - b;
          }
        }(),
        ...);
  }(std::make_integer_sequence<std::ptrdiff_t, P>{});
}


// The table of try_basis_derivatives for orders 0 … Top (1 ≤ Top ≤ P ≤ 3)
// on such a span, into `rows` of stride P + 2: the value levels of
// inner_value_levels, row P − o taking a copy of stage o (1 ≤ P − o ≤ Top),
// then each row k ≤ Top its k derivative levels i = P − k + 1 … P, whose
// differences are those of value level i and so read its reciprocals. The
// loops have constant bounds and are unrolled; every product, difference
// and sum is the general table's, in its order. Rows 0 … Top are written
// whole (row 0 is zeroed here); rows above Top are the caller's.
template <std::ptrdiff_t P, std::ptrdiff_t Top>
void inner_derivative_rows(const double* knot, const double* reciprocals, std::ptrdiff_t len,
                           std::ptrdiff_t f, double t, double* rows) {
  static_assert(Top >= 1 && Top <= P && P <= 3);
  constexpr std::ptrdiff_t stride = P + 2;
  double* n = rows;
  for (std::ptrdiff_t m = 0; m < stride; ++m) n[m] = 0.0;
  n[P] = 1.0;
  const double* k = knot + (f - P);  // k[m] is knot f − P + m
  const auto keep_stage = [&](std::ptrdiff_t o) {
    if (P - o >= 1 && P - o <= Top)
      for (std::ptrdiff_t m = 0; m < stride; ++m) rows[(P - o) * stride + m] = n[m];
  };
  keep_stage(0);
#pragma GCC unroll 4
  for (std::ptrdiff_t o = 1; o <= P; ++o) {
    const double* r = reciprocals + (o - 1) * len + (f - P);
    double a = (t - k[P - o]) * r[P - o];
#pragma GCC unroll 5
    for (std::ptrdiff_t m = P - o; m <= P; ++m) {
      const double b = (k[m + o + 1] - t) * r[m + 1];
      n[m] = a * n[m] + b * n[m + 1];
      a = 1.0 - b;
    }
    keep_stage(o);
  }
#pragma GCC unroll 3
  for (std::ptrdiff_t row_k = 1; row_k <= Top; ++row_k) {
    double* row = rows + row_k * stride;
#pragma GCC unroll 3
    for (std::ptrdiff_t i = P - row_k + 1; i <= P; ++i) {
      const double* r = reciprocals + (i - 1) * len + (f - P);
      const double level = static_cast<double>(i);
      double c = r[P - i];
#pragma GCC unroll 5
      for (std::ptrdiff_t m = P - i; m <= P; ++m) {
        const double e = r[m + 1];
        row[m] = level * (c * row[m] - e * row[m + 1]);
        c = e;
      }
    }
  }
}

}  // namespace knot_vec_detail

class KnotVec {
 public:
  KnotVec() = default;

  // Sorts ascending (stable; duplicates stay). A NaN knot stops the
  // operation with "a knot vector cannot be sorted: a knot is NaN", an
  // infinite one with kNonFiniteKnotText.
  static KnotVec from_vec(std::vector<double> knots);
  // Keeps the order; NotSortedVector when some knot exceeds its successor
  // or is not finite (NaN, ±inf).
  static GeometryResult<KnotVec> try_from_vec(std::vector<double> knots);
  // d + 1 zeros and d + 1 ones.
  static KnotVec bezier_knots(std::size_t degree);
  // d + 1 zeros, i / n for i = 1 … n − 1, d + 1 ones (n ≤ 1: no interior knots).
  static KnotVec uniform_knot(std::size_t degree, std::size_t division);
  // Each value repeated by its multiplicity, over the shorter list;
  // NotSortedVector when the values are not non-decreasing or not all
  // finite. Multiplicities that add up to more than kMaxExpandedKnots stop
  // the operation.
  static GeometryResult<KnotVec> from_values_and_multiplicities(
      std::vector<double> values, std::vector<std::size_t> multiplicities);

  // ---- access
  std::size_t len() const { return knots_.size(); }
  bool empty() const { return knots_.empty(); }
  // The knot at index i; an index outside the vector stops the operation.
  double operator[](std::size_t i) const;
  // The first and last knot; an empty vector stops the operation. Inline:
  // every surface evaluation asks both directions for them.
  double front() const {
    if (knots_.empty()) panic_no_front();
    return knots_.front();
  }
  double back() const {
    if (knots_.empty()) panic_no_back();
    return knots_.back();
  }
  // back − front.
  double range_length() const;
  const std::vector<double>& as_slice() const& { return knots_; }
  // A value on a temporary vector, so that no reference outlives it.
  std::vector<double> as_slice() && {
    reciprocals_.clear();
    span_breaks_ = kNoSpanTable;
    return std::move(knots_);
  }
  std::vector<double>::const_iterator begin() const { return knots_.begin(); }
  std::vector<double>::const_iterator end() const { return knots_.end(); }

  // Index of the last knot ≤ t (searching from the back), none when every
  // knot is greater than t (or t is NaN).
  std::optional<std::size_t> floor(double t) const;
  // Number of knots of the run that contains index i (exact equality).
  std::size_t multiplicity(std::size_t i) const;
  // Front and back runs (within kKnotTolerance) both longer than `degree`.
  bool is_clamped(std::size_t degree) const;
  // The knots at indices [first, last) as a new vector (checked).
  KnotVec sub_vec(std::size_t first, std::size_t last) const;

  // ---- whole-vector operations (change this vector, return it for chaining)
  // Every knot k becomes k·s + c; stops with "The scalar {s} is not
  // positive." unless s > 0, and with kNonFiniteKnotText (the vector
  // unchanged) when a mapped knot is not finite: an infinite or NaN offset,
  // or a product that overflows.
  KnotVec& scale_and_shift(double scale, double offset);
  // Onto [0, 1]; stops with the ZeroRange text when |range| ≤ 1e-6.
  KnotVec& normalize();
  // Knot i becomes front + back − (old knot len − 1 − i); a sum that
  // overflows stops with kNonFiniteKnotText.
  KnotVec& invert();
  // Inserts x behind every knot ≤ x and returns its index (keeps the order).
  // A NaN stops with "cannot insert a knot that is not a number", ±inf with
  // kNonFiniteKnotText.
  std::size_t add_knot(double x);
  // Inserts x as the new first knot; x must not exceed the front (and is
  // refused as add_knot refuses it when not finite).
  void push_front(double x);
  // Keeps the first n knots.
  void truncate(std::size_t n);

  // Runs within kKnotTolerance of each neighbour; each run is represented by
  // its LAST knot. [] -> ([], []), [a] -> ([a], [1]).
  std::pair<std::vector<double>, std::vector<std::size_t>> to_values_and_multiplicities() const;

  // Joins two vectors clamped at `degree` end to front: drops this vector's
  // last degree + 1 knots and appends all of `other`. NotClampedKnotVector or
  // DifferentBackFront (this back, other front) leave the vector unchanged.
  GeometryResult<void> try_append(const KnotVec& other, std::size_t degree);

  // The k-th derivatives of the degree-p basis functions at t. ZeroRange when
  // front == back exactly; TooLargeDegree (len, p) when len − 1 < p. Orders
  // above the degree give an empty window. t is never clamped: outside the
  // range the first or last polynomial piece is extended; at the back the
  // last non-empty span is used (continuous from the left), and so it is at
  // the end knot[len − 1 − p] of an unclamped vector's domain.
  GeometryResult<BasisFunctions> try_basis_functions(std::size_t degree, std::size_t order,
                                                     double t) const;
  // As above; a failure stops the operation with the error's text.
  BasisFunctions basis_functions(std::size_t degree, std::size_t order, double t) const;
  // Orders 0 … max_order of the degree-p basis at t into `out`, with the
  // errors of try_basis_functions (out is then left without rows). One span
  // search and one pass of the recursion serve all orders.
  //
  // Orders 1 and 2 of degrees 1 … 3 on a span the span table finds, whose
  // windows stay inside the vector at every level (the tables of nearly
  // every surface derivative and curve tangent), are evaluated here,
  // inline; every other case, and every error, is
  // try_basis_derivatives_anywhere's, whose values these equal bit for bit.
  GeometryResult<void> try_basis_derivatives(std::size_t degree, std::size_t max_order, double t,
                                             BasisDerivatives& out) const {
    if (span_breaks_ <= kSpanTableBreaks && degree >= 1 && degree <= 3 && max_order >= 1 &&
        max_order <= 2 && has_reciprocals()) {
      const std::ptrdiff_t f = span_from_table(t);
      const std::ptrdiff_t p = static_cast<std::ptrdiff_t>(degree);
      const std::ptrdiff_t len = static_cast<std::ptrdiff_t>(knots_.size());
      if (f >= p && f <= len - 2 - p) {
        const std::size_t stride = degree + 2;
        out.data_ = out.inline_;
        out.stride_ = stride;
        out.size_ = degree + 1;
        out.max_order_ = max_order;
        out.degree_ = degree;
        out.start = static_cast<std::size_t>(f - p);
        out.count = static_cast<std::size_t>(len - 1 - p);
        const double* k = knots_.data();
        const double* r = reciprocals_.data();
        double* rows = out.inline_;
        if (degree == 1) {
          knot_vec_detail::inner_derivative_rows<1, 1>(k, r, len, f, t, rows);
          // Order 2 of degree 1 vanishes.
          if (max_order == 2)
            for (std::size_t m = 0; m < stride; ++m) rows[2 * stride + m] = 0.0;
        } else if (degree == 2) {
          if (max_order == 1) {
            knot_vec_detail::inner_derivative_rows<2, 1>(k, r, len, f, t, rows);
          } else {
            knot_vec_detail::inner_derivative_rows<2, 2>(k, r, len, f, t, rows);
          }
        } else if (max_order == 1) {
          knot_vec_detail::inner_derivative_rows<3, 1>(k, r, len, f, t, rows);
        } else {
          knot_vec_detail::inner_derivative_rows<3, 2>(k, r, len, f, t, rows);
        }
        return {};
      }
    }
    return try_basis_derivatives_anywhere(degree, max_order, t, out);
  }
  // The order-0 window of try_basis_functions(degree, 0, t) into `out`, with
  // its errors (out is then left empty). A degree above
  // PointBasis::kMaxDegree stops the operation: callers take the other
  // records there.
  //
  // Degrees 1 … 3 on a span the span table finds, whose windows stay inside
  // the vector at every level, are evaluated here, inline: a surface's point
  // (two of these) then makes no calls and checks nothing twice. Every other
  // case, and every error, is try_point_basis_anywhere's.
  GeometryResult<void> try_point_basis(std::size_t degree, double t, PointBasis& out) const {
    if (span_breaks_ <= kSpanTableBreaks && degree >= 1 && degree <= 3 && has_reciprocals()) {
      const std::ptrdiff_t f = span_from_table(t);
      const std::ptrdiff_t p = static_cast<std::ptrdiff_t>(degree);
      const std::ptrdiff_t len = static_cast<std::ptrdiff_t>(knots_.size());
      if (f >= p && f <= len - 2 - p) {
        out.count = static_cast<std::size_t>(len - 1 - p);
        out.start = static_cast<std::size_t>(f - p);
        out.size_ = degree + 1;
        const double* k = knots_.data();
        const double* r = reciprocals_.data();
        if (degree == 1) {
          knot_vec_detail::inner_value_levels<1>(k, r, len, f, t, out.values_);
        } else if (degree == 2) {
          knot_vec_detail::inner_value_levels<2>(k, r, len, f, t, out.values_);
        } else {
          knot_vec_detail::inner_value_levels<3>(k, r, len, f, t, out.values_);
        }
        return {};
      }
    }
    return try_point_basis_anywhere(degree, t, out);
  }
  // The window of try_point_basis(P, t) for P = 1 or 2 into `values`, its
  // first index into `start`, and true, on a span the span table finds whose
  // windows stay inside the vector; false, nothing written, anywhere else
  // (the caller then takes try_point_basis). The recursion of
  // inner_value_levels<P> written out in locals: the same products, sums and
  // reciprocals in the same order, the products with the work array's zeros
  // and ones included (so that an infinite or NaN factor spreads as it does
  // there), so the values are the same bit for bit. A surface's point of
  // degrees 1 and 2 then keeps its basis in registers, with no record and
  // no call.
  template <std::size_t P>
  bool try_low_point_basis(double t, double (&values)[P + 1], std::size_t& start) const {
    LowStage stage;
    if (!try_low_values<P>(t, values, stage)) return false;
    start = stage.start;
    return true;
  }
  // Rows 0 and 1 of try_basis_derivatives(P, 1, t) for P = 1 or 2 into
  // `values` and `firsts`, the first index into `start`, and true, where
  // try_low_point_basis answers; false, nothing written, elsewhere. The
  // steps of inner_derivative_rows<P, 1> written out in locals: the value
  // levels as try_low_point_basis has them, the stage before the last kept
  // as the derivative row's start, then its one derivative level, level · (c
  // · row[m] − e · row[m + 1]) over the last level's reciprocals, the
  // products with the stage's zeros included; so both rows are the table's
  // bit for bit.
  template <std::size_t P>
  bool try_low_first_basis(double t, double (&values)[P + 1], double (&firsts)[P + 1],
                           std::size_t& start) const {
    LowStage stage;
    if (!try_low_values<P>(t, values, stage)) return false;
    const double* r = stage.last_reciprocals;
    if constexpr (P == 1) {
      // The value level's stage is the work array (0, 1, 0).
      firsts[0] = 1.0 * (r[0] * 0.0 - r[1] * 1.0);
      firsts[1] = 1.0 * (r[1] * 1.0 - r[2] * 0.0);
    } else {
      // Level 2's stage is (0, n1, n2, 0).
      firsts[0] = 2.0 * (r[0] * 0.0 - r[1] * stage.n1);
      firsts[1] = 2.0 * (r[1] * stage.n1 - r[2] * stage.n2);
      firsts[2] = 2.0 * (r[2] * stage.n2 - r[3] * 0.0);
    }
    start = stage.start;
    return true;
  }
  // Rows 0, 1 and 2 of try_basis_derivatives(P, 2, t) for P = 1 or 2 into
  // `values`, `firsts` and `seconds`, the first index into `start`, and
  // true, where try_low_point_basis answers; false, nothing written,
  // elsewhere. Rows 0 and 1 are try_low_first_basis's. Row 2 is
  // inner_derivative_rows<2, 2>'s written out: it starts from the work
  // array's first stage (0, 0, 1, 0) and takes derivative level 1 over level
  // 1's reciprocals, then level 2 over level 2's, the products with the
  // stages' zeros and ones included; degree 1 has no second derivatives and
  // its row 2 is zeros, as the table's. So all three rows are the table's
  // bit for bit.
  template <std::size_t P>
  bool try_low_second_basis(double t, double (&values)[P + 1], double (&firsts)[P + 1],
                            double (&seconds)[P + 1], std::size_t& start) const {
    static_assert(P == 1 || P == 2);
    if (!try_low_first_basis<P>(t, values, firsts, start)) return false;
    if constexpr (P == 1) {
      seconds[0] = 0.0;
      seconds[1] = 0.0;
    } else {
      // The span is the one try_low_first_basis found: start = f − 2.
      const std::ptrdiff_t len = static_cast<std::ptrdiff_t>(knots_.size());
      const double* r1 = reciprocals_.data() + start;
      const double* r2 = r1 + len;
      const double s1 = 1.0 * (r1[1] * 0.0 - r1[2] * 1.0);
      const double s2 = 1.0 * (r1[2] * 1.0 - r1[3] * 0.0);
      seconds[0] = 2.0 * (r2[0] * 0.0 - r2[1] * s1);
      seconds[1] = 2.0 * (r2[1] * s1 - r2[2] * s2);
      seconds[2] = 2.0 * (r2[2] * s2 - r2[3] * 0.0);
    }
    return true;
  }

  friend bool operator==(const KnotVec& a, const KnotVec& b) { return a.knots_ == b.knots_; }

 private:
  // What the low bases share: the span's first index, the reciprocals of its
  // last value level, and for degree 2 the stage (0, n1, n2, 0) that level
  // starts from.
  struct LowStage {
    std::size_t start = 0;
    const double* last_reciprocals = nullptr;
    double n1 = 0.0, n2 = 0.0;
  };
  // The value levels of try_low_point_basis into `values` and `stage`, and
  // true, on a span the span table finds whose windows stay inside the
  // vector; false, nothing written, anywhere else.
  template <std::size_t P>
  bool try_low_values(double t, double (&values)[P + 1], LowStage& stage) const {
    static_assert(P == 1 || P == 2);
    if (span_breaks_ > kSpanTableBreaks || !has_reciprocals()) return false;
    const std::ptrdiff_t f = span_from_table(t);
    constexpr std::ptrdiff_t p = static_cast<std::ptrdiff_t>(P);
    const std::ptrdiff_t len = static_cast<std::ptrdiff_t>(knots_.size());
    if (f < p || f > len - 2 - p) return false;
    const double* k = knots_.data() + (f - p);  // k[m] is knot f − P + m
    const double* r1 = reciprocals_.data() + (f - p);
    if constexpr (P == 1) {
      // One level over the work array (0, 1, 0), m = 0, 1.
      const double a0 = (t - k[0]) * r1[0];
      const double b0 = (k[2] - t) * r1[1];
      values[0] = a0 * 0.0 + b0 * 1.0;
      const double a1 = 1.0 - b0;
      const double b1 = (k[3] - t) * r1[2];
      values[1] = a1 * 1.0 + b1 * 0.0;
      stage.last_reciprocals = r1;
    } else {
      // Level 1 over the work array (0, 0, 1, 0), m = 1, 2.
      const double a1 = (t - k[1]) * r1[1];
      const double b1 = (k[3] - t) * r1[2];
      const double n1 = a1 * 0.0 + b1 * 1.0;
      const double a2 = 1.0 - b1;
      const double b2 = (k[4] - t) * r1[3];
      const double n2 = a2 * 1.0 + b2 * 0.0;
      // Level 2 over (0, n1, n2, 0), m = 0, 1, 2.
      const double* r2 = r1 + len;
      const double c0 = (t - k[0]) * r2[0];
      const double d0 = (k[3] - t) * r2[1];
      values[0] = c0 * 0.0 + d0 * n1;
      const double c1 = 1.0 - d0;
      const double d1 = (k[4] - t) * r2[2];
      values[1] = c1 * n1 + d1 * n2;
      const double c2 = 1.0 - d1;
      const double d2 = (k[5] - t) * r2[3];
      values[2] = c2 * n2 + d2 * 0.0;
      stage.last_reciprocals = r2;
      stage.n1 = n1;
      stage.n2 = n2;
    }
    stage.start = static_cast<std::size_t>(f - p);
    return true;
  }
  explicit KnotVec(std::vector<double> knots) : knots_(std::move(knots)) { refresh_reciprocals(); }
  [[noreturn]] static void panic_no_front();
  [[noreturn]] static void panic_no_back();
  // The span used at t (see try_basis_functions); the vector has a range.
  std::ptrdiff_t span_index(double t) const;
  // span_index where span_breaks_ ≤ kSpanTableBreaks. Below the front, or
  // NaN, no break is ≤ t: the front's run.
  std::ptrdiff_t span_from_table(double t) const {
    std::size_t c = 0;
    for (std::size_t i = 0; i < span_breaks_; ++i) c += span_break_[i] <= t ? 1 : 0;
    return span_of_count_[c];
  }
  // try_basis_derivatives for every degree, order, span and knot vector.
  GeometryResult<void> try_basis_derivatives_anywhere(std::size_t degree, std::size_t max_order,
                                                      double t, BasisDerivatives& out) const;
  // try_point_basis for every degree, span and knot vector.
  GeometryResult<void> try_point_basis_anywhere(std::size_t degree, double t,
                                                PointBasis& out) const;
  // Recomputes reciprocals_ and the span table from knots_; every change of
  // the knots calls it.
  void refresh_reciprocals();
  // Whether reciprocals_ belongs to the knots (it always does, unless the
  // knots were moved out of a temporary).
  bool has_reciprocals() const { return reciprocals_.size() == kReciprocalLevels * knots_.size(); }

  // The recursion of degrees 1 … kReciprocalLevels divides by the knot
  // differences knot[j + o] − knot[j] of its levels o; they depend on the
  // knots alone, so they are formed once here: entry (o − 1)·len + j holds
  // the same reciprocal (zero for an empty span) that the recursion would
  // form, for j + o < len (zero beyond).
  static constexpr std::size_t kReciprocalLevels = 3;
  std::vector<double> knots_;
  std::vector<double> reciprocals_;

  // The span search of vectors with few distinct knots (every circle, line
  // and extrusion has them). For t at or above the front, the span is the
  // last knot of run c, c the number of distinct knot values strictly
  // between front and back that are ≤ t: between two such values that is
  // the last knot ≤ t, and from the last one on (the back included) it is
  // the knot before the back's run. So the search counts at most
  // kSpanTableBreaks comparisons instead of two binary searches; the
  // answer is the same index. span_break_[c] is the c-th of those values,
  // span_of_count_[c] the last index of run c; span_breaks_ is their
  // number, or kNoSpanTable when the vector has more (or no range), which
  // takes the binary searches. refresh_reciprocals() rebuilds it.
  static constexpr std::size_t kSpanTableBreaks = 8;
  static constexpr std::size_t kNoSpanTable = kSpanTableBreaks + 1;
  double span_break_[kSpanTableBreaks] = {};
  std::ptrdiff_t span_of_count_[kSpanTableBreaks + 1] = {};
  std::size_t span_breaks_ = kNoSpanTable;
};

}  // namespace vantorel::kernel::geometry
