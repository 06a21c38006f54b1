/*
 * Checks in-place reversal on a shared table of curves covering simple kinds, splines and nested
 * wrappers. The general tests compare each curve with its reversed copy at mirrored parameters and
 * after a second reversal. The later ones look inside the result at knots, control points, pcurves
 * and surfaces, which evaluating the 3-D curve alone would not show.
 */
#include "kernel/io/convert/curve_reversal.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/geometry/testing/step_geometry_test_support.hpp"

namespace vantorel::kernel::io::convert {
namespace {

namespace g = geometry;
namespace sg = geometry::step_geometry;
using sg::testing::near;
using g::Point2;
using g::Point3;
using g::Vector3;
using g::Vector4;

// The range [0.5, 2] does not start at 0 and its ends sum to 2.5, so a mirror that used 1 − t or
// −t would be noticed.
g::UvCurve uv_arc() {
  return g::UvCurve(g::UvConic{g::TrimmedCurve<g::UnitConic>{g::UnitConic::Ellipse, {0.5, 2.0}},
                               core::Matrix3::identity(), true});
}

// One entry has no pcurve and the other has one, so reversal has to pass over the first and turn
// the second.
sg::Curve surface_curve(sg::Curve space) {
  std::vector<sg::AssociatedGeometry> entries;
  entries.emplace_back(std::nullopt, sg::testing::plane());
  entries.emplace_back(uv_arc(), sg::testing::cylinder(false));
  return sg::Curve(sg::SurfaceCurve(sg::SurfaceCurveEntityKind::Seam, std::move(space),
                                    std::move(entries),
                                    sg::PreferredSurfaceCurveRepresentation::PcurveS2));
}

struct Case {
  std::string name;
  sg::Curve curve;
};

std::vector<Case> cases() {
  const Point3 a{1, 2, 3}, b{-2, 0.5, 4};
  std::vector<Case> out;
  out.push_back({"line", sg::testing::line(a, b)});
  out.push_back({"polyline", sg::Curve(g::Polyline<Point3>{{a, b, {0, 0, 0}, {5, 1, -1}}})});
  // The range [−0.5, 1.25] is not symmetric about 0: the point at t must be the old one at 0.75 −
  // t, which a mere change of sign would miss.
  for (const auto kind : {sg::ConicKind::Ellipse, sg::ConicKind::Hyperbola, sg::ConicKind::Parabola}) {
    out.push_back({"conic", sg::testing::conic(kind, -0.5, 1.25, true, sg::testing::placement())});
  }
  // Starts with orientation false, so that reversal has to toggle the flag and not just clear it.
  out.push_back({"reversed conic", sg::testing::conic(sg::ConicKind::Ellipse, 1.0, 7.0, false)});
  out.push_back({"bspline", sg::testing::cubic()});
  out.push_back({"nurbs", sg::testing::rational()});
  out.push_back({"pcurve", sg::Curve(sg::StepParameterCurve(uv_arc(), sg::testing::sphere(true)))});
  out.push_back({"surface curve", surface_curve(sg::testing::cubic())});
  // Wrappers inside wrappers, here and in the next entry, make the reversal go down more than one
  // level before it meets the curve that gives the points.
  out.push_back({"surface curve of a surface curve", surface_curve(surface_curve(sg::testing::line(a, b)))});
  out.push_back({"intersection of an intersection",
                 sg::Curve(sg::IntersectionCurve(
                     sg::testing::plane(), sg::testing::sphere(true),
                     sg::Curve(sg::IntersectionCurve(sg::testing::plane(), sg::testing::torus(true),
                                                     sg::testing::rational()))))});
  return out;
}

// The curve a surface curve or intersection curve takes its points from.
const sg::Curve& point_source(const sg::Curve& c) {
  // Goes down through every wrapper, so the tests evaluate the innermost curve, the one whose
  // direction the reversal must change.
  if (const auto* s = std::get_if<sg::SurfaceCurve>(&c.kind)) return point_source(*s->curve_3d);
  if (const auto* i = std::get_if<sg::IntersectionCurve>(&c.kind)) return point_source(*i->leader);
  return c;
}

TEST(CurveReversalTest, ThePointAtTIsTheOldPointAtTheMirroredParameter) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    sg::Curve reversed = c.curve;
    invert(reversed);
    // Both references point into separate curves: the reversed one is a copy, so the original
    // still gives the expected points.
    const sg::Curve& before = point_source(c.curve);
    const sg::Curve& after = point_source(reversed);
    const auto [t0, t1] = before.parameter_range();
    EXPECT_EQ(after.parameter_range(), before.parameter_range());
    // Includes both ends, where the reversed curve must start at the old end. For the line over
    // [0, 1], f = 0.2 compares the new point at 0.2 with the old one at 0.8.
    for (const double f : {0.0, 0.2, 0.5, 0.9, 1.0}) {
      const double t = t0 + f * (t1 - t0);
      EXPECT_TRUE(near(after.evaluate(t), before.evaluate(t0 + t1 - t), 1e-12)) << "t = " << t;
    }
    // A second reversal must lead back to the old point at the same parameter, here 0.3 of the way
    // along, which is off the middle where both directions agree.
    invert(reversed);
    EXPECT_TRUE(near(point_source(reversed).evaluate(t0 + 0.3 * (t1 - t0)),
                     before.evaluate(t0 + 0.3 * (t1 - t0)), 1e-12));
  }
}

TEST(CurveReversalTest, ReversingTwiceRestoresExactlyWhereNoKnotIsReflected) {
  for (const Case& c : cases()) {
    if (c.name == "bspline" || c.name == "nurbs") continue;
    SCOPED_TRACE(c.name);
    sg::Curve twice = c.curve;
    invert(twice);
    // Without this check a reversal that did nothing would pass, since the curve would trivially
    // equal itself at the end.
    EXPECT_NE(twice, c.curve);
    invert(twice);
    EXPECT_EQ(twice, c.curve);
  }
}

TEST(CurveReversalTest, SplineKnotsAreReflectedInTheirRangeAndPointsReversed) {
  sg::Curve curve(g::BsplineCurve<Point3>::new_unchecked(
      g::KnotVec::from_vec({0, 0, 0, 1, 3, 3, 3}), {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 0, 0}}));
  invert(curve);
  const auto& spline = std::get<g::BsplineCurve<Point3>>(curve.kind);
  // The inner knot 1 goes to 0 + 3 − 1 = 2, and the clamped ends change places, so the list is
  // still ascending.
  EXPECT_EQ(spline.knot_vec().as_slice(), (std::vector<double>{0, 0, 0, 2, 3, 3, 3}));
  EXPECT_EQ(spline.control_points(),
            (std::vector<Point3>{{3, 0, 0}, {2, 1, 0}, {1, 0, 0}, {0, 0, 0}}));

  sg::Curve rational(g::NurbsCurve<Vector4>::new_unchecked(
      g::KnotVec::from_vec({2, 2, 2, 5, 5, 5}), {{1, 0, 1, 1}, {2, 2, 2, 2}, {3, 0, 1, 1}}));
  invert(rational);
  const auto& nurbs = std::get<g::NurbsCurve<Vector4>>(rational.kind);
  // Reflection in [2, 5] sends 2 to 5 and 5 to 2, so a spline without inner knots keeps its knot
  // vector and only its points show the reversal.
  EXPECT_EQ(nurbs.knot_vec().as_slice(), (std::vector<double>{2, 2, 2, 5, 5, 5}));
  // Whole homogeneous vectors are reversed, so each weight moves with its point.
  EXPECT_EQ(nurbs.control_points(),
            (std::vector<Vector4>{{3, 0, 1, 1}, {2, 2, 2, 2}, {1, 0, 1, 1}}));
}

TEST(CurveReversalTest, WrappersReverseTheirCurvesAndKeepTheirSurfaces) {
  const sg::Curve original = surface_curve(sg::testing::cubic());
  sg::Curve reversed = original;
  invert(reversed);
  const auto& before = std::get<sg::SurfaceCurve>(original.kind);
  const auto& after = std::get<sg::SurfaceCurve>(reversed.kind);
  ASSERT_EQ(after.associated_geometry.size(), 2u);
  // An entry without a pcurve must not gain one.
  EXPECT_FALSE(after.associated_geometry[0].pcurve.has_value());
  EXPECT_EQ(*after.associated_geometry[0].surface, *before.associated_geometry[0].surface);
  EXPECT_EQ(*after.associated_geometry[1].surface, *before.associated_geometry[1].surface);
  const g::UvCurve& uv = *after.associated_geometry[1].pcurve;
  EXPECT_EQ(uv.parameter_range(), (std::pair{0.5, 2.0}));
  // The pcurve over [0.5, 2] keeps its range and now starts where it ended. At the ends of this
  // range the mirrored parameter has no rounding, so exact equality is fair.
  EXPECT_EQ(uv.evaluate(0.5), uv_arc().evaluate(2.0));
  EXPECT_EQ(after.kind, before.kind);
  EXPECT_EQ(after.master_representation, before.master_representation);

  sg::Curve pcurve(sg::StepParameterCurve(uv_arc(), sg::testing::sphere(true)));
  invert(pcurve);
  const auto& p = std::get<sg::StepParameterCurve>(pcurve.kind);
  EXPECT_EQ(*p.surface, sg::testing::sphere(true));
  // A pcurve on its own is turned in parameter space only; its surface was compared unchanged
  // above.
  EXPECT_EQ(p.curve.evaluate(2.0), uv_arc().evaluate(0.5));

  sg::Curve intersection(
      sg::IntersectionCurve(sg::testing::plane(), sg::testing::torus(true), sg::testing::line({0, 0, 0}, {1, 1, 1})));
  invert(intersection);
  const auto& i = std::get<sg::IntersectionCurve>(intersection.kind);
  EXPECT_EQ(*i.surface0, sg::testing::plane());
  EXPECT_EQ(*i.surface1, sg::testing::torus(true));
  // The leader's ends are swapped while both surfaces stay as they were and in the same order.
  EXPECT_EQ(*i.leader, sg::testing::line({1, 1, 1}, {0, 0, 0}));
}

TEST(CurveReversalTest, PolylinesOfOnePointOrNoneStayAsTheyAre) {
  // Zero and one are the sizes at which reversing the point list has nothing to swap; the empty
  // list also must not be read from.
  for (const std::vector<Point3>& points : {std::vector<Point3>{}, std::vector<Point3>{{1, 2, 3}}}) {
    sg::Curve c(g::Polyline<Point3>{points});
    invert(c);
    EXPECT_EQ(std::get<g::Polyline<Point3>>(c.kind).points, points);
  }
}

}  // namespace
}  // namespace vantorel::kernel::io::convert
