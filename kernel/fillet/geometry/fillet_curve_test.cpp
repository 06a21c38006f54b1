/*
 * Tests the fillet curves on planes, a bent patch and a quarter circle. Derivatives are compared
 * with central differences; reversing and cutting are checked by evaluating the results against
 * the original curve. Most intersection cases use a floor and a wall plane that meet in the y
 * axis, so found points and tangents can be worked out by hand. The remaining tests cover the
 * fallbacks to the leader, some with exact equality because the leader's value must come back
 * untouched.
 */
#include "kernel/fillet/geometry/fillet_curve.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/fillet/geometry/fillet_curve_impl.hpp"
#include "kernel/fillet/geometry/testing/test_fixtures.hpp"

namespace vantorel::kernel::fillet {
namespace {

using testing::bent_cylinder_patch;
using testing::expect_near;
using testing::floor_plane;
using testing::KnotVec;
using testing::plane_patch;
using testing::quarter_circle;
using testing::rational_line;
using testing::wall_plane;

// A leader beside the common line of the floor and the wall, on a tilted plane.
ParameterCurve skew_leader() {
  // Runs from (0.4, −0.4, 0.27) to (0.6, 4.4, 0.71) with the constant derivative (0.2, 4.8, 0.44),
  // so it stays clear of the y axis and evaluate has to move its points.
  return {plane_patch({0.3, -1, 0.2}, {0, 6, 0.5}, {1, 0, 0.2}), {0.1, 0.1}, {0.9, 0.3}};
}

struct DifferenceCase {
  std::string name;
  FilletCurve curve;
  // Parameters well inside the range: within the end snap an intersection curve is constant, and a
  // difference taken there would say nothing about the derivative.
  std::vector<double> ts;
};

std::vector<DifferenceCase> difference_cases() {
  return {
      {"rational quarter circle", quarter_circle(), {0.2, 0.7}},
      {"segment on a rational patch",
       ParameterCurve{bent_cylinder_patch(), {0.1, 0.2}, {0.9, 0.7}},
       {0.3, 0.8}},
      {"intersection curve",
       IntersectionCurve(floor_plane(), wall_plane(), skew_leader()),
       {0.4, 0.6}},
  };
}

TEST(FilletCurve, DerivativesMatchCentralDifferences) {
  constexpr double h = 1e-5;
  for (const DifferenceCase& c : difference_cases()) {
    for (const double t : c.ts) {
      const Vector3 first = (c.curve.evaluate(t + h) - c.curve.evaluate(t - h)) / (2.0 * h);
      expect_near(c.curve.derivative(t), first, 1e-6, c.name + " first at " + std::to_string(t));
      // Differences derivative and not evaluate, which loses far less to rounding than a second
      // difference of points would; it relies on the check just above.
      const Vector3 second = (c.curve.derivative(t + h) - c.curve.derivative(t - h)) / (2.0 * h);
      expect_near(c.curve.second_derivative(t), second, 1e-5,
                  c.name + " second at " + std::to_string(t));
    }
  }
}

TEST(FilletCurve, ParameterRangeFollowsTheKind) {
  EXPECT_EQ(FilletCurve(rational_line({0, 0, 0}, {1, 0, 0}, 2.0, 5.0)).parameter_range(),
            (std::pair{2.0, 5.0}));
  EXPECT_EQ(FilletCurve(skew_leader()).parameter_range(), (std::pair{0.0, 1.0}));
  EXPECT_EQ(
      FilletCurve(IntersectionCurve(floor_plane(), wall_plane(), skew_leader())).parameter_range(),
      (std::pair{0.0, 1.0}));
}

TEST(FilletCurve, InverseRunsTheCurveBackwards) {
  // Five knots and three control points make this degree 1. The uneven knot 1 and the weight 2
  // show that knots are mirrored and weights travel with their points.
  const RationalCurve polyline(KnotVec::from_vec({0, 0, 1, 3, 3}),
                               {{0, 0, 0, 1}, {2, 2, 0, 2}, {3, 0, 1, 1}});
  const FilletCurve reversed = FilletCurve(polyline).inverse();
  const auto& r = std::get<RationalCurve>(reversed.kind);
  EXPECT_EQ(r.knot_vec().as_slice(), (std::vector<double>{0, 0, 2, 3, 3}));
  EXPECT_EQ(r.control_points(), (std::vector<Vector4>{{3, 0, 1, 1}, {2, 2, 0, 2}, {0, 0, 0, 1}}));

  const std::vector<FilletCurve> curves = {
      polyline, ParameterCurve{bent_cylinder_patch(), {0.1, 0.2}, {0.9, 0.7}},
      IntersectionCurve(floor_plane(), wall_plane(), skew_leader())};
  for (const FilletCurve& c : curves) {
    const auto [a, b] = c.parameter_range();
    const FilletCurve inv = c.inverse();
    for (const double f : {0.15, 0.5, 0.85}) {
      const double t = a + f * (b - a);
      // The mirrored parameter is a + b − t, which also holds for ranges that do not start at 0:
      // on [0, 3], t = 0.45 is compared with 2.55.
      const Point3 p = c.evaluate(t), q = inv.evaluate(a + b - t);
      EXPECT_NEAR(distance(p, q), 0.0, 1e-12) << "kind " << c.kind.index() << " at " << t;
    }
  }
}

TEST(FilletCurve, CutPartsMeetAtTheCutPoint) {
  // The intersection leader runs along the common line of the two planes.
  const ParameterCurve on_line{floor_plane(), {0.0, 0.1}, {0.0, 0.9}};
  struct Case {
    FilletCurve curve;
    double t;
  };
  const std::vector<Case> cases = {
      {rational_line({0, 0, 0}, {4, 2, 0}, 0.0, 2.0), 1.5},
      {ParameterCurve{bent_cylinder_patch(), {0.1, 0.2}, {0.9, 0.7}}, 0.5},
      {IntersectionCurve(floor_plane(), wall_plane(), on_line), 0.5}};
  // Taken by value because cut shortens the curve it is called on.
  for (Case c : cases) {
    const bool rational = c.curve.kind.index() == 0;
    const auto [a, b] = c.curve.parameter_range();
    // Has to be read before the cut, after which t no longer names the same point on a segment.
    const Point3 at_cut = c.curve.evaluate(c.t);
    const FilletCurve after = c.curve.cut(c.t);
    const auto first_range = c.curve.parameter_range();
    const auto second_range = after.parameter_range();
    // The rational line on [0, 2] cut at 1.5 gives [0, 1.5] and [1.5, 2]; the other kinds start
    // over at [0, 1].
    EXPECT_EQ(first_range, (rational ? std::pair{a, c.t} : std::pair{0.0, 1.0}));
    EXPECT_EQ(second_range, (rational ? std::pair{c.t, b} : std::pair{0.0, 1.0}));
    EXPECT_NEAR(distance(c.curve.evaluate(first_range.second), at_cut), 0.0, 1e-12)
        << "kind " << c.curve.kind.index();
    EXPECT_NEAR(distance(after.evaluate(second_range.first), at_cut), 0.0, 1e-12)
        << "kind " << c.curve.kind.index();
  }
}

TEST(IntersectionCurve, SnapsToLeaderEndsWithoutSearching) {
  const IntersectionCurve c(floor_plane(), wall_plane(), skew_leader());
  const Point3 start = c.leader.surface_point(c.leader.p0);
  EXPECT_EQ(c.evaluate(0.0000005), start);
  // Shows that the leader has already moved at this parameter, so the equality above comes from
  // the snap and not from rounding.
  EXPECT_NE(c.leader.evaluate(0.0000005), start);
  EXPECT_EQ(c.evaluate(1.0 - 0.0000005), c.leader.surface_point(c.leader.p1));
}

TEST(IntersectionCurve, FollowsTheLeaderWhereTheSurfacesDoNotMeet) {
  // Two parallel planes one unit apart never meet.
  const IntersectionCurve c(floor_plane(), plane_patch({0, -1, 1}, {4, 0, 0}, {0, 6, 0}),
                            skew_leader());
  EXPECT_EQ(c.evaluate(0.5), c.leader.evaluate(0.5));
  EXPECT_EQ(c.derivative(0.5), c.leader.derivative(0.5));
}

TEST(IntersectionCurve, DerivativeAtAFoundPointRunsAlongTheCommonLine) {
  // A straight leader beside the y axis; the found point is where its normal
  // plane meets the axis. The derivative is parallel to the axis and keeps
  // pace with the leader: Q′·L′ = |L′|².
  const IntersectionCurve c(floor_plane(), wall_plane(), skew_leader());
  const double t = 0.4;
  const Point3 l = c.leader.evaluate(t);
  const Vector3 l1 = c.leader.derivative(t);
  // Solves (Q − l)·l1 = 0 for Q = (0, q, 0). With l = (0.48, 1.52, 0.446) and l1 = (0.2, 4.8,
  // 0.44), q is about 1.5809.
  const double q = l.y + (l.x * l1.x + l.z * l1.z) / l1.y;
  // The floor carries y in its second parameter and the wall in its first, both as (y + 1)/6, here
  // about 0.4301.
  const IntersectionPoint at{{0.0, (q + 1.0) / 6.0}, {0.0, q, 0.0}, {(q + 1.0) / 6.0, 0.0}};
  // The leader is straight, so its second derivative is zero and the result is (0, |l1|²/l1.y, 0),
  // about (0, 4.8487, 0).
  const Vector3 d = detail::derivative_at(c, at, l, l1, Vector3{});
  EXPECT_NEAR(d.x, 0.0, 1e-12);
  EXPECT_NEAR(d.z, 0.0, 1e-12);
  EXPECT_NEAR(dot(d, l1), magnitude2(l1), 1e-12);

  // Tangent surfaces: the leader's derivative stands.
  const IntersectionCurve tangent(floor_plane(), floor_plane(), skew_leader());
  // The second parameter pair was meant for the wall, but a plane has the same normal everywhere,
  // so N0 × N1 is still zero.
  EXPECT_EQ(detail::derivative_at(tangent, at, l, l1, Vector3{}), l1);
}

TEST(IntersectionCurve, DerivativeAtKeepsTheLeadersWhereTheLeaderCrossesTheCommonLine) {
  // A leader tangent in the plane of the two normals (+z, +x) has no
  // component along the common line: the scale would divide by zero.
  const IntersectionCurve c(floor_plane(), wall_plane(), skew_leader());
  // Q − l is (−0.3, 0, −0.2), so in the last case (−0.2)·(−5) = 1 cancels |l1|² = 1 exactly.
  const IntersectionPoint at{{0.0, 0.25}, {0.0, 0.5, 0.0}, {0.25, 0.0}};
  const Point3 l(0.3, 0.5, 0.2);
  struct Case {
    Vector3 l1, l2;
  };
  // The quotient would be ±infinite, or 0/0 for the last: (Q − l)·l2 = |l1|².
  for (const Case& k : {Case{{1, 0, 0}, {}}, Case{{0, 0, -2}, {0, 1, 0}}, Case{{1, 0, 1}, {}},
                        Case{{1, 0, 0}, {0, 0, -5}}}) {
    EXPECT_EQ(detail::derivative_at(c, at, l, k.l1, k.l2), k.l1);
  }
}

}  // namespace
}  // namespace vantorel::kernel::fillet
