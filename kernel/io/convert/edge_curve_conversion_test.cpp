/*
 * Checks edge conversion from STEP text to finished curve: the records are loaded, edge_record
 * picks one edge with its scaled vertices, and convert hands it over in the curve's direction. The
 * main test runs a table of curves at two scales and compares the ends of each result with the
 * edge's own vertices. The others cover the refusal texts, angles written in degrees, closed
 * surface curves and radii that vanish under the scale. A ConversionScaleScope has to be alive
 * before edge_record is called, because the vertices are scaled there and the curve later in
 * convert.
 */
#include "kernel/io/convert/edge_curve_conversion.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <variant>
#include <vector>

#include "kernel/io/convert/conversion_scale.hpp"
#include "kernel/io/convert/placement_frame.hpp"
#include "kernel/io/load/testing/curve_test_records.hpp"

namespace vantorel::kernel::io::convert {
namespace {

namespace e = entities;
namespace g = geometry;
namespace sg = geometry::step_geometry;
using core::Point2;
using core::Point3;
using testing::outcome;
using testing::record;

constexpr double kPi = std::numbers::pi;
constexpr double kTurn = 6.283185307179586;

// The driver's edge step: the vertices' points times the scale and the
// resolved curve, handed over in the direction of the curve.
struct Edge {
  // Both are kept in the edge's order, already scaled; convert exchanges them when same_sense is
  // false.
  Point3 start, end;
  e::CurveAny curve;
  bool same_sense = true;
};

// Follows the references of one EDGE_CURVE to its two points and its curve. The scale in force at
// the time of the call goes into the points, so it has to be the one under which the curve is
// converted.
Edge edge_record(const load::LoadedStepModel& m, std::uint64_t id) {
  const auto& edge = m.table<e::EdgeCurveHolder>().at(id);
  const auto vertex = [&](const e::RefOr<e::VertexPointHolder>& v) {
    const auto& holder = m.table<e::VertexPointHolder>().at(v.as_ref()->number);
    return scaled_location(*load::resolve_placeholder(m, holder.vertex_geometry));
  };
  auto curve = load::resolve_placeholder(m, edge.edge_geometry);
  // ADD_FAILURE marks the test as failed without returning, which the ASSERT macros cannot do in a
  // function that returns a value. The empty line only gives the caller an Edge to go on with.
  if (!curve) {
    ADD_FAILURE() << curve.error().message();
    return Edge{{}, {}, e::CurveAny{e::Box<e::Line>::of({})}, true};
  }
  return Edge{vertex(edge.edge_start), vertex(edge.edge_end), std::move(curve).value(),
              edge.same_sense};
}

// Edge #4 starts at vertex #3, ends at #2 and has sense .F., so the exchange passes #2 and then
// #3, the same points as for edge #1. Only the flag differs, and the reversal it causes puts the
// start of the result at #3.
ConversionResult<sg::Curve> convert(const Edge& edge) {
  return edge.same_sense ? convert_edge_curve(edge.curve, edge.start, edge.end, true)
                         : convert_edge_curve(edge.curve, edge.end, edge.start, false);
}

::testing::AssertionResult near(const Point3& a, const Point3& b) {
  // The tolerance grows with the expected point b and is the same for the three coordinates: for
  // (1, 2, 3) it is 7e-9. The leading 1 keeps it from shrinking to zero at the origin.
  const double tol = 1e-9 * (1 + std::fabs(b.x) + std::fabs(b.y) + std::fabs(b.z));
  if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << core::debug_text(a) << " vs " << core::debug_text(b);
}

std::string point(int id, const std::string& xyz) {
  return "#" + std::to_string(id) + "=CARTESIAN_POINT('',(" + xyz + "));";
}
// The point takes the vertex's number plus 100, so vertices #2 and #3 occupy #102 and #103, and
// the records of a case have to keep clear of those numbers.
std::string vertex(int id, const std::string& xyz) {
  return "#" + std::to_string(id) + "=VERTEX_POINT('',#" + std::to_string(id + 100) + ");" +
         point(id + 100, xyz);
}

// The curve #10 of each case runs from vertex #2 to vertex #3 in its own
// direction; #1 is the edge along it, #4 the edge against it (its vertices
// exchanged). #80 is a tilted placement off the origin, #81 the one at the
// origin with default axes.
constexpr const char* kPlacements =
    "#80=AXIS2_PLACEMENT_3D('',#82,#83,#84);#82=CARTESIAN_POINT('',(1.,2.,3.));"
    "#83=DIRECTION('',(0.,0.6,0.8));#84=DIRECTION('',(1.,0.,0.));"
    "#81=AXIS2_PLACEMENT_3D('',#85,$,$);#85=CARTESIAN_POINT('',(0.,0.,0.));"
    "#86=GEOMETRIC_REPRESENTATION_CONTEXT(2);";

// The records in curve may refer to the placements #80 and #81 and to the context #86, which
// edges_of appends along with the vertices.
struct EdgeCase {
  const char* name;
  std::string curve;  // #10 and what it needs
  std::string from;   // vertex #2, where the curve's piece begins
  std::string to;     // vertex #3
};

// A point of the tilted placement #80: C + a·x + b·y + c·axis.
std::string tilted(double a, double b, double c) {
  // The y axis of the placement is axis × x = (0, 0.8, -0.6), which gives the factors of b. For
  // example, tilted(0, 2, 0) is (1, 3.6, 1.8), two units from the centre (1, 2, 3).
  const double x = 1 + a, y = 2 + 0.8 * b + 0.6 * c, z = 3 - 0.6 * b + 0.8 * c;
  char text[128];
  // Seventeen significant digits are enough for a double to be read back unchanged, so the text
  // adds no error to the comparison of end points.
  std::snprintf(text, sizeof text, "%.17g,%.17g,%.17g", x, y, z);
  return text;
}
std::vector<EdgeCase> edge_cases() {
  // The first case puts its vertices at (1, 2, 3) and (4, 6, 8), off this line along the x axis.
  // It passes because a line edge is built from the vertices alone.
  const std::string line = "#10=LINE('',#11,#12);#11=CARTESIAN_POINT('',(0.,0.,0.));"
                           "#12=VECTOR('',#13,1.);#13=DIRECTION('',(1.,0.,0.));";
  // Each case that uses this adds the surface #20, the start point #23 and the direction #25. Its
  // vertices are surface points on that 2-D line: around the cylinder, the line v = 1.5 is cut at
  // the angles 0.5 and 2.
  const std::string pcurve_line =
      "#10=PCURVE('',#20,#21);#21=DEFINITIONAL_REPRESENTATION('',(#22),#86);"
      "#22=LINE('',#23,#24);#24=VECTOR('',#25,1.);";
  // The vertices are computed to lie on their curves. The first circle covers 0 to π/2 and the
  // long way π/2 to 2π, which needs the added turn. The hyperbola runs over the parameters 0 to 1,
  // through (2·cosh t, sinh t). The parabola's points (0.5, -2) and (2, 4) both satisfy y² =
  // 4·2·x. The 2-D circle has its centre at (1, 1) and radius 2, so (3, 1) and (1, 3) are a
  // quarter turn apart.
  return {
      {"line", line, "1.,2.,3.", "4.,6.,8."},
      {"circle", "#10=CIRCLE('',#80,2.);", tilted(2, 0, 0), tilted(0, 2, 0)},
      {"circle through its reference direction", "#10=CIRCLE('',#80,2.);", tilted(0, -2, 0),
       tilted(2, 0, 0)},
      {"circle the long way", "#10=CIRCLE('',#80,2.);", tilted(0, 2, 0), tilted(2, 0, 0)},
      {"closed circle", "#10=CIRCLE('',#80,2.);", tilted(-2, 0, 0), tilted(-2, 0, 0)},
      {"ellipse", "#10=ELLIPSE('',#80,3.,1.);", tilted(3, 0, 0), tilted(-3, 0, 0)},
      {"hyperbola", "#10=HYPERBOLA('',#80,2.,1.);", tilted(2, 0, 0),
       tilted(2 * std::cosh(1.0), std::sinh(1.0), 0)},
      {"parabola", "#10=PARABOLA('',#80,2.);", tilted(0.5, -2, 0), tilted(2, 4, 0)},
      {"polyline",
       "#10=POLYLINE('',(#11,#12,#13));" + point(11, "0.,0.,0.") + point(12, "1.,2.,0.") +
           point(13, "3.,0.,1."),
       "0.,0.,0.", "3.,0.,1."},
      {"bspline",
       "#10=B_SPLINE_CURVE_WITH_KNOTS('',2,(#11,#12,#13),.UNSPECIFIED.,.F.,.F.,(3,3),(0.,1.),"
       ".UNSPECIFIED.);" +
           point(11, "0.,0.,0.") + point(12, "1.,2.,0.") + point(13, "3.,0.,1."),
       "0.,0.,0.", "3.,0.,1."},
      {"rational bspline",
       "#10=(BOUNDED_CURVE()B_SPLINE_CURVE(2,(#11,#12,#13),.UNSPECIFIED.,.F.,.F.)"
       "B_SPLINE_CURVE_WITH_KNOTS((3,3),(0.,2.),.UNSPECIFIED.)CURVE()"
       "GEOMETRIC_REPRESENTATION_ITEM()RATIONAL_B_SPLINE_CURVE((1.,3.,0.5))"
       "REPRESENTATION_ITEM(''));" +
           point(11, "0.,0.,0.") + point(12, "1.,2.,0.") + point(13, "3.,0.,1."),
       "0.,0.,0.", "3.,0.,1."},
      {"pcurve on a plane",
       "#20=PLANE('',#80);" + pcurve_line + point(23, "1.,-1.") + "#25=DIRECTION('',(1.,1.));",
       tilted(1, -1, 0), tilted(3, 1, 0)},
      {"pcurve on a cylinder along its axis",
       "#20=CYLINDRICAL_SURFACE('',#80,2.);" + pcurve_line + point(23, "0.5,0.") +
           "#25=DIRECTION('',(0.,1.));",
       tilted(2 * std::cos(0.5), 2 * std::sin(0.5), 1), tilted(2 * std::cos(0.5), 2 * std::sin(0.5), 4)},
      {"pcurve on a cylinder around it",
       "#20=CYLINDRICAL_SURFACE('',#80,2.);" + pcurve_line + point(23, "0.,1.5") +
           "#25=DIRECTION('',(1.,0.));",
       tilted(2 * std::cos(0.5), 2 * std::sin(0.5), 1.5), tilted(2 * std::cos(2.0), 2 * std::sin(2.0), 1.5)},
      {"pcurve on a sphere",
       "#20=SPHERICAL_SURFACE('',#80,3.);" + pcurve_line + point(23, "0.,0.3") +
           "#25=DIRECTION('',(1.,0.));",
       tilted(3 * std::cos(0.2) * std::cos(0.3), 3 * std::sin(0.2) * std::cos(0.3), 3 * std::sin(0.3)),
       tilted(3 * std::cos(1.0) * std::cos(0.3), 3 * std::sin(1.0) * std::cos(0.3), 3 * std::sin(0.3))},
      {"pcurve circle on a plane",
       "#20=PLANE('',#81);#10=PCURVE('',#20,#21);#21=DEFINITIONAL_REPRESENTATION('',(#22),#86);"
       "#22=CIRCLE('',#23,2.);#23=AXIS2_PLACEMENT_2D('',#24,$);" + point(24, "1.,1."),
       "3.,1.,0.", "1.,3.,0."},
      {"surface curve with a pcurve",
       line + "#30=SURFACE_CURVE('',#10,(#31,#20),.CURVE_3D.);#20=PLANE('',#81);"
              "#31=PCURVE('',#20,#21);#21=DEFINITIONAL_REPRESENTATION('',(#22),#86);"
              "#22=LINE('',#23,#24);#24=VECTOR('',#25,1.);" +
           point(23, "0.,0.") + "#25=DIRECTION('',(1.,0.));",
       "1.,0.,0.", "5.,0.,0."},
      {"intersection curve",
       "#30=INTERSECTION_CURVE('',#40,(#20,#26),.CURVE_3D.);#20=PLANE('',#81);"
       "#26=CYLINDRICAL_SURFACE('',#81,2.);#40=CIRCLE('',#81,2.);",
       "2.,0.,0.", "0.,2.,0."},
      {"closed seam curve",
       "#30=SEAM_CURVE('',#40,(#20,#20),.PCURVE_S1.);#20=PLANE('',#81);#40=CIRCLE('',#80,2.);",
       tilted(2, 0, 0), tilted(2, 0, 0)},
  };
}

// The curve the edge uses: #30 for the surface-curve cases, #10 otherwise.
std::string edges_of(const EdgeCase& c) {
  // In these cases #10 is only the inner curve_3d or does not occur at all, so the edges have to
  // name #30.
  const std::string curve = c.curve.find("#30=") != std::string::npos ? "#30" : "#10";
  return c.curve + kPlacements + vertex(2, c.from) + vertex(3, c.to) + "#1=EDGE_CURVE('',#2,#3," +
         curve + ",.T.);#4=EDGE_CURVE('',#3,#2," + curve + ",.F.);";
}

TEST(EdgeCurveConversionTest, EdgesRunFromTheirStartVertexToTheirEndVertex) {
  // At scale 1 a factor that is left out or applied twice changes nothing; 25.4 makes it show in
  // the end points.
  for (const double s : {1.0, 25.4}) {
    const ConversionScaleScope scope(s);
    for (const EdgeCase& c : edge_cases()) {
      SCOPED_TRACE(std::string(c.name) + " at scale " + std::to_string(s));
      const load::LoadedStepModel m = load::testing::load_data(edges_of(c));
      for (const std::uint64_t id : {1, 4}) {
        const Edge edge = edge_record(m, id);
        auto curve = convert(edge);
        // A failed ASSERT leaves the whole test, so the first refusal hides the cases after it,
        // and the lines below can use the curve.
        ASSERT_TRUE(curve) << curve.error().message;
        // For edge #4 the start is vertex #3, so an open curve that was not reversed fails here.
        // On the closed cases both vertices coincide and these two checks cannot tell the
        // directions apart.
        EXPECT_TRUE(near(curve->start_point(), edge.start)) << "edge #" << id;
        EXPECT_TRUE(near(curve->end_point(), edge.end)) << "edge #" << id;
        // A reversed curve has to keep an increasing parameter range as well; the direction may
        // not be expressed by exchanging the limits.
        const auto [t0, t1] = curve->parameter_range();
        EXPECT_LT(t0, t1) << "edge #" << id;
      }
    }
  }
}

// One edge #1 from vertex #2 to vertex #3 along the curve #10 (with the
// placements above); the refusal it meets or "ok".
std::string refusal(const std::string& curve, const std::string& from, const std::string& to,
                    double scale = 1.0) {
  // The scope covers loading, vertex scaling and conversion alike, and ends with the function, so
  // one case cannot pass its scale on to the next.
  const ConversionScaleScope scope(scale);
  const load::LoadedStepModel m = load::testing::load_data(
      curve + kPlacements + vertex(2, from) + vertex(3, to) + "#1=EDGE_CURVE('',#2,#3,#10,.T.);");
  return outcome(convert(edge_record(m, 1)));
}

TEST(EdgeCurveConversionTest, RefusalsAreReturnedWithTheirTexts) {
  const std::string pcurve_on = "#10=PCURVE('',#20,#21);#21=DEFINITIONAL_REPRESENTATION('',(#22),#86);";
  const std::string uv_line = "#22=LINE('',#23,#24);#23=CARTESIAN_POINT('',(0.,0.));"
                              "#24=VECTOR('',#25,1.);#25=DIRECTION('',(1.,0.));";
  struct Case {
    std::string curve, from, to, text;
    double scale = 1.0;
  };
  // Each row has one expected refusal. The circle vertex (0, 0, 5) is reported with 2.5 because
  // the point is shown in the unit frame of radius 2, and with x = y = 0 it has no angle. For the
  // hyperbola, 1E200 over a half axis of 1E-150 is beyond the largest double, about 1.8E308; its
  // two rows put that vertex first and then second, so both checks in conic_edge are reached.
  const Case cases[] = {
      {"#10=CIRCLE('',#81,2.);", "0.,0.,0.", "2.,0.,0.",
       "the point is not on circle: Point3 [0.0, 0.0, 0.0]"},
      {"#10=CIRCLE('',#81,2.);", "2.,0.,0.", "0.,0.,5.",
       "the point is not on circle: Point3 [0.0, 0.0, 2.5]"},
      {"#10=CIRCLE('',#81,0.);", "2.,0.,0.", "0.,2.,0.", "Failed to convert Circle"},
      {"#10=ELLIPSE('',#81,2.,0.);", "2.,0.,0.", "0.,2.,0.", "Failed to convert Circle"},
      {"#10=HYPERBOLA('',#81,0.,1.);", "2.,0.,0.", "0.,2.,0.", "Failed to convert Hyperbola"},
      {"#10=PARABOLA('',#81,0.);", "2.,0.,0.", "0.,2.,0.", "Failed to convert Parabola"},
      {"#10=HYPERBOLA('',#81,1.E-150,1.E150);", "1.E200,0.,0.", "0.,0.,0.",
       "the point is not on hyperbola"},
      {"#10=HYPERBOLA('',#81,1.E-150,1.E150);", "0.,0.,0.", "1.E200,0.,0.",
       "the point is not on hyperbola"},
      {"#10=PARABOLA('',#81,1.E-100);", "1.E300,0.,0.", "0.,0.,0.", "the point is not on parabola"},
      {"#10=CIRCLE('',#11,2.);#11=AXIS2_PLACEMENT_2D('',#85,$);", "2.,0.,0.", "0.,2.,0.",
       "This is not a 3D axis placement."},
      {"#10=CIRCLE('',#11,2.);#11=AXIS2_PLACEMENT_3D('',#85,#12,$);#12=DIRECTION('',(0.,0.,0.));",
       "2.,0.,0.", "0.,2.,0.", "AXIS2_PLACEMENT_3D refused: the axis has zero length"},
      {"#10=QUASI_UNIFORM_CURVE('',2,(#85,#85),.UNSPECIFIED.,.F.,.F.);", "0.,0.,0.", "0.,0.,0.",
       "The scalar 0 is not positive."},
      {"#20=TOROIDAL_SURFACE('',#81,0.,1.);" + pcurve_on + uv_line, "1.,0.,0.", "2.,0.,0.",
       "TOROIDAL_SURFACE refused: non-positive major_radius 0 with minor_radius 1 -- ISO 10303-42 "
       "declares major_radius a positive_length_measure. Negating it names the SAME surface as "
       "(-0, 1) under a (u + pi, pi - v) reparameterisation that no placement can absorb, and that "
       "surface is the degenerate self-intersecting (spindle/lemon) torus"},
      {"#20=PLANE('',#81);#10=PCURVE('',#20,#21);#21=DEFINITIONAL_REPRESENTATION('',(),#86);",
       "1.,0.,0.", "2.,0.,0.", "no representation item"},
      {"#20=PLANE('',#81);" + pcurve_on + "#22=CIRCLE('',#81,1.);", "1.,0.,0.", "2.,0.,0.",
       "This is not a 2D axis placement."},
      {"#20=PLANE('',#81);" + pcurve_on +
           "#22=LINE('',#23,#24);#23=CARTESIAN_POINT('',(0.,0.));#24=VECTOR('',#25,0.);"
           "#25=DIRECTION('',(1.,0.));",
       "1.,0.,0.", "2.,0.,0.", "LINE refused: the vector has zero length"},
      {"#20=PLANE('',#81);" + pcurve_on + "#22=PCURVE('',#20,#23);" +
           "#23=DEFINITIONAL_REPRESENTATION('',(),#86);",
       "1.,0.,0.", "2.,0.,0.",
       "Pcurves cannot be parsed to 2D curves."},
      // The first associated geometry fails before curve_3d, which would too.
      {"#10=SURFACE_CURVE('',#11,(#12),.CURVE_3D.);#11=CIRCLE('',#81,0.);"
       "#12=PCURVE('',#13,#21);#13=TOROIDAL_SURFACE('',#81,5.,-1.);"
       "#21=DEFINITIONAL_REPRESENTATION('',(),#86);",
       "2.,0.,0.", "0.,2.,0.",
       "TOROIDAL_SURFACE refused: non-positive minor_radius -1 (major_radius 5); ISO 10303-42 "
       "declares it a positive_length_measure."},
      {"#10=SURFACE_CURVE('',#11,(),.CURVE_3D.);#11=CIRCLE('',#81,0.);", "2.,0.,0.", "0.,2.,0.",
       "Failed to convert Circle"},
  };
  for (const Case& c : cases) {
    const std::string got = refusal(c.curve, c.from, c.to, c.scale);
    // Only the beginning of the message is compared, which lets the table cut the long torus text
    // short. A message shorter than the expected text still fails, since substr then returns just
    // what there is.
    EXPECT_EQ(got.substr(0, c.text.size()), c.text) << c.curve;
  }
}

TEST(EdgeCurveConversionTest, PcurveAnglesWrittenInDegreesGoThroughTheAngleFactor) {
  constexpr double kDegree = 0.017453292519943295;
  // The 2-D line lies at v = 1.5 and runs along u, with u in degrees. The vertices sit at 30 and
  // 120 degrees on the cylinder, so the trim has to find u = 30 and u = 120 in the file's
  // parameters.
  const std::string body =
      "#20=CYLINDRICAL_SURFACE('',#80,2.);#10=PCURVE('',#20,#21);"
      "#21=DEFINITIONAL_REPRESENTATION('',(#22),#86);#22=LINE('',#23,#24);"
      "#23=CARTESIAN_POINT('',(0.,1.5));#24=VECTOR('',#25,1.);#25=DIRECTION('',(1.,0.));" +
      std::string(kPlacements) +
      vertex(2, tilted(2 * std::cos(30 * kDegree), 2 * std::sin(30 * kDegree), 1.5)) +
      vertex(3, tilted(2 * std::cos(120 * kDegree), 2 * std::sin(120 * kDegree), 1.5)) +
      "#1=EDGE_CURVE('',#2,#3,#10,.T.);";
  // The second argument is the angle factor, here radians per degree; the first is the length
  // scale.
  const ConversionScaleScope degrees(25.4, kDegree);
  const load::LoadedStepModel m = load::testing::load_data(body);
  const Edge edge = edge_record(m, 1);
  auto curve = convert(edge);
  ASSERT_TRUE(curve) << curve.error().message;
  EXPECT_TRUE(near(curve->start_point(), edge.start));
  EXPECT_TRUE(near(curve->end_point(), edge.end));
  // std::get throws when the result is of another kind, which gtest reports as a failure of this
  // test.
  const auto& uv = std::get<sg::StepParameterCurve>(curve->kind).curve;
  const Point2 first = uv.evaluate(0.0);
  // The stored 2-D curve is already in surface parameters: u is 30 degrees as 0.5236 radians, and
  // v is 1.5 · 25.4 = 38.1.
  EXPECT_NEAR(first.x, 30 * kDegree, 1e-12);
  EXPECT_NEAR(first.y, 1.5 * 25.4, 1e-9);
}

TEST(EdgeCurveConversionTest, ClosedSurfaceCurvesAreTheirCurve3dAlone) {
  const std::string curve =
      "#10=SURFACE_CURVE('',#11,(#20,#21),.CURVE_3D.);#11=CIRCLE('',#81,2.);#20=PLANE('',#81);"
      "#21=CYLINDRICAL_SURFACE('',#81,2.);" + std::string(kPlacements);
  // The edge is written with .T. and the flag replaced afterwards, so the same records serve both
  // senses; convert then exchanges the points for false.
  const auto convert_between = [&](const std::string& to, bool same_sense) {
    const load::LoadedStepModel m = load::testing::load_data(
        curve + vertex(2, "2.,0.,0.") + vertex(3, to) + "#1=EDGE_CURVE('',#2,#3,#10,.T.);");
    Edge edge = edge_record(m, 1);
    edge.same_sense = same_sense;
    return convert(edge);
  };
  // Within 1e-6 in every coordinate: the full circle, and nothing of the
  // associated geometry.
  auto closed = convert_between("2.0000009,0.0000009,-0.0000009", true);
  ASSERT_TRUE(closed) << closed.error().message;
  // Holding a plain Conic shows that the plane and the cylinder were left out of the result.
  const auto& conic = std::get<sg::Conic>(closed->kind);
  EXPECT_EQ(conic.entity.range.first, 0.0);
  // The second vertex lies 9e-7 off at radius 2, an angle of about 4.5e-7. That is within the 1e-6
  // tolerance of the first angle, so a whole turn is added and the end is 2π + 4.5e-7.
  EXPECT_NEAR(conic.entity.range.second, kTurn, 1e-6);
  EXPECT_TRUE(conic.orientation);
  auto backwards = convert_between("2.,0.,0.", false);
  // The flag turns exactly once: a second reversal on the way out of the surface curve would set
  // it back to true.
  EXPECT_FALSE(std::get<sg::Conic>(backwards->kind).orientation);
  // 2e-6 apart: an open edge of the intersection form.
  auto open = convert_between("2.,0.000002,0.", true);
  ASSERT_TRUE(open) << open.error().message;
  EXPECT_TRUE(std::holds_alternative<sg::IntersectionCurve>(open->kind));
}

TEST(EdgeCurveConversionTest, StopsInsideTheConversionComeBackAsRefusals) {
  // Radii of 1e-200 pass the file checks; times 1e-200 they are 0 for the
  // torus constructor.
  const std::string body =
      "#20=TOROIDAL_SURFACE('',#81,1.E-200,1.E-200);#10=PCURVE('',#20,#21);"
      "#21=DEFINITIONAL_REPRESENTATION('',(#22),#86);#22=LINE('',#23,#24);"
      "#23=CARTESIAN_POINT('',(0.,0.));#24=VECTOR('',#25,1.);#25=DIRECTION('',(1.,0.));";
  // The file check sees 1e-200, which is positive, but 1e-200 · 1e-200 is below the smallest
  // double and becomes 0. The surface is converted before the vertices are searched on it, so
  // their positions do not matter here.
  EXPECT_EQ(refusal(body, "1.,0.,0.", "2.,0.,0.", 1e-200), "radius must be larger than 0");
}

}  // namespace
}  // namespace vantorel::kernel::io::convert
