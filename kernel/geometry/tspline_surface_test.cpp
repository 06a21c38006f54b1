/*
 * Checks T-spline evaluation, derivatives, conversion and transforms against results known by
 * other means. ClampedNet holds one control net that serves both as a regular T-mesh and as a
 * bicubic B-spline, so the B-spline basis supplies the expected values. Irregular meshes have no
 * such twin and are checked by differencing or by properties that must hold. Evaluation fills a
 * knot-vector cache inside the mesh, so some tests evaluate once before they look at what drops or
 * refills it.
 */
#include "kernel/geometry/tspline_surface.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "kernel/geometry/knot_vec.hpp"
#include "kernel/geometry/testing/test_support.hpp"
#include "kernel/geometry/testing/tmesh_test_fixtures.hpp"

namespace vantorel::kernel::geometry {
namespace {

using core::Point3;
using core::Vector3;
using testing::expect_near;

// A clamped bicubic B-spline and the regular T-mesh with the same control
// net: column i sits at the middle knot u[i + 2], zero intervals next to the
// border and zero edge conditions, so every point's local knots are the five
// knots of its B-spline basis function.
struct ClampedNet {
  std::vector<double> u, v;                 // the B-spline's knots
  std::vector<std::vector<Point3>> points;  // points[i][j], i along u

  // Both knot vectors need at least four entries, as the unsigned counts below would wrap
  // otherwise. Ten u-knots and nine v-knots give a 6 × 5 net.
  static ClampedNet make(std::vector<double> u, std::vector<double> v) {
    ClampedNet net{std::move(u), std::move(v), {}};
    const std::size_t nu = net.u.size() - 4, nv = net.v.size() - 4;
    for (std::size_t i = 0; i < nu; ++i) {
      net.points.emplace_back();
      for (std::size_t j = 0; j < nv; ++j)
        net.points[i].push_back({double(i) + 0.1 * double(j * j), double(j) - 0.2 * double(i),
                                 std::sin(double(i) + 2.0 * double(j))});
    }
    return net;
  }

  TsplineSurface tspline() const {
    // Dropping two knots at each end leaves one value per control point: 0, 0, 0, 0, 0.3, 0.45, 1,
    // 1, 1, 1 becomes 0, 0, 0.3, 0.45, 1, 1 for six columns. The repeated end values are the zero
    // intervals next to the border.
    const std::vector<double> s(u.begin() + 2, u.end() - 2), t(v.begin() + 2, v.end() - 2);
    return TsplineSurface(testing::grid_mesh(
        s, t, 0.0, [this](std::size_t i, std::size_t j) { return points[i][j]; }));
  }

  // The B-spline's derivative of orders (m, n), from the knot vectors' basis.
  Vector3 derivative(std::size_t m, std::size_t n, double x, double y) const {
    const auto bu = KnotVec::from_vec(u).basis_functions(3, m, x).into_dense();
    const auto bv = KnotVec::from_vec(v).basis_functions(3, n, y).into_dense();
    Vector3 sum;
    // No division by the sum of the basis functions is needed, because on a clamped knot vector
    // they sum to one.
    for (std::size_t i = 0; i < bu.size(); ++i)
      for (std::size_t j = 0; j < bv.size(); ++j) sum += points[i][j].to_vec() * (bu[i] * bv[j]);
    return sum;
  }
};

// These are the knots that to_bspline_surface uses, so a net built on them can be compared with
// its result point by point. Eleven knots carry seven cubic functions.
const std::vector<double> kSevenUniform{0, 0, 0, 0, 0.25, 0.5, 0.75, 1, 1, 1, 1};

TEST(CubicBasis, MatchesTheBsplineBasisOverItsFiveKnots) {
  const std::vector<std::vector<double>> knot_sets = {
      {0, 1, 2, 3, 4}, {0, 0.5, 2, 2.25, 4}, {0, 0, 0, 0, 1}, {0, 0, 1, 2, 2}, {0, 1, 1, 1, 3}};
  for (const auto& knots : knot_sets) {
    const KnotVec kv = KnotVec::from_vec(knots);
    for (int step = 0; step < 40; ++step) {
      // The last step stops at 39/40 of the range, so the far end, where the half-open support
      // already gives zero, is never sampled.
      const double x = knots.front() + (knots.back() - knots.front()) * step / 40.0;
      for (std::size_t order = 0; order <= 2; ++order) {
        // Five knots carry exactly one cubic function (5 − 3 − 1 = 1), hence index 0.
        const double expected = kv.basis_functions(3, order, x).into_dense().at(0);
        EXPECT_NEAR(cubic_basis_derivative(x, knots, order), expected, 1e-12)
            << "x " << x << " order " << order << " knots " << knots[1] << knots[2] << knots[3];
      }
    }
  }
}

TEST(CubicBasis, SupportIsHalfOpenAndHigherOrdersAreTheSecond) {
  EXPECT_EQ(cubic_basis(4.0, std::vector<double>{0, 1, 2, 3, 4}), 0.0);
  // With four equal knots the function is (1 − x)³, which starts at its peak. With simple knots,
  // as in the next check, it rises from zero.
  EXPECT_EQ(cubic_basis(0.0, std::vector<double>{0, 0, 0, 0, 1}), 1.0);
  EXPECT_EQ(cubic_basis(0.0, std::vector<double>{0, 1, 2, 3, 4}), 0.0);
  const std::vector<double> knots{0, 1, 2, 3, 4};
  // At 2.5 the second derivative is −0.5 while a true fifth derivative would be zero, so this
  // tells the two apart.
  EXPECT_EQ(cubic_basis_derivative(2.5, knots, 5), cubic_basis_derivative(2.5, knots, 2));
  EXPECT_EQ(testing::stop_text([] {
              (void)cubic_basis(0.5, std::vector<double>{0, 1, 2, 3});
            }),
            "A cubic basis function needs five knots, got 4.");
}

TEST(GrevilleAbscissae, AveragesThreeInnerKnots) {
  EXPECT_TRUE(greville_abscissae(std::vector<double>{0, 0, 0, 0}).empty());
  const auto bezier = greville_abscissae(std::vector<double>{0, 0, 0, 0, 1, 1, 1, 1});
  ASSERT_EQ(bezier.size(), 4u);
  const double expected[] = {0, 1.0 / 3, 2.0 / 3, 1};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(bezier[i], expected[i], 1e-15);
  const auto uniform = greville_abscissae(kSevenUniform);
  // The second value is (0 + 0 + 0.25) / 3 = 1/12 and the third (0 + 0.25 + 0.5) / 3 = 0.25; the
  // far half mirrors them.
  const std::vector<double> quarters{0, 1.0 / 12, 0.25, 0.5, 0.75, 11.0 / 12, 1};
  ASSERT_EQ(uniform.size(), quarters.size());
  for (std::size_t i = 0; i < quarters.size(); ++i) EXPECT_NEAR(uniform[i], quarters[i], 1e-15);
}

TEST(TsplineSurface, RegularMeshEqualsTheBicubicBsplineUpToTheFarBorder) {
  // The two directions differ in knots and in count, so a mix-up of u and v cannot pass unnoticed.
  const auto net =
      ClampedNet::make({0, 0, 0, 0, 0.3, 0.45, 1, 1, 1, 1}, {0, 0, 0, 0, 0.6, 1, 1, 1, 1});
  const TsplineSurface surface = net.tspline();
  const std::pair<std::size_t, std::size_t> orders[] = {{1, 0}, {0, 1}, {2, 0}, {1, 1},
                                                        {0, 2}, {2, 1}, {2, 2}};
  // Index 8 gives exactly 1.0, the far border, where every half-open support has ended and the
  // closed far ends must take over.
  for (int a = 0; a <= 8; ++a) {
    for (int b = 0; b <= 8; ++b) {
      const double u = a / 8.0, v = b / 8.0;
      SCOPED_TRACE("at " + std::to_string(u) + ", " + std::to_string(v));
      expect_near(surface.evaluate(u, v).to_vec(), net.derivative(0, 0, u, v), 1e-12);
      for (const auto& [m, n] : orders)
        expect_near(surface.evaluate_derivative(m, n, u, v), net.derivative(m, n, u, v), 1e-9);
    }
  }
}

TEST(TsplineSurface, ClosedFormDerivativesAgreeWithCentralDifferences) {
  // T-junctions and non-zero border intervals: the blending functions do not
  // sum to one, so the quotient rule is fully at work.
  const TsplineSurface surface(testing::sketch_mesh(testing::column_ending_beside_ray()).mesh);
  const double h = 1e-5;
  const std::pair<std::size_t, std::size_t> orders[] = {{1, 0}, {0, 1}, {2, 0}, {1, 1},
                                                        {0, 2}, {2, 1}, {1, 2}, {2, 2}};
  for (const auto& [u, v] : {std::pair{0.4, 0.7}, std::pair{0.9, 3.1}, std::pair{0.1, 2.2}}) {
    for (const auto& [m, n] : orders) {
      SCOPED_TRACE("order " + std::to_string(m) + ", " + std::to_string(n) + " at " +
                   std::to_string(u) + ", " + std::to_string(v));
      // Each closed form is compared with a difference of the one an order lower, so errors cannot
      // hide in a chain: (2, 2) rests on (1, 2), then (0, 2), (0, 1) and finally the point itself.
      Vector3 difference;
      if (m > 0) {
        difference = (surface.partial_derivative(m - 1, n, u + h, v) -
                      surface.partial_derivative(m - 1, n, u - h, v)) /
                     (2 * h);
      } else {
        // Here n is at least 1, because (0, 0) is not in the list; otherwise n − 1 would wrap.
        difference = (surface.partial_derivative(0, n - 1, u, v + h) -
                      surface.partial_derivative(0, n - 1, u, v - h)) /
                     (2 * h);
      }
      expect_near(surface.evaluate_derivative(m, n, u, v), difference, 1e-4);
    }
  }
}

TEST(TsplineSurface, PartialDerivativeUsesClosedFormsThenDifferences) {
  const auto net = ClampedNet::make(kSevenUniform, kSevenUniform);
  const TsplineSurface surface = net.tspline();
  // Both parameters lie well inside a knot span, [0.25, 0.5) and [0.5, 0.75), so the difference
  // steps never cross a knot, where the third derivative jumps.
  const double u = 0.4, v = 0.6;
  // Exact equality holds only if no differencing is involved for orders up to 2.
  EXPECT_EQ(surface.partial_derivative(0, 0, u, v), surface.evaluate(u, v).to_vec());
  EXPECT_EQ(surface.partial_derivative(2, 2, u, v), surface.evaluate_derivative(2, 2, u, v));
  EXPECT_EQ(surface.partial_derivative(1, 2, u, v), surface.evaluate_derivative(1, 2, u, v));
  // Cubic in each direction inside a span: third derivatives are constant
  // there, so the differences reproduce them (two nested differences only
  // to about 1e-2, from rounding).
  const struct {
    std::size_t m, n;
    double tolerance;
  } differenced[] = {{3, 0, 1e-4}, {0, 3, 1e-4}, {1, 3, 1e-2}};
  for (const auto& [m, n, tolerance] : differenced) {
    SCOPED_TRACE("order " + std::to_string(m) + ", " + std::to_string(n));
    expect_near(surface.partial_derivative(m, n, u, v), net.derivative(m, n, u, v), tolerance);
  }
  EXPECT_EQ(testing::stop_text([&] { (void)surface.evaluate_derivative(3, 0, u, v); }),
            "T-spline closed-form derivatives go up to order 2 in each direction, got (3, 0).");
}

TEST(TsplineSurface, SinglePointIsConstantWhereItsBlendingFunctionIsNonZero) {
  auto p = std::make_shared<TmeshControlPoint>(Point3(1, 2, 3));
  p->write()->knot_coordinates = {0, 0};
  const TsplineSurface surface(Tmesh({p}));
  // With one control point the quotient P·B / B is P wherever B is not zero, and its derivatives
  // vanish.
  expect_near(surface.evaluate(0.3, -0.2).to_vec(), Vector3(1, 2, 3), 1e-15);
  for (const auto& [m, n] : {std::pair<std::size_t, std::size_t>{1, 0}, {0, 1}, {1, 1}, {2, 2}})
    expect_near(surface.evaluate_derivative(m, n, 0.3, -0.2), Vector3(0, 0, 0), 1e-12);
}

TEST(TsplineSurface, EmptyMeshAndPointsOutsideEverySupportAreNotFinite) {
  // With no control points both sums are zero, and 0 / 0 is NaN.
  const Point3 empty = TsplineSurface().evaluate(0.5, 0.5);
  EXPECT_TRUE(std::isnan(empty.x) && std::isnan(empty.y) && std::isnan(empty.z));
  const TsplineSurface surface = ClampedNet::make(kSevenUniform, kSevenUniform).tspline();
  EXPECT_FALSE(std::isfinite(surface.evaluate(1.5, 0.5).x));
  EXPECT_FALSE(std::isfinite(surface.evaluate(0.5, -0.1).x));
}

TEST(TsplineSurface, FailedInferenceStopsEvaluationAndIsRetriedNextTime) {
  auto p = std::make_shared<TmeshControlPoint>(Point3(1, 2, 3));
  p->write()->knot_coordinates = {0, 0};
  // Without these two connections the knots in their directions cannot be inferred. The surface's
  // mesh holds this same point, so changes made through p reach it.
  p->write()->connection(TmeshDirection::Up).reset();
  p->write()->connection(TmeshDirection::Left).reset();
  const TsplineSurface surface(Tmesh({p}));
  EXPECT_EQ(testing::stop_text([&] { (void)surface.evaluate(0, 0); }),
            "T-mesh evaluation failed: TmeshConnectionNotFound");
  EXPECT_EQ(testing::stop_text([&] { (void)surface.evaluate_derivative(1, 0, 0, 0); }),
            "T-mesh evaluation failed: TmeshConnectionNotFound");
  EXPECT_EQ(surface.try_evaluate(0, 0).error().kind, GeometryError::Kind::TmeshConnectionNotFound);
  // A failed inference must leave no cache behind, or the next evaluation would take it for a
  // finished one.
  EXPECT_FALSE(surface.mesh().has_knot_vectors());

  // The repair goes through p alone and nothing clears a cache, so the success below shows that
  // inference ran again.
  p->write()->connection(TmeshDirection::Up) = TmeshConnection::edge_condition(1.0);
  p->write()->connection(TmeshDirection::Left) = TmeshConnection::edge_condition(1.0);
  EXPECT_EQ(surface.evaluate(0, 0), Point3(1, 2, 3));
}

TEST(TsplineSurface, ConvertsToTheBsplineItReproduces) {
  const auto net = ClampedNet::make(kSevenUniform, kSevenUniform);
  // The T-spline already lies in the space of the target B-spline, and interpolation at the
  // Greville points is unique there, so it must return the original net.
  const BsplineSurface<Point3> converted = net.tspline().to_bspline_surface();
  EXPECT_EQ(converted.u_knot_vec().as_slice(), kSevenUniform);
  EXPECT_EQ(converted.v_knot_vec().as_slice(), kSevenUniform);
  ASSERT_EQ(converted.n_u(), 7u);
  ASSERT_EQ(converted.n_v(), 7u);
  for (std::size_t i = 0; i < 7; ++i)
    for (std::size_t j = 0; j < 7; ++j)
      expect_near(converted.control_point(i, j).to_vec(), net.points[i][j].to_vec(), 1e-12);
}

TEST(TsplineSurface, ConversionOfAMeshFarFromTheUnitSquareIsNotFinite) {
  const auto sketched = testing::sketch_mesh(testing::facing_junctions(), testing::wavy);
  for (const auto& point : sketched.mesh.control_points()) {
    auto state = point->write();
    // A shift of 20 in u takes the supports away from [0, 1]², so the interpolated samples are not
    // finite and the solve carries that into the control points. The conversion itself still
    // completes.
    state->knot_coordinates.first += 20.0;
  }
  const BsplineSurface<Point3> converted =
      TsplineSurface(Tmesh(sketched.mesh)).to_bspline_surface();
  EXPECT_FALSE(std::isfinite(converted.control_point(3, 3).x));
}

TEST(TsplineSurface, TransformMovesThePointsAndDropsTheCache) {
  TsplineSurface surface(testing::sketch_mesh(testing::offset_column_above()).mesh);
  // Also fills the cache, which gives the copy's transform something to drop.
  const Point3 before = surface.evaluate(0.6, 2.0);
  ASSERT_TRUE(surface.mesh().has_knot_vectors());

  TsplineSurface copy = surface;  // a copy shares no control point
  const auto m = core::Matrix4::from_translation({1, -2, 0.5}) * core::Matrix4::from_scale(2.0);
  copy.transform_by(m);
  EXPECT_FALSE(copy.mesh().has_knot_vectors());
  // The map is affine and the blend is normalised, so mapping the control points equals mapping
  // the surface point. A perspective map would not allow this comparison.
  expect_near(copy.evaluate(0.6, 2.0).to_vec(), core::transform_point(m, before).to_vec(), 1e-12);
  EXPECT_EQ(surface.evaluate(0.6, 2.0), before);
}

TEST(TsplineSurface, ConcurrentFirstEvaluationsAgree) {
  const TsplineSurface surface(testing::sketch_mesh(testing::facing_junctions()).mesh);
  std::vector<Point3> results(4);
  std::vector<std::thread> threads;
  // The const evaluations race to fill the same cache. Each thread captures its own k by value and
  // writes only its own slot of a vector that is already full size, so the results need no lock,
  // only the joins before they are read.
  for (std::size_t k = 0; k < results.size(); ++k)
    threads.emplace_back([&, k] { results[k] = surface.evaluate(0.7, 2.0); });
  for (auto& thread : threads) thread.join();
  for (const auto& r : results) EXPECT_EQ(r, results.front());
}

}  // namespace
}  // namespace vantorel::kernel::geometry
