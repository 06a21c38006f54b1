#include "kernel/geometry/knot_vec.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kernel/geometry/testing/test_support.hpp"

namespace vantorel::kernel::geometry {
namespace {

using testing::Lcg;
using testing::stop_text;

std::vector<double> window(const BasisFunctions& b) {
  return {b.values().begin(), b.values().end()};
}

// The bit patterns, so that NaN windows compare equal to themselves.
std::vector<std::uint64_t> bits(std::span<const double> values) {
  std::vector<std::uint64_t> out;
  for (const double x : values) out.push_back(std::bit_cast<std::uint64_t>(x));
  return out;
}

struct BasisCase {
  std::vector<double> knots;
  std::size_t degree;
  std::size_t order;
  double t;
  std::size_t start;
  std::vector<double> values;
};

TEST(KnotVec, BasisWindowsOfTheClampedQuadratic) {
  const std::vector<double> q = {0, 0, 0, 1, 1, 1};
  const BasisCase cases[] = {
      {q, 2, 0, 0.5, 0, {0.25, 0.5, 0.25}},
      // At the back the last non-empty span is used: continuous from the left.
      {q, 2, 0, 1.0, 0, {0, 0, 1}},
      {q, 2, 0, 0.0, 0, {1, 0, 0}},
      // Beyond the back the last piece is extended, not clamped.
      {q, 2, 0, 1.5, 0, {0.25, -1.5, 2.25}},
      {q, 2, 1, 0.5, 0, {-1, 0, 1}},
      // Orders above the degree vanish.
      {q, 2, 3, 0.5, 0, {}},
      // An interior knot belongs to the span it begins.
      {{0, 0, 0, 0.5, 1, 1, 1}, 2, 0, 0.5, 1, {0.5, 0.5, 0}},
  };
  for (const BasisCase& c : cases) {
    const BasisFunctions b = KnotVec::from_vec(c.knots).basis_functions(c.degree, c.order, c.t);
    EXPECT_EQ(b.start, c.start) << c.t;
    EXPECT_EQ(b.count, c.knots.size() - c.degree - 1);
    ASSERT_EQ(b.size(), c.values.size()) << c.t;
    for (std::size_t i = 0; i < c.values.size(); ++i) EXPECT_NEAR(b.values()[i], c.values[i], 1e-15);
  }
}

TEST(KnotVec, BasisErrors) {
  EXPECT_EQ(KnotVec::from_vec({2, 2}).try_basis_functions(0, 0, 2).error(),
            GeometryError::ZeroRange());
  EXPECT_EQ(KnotVec::from_vec({0, 1}).try_basis_functions(2, 0, 0.5).error(),
            GeometryError::TooLargeDegree(2, 2));
  EXPECT_EQ(stop_text([] { (void)KnotVec::from_vec({0, 1}).basis_functions(2, 0, 0.5); }),
            to_string(GeometryError::TooLargeDegree(2, 2)));
}

// Random knot vectors (clamped and unclamped), sampled inside the range on
// which the functions of the degree sum to one.
struct RandomKnots {
  KnotVec knots;
  std::size_t degree;
  double lo, hi;
};

std::vector<RandomKnots> random_knot_vectors() {
  Lcg rng(7);
  std::vector<RandomKnots> out;
  for (std::size_t degree : {1u, 2u, 3u, 5u}) {
    for (bool clamped : {true, false}) {
      std::vector<double> k;
      const std::size_t interior = 4;
      for (std::size_t i = 0; i < interior; ++i) k.push_back(rng.uniform(0.1, 0.9));
      // A repeated interior knot exercises the zero-width spans.
      k.push_back(k[1]);
      if (clamped) {
        k.insert(k.end(), degree + 1, 0.0);
        k.insert(k.end(), degree + 1, 1.0);
      } else {
        for (std::size_t i = 0; i <= degree; ++i) {
          k.push_back(-0.1 * static_cast<double>(i + 1));
          k.push_back(1.0 + 0.1 * static_cast<double>(i + 1));
        }
      }
      KnotVec knots = KnotVec::from_vec(k);
      const std::size_t n = knots.len() - degree - 1;
      out.push_back({knots, degree, knots[degree], knots[n]});
    }
  }
  return out;
}

TEST(KnotVec, BasisIsAPartitionOfUnityAndItsDerivativesSumToZero) {
  for (const RandomKnots& r : random_knot_vectors()) {
    // The domain's upper end, where an unclamped vector's next span lies
    // outside it, takes the domain's last span (continuous from the left):
    // there too the functions sum to one and their derivatives to zero.
    for (int s = 0; s <= 40; ++s) {
      const double t = r.lo + (r.hi - r.lo) * s / 40.0;
      double sum = 0.0, der_sum = 0.0, second_sum = 0.0;
      const BasisFunctions values = r.knots.basis_functions(r.degree, 0, t);
      const BasisFunctions ders = r.knots.basis_functions(r.degree, 1, t);
      const BasisFunctions seconds = r.knots.basis_functions(r.degree, 2, t);
      for (double v : values.values()) sum += v;
      for (double v : ders.values()) der_sum += v;
      for (double v : seconds.values()) second_sum += v;
      EXPECT_NEAR(sum, 1.0, 1e-12) << "degree " << r.degree << " t " << t;
      EXPECT_NEAR(der_sum, 0.0, 1e-8) << "degree " << r.degree << " t " << t;
      EXPECT_NEAR(second_sum, 0.0, 1e-5) << "degree " << r.degree << " t " << t;
    }
  }
}

TEST(KnotVec, BasisDerivativesMatchCentralDifferences) {
  const double h = 1e-6;
  for (const RandomKnots& r : random_knot_vectors()) {
    for (int s = 1; s < 20; ++s) {
      const double t = r.lo + (r.hi - r.lo) * (s + 0.37) / 20.0;
      for (std::size_t order = 1; order <= std::min<std::size_t>(r.degree, 2); ++order) {
        // Skip samples whose difference stencil crosses a knot (a kink there).
        bool crosses = false;
        for (double k : r.knots)
          if (std::abs(k - t) < 2 * h) crosses = true;
        if (crosses) continue;
        const std::vector<double> d = r.knots.basis_functions(r.degree, order, t).into_dense();
        const std::vector<double> plus =
            r.knots.basis_functions(r.degree, order - 1, t + h).into_dense();
        const std::vector<double> minus =
            r.knots.basis_functions(r.degree, order - 1, t - h).into_dense();
        double scale = 1.0;
        for (double v : d) scale = std::max(scale, std::abs(v));
        for (std::size_t i = 0; i < d.size(); ++i)
          EXPECT_NEAR(d[i], (plus[i] - minus[i]) / (2 * h), 1e-4 * scale)
              << "degree " << r.degree << " order " << order << " i " << i;
      }
    }
  }
}

TEST(KnotVec, HighDegreesStayExactAndBeyondInlineCapacity) {
  for (std::size_t degree : {30u, 31u, 40u}) {
    const KnotVec knots = KnotVec::bezier_knots(degree);
    const BasisFunctions b = knots.basis_functions(degree, 0, 0.3);
    ASSERT_EQ(b.size(), degree + 1);
    double sum = 0.0;
    for (double v : b.values()) sum += v;
    EXPECT_NEAR(sum, 1.0, 1e-12);
    // Bernstein polynomial C(d, d)·t^d.
    EXPECT_NEAR(b.values()[degree], std::pow(0.3, static_cast<double>(degree)), 1e-25);
    // Copies keep their values on both storage paths.
    const BasisFunctions copy = b;
    EXPECT_EQ(window(copy), window(b));
  }
}

// Evaluation is the innermost loop of every B-spline: up to degree 30 the
// window lives inside the record itself (no heap), beyond that on the heap.
TEST(KnotVec, BasisWindowStaysInsideTheRecordUpToDegree30) {
  for (std::size_t degree = 0; degree <= 31; ++degree) {
    const BasisFunctions b = KnotVec::bezier_knots(degree).basis_functions(degree, 1, 0.3);
    const auto first = reinterpret_cast<std::uintptr_t>(&b);
    const auto data = reinterpret_cast<std::uintptr_t>(b.values().data());
    const bool inside = data >= first && data < first + sizeof(BasisFunctions);
    EXPECT_EQ(inside, degree <= 30) << "degree " << degree;
  }
}

// Every row of the table is, bit for bit, the single-order window: the
// table only saves the repeated span search and recursion.
TEST(KnotVec, DerivativeTableRowsEqualTheSingleOrderWindows) {
  const std::vector<double> vectors[] = {
      {0, 0, 0, 0, 0.25, 0.5, 0.5, 0.75, 1, 1, 1, 1},
      {0, 0, 0.3, 0.3, 0.3, 1, 1},
      {-2, -1, 0, 1e-7, 2e-7, 1, 2, 3, 4},
      // The single spans of extrusion sides and caps: degree 1 along, 2 round.
      {0, 0, 1, 1},
      {0, 0, 0, 1, 1, 1},
      {0, 0, 0, 0.5, 0.5, 1, 1, 1},
      {-3, -3, -3, -3, 2, 2, 2, 2},
      {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22},
  };
  Lcg rng(5);
  // One table answers every request after the last, over whatever that one
  // left in it, and must answer as a fresh one.
  BasisDerivatives used;
  for (const std::vector<double>& values : vectors) {
    const KnotVec knots = KnotVec::from_vec(values);
    const double lo = values.front() - 0.5, hi = values.back() + 0.5;
    std::vector<double> ts = values;  // at every knot, and between
    for (int i = 0; i < 20; ++i) ts.push_back(rng.uniform(lo, hi));
    ts.push_back(NAN);
    for (std::size_t degree = 0; degree + 1 < values.size() && degree <= 20; ++degree) {
      // Tables below the degree keep fewer stages of the value levels.
      for (const std::size_t max_order :
           {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3}, degree + 2})
      for (const double t : ts) {
        BasisDerivatives table;
        ASSERT_TRUE(knots.try_basis_derivatives(degree, max_order, t, table).has_value());
        ASSERT_TRUE(knots.try_basis_derivatives(degree, max_order, t, used).has_value());
        for (std::size_t order = 0; order <= max_order; ++order)
          EXPECT_EQ(bits(used.values(order)), bits(table.values(order)))
              << "degree " << degree << " order " << order << " t " << t;
        for (std::size_t order = 0; order <= max_order; ++order) {
          const BasisFunctions single = knots.basis_functions(degree, order, t);
          EXPECT_EQ(table.count, single.count);
          const std::span<const double> row = table.values(order);
          if (order > degree) {
            EXPECT_TRUE(single.empty());
            for (const double x : row) EXPECT_EQ(x, 0.0);
            continue;
          }
          EXPECT_EQ(table.start, single.start) << degree << " " << order << " " << t;
          EXPECT_EQ(bits(row), bits(single.values()))
              << "degree " << degree << " order " << order << " t " << t;
        }
      }
    }
  }
}

// The point window is the order-0 window bit for bit, at knots, between
// them, beyond both ends and at NaN; it only leaves out the bookkeeping.
TEST(KnotVec, PointBasisEqualsTheOrderZeroWindow) {
  const std::vector<double> vectors[] = {
      {0, 0, 0, 0, 0.25, 0.5, 0.5, 0.75, 1, 1, 1, 1},
      {0, 0, 0.3, 0.3, 0.3, 1, 1},
      {-2, -1, 0, 1e-7, 2e-7, 1, 2, 3, 4},
      {0, 0, 1, 1},
      {0, 0, 0, 1, 1, 1},
      {0, 0, 0, 0.5, 0.5, 1, 1, 1},
      {-3, -3, -3, -3, 2, 2, 2, 2},
      {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
       23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33},
  };
  Lcg rng(17);
  for (const std::vector<double>& values : vectors) {
    const KnotVec knots = KnotVec::from_vec(values);
    std::vector<double> ts = values;
    for (int i = 0; i < 40; ++i) ts.push_back(rng.uniform(values.front() - 0.5, values.back() + 0.5));
    ts.push_back(NAN);
    for (std::size_t degree = 0; degree + 1 < values.size() && degree <= PointBasis::kMaxDegree;
         ++degree)
      for (const double t : ts) {
        PointBasis point;
        ASSERT_TRUE(knots.try_point_basis(degree, t, point).has_value());
        const BasisFunctions single = knots.basis_functions(degree, 0, t);
        EXPECT_EQ(point.start, single.start) << degree << " " << t;
        EXPECT_EQ(point.count, single.count);
        EXPECT_EQ(bits(point.values()), bits(single.values())) << "degree " << degree << " t " << t;
      }
  }
  PointBasis point;
  EXPECT_EQ(KnotVec::from_vec({2, 2}).try_point_basis(1, 2, point).error(), GeometryError::ZeroRange());
  EXPECT_TRUE(point.values().empty());
  EXPECT_EQ(KnotVec::from_vec({0, 1}).try_point_basis(2, 0.5, point).error(),
            GeometryError::TooLargeDegree(2, 2));
  const KnotVec high = KnotVec::bezier_knots(PointBasis::kMaxDegree + 1);
  EXPECT_NE(stop_text([&] { (void)high.try_point_basis(PointBasis::kMaxDegree + 1, 0.5, point); }),
            "<no stop>");
}

// The written-out bases of degrees 1 and 2 are the point basis and the
// order-1 and order-2 tables bit for bit wherever they answer, and they answer
// everywhere on vectors clamped at their degree with few distinct knots
// (the span table's vectors): at knots, next to them, beyond both ends, at
// infinities and NaN. Elsewhere (windows that leave the vector, vectors with
// many distinct knots) they decline.
TEST(KnotVec, LowBasesEqualThePointBasisAndTheDerivativeTables) {
  enum class Answers { kEverywhere, kInside, kNever };
  struct Case {
    std::vector<double> knots;
    std::size_t degree;
    Answers answers;
  };
  std::vector<double> many = {0, 0, 0};
  for (int i = 1; i <= 12; ++i) many.push_back(i);
  many.insert(many.end(), {13, 13, 13});
  const Case cases[] = {
      {{0, 0, 1, 1}, 1, Answers::kEverywhere},
      {{-3, -3, 0.5, 0.5, 2, 7, 7}, 1, Answers::kEverywhere},
      {{0, 0, 0, 1, 1, 1}, 2, Answers::kEverywhere},
      // A full circle's double interior knots.
      {{0, 0, 0, 0.25, 0.25, 0.5, 0.5, 0.75, 0.75, 1, 1, 1}, 2, Answers::kEverywhere},
      {{0, 0, 0, 0.3, 0.3, 0.3, 1, 1, 1}, 2, Answers::kEverywhere},
      {{-2, -2, -2, 1e-7, 2e-7, 1, 4, 4, 4}, 2, Answers::kEverywhere},
      // Unclamped: the end spans' windows leave the vector.
      {{0, 1, 2, 3, 4, 5}, 1, Answers::kInside},
      {{0, 1, 2, 3, 4, 5, 6, 7}, 2, Answers::kInside},
      {{0, 0, 1, 2, 3, 3}, 2, Answers::kInside},
      // More distinct knots than the span table holds.
      {many, 1, Answers::kNever},
      {many, 2, Answers::kNever},
  };
  const auto low_basis = [](const KnotVec& knots, std::size_t degree, double t,
                            std::vector<double>& values, std::size_t& start) {
    const auto run = [&]<std::size_t P>() {
      double window[P + 1];
      if (!knots.try_low_point_basis<P>(t, window, start)) return false;
      values.assign(window, window + P + 1);
      return true;
    };
    return degree == 1 ? run.template operator()<1>() : run.template operator()<2>();
  };
  const auto low_first = [](const KnotVec& knots, std::size_t degree, double t,
                            std::vector<double>& values, std::vector<double>& firsts,
                            std::size_t& start) {
    const auto run = [&]<std::size_t P>() {
      double window[P + 1], derivatives[P + 1];
      if (!knots.try_low_first_basis<P>(t, window, derivatives, start)) return false;
      values.assign(window, window + P + 1);
      firsts.assign(derivatives, derivatives + P + 1);
      return true;
    };
    return degree == 1 ? run.template operator()<1>() : run.template operator()<2>();
  };
  const auto low_second = [](const KnotVec& knots, std::size_t degree, double t,
                             std::vector<double> (&rows)[3], std::size_t& start) {
    const auto run = [&]<std::size_t P>() {
      double window[P + 1], firsts[P + 1], seconds[P + 1];
      if (!knots.try_low_second_basis<P>(t, window, firsts, seconds, start)) return false;
      rows[0].assign(window, window + P + 1);
      rows[1].assign(firsts, firsts + P + 1);
      rows[2].assign(seconds, seconds + P + 1);
      return true;
    };
    return degree == 1 ? run.template operator()<1>() : run.template operator()<2>();
  };
  Lcg rng(41);
  for (const Case& c : cases) {
    const KnotVec knots = KnotVec::from_vec(c.knots);
    std::vector<double> ts = c.knots;
    for (const double k : c.knots) {
      ts.push_back(std::nextafter(k, -INFINITY));
      ts.push_back(std::nextafter(k, INFINITY));
    }
    for (int i = 0; i < 30; ++i) ts.push_back(rng.uniform(c.knots.front() - 1, c.knots.back() + 1));
    ts.insert(ts.end(), {-INFINITY, INFINITY, NAN, -0.0, 1e300, -1e300});
    std::size_t answered = 0;
    for (const double t : ts) {
      PointBasis point;
      ASSERT_TRUE(knots.try_point_basis(c.degree, t, point).has_value());
      std::vector<double> values;
      std::size_t start = 99;
      const bool low = low_basis(knots, c.degree, t, values, start);
      if (c.answers == Answers::kEverywhere) {
        EXPECT_TRUE(low) << c.knots.size() << " knots, t " << t;
      }
      if (!low) {
        EXPECT_EQ(start, 99u) << "written although declined";
        continue;
      }
      ++answered;
      EXPECT_EQ(start, point.start) << c.knots.size() << " knots, t " << t;
      EXPECT_EQ(bits(values), bits(point.values()))
          << c.knots.size() << " knots, degree " << c.degree << ", t " << t;
    }
    // The order-1 rows answer exactly where the point basis does.
    std::size_t answered_first = 0;
    for (const double t : ts) {
      BasisDerivatives table;
      ASSERT_TRUE(knots.try_basis_derivatives(c.degree, 1, t, table).has_value());
      std::vector<double> values, firsts;
      std::size_t start = 99, point_start = 99;
      const bool low = low_first(knots, c.degree, t, values, firsts, start);
      std::vector<double> point_values;
      EXPECT_EQ(low, low_basis(knots, c.degree, t, point_values, point_start)) << t;
      if (!low) {
        EXPECT_EQ(start, 99u) << "written although declined";
        continue;
      }
      ++answered_first;
      EXPECT_EQ(start, table.start) << c.knots.size() << " knots, t " << t;
      EXPECT_EQ(bits(values), bits(table.values(0)))
          << c.knots.size() << " knots, degree " << c.degree << ", t " << t;
      EXPECT_EQ(bits(firsts), bits(table.values(1)))
          << c.knots.size() << " knots, degree " << c.degree << ", t " << t;
    }
    EXPECT_EQ(answered_first, answered);
    // So do the order-2 rows, each the order-2 table's.
    std::size_t answered_second = 0;
    for (const double t : ts) {
      BasisDerivatives table;
      ASSERT_TRUE(knots.try_basis_derivatives(c.degree, 2, t, table).has_value());
      std::vector<double> rows[3], point_values;
      std::size_t start = 99, point_start = 99;
      const bool low = low_second(knots, c.degree, t, rows, start);
      EXPECT_EQ(low, low_basis(knots, c.degree, t, point_values, point_start)) << t;
      if (!low) {
        EXPECT_EQ(start, 99u) << "written although declined";
        continue;
      }
      ++answered_second;
      EXPECT_EQ(start, table.start) << c.knots.size() << " knots, t " << t;
      for (std::size_t k = 0; k < 3; ++k)
        EXPECT_EQ(bits(rows[k]), bits(table.values(k)))
            << c.knots.size() << " knots, degree " << c.degree << ", row " << k << ", t " << t;
    }
    EXPECT_EQ(answered_second, answered);
    if (c.answers == Answers::kNever) EXPECT_EQ(answered, 0u) << c.knots.size() << " knots";
    else EXPECT_GT(answered, 0u) << c.knots.size() << " knots";
  }
}

// The span of every evaluation is the one the definition names: the last
// knot <= t; below the front (and at NaN) the last of the front's run; at
// or beyond the back the knot before the back's run. The degree-0 window
// starts at the span, so its start shows it. Vectors with few and with many
// distinct values, runs at the ends and inside, and ties at every knot.
TEST(KnotVec, SpansAreTheOnesTheDefinitionNames) {
  const auto defined_span = [](const std::vector<double>& k, double t) {
    const std::size_t len = k.size();
    if (!(t >= k.front())) t = k.front();
    std::size_t f = 0;
    for (std::size_t i = 0; i < len; ++i)
      if (k[i] <= t) f = i;
    if (f == len - 1)
      while (k[f] == k.back()) --f;
    return f;
  };
  std::vector<std::vector<double>> vectors = {
      {0, 1},
      {0, 0, 1, 1},
      {-3, -3, -3, -3, 2, 2, 2, 2},
      {0, 0, 0, 0.25, 0.25, 0.5, 0.5, 0.75, 0.75, 1, 1, 1},
      {0, 0.3, 0.3, 0.3, 0.7, 1},
      {-2, -1, 0, 1e-7, 2e-7, 1, 2, 3, 4},
  };
  // Seven, eight and nine distinct values between the ends, with runs.
  for (const std::size_t inner : {7u, 8u, 9u, 30u}) {
    std::vector<double> v = {0, 0, 0};
    for (std::size_t i = 1; i <= inner; ++i) {
      v.push_back(static_cast<double>(i));
      if (i % 3 == 0) v.push_back(static_cast<double>(i));
    }
    v.insert(v.end(), 3, static_cast<double>(inner + 1));
    vectors.push_back(v);
  }
  Lcg rng(29);
  for (const std::vector<double>& values : vectors) {
    KnotVec knots = KnotVec::from_vec(values);
    std::vector<double> ts = values;
    for (const double k : values) {
      ts.push_back(std::nextafter(k, -INFINITY));
      ts.push_back(std::nextafter(k, INFINITY));
    }
    for (int i = 0; i < 30; ++i) ts.push_back(rng.uniform(values.front() - 1, values.back() + 1));
    ts.insert(ts.end(), {-INFINITY, INFINITY, NAN, -0.0});
    const KnotVec copy = knots;
    for (const double t : ts) {
      const std::size_t span = defined_span(values, t);
      for (const KnotVec* k : {static_cast<const KnotVec*>(&knots), &copy}) {
        PointBasis point;
        ASSERT_TRUE(k->try_point_basis(0, t, point).has_value());
        EXPECT_EQ(point.start, span) << values.size() << " knots, t " << t;
        BasisDerivatives table;
        ASSERT_TRUE(k->try_basis_derivatives(0, 1, t, table).has_value());
        EXPECT_EQ(table.start, span) << values.size() << " knots, t " << t;
        EXPECT_EQ(k->basis_functions(0, 0, t).start, span) << values.size() << " knots, t " << t;
      }
    }
    // A vector that gains distinct values (past what a short search keeps)
    // or loses them searches its new knots.
    std::vector<double> grown = values;
    for (int i = 0; i < 12; ++i) {
      const double x = rng.uniform(values.front(), values.back());
      (void)knots.add_knot(x);
      grown.insert(std::upper_bound(grown.begin(), grown.end(), x), x);
      for (const double t : ts) {
        PointBasis point;
        ASSERT_TRUE(knots.try_point_basis(0, t, point).has_value());
        ASSERT_EQ(point.start, defined_span(grown, t)) << grown.size() << " knots, t " << t;
      }
    }
    knots.truncate(grown.size() - 4);
    grown.resize(grown.size() - 4);
    if (grown.front() < grown.back())
      for (const double t : ts) {
        PointBasis point;
        ASSERT_TRUE(knots.try_point_basis(0, t, point).has_value());
        ASSERT_EQ(point.start, defined_span(grown, t)) << grown.size() << " knots, t " << t;
      }
  }
}

// A vector that has answered before (along one span, then far away), that
// got knots inserted since, or that threads share, answers every window as
// a fresh vector of the same knots does.
TEST(KnotVec, AUsedVectorAnswersAsAFreshOne) {
  const std::vector<double> values = {0, 0, 0, 0.2, 0.45, 0.45, 0.7, 1, 1, 1};
  Lcg rng(3);
  std::vector<double> ts = values;
  for (int i = 0; i < 200; ++i) ts.push_back(rng.uniform(-0.5, 1.5));
  // Runs along one span, then jumps.
  for (int i = 0; i < 20; ++i) ts.push_back(0.21 + 0.01 * i);
  ts.push_back(NAN);
  const auto fresh_window = [](const std::vector<double>& knots, double t) {
    return KnotVec::from_vec(knots).basis_functions(2, 0, t);
  };
  KnotVec warm = KnotVec::from_vec(values);
  for (const double t : ts) {
    const BasisFunctions a = warm.basis_functions(2, 0, t);
    const BasisFunctions b = fresh_window(values, t);
    EXPECT_EQ(a.start, b.start) << t;
    EXPECT_EQ(bits(a.values()), bits(b.values())) << t;
  }
  // Knots inserted after it answered.
  (void)warm.basis_functions(2, 0, 0.9);
  std::vector<double> inserted = values;
  for (const double x : {0.8, 0.85, 0.3}) {
    warm.add_knot(x);
    inserted.insert(std::upper_bound(inserted.begin(), inserted.end(), x), x);
    for (const double t : {0.9, 0.82, 0.31, 0.1}) {
      const BasisFunctions a = warm.basis_functions(2, 0, t);
      const BasisFunctions b = fresh_window(inserted, t);
      EXPECT_EQ(a.start, b.start) << x << " " << t;
      EXPECT_EQ(bits(a.values()), bits(b.values())) << x << " " << t;
    }
  }
  // Threads sharing one vector.
  const KnotVec shared = KnotVec::from_vec(values);
  std::vector<std::thread> threads;
  std::vector<int> mismatches(4, 0);
  for (int k = 0; k < 4; ++k)
    threads.emplace_back([&, k] {
      Lcg local(static_cast<unsigned long long>(k) + 11);
      for (int i = 0; i < 2000; ++i) {
        const double t = local.uniform(-0.2, 1.2);
        PointBasis point;
        (void)shared.try_point_basis(2, t, point);
        const BasisFunctions b = fresh_window(values, t);
        if (point.start != b.start || bits(point.values()) != bits(b.values())) ++mismatches[k];
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

// Every operation that changes the knots leaves a vector whose windows and
// tables are, bit for bit, those of a vector built afresh from its knots:
// the reciprocals of the knot differences the evaluation keeps follow the
// knots through every change, copy and assignment.
TEST(KnotVec, ChangedVectorsAnswerAsFreshOnes) {
  const std::vector<double> values = {0, 0, 0, 0.2, 0.45, 0.45, 0.7, 1, 1, 1};
  const KnotVec clamped = KnotVec::from_vec(values);
  const std::pair<const char*, std::function<void(KnotVec&)>> changes[] = {
      {"scale and shift", [](KnotVec& k) { k.scale_and_shift(3.0, -1.0); }},
      {"normalize", [](KnotVec& k) { k.scale_and_shift(2.0, 0.5).normalize(); }},
      {"invert", [](KnotVec& k) { k.invert(); }},
      {"add knot", [](KnotVec& k) { (void)k.add_knot(0.3); }},
      {"push front", [](KnotVec& k) { k.push_front(-0.5); }},
      {"truncate", [](KnotVec& k) { k.truncate(8); }},
      {"append",
       [](KnotVec& k) {
         ASSERT_TRUE(k.try_append(KnotVec::from_vec({1, 1, 1, 1.5, 2, 2, 2}), 2).has_value());
       }},
      {"assign", [&](KnotVec& k) { k = KnotVec::from_vec({0, 0, 0, 0.1, 0.6, 2, 2, 2}); }},
  };
  Lcg rng(41);
  for (const auto& [name, change] : changes) {
    KnotVec changed = clamped;
    (void)changed.basis_functions(2, 0, 0.5);
    change(changed);
    const KnotVec copy = changed;
    const KnotVec fresh = KnotVec::from_vec(changed.as_slice());
    std::vector<double> ts = fresh.as_slice();
    for (int i = 0; i < 30; ++i) ts.push_back(rng.uniform(fresh.front() - 0.3, fresh.back() + 0.3));
    for (std::size_t degree = 1; degree <= 3; ++degree)
      for (const double t : ts)
        for (const KnotVec* k : {static_cast<const KnotVec*>(&changed), &copy}) {
          PointBasis point, expected_point;
          ASSERT_TRUE(k->try_point_basis(degree, t, point).has_value());
          ASSERT_TRUE(fresh.try_point_basis(degree, t, expected_point).has_value());
          EXPECT_EQ(point.start, expected_point.start) << name << " " << degree << " " << t;
          EXPECT_EQ(bits(point.values()), bits(expected_point.values()))
              << name << " degree " << degree << " t " << t;
          BasisDerivatives table, expected_table;
          ASSERT_TRUE(k->try_basis_derivatives(degree, 2, t, table).has_value());
          ASSERT_TRUE(fresh.try_basis_derivatives(degree, 2, t, expected_table).has_value());
          for (std::size_t order = 0; order <= 2; ++order)
            EXPECT_EQ(bits(table.values(order)), bits(expected_table.values(order)))
                << name << " degree " << degree << " order " << order << " t " << t;
        }
  }
  // A vector whose knots were moved out answers as an empty one.
  KnotVec moved = clamped;
  (void)std::move(moved).as_slice();
  PointBasis point;
  EXPECT_FALSE(moved.try_point_basis(2, 0.5, point).has_value());
}

TEST(KnotVec, DerivativeTableErrorsAndLimits) {
  BasisDerivatives table;
  EXPECT_EQ(KnotVec::from_vec({2, 2}).try_basis_derivatives(1, 1, 2, table).error(),
            GeometryError::ZeroRange());
  EXPECT_EQ(KnotVec::from_vec({0, 1}).try_basis_derivatives(2, 1, 0.5, table).error(),
            GeometryError::TooLargeDegree(2, 2));
  EXPECT_NE(stop_text([&] { (void)table.values(0); }), "<no stop>");
  const KnotVec knots = KnotVec::uniform_knot(3, 4);
  ASSERT_TRUE(knots.try_basis_derivatives(3, 1, 0.3, table).has_value());
  EXPECT_NE(stop_text([&] { (void)table.values(2); }), "<no stop>");
  EXPECT_NE(stop_text([&] { (void)knots.try_basis_derivatives(3, kMaxBasisOrders, 0.3, table); }),
            "<no stop>");
}

TEST(KnotVec, ConstructorsAndWholeVectorOperations) {
  EXPECT_EQ(KnotVec::from_vec({1, 0, 0.5}).as_slice(), (std::vector<double>{0, 0.5, 1}));
  EXPECT_EQ(KnotVec::try_from_vec({0, 1, 0.5}).error(), GeometryError::NotSortedVector());
  EXPECT_EQ(KnotVec::bezier_knots(2).as_slice(), (std::vector<double>{0, 0, 0, 1, 1, 1}));
  EXPECT_EQ(KnotVec::uniform_knot(2, 4).as_slice(),
            (std::vector<double>{0, 0, 0, 0.25, 0.5, 0.75, 1, 1, 1}));
  EXPECT_EQ(KnotVec::uniform_knot(3, 1).as_slice(), (std::vector<double>{0, 0, 0, 0, 1, 1, 1, 1}));
  EXPECT_EQ(KnotVec::from_vec({0, 0, 0.25, 1, 1}).invert().as_slice(),
            (std::vector<double>{0, 0, 0.75, 1, 1}));
  EXPECT_EQ(KnotVec::from_vec({2, 2, 4, 4}).normalize().as_slice(),
            (std::vector<double>{0, 0, 1, 1}));
  EXPECT_EQ(KnotVec::from_vec({1, 2}).scale_and_shift(2, -1).as_slice(),
            (std::vector<double>{1, 3}));
  EXPECT_EQ(stop_text([] { KnotVec::from_vec({3, 3.0000001}).normalize(); }),
            "This knot vector consists single value.");
  EXPECT_EQ(stop_text([] { KnotVec::from_vec({0, 1}).scale_and_shift(-0.5, 0); }),
            "The scalar -0.5 is not positive.");
  EXPECT_EQ(stop_text([] { KnotVec::from_vec({0, 1}).scale_and_shift(NAN, 0); }),
            "The scalar NaN is not positive.");
  // Indices never read past the end.
  EXPECT_NE(stop_text([] { (void)KnotVec::from_vec({0, 1})[2]; }), "<no stop>");
}

TEST(KnotVec, SortingRefusesNaNKnotsWhereverTheyStand) {
  // Sorting with NaN among the knots would be undefined; infinities still sort.
  const std::vector<double> with_nan[] = {{NAN}, {NAN, 0, 1}, {1, NAN, 0}, {1, 0, -NAN}};
  for (const auto& knots : with_nan)
    EXPECT_EQ(stop_text([&] { (void)KnotVec::from_vec(knots); }),
              "a knot vector cannot be sorted: a knot is NaN")
        << knots.size();
  EXPECT_EQ(stop_text([] { (void)KnotVec::from_vec({INFINITY, 0, -INFINITY}); }),
            kNonFiniteKnotText);
}

// A NaN passes `a > b` both ways and an infinite knot makes spans infinite:
// either lets the basis search run off its window. Every constructor refuses
// them, wherever they stand.
TEST(KnotVec, CheckedConstructorsRefuseKnotsThatAreNotFinite) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<double> cases[] = {
      {NAN, 0, 1, 1}, {1, NAN, 0}, {0, 0, 1, NAN}, {0, 1, inf}, {-inf, 0, 1}, {-inf, inf},
  };
  for (const std::vector<double>& knots : cases) {
    EXPECT_EQ(KnotVec::try_from_vec(knots).error(), GeometryError::NotSortedVector());
    EXPECT_EQ(KnotVec::from_values_and_multiplicities(knots, std::vector<std::size_t>(4, 1))
                  .error(),
              GeometryError::NotSortedVector());
  }
}

// Insertions and whole-vector transformations refuse a knot that is not
// finite, whether given or computed, and leave the vector as it was.
TEST(KnotVec, InsertionsAndTransformationsNeverMakeAKnotThatIsNotFinite) {
  struct Case {
    const char* name;
    std::vector<double> knots;
    void (*change)(KnotVec&);
    std::string text;
  };
  const Case cases[] = {
      {"add nan", {0, 1}, [](KnotVec& k) { k.add_knot(NAN); },
       "cannot insert a knot that is not a number"},
      {"add inf", {0, 1}, [](KnotVec& k) { k.add_knot(INFINITY); }, kNonFiniteKnotText},
      {"add -inf", {0, 1}, [](KnotVec& k) { k.add_knot(-INFINITY); }, kNonFiniteKnotText},
      {"front -inf", {0, 1}, [](KnotVec& k) { k.push_front(-INFINITY); }, kNonFiniteKnotText},
      {"front nan", {0, 1}, [](KnotVec& k) { k.push_front(NAN); },
       "cannot insert a knot that is not a number"},
      {"shift nan", {0, 1}, [](KnotVec& k) { k.scale_and_shift(1, NAN); }, kNonFiniteKnotText},
      {"shift inf", {0, 1}, [](KnotVec& k) { k.scale_and_shift(1, INFINITY); },
       kNonFiniteKnotText},
      {"scale inf", {0, 1}, [](KnotVec& k) { k.scale_and_shift(INFINITY, 0); },
       kNonFiniteKnotText},
      {"overflow", {0, 1e300}, [](KnotVec& k) { k.scale_and_shift(1e300, 0); },
       kNonFiniteKnotText},
      {"invert", {1e308, 1.5e308, 1.7e308}, [](KnotVec& k) { k.invert(); }, kNonFiniteKnotText},
  };
  for (const Case& c : cases) {
    KnotVec knots = KnotVec::from_vec(c.knots);
    EXPECT_EQ(stop_text([&] { c.change(knots); }), c.text) << c.name;
    EXPECT_EQ(knots.as_slice(), c.knots) << c.name;
  }
}

TEST(KnotVec, ValuesAndMultiplicitiesKeepEachRunsLastKnot) {
  using Pair = std::pair<std::vector<double>, std::vector<std::size_t>>;
  EXPECT_EQ(KnotVec::from_vec({0, 0, 0.5, 1, 1}).to_values_and_multiplicities(),
            (Pair{{0, 0.5, 1}, {2, 1, 2}}));
  EXPECT_EQ(KnotVec::from_vec({0, 0.0000005, 1}).to_values_and_multiplicities(),
            (Pair{{0.0000005, 1}, {2, 1}}));
  // A run may stretch beyond 1e-6 as long as neighbours are near.
  EXPECT_EQ(KnotVec::from_vec({0, 0.0000008, 0.0000016}).to_values_and_multiplicities(),
            (Pair{{0.0000016}, {3}}));
  EXPECT_EQ(KnotVec().to_values_and_multiplicities(), (Pair{{}, {}}));

  EXPECT_EQ(KnotVec::from_values_and_multiplicities({0, 0.5, 1}, {2, 0, 3}).value().as_slice(),
            (std::vector<double>{0, 0, 1, 1, 1}));
  EXPECT_EQ(KnotVec::from_values_and_multiplicities({0, 1, 2}, {1, 2}).value().as_slice(),
            (std::vector<double>{0, 1, 1}));
  EXPECT_EQ(KnotVec::from_values_and_multiplicities({1, 0}, {1, 1}).error(),
            GeometryError::NotSortedVector());
}

// Multiplicities come from files: a total one beyond the limit, or one whose
// sum would wrap around, stops before anything is allocated.
TEST(KnotVec, AbsurdMultiplicitiesAreRefused) {
  const std::string refusal = "knot multiplicities adding up to more than " +
                              std::to_string(kMaxExpandedKnots) + " knots are refused";
  const std::size_t huge = std::numeric_limits<std::size_t>::max();
  const std::vector<std::size_t> cases[] = {{kMaxExpandedKnots, 1}, {huge}, {2, huge}};
  for (const std::vector<std::size_t>& multiplicities : cases) {
    EXPECT_EQ(stop_text([&] {
                (void)KnotVec::from_values_and_multiplicities({0, 1}, multiplicities);
              }),
              refusal);
  }
}

TEST(KnotVec, AppendJoinsClampedVectorsOrLeavesThemUnchanged) {
  struct Case {
    std::vector<double> other;
    std::size_t degree;
    GeometryResult<void> expected;
    std::vector<double> after;
  };
  const Case cases[] = {
      {{1, 1, 2, 2}, 1, {}, {0, 0, 1, 1, 2, 2}},
      {{1.0000005, 1.0000005, 2, 2}, 1, {}, {0, 0, 1.0000005, 1.0000005, 2, 2}},
      {{0.9999995, 0.9999995, 2, 2}, 1,
       base::Err(GeometryError::DifferentBackFront(1, 0.9999995)), {0, 0, 1, 1}},
      {{1, 1, 2, 2}, 2, base::Err(GeometryError::NotClampedKnotVector()), {0, 0, 1, 1}},
      {{1, 1.5, 2, 2}, 1, base::Err(GeometryError::NotClampedKnotVector()), {0, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    KnotVec knots = KnotVec::from_vec({0, 0, 1, 1});
    EXPECT_EQ(knots.try_append(KnotVec::from_vec(c.other), c.degree), c.expected);
    EXPECT_EQ(knots.as_slice(), c.after);
  }
  // Appending a vector to itself reads the knots before shortening them.
  KnotVec self = KnotVec::from_vec({1, 1, 1, 1});
  ASSERT_TRUE(self.try_append(self, 1).has_value());
  EXPECT_EQ(self.len(), 6u);
}

TEST(KnotVec, QueriesOnRuns) {
  const KnotVec knots = KnotVec::from_vec({0, 0, 0, 0.5, 0.5, 1, 1, 1});
  EXPECT_EQ(knots.floor(0.5), 4u);
  EXPECT_EQ(knots.floor(-1), std::nullopt);
  EXPECT_EQ(knots.multiplicity(3), 2u);
  EXPECT_TRUE(knots.is_clamped(2));
  EXPECT_FALSE(knots.is_clamped(3));
  KnotVec inserted = knots;
  EXPECT_EQ(inserted.add_knot(0.5), 5u);
}

}  // namespace
}  // namespace vantorel::kernel::geometry
