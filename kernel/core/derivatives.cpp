// Derivative arithmetic. Faà di Bruno in set-partition form: the n-th
// derivative of S(c(t)) sums over the partitions (l_1 ≥ … ≥ l_k) of n into k
// blocks; each block of size l contributes one factor c[l] and chooses the u
// (bit 0) or v (bit 1) component of it, and a choice with q v-blocks picks
// the surface derivative S(k − q, q). A partition stands for
// partition_multiplicity(l) set partitions, which is its coefficient.
#include "kernel/core/derivatives.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "base/checked.hpp"

namespace vantorel::kernel::core {

namespace derivatives_detail {

void panic_too_long_iterator() { base::panic("too long iterator"); }

// The limit is on i + j, not on each index alone: entry (2, 2) of a record of order 3 stops here
// too, with 3 in the message.
void panic_surface_index(std::size_t max_order) {
  base::panic("the index must be no more than " + std::to_string(max_order) + ".");
}

// An order past the fixed capacity is an index fault of the 32-entry array.
void panic_curve_index(std::size_t index) {
  base::checked_detail::panic_out_of_bounds(kMaxDerivativeOrders,
                                            static_cast<unsigned long long>(index));
}

void panic_array_too_long() {
  base::panic("length of the returned array is longer than given CurveDerivatives");
}

}  // namespace derivatives_detail

namespace {

// Callers pass at most 31, which 128 bits hold exactly; 0 and 1 skip the loop and give 1.
PartitionCount factorial(std::size_t n) {
  PartitionCount f = 1;
  for (std::size_t i = 2; i <= n; ++i) f *= i;
  return f;
}

// Solves the Leibniz expansion of x = w · (x / w) for its highest term, so entry i needs all lower
// entries of `out` first. The last component of H is the weight, and w0 divides every entry, so it
// must not be zero.
template <VectorType H, VectorType E>
CurveDerivatives<E> rational_derivatives(const CurveDerivatives<H>& h) {
  constexpr std::size_t kLast = H::kDim - 1;
  auto euclidean = [](const H& v) {
    E e;
    for (std::size_t c = 0; c < E::kDim; ++c) e[c] = v[c];
    return e;
  };
  const std::size_t max_order = h.max_order();
  CurveDerivatives<E> out(max_order);
  const double w0 = h[0][kLast];
  for (std::size_t i = 0; i <= max_order; ++i) {
    // The g = 0 term, whose binomial is 1. At i = 0 `out[0]` is still zero, so d vanishes and the
    // entry becomes x / w0.
    E d = h[i][kLast] * out[0];
    std::uint64_t binomial = 1;
    for (std::size_t g = 1; g < i; ++g) {
      // Multiplying before dividing keeps each step exact: i = 4 gives 4, 6, 4.
      binomial = binomial * (i - g + 1) / g;
      d += (static_cast<double>(binomial) * h[i - g][kLast]) * out[g];
    }
    out[i] = (euclidean(h[i]) - d) / w0;
  }
  return out;
}

}  // namespace

Vector3 composite_derivative(const SurfaceDerivatives<Vector3>& s,
                             const CurveDerivatives<Vector2>& c, std::size_t n) {
  if (n > s.max_order() || n > c.max_order()) {
    base::panic("calculating derivative with order=" + std::to_string(n) +
                ", but the orders of given derivatives are less than " + std::to_string(n) + ".");
  }
  Vector3 total;
  for (std::size_t k = 1; k <= n; ++k) total = composite_derivative_term(s, c, n, k, total);
  return total;
}

Vector3 composite_derivative_term(const SurfaceDerivatives<Vector3>& s,
                                  const CurveDerivatives<Vector2>& c, std::size_t n,
                                  std::size_t k, Vector3 sum) {
  // k also sizes the span over the fixed array and the shift below, so it is checked before
  // either.
  if (k == 0 || k > n || k >= kMaxDerivativeOrders) {
    base::panic("a partition of " + std::to_string(n) + " cannot have " + std::to_string(k) +
                " blocks here");
  }
  std::array<std::size_t, kMaxDerivativeOrders> storage{};
  std::span<std::size_t> parts(storage.data(), k);
  // The lexicographically greatest partition, from which next_partition reaches all the others: n
  // = 5, k = 3 starts at (3, 1, 1), then gives (2, 2, 1).
  parts[0] = n - k + 1;
  for (std::size_t j = 1; j < k; ++j) parts[j] = 1;
  do {
    Vector3 term;
    const std::uint64_t masks = std::uint64_t{1} << k;
    // For n = 2, k = 2 the four masks give S_uu·u'², S_uv·u'v' twice and S_vv·v'², so mixed
    // derivatives get their weight from repeated masks.
    for (std::uint64_t mask = 0; mask < masks; ++mask) {
      double product = 1.0;
      std::size_t q = 0;
      for (std::size_t j = 0; j < k; ++j) {
        const bool v_component = ((mask >> j) & 1u) != 0;
        product *= v_component ? c[parts[j]].y : c[parts[j]].x;
        q += v_component ? 1 : 0;
      }
      term += product * s(k - q, q);
    }
    sum += term * static_cast<double>(partition_multiplicity(parts));
  } while (next_partition(parts));
  return sum;
}

bool next_partition(std::span<std::size_t> parts) {
  const std::size_t k = parts.size();
  if (k <= 1) return false;
  // The tail is stepped first; the head drops only once the tail has no successor, which keeps the
  // order free of gaps.
  if (next_partition(parts.subspan(1))) return true;
  if (parts[0] <= 1) return false;
  std::size_t tail_sum = 0;
  for (std::size_t j = 1; j < k; ++j) tail_sum += parts[j];
  const std::size_t head = parts[0] - 1;
  const std::size_t new_tail_sum = tail_sum + 1;
  // Tested before anything is written, so a failed step leaves the parts intact. From (2, 2, 2)
  // the head would be 1 and the tail 5, more than two parts of at most 1 can hold.
  if (new_tail_sum < k - 1 || new_tail_sum > (k - 1) * head) return false;
  parts[0] = head;
  std::size_t remaining = new_tail_sum;
  std::size_t cap = head;
  for (std::size_t slot = 1; slot < k; ++slot) {
    const std::size_t after = k - 1 - slot;
    // Fills greedily but leaves at least 1 for each later slot: (4, 1, 1) gets head 3 and tail sum
    // 3, hence (3, 2, 1).
    const std::size_t value = std::min(cap, remaining - after);
    parts[slot] = value;
    remaining -= value;
    cap = value;
  }
  return true;
}

// Equal parts must be adjacent, since only neighbours are counted as a run. For (2, 2, 1): 120 / 2
// / 2 = 30, then 2! for the pair of equal blocks gives 15.
PartitionCount partition_multiplicity(std::span<const std::size_t> parts) {
  std::size_t n = 0;
  for (std::size_t part : parts) n += part;
  if (n >= kMaxDerivativeOrders) {
    base::panic("a partition of " + std::to_string(n) + " is beyond the highest order 31");
  }
  PartitionCount result = factorial(n);
  for (std::size_t part : parts) result /= factorial(part);
  std::size_t run = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    ++run;
    if (i + 1 == parts.size() || parts[i + 1] != parts[i]) {
      result /= factorial(run);
      run = 0;
    }
  }
  return result;
}

double dot_derivative_term(const CurveDerivatives<Vector3>& a, const CurveDerivatives<Vector3>& b,
                           std::size_t n, std::size_t index, std::uint64_t& binomial, double sum) {
  if (index > n) base::panic("the index of a Leibniz term must not exceed its order");
  sum += static_cast<double>(binomial) * dot(a[index], b[n - index]);
  // The division is exact because the product comes first. For n = 3 the values run 1, 3, 3, 1 and
  // end at 0, so the terms must be taken in index order.
  binomial = binomial * (n - index) / (index + 1);
  return sum;
}

CurveDerivatives<Vector3> rational_curve_derivatives(const CurveDerivatives<Vector4>& homogeneous) {
  return rational_derivatives<Vector4, Vector3>(homogeneous);
}

CurveDerivatives<Vector2> rational_curve_derivatives(const CurveDerivatives<Vector3>& homogeneous) {
  return rational_derivatives<Vector3, Vector2>(homogeneous);
}

}  // namespace vantorel::kernel::core
