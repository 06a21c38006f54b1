/*
 * Checks how end conditions turn into derivatives at the two ends of a boundary skin. The
 * normal-condition cases go through collect_end_constraints, check_condition_weights and
 * condition_derivative_at on a plan of two unit squares. The tangent and curvature cases fill in
 * their constraints by hand and first need prepare_support_faces to sample a target body, a cube
 * or a cylinder. The remaining tests cover the fit of a derivative row along a curve and the angle
 * limit for guides.
 */
#include "kernel/adapter/boundary/boundary_conditions.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/testing/adapter_test_solids.hpp"
#include "kernel/geometry/knot_vec.hpp"

namespace vantorel::kernel::adapter {
namespace {

namespace skin = api::skin;
using core::Point3;
using core::Vector3;
using core::Vector4;
using Kind = BoundaryConditionKind;

// Runs counter-clockwise seen from +z, with vertex i at the start of segment i. The guide test
// relies on this numbering when it attaches rails to vertices 0 and 2.
skin::Loop square(double z, double side = 1.0) {
  const Point3 a{0, 0, z}, b{side, 0, z}, c{side, side, z}, d{0, side, z};
  return {skin::LineSegment{a, b}, skin::LineSegment{b, c}, skin::LineSegment{c, d},
          skin::LineSegment{d, a}};
}

// Two squares, the second `height` above the first and shifted by `shift`
// along x (so the slope factor is height / |(shift, 0, height)|).
skin::BoundaryPlan two_squares(double height, double shift = 0.0) {
  skin::BoundaryPlan plan;
  skin::Loop top = square(height);
  // Both ends of each segment move together, so the shifted loop stays closed.
  for (skin::Segment3& s : top) {
    auto& line = std::get<skin::LineSegment>(s);
    line.start.x += shift;
    line.end.x += shift;
  }
  plan.sections = {{square(0)}, {top}};
  plan.params = {0.0, 1.0};
  plan.normals = {{0, 0, 1}, {0, 0, 1}};
  plan.size = 1.0;
  return plan;
}

void expect_near3(const Vector3& a, const Vector3& b, double tol) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

TEST(EndConditions, NormalConditionLeavesAlongTheSectionNormalScaled) {
  // The top square is 3 up and 4 across, so the slope factor is 3 / |(4, 0, 3)| = 3 / 5 = 0.6.
  // With weight 2 the expected derivative is 2 * 0.6 = 1.2 along z; the sideways shift changes its
  // length but not its direction.
  const auto plan = two_squares(3.0, 4.0);
  const auto constraints =
      collect_end_constraints({Kind::None, std::nan("")}, {Kind::Normal, 2.0}, plan, nullptr, 1e-5);
  ASSERT_EQ(constraints.size(), 1u);
  EXPECT_EQ(constraints[0].label, "end");
  EXPECT_EQ(constraints[0].section, 1u);
  EXPECT_NEAR(constraints[0].slope_factor, 0.6, 1e-15);
  EXPECT_TRUE(check_condition_weights(constraints).has_value());  // the "none" weight is ignored
  const auto record = condition_derivative_at(constraints[0], {0, 0, 3});
  ASSERT_TRUE(record.has_value());
  expect_near3(record.value().first, {0, 0, 1.2}, 1e-15);
  EXPECT_FALSE(record.value().has_second);
  // Sections side by side in their own plane: the factor stays at 0.2.
  const auto flat =
      collect_end_constraints({Kind::Normal, 1.0}, {}, two_squares(0.0, 5.0), nullptr, 1e-5);
  ASSERT_EQ(flat.size(), 1u);
  EXPECT_EQ(flat[0].slope_factor, 0.2);
}

TEST(EndConditions, WeightsMustBePositiveAndFinite) {
  const auto plan = two_squares(1.0);
  // Zero would flatten the derivative and a negative weight would reverse it. Infinity passes a
  // plain "> 0" test, so a check of the sign alone would not be enough.
  for (const double bad : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
    const auto c =
        collect_end_constraints({Kind::Normal, 1.0}, {Kind::Normal, bad}, plan, nullptr, 1e-5);
    const auto checked = check_condition_weights(c);
    ASSERT_FALSE(checked.has_value()) << bad;
    EXPECT_EQ(checked.error(), KernelError::invalid("the end condition weight must be positive"));
  }
  const auto none = collect_end_constraints({}, {}, plan, nullptr, 1e-5);
  EXPECT_TRUE(none.empty());
  EndConstraint free;
  EXPECT_EQ(condition_derivative_at(free, {}).error(),
            KernelError::invalid("internal: no end condition"));
}

TEST(EndConditions, ContinuingAFaceNeedsATargetBody) {
  const std::string tail =
      " condition continues a face of the target body, but there is no body yet (build the body "
      "first, or use \"normal\" / \"none\")";
  // Both ends lack a body here and the start is the one reported; the second case has a Normal
  // start, so the message moves on to the end.
  EXPECT_EQ(prepare_support_faces({Kind::Tangent}, {Kind::Tangent}, std::nullopt).error(),
            KernelError::invalid("the start" + tail));
  EXPECT_EQ(prepare_support_faces({Kind::Normal}, {Kind::Curvature}, std::nullopt).error(),
            KernelError::invalid("the end" + tail));
  // Without a continuing condition the target is not read, even a face.
  const auto face_handle = make_face_handle(testing::cube_shell({0, 0, 0}, 1).faces[0]);
  const auto unread = prepare_support_faces({Kind::Normal}, {}, face_handle);
  ASSERT_TRUE(unread.has_value());
  EXPECT_EQ(unread.value(), nullptr);
}

// A section drawn on the top of a 2-cube: the top itself does not count,
// the side faces through each outline point do.
class CubeSupport : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto body = make_solid_handle(testing::solid_of({testing::cube_shell({0, 0, 0}, 2)}));
    auto support = prepare_support_faces({Kind::Tangent}, {}, body);
    ASSERT_TRUE(support.has_value()) << support.error().message;
    constraint.kind = Kind::Tangent;
    constraint.label = "start";
    constraint.normal = {0, 0, 1};
    // Weight and slope factor are both 1, so the derivative has unit length and can be compared
    // with plain directions.
    constraint.weight = 1.0;
    constraint.slope_factor = 1.0;
    constraint.support = support.value();
    constraint.tolerance = 1e-5 * 2;
  }
  EndConstraint constraint;
};

TEST_F(CubeSupport, FindsTheSideFacesAtAnEdgeAndACorner) {
  // (1, 0, 2) lies on the top and on the y = 0 side. The top is parallel to the section plane and
  // is dropped, leaving one face with outward normal -y. At the corner (2, 2, 2) the sides x = 2
  // and y = 2 both remain, and the mean of their normals has unit length.
  const auto edge = find_support_faces(constraint, {1, 0, 2});
  ASSERT_TRUE(edge.has_value()) << edge.error().message;
  ASSERT_EQ(edge.value().records.size(), 1u);
  expect_near3(edge.value().mean_normal, {0, -1, 0}, 1e-9);
  const auto corner = find_support_faces(constraint, {2, 2, 2});
  ASSERT_TRUE(corner.has_value()) << corner.error().message;
  EXPECT_EQ(corner.value().records.size(), 2u);
  expect_near3(corner.value().mean_normal, {std::sqrt(0.5), std::sqrt(0.5), 0}, 1e-9);
  // A tangent condition there leaves straight up.
  const auto record = condition_derivative_at(constraint, {1, 0, 2});
  ASSERT_TRUE(record.has_value());
  expect_near3(record.value().first, {0, 0, 1}, 1e-9);
}

TEST_F(CubeSupport, RefusesPointsOffTheFacesAndSectionsInTheFacePlane) {
  const auto off = find_support_faces(constraint, {1, 1, 2.5});
  ASSERT_FALSE(off.has_value());
  EXPECT_EQ(
      off.error(),
      KernelError::invalid(
          "the start section is not on the edge of a face: a tangent condition continues the "
          "faces of the target body that the section outline lies on, and no such face passes "
          "through (1.000, 1.000, 2.500) (draw the section on a face outline, e.g. a sketch on "
          "the face that traces its edges, or use \"normal\" / \"none\")"));
  // A section normal along the mean of the two faces at a vertical edge.
  constraint.normal = {std::sqrt(0.5), std::sqrt(0.5), 0};
  constraint.label = "end";
  // Both faces at (2, 2, 1) stand at 45° to this section plane, so neither is dropped as parallel,
  // yet their mean normal equals the section normal. Nothing of that normal is left in the tangent
  // plane, so there is no direction to leave in.
  EXPECT_EQ(
      condition_derivative_at(constraint, {2, 2, 1}).error(),
      KernelError::invalid("the end section lies in the plane of the face it should continue"));
  EndConstraint bare;
  bare.kind = Kind::Tangent;
  EXPECT_EQ(find_support_faces(bare, {}).error(),
            KernelError::invalid("internal: no support body"));
}

// A section plane tilted by 45° about x, through the side of a cylinder of
// radius 2 about z: the skin leaves along the plane's normal projected onto
// the side, and curves towards the axis with the side's normal curvature
// 1 / (2R) in that direction.
TEST(EndConditions, CurvatureConditionFollowsTheNormalCurvatureOfTheFace) {
  const auto cylinder = topology::testing::closed_cylinder(2.0, 4.0);
  const auto body = make_solid_handle(testing::solid_of({topology::Shell{cylinder.faces}}));
  auto support = prepare_support_faces({}, {Kind::Curvature, 1.5}, body);
  ASSERT_TRUE(support.has_value()) << support.error().message;
  // n has no x component, so at (2, 0, 2), where the side's normal is +x, it already lies in the
  // tangent plane and its projection is n itself.
  const Vector3 n{0, std::sqrt(0.5), std::sqrt(0.5)};
  EndConstraint constraint{1, Kind::Curvature, 1.5, "end", n, 1.0, support.value(), 4e-5};
  const auto record = condition_derivative_at(constraint, {2, 0, 2});
  ASSERT_TRUE(record.has_value()) << record.error().message;
  expect_near3(record.value().first, n * 1.5, 1e-7);
  ASSERT_TRUE(record.value().has_second);
  // The second derivative is the squared length of the first times the normal curvature: 1.5 * 1.5
  // / (2 * 2) = 0.5625, along -x towards the axis.
  expect_near3(record.value().second, {-1.5 * 1.5 / 4.0, 0, 0}, 1e-6);
}

// The control points are evenly spaced, so x = 3u along the curve. A target linear in x is then
// linear in the parameter too, and its control vectors are simply the target's values at x = 0, 1,
// 2 and 3.
HomogeneousCurve straight_cubic() {
  return HomogeneousCurve(geometry::KnotVec::bezier_knots(3),
                          {{0, 0, 0, 1}, {1, 0, 0, 1}, {2, 0, 0, 1}, {3, 0, 0, 1}});
}

TEST(DerivativeRow, FitReproducesATargetLinearAlongTheCurve) {
  const EndConstraint constraint;
  const RowTarget linear = [](const EndConstraint&, const Point3& p) -> KernelResult<Vector3> {
    return Vector3{p.x, 2.0 * p.x + 1.0, -p.x};
  };
  // The fixed ends are the target's own values at x = 0 and x = 3; the fit has to recover the
  // inner vectors (1, 3, -1) and (2, 5, -2).
  const auto row =
      fit_row_to_condition(straight_cubic(), {0, 1, 0}, {3, 7, -3}, constraint, linear);
  ASSERT_TRUE(row.has_value());
  ASSERT_EQ(row.value().size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    const double x = static_cast<double>(i);
    expect_near3(row.value()[i], {x, 2 * x + 1, -x}, 1e-12);
  }
  // Two control points: the ends, no sampling at all.
  int calls = 0;
  const RowTarget counting = [&](const EndConstraint&, const Point3&) -> KernelResult<Vector3> {
    ++calls;
    return base::Err(KernelError::invalid("target refused"));
  };
  const HomogeneousCurve line(geometry::KnotVec::bezier_knots(1), {{0, 0, 0, 1}, {1, 0, 0, 1}});
  const auto ends = fit_row_to_condition(line, {1, 0, 0}, {2, 0, 0}, constraint, counting);
  ASSERT_TRUE(ends.has_value());
  EXPECT_EQ(ends.value(), (std::vector<Vector3>{{1, 0, 0}, {2, 0, 0}}));
  EXPECT_EQ(calls, 0);
  // With four control points there are two inner vectors to fit, so the target is called and its
  // refusal is passed on unchanged.
  EXPECT_EQ(fit_row_to_condition(straight_cubic(), {}, {}, constraint, counting).error(),
            KernelError::invalid("target refused"));
}

TEST(GuideTangency, GuidesMustLeaveNormalEndsAlongTheSkin) {
  auto plan = two_squares(3.0);
  // Leans the rail by moving its top 3 * tan(r) along -y over the height of 3; at 0.6° that is
  // about 0.031. The rail's parameters are lengths along it, 0 at the lower section and the full
  // length at the upper one.
  const auto rail_tilted = [](double degrees, std::size_t vertex, const Point3& at) {
    const double r = degrees * std::numbers::pi / 180.0;
    const Point3 top{at.x, at.y - 3.0 * std::tan(r), 3.0};
    return skin::GuideRail{{skin::LineSegment{at, top}}, {0.0, core::distance(at, top)}, vertex};
  };
  // At vertices 0 and 2 the outline runs along x, so a tilt in y turns the
  // guide off the skin that leaves the section perpendicular.
  const auto constraints = collect_end_constraints({Kind::Normal, 1.0}, {}, plan, nullptr, 1e-5);
  plan.rails = {rail_tilted(0.4, 0, {0, 0, 0}), rail_tilted(-0.4, 2, {1, 1, 0})};
  EXPECT_TRUE(check_guide_tangency(constraints, plan).has_value());
  // Guides 1 and 2, at 0.6° and 0.9°, both break the limit; the message names the first of them,
  // counting from 0.
  plan.rails = {rail_tilted(0.0, 0, {0, 0, 0}), rail_tilted(0.6, 2, {1, 1, 0}),
                rail_tilted(0.9, 0, {0, 0, 0})};
  const auto refused = check_guide_tangency(constraints, plan);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(
      refused.error(),
      KernelError::invalid("guide 1 leaves the start section at 0.6° to the surface the normal "
                           "condition continues; guides must run tangent to it there (or use "
                           "condition \"none\")"));
}

}  // namespace
}  // namespace vantorel::kernel::adapter
