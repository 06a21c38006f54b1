#include "kernel/geometry/bspline_surface.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <future>
#include <limits>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "kernel/geometry/bspline_surface_grid.hpp"
#include "kernel/geometry/nurbs_surface.hpp"
#include "kernel/geometry/presearch_counter.hpp"
#include "kernel/geometry/testing/presearch_test_support.hpp"
#include "kernel/geometry/testing/test_support.hpp"

namespace vantorel::kernel::geometry {
namespace {

using testing::expect_near;
using testing::Lcg;
using testing::plainly_scanned_node;
using testing::remembered_basis_table_count;
using testing::sampled_presearch_grid;
using testing::stop_text;
using testing::stored_presearch_grid_count;

using Grid3 = std::vector<std::vector<Point3>>;

Grid3 random_grid(std::size_t rows, std::size_t columns, unsigned long long seed) {
  Lcg rng(seed);
  Grid3 grid(rows);
  for (std::size_t i = 0; i < rows; ++i)
    for (std::size_t j = 0; j < columns; ++j)
      grid[i].emplace_back(static_cast<double>(i) + rng.uniform(-0.3, 0.3),
                           static_cast<double>(j) + rng.uniform(-0.3, 0.3), rng.uniform(-1, 1));
  return grid;
}

// Cubic in u with an interior knot, quadratic in v.
BsplineSurface<Point3> random_surface(unsigned long long seed) {
  return BsplineSurface<Point3>(KnotVec::from_vec({0, 0, 0, 0, 0.4, 1, 1, 1, 1}),
                                KnotVec::from_vec({0, 0, 0, 0.5, 1, 1, 1}), random_grid(5, 4, seed));
}

// A quarter cylinder of radius 1 about the z axis: the rational quarter
// circle in u, a straight line in z along v.
NurbsSurface quarter_cylinder() {
  const double s = std::sqrt(0.5);
  const std::vector<Vector4> arc = {Vector4(1, 0, 0, 1), Vector4(s, s, 0, s), Vector4(0, 1, 0, 1)};
  std::vector<std::vector<Vector4>> rows;
  for (const Vector4& p : arc) rows.push_back({p, Vector4(p.x, p.y, 2 * p.w, p.w)});
  return NurbsSurface(KnotVec::bezier_knots(2), KnotVec::bezier_knots(1), rows);
}

TEST(BsplineSurface, ParameterRangeIsTheInnerInterval) {
  const BsplineSurface<Point3> clamped(KnotVec::bezier_knots(3), KnotVec::bezier_knots(3),
                                       random_grid(4, 4, 1));
  EXPECT_EQ(clamped.parameter_range(), (SurfaceParameterRange{{0, 1}, {0, 1}}));
  const BsplineSurface<Point3> unclamped(KnotVec::from_vec({0, 1, 2, 3, 4, 5, 6, 7}),
                                         KnotVec::bezier_knots(3), random_grid(4, 4, 1));
  EXPECT_EQ(unclamped.parameter_range(), (SurfaceParameterRange{{3, 4}, {0, 1}}));
}

TEST(BsplineSurface, ConstructorChecksInOrder) {
  struct Case {
    std::vector<double> u, v;
    Grid3 grid;
    GeometryError error;
  };
  const Case cases[] = {
      {{0, 1}, {0, 1}, {}, GeometryError::EmptyControlPoints()},
      {{0, 1}, {0, 1}, {{}}, GeometryError::EmptyControlPoints()},
      {{0, 0, 1}, {0, 1, 1}, random_grid(3, 1, 2), GeometryError::TooShortKnotVector(3, 3)},
      {{0, 0, 1, 1}, {0, 1}, random_grid(2, 2, 2), GeometryError::TooShortKnotVector(2, 2)},
      {{0, 0, 1, 1}, {0, 0, 5e-7, 5e-7}, random_grid(2, 2, 2), GeometryError::ZeroRange()},
      {{0, 0, 0, 0, 1, 1}, {0, 0, 0, 0, 1, 1, 1, 1},
       {random_grid(1, 4, 3)[0], random_grid(1, 4, 3)[0], random_grid(1, 3, 3)[0]},
       GeometryError::IrregularControlPoints()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BsplineSurface<Point3>::try_new(KnotVec::from_vec(c.u), KnotVec::from_vec(c.v), c.grid)
                  .error(),
              c.error)
        << debug_string(c.error);
    EXPECT_EQ(stop_text([&] {
                BsplineSurface<Point3>(KnotVec::from_vec(c.u), KnotVec::from_vec(c.v), c.grid);
              }),
              to_string(c.error));
  }
}

TEST(BsplineSurface, PartialDerivativesMatchCentralDifferences) {
  const double h = 1e-5;
  for (unsigned long long seed : {1ull, 2ull}) {
    const BsplineSurface<Point3> s = random_surface(seed);
    auto d = [&](std::size_t m, std::size_t n, double u, double v) {
      return s.evaluate_derivative(m, n, u, v);
    };
    for (double u : {0.1, 0.35, 0.8}) {
      for (double v : {0.2, 0.7}) {
        expect_near(d(0, 0, u, v), s.evaluate(u, v).to_vec(), 0.0);
        expect_near(d(1, 0, u, v), (d(0, 0, u + h, v) - d(0, 0, u - h, v)) / (2 * h), 1e-6);
        expect_near(d(0, 1, u, v), (d(0, 0, u, v + h) - d(0, 0, u, v - h)) / (2 * h), 1e-6);
        expect_near(d(2, 0, u, v), (d(1, 0, u + h, v) - d(1, 0, u - h, v)) / (2 * h), 1e-5);
        expect_near(d(1, 1, u, v), (d(1, 0, u, v + h) - d(1, 0, u, v - h)) / (2 * h), 1e-5);
        expect_near(d(0, 2, u, v), (d(0, 1, u, v + h) - d(0, 1, u, v - h)) / (2 * h), 1e-5);
      }
    }
  }
}

TEST(BsplineSurface, EqualControlPointsGiveAConstantSurface) {
  // Partition of unity in both directions, including outside the knot range.
  const Grid3 grid(5, std::vector<Point3>(4, Point3(1, -2, 3)));
  const BsplineSurface<Point3> s(KnotVec::from_vec({0, 0, 0, 0, 0.4, 1, 1, 1, 1}),
                                 KnotVec::from_vec({0, 0, 0, 0.5, 1, 1, 1}), grid);
  for (double u : {0.0, 0.4, 0.9, 1.0})
    for (double v : {0.0, 0.5, 1.0}) {
      expect_near(s.evaluate(u, v), Point3(1, -2, 3), 1e-14);
      expect_near(s.evaluate_derivative(1, 1, u, v), Vector3(), 1e-12);
    }
}

TEST(BsplineSurface, ConstantDirectionsUseTheFirstRowOrColumn) {
  const Grid3 grid = random_grid(2, 3, 5);
  const auto u_flat = BsplineSurface<Point3>::new_unchecked(
      KnotVec::from_vec({2, 2, 2}), KnotVec::bezier_knots(2), grid);
  const BsplineCurve<Point3> first_row(KnotVec::bezier_knots(2), grid[0]);
  for (double u : {-1.0, 2.0, 7.0}) {
    expect_near(u_flat.evaluate(u, 0.3), first_row.evaluate(0.3), 1e-15);
    EXPECT_EQ(u_flat.evaluate_derivative(1, 0, u, 0.3), Vector3());
    expect_near(u_flat.evaluate_derivative(0, 1, u, 0.3), first_row.derivative(0.3), 1e-14);
  }
  const auto both_flat = BsplineSurface<Point3>::new_unchecked(KnotVec::from_vec({2, 2, 2}),
                                                               KnotVec::from_vec({1, 1, 1, 1}), grid);
  EXPECT_EQ(both_flat.evaluate(0.3, 0.4), grid[0][0]);
  EXPECT_EQ(both_flat.evaluate_derivative(0, 1, 0.3, 0.4), Vector3());
  // A knot vector too short for the grid fails with its error text.
  const auto broken = BsplineSurface<Point3>::new_unchecked(KnotVec::from_vec({0, 1}),
                                                            KnotVec::bezier_knots(2), grid);
  EXPECT_EQ(broken.try_evaluate_derivative(0, 0, 0.5, 0.5).error(),
            GeometryError::TooShortKnotVector(2, 2));
  EXPECT_EQ(stop_text([&] { (void)broken.evaluate(0.5, 0.5); }),
            to_string(GeometryError::TooShortKnotVector(2, 2)));
}

// The table of all partial derivatives up to an order equals the
// single-entry evaluation exactly, for ranged and constant directions, and
// refuses what the single entry refuses.
TEST(BsplineSurface, DerivativeTableEqualsEachSingleEntry) {
  const Grid3 grid = random_grid(2, 3, 5);
  const BsplineSurface<Point3> surfaces[] = {
      random_surface(8),
      BsplineSurface<Point3>::new_unchecked(KnotVec::from_vec({2, 2, 2}), KnotVec::bezier_knots(2),
                                            grid),
      BsplineSurface<Point3>::new_unchecked(KnotVec::bezier_knots(1), KnotVec::from_vec({1, 1, 1, 1}),
                                            grid),
      BsplineSurface<Point3>::new_unchecked(KnotVec::from_vec({2, 2, 2}),
                                            KnotVec::from_vec({1, 1, 1, 1}), grid),
  };
  // Orders 0 … 4 of a cubic × quadratic grid (and of a quadratic × linear
  // one below) give tables of every size from one entry up, small and large.
  for (std::size_t order = 0; order <= 4; ++order) {
    const std::size_t side = order + 1;
    for (const BsplineSurface<Point3>& s : surfaces) {
      for (const double u : {-0.2, 0.0, 0.4, 0.7, 1.0})
        for (const double v : {0.0, 0.5, 0.95, 1.3}) {
          std::vector<Vector3> table(side * side, Vector3(9, 9, 9));
          ASSERT_TRUE(s.try_evaluate_derivatives(order, u, v, table).has_value());
          for (std::size_t m = 0; m <= order; ++m)
            for (std::size_t n = 0; n < side; ++n) {
              const Vector3 expected =
                  m + n <= order ? s.evaluate_derivative(m, n, u, v) : Vector3(9, 9, 9);
              EXPECT_EQ(table[m * side + n], expected)
                  << "order " << order << ": " << m << ", " << n << " at " << u << ", " << v;
            }
          if (order != 1) continue;
          const SurfaceFirstDerivatives<Vector3> first = s.first_derivatives(u, v);
          EXPECT_EQ(first.point, table[0]);
          EXPECT_EQ(first.uder, table[side]);
          EXPECT_EQ(first.vder, table[1]);
        }
    }
    const BsplineSurface<Vector4>& h = quarter_cylinder().non_rationalized();
    for (const double u : {-0.1, 0.3, 1.0})
      for (const double v : {0.2, 0.9}) {
        std::vector<Vector4> table(side * side);
        ASSERT_TRUE(h.try_evaluate_derivatives(order, u, v, table).has_value());
        for (std::size_t m = 0; m <= order; ++m)
          for (std::size_t n = 0; m + n <= order; ++n)
            EXPECT_EQ(table[m * side + n], h.evaluate_derivative(m, n, u, v))
                << "order " << order << ": " << m << ", " << n << " at " << u << ", " << v;
      }
  }
  const auto broken = BsplineSurface<Point3>::new_unchecked(KnotVec::from_vec({0, 1}),
                                                            KnotVec::bezier_knots(2), grid);
  std::vector<Vector3> table(4);
  EXPECT_EQ(broken.try_evaluate_derivatives(1, 0.5, 0.5, table).error(),
            GeometryError::TooShortKnotVector(2, 2));
  EXPECT_NE(stop_text([&] { (void)surfaces[0].try_evaluate_derivatives(2, 0.5, 0.5, table); }),
            "<no stop>");
}

template <class V>
bool same_bits(const V& a, const V& b) {
  return std::memcmp(&a, &b, sizeof(V)) == 0;
}

// A point is the order-0 entry of the derivative table, bit for bit, for
// every kind of grid: random parameters inside and beyond the knot ranges,
// the rational cylinder's homogeneous points, a degree-5 direction with a
// triple knot, and directions without a range or too high a degree for the
// point window (which fall back to the table).
TEST(BsplineSurface, PointEqualsTheDerivativeTableBitForBit) {
  const Grid3 grid = random_grid(7, 3, 21);
  const BsplineSurface<Point3> surfaces[] = {
      random_surface(8),
      BsplineSurface<Point3>(KnotVec::from_vec({0, 0, 0, 0, 0, 0, 0.5, 0.5, 0.5, 1, 1, 1, 1, 1, 1}),
                             KnotVec::bezier_knots(2), random_grid(9, 3, 4)),
      BsplineSurface<Point3>::new_unchecked(KnotVec::from_vec({2, 2, 2, 2, 2, 2, 2, 2}),
                                            KnotVec::bezier_knots(2), grid),
      BsplineSurface<Point3>(KnotVec::bezier_knots(6), KnotVec::bezier_knots(2), grid),
      BsplineSurface<Point3>(KnotVec::bezier_knots(31),
                             KnotVec::bezier_knots(2), random_grid(32, 3, 6)),
  };
  const NurbsSurface cylinder = quarter_cylinder();
  Lcg rng(99);
  for (int k = 0; k < 200; ++k) {
    const double u = rng.uniform(-0.3, 1.3), v = rng.uniform(-0.3, 1.3);
    for (const BsplineSurface<Point3>& s : surfaces) {
      Vector3 table[1];
      ASSERT_TRUE(s.try_evaluate_derivatives(0, u, v, table).has_value());
      EXPECT_TRUE(same_bits(s.evaluate(u, v).to_vec(), table[0])) << u << ", " << v;
      EXPECT_TRUE(same_bits(s.evaluate(u, v).to_vec(), s.evaluate_derivative(0, 0, u, v)));
    }
    const BsplineSurface<Vector4>& h = cylinder.non_rationalized();
    EXPECT_TRUE(same_bits(h.evaluate(u, v), h.evaluate_derivative(0, 0, u, v))) << u << ", " << v;
    EXPECT_TRUE(same_bits(cylinder.evaluate(u, v), core::to_point(h.evaluate_derivative(0, 0, u, v))));
  }
}

// Knots of one direction for the table below: clamped ends with a single,
// a full-multiplicity (C0) and a double interior knot, or an unclamped
// uniform vector whose parameters reach beyond the inner interval.
std::vector<double> direction_knots(std::size_t degree, bool clamped) {
  std::vector<double> knots;
  if (!clamped) {
    for (std::size_t i = 0; i < 2 * degree + 4; ++i) knots.push_back(-0.5 + 0.25 * static_cast<double>(i));
    return knots;
  }
  knots.assign(degree + 1, 0.0);
  knots.push_back(0.25);
  knots.insert(knots.end(), degree, 0.5);
  knots.insert(knots.end(), std::min<std::size_t>(degree, 2), 0.75);
  knots.insert(knots.end(), degree + 1, 1.0);
  return knots;
}

// Every fast path of surface evaluation (the point window, the table's
// sums kept in locals, the point with one first derivative) gives, bit for
// bit, what the single-entry evaluation through the general basis gives:
// degrees 1 … 5, rational and not, knots with multiplicities, parameters at
// every knot, at and beyond the ends and between.
TEST(BsplineSurface, FastPathsEqualTheGeneralEvaluationBitForBit) {
  struct Case {
    std::size_t p, q;
    bool u_clamped, v_clamped;
  };
  const Case cases[] = {{1, 1, true, true},  {2, 1, true, true},  {1, 2, true, false},
                        {2, 2, true, true},  {3, 2, false, true}, {3, 3, true, true},
                        {4, 1, true, true},  {5, 3, true, false}, {2, 5, false, true},
                        {0, 2, true, true},  {2, 0, false, true}, {1, 0, true, false}};
  Lcg rng(2024);
  for (const Case& c : cases) {
    const std::vector<double> uk = direction_knots(c.p, c.u_clamped);
    const std::vector<double> vk = direction_knots(c.q, c.v_clamped);
    const std::size_t n_u = uk.size() - c.p - 1, n_v = vk.size() - c.q - 1;
    std::vector<std::vector<Vector4>> weighted(n_u);
    for (std::vector<Vector4>& row : weighted)
      for (std::size_t j = 0; j < n_v; ++j)
        row.emplace_back(rng.uniform(-2, 2), rng.uniform(-2, 2), rng.uniform(-2, 2),
                         rng.uniform(0.3, 1.5));
    const BsplineSurface<Vector4> h(KnotVec::from_vec(uk), KnotVec::from_vec(vk), weighted);
    const BsplineSurface<Point3> s(KnotVec::from_vec(uk), KnotVec::from_vec(vk),
                                   random_grid(n_u, n_v, c.p * 10 + c.q));
    const auto parameters = [&](const std::vector<double>& knots) {
      std::vector<double> ts = knots;
      ts.erase(std::unique(ts.begin(), ts.end()), ts.end());
      for (const double t : {-0.7, 1.9}) ts.push_back(t);
      for (int i = 0; i < 3; ++i) ts.push_back(rng.uniform(knots.front(), knots.back()));
      return ts;
    };
    const std::vector<double> us = parameters(uk), vs = parameters(vk);
    const auto check = [&](const auto& surface, double u, double v) {
      using Vector = std::remove_cvref_t<decltype(surface.evaluate_derivative(0, 0, u, v))>;
      const auto general = [&](std::size_t m, std::size_t n) {
        return surface.try_evaluate_derivative(m, n, u, v).value();
      };
      const std::string at = "degrees " + std::to_string(c.p) + ", " + std::to_string(c.q) +
                             " at " + std::to_string(u) + ", " + std::to_string(v);
      EXPECT_TRUE(same_bits(coordinates(surface.evaluate(u, v)), general(0, 0))) << at;
      for (std::size_t order = 0; order <= 4; ++order) {
        const std::size_t side = order + 1;
        std::vector<Vector> table(side * side);
        ASSERT_TRUE(surface.try_evaluate_derivatives(order, u, v, table).has_value());
        for (std::size_t m = 0; m <= order; ++m)
          for (std::size_t n = 0; m + n <= order; ++n)
            EXPECT_TRUE(same_bits(table[m * side + n], general(m, n)))
                << at << " order " << order << " entry " << m << ", " << n;
      }
      for (std::size_t along = 0; along < 2; ++along) {
        Vector point, derivative;
        ASSERT_TRUE(surface.try_evaluate_point_and_first(along, u, v, point, derivative).has_value());
        EXPECT_TRUE(same_bits(point, general(0, 0))) << at << " along " << along;
        EXPECT_TRUE(same_bits(derivative, general(1 - along, along))) << at << " along " << along;
      }
    };
    for (const double u : us)
      for (const double v : vs) {
        check(h, u, v);
        check(s, u, v);
      }
  }
}

// The grid of order-1 tables is the single tables bit for bit: a direction
// of high degree against a quadratic one, cubics with multiple knots and
// unclamped ends, the low degrees and a constant direction (which take the
// single tables), parameters at the knots, beyond the ends and NaN; and a
// grid a surface built without checks cannot evaluate gives the single
// table's error. The grid of points is evaluate's likewise.
TEST(BsplineSurface, GridsEqualTheSingleEvaluationsBitForBit) {
  struct Case {
    std::size_t p, q;
    bool u_clamped, v_clamped;
  };
  const Case cases[] = {{14, 2, true, true}, {3, 3, true, false}, {5, 1, false, true},
                        {2, 4, true, true},  {2, 2, true, true},  {0, 3, true, true}};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  Lcg rng(31);
  for (const Case& c : cases) {
    const std::vector<double> uk =
        c.p == 14 ? KnotVec::bezier_knots(14).as_slice() : direction_knots(c.p, c.u_clamped);
    const std::vector<double> vk = direction_knots(c.q, c.v_clamped);
    const BsplineSurface<Point3> s(KnotVec::from_vec(uk), KnotVec::from_vec(vk),
                                   random_grid(uk.size() - c.p - 1, vk.size() - c.q - 1, c.p + c.q));
    // Neighbours in one span (0.3, 0.31) share their window: the grid then
    // sums two points at once.
    std::vector<double> us = {uk.front(), uk.back(), -0.4, 1.6, nan},
                        vs = {vk.front(), 0.5, 2.0, nan, 0.3, 0.31};
    for (int i = 0; i < 6; ++i) us.push_back(rng.uniform(uk.front(), uk.back()));
    for (int i = 0; i < 5; ++i) vs.push_back(rng.uniform(vk.front(), vk.back()));
    std::vector<Vector3> grid(4 * us.size() * vs.size());
    ASSERT_TRUE(try_first_derivative_grid(s, us, vs, grid).has_value());
    for (std::size_t i = 0; i < us.size(); ++i)
      for (std::size_t j = 0; j < vs.size(); ++j) {
        Vector3 table[4];
        ASSERT_TRUE(s.try_evaluate_derivatives(1, us[i], vs[j], table).has_value());
        for (std::size_t k = 0; k < 3; ++k)
          EXPECT_TRUE(same_bits(grid[(i * vs.size() + j) * 4 + k], table[k]))
              << "degrees " << c.p << ", " << c.q << " at " << us[i] << ", " << vs[j] << " entry " << k;
      }
  }
  const auto broken = BsplineSurface<Point3>::new_unchecked(
      KnotVec::bezier_knots(4), KnotVec::from_vec({0, 1}), random_grid(5, 2, 3));
  // The points of the same grids are evaluate's, bit for bit.
  for (const Case& c : cases) {
    const std::vector<double> uk =
        c.p == 14 ? KnotVec::bezier_knots(14).as_slice() : direction_knots(c.p, c.u_clamped);
    const std::vector<double> vk = direction_knots(c.q, c.v_clamped);
    const BsplineSurface<Point3> s(KnotVec::from_vec(uk), KnotVec::from_vec(vk),
                                   random_grid(uk.size() - c.p - 1, vk.size() - c.q - 1, c.p * c.q));
    std::vector<double> us = {uk.front(), uk.back(), -0.4, 1.6, nan}, vs = {vk.front(), 0.5, 2.0, nan};
    for (int i = 0; i < 6; ++i) us.push_back(rng.uniform(uk.front(), uk.back()));
    for (int i = 0; i < 5; ++i) vs.push_back(rng.uniform(vk.front(), vk.back()));
    std::vector<Point3> points(us.size() * vs.size());
    evaluate_grid(s, us, vs, points);
    for (std::size_t i = 0; i < us.size(); ++i)
      for (std::size_t j = 0; j < vs.size(); ++j)
        EXPECT_TRUE(same_bits(points[i * vs.size() + j], s.evaluate(us[i], vs[j])))
            << "degrees " << c.p << ", " << c.q << " at " << us[i] << ", " << vs[j];
  }
  std::vector<Vector3> grid(8);
  const std::vector<double> us = {0.2, 0.6}, vs = {0.5};
  EXPECT_EQ(try_first_derivative_grid(broken, us, vs, grid).error(),
            GeometryError::TooShortKnotVector(2, 2));
}

// The points and the order-1 and order-2 tables of degrees 1 and 2 are the
// single entries bit for bit where their written-out paths decline or meet
// extreme parameters: rows of a grid built without checks too short for the
// window along either direction (the sums then take fewer terms), a
// direction with more distinct knots than the span table holds, infinite
// and NaN parameters (which spread through the products with the basis
// recursion's zeros) and huge ones.
TEST(BsplineSurface, LowDegreePointsEqualTheTableOnShortRowsAndExtremeParameters) {
  Lcg rng(77);
  const auto weighted_row = [&](std::size_t n) {
    std::vector<Vector4> row;
    for (std::size_t j = 0; j < n; ++j)
      row.emplace_back(rng.uniform(-2, 2), rng.uniform(-2, 2), rng.uniform(-2, 2), rng.uniform(0.3, 1.5));
    return row;
  };
  std::vector<double> many = {0, 0, 0};
  for (int i = 1; i <= 11; ++i) many.push_back(0.08 * i);
  many.insert(many.end(), {1, 1, 1});
  const KnotVec circle = KnotVec::from_vec({0, 0, 0, 0.25, 0.25, 0.5, 0.5, 0.75, 0.75, 1, 1, 1});
  const KnotVec line = KnotVec::bezier_knots(1);
  // Nine rows of two (degrees 2, 1); the fifth is one short, the last empty.
  std::vector<std::vector<Vector4>> short_rows;
  for (std::size_t i = 0; i < 9; ++i) short_rows.push_back(weighted_row(i == 4 ? 1 : i == 8 ? 0 : 2));
  std::vector<std::vector<Vector4>> full;
  for (std::size_t i = 0; i < 9; ++i) full.push_back(weighted_row(3));
  std::vector<std::vector<Vector4>> long_rows;
  for (std::size_t i = 0; i < many.size() - 3; ++i) long_rows.push_back(weighted_row(2));
  // Two rows along the circle (degrees 1, 2); the second is two short.
  const std::vector<std::vector<Vector4>> short_columns = {weighted_row(9), weighted_row(7)};
  const BsplineSurface<Vector4> surfaces[] = {
      BsplineSurface<Vector4>::new_unchecked(circle, line, short_rows),
      BsplineSurface<Vector4>::new_unchecked(line, circle, short_columns),
      BsplineSurface<Vector4>(circle, KnotVec::bezier_knots(2), full),
      BsplineSurface<Vector4>(KnotVec::from_vec(many), line, long_rows),
  };
  std::vector<double> ts = {-INFINITY, INFINITY, NAN, -0.0, 1e300, -1e300, 0.5, 0.625, 1.0};
  for (int i = 0; i < 6; ++i) ts.push_back(rng.uniform(-0.2, 1.2));
  for (const BsplineSurface<Vector4>& s : surfaces)
    for (const double u : ts)
      for (const double v : ts) {
        Vector4 table[1];
        ASSERT_TRUE(s.try_evaluate_derivatives(0, u, v, table).has_value());
        EXPECT_TRUE(same_bits(s.evaluate(u, v), table[0])) << s.n_u() << " rows at " << u << ", " << v;
        // The order-1 table's entries are the single entries' too. (With a
        // NaN parameter the table and the single entries have long kept
        // different ones of two NaNs; both paths there are the loops.)
        if (std::isnan(u) || std::isnan(v)) continue;
        Vector4 first[4];
        ASSERT_TRUE(s.try_evaluate_derivatives(1, u, v, first).has_value());
        for (const auto& [m, n] : {std::pair{0, 0}, std::pair{0, 1}, std::pair{1, 0}})
          EXPECT_TRUE(same_bits(first[m * 2 + n], s.try_evaluate_derivative(m, n, u, v).value()))
              << s.n_u() << " rows, entry " << m << ", " << n << " at " << u << ", " << v;
        // And so are the order-2 table's, zeros of a degree-1 direction
        // included; the entries beyond order 2 stay untouched.
        const Vector4 untouched(7, 7, 7, 7);
        Vector4 second[9] = {untouched, untouched, untouched, untouched, untouched,
                             untouched, untouched, untouched, untouched};
        ASSERT_TRUE(s.try_evaluate_derivatives(2, u, v, second).has_value());
        for (std::size_t m = 0; m <= 2; ++m)
          for (std::size_t n = 0; n <= 2; ++n)
            EXPECT_TRUE(same_bits(second[m * 3 + n], m + n <= 2
                                                         ? s.try_evaluate_derivative(m, n, u, v).value()
                                                         : untouched))
                << s.n_u() << " rows, order 2, entry " << m << ", " << n << " at " << u << ", " << v;
      }
}

// The order-1 and order-2 tables of degrees 1 and 2 both ways (the
// cylinders, cones, spheres and extrusions of nearly every rational
// surface, whose tables take the written-out bases and the unrolled
// window) are the single entries through the general basis bit for bit:
// rational and polynomial grids, at every knot, one ulp either side of it,
// at the range ends and at a few hundred random parameters.
TEST(BsplineSurface, LowDegreeTablesEqualTheSingleEntriesBitForBit) {
  const std::vector<double> circle = {0, 0, 0, 0.25, 0.25, 0.5, 0.5, 0.75, 0.75, 1, 1, 1};
  const std::vector<double> line = {0, 0, 2, 2};
  const std::vector<double> hinge = {-1, -1, 0.5, 3, 3};  // degree 1, one inner knot
  const std::vector<double> arc = {0, 0, 0, 1, 1, 1};
  struct Case {
    const std::vector<double>& u;
    const std::vector<double>& v;
  };
  const Case cases[] = {{circle, line}, {line, circle}, {circle, arc}, {arc, circle},
                        {hinge, line},  {hinge, arc},   {arc, hinge}};
  Lcg rng(8700);
  for (const Case& c : cases) {
    const std::size_t p = c.u[1] == c.u[2] ? 2 : 1, q = c.v[1] == c.v[2] ? 2 : 1;
    const std::size_t n_u = c.u.size() - p - 1, n_v = c.v.size() - q - 1;
    std::vector<std::vector<Vector4>> weighted(n_u);
    for (std::vector<Vector4>& row : weighted)
      for (std::size_t j = 0; j < n_v; ++j)
        row.emplace_back(rng.uniform(-2, 2), rng.uniform(-2, 2), rng.uniform(-2, 2),
                         rng.uniform(0.3, 1.5));
    const BsplineSurface<Vector4> h(KnotVec::from_vec(c.u), KnotVec::from_vec(c.v), weighted);
    const BsplineSurface<Point3> s(KnotVec::from_vec(c.u), KnotVec::from_vec(c.v),
                                   random_grid(n_u, n_v, p * 10 + q));
    const auto parameters = [&](const std::vector<double>& knots) {
      std::vector<double> ts;
      for (const double k : knots)
        for (const double t : {std::nextafter(k, -INFINITY), k, std::nextafter(k, INFINITY)})
          ts.push_back(t);
      std::sort(ts.begin(), ts.end());
      ts.erase(std::unique(ts.begin(), ts.end()), ts.end());
      return ts;
    };
    std::vector<std::pair<double, double>> at;
    for (const double u : parameters(c.u))
      for (const double v : parameters(c.v)) at.emplace_back(u, v);
    for (int i = 0; i < 300; ++i)
      at.emplace_back(rng.uniform(c.u.front(), c.u.back()), rng.uniform(c.v.front(), c.v.back()));
    const auto check = [&](const auto& surface, double u, double v) {
      using Vector = std::remove_cvref_t<decltype(surface.evaluate_derivative(0, 0, u, v))>;
      for (std::size_t order = 1; order <= 2; ++order) {
        Vector table[9];
        ASSERT_TRUE(surface.try_evaluate_derivatives(order, u, v, table).has_value());
        for (std::size_t m = 0; m <= order; ++m)
          for (std::size_t n = 0; m + n <= order; ++n)
            EXPECT_TRUE(same_bits(table[m * (order + 1) + n],
                                  surface.try_evaluate_derivative(m, n, u, v).value()))
                << "degrees " << p << ", " << q << " order " << order << " entry " << m << ", "
                << n << " at " << u << ", " << v;
      }
    };
    for (const auto& [u, v] : at) {
      check(h, u, v);
      check(s, u, v);
    }
  }
}

// The point with one first derivative knows what the table knows: constant
// directions, degree 0, a grid built without checks (its error) and no
// third direction.
TEST(BsplineSurface, PointAndFirstDerivativeOnDegenerateGrids) {
  const Grid3 grid = random_grid(2, 3, 5);
  const BsplineSurface<Point3> surfaces[] = {
      BsplineSurface<Point3>::new_unchecked(KnotVec::from_vec({2, 2, 2}), KnotVec::bezier_knots(2),
                                            grid),
      BsplineSurface<Point3>::new_unchecked(KnotVec::bezier_knots(1), KnotVec::from_vec({1, 1, 1, 1}),
                                            grid),
      BsplineSurface<Point3>(KnotVec::from_vec({0, 0.5, 1}), KnotVec::bezier_knots(2), grid),
      BsplineSurface<Point3>(KnotVec::bezier_knots(1), KnotVec::from_vec({0, 0.2, 0.7, 1}), grid),
  };
  for (const BsplineSurface<Point3>& s : surfaces)
    for (const double u : {-0.1, 0.0, 0.5, 1.0})
      for (const double v : {0.0, 0.3, 1.0, 1.4}) {
        Vector3 table[4];
        ASSERT_TRUE(s.try_evaluate_derivatives(1, u, v, table).has_value());
        for (std::size_t along = 0; along < 2; ++along) {
          Vector3 point, derivative;
          ASSERT_TRUE(s.try_evaluate_point_and_first(along, u, v, point, derivative).has_value());
          EXPECT_TRUE(same_bits(point, table[0])) << u << ", " << v;
          EXPECT_TRUE(same_bits(derivative, table[along == 0 ? 2 : 1])) << along << " " << u << ", " << v;
        }
      }
  const auto broken = BsplineSurface<Point3>::new_unchecked(KnotVec::from_vec({0, 1}),
                                                            KnotVec::bezier_knots(2), grid);
  Vector3 point, derivative;
  EXPECT_EQ(broken.try_evaluate_point_and_first(1, 0.5, 0.5, point, derivative).error(),
            GeometryError::TooShortKnotVector(2, 2));
  EXPECT_NE(stop_text([&] { (void)surfaces[2].try_evaluate_point_and_first(2, 0.5, 0.5, point, derivative); }),
            "<no stop>");
}

TEST(BsplineSurface, SwappingAxesTransposesTheSurface) {
  const BsplineSurface<Point3> s = random_surface(3);
  BsplineSurface<Point3> t = s;
  t.swap_axes();
  EXPECT_EQ(t.n_u(), s.n_v());
  EXPECT_EQ(t.control_point(2, 4), s.control_point(4, 2));
  for (double u : {0.1, 0.6})
    for (double v : {0.3, 0.9}) expect_near(t.evaluate(v, u), s.evaluate(u, v), 1e-14);
  t.swap_axes();
  EXPECT_EQ(t, s);
}

TEST(BsplineSurface, NewtonFindsTheFootPoint) {
  const BsplineSurface<Point3> s = random_surface(4);
  const SurfaceSecondDerivatives d = s.second_derivatives(0.3, 0.6);
  const Vector3 normal = core::normalize(core::cross(d.uder, d.vder));
  const Point3 target = d.point + normal * 0.05;
  const std::optional<Point2> found = s.search_nearest_parameter(target, Point2(0.35, 0.55), 50);
  ASSERT_TRUE(found.has_value());
  EXPECT_NEAR(found->x, 0.3, 1e-6);
  EXPECT_NEAR(found->y, 0.6, 1e-6);
}

TEST(NurbsSurface, RationalDerivativesMatchCentralDifferences) {
  const NurbsSurface s = quarter_cylinder();
  const double h = 1e-5;
  for (double u : {0.2, 0.7})
    for (double v : {0.1, 0.6}) {
      const SurfaceSecondDerivatives d = s.second_derivatives(u, v);
      expect_near(d.point, s.evaluate(u, v), 0.0);
      EXPECT_NEAR(std::hypot(d.point.x, d.point.y), 1.0, 1e-15);
      EXPECT_NEAR(d.point.z, 2 * v, 1e-15);
      auto at = [&](double a, double b) { return s.second_derivatives(a, b); };
      expect_near(d.uder, (at(u + h, v).point - at(u - h, v).point) / (2 * h), 1e-8);
      expect_near(d.vder, (at(u, v + h).point - at(u, v - h).point) / (2 * h), 1e-8);
      expect_near(d.uuder, (at(u + h, v).uder - at(u - h, v).uder) / (2 * h), 1e-6);
      expect_near(d.uvder, (at(u, v + h).uder - at(u, v - h).uder) / (2 * h), 1e-6);
      expect_near(d.vvder, (at(u, v + h).vder - at(u, v - h).vder) / (2 * h), 1e-6);
    }
}

TEST(NurbsSurface, FirstDerivativesAgreeWithTheSecondOrderRecord) {
  const NurbsSurface s = quarter_cylinder();
  for (double u : {0.0, 0.2, 0.7, 1.0})
    for (double v : {0.1, 0.6}) {
      const SurfaceFirstDerivatives<Vector3> first = s.first_derivatives(u, v);
      const SurfaceSecondDerivatives second = s.second_derivatives(u, v);
      EXPECT_EQ(first.point, second.point.to_vec());
      EXPECT_EQ(first.uder, second.uder);
      EXPECT_EQ(first.vder, second.vder);
    }
}

TEST(NurbsSurface, RowAndColumnCurvesAreTheBoundaries) {
  const NurbsSurface s = quarter_cylinder();
  const NurbsCurve<Vector4> row = s.row_curve(0);
  const NurbsCurve<Vector4> column = s.column_curve(s.n_v() - 1);
  for (double t : {0.0, 0.4, 1.0}) {
    expect_near(row.evaluate(t), s.evaluate(0, t), 1e-15);
    expect_near(column.evaluate(t), s.evaluate(t, 1), 1e-15);
  }
  EXPECT_NE(stop_text([&] { (void)s.row_curve(3); }), "<no stop>");
  EXPECT_NE(stop_text([&] { (void)s.column_curve(2); }), "<no stop>");
}

TEST(NurbsSurface, PresearchTakesTheFirstNearestGridNode) {
  const NurbsSurface s = quarter_cylinder();
  const Point3 on = s.evaluate(0.14, 0.5);
  EXPECT_EQ(s.nearest_parameter_presearch(on + Vector3(0.01, 0.01, 0), 0, 1, 0, 1),
            Point2(0.14, 0.5));
  // A box of zero width in u still finds the best v.
  EXPECT_EQ(s.nearest_parameter_presearch(Point3(5, 0, 0.4), 0.5, 0.5, 0, 1), Point2(0.5, 0.2));
  // A surface constant in u gives exactly equal samples along u: the first
  // (smallest u) of them wins, and the height picks v.
  const std::vector<Vector4> row = {Vector4(0, 0, 0, 1), Vector4(0, 0, 2, 1)};
  const NurbsSurface flat(BsplineSurface<Vector4>::new_unchecked(
      KnotVec::from_vec({2, 2, 2}), KnotVec::bezier_knots(1), {row, row}));
  EXPECT_EQ(flat.nearest_parameter_presearch(Point3(1, 0, 1.2), -1, 1, 0, 1), Point2(-1, 0.6));
}


// Kept grids answer as the plain scan does, on points near and far, on grid
// nodes (ties between equal distances), on points that are not finite, from
// several threads at once, and for a copy changed after its original was
// searched.
TEST(NurbsSurface, KeptPresearchGridsGiveThePlainScansNode) {
  const NurbsSurface s = quarter_cylinder();
  NurbsSurface moved = s;
  moved.non_rationalized_mut().control_point_mut(0, 0) = Vector4(3, 0, 0, 1);
  std::vector<Point3> points = {s.evaluate(0.2, 0.4), s.evaluate(0.5, 0.5), Point3(0, 0, 1),
                                Point3(5, 5, -3), Point3(std::nan(""), 0, 0),
                                Point3(std::numeric_limits<double>::infinity(), 0, 0)};
  for (int k = 0; k < 60; ++k)
    points.emplace_back(std::sin(1.3 * k) * 2.0, std::cos(0.7 * k) * 2.0, std::sin(0.4 * k) + 1.0);
  const std::array<double, 4> boxes[] = {{0, 1, 0, 1}, {0.25, 0.75, 0.1, 0.9}};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      const NurbsSurface& surface = t % 2 ? moved : s;
      for (const auto& b : boxes)
        for (const Point3& p : points)
          EXPECT_EQ(surface.nearest_parameter_presearch(p, b[0], b[1], b[2], b[3]),
                    plainly_scanned_node(surface, p, b[0], b[1], b[2], b[3]))
              << t << " " << p.x << " " << p.y << " " << p.z;
    });
  for (std::thread& t : threads) t.join();
  // One surface changed in place between searches: the grid and the node
  // remembered for its address must not answer for the new shape.
  NurbsSurface changing = s;
  for (int round = 0; round < 3; ++round) {
    for (const Point3& p : points)
      EXPECT_EQ(changing.nearest_parameter_presearch(p, 0, 1, 0, 1), plainly_scanned_node(changing, p, 0, 1, 0, 1))
          << round << " " << p.x << " " << p.y << " " << p.z;
    changing.non_rationalized_mut().control_point_mut(1, 1) = Vector4(2.0 + round, 1, 0.5, 1);
  }
}

// The presearch grid node by node as the plain scan evaluates it.
std::vector<Point3> evaluated_presearch_grid(const NurbsSurface& s, const std::array<double, 4>& b) {
  std::vector<Point3> points;
  for (int i = 0; i <= 50; ++i)
    for (int j = 0; j <= 50; ++j) {
      const double u = (i / 50.0) * b[1] + (1.0 - i / 50.0) * b[0];
      const double v = (j / 50.0) * b[3] + (1.0 - j / 50.0) * b[2];
      points.push_back(core::to_point(s.homogeneous_derivative(0, 0, u, v)));
    }
  return points;
}

bool same_bits(const std::vector<Point3>& a, const std::vector<Point3>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Point3)) == 0;
}

// A rational patch of degrees p × q with one interior knot in each
// direction, its control points shifted by `offset`.
NurbsSurface random_rational_patch(std::size_t p, std::size_t q, double u_knot, double v_knot, Vector3 offset,
                                   unsigned long long seed) {
  const auto knots = [](std::size_t degree, double inner) {
    std::vector<double> k(degree + 1, 0.0);
    k.push_back(inner);
    k.insert(k.end(), degree + 1, 1.0);
    return KnotVec::from_vec(k);
  };
  Lcg rng(seed);
  std::vector<std::vector<Vector4>> rows(p + 2);
  for (std::size_t i = 0; i < p + 2; ++i)
    for (std::size_t j = 0; j < q + 2; ++j) {
      const double w = rng.uniform(0.5, 2.0);
      const Point3 c = Point3(static_cast<double>(i) + rng.uniform(-0.3, 0.3),
                              static_cast<double>(j) + rng.uniform(-0.3, 0.3), rng.uniform(-1, 1)) +
                       offset;
      rows[i].push_back(Vector4(c.x * w, c.y * w, c.z * w, w));
    }
  return NurbsSurface(knots(p, u_knot), knots(q, v_knot), rows);
}

// A trusted surface answers as the plain scan does inside its scope (with
// another surface trusted inside it, and searched in between), and once
// the scope has ended a change in place is seen at once, in a scope of its
// own or outside any.
TEST(NurbsSurface, TrustedPresearchesGiveThePlainScansNodeInAndAfterTheirScope) {
  const NurbsSurface other = random_rational_patch(3, 2, 0.4, 0.6, Vector3(0, 0, 0), 7);
  NurbsSurface changing = quarter_cylinder();
  std::vector<Point3> points = {changing.evaluate(0.2, 0.4), Point3(0, 0, 1), Point3(5, 5, -3)};
  for (int k = 0; k < 30; ++k)
    points.emplace_back(std::sin(1.3 * k) * 2.0, std::cos(0.7 * k) * 2.0, std::sin(0.4 * k) + 1.0);
  const auto expect_plain = [&](const NurbsSurface& surface, int round, const char* where) {
    for (const Point3& p : points)
      EXPECT_EQ(surface.nearest_parameter_presearch(p, 0, 1, 0, 1),
                plainly_scanned_node(surface, p, 0, 1, 0, 1))
          << where << " " << round << " " << p.x << " " << p.y << " " << p.z;
  };
  for (int round = 0; round < 3; ++round) {
    {
      const PresearchTrust trust(&changing);
      expect_plain(changing, round, "trusted");
    }
    changing.non_rationalized_mut().control_point_mut(1, 1) = Vector4(2.0 + round, 1, 0.5, 1);
    expect_plain(changing, round, "untrusted");
    {
      const PresearchTrust outer(&other);
      {
        const PresearchTrust trust(&changing);
        expect_plain(changing, round, "inner");
        expect_plain(other, round, "outer inside inner");
      }
      changing.non_rationalized_mut().control_point_mut(0, 1) = Vector4(-1.0 - round, 0, 0.2, 1);
      expect_plain(changing, round, "after inner");
      expect_plain(other, round, "outer");
    }
  }
  const PresearchTrust none(nullptr);
  expect_plain(changing, 3, "null");
}

// The sampled grid is the plain scan's, bit for bit, whether the thread's
// basis tables answer or not: for patches of every unrolled window size and
// one wider, for patches sharing knots and box (the second of each pair is
// sampled from remembered tables), and for a knot or a box bound one ulp
// away from the one sampled just before, which must not take its tables.
TEST(NurbsSurface, PresearchGridsAreThePlainScansPointsWithRememberedBases) {
  const std::array<double, 4> unit = {0, 1, 0, 1};
  const std::array<double, 4> inner = {0.125, 0.875, 0.25, 0.75};
  for (std::size_t p = 1; p <= 4; ++p)
    for (std::size_t q = 1; q <= 4; ++q)
      for (const auto& box : {unit, inner}) {
        const NurbsSurface a = random_rational_patch(p, q, 0.4, 0.6, Vector3(0, 0, 0), 10 * p + q);
        const NurbsSurface moved = random_rational_patch(p, q, 0.4, 0.6, Vector3(7.5, -3, 2), 10 * p + q);
        for (const NurbsSurface* s : {&a, &moved, &a})
          EXPECT_TRUE(same_bits(sampled_presearch_grid(*s, box[0], box[1], box[2], box[3]),
                                evaluated_presearch_grid(*s, box)))
              << p << " " << q << " " << box[0];
        const NurbsSurface nudged =
            random_rational_patch(p, q, std::nextafter(0.4, 1.0), 0.6, Vector3(0, 0, 0), 10 * p + q);
        ASSERT_FALSE(same_bits(evaluated_presearch_grid(nudged, box), evaluated_presearch_grid(a, box)));
        EXPECT_TRUE(same_bits(sampled_presearch_grid(nudged, box[0], box[1], box[2], box[3]),
                              evaluated_presearch_grid(nudged, box)))
            << p << " " << q << " " << box[0];
        const std::array<double, 4> shifted = {box[0], box[1], box[2], std::nextafter(box[3], 0.0)};
        ASSERT_FALSE(same_bits(evaluated_presearch_grid(a, shifted), evaluated_presearch_grid(a, box)));
        EXPECT_TRUE(same_bits(sampled_presearch_grid(a, shifted[0], shifted[1], shifted[2], shifted[3]),
                              evaluated_presearch_grid(a, shifted)))
            << p << " " << q << " " << box[0];
      }
  // One knot vector read at two degrees (four or five control points):
  // the windows differ, so the tables must too.
  const KnotVec knots = KnotVec::from_vec({0, 0, 0, 0.5, 1, 1, 1});
  const auto patch = [&](std::size_t n) {
    std::vector<std::vector<Vector4>> rows;
    for (std::size_t i = 0; i < n; ++i)
      rows.push_back({Vector4(static_cast<double>(i), 0, std::cos(static_cast<double>(i)), 1),
                      Vector4(static_cast<double>(i), 1, 0.5, 1)});
    return NurbsSurface(knots, KnotVec::bezier_knots(1), rows);
  };
  const NurbsSurface quadratic = patch(4), linear = patch(5);
  ASSERT_EQ(quadratic.u_degree(), 2u);
  ASSERT_EQ(linear.u_degree(), 1u);
  for (const NurbsSurface* s : {&quadratic, &linear})
    EXPECT_TRUE(same_bits(sampled_presearch_grid(*s, 0, 1, 0, 1), evaluated_presearch_grid(*s, unit)))
        << s->u_degree();
}

// Letting go of the kept grids (as the program does once no model is open)
// changes no answer: the next searches sample them again, on this thread
// and on another that remembered them too.
TEST(NurbsSurface, ReleasedPresearchGridsAnswerAlike) {
  const std::vector<NurbsSurface> surfaces = {random_rational_patch(3, 2, 0.4, 0.6, Vector3(0, 0, 0), 21),
                                              random_rational_patch(2, 3, 0.3, 0.7, Vector3(1, 0, 0), 22)};
  Lcg rng(23);
  std::vector<Point3> points;
  for (int k = 0; k < 40; ++k) points.emplace_back(rng.uniform(-1, 4), rng.uniform(-1, 4), rng.uniform(-1, 1));
  const auto search = [&] {
    std::vector<Point2> found;
    for (const NurbsSurface& s : surfaces)
      for (const Point3& p : points) found.push_back(s.nearest_parameter_presearch(p, 0, 1, 0, 1));
    return found;
  };
  const std::vector<Point2> before = search();
  // Another thread remembers the grids before the release and searches
  // again after it.
  std::promise<void> searched, released;
  std::vector<Point2> other_before, other_after;
  std::thread other([&] {
    other_before = search();
    searched.set_value();
    released.get_future().wait();
    other_after = search();
  });
  searched.get_future().wait();
  EXPECT_GE(stored_presearch_grid_count(), surfaces.size());
  release_presearch_grids();
  EXPECT_EQ(stored_presearch_grid_count(), 0u);
  released.set_value();
  other.join();
  EXPECT_EQ(search(), before);
  EXPECT_EQ(other_before, before);
  EXPECT_EQ(other_after, before);
  EXPECT_GE(stored_presearch_grid_count(), surfaces.size());
}

// A thread keeps a bounded number of basis tables however many knot vectors
// it samples, and none for a long knot vector, whose grid is still right.
TEST(NurbsSurface, RememberedPresearchBasesStayBounded) {
  std::thread([] {
    EXPECT_EQ(remembered_basis_table_count(), 0u);
    std::vector<double> long_knots = {0, 0};
    for (int k = 1; k < 100; ++k) long_knots.push_back(k / 100.0);
    long_knots.insert(long_knots.end(), {1, 1});
    std::vector<std::vector<Vector4>> rows;
    for (std::size_t i = 0; i + 2 < long_knots.size(); ++i)
      rows.push_back({Vector4(static_cast<double>(i), 0, std::sin(0.1 * static_cast<double>(i)), 1),
                      Vector4(static_cast<double>(i), 1, 0, 1)});
    const NurbsSurface long_u(KnotVec::from_vec(long_knots), KnotVec::bezier_knots(1), rows);
    EXPECT_TRUE(same_bits(sampled_presearch_grid(long_u, 0, 1, 0, 1), evaluated_presearch_grid(long_u, {0, 1, 0, 1})));
    EXPECT_EQ(remembered_basis_table_count(), 1u);  // the short v knots alone
    const auto sample_many = [](int first, int last) {
      for (int k = first; k < last; ++k) {
        const NurbsSurface s = random_rational_patch(2, 1, 0.01 * k + 0.05, 0.5, Vector3(0, 0, 0), k);
        EXPECT_TRUE(same_bits(sampled_presearch_grid(s, 0, 1, 0, 1), evaluated_presearch_grid(s, {0, 1, 0, 1})));
      }
    };
    sample_many(0, 20);
    const std::size_t kept = remembered_basis_table_count();
    EXPECT_LT(kept, 20u);
    sample_many(20, 80);
    EXPECT_EQ(remembered_basis_table_count(), kept);
  }).join();
}

TEST(NurbsSurface, EveryPresearchAddsItsGridToTheSharedCounter) {
  const NurbsSurface s = quarter_cylinder();
  const std::uint64_t before = presearch_evaluation_count();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 25; ++i) (void)s.nearest_parameter_presearch(Point3(1, 0, 0.5), 0, 1, 0, 1);
    });
  for (std::thread& t : threads) t.join();
  // Other tests of this program may run presearches too, but not at the same
  // time as this one: the count grows by exactly the hundred grids.
  EXPECT_EQ(presearch_evaluation_count() - before, 100 * kPresearchGridEvaluations);
}

TEST(NurbsSurface, NewtonFindsTheFootPointOnTheCylinder) {
  const NurbsSurface s = quarter_cylinder();
  const Point3 p = s.evaluate(0.3, 0.4);
  const Point3 target(2 * p.x, 2 * p.y, p.z);
  const Point2 start = s.nearest_parameter_presearch(target, 0, 1, 0, 1);
  const std::optional<Point2> found = s.search_nearest_parameter(target, start, 100);
  ASSERT_TRUE(found.has_value());
  EXPECT_NEAR(found->x, 0.3, 1e-6);
  EXPECT_NEAR(found->y, 0.4, 1e-6);
  // A zero budget still performs one step, which cannot converge from afar.
  EXPECT_FALSE(s.search_nearest_parameter(target, Point2(0.9, 0.9), 0).has_value());
}

}  // namespace
}  // namespace vantorel::kernel::geometry
