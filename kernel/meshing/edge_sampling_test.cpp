#include "kernel/meshing/edge_sampling.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "kernel/cancel/cancel.hpp"
#include "kernel/topology/testing/test_solids.hpp"

namespace vantorel::kernel::meshing {
namespace {

TEST(EdgeSampling, SplitsWhereTheTangentTurnsBeyondTheLimit) {
  const geometry::Curve half = topology::testing::half_circle(1.0, 0.0, 0.0);
  // One chord at tolerance 10; 180° of turning halves it to 90° pieces
  // without a limit, down to 11.25° pieces with the 12° limit.
  EXPECT_EQ(sample_edge_polyline(half, 10.0, std::nullopt).size(), 3u);
  EXPECT_EQ(sample_edge_polyline(half, 10.0, 0.20943951023931953).size(), 17u);
  const geometry::Curve line = geometry::Line<core::Point3>{{0, 0, 0}, {1, 2, 3}};
  EXPECT_EQ(sample_edge_polyline(line, 0.01, 0.1).size(), 2u);
  EXPECT_DOUBLE_EQ(turning_limit(std::nan("")), std::numbers::pi / 2);
  EXPECT_DOUBLE_EQ(turning_limit(3.0), std::numbers::pi / 2);
}

// The turning the sampling measures over [a, b].
double turning(const geometry::Curve& curve, double a, double b) {
  const auto angle = [](const core::Vector3& x, const core::Vector3& y) {
    const double c = core::dot(x, y) / (core::magnitude(x) * core::magnitude(y));
    return std::acos(std::clamp(c, -1.0, 1.0));
  };
  const core::Vector3 da = curve.derivative(a), dm = curve.derivative((a + b) * 0.5),
                      db = curve.derivative(b);
  return angle(da, dm) + angle(dm, db);
}

geometry::Curve quadratic(std::vector<double> knots, std::vector<core::Point3> points) {
  return geometry::BsplineCurve<core::Point3>(geometry::KnotVec::from_vec(std::move(knots)),
                                              std::move(points));
}

TEST(EdgeSampling, TurningBoundHoldsOnlyWhereTheTangentTurnsLess) {
  struct Case {
    const char* name;
    geometry::Curve curve;
    double limit;
  };
  const double right = std::numbers::pi / 2;
  const std::vector<Case> cases = {
      {"half circle", topology::testing::half_circle(2.0, 1.0, 0.3), right},
      {"half circle, 12 degrees", topology::testing::half_circle(1.0, 0.0, 0.0), 0.2094},
      // A corner of 135° at the double knot 0.5: an interval ending there
      // meets the tangent after it.
      {"corner",
       quadratic({0, 0, 0, 0.5, 0.5, 1, 1, 1},
                 {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1, 1, 0}, {0, 2, 0}}),
       right},
      // One span turning back on itself.
      {"hairpin", quadratic({0, 0, 0, 1, 1, 1}, {{0, 0, 0}, {1, 0, 0}, {0, 0.2, 0.1}}), right},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<SplineTurningBound> bound = SplineTurningBound::of(c.curve, c.limit);
    ASSERT_TRUE(bound.has_value());
    const auto [t0, t1] = c.curve.parameter_range();
    constexpr int kSteps = 40;
    for (int i = 0; i < kSteps; ++i)
      for (int j = i + 1; j <= kSteps; ++j) {
        const double a = t0 + (t1 - t0) * i / kSteps, b = t0 + (t1 - t0) * j / kSteps;
        if (bound->holds(a, b)) {
          EXPECT_LE(turning(c.curve, a, b), c.limit) << a << " " << b;
        }
      }
  }
  const geometry::Curve corner = cases[2].curve;
  const SplineTurningBound bound = *SplineTurningBound::of(corner, right);
  EXPECT_TRUE(bound.holds(0.4, 0.45));
  EXPECT_FALSE(bound.holds(0.4, 0.5));
  EXPECT_GT(turning(corner, 0.4, 0.5), right);
  // Short pieces of a circle are bounded, so the tangents are spared.
  EXPECT_TRUE(SplineTurningBound::of(cases[0].curve, right)->holds(0.3, 0.31));
}

TEST(EdgeSampling, TurningBoundRefusesWhatItCannotBound) {
  const geometry::Curve line = geometry::Line<core::Point3>{{0, 0, 0}, {1, 2, 3}};
  EXPECT_FALSE(SplineTurningBound::of(line, 1.0).has_value());
  const geometry::Curve circle = topology::testing::half_circle(1.0, 0.0, 0.0);
  EXPECT_FALSE(SplineTurningBound::of(circle, 1e-4).has_value());
  EXPECT_FALSE(SplineTurningBound::of(circle, std::nan("")).has_value());
  // A negative weight leaves the tangent outside the legs' cone.
  const geometry::Curve negative = geometry::NurbsCurve<core::Vector4>(
      geometry::KnotVec::from_vec({0, 0, 0, 1, 1, 1}),
      {core::Vector4(0, 0, 0, 1), core::Vector4(-1, 0, 0, -1), core::Vector4(1, 1, 0, 1)});
  EXPECT_FALSE(SplineTurningBound::of(negative, 1.0).has_value());
  // Outside the curve's range nothing holds.
  EXPECT_FALSE(SplineTurningBound::of(circle, 1.0)->holds(-0.1, 0.01));
}

// One call for several tolerances samples each as its own call does, bit
// for bit: spline edges (one subdivision and one turning bound for all),
// with and without the turning splits, and the kinds divided per tolerance.
TEST(EdgeSampling, SeveralTolerancesSampleAsOneCallEach) {
  struct Case {
    const char* name;
    geometry::Curve curve;
    std::vector<double> tolerances;
    std::optional<double> angle;
  };
  const Case cases[] = {
      {"half circle", topology::testing::half_circle(2.0, 1.0, 0.3), {2e-4, 8e-4}, std::nullopt},
      {"half circle, turning splits", topology::testing::half_circle(1.0, 0.0, 0.0), {0.5, 2.0, 1.0}, 0.2094},
      {"corner", quadratic({0, 0, 0, 0.5, 0.5, 1, 1, 1}, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1, 1, 0}, {0, 2, 0}}),
       {1e-4, 4e-4}, 0.3},
      {"finer second", topology::testing::half_circle(2.0, 1.0, 0.3), {8e-4, 2e-4}, std::nullopt},
      {"control polygon", quadratic({0, 0, 1, 2, 2}, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}), {1e-3, 4e-3}, 0.1},
      {"line", geometry::Line<core::Point3>{{0, 0, 0}, {1, 2, 3}}, {1e-3, 4e-3}, 0.1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::vector<core::Point3>> together =
        sample_edge_polylines(c.curve, c.tolerances, c.angle);
    ASSERT_EQ(together.size(), c.tolerances.size());
    for (std::size_t k = 0; k < c.tolerances.size(); ++k)
      EXPECT_EQ(together[k], sample_edge_polyline(c.curve, c.tolerances[k], c.angle)) << "tolerance " << k;
  }
}

TEST(EdgeSampling, CancelledSamplingDoesNotReturn) {
  const CancelToken token = CancelToken::make();
  token.cancel();
  const CancelScope scope(token);
  EXPECT_THROW(sample_edge_polyline(topology::testing::half_circle(1.0, 0.0, 0.0), 0.01, 0.2),
               Cancelled);
}

}  // namespace
}  // namespace vantorel::kernel::meshing
