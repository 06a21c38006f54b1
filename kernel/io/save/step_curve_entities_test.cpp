/*
 * Pins the exact STEP text that space curves and parameter-space curves turn into, and checks that
 * the predicted id counts match it. The small builders make planes, a pcurve, intersections and
 * conics, and the two written() overloads run a writer from a chosen first id and hand back its
 * text. Short blocks are compared whole; long ones by their opening line, by a few inner lines and
 * by expect_block over the expected id range. The last test turns to refusals, where the output
 * string must come back unchanged.
 */
#include "kernel/io/save/step_curve_entities.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/geometry/model_surface.hpp"
#include "kernel/io/save/testing/step_block_check.hpp"

namespace vantorel::kernel::io {
namespace {

namespace g = geometry;
using core::Matrix3;
using core::Vector4;
using g::Curve;
using g::KnotVec;
using g::Line;
using g::Plane;
using g::Surface;
using g::UvCurve;
using step_testing::expect_block;

// Both planes span unit vectors, so on the ground plane (u, v) equals the written plane
// coordinates and pcurve points appear in the text unscaled. The two planes meet along the x axis,
// where the leader line of intersection() lies.
const Plane kGround{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
const Plane kWall{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};

// A refusal is reported as a test failure but does not stop the test, so the caller then compares
// whatever text came back. The error is read only when there is one.
std::string written(const Curve& c, std::uint64_t a) {
  std::string out;
  const StepWriteResult result = write_step_curve(c, a, out);
  EXPECT_TRUE(result) << (result ? "" : result.error());
  return out;
}

std::string written(const UvCurve& c, std::uint64_t a) {
  std::string out;
  const StepWriteResult result = write_step_uv_curve(c, a, out);
  EXPECT_TRUE(result) << (result ? "" : result.error());
  return out;
}

// The uv segment (0, 0) to (2, 0) lifts to (0, 0, 0) to (2, 0, 0), the same segment as the leader
// in intersection(), so the two describe one edge.
g::ParameterCurve on_ground() {
  return g::ParameterCurve(UvCurve(Line<Point2>{{0, 0}, {2, 0}}), Surface(kGround));
}

// Only the first surface can get a boundary pcurve here; the wall is therefore named by its own
// plane block with or without one.
Curve intersection(std::optional<g::ParameterCurve> boundary0) {
  return Curve(g::IntersectionCurve(Surface(kGround), Surface(kWall),
                                    Curve(Line<Point3>{{0, 0, 0}, {2, 0, 0}}), std::move(boundary0)));
}

// The columns are the images of the unit conic's two axes and its centre (3, 4); the zeros in c0
// and c1 and the final 1 keep the matrix affine. The range and the flag are placeholders as far as
// the text goes, since neither is written.
g::UvConic conic(g::UnitConic kind, Vector3 c0, Vector3 c1) {
  return g::UvConic{g::TrimmedCurve<g::UnitConic>{kind, {0.0, 1.0}},
                    Matrix3::from_cols(c0, c1, {3, 4, 1}), true};
}

TEST(StepCurveEntitiesTest, LineBlock) {
  const Curve line(Line<Point3>{{0, 0, 0}, {2, 0, 0}});
  EXPECT_EQ(written(line, 7),
            "#7 = LINE('', #8, #9);\n"
            "#8 = CARTESIAN_POINT('', (0.0, 0.0, 0.0));\n"
            "#9 = VECTOR('', #10, 2.0);\n"
            "#10 = DIRECTION('', (1.0, 0.0, 0.0));\n");
  // Count and text must agree: write_step_surface_of_revolution, for one, uses the count to place
  // its axis at a + k + 1, right behind the curve's block.
  EXPECT_EQ(step_curve_entity_count(line), 4u);
}

TEST(StepCurveEntitiesTest, SplineBlocks) {
  // Eight knots and four points give degree 8 - 4 - 1 = 3, and the repeated knots are written once
  // with multiplicities (4, 4). The coordinate 0.005 covers the exponent form of a real.
  const Curve cubic(g::BsplineCurve<Point3>(KnotVec::from_vec({0, 0, 0, 0, 1, 1, 1, 1}),
                                            {{0, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 0, 0.005}}));
  EXPECT_EQ(written(cubic, 3),
            "#3 = B_SPLINE_CURVE_WITH_KNOTS('', 3, (#4, #5, #6, #7), .UNSPECIFIED., .U., .U., "
            "(4, 4), (0.0, 1.0), .UNSPECIFIED.);\n"
            "#4 = CARTESIAN_POINT('', (0.0, 0.0, 0.0));\n"
            "#5 = CARTESIAN_POINT('', (1.0, 1.0, 0.0));\n"
            "#6 = CARTESIAN_POINT('', (2.0, 1.0, 0.0));\n"
            "#7 = CARTESIAN_POINT('', (3.0, 0.0, 5.0000000000E-3));\n");
  // The control points are homogeneous: (2, 0, 0, 2) has weight 2 and must be written as the point
  // (1, 0, 0), with the weight listed separately.
  const Curve rational(g::NurbsCurve<Vector4>(KnotVec::from_vec({0, 0, 1, 1}),
                                              {{2, 0, 0, 2}, {0, 1, 0, 1}}));
  EXPECT_EQ(written(rational, 1),
            "#1 = (\n"
            "    BOUNDED_CURVE()\n"
            "    B_SPLINE_CURVE(1, (#2, #3), .UNSPECIFIED., .U., .U.)\n"
            "    B_SPLINE_CURVE_WITH_KNOTS((2, 2), (0.0, 1.0), .UNSPECIFIED.)\n"
            "    CURVE()\n"
            "    GEOMETRIC_REPRESENTATION_ITEM()\n"
            "    RATIONAL_B_SPLINE_CURVE((2.0, 1.0))\n"
            "    REPRESENTATION_ITEM('')\n"
            ");\n"
            "#2 = CARTESIAN_POINT('', (1.0, 0.0, 0.0));\n"
            "#3 = CARTESIAN_POINT('', (0.0, 1.0, 0.0));\n");
}

TEST(StepCurveEntitiesTest, ParameterCurveIsASurfaceCurveWithASpaceCurveAndItsPcurve) {
  // Other systems take no PCURVE for an edge: the curve is a SURFACE_CURVE
  // whose space curve is a cubic through 65 of its points and whose master
  // is the pcurve block (12 numbers from #68).
  const Curve pcurve(on_ground());
  // 79 = 1 for the SURFACE_CURVE, 66 for the spline and its points (#2 to #67) and 12 for the
  // pcurve: itself, 5 for the plane, 2 for representation and context, 4 for the 2-D line.
  EXPECT_EQ(step_curve_entity_count(pcurve), 79u);
  const std::string text = written(pcurve, 1);
  expect_block(text, 1, 79);
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(text.rfind("#1 = SURFACE_CURVE('', #2, (#68), .PCURVE_S1.);\n"
                       "#2 = B_SPLINE_CURVE_WITH_KNOTS('', 3, (#3, ",
                       0),
            0u)
      << text;
  EXPECT_NE(text.find("#68 = PCURVE('', #69, #74);\n#69 = PLANE('', #70);\n"), std::string::npos);
  EXPECT_NE(text.find("#74 = DEFINITIONAL_REPRESENTATION('', (#76), #75);\n"
                      "#75 = (\n    GEOMETRIC_REPRESENTATION_CONTEXT(2)\n"
                      "    PARAMETRIC_REPRESENTATION_CONTEXT()\n"
                      "    REPRESENTATION_CONTEXT('2D SPACE', '')\n);\n"
                      "#76 = LINE('', #77, #78);\n#77 = CARTESIAN_POINT('', (0.0, 0.0));\n"),
            std::string::npos)
      << text;
}

TEST(StepCurveEntitiesTest, IntersectionCurveNamesPcurvesOrSurfaces) {
  const Curve bare = intersection(std::nullopt);
  // 15 = 1 + 4 for the leader line (#2 to #5) + 5 for each plane (#6 and #11).
  EXPECT_EQ(step_curve_entity_count(bare), 15u);
  const std::string bare_text = written(bare, 1);
  expect_block(bare_text, 1, 15);
  EXPECT_EQ(bare_text.rfind("#1 = INTERSECTION_CURVE('', #2, (#6, #11), .CURVE_3D.);\n#2 = LINE(", 0), 0u);

  const Curve bounded = intersection(on_ground());
  // The pcurve adds 12 ids, #6 to #17, and pushes the planes to #18 and #23. The first plane is
  // still written at #18 although #1 now names the pcurve, which carries its own copy at #7;
  // leaving it out would shift the later ids.
  EXPECT_EQ(step_curve_entity_count(bounded), 27u);
  const std::string text = written(bounded, 1);
  expect_block(text, 1, 27);
  EXPECT_EQ(text.rfind("#1 = INTERSECTION_CURVE('', #2, (#6, #23), .CURVE_3D.);\n", 0), 0u);
  EXPECT_NE(text.find("#6 = PCURVE('', #7, #12);\n"), std::string::npos);
  EXPECT_NE(text.find("#18 = PLANE('', #19);\n"), std::string::npos);  // the first plane's block
  EXPECT_NE(text.find("#23 = PLANE('', #24);\n"), std::string::npos);
}

// The profile runs along x and the axis along z, so revolution_as_cylinder finds them not parallel
// and revolution_as_cone finds no height change. With only the rational form left, written_frame
// has no frame and step_parameter_map returns nothing.
TEST(StepCurveEntitiesTest, APcurveOnASurfaceWrittenInOtherParametersIsLeftOut) {
  // A revolved line square to its axis is written as a rational B-spline
  // surface, whose angle parameter is no affine image of the revolution's:
  // a pcurve written beside it would lie elsewhere, so the curve names the
  // surface and its space curve is the master.
  const Surface disc(g::RevolutedCurve{
      g::RevolutionSurface{Curve(Line<Point3>{{1, 0, 0}, {3, 0, 0}}), g::Revolution{{0, 0, 0}, {0, 0, 1}}},
      core::Matrix4::identity(), true});
  const g::ParameterCurve arc(UvCurve(Line<Point2>{{0.25, 0.5}, {1.5, 0.5}}), disc);
  const Curve surface_curve(arc);
  const std::uint64_t count = step_curve_entity_count(surface_curve);
  const std::string text = written(surface_curve, 1);
  expect_block(text, 1, count);
  // The surface takes #68, where the pcurve stood in the ground-plane case, because the space
  // curve before it again fills #2 to #67.
  EXPECT_EQ(text.rfind("#1 = SURFACE_CURVE('', #2, (#68), .CURVE_3D.);\n", 0), 0u) << text;
  EXPECT_EQ(text.find("PCURVE("), std::string::npos) << text;
  EXPECT_NE(text.find("#68 = ("), std::string::npos) << text;  // the surface's block

  const Curve crossing(g::IntersectionCurve(disc, Surface(kWall), Curve(Line<Point3>{{1, 0, 0}, {3, 0, 0}}),
                                            arc));
  const std::uint64_t crossing_count = step_curve_entity_count(crossing);
  const std::string crossing_text = written(crossing, 1);
  expect_block(crossing_text, 1, crossing_count);
  EXPECT_EQ(crossing_text.find("PCURVE("), std::string::npos) << crossing_text;
  // A dropped pcurve must vanish from the count as well, or ids would be reserved for lines that
  // are not written; the count equals that of the same curve built without a boundary.
  EXPECT_EQ(crossing_count, step_curve_entity_count(Curve(g::IntersectionCurve(
                                disc, Surface(kWall), Curve(Line<Point3>{{1, 0, 0}, {3, 0, 0}})))));
}

TEST(StepCurveEntitiesTest, UvCurveBlocks) {
  EXPECT_EQ(written(UvCurve(g::Polyline<Point2>{{{0, 0}, {1, 0.5}}}), 5),
            "#5 = POLYLINE('', (#6, #7));\n"
            "#6 = CARTESIAN_POINT('', (0.0, 0.0));\n"
            "#7 = CARTESIAN_POINT('', (1.0, 0.5));\n");
  // The column lengths differ by 5e-7, inside the 1e-6 limit, so this is a circle, and its radius
  // is the first column's length.
  EXPECT_EQ(written(UvCurve(conic(g::UnitConic::Ellipse, {2, 0, 0}, {0, 2 + 5e-7, 0})), 1),
            "#1 = CIRCLE('', #2, 2.0);\n"
            "#2 = AXIS2_PLACEMENT_2D('', #3, #4);\n"
            "#3 = CARTESIAN_POINT('', (3.0, 4.0));\n"
            "#4 = DIRECTION('', (1.0, 0.0));\n");
  // The semi-axes keep column order even when the second is longer, and the reference direction is
  // the first column normalised: (0, 2) gives (0, 1).
  EXPECT_EQ(written(UvCurve(conic(g::UnitConic::Ellipse, {0, 2, 0}, {-3, 0, 0})), 1)
                .rfind("#1 = ELLIPSE('', #2, 2.0, 3.0);\n#2 = AXIS2_PLACEMENT_2D('', #3, #4);\n"
                       "#3 = CARTESIAN_POINT('', (3.0, 4.0));\n#4 = DIRECTION('', (0.0, 1.0));\n",
                       0),
            0u);
  // Focal distance B²/A = 3² / 2 = 4.5.
  EXPECT_EQ(written(UvCurve(conic(g::UnitConic::Parabola, {2, 0, 0}, {0, 3, 0})), 1)
                .rfind("#1 = PARABOLA('', #2, 4.5);\n", 0),
            0u);
  EXPECT_EQ(written(UvCurve(conic(g::UnitConic::Hyperbola, {2, 0, 0}, {0, 3, 0})), 1)
                .rfind("#1 = HYPERBOLA('', #2, 2.0, 3.0);\n", 0),
            0u);
  // The weight is the third component here, so (2, 2, 2) becomes the 2-D point (1, 1) with weight
  // 2.
  const UvCurve rational(g::NurbsCurve<Vector3>(KnotVec::from_vec({0, 0, 1, 1}), {{2, 2, 2}, {1, 0, 1}}));
  const std::string text = written(rational, 1);
  EXPECT_NE(text.find("RATIONAL_B_SPLINE_CURVE((2.0, 1.0))"), std::string::npos);
  EXPECT_NE(text.find("#2 = CARTESIAN_POINT('', (1.0, 1.0));\n"), std::string::npos);
  // Starting at 40 shows that ids follow the given first id; the line and the parabola take 40 to
  // 43, the two-point spline 40 to 42.
  for (const UvCurve& c : {UvCurve(Line<Point2>{{0, 0}, {1, 0}}), rational,
                           UvCurve(conic(g::UnitConic::Parabola, {2, 0, 0}, {0, 3, 0}))}) {
    expect_block(written(c, 40), 40, uv_entity_count(c));
  }
}

TEST(StepCurveEntitiesTest, DegenerateDataIsRefusedWithoutOutput) {
  // The output starts non-empty so that a partial block left behind, or earlier text lost, would
  // show. An unexpected success returns a marker that matches no refusal sentence.
  const auto refusal = [](const Curve& c) {
    std::string out = "before";
    const StepWriteResult result = write_step_curve(c, 1, out);
    EXPECT_EQ(out, "before");
    return result ? "<written>" : result.error();
  };
  EXPECT_EQ(refusal(Curve(Line<Point3>{{1, 1, 1}, {1, 1, 1}})),
            "A vector of length zero cannot be written to a STEP file.");
  EXPECT_EQ(refusal(Curve(g::NurbsCurve<Vector4>::new_unchecked(KnotVec::from_vec({0, 0, 1, 1}),
                                                                {{1, 0, 0, 1}, {1, 0, 0, 0}}))),
            "A non-finite number (inf) cannot be written to a STEP file.");
  // A fault deep inside: the second surface of an intersection curve.
  const Curve broken(g::IntersectionCurve(Surface(kGround), Surface(Plane{{0, 0, 0}, {0, 0, 0}, {0, 0, 1}}),
                                          Curve(Line<Point3>{{0, 0, 0}, {2, 0, 0}})));
  // With p equal to o the plane's normal and reference direction have no length to normalise by,
  // hence NaN. The fault surfaces after the leader and first plane, so it tests that finished
  // lines are dropped too.
  EXPECT_EQ(refusal(broken), "A non-finite number (NaN) cannot be written to a STEP file.");
  // The first axis has length zero, leaving no reference direction. Only the refusal and the empty
  // output are pinned, not the sentence.
  std::string out;
  const StepWriteResult degenerate = write_step_uv_curve(
      UvCurve(conic(g::UnitConic::Ellipse, {0, 0, 0}, {0, 1, 0})), 1, out);
  EXPECT_FALSE(degenerate);
  EXPECT_EQ(out, "");
}

}  // namespace
}  // namespace vantorel::kernel::io
