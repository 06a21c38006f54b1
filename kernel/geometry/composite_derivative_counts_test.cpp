/*
 * Compares the counted sum with the enumerated one on random tables, then checks which of them
 * surface_curve_derivative picks at a given order and how an excessive order stops. The tables
 * need not come from a real surface or curve: both forms are the same polynomial in the entries,
 * so arbitrary numbers exercise it.
 */
#include "kernel/geometry/composite_derivative_counts.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kernel/geometry/testing/test_support.hpp"

namespace vantorel::kernel::geometry {
namespace {

using core::CurveDerivatives;
using core::SurfaceDerivatives;
using core::Vector2;
using core::Vector3;

struct Tables {
  SurfaceDerivatives<Vector3> s;
  CurveDerivatives<Vector2> c;
};

Tables random_tables(std::size_t order, testing::Lcg& random) {
  Tables t{SurfaceDerivatives<Vector3>(order), CurveDerivatives<Vector2>(order)};
  for (std::size_t i = 0; i <= order; ++i) {
    t.c[i] = Vector2(random.uniform(-1, 1), random.uniform(-1, 1));
    // Only partial derivatives of total order up to `order` are filled, hence the bound on i + j.
    for (std::size_t j = 0; i + j <= order; ++j)
      t.s(i, j) = Vector3(random.uniform(-1, 1), random.uniform(-1, 1), random.uniform(-1, 1));
  }
  return t;
}

// With no negative entries nothing cancels in the sum, so its size reflects how large the
// individual terms are. The signed result may be far smaller than its terms and would make a poor
// scale for rounding.
Tables absolute(const Tables& t) {
  Tables a = t;
  const std::size_t order = t.c.max_order();
  for (std::size_t i = 0; i <= order; ++i) {
    a.c[i] = Vector2(std::abs(t.c[i].x), std::abs(t.c[i].y));
    for (std::size_t j = 0; i + j <= order; ++j)
      a.s(i, j) = Vector3(std::abs(t.s(i, j).x), std::abs(t.s(i, j).y), std::abs(t.s(i, j).z));
  }
  return a;
}

TEST(CompositeDerivativeByCounts, AgreesWithTheEnumeratedChoices) {
  testing::Lcg random(11);
  for (std::size_t n = 1; n <= 14; ++n) {
    // The tables reach one order beyond n, so the derivative is also taken from tables longer than
    // it needs.
    const Tables t = random_tables(n + 1, random);
    const Vector3 counted = composite_derivative_by_counts(t.s, t.c, n);
    const Vector3 enumerated = core::composite_derivative(t.s, t.c, n);
    // Rounding is relative to the sum of the terms' magnitudes.
    const Tables a = absolute(t);
    const double scale = core::magnitude(composite_derivative_by_counts(a.s, a.c, n));
    EXPECT_LE(core::magnitude(counted - enumerated), 1e-13 * scale) << "order " << n;
  }
}

TEST(CompositeDerivativeByCounts, LowOrdersKeepTheEnumerationExactly) {
  testing::Lcg random(5);
  const Tables t = random_tables(20, random);
  for (std::size_t n = 1; n <= kEnumeratedCompositeOrder; ++n)
    EXPECT_EQ(surface_curve_derivative(t.s, t.c, n), core::composite_derivative(t.s, t.c, n)) << n;
  // Order 20 lies above the limit of 16, so the call must go to the counted form and equal it
  // exactly.
  EXPECT_EQ(surface_curve_derivative(t.s, t.c, 20), composite_derivative_by_counts(t.s, t.c, 20));
}

TEST(CompositeDerivativeByCounts, OrdersBeyondEitherTableStop) {
  const SurfaceDerivatives<Vector3> s(5);
  const CurveDerivatives<Vector2> c(3);
  // Order 4 is within the surface table (5) but beyond the curve table (3); exceeding one of them
  // is enough to stop.
  EXPECT_EQ(testing::stop_text([&] { (void)composite_derivative_by_counts(s, c, 4); }),
            "calculating derivative with order=4, but the orders of given derivatives are less "
            "than 4.");
}

}  // namespace
}  // namespace vantorel::kernel::geometry
