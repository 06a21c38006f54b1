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

#include "base/checked.hpp"
#include "base/number_text.hpp"
#include "base/panic.hpp"

namespace vantorel::kernel::geometry {
namespace {

using Index = std::ptrdiff_t;

double inv(double x) { return x == 0.0 ? 0.0 : 1.0 / x; }

bool is_sorted(const std::vector<double>& v) {
  for (std::size_t i = 1; i < v.size(); ++i)
    if (v[i - 1] > v[i]) return false;
  return true;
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

// ------------------------------------------------------------------ KnotVec

KnotVec KnotVec::from_vec(std::vector<double> knots) {
  // Sorting needs an order among all knots, and NaN has none.
  if (std::any_of(knots.begin(), knots.end(), [](double k) { return std::isnan(k); }))
    base::panic("a knot vector cannot be sorted: a knot is NaN");
  std::stable_sort(knots.begin(), knots.end());
  return KnotVec(std::move(knots));
}

GeometryResult<KnotVec> KnotVec::try_from_vec(std::vector<double> knots) {
  if (!is_sorted(knots)) return base::Err(GeometryError::NotSortedVector());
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
  if (!is_sorted(values)) return base::Err(GeometryError::NotSortedVector());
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
double KnotVec::front() const {
  if (knots_.empty()) base::panic("an empty knot vector has no front");
  return knots_.front();
}
double KnotVec::back() const {
  if (knots_.empty()) base::panic("an empty knot vector has no back");
  return knots_.back();
}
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
  for (double& k : knots_) k = k * scale + offset;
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
  knots_ = std::move(inverted);
  return *this;
}

std::size_t KnotVec::add_knot(double x) {
  // A NaN knot has no place in the sorted vector (and a curve inserting it
  // would address the control point before the first).
  if (std::isnan(x)) base::panic("cannot insert a knot that is not a number");
  const std::optional<std::size_t> f = floor(x);
  const std::size_t index = f ? *f + 1 : 0;
  knots_.insert(knots_.begin() + static_cast<Index>(index), x);
  return index;
}

void KnotVec::push_front(double x) {
  if (!knots_.empty() && !(x <= knots_.front()))
    base::panic("a knot put in front must not exceed the first knot");
  knots_.insert(knots_.begin(), x);
}

void KnotVec::truncate(std::size_t n) {
  if (n < knots_.size()) knots_.resize(n);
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
  return {};
}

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
  Index f = -1;
  for (Index i = len - 1; i >= 0; --i) {
    if (knot[static_cast<std::size_t>(i)] <= t) {
      f = i;
      break;
    }
  }
  if (f < 0) {
    const double front = knot.front();
    for (Index i = len - 1; i >= 0; --i) {
      if (knot[static_cast<std::size_t>(i)] <= front) {
        f = i;
        break;
      }
    }
  }
  if (f == len - 1) {
    const double back = knot.back();
    const Index m = static_cast<Index>(std::count(knot.begin(), knot.end(), back));
    f = len - 1 - m;
  }

  const Index start = f < p ? 0 : f - p;
  out.start = static_cast<std::size_t>(start);
  out.reset(degree + 2);
  double* n = out.data();
  auto at = [&](Index j) -> double& { return n[j - start]; };
  auto kn = [&](Index j) { return knot[static_cast<std::size_t>(j)]; };
  at(f) = 1.0;

  for (Index o = 1; o <= p - k; ++o) {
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
  for (Index i = p - k + 1; i <= p; ++i) {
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

  const Index keep = std::min<Index>(static_cast<Index>(out.count) - start, p + 1);
  out.truncate(keep < 0 ? 0 : static_cast<std::size_t>(keep));
  return out;
}

BasisFunctions KnotVec::basis_functions(std::size_t degree, std::size_t order, double t) const {
  GeometryResult<BasisFunctions> result = try_basis_functions(degree, order, t);
  if (!result.has_value()) panic_with(result.error());
  return std::move(result).value();
}

}  // namespace vantorel::kernel::geometry
