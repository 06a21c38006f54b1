/*
 * Checks derivative records and the rules that combine them: partitions for higher-order chain
 * rules, curves composed with surfaces, dot products, rational curves and straight parameter
 * lines. The usual path is to fill the input records with exact partials or derivatives, call the
 * kernel function, and compare each order with a value worked out separately here.
 * monomial_derivative supplies those values for polynomials, so inputs and expectations rest on
 * the same small helper. Refused calls go through stop_text, which turns a KernelPanic into text
 * so that the exact message is compared. The tests share no state and can run in any order.
 */
#include "kernel/core/derivatives.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "base/panic.hpp"

namespace vantorel::kernel::core {
namespace {

// Only KernelPanic is caught; another exception type leaves the function and fails the test. A
// body that finishes normally yields a marker text, so a missing stop shows up as a mismatched
// message.
std::string stop_text(const std::function<void()>& body) {
  try {
    body();
  } catch (const base::KernelPanic& stop) {
    return stop.what();
  }
  return "<no stop>";
}

// d^n/dt^n of c·t^k at t.
double monomial_derivative(double c, int k, int n, double t) {
  // The early return matters at t = 0: the product below would reach a zero factor, but
  // std::pow(0, negative) is infinite and 0 times infinity is NaN.
  if (n > k) return 0.0;
  double f = c;
  // Multiplies in k, k − 1, … for n factors. With c = 1, k = 3, n = 2 and t = 0.7, f becomes 3·2 =
  // 6 and the result is 6·0.7 = 4.2.
  for (int i = 0; i < n; ++i) f *= k - i;
  return f * std::pow(t, k - n);
}

void expect_near(const Vector3& a, const Vector3& b, double tol) {
  for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], tol) << i;
}

TEST(Partitions, AreVisitedInDecreasingOrderWithTheirMultiplicities) {
  struct Case {
    std::size_t n, k;
    std::vector<std::vector<std::size_t>> partitions;
    std::vector<unsigned long long> multiplicities;
  };
  // Each multiplicity is n! over the factorials of the parts and of the repeat counts. For 6 =
  // 4+1+1 it is 720 / (24·2!) = 15, for 3+2+1 it is 720 / (6·2) = 60, and for 2+2+2 it is 720 /
  // (8·3!) = 15.
  const Case cases[] = {
      {6, 3, {{4, 1, 1}, {3, 2, 1}, {2, 2, 2}}, {15, 60, 15}},
      {5, 2, {{4, 1}, {3, 2}}, {5, 10}},
      {4, 1, {{4}}, {1}},
      {4, 4, {{1, 1, 1, 1}}, {1}},
  };
  for (const Case& c : cases) {
    std::vector<std::size_t> parts(c.k, 1);
    // The walk has to start from the partition with the largest first part, n − k + 1 followed by
    // ones: 6 into 3 starts at {4, 1, 1}. This needs 1 ≤ k ≤ n, as the subtraction is unsigned.
    parts[0] = c.n - c.k + 1;
    std::vector<std::vector<std::size_t>> seen;
    std::vector<unsigned long long> counts;
    // The body runs before the first advance, so the starting partition is recorded too, even when
    // it is the only one, as for 4 into 1.
    do {
      seen.push_back(parts);
      counts.push_back(static_cast<unsigned long long>(partition_multiplicity(parts)));
    } while (next_partition(parts));
    EXPECT_EQ(seen, c.partitions) << c.n << " into " << c.k;
    EXPECT_EQ(counts, c.multiplicities);
    // The last partition stays in place.
    EXPECT_EQ(parts, c.partitions.back());
  }
  // 31 ones: 31! / 31! = 1, computed without overflow.
  std::vector<std::size_t> ones(31, 1);
  EXPECT_EQ(static_cast<unsigned long long>(partition_multiplicity(ones)), 1u);
}

TEST(CompositeDerivative, LowOrdersFollowTheChainRule) {
  SurfaceDerivatives<Vector3> s(2);
  s(1, 0) = {1, 2, 3};
  s(0, 1) = {-1, 0.5, 2};
  s(2, 0) = {0.25, 1, 0};
  s(1, 1) = {3, -2, 1};
  s(0, 2) = {0, 4, -1};
  CurveDerivatives<Vector2> c(2);
  c[1] = {2, 3};
  c[2] = {-1, 5};
  expect_near(composite_derivative(s, c, 1), s(1, 0) * 2.0 + s(0, 1) * 3.0, 1e-14);
  // The second-order rule is S_u·u″ + S_v·v″ + S_uu·u′² + 2·S_uv·u′v′ + S_vv·v′². With c′ = (2, 3)
  // and c″ = (−1, 5) the factors are −1, 5, 4, 6 twice, and 9.
  const Vector3 second = s(1, 0) * -1.0 + s(0, 1) * 5.0 + s(2, 0) * 4.0 + s(1, 1) * 6.0 +
                         s(1, 1) * 6.0 + s(0, 2) * 9.0;
  expect_near(composite_derivative(s, c, 2), second, 1e-13);
  EXPECT_EQ(composite_derivative(s, c, 0), Vector3());
}

// S(u, v) = (u²v, uv², u³) along c(t) = (t², t³) is (t⁷, t⁸, t⁶): every
// order of Faà di Bruno's sum can be checked against the closed form.
TEST(CompositeDerivative, MatchesAClosedFormUpToOrderSix) {
  const double t = 0.7;
  const double u = t * t, v = t * t * t;
  const std::size_t n = 6;
  SurfaceDerivatives<Vector3> s(n);
  // ∂^i/∂u^i ∂^j/∂v^j of each component, a monomial c·u^a·v^b.
  auto partial = [&](double coef, int a, int b, std::size_t i, std::size_t j) {
    // The coefficient goes into the u factor only; passing it to both would square it.
    return monomial_derivative(coef, a, static_cast<int>(i), u) *
           monomial_derivative(1.0, b, static_cast<int>(j), v);
  };
  // Only the triangle i + j ≤ n is filled, because a surface record refuses indices whose total
  // order exceeds its maximum.
  for (std::size_t i = 0; i <= n; ++i)
    for (std::size_t j = 0; i + j <= n; ++j)
      s(i, j) = {partial(1, 2, 1, i, j), partial(1, 1, 2, i, j), partial(1, 3, 0, i, j)};
  CurveDerivatives<Vector2> c(n);
  for (std::size_t r = 0; r <= n; ++r) {
    const int ri = static_cast<int>(r);
    c[r] = {monomial_derivative(1, 2, ri, t), monomial_derivative(1, 3, ri, t)};
  }
  for (std::size_t r = 1; r <= n; ++r) {
    const int ri = static_cast<int>(r);
    const Vector3 expected(monomial_derivative(1, 7, ri, t), monomial_derivative(1, 8, ri, t),
                           monomial_derivative(1, 6, ri, t));
    const Vector3 got = composite_derivative(s, c, r);
    // The tolerance is absolute for small values and relative for large ones: the sixth derivative
    // of t⁷ at 0.7 is 5040·0.7 = 3528, which allows about 3.5e-7.
    for (std::size_t k = 0; k < 3; ++k)
      EXPECT_NEAR(got[k], expected[k], 1e-10 * std::max(1.0, std::abs(expected[k])))
          << "order " << r;
  }
}

TEST(CompositeDerivative, RefusesOrdersThatWereNotComputed) {
  SurfaceDerivatives<Vector3> s(3);
  CurveDerivatives<Vector2> c(2);
  // The surface record reaches order 3, so the curve record of order 2 alone causes the stop.
  EXPECT_EQ(stop_text([&] { (void)composite_derivative(s, c, 3); }),
            "calculating derivative with order=3, but the orders of given derivatives are less "
            "than 3.");
}

TEST(DerivativeArrays, IndexAndLengthChecks) {
  SurfaceDerivatives<Vector3> s(2);
  EXPECT_EQ(stop_text([&] { (void)s(3, 0); }), "the index must be no more than 2.");
  // Each index is within 2 on its own; their sum, 3, is what is refused.
  EXPECT_EQ(stop_text([&] { (void)s(1, 2); }), "the index must be no more than 2.");
  std::vector<Vector2> many(33);
  EXPECT_EQ(stop_text([&] { (void)CurveDerivatives<Vector2>::from_values(many); }),
            "too long iterator");
  const auto d = CurveDerivatives<Vector2>::from_values({{1, 2}, {3, 4}});
  EXPECT_EQ(d.max_order(), 1u);
  EXPECT_EQ(d.first<2>()[1], Vector2(3, 4));
  // Element-wise combinations cover the common orders only.
  const auto e = CurveDerivatives<Vector2>::from_values({{1, 1}, {1, 1}, {1, 1}});
  // e holds orders 0 to 2 and d only 0 and 1, so the result ends at order 1, where (1, 1) − (3, 4)
  // = (−2, −3).
  const auto diff = e - d;
  EXPECT_EQ(diff.max_order(), 1u);
  EXPECT_EQ(diff[1], Vector2(-2, -3));
}

TEST(DerivativeArrays, FixedArraysTakeTheFirstEntriesOfALongEnoughRecord) {
  // Asking for more entries than the record holds is the length fault; a
  // record holding more gives its first N, whatever the surplus.
  const auto d = CurveDerivatives<Vector2>::from_values({{1, 2}, {3, 4}});
  EXPECT_EQ(stop_text([&] { (void)d.first<3>(); }),
            "length of the returned array is longer than given CurveDerivatives");
  const auto e = CurveDerivatives<Vector2>::from_values({{1, 1}, {2, 2}, {3, 3}, {4, 4}});
  EXPECT_EQ(e.first<4>()[3], Vector2(4, 4));
  EXPECT_EQ(e.first<3>()[2], Vector2(3, 3));
  EXPECT_EQ(e.first<2>(), (std::array<Vector2, 2>{Vector2(1, 1), Vector2(2, 2)}));
  EXPECT_EQ(e.first<1>()[0], Vector2(1, 1));
  // Orders beyond the capacity of 32 entries are index faults as well.
  CurveDerivatives<Vector3> c(31);
  // Order 31 fills all 32 entries, so 32 is the first index outside.
  EXPECT_EQ(stop_text([&] { (void)c[32]; }),
            "index out of bounds: the len is 32 but the index is 32");
  EXPECT_EQ(stop_text([] { (void)CurveDerivatives<Vector3>(32); }),
            "index out of bounds: the len is 32 but the index is 32");
  EXPECT_EQ(stop_text([] { (void)SurfaceDerivatives<Vector3>(40); }),
            "index out of bounds: the len is 32 but the index is 40");
}

TEST(DotDerivative, LeibnizTermsSumToTheDerivativeOfTheProduct) {
  // A = (t, t², 1), B = (t³, 1, t): A·B = t⁴ + t² + t.
  const double t = 1.3;
  CurveDerivatives<Vector3> a(3), b(3);
  for (std::size_t r = 0; r <= 3; ++r) {
    const int ri = static_cast<int>(r);
    a[r] = {monomial_derivative(1, 1, ri, t), monomial_derivative(1, 2, ri, t),
            monomial_derivative(1, 0, ri, t)};
    b[r] = {monomial_derivative(1, 3, ri, t), monomial_derivative(1, 0, ri, t),
            monomial_derivative(1, 1, ri, t)};
  }
  for (std::size_t n = 0; n <= 3; ++n) {
    // Restarts at C(n, 0) = 1 for each order. The loop never changes it, yet n = 2 needs the
    // weights 1, 2, 1, so dot_derivative_term has to carry it from term to term, with i rising
    // from 0.
    std::uint64_t binomial = 1;
    double sum = 0.0;
    for (std::size_t i = 0; i <= n; ++i) sum = dot_derivative_term(a, b, n, i, binomial, sum);
    const int ni = static_cast<int>(n);
    const double expected = monomial_derivative(1, 4, ni, t) + monomial_derivative(1, 2, ni, t) +
                            monomial_derivative(1, 1, ni, t);
    EXPECT_NEAR(sum, expected, 1e-12) << n;
  }
}

TEST(RationalCurveDerivatives, RecoverTheDerivativesOfTheProjectedPoint) {
  // C(t) = (t², t³, t) with weight w(t) = 1 + t + t²: the homogeneous point
  // (C·w, w) is polynomial, and C's derivatives are known in closed form.
  const double t = 0.6;
  auto poly = [](const std::vector<double>& coef, int order, double x) {
    double s = 0.0;
    for (std::size_t k = 0; k < coef.size(); ++k)
      s += monomial_derivative(coef[k], static_cast<int>(k), order, x);
    return s;
  };
  const std::vector<double> w = {1, 1, 1};
  // Multiplying by t² shifts the coefficients of w up two places, since entry k belongs to x^k.
  const std::vector<double> xw = {0, 0, 1, 1, 1};     // t²·w
  const std::vector<double> yw = {0, 0, 0, 1, 1, 1};  // t³·w
  const std::vector<double> zw = {0, 1, 1, 1};        // t·w
  const std::size_t n = 4;
  CurveDerivatives<Vector4> h(n);
  for (std::size_t r = 0; r <= n; ++r) {
    const int ri = static_cast<int>(r);
    h[r] = {poly(xw, ri, t), poly(yw, ri, t), poly(zw, ri, t), poly(w, ri, t)};
  }
  const CurveDerivatives<Vector3> c = rational_curve_derivatives(h);
  // Fatal on purpose: the loop below indexes up to n and would run past a shorter record.
  ASSERT_EQ(c.max_order(), n);
  for (std::size_t r = 0; r <= n; ++r) {
    const int ri = static_cast<int>(r);
    expect_near(c[r],
                {monomial_derivative(1, 2, ri, t), monomial_derivative(1, 3, ri, t),
                 monomial_derivative(1, 1, ri, t)},
                1e-11);
  }
  // The plane form: (x·w, y·w, w) -> (x, y).
  CurveDerivatives<Vector3> plane(1);
  // By the quotient rule, C = (2, 4)/2 = (1, 2) and C′ = ((1, 0) − 1·(1, 2))/2 = (0, −1). Each
  // step is exact in doubles, hence the exact comparisons.
  plane[0] = {2, 4, 2};
  plane[1] = {1, 0, 1};
  const CurveDerivatives<Vector2> p = rational_curve_derivatives(plane);
  EXPECT_EQ(p[0], Vector2(1, 2));
  EXPECT_EQ(p[1], Vector2(0, -1));
}

TEST(ParameterLineDerivatives, OnAPlaneOnlyTheFirstOrderSurvives) {
  const Vector3 origin(1, 2, 3), du(1, 0, 2), dv(0, 3, -1);
  auto plane = [&](double u, double v, std::size_t i, std::size_t j) -> Vector3 {
    if (i == 0 && j == 0) return origin + du * u + dv * v;
    if (i == 1 && j == 0) return du;
    if (i == 0 && j == 1) return dv;
    return {};
  };
  const Point2 p0(0.5, 0.25), p1(1.5, -0.75);
  // At parameter 0.5 the line from p0 to p1 is at (1, −0.25) and its direction is p1 − p0 = (1,
  // −1); these are the factors of du and dv expected below.
  const CurveDerivatives<Vector3> d = parameter_line_derivatives(plane, p0, p1, 0.5, 3);
  ASSERT_EQ(d.max_order(), 3u);
  expect_near(d[0], origin + du * 1.0 + dv * -0.25, 1e-15);
  expect_near(d[1], du * 1.0 + dv * -1.0, 1e-15);
  EXPECT_EQ(d[2], Vector3());
  EXPECT_EQ(d[3], Vector3());
}

// Changing the order keeps the entries both orders hold and reads the new
// ones as zero, whether the record grows past its inline table or shrinks
// back into it; copies are independent.
TEST(DerivativeArrays, ChangingTheOrderKeepsSharedEntries) {
  SurfaceDerivatives<Vector3> s(2);
  s(1, 1) = {1, 2, 3};
  s(0, 2) = {4, 5, 6};
  s.set_max_order(9);
  EXPECT_EQ(s(1, 1), Vector3(1, 2, 3));
  EXPECT_EQ(s(0, 2), Vector3(4, 5, 6));
  // Total order 9 is the highest the enlarged record admits, so this reads an entry added by the
  // growth.
  EXPECT_EQ(s(4, 5), Vector3());
  s(4, 5) = {7, 8, 9};
  SurfaceDerivatives<Vector3> copy = s;
  copy(1, 1) = {0, 0, 1};
  EXPECT_EQ(s(1, 1), Vector3(1, 2, 3));
  EXPECT_EQ(copy(4, 5), Vector3(7, 8, 9));
  s.set_max_order(1);
  EXPECT_EQ(s(1, 0), Vector3());
  // Growing again makes (0, 2) readable; a value left over from before the shrink would show as
  // (4, 5, 6).
  s.set_max_order(2);
  EXPECT_EQ(s(0, 2), Vector3());  // order 1 does not hold it, so it reads zero again
}

}  // namespace
}  // namespace vantorel::kernel::core
