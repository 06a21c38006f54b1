/*
 * Checks the parameter-plane conversions from record text to finished curve. Small builders write
 * the records, item() or record() turns them into entities, and the tests compare the resulting
 * variant, range, transform or refusal text. Most tests run a table of cases under SCOPED_TRACE,
 * so a failure prints the record that caused it. Expected values are compared exactly where the
 * arithmetic allows it, and within 1e-12 for parameters that pass through trigonometric or
 * hyperbolic functions.
 */
#include "kernel/io/convert/uv_curve_conversion.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <variant>

#include "kernel/io/convert/conversion_scale.hpp"
#include "kernel/io/load/testing/curve_test_records.hpp"

namespace vantorel::kernel::io::convert {
namespace {

namespace e = entities;
namespace g = geometry;
using core::Point2;
using testing::outcome;
using testing::record;

constexpr double kPi = std::numbers::pi;
// Written out as a literal that rounds to the same double as twice pi, so that full turns can be
// compared with EXPECT_EQ.
constexpr double kTurn = 6.283185307179586;

// A LINE #1 through (px, py) along the ratios (dx, dy) with magnitude m.
std::string uv_line(const std::string& p, const std::string& d, const std::string& m) {
  // The lists are pasted in unchanged, so a case can give a point or a direction too few or too
  // many numbers. The line is always #1, which is the record item() asks for.
  return "#1=LINE('',#2,#3);#2=CARTESIAN_POINT('',(" + p + "));#3=VECTOR('',#4," + m +
         ");#4=DIRECTION('',(" + d + "));";
}

// A conic #1 (CIRCLE('',#2,r) and the like) on a 2-D placement at `l`
// with the reference `r` ($ for none).
std::string uv_conic(const std::string& conic, const std::string& l, const std::string& r) {
  // With "$" the placement has no reference and record #4 is left out as well, so nothing stays
  // unreferenced in the text.
  return "#1=" + conic + ";#2=AXIS2_PLACEMENT_2D('',#3," + (r == "$" ? "$" : "#4") +
         ");#3=CARTESIAN_POINT('',(" + l + "));" + (r == "$" ? "" : "#4=DIRECTION('',(" + r + "));");
}

e::CurveAny item(const std::string& body) { return record<e::CurveAnyHolder>(body, 1); }

// std::get throws when the curve is of another kind, which fails the test.
const g::UvConic& conic_of(const g::UvCurve& c) { return std::get<g::UvConic>(c.kind); }

TEST(UvCurveBetweenTest, LinesRunBetweenTheProjectionsOfTheTwoPoints) {
  struct Case {
    std::string body;
    // The two points handed to the conversion; they need not lie on the line.
    Point2 from, to;
    // The expected end points, in the order of the points given.
    Point2 p0, p1;
  };
  // The second case swaps the points of the first and must swap the ends too, even against the
  // line's direction. In the last, p is (1, 0) and the vector (0.5, 0.5): (2, 0) gives the factor
  // 1 and lands on (1.5, 0.5), while (0, 3) gives 2 and lands on (2, 1).
  const Case cases[] = {
      {uv_line("0.,0.", "2.,0.", "1."), {1, 5}, {3, -1}, {1, 0}, {3, 0}},
      {uv_line("0.,0.", "2.,0.", "1."), {3, -1}, {1, 5}, {3, 0}, {1, 0}},
      // Neither the magnitude nor the ratios' length moves the projection.
      {uv_line("1.,1.", "0.,1.", "4."), {7, 2}, {-3, 9}, {1, 2}, {1, 9}},
      {uv_line("1.", "1.,1.,5.", "0.5"), {2, 0}, {0, 3}, {1.5, 0.5}, {2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    auto line = convert_uv_curve_between(item(c.body), c.from, c.to);
    // Stops here on a refusal, because the next line reads the converted value.
    ASSERT_TRUE(line) << line.error().message;
    // Exact equality holds because the factors and coordinates of these cases are all exact in
    // binary.
    EXPECT_EQ(std::get<g::Line<Point2>>(line->kind), (g::Line<Point2>{c.p0, c.p1}));
  }
}

TEST(UvCurveBetweenTest, ConicsRunBetweenTheParametersOfTheTwoPoints) {
  const std::string circle = uv_conic("CIRCLE('',#2,2.)", "1.,1.", "$");
  // Semi-axes 2 and 1, so the point of t is (2·cosh t, sinh t).
  const std::string hyperbola = uv_conic("HYPERBOLA('',#2,2.,1.)", "0.,0.", "$");
  const std::string parabola = uv_conic("PARABOLA('',#2,0.5)", "0.,0.", "0.,2.");
  // The hyperbola's point at t = 1, which lets the table expect the parameter 1 for it.
  const Point2 on_branch{2 * std::cosh(1.0), std::sinh(1.0)};
  struct Case {
    std::string body;
    Point2 from, to;
    // The expected range; t1 is the smaller one where a conic without a period runs backwards.
    double t0, t1;
  };
  // In the ellipse case (0, 1) and (-3, 0) become (0, 1) and (-1, 0) once divided by the semi-axes
  // 3 and 1, hence π/2 and π. Off the circle, (5, 1) becomes (2, 0), which has the same angle as
  // (3, 1).
  const Case cases[] = {
      {circle, {3, 1}, {1, 3}, 0, kPi / 2},
      {circle, {1, 3}, {3, 1}, kPi / 2, kTurn},  // on forward through 3π/2
      {circle, {3, 1}, {3, 1}, 0, kTurn},        // a closed edge: the full turn
      {circle, {5, 1}, {1, 3}, 0, kPi / 2},      // off the circle: its direction counts
      {uv_conic("ELLIPSE('',#2,3.,1.)", "0.,0.", "$"), {0, 1}, {-3, 0}, kPi / 2, kPi},
      {hyperbola, {2, 0}, on_branch, 0, 1},
      {hyperbola, on_branch, {2, 0}, 1, 0},  // never reordered nor widened
      // R = (0, 2): X = f·R = (0, 1), so the point of t is t²·(0, 1) + 2t·(−1, 0).
      {parabola, {-2, 1}, {1, 0.25}, 1, -0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    auto curve = convert_uv_curve_between(item(c.body), c.from, c.to);
    ASSERT_TRUE(curve) << curve.error().message;
    const g::UvConic& conic = conic_of(*curve);
    EXPECT_TRUE(conic.orientation);
    // A tolerance is needed because the parameters come from inverse functions of rounded points.
    EXPECT_NEAR(conic.entity.range.first, c.t0, 1e-12);
    EXPECT_NEAR(conic.entity.range.second, c.t1, 1e-12);
  }
  auto arc = convert_uv_curve_between(item(circle), {3, 1}, {1, 3});
  // Refers into the result held by arc, so arc has to stay alive while it is used.
  const g::UvConic& conic = conic_of(*arc);
  EXPECT_EQ(conic.entity.curve, g::UnitConic::Ellipse);
  // The linear columns hold the radius 2, and the last one holds the centre (1, 1) with its
  // homogeneous 1.
  EXPECT_EQ(conic.transform, core::Matrix3::from_cols({2, 0, 0}, {0, 2, 0}, {1, 1, 1}));
  auto full = convert_uv_curve_between(item(circle), {3, 1}, {3, 1});
  // The start is exactly 0, so adding one turn must give exactly one turn.
  EXPECT_EQ(conic_of(*full).entity.range.second, kTurn);
  // The reference's length scales the conic.
  auto scaled = convert_uv_curve(item(uv_conic("CIRCLE('',#2,2.)", "1.,1.", "0.,2.")));
  // Radius 2 times the reference (0, 2) gives (0, 4), and its perpendicular is (-4, 0).
  EXPECT_EQ(conic_of(*scaled).transform,
            core::Matrix3::from_cols({0, 4, 0}, {-4, 0, 0}, {1, 1, 1}));
  auto p = convert_uv_curve_between(item(parabola), {-2, 1}, {1, 0.25});
  EXPECT_EQ(conic_of(*p).entity.curve, g::UnitConic::Parabola);
  // Focal distance 0.5 times the reference (0, 2) gives the first column (0, 1).
  EXPECT_EQ(conic_of(*p).transform, core::Matrix3::from_cols({0, 1, 0}, {-1, 0, 0}, {0, 0, 1}));
}

TEST(UvCurveBetweenTest, RefusalsNameTheirReason) {
  // Finite itself, but it overflows once divided by a semi-axis of 1e-10, so it has no usable unit
  // coordinates.
  const Point2 huge{1e308, 0};
  struct Case {
    std::string body;
    Point2 from, to;
    const char* text;
  };
  // The first two cases put the circle's centre at the start and then at the end, as the centre
  // has no angle. The zero sizes and the zero reference all lead to a determinant of 0. In the
  // last LINE case 1e200 times 1e200 overflows, so the vector is infinite rather than zero.
  const Case cases[] = {
      {uv_conic("CIRCLE('',#2,2.)", "1.,1.", "$"), {1, 1}, {3, 1}, "the point is not on circle"},
      {uv_conic("CIRCLE('',#2,2.)", "1.,1.", "$"), {3, 1}, {1, 1}, "the point is not on circle"},
      {uv_conic("CIRCLE('',#2,0.)", "0.,0.", "$"), {1, 0}, {0, 1}, "Failed to convert Circle"},
      {uv_conic("CIRCLE('',#2,1.)", "0.,0.", "0.,0."), {1, 0}, {0, 1}, "Failed to convert Circle"},
      {uv_conic("ELLIPSE('',#2,1.,0.)", "0.,0.", "$"), {1, 0}, {0, 1}, "Failed to convert Circle"},
      {uv_conic("HYPERBOLA('',#2,0.,1.)", "0.,0.", "$"), {1, 0}, {0, 1}, "Failed to convert Hyperbola"},
      {uv_conic("PARABOLA('',#2,0.)", "0.,0.", "$"), {1, 0}, {0, 1}, "Failed to convert Parabola"},
      // A point the unit frame cannot hold has no parameter; the start is
      // tested first, and the end of a hyperbola keeps its old spelling.
      {uv_conic("HYPERBOLA('',#2,1.E-10,1.E10)", "0.,0.", "$"), huge, huge,
       "the point is not on hyperbola"},
      {uv_conic("HYPERBOLA('',#2,1.E-10,1.E10)", "0.,0.", "$"), {0, 0}, huge,
       "the point is not on hyparbola"},
      {uv_conic("PARABOLA('',#2,1.E-10)", "0.,0.", "$"), {0, 0}, huge, "the point is not on parabola"},
      // A 3-D placement is refused before the sizes are looked at.
      {"#1=CIRCLE('',#2,0.);#2=AXIS2_PLACEMENT_3D('',#3,$,$);#3=CARTESIAN_POINT('',(0.,0.,0.));",
       {1, 0}, {0, 1}, "This is not a 2D axis placement."},
      {uv_line("0.,0.", "1.,0.", "0."), {1, 0}, {0, 1}, "LINE refused: the vector has zero length"},
      {uv_line("0.,0.", "0.,0.", "3."), {1, 0}, {0, 1}, "LINE refused: the vector has zero length"},
      {uv_line("0.,0.", "1.E200,0.", "1.E200"), {1, 0}, {0, 1}, "LINE refused: the vector is not finite"},
      {"#1=PCURVE('',#2,#3);#2=PLANE('',#4);#3=DEFINITIONAL_REPRESENTATION('',(),#5);"
       "#4=AXIS2_PLACEMENT_3D('',#6,$,$);#5=GEOMETRIC_REPRESENTATION_CONTEXT(2);"
       "#6=CARTESIAN_POINT('',(0.,0.,0.));",
       {0, 0}, {1, 1}, "Pcurves cannot be parsed to 2D curves."},
      {uv_line("0.,0.,0.", "1.,0.,0.", "1.") +
           "#9=SEAM_CURVE('',#1,(),.CURVE_3D.);",
       {0, 0}, {1, 1}, "Surface curves cannot be parsed to 2D curves."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    // The seam curve is record #9, because its text reuses the builder whose line already takes
    // #1.
    const std::uint64_t id = std::string(c.body).find("#9=SEAM") != std::string::npos ? 9 : 1;
    // outcome() reduces a result to its refusal text, or to "ok" when it converted.
    EXPECT_EQ(outcome(convert_uv_curve_between(record<e::CurveAnyHolder>(c.body, id), c.from, c.to)),
              c.text);
  }
}

TEST(UvCurveConversionTest, WholeCurvesTakeTheirFixedRanges) {
  // Starts at (1, 2) and adds three times (1, 0), so it ends at (4, 2).
  auto line = convert_uv_curve(item(uv_line("1.,2.", "1.,0.", "3.")));
  EXPECT_EQ(std::get<g::Line<Point2>>(line->kind), (g::Line<Point2>{{1, 2}, {4, 2}}));
  auto circle = convert_uv_curve(item(uv_conic("CIRCLE('',#2,2.)", "1.,1.", "$")));
  EXPECT_EQ(conic_of(*circle).entity.range, (std::pair{0.0, kTurn}));
  EXPECT_EQ(conic_of(*circle).transform, core::Matrix3::from_cols({2, 0, 0}, {0, 2, 0}, {1, 1, 1}));
  auto parabola = convert_uv_curve(item(uv_conic("PARABOLA('',#2,0.5)", "0.,0.", "$")));
  // An open conic taken whole has no natural end, so it gets the fixed range from -1 to 1.
  EXPECT_EQ(conic_of(*parabola).entity.range, (std::pair{-1.0, 1.0}));
  EXPECT_EQ(conic_of(*parabola).transform,
            core::Matrix3::from_cols({0.5, 0, 0}, {0, 0.5, 0}, {0, 0, 1}));
  // A zero-size conic is not tested when it is taken whole.
  EXPECT_EQ(outcome(convert_uv_curve(item(uv_conic("CIRCLE('',#2,0.)", "0.,0.", "$")))), "ok");
  // The points have three, one and no coordinates: the extra one is dropped and the missing ones
  // read as 0.
  auto polyline = convert_uv_curve(item(
      "#1=POLYLINE('',(#2,#3,#4));#2=CARTESIAN_POINT('',(1.,2.,9.));#3=CARTESIAN_POINT('',(3.));"
      "#4=CARTESIAN_POINT('',());"));
  EXPECT_EQ(std::get<g::Polyline<Point2>>(polyline->kind).points,
            (std::vector<Point2>{{1, 2}, {3, 0}, {0, 0}}));
  // Polylines are whole whatever the two points are.
  auto between = convert_uv_curve_between(
      item("#1=POLYLINE('',(#2,#3));#2=CARTESIAN_POINT('',(1.,2.));#3=CARTESIAN_POINT('',(3.,4.));"),
      {9, 9}, {-9, -9});
  EXPECT_EQ(std::get<g::Polyline<Point2>>(between->kind).points,
            (std::vector<Point2>{{1, 2}, {3, 4}}));
}

// A 2-D B_SPLINE_CURVE_WITH_KNOTS #1 of degree 1 over the points #2 … .
std::string uv_spline(const std::string& points, const std::string& multiplicities,
                      const std::string& knots) {
  // The three points are always written, while the list in `points` decides which of them the
  // curve uses. An empty list gives a curve without control points.
  return "#1=B_SPLINE_CURVE_WITH_KNOTS('',1,(" + points + "),.UNSPECIFIED.,.F.,.F.,(" +
         multiplicities + "),(" + knots + "),.UNSPECIFIED.);#2=CARTESIAN_POINT('',(1.,2.));"
         "#3=CARTESIAN_POINT('',(3.,4.));#4=CARTESIAN_POINT('',(5.,0.));";
}

TEST(UvCurveConversionTest, SplinesTakeTheirKnotsByFormAndRefuseBadData) {
  struct Case {
    std::string body;
    // The full knot vector, with each knot repeated by its multiplicity.
    std::vector<double> knots;  // when converted
    const char* text;           // when refused
  };
  // Three control points but only two weights, so it is refused as it stands. The weighted curve
  // further down is made from the same text.
  const std::string rational =
      "#1=(BOUNDED_CURVE()B_SPLINE_CURVE(1,(#2,#3,#4),.UNSPECIFIED.,.F.,.F.)"
      "B_SPLINE_CURVE_WITH_KNOTS((2,1,2),(0.,1.,2.),.UNSPECIFIED.)CURVE()"
      "GEOMETRIC_REPRESENTATION_ITEM()RATIONAL_B_SPLINE_CURVE((1.,2.))REPRESENTATION_ITEM(''));"
      "#2=CARTESIAN_POINT('',(1.,2.));#3=CARTESIAN_POINT('',(3.,4.));#4=CARTESIAN_POINT('',(5.,0.));";
  // Multiplicities 2 and 1 make three knots for three points, which is too few. The last three
  // kinds write no knots, so the knots follow from degree and point count: degree 2 with three
  // points gives three zeros and three ones, and degree 1 with three points gives five knots,
  // starting at -1 for the uniform form.
  const Case cases[] = {
      // A range of at most 1e-6 is stretched onto [0, 1]; wider ones stay.
      {uv_spline("#2,#3", "2,2", "0.,5.E-7"), {0, 0, 1, 1}, nullptr},
      {uv_spline("#2,#3", "2,2", "0.,2."), {0, 0, 2, 2}, nullptr},
      {uv_spline("#2,#3", "2,2", "0.,0."), {}, "This knot vector consists single value."},
      {uv_spline("#2,#3", "2,2", "1.,0."), {}, "This knot vector is not sorted."},
      {uv_spline("", "2,2", "0.,1."), {}, "The control point must not be empty."},
      {uv_spline("#2,#3,#4", "2,1", "0.,1."), {},
       "The knot vector must be more than the control points.\nthe length of knot_vec: 3\n"
       "the number of control points: 3"},
      {rational, {}, "The vector of control points and the one of weights have different length."},
      {"#1=BEZIER_CURVE('',2,(#2,#3,#4),.UNSPECIFIED.,.F.,.F.);#2=CARTESIAN_POINT('',(1.,2.));"
       "#3=CARTESIAN_POINT('',(3.,4.));#4=CARTESIAN_POINT('',(5.,0.));",
       {0, 0, 0, 1, 1, 1}, nullptr},
      {"#1=QUASI_UNIFORM_CURVE('',1,(#2,#3,#4),.UNSPECIFIED.,.F.,.F.);#2=CARTESIAN_POINT('',(1.,2.));"
       "#3=CARTESIAN_POINT('',(3.,4.));#4=CARTESIAN_POINT('',(5.,0.));",
       {0, 0, 1, 2, 2}, nullptr},
      {"#1=UNIFORM_CURVE('',1,(#2,#3,#4),.UNSPECIFIED.,.F.,.F.);#2=CARTESIAN_POINT('',(1.,2.));"
       "#3=CARTESIAN_POINT('',(3.,4.));#4=CARTESIAN_POINT('',(5.,0.));",
       {-1, 0, 1, 2, 3}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    // The two points are arbitrary, because a spline is converted whole whatever they are.
    auto curve = convert_uv_curve_between(item(c.body), {9, 9}, {-9, 9});
    if (c.text != nullptr) {
      EXPECT_EQ(outcome(curve), c.text);
      // A refused case ends here, before the curve is read.
      continue;
    }
    ASSERT_TRUE(curve) << curve.error().message;
    const auto& spline = std::get<g::BsplineCurve<Point2>>(curve->kind);
    EXPECT_EQ(spline.knot_vec().as_slice(), c.knots);
    // The first control point is #2 in each converting case, and it must arrive unchanged.
    EXPECT_EQ(spline.control_points().front(), Point2(1, 2));
  }
  // Weights stay with their points; 2-D points are parameters and are never
  // scaled.
  std::string weighted = rational;
  // find() stops at the first match, which is the weight list; point #2 is spelled the same way
  // further on and must stay as it is. The 8 is the length of the text replaced.
  weighted.replace(weighted.find("(1.,2.))"), 8, "(1.,2.,4.))");
  // Stays in force to the end of the test. A conversion that applied it would give coordinates
  // multiplied by 25.4 below.
  const ConversionScaleScope millimetres(25.4);
  auto nurbs = convert_uv_curve(item(weighted));
  ASSERT_TRUE(nurbs) << nurbs.error().message;
  // Control points are homogeneous: (3, 4) with weight 2 is stored as (6, 8, 2), and (5, 0) with
  // weight 4 as (20, 0, 4).
  EXPECT_EQ(std::get<g::NurbsCurve<core::Vector3>>(nurbs->kind).control_points(),
            (std::vector<core::Vector3>{{1, 2, 1}, {6, 8, 2}, {20, 0, 4}}));
}

TEST(UvCurveConversionTest, ScalingMultipliesEveryUAndEveryV) {
  const g::UvCurve line(g::Line<Point2>{{1, 0}, {2, 3}});
  // Factors of exactly 1 must hand back an equal curve.
  EXPECT_EQ(scale_uv_curve(line, 1, 1), line);
  const auto scaled = std::get<g::Line<Point2>>(scale_uv_curve(line, 25.4, 25.4).kind);
  EXPECT_EQ(scaled.p0, Point2(25.4, 0));
  EXPECT_EQ(scaled.p1, Point2(2 * 25.4, 3 * 25.4));
  // Its range ends at 1 and not at a full turn, as only the transform is under test.
  const g::UvCurve conic(g::UvConic{g::TrimmedCurve<g::UnitConic>{g::UnitConic::Ellipse, {0, 1}},
                                    core::Matrix3::from_cols({2, 0, 0}, {0, 2, 0}, {1, 1, 1}), true});
  // The v factor reaches the centre as well as the axis: (0, 2) becomes (0, 20) and (1, 1) becomes
  // (1, 10).
  EXPECT_EQ(conic_of(scale_uv_curve(conic, 1, 10)).transform,
            core::Matrix3::from_cols({2, 0, 0}, {0, 20, 0}, {1, 10, 1}));
}

}  // namespace
}  // namespace vantorel::kernel::io::convert
