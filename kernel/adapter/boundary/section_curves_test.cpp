/*
 * Checks the boundary section helpers against shapes whose answers are known in closed form.
 * Segments are converted first, then the resulting curves are passed on to the loft's
 * compatibility step and to the edge curve conversion. The last test builds cap planes from small
 * closed loops of lines.
 */
#include "kernel/adapter/boundary/section_curves.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <variant>
#include <vector>

#include "kernel/adapter/modeling/curve_compatibility.hpp"
#include "kernel/geometry/knot_vec.hpp"
#include "kernel/geometry/nurbs_curve.hpp"

namespace vantorel::kernel::adapter {
namespace {

namespace skin = api::skin;
using core::Point3;
using core::Vector3;
using core::Vector4;

Point3 point_at(const HomogeneousCurve& c, double t) {
  // The curve is evaluated in homogeneous form, so dividing by the weight gives the real point;
  // the weight must not be zero.
  const Vector4 p = c.evaluate(t);
  return {p.x / p.w, p.y / p.w, p.z / p.w};
}

// Three quarters of the circle of radius 2 about (1, 1, 3).
const skin::ArcSegment kArc{{3, 1, 3}, {1, 3, 3}, {1, -1, 3}};

TEST(SectionCurves, SegmentsBecomeExactCurvesOverTheUnitRange) {
  const auto arc = segment_to_curve(kArc);
  ASSERT_TRUE(arc.has_value());
  EXPECT_EQ(arc.value().degree(), 2u);
  // The arc runs from 0° through 90° to 270°, and quadratic pieces share their end points: 3 × 2 +
  // 1 = 7.
  EXPECT_EQ(arc.value().control_points().size(), 7u);  // three quarter pieces
  EXPECT_EQ(arc.value().parameter_range(), (std::pair<double, double>{0.0, 1.0}));
  // A rational quadratic lies on the circle everywhere, so samples between the piece ends must be
  // 2 from the centre as well.
  for (int i = 0; i <= 20; ++i)
    EXPECT_NEAR(core::distance(point_at(arc.value(), i / 20.0), Point3{1, 1, 3}), 2.0, 1e-12);
  EXPECT_NEAR(core::distance(point_at(arc.value(), 1.0), kArc.end), 0.0, 1e-15);
  const auto cubic =
      segment_to_curve(skin::CubicSegment{{0, 0, 0}, {1, 2, 0}, {2, 2, 0}, {3, 0, 0}});
  ASSERT_TRUE(cubic.has_value());
  // At the middle the Bézier weights are 1/8, 3/8, 3/8 and 1/8, so y = (3 · 2 + 3 · 2) / 8 = 1.5.
  EXPECT_NEAR(point_at(cubic.value(), 0.5).y, 1.5, 1e-15);
  EXPECT_EQ(segment_to_curve(skin::ArcSegment{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}).error(),
            KernelError::invalid("degenerate arc in a section"));
}

TEST(SectionCurves, CompatibleCurvesShareDegreeAndKnotsAndKeepTheirShapes) {
  std::vector<HomogeneousCurve> curves{
      segment_to_curve(skin::LineSegment{{0, 0, 0}, {4, 0, 0}}).value(),
      segment_to_curve(kArc).value()};
  // Copied first because the call below rewrites the curves in place, and the shapes are compared
  // afterwards.
  const std::vector<HomogeneousCurve> before = curves;
  ASSERT_TRUE(loft::make_curves_compatible(curves).has_value());
  // The line came in with degree 1 and has to be raised to the arc's 2.
  EXPECT_EQ(curves[0].degree(), 2u);
  EXPECT_EQ(curves[0].knot_vec(), curves[1].knot_vec());
  EXPECT_EQ(curves[0].control_points().size(), curves[1].control_points().size());
  for (std::size_t c = 0; c < 2; ++c)
    for (int i = 0; i <= 16; ++i)
      EXPECT_NEAR(core::distance(point_at(curves[c], i / 16.0), point_at(before[c], i / 16.0)), 0.0,
                  1e-12);
}

TEST(SectionCurves, EdgeCurvesAreLinesOnlyForStraightUnitWeightCurves) {
  const auto line = segment_to_curve(skin::LineSegment{{0, 0, 0}, {1, 2, 3}}).value();
  const geometry::Curve straight = edge_curve_from_bspline(line);
  ASSERT_TRUE(std::holds_alternative<geometry::Line<Point3>>(straight.kind));
  EXPECT_EQ(std::get<geometry::Line<Point3>>(straight.kind).p1, (Point3{1, 2, 3}));
  // Both control points lie on the x axis, so the shape is straight; a weight off by 1e-11 is
  // already enough to keep it a NURBS curve.
  const HomogeneousCurve heavy(geometry::KnotVec::bezier_knots(1),
                               {{0, 0, 0, 1}, {1, 0, 0, 1 + 1e-11}});
  EXPECT_TRUE(
      std::holds_alternative<geometry::NurbsCurve<Vector4>>(edge_curve_from_bspline(heavy).kind));
  EXPECT_TRUE(std::holds_alternative<geometry::NurbsCurve<Vector4>>(
      edge_curve_from_bspline(segment_to_curve(kArc).value()).kind));
}

TEST(SectionCurves, CapPlaneFollowsTheOutline) {
  const skin::Loop square{
      skin::LineSegment{{0, 0, 1}, {1, 0, 1}}, skin::LineSegment{{1, 0, 1}, {1, 1, 1}},
      skin::LineSegment{{1, 1, 1}, {0, 1, 1}}, skin::LineSegment{{0, 1, 1}, {0, 0, 1}}};
  const auto up = section_cap_plane({square}, false);
  ASSERT_TRUE(up.has_value());
  EXPECT_EQ(up.value().normal, (Vector3{0, 0, 1}));
  EXPECT_EQ(up.value().x_axis, (Vector3{1, 0, 0}));
  EXPECT_NEAR(up.value().origin.z, 1.0, 1e-15);
  const auto down = section_cap_plane({square}, true);
  EXPECT_EQ(down.value().normal, (Vector3{0, 0, -1}));
  // The x axis is the same for both normals, so y turns over to keep the frame right-handed: (0,
  // 0, -1) × (1, 0, 0) = (0, -1, 0).
  EXPECT_EQ(down.value().y_axis, (Vector3{0, -1, 0}));
  // In a plane across x the first axis is y.
  const skin::Loop side{skin::LineSegment{{2, 0, 0}, {2, 1, 0}},
                        skin::LineSegment{{2, 1, 0}, {2, 1, 1}},
                        skin::LineSegment{{2, 1, 1}, {2, 0, 0}}};
  EXPECT_EQ(section_cap_plane({side}, false).value().x_axis, (Vector3{0, 1, 0}));
  // The outline goes out and back along one line, so it is closed but its area vector cancels to
  // zero.
  const skin::Loop flat{skin::LineSegment{{0, 0, 0}, {1, 0, 0}},
                        skin::LineSegment{{1, 0, 0}, {0, 0, 0}}};
  EXPECT_EQ(section_cap_plane({flat}, false).error(),
            KernelError::invalid("a cap section encloses no area"));
}

}  // namespace
}  // namespace vantorel::kernel::adapter
