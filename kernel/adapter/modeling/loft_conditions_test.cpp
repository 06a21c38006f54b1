/*
 * Checks the loft end conditions from single points up to whole boundary curves, against values
 * that can be worked out by hand. Boxes, cylinders and a ball serve as the neighbouring bodies,
 * and small builders make the section curves and the end conditions. The first group queries
 * leaving_direction and the corners, including its refusals word for word. The later tests cover
 * the tangent of a rational curve, the least-squares fit and the final weighted vectors. Where
 * possible the probe equals the point, which works as long as the point is away from a body
 * corner.
 */
#include "kernel/adapter/modeling/loft_conditions.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/modeling/primitives.hpp"
#include "kernel/adapter/modeling/sphere.hpp"

namespace vantorel::kernel::adapter::loft {
namespace {

using core::Point3;
using core::Vector3;
using core::Vector4;
using geometry::KnotVec;

// Not one half but √2/2, about 0.7071: the sine and cosine of 45° and also the middle weight of a
// quarter circle.
const double kHalf = std::numbers::sqrt2 / 2;

void expect_near(const Vector3& got, const Vector3& want, double tol, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, tol) << what;
  EXPECT_NEAR(got.y, want.y, tol) << what;
  EXPECT_NEAR(got.z, want.z, tol) << what;
}

SectionCurve line(Point3 a, Point3 b) {
  return SectionCurve(KnotVec::bezier_knots(1), {core::to_homogeneous(a), core::to_homogeneous(b)});
}

// The upper half of the circle of radius r about (0, 0, z), two rational
// quadratic pieces, counter-clockwise from (r, 0, z).
SectionCurve half_circle(double r, double z) {
  const double w = kHalf;
  // The control points are homogeneous, with coordinates already multiplied by the weight: the
  // corner (r, r, z) is stored as (r · w, r · w, z · w, w). The doubled knot 0.5 joins the two
  // quarter circles at (0, r, z).
  return SectionCurve(KnotVec::from_vec({0, 0, 0, 0.5, 0.5, 1, 1, 1}), {{r, 0, z, 1},
                                                                        {r * w, r * w, z * w, w},
                                                                        {0, r, z, 1},
                                                                        {-r * w, r * w, z * w, w},
                                                                        {-r, 0, z, 1}});
}

// A cubic Bézier piece along x, at height z.
SectionCurve cubic(double x0, double x1, double z) {
  std::vector<Vector4> points;
  // Evenly spaced control points with weight 1 make x linear in the parameter, so on the range 0
  // to 1 a sample at t = 0.0125 lies at x = 0.0125.
  for (int i = 0; i < 4; ++i) points.push_back({x0 + (x1 - x0) * i / 3.0, 0.0, z, 1.0});
  return SectionCurve(KnotVec::bezier_knots(3), std::move(points));
}

// The context stays empty, which is what selects the normal kind.
LoftEnd normal_end(bool curvature = false) {
  LoftEnd end;
  end.label = "start";
  end.curvature = curvature;
  return end;
}

// A tangent condition on the part's other bodies.
LoftEnd tangent_end(const std::vector<api::ShapeHandle>& bodies, const std::string& label,
                    bool curvature = false) {
  KernelResult<AdjacentFaceContext> context = adjacent_face_context(bodies, label);
  // An ASSERT cannot be used here because it returns without a value, and this function must
  // return one.
  EXPECT_TRUE(context.has_value()) << context.error();
  LoftEnd end;
  end.context = std::move(context.value());
  end.label = label;
  end.curvature = curvature;
  return end;
}

api::ShapeHandle box(Point3 a, Point3 b) { return box_operation(a, b).value(); }

TEST(LeavingDirection, NormalConditionAnswersTheSectionNormalEverywhere) {
  const LoftEnd end = normal_end();
  // A unit vector off the axes, so a swapped or dropped component would show.
  const Vector3 n{0, 0.6, 0.8};
  const auto at_point = leaving_direction(end, {3, 4, 5}, {3, 4, 5}, {1, 0, 0}, n);
  ASSERT_TRUE(at_point.has_value());
  expect_near(at_point.value().direction, n, 0, "direction");
  expect_near(at_point.value().normal, n, 0, "normal");
  EXPECT_EQ(at_point.value().curvature, 0.0);

  // A half disc: the arc and its diameter form a closed loop of two curves. Both sides of a corner
  // give the same normal, so there is no crease and the averaging branch runs. That branch
  // renormalises, hence a tolerance of 1e-15 instead of the exact match above.
  const std::vector<SectionCurve> loop{half_circle(2, 0), line({-2, 0, 0}, {2, 0, 0})};
  const auto corners = corner_leaving_directions(end, n, loop);
  ASSERT_TRUE(corners.has_value());
  ASSERT_EQ(corners.value().size(), 2u);
  for (const LeavingDirection& c : corners.value()) {
    expect_near(c.direction, n, 1e-15, "corner direction");
    expect_near(c.normal, n, 1e-15, "corner normal");
    EXPECT_EQ(c.curvature, 0.0);
  }
}

TEST(LeavingDirection, TopOfABoxContinuesItsSideWallsAndCornersFollowTheCrease) {
  // The section lies on the top face (z = 5) and the next section above it.
  const std::vector<api::ShapeHandle> bodies{box({0, 0, 0}, {10, 10, 5})};
  const LoftEnd end = tangent_end(bodies, "start");
  const Vector3 up{0, 0, 1};
  // One point on each side of the top face, with the tangent running counter-clockwise. Of the two
  // faces at such an edge the top is skipped, and the wall must supply both the direction and its
  // outward normal.
  const struct {
    Point3 p;
    Vector3 tangent, wall;
  } points[] = {
      {{5, 0, 5}, {1, 0, 0}, {0, -1, 0}},
      {{10, 3, 5}, {0, 1, 0}, {1, 0, 0}},
      {{2, 10, 5}, {-1, 0, 0}, {0, 1, 0}},
      {{0, 7, 5}, {0, -1, 0}, {-1, 0, 0}},
  };
  for (const auto& c : points) {
    const auto answer = leaving_direction(end, c.p, c.p, c.tangent, up);
    ASSERT_TRUE(answer.has_value()) << answer.error();
    expect_near(answer.value().direction, up, 1e-12, "direction");
    expect_near(answer.value().normal, c.wall, 1e-12, "normal of the outward wall");
  }

  // The outline follows the top face's four edges.
  const std::vector<SectionCurve> loop{line({0, 0, 5}, {10, 0, 5}), line({10, 0, 5}, {10, 10, 5}),
                                       line({10, 10, 5}, {0, 10, 5}), line({0, 10, 5}, {0, 0, 5})};
  // Corner i is where curve i starts, so corner 0 at the origin side joins the walls x = 0 and y =
  // 0. Their normals cross to the vertical crease and average to (-0.7071, -0.7071, 0).
  const auto corners = corner_leaving_directions(end, up, loop);
  ASSERT_TRUE(corners.has_value()) << corners.error();
  const Vector3 corner_normals[] = {
      {-kHalf, -kHalf, 0}, {kHalf, -kHalf, 0}, {kHalf, kHalf, 0}, {-kHalf, kHalf, 0}};
  for (std::size_t i = 0; i < 4; ++i) {
    expect_near(corners.value()[i].direction, up, 1e-12, "crease " + std::to_string(i));
    expect_near(corners.value()[i].normal, corner_normals[i], 1e-12, "corner " + std::to_string(i));
  }

  // An end section on the bottom face, its neighbour below: the direction
  // points down, towards the neighbour.
  const LoftEnd bottom = tangent_end(bodies, "end");
  // The wall normal (0,-1,0) crossed with the tangent gives (0,0,1), which is against the section
  // normal (0,0,-1), so this exercises the flip towards the neighbour.
  const auto answer = leaving_direction(bottom, {5, 0, 0}, {5, 0, 0}, {1, 0, 0}, -up);
  ASSERT_TRUE(answer.has_value()) << answer.error();
  expect_near(answer.value().direction, -up, 1e-12, "bottom direction");
}

TEST(LeavingDirection, CurvatureAlongACylinderWallIsZeroAndTheWallNormalRadial) {
  const api::ShapeHandle cylinder = cylinder_operation({0, 0, 0}, {0, 0, 1}, 2, 6).value();
  const LoftEnd end = tangent_end({cylinder}, "start", true);
  // The point at 45° on the top rim. Its tangent follows the rim, so the loft continues along the
  // straight ruling of the wall, whose normal curvature is zero.
  const Point3 p{2 * kHalf, 2 * kHalf, 6};
  const auto answer = leaving_direction(end, p, p, {-kHalf, kHalf, 0}, {0, 0, 1});
  ASSERT_TRUE(answer.has_value()) << answer.error();
  expect_near(answer.value().direction, {0, 0, 1}, 1e-9, "along the wall");
  expect_near(answer.value().normal, {kHalf, kHalf, 0}, 1e-9, "radial");
  EXPECT_NEAR(answer.value().curvature, 0.0, 1e-9);
}

TEST(LeavingDirection, CurvatureAcrossACylinderRulingIsTheInverseRadiusInward) {
  // A section outline along the top ruling of a cylinder lying along x
  // (radius 2), the section plane y = 0 and the neighbour towards +y: the
  // loft leaves round the circumference, where the wall curves away from
  // its outward normal by 1/2.
  const api::ShapeHandle cylinder = cylinder_operation({0, 0, 0}, {1, 0, 0}, 2, 10).value();
  LoftEnd end = tangent_end({cylinder}, "end", true);
  AdjacentFaceContext& context = *end.context;
  // Finds the curved side wall by skipping the flat caps, so the test does not depend on the order
  // of the faces.
  std::uint32_t wall = 0;
  while (context.faces.at(wall).is_plane) ++wall;
  // Replaces the edges by one hand-made edge along the ruling at z = 2 that names only the wall,
  // so the query follows this line whatever edges the cylinder was built with.
  context.edges = {AdjacentEdge{{{0, 0, 2}, {10, 0, 2}}, {wall}}};
  const Point3 p{4, 0, 2};
  // The outward normal (0,0,1) crossed with the tangent (1,0,0) gives (0,1,0), round the
  // circumference. The wall bends away from that normal with radius 2, hence -1/2.
  const auto answer = leaving_direction(end, p, p, {1, 0, 0}, {0, 1, 0});
  ASSERT_TRUE(answer.has_value()) << answer.error();
  expect_near(answer.value().direction, {0, 1, 0}, 1e-9, "round the circumference");
  expect_near(answer.value().normal, {0, 0, 1}, 1e-9, "outward");
  EXPECT_NEAR(answer.value().curvature, -0.5, 1e-6);

  end.curvature = false;
  // The same query without the flag must leave the curvature at exactly 0, since it is then not
  // computed at all.
  EXPECT_EQ(leaving_direction(end, p, p, {1, 0, 0}, {0, 1, 0}).value().curvature, 0.0);
}

TEST(LeavingDirection, NoCurvatureAtTheCrossingOfABallsMeridians) {
  // At a pole of the ball the surface's parameter directions collapse.
  const api::ShapeHandle ball = sphere_operation({0, 0, 0}, 2).value();
  const LoftEnd end = tangent_end({ball}, "start", true);
  // The pole lies on the ball, so both the edge and the face are found. The refusal comes only
  // from the curvature step, where the surface parameters no longer span the tangent plane.
  const Point3 pole = Point3{0, 0, 0} + kSphereFramePole * 2.0;
  const auto answer = leaving_direction(end, pole, pole, kSphereFrameY, kSphereFrameX);
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(),
            KernelError::invalid(
                "loft start condition: cannot evaluate the curvature of the adjacent face"));
}

TEST(LeavingDirection, RefusalsNameTheLabelAndThePoint) {
  // The body is 15 across its diagonal, so a point may be at most 0.03 from an edge.
  const api::ShapeHandle body = box({0, 0, 0}, {10, 10, 5});
  const std::vector<api::ShapeHandle> bodies{body};
  // No usable body: nothing, or a face only.
  for (const std::vector<api::ShapeHandle>& none :
       {std::vector<api::ShapeHandle>{},
        std::vector<api::ShapeHandle>{
            make_face_handle(solid_from_shape(body).value()->boundaries()[0].faces[0])}}) {
    const auto context = adjacent_face_context(none, "end");
    ASSERT_FALSE(context.has_value());
    EXPECT_EQ(context.error(),
              KernelError::invalid("loft end condition: tangent and curvature conditions need an "
                                   "existing body whose face the end section is sketched on"));
  }

  const LoftEnd end = tangent_end(bodies, "start");
  const Vector3 up{0, 0, 1};
  // The cases stop at three different stages. The first point is 5 away from the nearest edge. The
  // second lies on a vertical edge, where both walls count although the tangent (0,1,0) gives a
  // direction on just one of them. In the third the tangent (0,0,1) and the wall normal (1,0,0)
  // give (0,-1,0), which lies in the section plane.
  const struct {
    const char* name;
    Point3 p;
    Vector3 tangent;
    std::string message;
  } cases[] = {
      {"off every edge",
       {5, 5, 5},
       {1, 0, 0},
       "loft start condition: the start section is not on a face of an existing body (at "
       "(5.0000, 5.0000, 5.0000)); sketch the start section on a face so its outline follows "
       "that face's edges"},
      {"on an edge between two walls",
       {10, 10, 2},
       {0, 1, 0},
       "loft start condition: the start section's edge at (10.0000, 10.0000, 2.0000) lies on "
       "an edge between two side faces; sketch the section on the face the loft continues "
       "from"},
      {"wall leaving within the section plane",
       {10, 5, 5},
       {0, 0, 1},
       "loft start condition: the face next to the start section is tangent to the section "
       "plane, so the loft cannot leave the section along it"},
  };
  for (const auto& c : cases) {
    const auto answer = leaving_direction(end, c.p, c.p, c.tangent, up);
    ASSERT_FALSE(answer.has_value()) << c.name;
    EXPECT_EQ(answer.error(), KernelError::invalid(c.message)) << c.name;
  }
}

TEST(PointAndUnitTangent, RationalArcAndDegenerateCurve) {
  const SectionCurve arc = half_circle(3, 1);
  // Parameter 0.5 is the knot where the two quarter circles join, so the tangent there must come
  // out right at a joint.
  const auto at_top = point_and_unit_tangent(arc, 0.5);
  ASSERT_TRUE(at_top.has_value());
  expect_near(Vector3{at_top->first.x, at_top->first.y, at_top->first.z}, {0, 3, 1}, 1e-12, "top");
  expect_near(at_top->second, {-1, 0, 0}, 1e-12, "tangent at the top");
  const auto inside = point_and_unit_tangent(arc, 0.3);
  ASSERT_TRUE(inside.has_value());
  // On a circle the tangent is perpendicular to the radius. The z of the point is left out because
  // the circle lies at height 1, not round the origin.
  EXPECT_NEAR(core::dot(inside->second, Vector3{inside->first.x, inside->first.y, 0}), 0, 1e-12);

  // Four equal control points make a curve that stays at one point, so its derivative vanishes
  // everywhere.
  const SectionCurve still(KnotVec::bezier_knots(3), std::vector<Vector4>(4, {1, 2, 3, 1}));
  EXPECT_FALSE(point_and_unit_tangent(still, 0.5).has_value());
  LoftEnd end = normal_end();
  const SectionEndDirection placed{&end, {0, 0, 1}, 1.0};
  const std::vector<LeavingDirection> corners(1, {{0, 0, 1}, {0, 0, 1}, 0});
  // Even a normal condition needs a tangent at each sample, and four control points mean the curve
  // is sampled, so the refusal comes from the first sample. The corner values are valid but not
  // reached.
  const auto vectors = boundary_derivative_vectors(placed, still, 0, 1, corners);
  ASSERT_FALSE(vectors.has_value());
  EXPECT_EQ(vectors.error(), KernelError::invalid("loft end condition: degenerate section curve"));
}

TEST(FitInteriorControlPoints, RecoversTheVectorsTheTargetsWereBlendedFrom) {
  const SectionCurve arc = half_circle(1, 0);  // rational, five control points
  // Arbitrary vectors with no symmetry. The first and last are handed to the fit as fixed ends;
  // the three between must be recovered from the samples alone.
  const std::vector<Vector3> truth{{1, 0, 2}, {-3, 1, 0.5}, {4, 4, -1}, {0, -2, 7}, {2, 2, 2}};
  std::vector<double> parameters;
  std::vector<Vector3> targets;
  // The same count and midpoints that boundary_derivative_vectors uses for five control points: 8
  // · 5 + 8 = 48.
  for (int i = 0; i < 48; ++i) {
    const double t = (i + 0.5) / 48;
    parameters.push_back(t);
    // The rational blend of `truth` at t, from the curve's own homogeneous
    // basis: blend the weighted vectors, divide by the blended weight.
    const SectionCurve weighted(arc.knot_vec(), [&] {
      std::vector<Vector4> h;
      for (std::size_t j = 0; j < truth.size(); ++j) {
        const double w = arc.control_point(j).w;
        h.push_back({truth[j].x * w, truth[j].y * w, truth[j].z * w, w});
      }
      return h;
    }());
    const Vector4 b = weighted.evaluate(t);
    targets.push_back(Vector3{b.x, b.y, b.z} / b.w);
  }
  const auto fitted = fit_interior_control_points(arc, parameters, targets, truth[0], truth[4]);
  ASSERT_TRUE(fitted.has_value()) << fitted.error();
  ASSERT_EQ(fitted.value().size(), truth.size());
  for (std::size_t j = 0; j < truth.size(); ++j)
    expect_near(fitted.value()[j], truth[j], 1e-9, "vector " + std::to_string(j));

  // Ends only: nothing is fitted.
  const SectionCurve segment = line({0, 0, 0}, {1, 0, 0});
  const auto ends = fit_interior_control_points(segment, {}, {}, truth[0], truth[4]);
  ASSERT_TRUE(ends.has_value());
  EXPECT_EQ(ends.value(), (std::vector<Vector3>{truth[0], truth[4]}));

  // No sample supports the interior: the normal equations are singular.
  const auto singular = fit_interior_control_points(arc, {}, {}, truth[0], truth[4]);
  ASSERT_FALSE(singular.has_value());
  EXPECT_EQ(singular.error(),
            KernelError::invalid("loft end condition: cannot fit the boundary derivatives"));
}

TEST(BoundaryDerivativeVectors, NormalConditionGivesTheScaledNormalWeightedPerControlPoint) {
  const SectionCurve arc = half_circle(2, 0);
  const Vector3 n{0, 0, 1};
  for (const bool curvature : {false, true}) {
    const LoftEnd end = normal_end(curvature);
    const SectionEndDirection at_end{&end, n, -2.5};  // an end section: negative factor
    // The same arc twice is not a closed outline, but a normal condition does not look at where
    // the curves meet; it only needs one corner per curve.
    const auto corners = corner_leaving_directions(end, n, std::vector<SectionCurve>{arc, arc});
    ASSERT_TRUE(corners.has_value());
    // Index 1 of 2 makes the last corner wrap round to entry 0.
    const auto vectors = boundary_derivative_vectors(at_end, arc, 1, 2, corners.value());
    ASSERT_TRUE(vectors.has_value()) << vectors.error();
    ASSERT_EQ(vectors.value().first.size(), 5u);
    for (std::size_t j = 0; j < 5; ++j) {
      const double w = arc.control_point(j).w;
      const Vector4& v = vectors.value().first[j];
      EXPECT_NEAR(v.x, 0, 1e-12);
      EXPECT_NEAR(v.y, 0, 1e-12);
      // The vector is -2.5 · n times the weight of its control point: -2.5 where the weight is 1
      // and about -1.768 at the two middle points with weight 0.7071.
      EXPECT_NEAR(v.z, -2.5 * w, 1e-12) << j;
      EXPECT_EQ(v.w, 0.0);
    }
    // The second derivatives must be present exactly when the flag is set. They are zero here
    // because a normal condition reports curvature 0.
    ASSERT_EQ(vectors.value().second.has_value(), curvature);
    if (curvature) {
      for (const Vector4& v : *vectors.value().second) EXPECT_NEAR(core::magnitude(v), 0, 1e-12);
    }
  }
}

TEST(BoundaryDerivativeVectors, AStraightCurveNeedsOnlyItsCornersACubicIsSampled) {
  // A tangent condition over a body that has faces but no edge near the
  // section: every sample along a curve would be refused.
  const std::vector<api::ShapeHandle> far_away{box({100, 100, 100}, {101, 101, 101})};
  const LoftEnd end = tangent_end(far_away, "start");
  const SectionEndDirection direction{&end, {0, 0, 1}, 2.0};
  // Two different unit directions, so mixing up the start and end corner would change the result.
  const std::vector<LeavingDirection> corners{{{0, 0.6, 0.8}, {0, 1, 0}, 0},
                                              {{0.6, 0, 0.8}, {1, 0, 0}, 0}};

  const auto straight =
      boundary_derivative_vectors(direction, line({0, 0, 0}, {1, 0, 0}), 0, 2, corners);
  ASSERT_TRUE(straight.has_value()) << straight.error();
  // The factor 2 turns (0, 0.6, 0.8) into (0, 1.2, 1.6), and both weights are 1. The line succeeds
  // although the body is far away, because two control points leave nothing to sample.
  EXPECT_EQ(straight.value().first, (std::vector<Vector4>{{0, 1.2, 1.6, 0}, {1.2, 0, 1.6, 0}}));
  EXPECT_FALSE(straight.value().second.has_value());

  // Four control points bring in 40 samples, and each one has to find a body edge. The box is
  // about 173 away, far beyond the tolerance, so the same condition that served the line now
  // fails.
  const auto sampled = boundary_derivative_vectors(direction, cubic(0, 1, 0), 0, 2, corners);
  ASSERT_FALSE(sampled.has_value());
  // The first sample, at t = 0.5/40, is refused.
  EXPECT_EQ(sampled.error().message,
            "loft start condition: the start section is not on a face of an existing body (at "
            "(0.0125, 0.0000, 0.0000)); sketch the start section on a face so its outline "
            "follows that face's edges");
}

}  // namespace
}  // namespace vantorel::kernel::adapter::loft
