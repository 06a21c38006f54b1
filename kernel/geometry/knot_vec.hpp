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
#include <cstddef>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "kernel/geometry/geometry_error.hpp"

namespace vantorel::kernel::geometry {

// Knots within this distance are one run; ranges at most this long are zero.
inline constexpr double kKnotTolerance = 1e-6;

// The most knots that multiplicities may expand to. Far above every real
// knot vector; it keeps multiplicities read from a file from allocating
// without bound.
inline constexpr std::size_t kMaxExpandedKnots = std::size_t{1} << 24;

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

class KnotVec {
 public:
  KnotVec() = default;

  // Sorts ascending (stable; duplicates stay). A NaN knot stops the
  // operation with "a knot vector cannot be sorted: a knot is NaN".
  static KnotVec from_vec(std::vector<double> knots);
  // Keeps the order; NotSortedVector when some knot exceeds its successor.
  static GeometryResult<KnotVec> try_from_vec(std::vector<double> knots);
  // d + 1 zeros and d + 1 ones.
  static KnotVec bezier_knots(std::size_t degree);
  // d + 1 zeros, i / n for i = 1 … n − 1, d + 1 ones (n ≤ 1: no interior knots).
  static KnotVec uniform_knot(std::size_t degree, std::size_t division);
  // Each value repeated by its multiplicity, over the shorter list;
  // NotSortedVector when the values are not non-decreasing. Multiplicities
  // that add up to more than kMaxExpandedKnots stop the operation.
  static GeometryResult<KnotVec> from_values_and_multiplicities(
      std::vector<double> values, std::vector<std::size_t> multiplicities);

  // ---- access
  std::size_t len() const { return knots_.size(); }
  bool empty() const { return knots_.empty(); }
  // The knot at index i; an index outside the vector stops the operation.
  double operator[](std::size_t i) const;
  // The first and last knot; an empty vector stops the operation.
  double front() const;
  double back() const;
  // back − front.
  double range_length() const;
  const std::vector<double>& as_slice() const& { return knots_; }
  // A value on a temporary vector, so that no reference outlives it.
  std::vector<double> as_slice() && { return std::move(knots_); }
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
  // positive." unless s > 0.
  KnotVec& scale_and_shift(double scale, double offset);
  // Onto [0, 1]; stops with the ZeroRange text when |range| ≤ 1e-6.
  KnotVec& normalize();
  // Knot i becomes front + back − (old knot len − 1 − i).
  KnotVec& invert();
  // Inserts x behind every knot ≤ x and returns its index (keeps the order).
  std::size_t add_knot(double x);
  // Inserts x as the new first knot; x must not exceed the front.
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
  // last non-empty span is used (continuous from the left).
  GeometryResult<BasisFunctions> try_basis_functions(std::size_t degree, std::size_t order,
                                                     double t) const;
  // As above; a failure stops the operation with the error's text.
  BasisFunctions basis_functions(std::size_t degree, std::size_t order, double t) const;

  friend bool operator==(const KnotVec& a, const KnotVec& b) { return a.knots_ == b.knots_; }

 private:
  explicit KnotVec(std::vector<double> knots) : knots_(std::move(knots)) {}
  std::vector<double> knots_;
};

}  // namespace vantorel::kernel::geometry
