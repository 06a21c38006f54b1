// Knot vectors and basis functions.
//
// Notation of the basis evaluation: p degree, k derivative order, t the
// parameter, len the number of knots, f the span (index of the knot that
// starts the polynomial piece used at t), N the work array of p + 2 values
// indexed from `start` (N[j − start] is the function j of the current level).
// The Cox–de Boor levels raise the degree in place; the last k levels turn
// values into derivatives. inv(x) is 1/x, or 0 when x is exactly 0, which is
// how repeated knots drop out of the recursion.
#include "kernel/geometry/knot_vec.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <utility>

#include "base/checked.hpp"
#include "base/number_text.hpp"
#include "base/panic.hpp"

namespace vantorel::kernel::geometry {
namespace {

using Index = std::ptrdiff_t;

double inv(double x) { return x == 0.0 ? 0.0 : 1.0 / x; }

// Non-decreasing and finite throughout. `a > b` alone is false for a NaN, so
// finiteness is tested on its own: a knot that is NaN or infinite has no
// place in a vector whose spans are searched and differenced.
bool is_sorted_and_finite(const std::vector<double>& v) {
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (!std::isfinite(v[i])) return false;
    if (i > 0 && v[i - 1] > v[i]) return false;
  }
  return true;
}

bool all_finite(const std::vector<double>& v) {
  return std::all_of(v.begin(), v.end(), [](double k) { return std::isfinite(k); });
}

std::size_t count_near(const std::vector<double>& knots, double value) {
  std::size_t n = 0;
  for (double k : knots)
    if (std::abs(k - value) <= kKnotTolerance) ++n;
  return n;
}

}  // namespace

// ------------------------------------------------------------ BasisFunctions

BasisFunctions::BasisFunctions(const BasisFunctions& other)
    : start(other.start), count(other.count), heap_(other.heap_), size_(other.size_) {
  if (heap_.empty()) std::copy(other.inline_, other.inline_ + size_, inline_);
}

BasisFunctions& BasisFunctions::operator=(const BasisFunctions& other) {
  if (this == &other) return *this;
  start = other.start;
  count = other.count;
  heap_ = other.heap_;
  size_ = other.size_;
  if (heap_.empty()) std::copy(other.inline_, other.inline_ + size_, inline_);
  return *this;
}

BasisFunctions::BasisFunctions(BasisFunctions&& other) noexcept
    : start(other.start), count(other.count), heap_(std::move(other.heap_)), size_(other.size_) {
  if (heap_.empty()) std::copy(other.inline_, other.inline_ + size_, inline_);
  other.heap_.clear();
  other.size_ = 0;
}

BasisFunctions& BasisFunctions::operator=(BasisFunctions&& other) noexcept {
  if (this == &other) return *this;
  start = other.start;
  count = other.count;
  heap_ = std::move(other.heap_);
  size_ = other.size_;
  if (heap_.empty()) std::copy(other.inline_, other.inline_ + size_, inline_);
  other.heap_.clear();
  other.size_ = 0;
  return *this;
}

double BasisFunctions::value(std::size_t i) const {
  return data()[base::checked_index(i, size_)];
}

std::vector<double> BasisFunctions::into_dense() const {
  std::vector<double> dense(count, 0.0);
  for (std::size_t i = 0; i < size_ && start + i < count; ++i) dense[start + i] = data()[i];
  return dense;
}

void BasisFunctions::reset(std::size_t n) {
  if (n <= kInlineCapacity) {
    heap_.clear();
    std::fill(inline_, inline_ + n, 0.0);
  } else {
    heap_.assign(n, 0.0);
  }
  size_ = n;
}

void BasisFunctions::truncate(std::size_t n) { size_ = std::min(n, size_); }

// ---------------------------------------------------------- BasisDerivatives

void BasisDerivatives::panic_beyond_table(std::size_t order) const {
  base::panic("basis derivative order " + std::to_string(order) + " is beyond the table's " +
              std::to_string(max_order_));
}

void BasisDerivatives::reset(std::size_t rows, std::size_t stride) {
  const std::size_t n = rows * stride;
  if (n <= kInlineCapacity) {
    data_ = inline_;
  } else {
    heap_.assign(n, 0.0);
    data_ = heap_.data();
  }
  std::fill(data_, data_ + n, 0.0);
  stride_ = stride;
  size_ = 0;
  max_order_ = 0;
  degree_ = 0;
}

// ------------------------------------------------------------------ KnotVec

KnotVec KnotVec::from_vec(std::vector<double> knots) {
  // Sorting needs an order among all knots, and NaN has none.
  if (std::any_of(knots.begin(), knots.end(), [](double k) { return std::isnan(k); }))
    base::panic("a knot vector cannot be sorted: a knot is NaN");
  if (!all_finite(knots)) base::panic(kNonFiniteKnotText);
  std::stable_sort(knots.begin(), knots.end());
  return KnotVec(std::move(knots));
}

GeometryResult<KnotVec> KnotVec::try_from_vec(std::vector<double> knots) {
  if (!is_sorted_and_finite(knots)) return base::Err(GeometryError::NotSortedVector());
  return KnotVec(std::move(knots));
}

KnotVec KnotVec::bezier_knots(std::size_t degree) {
  std::vector<double> knots(degree + 1, 0.0);
  knots.resize(2 * degree + 2, 1.0);
  return KnotVec(std::move(knots));
}

KnotVec KnotVec::uniform_knot(std::size_t degree, std::size_t division) {
  std::vector<double> knots(degree + 1, 0.0);
  for (std::size_t i = 1; i < division; ++i)
    knots.push_back(static_cast<double>(i) / static_cast<double>(division));
  knots.insert(knots.end(), degree + 1, 1.0);
  return KnotVec(std::move(knots));
}

GeometryResult<KnotVec> KnotVec::from_values_and_multiplicities(
    std::vector<double> values, std::vector<std::size_t> multiplicities) {
  if (!is_sorted_and_finite(values)) return base::Err(GeometryError::NotSortedVector());
  const std::size_t pairs = std::min(values.size(), multiplicities.size());
  // Summed against the limit term by term, so that no sum can wrap around.
  std::size_t total = 0;
  for (std::size_t i = 0; i < pairs; ++i) {
    if (multiplicities[i] > kMaxExpandedKnots - total)
      base::panic("knot multiplicities adding up to more than " +
                  std::to_string(kMaxExpandedKnots) + " knots are refused");
    total += multiplicities[i];
  }
  std::vector<double> knots;
  knots.reserve(total);
  for (std::size_t i = 0; i < pairs; ++i) knots.insert(knots.end(), multiplicities[i], values[i]);
  return KnotVec(std::move(knots));
}

double KnotVec::operator[](std::size_t i) const { return base::checked_at(knots_, i); }
void KnotVec::panic_no_front() { base::panic("an empty knot vector has no front"); }
void KnotVec::panic_no_back() { base::panic("an empty knot vector has no back"); }
double KnotVec::range_length() const { return back() - front(); }

std::optional<std::size_t> KnotVec::floor(double t) const {
  for (std::size_t i = knots_.size(); i-- > 0;)
    if (knots_[i] <= t) return i;
  return std::nullopt;
}

std::size_t KnotVec::multiplicity(std::size_t i) const {
  const double value = base::checked_at(knots_, i);
  std::size_t first = i, last = i;
  while (first > 0 && knots_[first - 1] == value) --first;
  while (last + 1 < knots_.size() && knots_[last + 1] == value) ++last;
  return last - first + 1;
}

bool KnotVec::is_clamped(std::size_t degree) const {
  if (knots_.empty()) return false;
  return count_near(knots_, knots_.front()) > degree && count_near(knots_, knots_.back()) > degree;
}

KnotVec KnotVec::sub_vec(std::size_t first, std::size_t last) const {
  if (first > last || last > knots_.size())
    base::panic("knot range " + std::to_string(first) + ".." + std::to_string(last) +
                " is out of bounds for a knot vector of length " +
                std::to_string(knots_.size()));
  return KnotVec(std::vector<double>(knots_.begin() + static_cast<Index>(first),
                                     knots_.begin() + static_cast<Index>(last)));
}

KnotVec& KnotVec::scale_and_shift(double scale, double offset) {
  if (!(scale > 0.0)) base::panic("The scalar " + base::plain_number(scale) + " is not positive.");
  // Worked on a copy: an infinite scale or offset, or a product that
  // overflows, must leave the vector as it was.
  std::vector<double> mapped = knots_;
  for (double& k : mapped) k = k * scale + offset;
  if (!all_finite(mapped)) base::panic(kNonFiniteKnotText);
  knots_ = std::move(mapped);
  refresh_reciprocals();
  return *this;
}

KnotVec& KnotVec::normalize() {
  const double range = range_length();
  if (std::abs(range) <= kKnotTolerance) panic_with(GeometryError::ZeroRange());
  const double front_value = front();
  return scale_and_shift(1.0 / range, -front_value / range);
}

KnotVec& KnotVec::invert() {
  if (knots_.empty()) return *this;
  const double sum = knots_.front() + knots_.back();
  std::vector<double> inverted(knots_.size());
  for (std::size_t i = 0; i < knots_.size(); ++i) inverted[i] = sum - knots_[knots_.size() - 1 - i];
  // front + back overflows for knots near the largest doubles.
  if (!all_finite(inverted)) base::panic(kNonFiniteKnotText);
  knots_ = std::move(inverted);
  refresh_reciprocals();
  return *this;
}

std::size_t KnotVec::add_knot(double x) {
  // A NaN knot has no place in the sorted vector (and a curve inserting it
  // would address the control point before the first).
  if (std::isnan(x)) base::panic("cannot insert a knot that is not a number");
  if (!std::isfinite(x)) base::panic(kNonFiniteKnotText);
  const std::optional<std::size_t> f = floor(x);
  const std::size_t index = f ? *f + 1 : 0;
  knots_.insert(knots_.begin() + static_cast<Index>(index), x);
  refresh_reciprocals();
  return index;
}

void KnotVec::push_front(double x) {
  if (std::isnan(x)) base::panic("cannot insert a knot that is not a number");
  if (!std::isfinite(x)) base::panic(kNonFiniteKnotText);
  if (!knots_.empty() && !(x <= knots_.front()))
    base::panic("a knot put in front must not exceed the first knot");
  knots_.insert(knots_.begin(), x);
  refresh_reciprocals();
}

void KnotVec::truncate(std::size_t n) {
  if (n < knots_.size()) knots_.resize(n);
  refresh_reciprocals();
}

std::pair<std::vector<double>, std::vector<std::size_t>> KnotVec::to_values_and_multiplicities()
    const {
  std::vector<double> values;
  std::vector<std::size_t> multiplicities;
  std::size_t run = 0;
  for (std::size_t i = 0; i < knots_.size(); ++i) {
    ++run;
    const bool last = i + 1 == knots_.size();
    if (last || std::abs(knots_[i + 1] - knots_[i]) > kKnotTolerance) {
      values.push_back(knots_[i]);
      multiplicities.push_back(run);
      run = 0;
    }
  }
  return {std::move(values), std::move(multiplicities)};
}

GeometryResult<void> KnotVec::try_append(const KnotVec& other, std::size_t degree) {
  for (const KnotVec* v : {static_cast<const KnotVec*>(this), &other}) {
    if (v->knots_.empty() || count_near(v->knots_, v->knots_.front()) <= degree ||
        count_near(v->knots_, v->knots_.back()) <= degree)
      return base::Err(GeometryError::NotClampedKnotVector());
  }
  const double this_back = knots_.back();
  const double other_front = other.knots_.front();
  if (this_back > other_front || other_front - this_back > kKnotTolerance)
    return base::Err(GeometryError::DifferentBackFront(this_back, other_front));
  // `other` may be this very vector; copy its knots before shortening.
  std::vector<double> appended = other.knots_;
  knots_.resize(knots_.size() - (degree + 1));
  knots_.insert(knots_.end(), appended.begin(), appended.end());
  refresh_reciprocals();
  return {};
}

void KnotVec::refresh_reciprocals() {
  const std::size_t len = knots_.size();
  reciprocals_.assign(kReciprocalLevels * len, 0.0);
  for (std::size_t o = 1; o <= kReciprocalLevels; ++o) {
    double* level = reciprocals_.data() + (o - 1) * len;
    for (std::size_t j = 0; j + o < len; ++j) level[j] = inv(knots_[j + o] - knots_[j]);
  }
  // Runs of exactly equal knots, as the binary searches see them.
  span_breaks_ = kNoSpanTable;
  if (len < 2 || !(knots_.front() < knots_.back())) return;
  std::size_t breaks = 0;
  for (std::size_t i = 0; i + 1 < len; ++i) {
    if (knots_[i + 1] == knots_[i]) continue;
    // i ends a run below the back's: run `breaks`.
    span_of_count_[breaks] = static_cast<Index>(i);
    if (knots_[i + 1] == knots_.back()) {
      span_breaks_ = breaks;
      return;
    }
    if (breaks == kSpanTableBreaks) return;
    span_break_[breaks++] = knots_[i + 1];
  }
}

std::ptrdiff_t KnotVec::span_index(double t) const {
  // The span table where the vector has one, else binary searches over the
  // sorted, finite knots; both give the indices the definition names (the
  // last knot ≤ t, the last of the front's run, the knot before the back's
  // run).
  if (span_breaks_ <= kSpanTableBreaks) return span_from_table(t);
  const auto first = knots_.begin();
  const auto last = knots_.end();
  const double front = knots_.front();
  const double back = knots_.back();
  // Below the front, or NaN: the front's run.
  const double key = t >= front ? t : front;
  Index f = (std::upper_bound(first, last, key) - first) - 1;
  if (f == static_cast<Index>(knots_.size()) - 1)
    f = (std::lower_bound(first, last, back) - first) - 1;
  // A no-op on sorted finite knots (front < back puts f in [0, len − 2]);
  // it keeps the work array's index inside its window whatever the knots.
  return std::clamp<Index>(f, 0, static_cast<Index>(knots_.size()) - 2);
}

namespace {

// The span of the degree-p functions at a t whose span_index is f. Those
// functions sum to one only on the domain [knot[p], knot[len − 1 − p]]; a
// clamped vector's domain ends at its back, an unclamped one's a span or
// more before it. At the domain's end the span found is the first one past
// the domain, where some of the functions that should be there have no
// index: the point is still the curve's (only the last function is left),
// but its derivatives lose the missing functions' share, and a rational
// torus whose knots ran a span beyond its domain had no tangent at all on
// its seams. So the domain's end takes the last non-empty span of the
// domain, continuous from the left as the back is; everywhere else the span
// stays the one the whole vector names.
Index domain_span(const std::vector<double>& k, Index f, Index p, double t) {
  const Index last = static_cast<Index>(k.size()) - 1 - p;
  if (f < last || p <= 0 || last <= p || t != k[last] || !(k[p] < k[last])) return f;
  Index g = last;
  while (k[g - 1] == k[last]) --g;
  return g - 1;
}

// The work array of one evaluation: N[j − start] is basis function j.
struct BasisWork {
  const std::vector<double>& knot;
  Index len;
  Index f;
  Index start;
  double* n;

  double& at(Index j) const { return n[j - start]; }
  double kn(Index j) const { return knot[static_cast<std::size_t>(j)]; }

  // Raises the functions from degree o − 1 to degree o at t.
  void value_level(Index o, double t) const {
    const Index first = std::max<Index>(f - o, 0);
    const Index last = std::min<Index>(f, len - 2 - o);
    double a = 0.0;
    for (Index j = first; j <= last; ++j) {
      if (j == first) a = (t - kn(j)) * inv(kn(j + o) - kn(j));
      const double b = (kn(j + o + 1) - t) * inv(kn(j + o + 1) - kn(j + 1));
      at(j) = a * at(j) + b * at(j + 1);
      a = 1.0 - b;
    }
  }

  // value_level that also keeps its reciprocals in `inverses`: [0] the
  // left one of the first function, [1 + j − first] the right one of j.
  void value_level_keeping(Index o, double t, double* inverses) const {
    const Index first = std::max<Index>(f - o, 0);
    const Index last = std::min<Index>(f, len - 2 - o);
    double a = 0.0;
    for (Index j = first; j <= last; ++j) {
      if (j == first) {
        inverses[0] = inv(kn(j + o) - kn(j));
        a = (t - kn(j)) * inverses[0];
      }
      const double e = inv(kn(j + o + 1) - kn(j + 1));
      inverses[1 + j - first] = e;
      const double b = (kn(j + o + 1) - t) * e;
      at(j) = a * at(j) + b * at(j + 1);
      a = 1.0 - b;
    }
  }

  // derivative_level with the reciprocals value_level_keeping kept for the
  // same level: the differences are the same, so are their reciprocals.
  void derivative_level_kept(Index i, const double* inverses) const {
    const Index first = std::max<Index>(f - i, 0);
    const Index last = std::min<Index>(f, len - 2 - i);
    const double level = static_cast<double>(i);
    double c = 0.0;
    for (Index j = first; j <= last; ++j) {
      if (j == first) c = inverses[0];
      const double e = inverses[1 + j - first];
      at(j) = level * (c * at(j) - e * at(j + 1));
      c = e;
    }
  }

  // Turns degree-(i − 1) values (or derivatives) into one more derivative
  // of the degree-i functions.
  void derivative_level(Index i) const {
    const Index first = std::max<Index>(f - i, 0);
    const Index last = std::min<Index>(f, len - 2 - i);
    const double level = static_cast<double>(i);
    double c = 0.0;
    for (Index j = first; j <= last; ++j) {
      if (j == first) c = inv(kn(j + i) - kn(j));
      const double e = inv(kn(j + i + 1) - kn(j + 1));
      at(j) = level * (c * at(j) - e * at(j + 1));
      c = e;
    }
  }
};

using knot_vec_detail::inner_derivative_rows;
using knot_vec_detail::inner_value_levels;

// The table of try_basis_derivatives on such a span (see
// inner_value_levels), for degrees 1 … P ≤ 3 and tops 0 and 3 (tops 1
// and 2 take the unrolled inner_derivative_rows): the value levels keep their
// reciprocals, row P − o takes a copy of stage o, and each row k ≤ top then
// runs its k derivative levels on the kept reciprocals, every operation as
// value_level_keeping and derivative_level_kept do it. Row 0 and the rows
// above top come zeroed; rows 1 … top are written whole.
template <Index P>
void inner_derivative_levels(const double* knot, const double* reciprocals, Index len, Index f,
                             double t, Index top, double* rows, std::size_t stride) {
  double* n = rows;
  n[P] = 1.0;
  const double* k = knot + (f - P);  // k[m] is knot f − P + m
  const auto keep_stage = [&](Index o) {
    if (P - o >= 1 && P - o <= top) std::copy(n, n + stride, rows + (P - o) * stride);
  };
  keep_stage(0);
  double inverses[P * (P + 2)];
  for (Index o = 1; o <= P; ++o) {
    double* kept = inverses + (o - 1) * static_cast<Index>(stride);
    const double* r = reciprocals + (o - 1) * len + (f - P);
    kept[0] = r[P - o];
    double a = (t - k[P - o]) * kept[0];
    for (Index m = P - o; m <= P; ++m) {
      const double e = r[m + 1];
      kept[1 + m - (P - o)] = e;
      const double b = (k[m + o + 1] - t) * e;
      n[m] = a * n[m] + b * n[m + 1];
      a = 1.0 - b;
    }
    keep_stage(o);
  }
  for (Index r = 1; r <= top; ++r) {
    double* row = rows + r * static_cast<Index>(stride);
    for (Index i = P - r + 1; i <= P; ++i) {
      const double* kept = inverses + (i - 1) * static_cast<Index>(stride);
      const double level = static_cast<double>(i);
      double c = kept[0];
      for (Index m = P - i; m <= P; ++m) {
        const double e = kept[1 + m - (P - i)];
        row[m] = level * (c * row[m] - e * row[m + 1]);
        c = e;
      }
    }
  }
}

}  // namespace

GeometryResult<BasisFunctions> KnotVec::try_basis_functions(std::size_t degree, std::size_t order,
                                                            double t) const {
  const std::vector<double>& knot = knots_;
  const Index len = static_cast<Index>(knot.size());
  if (len == 0 || knot.front() == knot.back()) return base::Err(GeometryError::ZeroRange());
  const Index p = static_cast<Index>(degree);
  if (len - 1 < p) return base::Err(GeometryError::TooLargeDegree(knot.size(), degree));

  BasisFunctions out;
  out.count = static_cast<std::size_t>(len - 1 - p);
  if (degree < order) return out;
  const Index k = static_cast<Index>(order);

  // The span: the last knot ≤ t; below the front (or NaN) the front's run;
  // at or beyond the back the last non-empty span.
  const Index f = domain_span(knot, span_index(t), p, t);
  const Index start = f < p ? 0 : f - p;
  out.start = static_cast<std::size_t>(start);
  out.reset(degree + 2);
  const BasisWork work{knot, len, f, start, out.data()};
  work.at(f) = 1.0;
  for (Index o = 1; o <= p - k; ++o) work.value_level(o, t);
  for (Index i = p - k + 1; i <= p; ++i) work.derivative_level(i);

  const Index keep = std::min<Index>(static_cast<Index>(out.count) - start, p + 1);
  out.truncate(keep < 0 ? 0 : static_cast<std::size_t>(keep));
  return out;
}

GeometryResult<void> KnotVec::try_basis_derivatives_anywhere(std::size_t degree,
                                                             std::size_t max_order, double t,
                                                             BasisDerivatives& out) const {
  // Without rows until the table is filled (what reset(0, 0) leaves).
  out.data_ = out.inline_;
  out.stride_ = 0;
  out.size_ = 0;
  out.max_order_ = 0;
  out.degree_ = 0;
  out.start = 0;
  out.count = 0;
  const std::vector<double>& knot = knots_;
  const Index len = static_cast<Index>(knot.size());
  if (len == 0 || knot.front() == knot.back()) return base::Err(GeometryError::ZeroRange());
  const Index p = static_cast<Index>(degree);
  if (len - 1 < p) return base::Err(GeometryError::TooLargeDegree(knot.size(), degree));
  if (max_order >= kMaxBasisOrders)
    base::panic("basis derivatives of order " + std::to_string(max_order) +
                " are beyond the highest order " + std::to_string(kMaxBasisOrders - 1));

  out.count = static_cast<std::size_t>(len - 1 - p);
  const Index f = domain_span(knot, span_index(t), p, t);
  const Index start = f < p ? 0 : f - p;
  out.start = static_cast<std::size_t>(start);
  const std::size_t stride = degree + 2;
  const std::size_t rows = max_order + 1;

  // Order k of the single-order evaluation raises the values to degree
  // p − k and then takes k derivative levels. Here one pass raises the
  // values to degree p and keeps a copy of each stage p − k in row k; the
  // derivative levels then run on each copy. Orders above p stay zero.
  const Index top = std::min<Index>(static_cast<Index>(max_order), p);
  if (f >= p && f <= len - 2 - p && p >= 1 && p <= 3 && has_reciprocals() &&
      rows * stride <= BasisDerivatives::kInlineCapacity) {
    // Rows 1 … top become whole copies of stages of row 0, so only row 0
    // and the rows above the degree need their zeros.
    out.data_ = out.inline_;
    out.stride_ = stride;
    out.max_order_ = max_order;
    out.degree_ = degree;
    std::fill(out.row(0), out.row(0) + stride, 0.0);
    std::fill(out.row(static_cast<std::size_t>(top) + 1), out.row(rows), 0.0);
    const double* r = reciprocals_.data();
    double* rows_from = out.row(0);
    if (top == 1) {
      if (p == 1) inner_derivative_rows<1, 1>(knot.data(), r, len, f, t, rows_from);
      if (p == 2) inner_derivative_rows<2, 1>(knot.data(), r, len, f, t, rows_from);
      if (p == 3) inner_derivative_rows<3, 1>(knot.data(), r, len, f, t, rows_from);
    } else if (top == 2) {
      if (p == 2) inner_derivative_rows<2, 2>(knot.data(), r, len, f, t, rows_from);
      if (p == 3) inner_derivative_rows<3, 2>(knot.data(), r, len, f, t, rows_from);
    } else {
      if (p == 1) inner_derivative_levels<1>(knot.data(), r, len, f, t, top, rows_from, stride);
      if (p == 2) inner_derivative_levels<2>(knot.data(), r, len, f, t, top, rows_from, stride);
      if (p == 3) inner_derivative_levels<3>(knot.data(), r, len, f, t, top, rows_from, stride);
    }
    out.size_ = degree + 1;
    return {};
  }
  out.reset(rows, stride);
  out.max_order_ = max_order;
  out.degree_ = degree;
  double* values = out.row(0);
  const BasisWork work{knot, len, f, start, values};
  work.at(f) = 1.0;
  auto keep_stage = [&](Index o) {
    if (p - o >= 1 && p - o <= top) {
      const double* from = values;
      std::copy(from, from + stride, out.row(static_cast<std::size_t>(p - o)));
    }
  };
  keep_stage(0);
  // The derivative levels divide by the same knot differences as the value
  // levels of equal degree; for the usual degrees the value levels keep
  // their reciprocals (row o − 1 for level o), so no level divides twice.
  constexpr std::size_t kKeptInverses = 132;  // degree 10: 11 levels × 12
  const bool keep = top >= 1 && degree * stride <= kKeptInverses;
  double inverses[kKeptInverses];
  for (Index o = 1; o <= p; ++o) {
    if (keep) {
      work.value_level_keeping(o, t, inverses + static_cast<std::size_t>(o - 1) * stride);
    } else {
      work.value_level(o, t);
    }
    keep_stage(o);
  }
  for (Index k = 1; k <= top; ++k) {
    const BasisWork row{knot, len, f, start, out.row(static_cast<std::size_t>(k))};
    for (Index i = p - k + 1; i <= p; ++i) {
      if (keep) {
        row.derivative_level_kept(i, inverses + static_cast<std::size_t>(i - 1) * stride);
      } else {
        row.derivative_level(i);
      }
    }
  }

  const Index width = std::min<Index>(static_cast<Index>(out.count) - start, p + 1);
  out.size_ = width < 0 ? 0 : static_cast<std::size_t>(width);
  return {};
}

GeometryResult<void> KnotVec::try_point_basis_anywhere(std::size_t degree, double t,
                                                       PointBasis& out) const {
  out.start = 0;
  out.count = 0;
  out.size_ = 0;
  const std::vector<double>& knot = knots_;
  const Index len = static_cast<Index>(knot.size());
  if (len == 0 || knot.front() == knot.back()) return base::Err(GeometryError::ZeroRange());
  const Index p = static_cast<Index>(degree);
  if (len - 1 < p) return base::Err(GeometryError::TooLargeDegree(knot.size(), degree));
  if (degree > PointBasis::kMaxDegree)
    base::panic("a point basis of degree " + std::to_string(degree) +
                " is beyond the highest degree " + std::to_string(PointBasis::kMaxDegree));

  // The same steps as order 0 of try_basis_functions: the span, a zeroed
  // work array with a one at the span, p value levels.
  out.count = static_cast<std::size_t>(len - 1 - p);
  const Index f = domain_span(knot, span_index(t), p, t);
  const Index start = f < p ? 0 : f - p;
  out.start = static_cast<std::size_t>(start);
  const bool inner = f >= p && f <= len - 2 - p && has_reciprocals();
  const double* r = reciprocals_.data();
  if (inner && p == 1) {
    inner_value_levels<1>(knot.data(), r, len, f, t, out.values_);
  } else if (inner && p == 2) {
    inner_value_levels<2>(knot.data(), r, len, f, t, out.values_);
  } else if (inner && p == 3) {
    inner_value_levels<3>(knot.data(), r, len, f, t, out.values_);
  } else {
    std::fill(out.values_, out.values_ + degree + 2, 0.0);
    const BasisWork work{knot, len, f, start, out.values_};
    work.at(f) = 1.0;
    for (Index o = 1; o <= p; ++o) work.value_level(o, t);
  }

  const Index width = std::min<Index>(static_cast<Index>(out.count) - start, p + 1);
  out.size_ = width < 0 ? 0 : static_cast<std::size_t>(width);
  return {};
}

BasisFunctions KnotVec::basis_functions(std::size_t degree, std::size_t order, double t) const {
  GeometryResult<BasisFunctions> result = try_basis_functions(degree, order, t);
  if (!result.has_value()) panic_with(result.error());
  return std::move(result).value();
}

}  // namespace vantorel::kernel::geometry
