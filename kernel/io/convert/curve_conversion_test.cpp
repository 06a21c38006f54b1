/*
 * Converts small STEP texts and compares the curves that come out, form by form: lines, conics,
 * bounded curves, surface curves and pcurves. Records are written as strings, completed with
 * shared points and a placement, and read through one helper that starts at a chosen record
 * number. Scales are set with local scopes, so a test without one runs in unscaled lengths. Later
 * tests check which error wins when several parts are bad, and at which depth nesting is refused.
 */
#include "kernel/io/convert/curve_conversion.hpp"

#include <gtest/gtest.h>

#include <numbers>
#include <string>
#include <variant>
#include <vector>

#include "kernel/io/convert/conversion_scale.hpp"
#include "kernel/io/convert/pcurve_conversion.hpp"
#include "kernel/io/convert/surface_conversion.hpp"
#include "kernel/io/load/testing/curve_test_records.hpp"

namespace vantorel::kernel::io::convert {
namespace {

namespace e = entities;
namespace g = geometry;
namespace sg = geometry::step_geometry;
using core::Matrix4;
using core::Point3;
using core::Vector4;
using testing::outcome;
using testing::record;

// The conic ranges are compared with ==, so this literal has to be the very double that 2π gives
// in the conversion.
constexpr double kTurn = 6.283185307179586;

// A number other than 1 starts the conversion at an inner record of the same text, such as the 3-D
// curve or a pcurve of a surface curve.
ConversionResult<sg::Curve> convert(const std::string& body, std::uint64_t id = 1) {
  return convert_curve_any(record<e::CurveAnyHolder>(body, id));
}

// Points #90 … #93 and the placement #80 at the origin with default axes.
constexpr const char* kCommon =
    "#80=AXIS2_PLACEMENT_3D('',#81,$,$);#81=CARTESIAN_POINT('',(0.,0.,0.));"
    "#90=CARTESIAN_POINT('',(0.,0.,0.));#91=CARTESIAN_POINT('',(1.,2.,0.));"
    "#92=CARTESIAN_POINT('',(3.,0.,1.));#93=CARTESIAN_POINT('',(4.,1.,2.));";

// The shared records can go at the end because references may point forward. The bodies must leave
// the numbers 80, 81 and 90 to 93 free.
std::string with_common(const std::string& body) { return body + kCommon; }

TEST(CurveConversionTest, LinesKeepTheirVectorAndScaleTheirLengths) {
  const std::string line =
      "#1=LINE('',#2,#3);#2=CARTESIAN_POINT('',(1.,2.,3.));#3=VECTOR('',#4,5.);"
      "#4=DIRECTION('',(0.,0.,2.));";
  struct Case {
    double scale;
    std::string body;
    Point3 front, back;
  };
  // Ratios (0, 0, 2) times magnitude 5 are 10 units along z, so z runs from 3 to 13, and from 3000
  // to 13000 at scale 1000. Normalised ratios would end at 8 instead. The last row has a point of
  // two coordinates and a direction of one ratio, whose absent components come out as 0.
  const Case cases[] = {
      {1, line, {1, 2, 3}, {1, 2, 13}},
      {1000, line, {1000, 2000, 3000}, {1000, 2000, 13000}},
      {25.4,
       "#1=LINE('',#2,#3);#2=CARTESIAN_POINT('',(4.,5.));#3=VECTOR('',#4,1.);"
       "#4=DIRECTION('',(1.));",
       {4 * 25.4, 5 * 25.4, 0}, {5 * 25.4, 5 * 25.4, 0}},
  };
  for (const Case& c : cases) {
    const ConversionScaleScope scope(c.scale);
    auto curve = convert(c.body);
    ASSERT_TRUE(curve) << curve.error().message;
    EXPECT_EQ(std::get<g::Line<Point3>>(curve->kind), (g::Line<Point3>{c.front, c.back}))
        << c.scale;
  }
}

TEST(CurveConversionTest, ConicsArePlacedUnitConicsOverFixedRanges) {
  struct Case {
    std::string conic;
    sg::ConicKind kind;
    std::pair<double, double> range;
    Matrix4 transform;
  };
  // The third diagonal entry tells the rules apart: the circle and the parabola repeat their one
  // size, the ellipse (3, 1) takes 1 and the hyperbola (2, 5) takes 2.
  const Case cases[] = {
      {"CIRCLE('',#80,2.)", sg::ConicKind::Ellipse, {0, kTurn}, Matrix4::from_scale(2)},
      {"ELLIPSE('',#80,3.,1.)", sg::ConicKind::Ellipse, {0, kTurn},
       Matrix4::from_nonuniform_scale(3, 1, 1)},
      {"HYPERBOLA('',#80,2.,5.)", sg::ConicKind::Hyperbola, {-1, 1},
       Matrix4::from_nonuniform_scale(2, 5, 2)},
      {"PARABOLA('',#80,2.)", sg::ConicKind::Parabola, {-1, 1}, Matrix4::from_scale(2)},
  };
  for (const Case& c : cases) {
    auto curve = convert(with_common("#1=" + c.conic + ";"));
    ASSERT_TRUE(curve) << curve.error().message;
    const auto& conic = std::get<sg::Conic>(curve->kind);
    EXPECT_EQ(conic.entity.curve, c.kind) << c.conic;
    EXPECT_EQ(conic.entity.range, c.range) << c.conic;
    EXPECT_EQ(conic.transform, c.transform) << c.conic;
    EXPECT_TRUE(conic.orientation);
  }
  auto circle = convert(with_common("#1=CIRCLE('',#80,2.);"));
  // A quarter turn on radius 2 is (0, 2); the tolerance is needed because the cosine of the
  // rounded π/2 is not exactly 0.
  EXPECT_NEAR(circle->evaluate(kTurn / 4).y, 2.0, 1e-15);
  EXPECT_NEAR(circle->evaluate(kTurn / 4).x, 0.0, 1e-15);
  auto parabola = convert(with_common("#1=PARABOLA('',#80,2.);"));
  // The focal distance 2 scales the unit parabola's point (1, 2) at t = 1 to (2, 4), with no
  // rounding.
  EXPECT_EQ(parabola->evaluate(1.0), Point3(2, 4, 0));
  // The frame is scaled where the sizes are; a placement off the origin
  // moves the centre by s as well.
  const ConversionScaleScope inches(25.4);
  auto placed = convert(
      "#1=CIRCLE('',#2,2.);#2=AXIS2_PLACEMENT_3D('',#3,$,$);#3=CARTESIAN_POINT('',(1.,0.,0.));");
  // The radius 2 becomes 50.8 and the centre moves from x = 1 to 25.4. The translation stands on
  // the left, so it is not multiplied by the radius.
  EXPECT_EQ(std::get<sg::Conic>(placed->kind).transform,
            Matrix4::from_translation({25.4, 0, 0}) * Matrix4::from_scale(50.8));
  EXPECT_EQ(outcome(convert("#1=CIRCLE('',#2,2.);#2=AXIS2_PLACEMENT_2D('',#3,$);"
                            "#3=CARTESIAN_POINT('',(0.,0.));")),
            "This is not a 3D axis placement.");
  // A surface of revolution sweeps the same full-turn circle.
  auto swept = convert_surface_any(record<e::SurfaceAnyHolder>(
      "#1=SURFACE_OF_REVOLUTION('',#4,#5);#4=CIRCLE('',#2,2.);#2=AXIS2_PLACEMENT_3D('',#3,$,$);"
      "#3=CARTESIAN_POINT('',(1.,0.,0.));#5=AXIS1_PLACEMENT('',#6,$);"
      "#6=CARTESIAN_POINT('',(5.,0.,0.));",
      1));
  ASSERT_TRUE(swept) << swept.error().message;
  const auto& revolution =
      std::get<sg::RevolutionSurface>(std::get<sg::SweptSurface>(swept->kind).kind);
  // The 25.4 scope is still open for the swept surface, so both circles were scaled alike and can
  // be compared exactly.
  EXPECT_EQ(revolution.entity.curve, *placed);
}

TEST(CurveConversionTest, BoundedCurvesTakeTheirPointsTimesTheScale) {
  const ConversionScaleScope inches(25.4);
  auto polyline = convert(with_common("#1=POLYLINE('',(#90,#91,#92));"));
  EXPECT_EQ(std::get<g::Polyline<Point3>>(polyline->kind).points,
            (std::vector<Point3>{{0, 0, 0}, {25.4, 50.8, 0}, {3 * 25.4, 0, 25.4}}));
  // An empty point list is accepted and gives a polyline without points, not an error.
  EXPECT_TRUE(std::get<g::Polyline<Point3>>(convert("#1=POLYLINE('',());")->kind).points.empty());

  // The text stops before the multiplicities and knots, which each use appends along with the
  // closing bracket.
  const std::string spline = "B_SPLINE_CURVE_WITH_KNOTS('',3,(#90,#91,#92,#93),.UNSPECIFIED.,.F.,.F.,";
  auto tiny = convert(with_common("#1=" + spline + "(4,4),(0.,1.E-7),.UNSPECIFIED.);"));
  ASSERT_TRUE(tiny) << tiny.error().message;
  const auto& cubic = std::get<g::BsplineCurve<Point3>>(tiny->kind);
  // The knots 0 and 1e-7 come back as 0 and 1: even a very short knot range is stretched to the
  // unit interval and not taken for a single value.
  EXPECT_EQ(cubic.knot_vec().as_slice(), (std::vector<double>{0, 0, 0, 0, 1, 1, 1, 1}));
  EXPECT_EQ(cubic.control_points()[3], Point3(4 * 25.4, 25.4, 2 * 25.4));

  const std::string rational =
      "#1=(BOUNDED_CURVE()B_SPLINE_CURVE(3,(#90,#91,#92,#93),.UNSPECIFIED.,.F.,.F.)"
      "B_SPLINE_CURVE_WITH_KNOTS((4,4),(0.,1.),.UNSPECIFIED.)CURVE()"
      "GEOMETRIC_REPRESENTATION_ITEM()RATIONAL_B_SPLINE_CURVE((WEIGHTS))REPRESENTATION_ITEM(''));";
  // Fills the weights into a copy of the text; 7 is the length of the word being replaced.
  const auto weighted = [&](const std::string& weights) {
    std::string body = rational;
    body.replace(body.find("WEIGHTS"), 7, weights);
    return convert(with_common(body));
  };
  auto nurbs = weighted("1.,2.,1.,0.5");
  ASSERT_TRUE(nurbs) << nurbs.error().message;
  // Control points are homogeneous: point (1, 2, 0) with weight 2 is stored as (2 · 25.4, 4 ·
  // 25.4, 0, 2). The scale reaches the coordinates but not the weight.
  EXPECT_EQ(std::get<g::NurbsCurve<Vector4>>(nurbs->kind).control_points()[1],
            Vector4(2 * 25.4, 4 * 25.4, 0, 2));
  // Three weights against four points.
  EXPECT_EQ(outcome(weighted("1.,2.,1.")),
            "The vector of control points and the one of weights have different length.");
  // First and last knot are equal, which leaves no range to map onto [0, 1].
  EXPECT_EQ(outcome(convert(with_common("#1=" + spline + "(4,4),(0.,0.),.UNSPECIFIED.);"))),
            "This knot vector consists single value.");
  // Decreasing knots are refused before the points are looked at.
  EXPECT_EQ(outcome(convert(with_common("#1=B_SPLINE_CURVE_WITH_KNOTS('',3,(),.UNSPECIFIED.,.F.,"
                                        ".F.,(4,4),(1.,0.),.UNSPECIFIED.);"))),
            "This knot vector is not sorted.");
  // A clamped curve of degree 3 needs at least four points; three leave 3 − 3 = 0 spans.
  EXPECT_EQ(outcome(convert(with_common("#1=QUASI_UNIFORM_CURVE('',3,(#90,#91,#92),"
                                        ".UNSPECIFIED.,.F.,.F.);"))),
            "The scalar 0 is not positive.");
}

// A surface curve #1 over the line #2 with the associated geometry `list`;
// #20 … #22 are planes, #30 a pcurve on #20, #31 a pcurve on a torus that is
// refused, #40 a conic that cannot be converted.
std::string surface_curve(const std::string& entity, const std::string& curve_3d,
                          const std::string& list) {
  // All helper records are present in every text whether the list names them or not, so the broken
  // ones (#31, #38, #40) must do no harm until something refers to them.
  return with_common(
      "#1=" + entity + "('',#" + curve_3d + ",(" + list + "),.PCURVE_S1.);"
      "#2=LINE('',#90,#3);#3=VECTOR('',#4,2.);#4=DIRECTION('',(1.,0.,0.));"
      "#20=PLANE('',#80);#21=PLANE('',#80);#22=PLANE('',#80);"
      "#30=PCURVE('',#20,#32);#32=DEFINITIONAL_REPRESENTATION('',(#33),#39);"
      "#33=LINE('',#34,#35);#34=CARTESIAN_POINT('',(0.,0.));#35=VECTOR('',#36,2.);"
      "#36=DIRECTION('',(1.,0.));"
      "#31=PCURVE('',#37,#32);#37=TOROIDAL_SURFACE('',#80,5.,-1.);"
      "#38=PCURVE('',#20,#41);#41=DEFINITIONAL_REPRESENTATION('',(),#39);"
      "#39=GEOMETRIC_REPRESENTATION_CONTEXT(2);"
      "#40=CIRCLE('',#42,1.);#42=AXIS2_PLACEMENT_2D('',#34,$);");
}

TEST(CurveConversionTest, SurfaceCurvesChooseTheirFormByTheirAssociatedGeometry) {
  // Converts #2 alone, to serve as the expected 3-D curve for all rows.
  const sg::Curve line = *convert(surface_curve("SURFACE_CURVE", "2", ""), 2);
  struct Case {
    std::string body;
    std::size_t index;      // 5: SurfaceCurve, 6: IntersectionCurve
    std::size_t entries;    // of a SurfaceCurve
  };
  // Two or more plain surfaces give the intersection form whatever the entity is called, as the
  // seam curve on two planes shows. One surface is too few, and a single pcurve in the list (#30)
  // is enough to keep the surface curve with both its entries.
  const Case cases[] = {
      {surface_curve("SURFACE_CURVE", "2", ""), 5, 0},
      {surface_curve("SURFACE_CURVE", "2", "#20"), 5, 1},
      {surface_curve("SEAM_CURVE", "2", "#20,#21"), 6, 0},
      {surface_curve("INTERSECTION_CURVE", "2", "#20,#21,#22"), 6, 0},
      {surface_curve("SURFACE_CURVE", "2", "#30,#21"), 5, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.substr(0, 60));
    auto curve = convert(c.body);
    ASSERT_TRUE(curve) << curve.error().message;
    ASSERT_EQ(curve->kind.index(), c.index);
    if (const auto* s = std::get_if<sg::SurfaceCurve>(&curve->kind)) {
      EXPECT_EQ(*s->curve_3d, line);
      EXPECT_EQ(s->associated_geometry.size(), c.entries);
      EXPECT_EQ(s->master_representation, sg::PreferredSurfaceCurveRepresentation::PcurveS1);
    } else {
      const auto& i = std::get<sg::IntersectionCurve>(curve->kind);
      EXPECT_EQ(*i.leader, line);
      EXPECT_TRUE(std::holds_alternative<sg::ElementarySurface>(i.surface1->kind));
    }
  }
  auto pcurve_pair = convert(surface_curve("SURFACE_CURVE", "2", "#30"));
  const auto& entry = std::get<sg::SurfaceCurve>(pcurve_pair->kind).associated_geometry[0];
  // Origin (0, 0) and ratios (1, 0) times magnitude 2 give the parameter line from (0, 0) to (2,
  // 0).
  EXPECT_EQ(*entry.pcurve, g::UvCurve(g::Line<core::Point2>{{0, 0}, {2, 0}}));
  auto seam = convert(surface_curve("SEAM_CURVE", "2", "#30"));
  // With a pcurve in its list the seam keeps the surface curve form, the one that records the
  // entity kind; this checks the cast between the two kind enums.
  EXPECT_EQ(std::get<sg::SurfaceCurve>(seam->kind).kind, sg::SurfaceCurveEntityKind::Seam);
  // A surface curve of a surface curve stays one.
  auto nested = convert(surface_curve("SURFACE_CURVE", "50", "#20") +
                        "#50=SURFACE_CURVE('',#2,(#21,#22),.CURVE_3D.);");
  // The outer curve has one surface and stays a surface curve, while the inner one has two planes
  // and becomes an intersection curve.
  ASSERT_TRUE(nested) << nested.error().message;
  EXPECT_TRUE(std::holds_alternative<sg::IntersectionCurve>(
      std::get<sg::SurfaceCurve>(nested->kind).curve_3d->kind));
}

TEST(CurveConversionTest, TheFirstFailureInListOrderIsReturnedAsItCame) {
  const std::string torus =
      "TOROIDAL_SURFACE refused: non-positive minor_radius -1 (major_radius 5); ISO 10303-42 "
      "declares it a positive_length_measure.";
  struct Case {
    std::string body;
    std::string text;
  };
  // In the first two rows the 3-D curve #40 is bad as well, yet the torus error wins because the
  // associated geometries are converted first, even when the torus is second in the list. With
  // only a plane in the list the error of #40 comes through. The pcurve #38 has an empty
  // representation. The last row adds an unreferenced record, which changes nothing.
  const Case cases[] = {
      {surface_curve("SURFACE_CURVE", "40", "#31"), torus},
      {surface_curve("SURFACE_CURVE", "40", "#20,#31"), torus},
      {surface_curve("SURFACE_CURVE", "40", "#20"), "This is not a 3D axis placement."},
      {surface_curve("SURFACE_CURVE", "2", "#38"), "no representation item"},
      {surface_curve("SURFACE_CURVE", "2", "#30") + "#60=PCURVE('',#20,#32);", "ok"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(convert(c.body)), c.text) << c.body.substr(0, 60);
  // A pcurve alone is what its associated-geometry form gives.
  const std::string body = surface_curve("SURFACE_CURVE", "2", "");
  auto pcurve = convert(body, 30);
  ASSERT_TRUE(pcurve) << pcurve.error().message;
  // The same record goes through the associated-geometry conversion directly, and both halves must
  // match.
  auto pair = convert_pcurve_or_surface(record<e::PcurveOrSurfaceHolder>(body, 30));
  const auto& p = std::get<sg::StepParameterCurve>(pcurve->kind);
  EXPECT_EQ(p.curve, *pair->pcurve);
  EXPECT_EQ(*p.surface, *pair->surface);
  EXPECT_EQ(outcome(convert(body, 38)), "no representation item");
}

TEST(CurveConversionTest, NestingDeeperThanTheLimitIsRefused) {
  std::string body = "#1000=LINE('',#90,#3);#3=VECTOR('',#4,2.);#4=DIRECTION('',(1.,0.,0.));";
  // kMaxStepNesting surface curves and the line below them: one level too
  // many from the top, just enough from the second.
  const std::size_t levels = kMaxStepNesting;
  // Builds the chain #1 → #2 → … → #64 → #1000. From #1 that is 64 surface curves and the line, 65
  // levels; from #2 it is 63 and the line, exactly the 64 allowed. The empty lists keep associated
  // geometry from adding levels.
  for (std::size_t i = 1; i <= levels; ++i) {
    body += "#" + std::to_string(i) + "=SURFACE_CURVE('',#" +
            std::to_string(i == levels ? 1000 : i + 1) + ",(),.CURVE_3D.);";
  }
  EXPECT_EQ(outcome(convert(with_common(body))), display_text(nesting_too_deep_error()));
  EXPECT_EQ(outcome(convert(with_common(body), 2)), "ok");
}

}  // namespace
}  // namespace vantorel::kernel::io::convert
