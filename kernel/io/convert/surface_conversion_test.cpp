/*
 * Writes small STEP records as text, resolves them with surface_record and passes them to
 * convert_surface_any, then checks either the words of the outcome or the geometry that comes
 * back. The refusal tests compare the whole outcome string, which is "ok" when a surface was made.
 * The geometry tests evaluate the converted surface at sample parameters and compare each point
 * with one computed here from the definition of the sweep or offset. Where a length scale matters,
 * a ConversionScaleScope must be alive while the conversion runs. The bodies are joined from
 * string fragments that share entity numbers, so a number must mean the same entity in every
 * fragment of one body.
 */
#include "kernel/io/convert/surface_conversion.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kernel/io/convert/conversion_scale.hpp"
#include "kernel/io/load/testing/surface_test_support.hpp"

namespace vantorel::kernel::io::convert {
namespace {

using testing::outcome;
using testing::surface_record;

// Supplies the frame #2 with its axis and reference direction left out, and its location #3. It
// ends in a semicolon and does not start with one, so the text placed before it has to close its
// own last entity.
constexpr std::string_view kOrigin =
    "#2=AXIS2_PLACEMENT_3D('',#3,$,$);#3=CARTESIAN_POINT('',(0.,0.,0.));";
// Two distinct points for control grids, and no frame: a body that needs #2 together with these
// points has to define it itself, as the placement rows with a zero axis do.
constexpr std::string_view kPoints =
    "#3=CARTESIAN_POINT('',(0.,0.,0.));#4=CARTESIAN_POINT('',(1.,0.,0.));";

// A LINE #5 from (1, 2, 3) along (1, 0, 0) with magnitude 2.
constexpr std::string_view kSweptLine =
    "#5=LINE('',#8,#9);#8=CARTESIAN_POINT('',(1.,2.,3.));#9=VECTOR('',#10,2.);"
    "#10=DIRECTION('',(1.,0.,0.));#3=CARTESIAN_POINT('',(0.,0.,0.));";
// A two-dimensional frame under the same number #2, for the row that puts a circle where a 3D
// curve is needed. Its #3 also serves as the location of that row's revolution axis.
constexpr std::string_view kOrigin2d =
    "#2=AXIS2_PLACEMENT_2D('',#3,$);#3=CARTESIAN_POINT('',(0.,0.));";

// Every refusal of a surface record is returned with its own words.
TEST(SurfaceConversion, RefusedRecordsSayWhy) {
  // One record and its expected outcome. The record under test is #1, the entity surface_record
  // picks when no number is given.
  struct Case {
    std::string body;
    // The complete outcome, compared character for character: a changed word, number format or
    // line break in a refusal fails the row.
    std::string text;
  };
  // The -0 in this text is the major radius 0 negated as a floating-point number, which keeps its
  // sign when printed. Comparing with a plain 0 there would not match.
  const std::string major_zero =
      "TOROIDAL_SURFACE refused: non-positive major_radius 0 with minor_radius 1.5 -- ISO "
      "10303-42 declares major_radius a positive_length_measure. Negating it names the SAME "
      "surface as (-0, 1.5) under a (u + pi, pi - v) reparameterisation that no placement can "
      "absorb, and that surface is the degenerate self-intersecting (spindle/lemon) torus, which "
      "the kernel cannot represent.";
  // Rows with two faults pin the order of the checks: radii -2.5 and -1 report the minor one, and
  // an unsorted swept curve is reported before its zero extrusion vector. The inner sheet of a
  // degenerate torus needs a minor radius above the major one, so 10 with 12 passes while 10 with
  // 10 and 10 with 5 do not. Some numbers in the texts are derived: a Bezier degree of 2 gives 2 ×
  // 3 = 6 knots against 7 control points, and multiplicities 2 + 98 with 2 control points give
  // degree 100 - 2 - 1 = 97, whatever degree the record declares.
  const Case cases[] = {
      // elementary surfaces
      {"#1=TOROIDAL_SURFACE('',#2,0.,1.5);" + std::string(kOrigin), major_zero},
      {"#1=TOROIDAL_SURFACE('',#2,-2.5,-1.);" + std::string(kOrigin),
       "TOROIDAL_SURFACE refused: non-positive minor_radius -1 (major_radius -2.5); ISO 10303-42 "
       "declares it a positive_length_measure."},
      {"#1=DEGENERATE_TOROIDAL_SURFACE('',#2,10.,0.,.T.);" + std::string(kOrigin),
       "DEGENERATE_TOROIDAL_SURFACE refused: non-positive minor_radius 0 (major_radius 10); ISO "
       "10303-42 declares it a positive_length_measure."},
      {"#1=DEGENERATE_TOROIDAL_SURFACE('',#2,10.,10.,.F.);" + std::string(kOrigin),
       "DEGENERATE_TOROIDAL_SURFACE refused: select_outer = .F. selects the inner (apex) sheet, "
       "which at major_radius 10 / minor_radius 10 has collapsed onto the axis of revolution and "
       "is not a representable surface."},
      {"#1=DEGENERATE_TOROIDAL_SURFACE('',#2,10.,5.,.F.);" + std::string(kOrigin),
       "DEGENERATE_TOROIDAL_SURFACE refused: select_outer = .F. selects the inner (apex) sheet, "
       "which at major_radius 10 / minor_radius 5 has collapsed onto the axis of revolution and "
       "is not a representable surface."},
      {"#1=DEGENERATE_TOROIDAL_SURFACE('',#2,10.,5.,.T.);" + std::string(kOrigin), "ok"},
      {"#1=DEGENERATE_TOROIDAL_SURFACE('',#2,10.,12.,.F.);" + std::string(kOrigin), "ok"},
      {"#1=PLANE('',#2);#2=AXIS2_PLACEMENT_3D('',#3,#5,$);#5=DIRECTION('',(0.,0.,0.));" +
           std::string(kPoints),
       "AXIS2_PLACEMENT_3D refused: the axis has zero length"},
      {"#1=CYLINDRICAL_SURFACE('',#2,1.);#2=AXIS2_PLACEMENT_3D('',#3,#5,$);#5=DIRECTION('',());" +
           std::string(kPoints),
       "AXIS2_PLACEMENT_3D refused: the axis has zero length"},
      // an axis along −x without a reference direction has a frame
      {"#1=SPHERICAL_SURFACE('',#2,1.);#2=AXIS2_PLACEMENT_3D('',#3,#5,$);"
       "#5=DIRECTION('',(-1.,0.,0.));" + std::string(kPoints), "ok"},
      // B-spline surfaces, every knot form
      {"#1=B_SPLINE_SURFACE_WITH_KNOTS('',1,1,((#3,#4),(#3,#4)),.UNSPECIFIED.,.F.,.F.,.F.,"
       "(1,1,2),(2,2),(0.,0.5,0.2),(0.,1.),.UNSPECIFIED.);" + std::string(kPoints),
       "This knot vector is not sorted."},
      {"#1=UNIFORM_SURFACE('',1,1,(),.UNSPECIFIED.,.F.,.F.,.F.);", "control points list is empty."},
      {"#1=B_SPLINE_SURFACE_WITH_KNOTS('',1,1,(),.UNSPECIFIED.,.F.,.F.,.F.,(2),(2),(0.,1.),(0.,1.),"
       ".UNSPECIFIED.);",
       "The control point must not be empty."},
      {"#1=BEZIER_SURFACE('',1,1,(),.UNSPECIFIED.,.F.,.F.,.F.);",
       "The control point must not be empty."},
      {"#1=BEZIER_SURFACE('',1,1,((),()),.UNSPECIFIED.,.F.,.F.,.F.);",
       "The control point must not be empty."},
      {"#1=QUASI_UNIFORM_SURFACE('',0,1,(),.UNSPECIFIED.,.F.,.F.,.F.);",
       "The scalar 0 is not positive."},
      {"#1=QUASI_UNIFORM_SURFACE('',1,2,((#3,#4),(#3,#4)),.UNSPECIFIED.,.F.,.F.,.F.);" +
           std::string(kPoints),
       "The scalar 0 is not positive."},
      {"#1=QUASI_UNIFORM_SURFACE('',3,1,((#3,#4),(#3,#4)),.UNSPECIFIED.,.F.,.F.,.F.);" +
           std::string(kPoints),
       "A quasi-uniform B-spline needs more control points than its degree (2 control points, "
       "degree 3)."},
      {"#1=BEZIER_SURFACE('',2,3,((#3,#3,#3,#3),(#3,#3,#3,#3),(#3,#3,#3,#3),(#3,#3,#3,#3),"
       "(#3,#3,#3,#3),(#3,#3,#3,#3),(#3,#3,#3,#3)),.UNSPECIFIED.,.F.,.F.,.F.);" +
           std::string(kPoints),
       "The knot vector must be more than the control points.\nthe length of knot_vec: 6\nthe "
       "number of control points: 7"},
      {"#1=B_SPLINE_SURFACE_WITH_KNOTS('',1,1,((#3,#4),(#3,#4)),.UNSPECIFIED.,.F.,.F.,.F.,(2),"
       "(2,2),(0.,1.),(0.,1.),.UNSPECIFIED.);" + std::string(kPoints),
       "The knot vector must be more than the control points.\nthe length of knot_vec: 2\nthe "
       "number of control points: 2"},
      {"#1=B_SPLINE_SURFACE_WITH_KNOTS('',1,1,((#3,#4),(#3,#4)),.UNSPECIFIED.,.F.,.F.,.F.,(2,2),"
       "(2,2),(0.,5.E-7),(0.,1.),.UNSPECIFIED.);" + std::string(kPoints),
       "This knot vector consists single value."},
      {"#1=B_SPLINE_SURFACE_WITH_KNOTS('',1,1,((#3,#4),(#3)),.UNSPECIFIED.,.F.,.F.,.F.,(2,2),"
       "(2,2),(0.,1.),(0.,1.),.UNSPECIFIED.);" + std::string(kPoints),
       "The number of control points is irregular"},
      {"#1=BEZIER_SURFACE('',1,1,((#3,#4),(#3)),.UNSPECIFIED.,.F.,.F.,.F.);" + std::string(kPoints),
       "The number of control points is irregular"},
      {"#1=(BEZIER_SURFACE()BOUNDED_SURFACE()B_SPLINE_SURFACE(1,1,((#3,#4),(#3,#4)),.UNSPECIFIED.,"
       ".F.,.F.,.F.)GEOMETRIC_REPRESENTATION_ITEM()RATIONAL_B_SPLINE_SURFACE(((1.,1.)))"
       "REPRESENTATION_ITEM('')SURFACE());" + std::string(kPoints),
       "The vector of control points and the one of weights have different length."},
      {"#1=(BOUNDED_SURFACE()B_SPLINE_SURFACE(1,1,((#3,#4),(#3,#4)),.UNSPECIFIED.,.F.,.F.,.F.)"
       "GEOMETRIC_REPRESENTATION_ITEM()RATIONAL_B_SPLINE_SURFACE(((1.,1.),(1.)))"
       "REPRESENTATION_ITEM('')SURFACE()UNIFORM_SURFACE());" + std::string(kPoints),
       "The vector of control points and the one of weights have different length."},
      // an irregular grid is reported before the weights
      {"#1=(BEZIER_SURFACE()BOUNDED_SURFACE()B_SPLINE_SURFACE(1,1,((#3,#4),(#3)),.UNSPECIFIED.,"
       ".F.,.F.,.F.)GEOMETRIC_REPRESENTATION_ITEM()RATIONAL_B_SPLINE_SURFACE(((1.,1.)))"
       "REPRESENTATION_ITEM('')SURFACE());" + std::string(kPoints),
       "The number of control points is irregular"},
      // counts from the file, checked before anything is built
      {"#1=BEZIER_SURFACE('',-1,1,((#3,#4),(#3,#4)),.UNSPECIFIED.,.F.,.F.,.F.);" +
           std::string(kPoints),
       "STEP B-spline refused: the degree -1 is negative."},
      {"#1=UNIFORM_SURFACE('',1,1000000,((#3,#4),(#3,#4)),.UNSPECIFIED.,.F.,.F.,.F.);" +
           std::string(kPoints),
       "STEP B-spline refused: the degree 1000000 is above 64."},
      {"#1=B_SPLINE_SURFACE_WITH_KNOTS('',1,1,((#3,#4),(#3,#4)),.UNSPECIFIED.,.F.,.F.,.F.,(2,-3),"
       "(2,2),(0.,1.),(0.,1.),.UNSPECIFIED.);" + std::string(kPoints),
       "STEP B-spline refused: the knot multiplicity -3 is negative."},
      {"#1=B_SPLINE_SURFACE_WITH_KNOTS('',1,1,((#3,#4),(#3,#4)),.UNSPECIFIED.,.F.,.F.,.F.,"
       "(2,9000000000000000000),(2,2),(0.,1.),(0.,1.),.UNSPECIFIED.);" + std::string(kPoints),
       "STEP B-spline refused: its knot multiplicities add up to more than 4194369 knots."},
      {"#1=B_SPLINE_SURFACE_WITH_KNOTS('',1,1,((#3,#4),(#3,#4)),.UNSPECIFIED.,.F.,.F.,.F.,(2,98),"
       "(2,2),(0.,1.),(0.,1.),.UNSPECIFIED.);" + std::string(kPoints),
       "STEP B-spline refused: the degree 97 is above 64."},
      // swept surfaces: the swept curve first, then the direction
      {"#1=SURFACE_OF_LINEAR_EXTRUSION('',#5,#6);#6=VECTOR('',#7,0.);#7=DIRECTION('',(0.,0.,1.));" +
           std::string(kSweptLine),
       "SURFACE_OF_LINEAR_EXTRUSION refused: the extrusion vector has zero length"},
      {"#1=SURFACE_OF_LINEAR_EXTRUSION('',#5,#6);#6=VECTOR('',#7,2.);#7=DIRECTION('',());" +
           std::string(kSweptLine),
       "SURFACE_OF_LINEAR_EXTRUSION refused: the extrusion vector has zero length"},
      {"#1=SURFACE_OF_REVOLUTION('',#5,#6);#6=AXIS1_PLACEMENT('',#3,#7);"
       "#7=DIRECTION('',(0.,0.,0.));" + std::string(kSweptLine),
       "AXIS1_PLACEMENT refused: the axis has zero length"},
      {"#1=SURFACE_OF_REVOLUTION('',#5,#6);#6=AXIS1_PLACEMENT('',#3,#7);"
       "#7=DIRECTION('',(0.,0.,0.));#5=CIRCLE('',#2,1.);" + std::string(kOrigin2d),
       "This is not a 3D axis placement."},
      {"#1=SURFACE_OF_LINEAR_EXTRUSION('',#5,#6);#6=VECTOR('',#7,0.);#7=DIRECTION('',());"
       "#5=B_SPLINE_CURVE_WITH_KNOTS('',1,(#3,#4),.UNSPECIFIED.,.F.,.F.,(1,1,1),(0.,1.,0.5),"
       ".UNSPECIFIED.);" + std::string(kPoints),
       "This knot vector is not sorted."},
  };
  for (const Case& c : cases) {
    // A mismatch does not stop the loop, so one run reports all the rows that fail, and the
    // printed body tells which row it was.
    EXPECT_EQ(outcome(convert_surface_any(surface_record(c.body))), c.text) << c.body;
  }
}

// The radii 5 and 1 pass the checks made on the record's own numbers and become 0 only once
// multiplied by the scale. The refusal therefore has different words from the non-positive radius
// rows above, and it must come for both kinds of torus.
TEST(SurfaceConversion, TorusRadiiThatVanishOnlyAfterScalingAreRefused) {
  const auto torus = surface_record("#1=TOROIDAL_SURFACE('',#2,5.,1.);" + std::string(kOrigin));
  const auto degenerate =
      surface_record("#1=DEGENERATE_TOROIDAL_SURFACE('',#2,5.,1.,.T.);" + std::string(kOrigin));
  // Opened after the records are built and before they are converted: it is the conversion that
  // applies the scale, so the records still hold 5 and 1.
  ConversionScaleScope scope(0.0);
  EXPECT_EQ(outcome(convert_surface_any(torus)), "radius must be larger than 0");
  EXPECT_EQ(outcome(convert_surface_any(degenerate)), "radius must be larger than 0");
}

TEST(SurfaceConversion, SweptSurfacesSweepTheirCurveAsTheRecordSays) {
  namespace sg = geometry::step_geometry;
  struct Case {
    // The definition of #1 without its number and closing semicolon, both added in the loop. It
    // may use #5, the swept line, and #3, the zero point, from kSweptLine; its own entities start
    // at #20 to stay clear of them.
    std::string sweep;
    core::Vector3 direction;  // extrusion V, or the unit revolution axis
    core::Point3 origin;      // revolution only, at s = 1
  };
  // The expected vectors show how the ratios are read. An extrusion keeps their length: 5 × (0, 0,
  // 2) gives (0, 0, 10). A revolution axis is made unit: (0, 0, 3) gives (0, 0, 1), and an absent
  // one gives (0, 0, 1) too. A missing third number counts as 0, both in the direction (1, 0) and
  // in the point (1, 2).
  const Case cases[] = {
      {"SURFACE_OF_LINEAR_EXTRUSION('',#5,#20);#20=VECTOR('',#21,5.);#21=DIRECTION('',(0.,0.,2.))",
       {0, 0, 10}, {}},
      {"SURFACE_OF_LINEAR_EXTRUSION('',#5,#20);#20=VECTOR('',#21,5.);#21=DIRECTION('',(1.,0.))",
       {5, 0, 0}, {}},
      {"SURFACE_OF_REVOLUTION('',#5,#20);#20=AXIS1_PLACEMENT('',#21,$);"
       "#21=CARTESIAN_POINT('',(1.,2.))",
       {0, 0, 1}, {1, 2, 0}},
      {"SURFACE_OF_REVOLUTION('',#5,#20);#20=AXIS1_PLACEMENT('',#3,#21);"
       "#21=DIRECTION('',(0.,0.,3.))",
       {0, 0, 1}, {0, 0, 0}},
      {"SURFACE_OF_REVOLUTION('',#5,#20);#20=AXIS1_PLACEMENT('',#3,#21);"
       "#21=DIRECTION('',(0.,0.6,0.8))",
       {0, 0.6, 0.8}, {0, 0, 0}},
  };
  for (const double s : {1.0, 25.4}) {
    for (const Case& c : cases) {
      const auto record = surface_record("#1=" + c.sweep + ";" + std::string(kSweptLine));
      ConversionScaleScope scope(s);
      const auto surface = convert_surface_any(record);
      ASSERT_TRUE(surface) << c.sweep << ": " << surface.error().message;
      const auto& swept = std::get<sg::SweptSurface>(surface->kind);
      if (const auto* extrusion = std::get_if<sg::ExtrusionSurface>(&swept.kind)) {
        const core::Vector3 v = s == 1.0 ? c.direction : c.direction * s;
        EXPECT_EQ(extrusion->direction, v) << c.sweep;
        for (const double t : {0.0, 0.4, 1.0}) {
          for (const double w : {0.0, 0.5, 1.0}) {
            // The expected point starts from the converted curve, which is already in scaled
            // units, so only the sweep is tested here and not the conversion of the line. The
            // tolerance grows with the scale because the coordinates do.
            EXPECT_NEAR(core::distance(surface->evaluate(t, w), extrusion->curve.evaluate(t) + v * w),
                        0, 1e-12 * s);
          }
        }
        continue;
      }
      // A swept surface that is neither kind makes std::get throw, so it fails the test instead of
      // passing unchecked.
      const auto& revolution = std::get<sg::RevolutionSurface>(swept.kind);
      // The z coordinate is written as 0 because the origins in the table all lie at z = 0. A row
      // with another height would need its z scaled here as well.
      const core::Point3 o = s == 1.0 ? c.origin : core::Point3(c.origin.x * s, c.origin.y * s, 0);
      EXPECT_EQ(revolution.entity.origin, o) << c.sweep;
      // The axis is compared without the scale: it is a unit direction, and only the origin is a
      // length.
      EXPECT_EQ(revolution.entity.axis, c.direction) << c.sweep;
      EXPECT_FALSE(revolution.orientation);
      // C(v) turned by u about the axis line (Rodrigues).
      const core::Vector3 k = c.direction;
      for (const double u : {0.0, 1.0, 3.5}) {
        for (const double v : {0.0, 0.3, 1.0}) {
          // The turn acts on the vector from the axis origin, which is added back afterwards. For
          // the axis z through (1, 2, 0) at scale 1, the point (3, 2, 3) of the swept line gives r
          // = (2, 0, 3), and a turn by u makes it (2 cos u, 2 sin u, 3): the part along the axis
          // stays as it is.
          const core::Vector3 r = revolution.entity.curve.evaluate(v) - o;
          const core::Vector3 turned = r * std::cos(u) + core::cross(k, r) * std::sin(u) +
                                       k * (core::dot(k, r) * (1 - std::cos(u)));
          EXPECT_NEAR(core::distance(surface->evaluate(u, v), o + turned), 0, 1e-12 * s * 10)
              << c.sweep << " at " << u << ", " << v;
        }
      }
    }
  }
}

TEST(SurfaceConversion, NestingThroughSweptCurvesStopsWithASentence) {
  // SURFACE_OF_LINEAR_EXTRUSION #k sweeps PCURVE #k+1000 on #k+1, down to a
  // plane: two levels (a surface and a curve) per k.
  std::string body =
      "#2000=PLANE('',#3000);#3000=AXIS2_PLACEMENT_3D('',#3001,$,$);"
      "#3001=CARTESIAN_POINT('',(0.,0.,0.));#3002=DEFINITIONAL_REPRESENTATION('',(#3003),#3004);"
      "#3003=LINE('',#3005,#3006);#3005=CARTESIAN_POINT('',(0.,0.));"
      "#3006=VECTOR('',#3008,1.);#3008=DIRECTION('',(1.,0.));"
      "#3004=GEOMETRIC_REPRESENTATION_CONTEXT(2);#3007=VECTOR('',#3009,1.);"
      "#3009=DIRECTION('',(0.,0.,1.));";
  // Builds 99 pairs, #1 with #1001 up to #99 with #1099, numbers that stay clear of the shared
  // entities from #2000 on. The last pair lies on the plane #2000, so the chain ends and has no
  // cycle: it is its depth alone that gets it refused.
  for (int k = 1; k < 100; ++k) {
    const std::string next = k == 99 ? "#2000" : "#" + std::to_string(k + 1);
    body += "#" + std::to_string(k) + "=SURFACE_OF_LINEAR_EXTRUSION('',#" +
            std::to_string(k + 1000) + ",#3007);#" + std::to_string(k + 1000) + "=PCURVE(''," +
            next + ",#3002);";
  }
  EXPECT_EQ(outcome(convert_surface_any(surface_record(body, 1))),
            "STEP geometry nests curves and surfaces more than 64 levels deep; the record is "
            "refused.");
  // The same body entered further down: from #80 there are 20 pairs and the plane, 20 × 2 + 1 = 41
  // levels, within the limit of 64, whereas #1 has 99 × 2 + 1 = 199. This shows that depth is
  // counted from the record being converted.
  EXPECT_EQ(outcome(convert_surface_any(surface_record(body, 80))), "ok");
}

}  // namespace
}  // namespace vantorel::kernel::io::convert

namespace vantorel::kernel::io::convert {
namespace {

using testing::outcome;
using testing::surface_record;

// A tilted frame #2 at (1, 2, 3): the offsets must follow its axis, not z.
constexpr std::string_view kTilted =
    "#2=AXIS2_PLACEMENT_3D('',#3,#4,#5);#3=CARTESIAN_POINT('',(1.,2.,3.));"
    "#4=DIRECTION('',(0.,0.6,0.8));#5=DIRECTION('',(1.,0.,0.));";

// Compares points at equal (u, v), which asks for more than the right shape. A cone of semi-angle
// 0.5 offset by 1.5 could be had by enlarging its radius by 1.5 / cos 0.5, about 1.71, but its
// points would then sit at other parameters; the frame has to move along the axis too. Pcurves
// drawn on the basis rely on this.
TEST(SurfaceConversion, OffsetSurfacesAreTheirBasisMovedAlongItsNormalInItsParameters) {
  namespace sg = geometry::step_geometry;
  const std::string bases[] = {
      "PLANE('',#2)",
      "SPHERICAL_SURFACE('',#2,4.)",
      "CYLINDRICAL_SURFACE('',#2,4.)",
      "CONICAL_SURFACE('',#2,4.,0.5)",
      "TOROIDAL_SURFACE('',#2,10.,4.)",
      "DEGENERATE_TOROIDAL_SURFACE('',#2,3.,4.,.T.)",
  };
  for (const double s : {1.0, 25.4}) {
    for (const std::string& basis : bases) {
      // One distance to each side of the surface. Both leave the radii positive, 4 + 1.5 = 5.5 and
      // 4 - 0.5 = 3.5, and the degenerate torus keeps a minor radius above its major radius 3.
      for (const double d : {1.5, -0.5}) {
        // Once offset, and offset twice by half the distance.
        const std::string once = "#1=OFFSET_SURFACE('',#6," + testing::real(d) + ",.F.);#6=" +
                                 basis + ";" + std::string(kTilted);
        // An offset whose basis #7 is itself an offset of #6. The halves 0.75 and -0.25 are exact
        // in binary, so the two steps add up to d without rounding. The outer record has .U. as
        // its self-intersection flag where the inner has .F., and the result must not differ.
        const std::string twice = "#1=OFFSET_SURFACE('',#7," + testing::real(d / 2) +
                                  ",.U.);#7=OFFSET_SURFACE('',#6," + testing::real(d / 2) +
                                  ",.F.);#6=" + basis + ";" + std::string(kTilted);
        ConversionScaleScope scope(s);
        // The basis is converted under the same scale as its offset. Both surfaces are then in
        // scaled units, and the distance between them is d × s: 1.5 × 25.4 = 38.1.
        const auto plain = convert_surface_any(surface_record("#1=" + basis + ";" + std::string(kTilted)));
        ASSERT_TRUE(plain) << basis;
        for (const std::string& body : {once, twice}) {
          const auto offset = convert_surface_any(surface_record(body));
          ASSERT_TRUE(offset) << body << ": " << offset.error().message;
          // Offsetting must keep the kind of elementary surface, which the index of the variant
          // tells. A fitted B-spline in its place would make std::get throw.
          EXPECT_EQ(std::get<sg::ElementarySurface>(offset->kind).kind.index(),
                    std::get<sg::ElementarySurface>(plain->kind).kind.index())
              << body;
          for (const double u : {0.1, 1.0, 2.5}) {
            for (const double v : {-0.5, 0.2, 0.9}) {
              // The order of the cross product, u derivative first, fixes which side a positive
              // distance goes to; swapping the two would turn every expected offset around.
              const core::Vector3 n = core::normalize(
                  core::cross(plain->u_derivative(u, v), plain->v_derivative(u, v)));
              EXPECT_NEAR(core::distance(offset->evaluate(u, v), plain->evaluate(u, v) + n * (d * s)),
                          0, 1e-9 * s)
                  << body << " at " << u << ", " << v << ", scale " << s;
            }
          }
        }
      }
    }
  }
}

TEST(SurfaceConversion, OffsetsThatLeaveNoSurfaceAreRefused) {
  // A bilinear patch for the zero distance row. Its first corner #3 is the frame's location (1, 2,
  // 3) from kTilted, which the row appends; the exact shape does not matter because only the
  // outcome is compared.
  const std::string patch =
      "#6=B_SPLINE_SURFACE_WITH_KNOTS('',1,1,((#3,#8),(#9,#10)),.UNSPECIFIED.,.F.,.F.,.F.,(2,2),"
      "(2,2),(0.,1.),(0.,1.),.UNSPECIFIED.);#8=CARTESIAN_POINT('',(1.,0.,0.));"
      "#9=CARTESIAN_POINT('',(0.,1.,0.));#10=CARTESIAN_POINT('',(1.,1.,0.));";
  // The refused distances leave a radius that is zero or negative: 4 - 5 = -1 for the sphere, 4 -
  // 4 = 0 for the cylinder, 4 - 4.5 = -0.5 for the minor radius of the torus. In the collapsed
  // patch both rows of points are equal, so the u derivative is zero and so is its cross product
  // with the v derivative. The torus with minor radius 0 would reach 1 after its offset, yet is
  // refused as a basis.
  const struct {
    std::string body;
    std::string text;
  } cases[] = {
      {"#1=OFFSET_SURFACE('',#6,-5.,.F.);#6=SPHERICAL_SURFACE('',#2,4.);" + std::string(kTilted),
       "OFFSET_SURFACE refused: the offset by -5 mm passes through its basis surface's centre or "
       "axis"},
      {"#1=OFFSET_SURFACE('',#6,-4.,.F.);#6=CYLINDRICAL_SURFACE('',#2,4.);" + std::string(kTilted),
       "OFFSET_SURFACE refused: the offset by -4 mm passes through its basis surface's centre or "
       "axis"},
      {"#1=OFFSET_SURFACE('',#6,-4.5,.F.);#6=TOROIDAL_SURFACE('',#2,10.,4.);" + std::string(kTilted),
       "OFFSET_SURFACE refused: the offset by -4.5 mm passes through its basis surface's centre "
       "or axis"},
      // a patch collapsed to a line has no normal to offset along
      {"#1=OFFSET_SURFACE('',#6,1.,.F.);"
       "#6=B_SPLINE_SURFACE_WITH_KNOTS('',1,1,((#3,#8),(#3,#8)),.UNSPECIFIED.,.F.,.F.,.F.,(2,2),"
       "(2,2),(0.,1.),(0.,1.),.UNSPECIFIED.);#8=CARTESIAN_POINT('',(1.,0.,0.));" +
           std::string(kTilted),
       "OFFSET_SURFACE refused: its basis surface has no normal at (0, 0)"},
      // the basis's own refusal comes first
      {"#1=OFFSET_SURFACE('',#6,1.,.F.);#6=TOROIDAL_SURFACE('',#2,10.,0.);" + std::string(kTilted),
       "TOROIDAL_SURFACE refused: non-positive minor_radius 0 (major_radius 10); ISO 10303-42 "
       "declares it a positive_length_measure."},
      // no offset at all is the basis itself, whatever it is
      {"#1=OFFSET_SURFACE('',#6,0.,.F.);" + patch + std::string(kTilted), "ok"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(convert_surface_any(surface_record(c.body))), c.text) << c.body;
  }
}

TEST(SurfaceConversion, OffsetsOfSplineAndSweptSurfacesAreFittedInTheirParameters) {
  namespace sg = geometry::step_geometry;
  // A biquadratic patch bent in both directions with an interior knot in u,
  // and a parabola arc swept square to its plane.
  const std::string bent =
      "#6=B_SPLINE_SURFACE_WITH_KNOTS('',2,2,((#11,#12,#13),(#14,#15,#16),(#17,#18,#19),"
      "(#20,#21,#22)),.UNSPECIFIED.,.F.,.F.,.F.,(3,1,3),(3,3),(0.,0.5,1.),(0.,1.),.UNSPECIFIED.);"
      "#11=CARTESIAN_POINT('',(0.,0.,0.));#12=CARTESIAN_POINT('',(0.,5.,2.));"
      "#13=CARTESIAN_POINT('',(0.,10.,0.));#14=CARTESIAN_POINT('',(3.,0.,2.));"
      "#15=CARTESIAN_POINT('',(3.,5.,4.));#16=CARTESIAN_POINT('',(3.,10.,2.));"
      "#17=CARTESIAN_POINT('',(7.,0.,2.));#18=CARTESIAN_POINT('',(7.,5.,3.));"
      "#19=CARTESIAN_POINT('',(7.,10.,2.));#20=CARTESIAN_POINT('',(10.,0.,0.));"
      "#21=CARTESIAN_POINT('',(10.,5.,1.));#22=CARTESIAN_POINT('',(10.,10.,0.));";
  // kTilted is appended for its direction #5, (1, 0, 0). The arc lies in the plane x = 0, so the
  // sweep by 10 along x is square to it.
  const std::string swept =
      "#6=SURFACE_OF_LINEAR_EXTRUSION('',#30,#31);#30=B_SPLINE_CURVE_WITH_KNOTS('',2,"
      "(#11,#12,#13),.UNSPECIFIED.,.F.,.F.,(3,3),(0.,1.),.UNSPECIFIED.);#31=VECTOR('',#5,10.);"
      "#11=CARTESIAN_POINT('',(0.,0.,0.));#12=CARTESIAN_POINT('',(0.,5.,2.));"
      "#13=CARTESIAN_POINT('',(0.,10.,0.));" +
      std::string(kTilted);
  for (const std::string& basis : {bent, swept}) {
    for (const double d : {0.5, -1.25}) {
      // Both bodies define the basis as #6, so the plain surface is reached through an offset by
      // zero, which gives the basis itself. No scale scope is opened in this test, and d is
      // compared as written.
      const auto plain = convert_surface_any(surface_record("#1=OFFSET_SURFACE('',#6,0.,.F.);" + basis));
      const auto offset = convert_surface_any(
          surface_record("#1=OFFSET_SURFACE('',#6," + testing::real(d) + ",.F.);" + basis));
      // The error is read only when the offset has failed: if the plain conversion alone fails,
      // there is no error in the offset to read.
      ASSERT_TRUE(plain && offset) << basis << ": " << (offset ? "" : offset.error().message);
      ASSERT_TRUE(std::holds_alternative<geometry::BsplineSurface<core::Point3>>(offset->kind));
      // The fit must cover the basis's own range, compared exactly, because parameters of the
      // basis are used unchanged on the offset.
      EXPECT_EQ(offset->parameter_range(), plain->parameter_range());
      const auto [ur, vr] = plain->parameter_range();
      // Fractions of the range, both ends included. For the bent patch 0.5 falls on its interior
      // knot, the harder place for a fit: the second u derivative of x jumps there from -8 to 8,
      // so the first derivative of the normal can jump, and that of the offset with it.
      for (const double a : {0.0, 0.13, 0.5, 0.77, 1.0}) {
        for (const double b : {0.0, 0.31, 0.62, 1.0}) {
          const double u = ur.first.value + a * (ur.second.value - ur.first.value);
          const double v = vr.first.value + b * (vr.second.value - vr.first.value);
          const core::Vector3 n = core::normalize(
              core::cross(plain->u_derivative(u, v), plain->v_derivative(u, v)));
          // The bound is far wider than the 1e-9 used for elementary surfaces, because a fitted
          // spline meets the exact offset only at its grid points and approximates it between
          // them.
          EXPECT_NEAR(core::distance(offset->evaluate(u, v), plain->evaluate(u, v) + n * d), 0,
                      1e-5)
              << basis << " at " << u << ", " << v;
        }
      }
    }
  }
}

}  // namespace
}  // namespace vantorel::kernel::io::convert
