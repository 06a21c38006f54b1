/*
 * Checks pcurve conversion on small STEP texts assembled per case and loaded through the surface
 * test support. One test runs every listed basis surface kind under different unit scopes, one
 * pins which refusal wins when surface and curve are both bad, and one compares surfaces taken
 * from bare and pcurve elements with a direct conversion. The cases share fixed entity numbers, so
 * added text must not reuse them.
 */
#include "kernel/io/convert/pcurve_conversion.hpp"

#include <gtest/gtest.h>

#include <string>

#include "kernel/io/convert/conversion_scale.hpp"
#include "kernel/io/convert/surface_conversion.hpp"
#include "kernel/io/load/testing/surface_test_support.hpp"

namespace vantorel::kernel::io::convert {
namespace {

using core::Point2;
using geometry::Line;
using geometry::UvCurve;
using testing::outcome;
using testing::record;

// Entity #3 leaves out both axis and reference direction, so the surfaces built on it sit in the
// default frame at the origin.
constexpr std::string_view kFrame =
    "#3=AXIS2_PLACEMENT_3D('',#4,$,$);#4=CARTESIAN_POINT('',(0.,0.,0.));"
    "#9=GEOMETRIC_REPRESENTATION_CONTEXT(2);";
// LINE through (1, 2) along (1, 0) with magnitude 3.
constexpr std::string_view kLine =
    "#7=LINE('',#8,#10);#8=CARTESIAN_POINT('',(1.,2.));#10=VECTOR('',#11,3.);"
    "#11=DIRECTION('',(1.,0.));";

// PCURVE #1 on basis surface #2 with the representation items `items`.
entities::PcurveOrSurface pcurve(std::string_view basis, std::string_view items,
                                 std::string_view more = kLine) {
  // The caller's `more` has to define each entity that `items` names; the default supplies only
  // the line #7 and its parts.
  return record<entities::PcurveOrSurfaceHolder>(
      "#1=PCURVE('',#2,#6);#2=" + std::string(basis) + ";#6=DEFINITIONAL_REPRESENTATION('',(" +
          std::string(items) + "),#9);" + std::string(kFrame) + std::string(more),
      1);
}

// The expected form is two end points: start (1, 2) plus 3 along (1, 0) ends at (4, 2).
UvCurve line(double u0, double v0, double u1, double v1) {
  return Line<Point2>{{u0, v0}, {u1, v1}};
}

TEST(PcurveConversion, ParametersFollowTheBasisSurfaceKindAndTheFileUnits) {
  constexpr double s = 25.4, f = 0.017453292519943295;
  struct Case {
    const char* basis;
    double fu, fv;  // the map under (s, f); (s, 1) without an angle unit
  };
  const Case cases[] = {
      {"PLANE('',#3)", s, s},
      {"CYLINDRICAL_SURFACE('',#3,1.)", f, s},
      {"CONICAL_SURFACE('',#3,1.,0.2)", f, s},
      {"SPHERICAL_SURFACE('',#3,1.)", f, f},
      {"TOROIDAL_SURFACE('',#3,3.,1.)", f, f},
      {"DEGENERATE_TOROIDAL_SURFACE('',#3,3.,1.,.T.)", f, f},
      {"BEZIER_SURFACE('',1,1,((#4,#4),(#4,#4)),.UNSPECIFIED.,.F.,.F.,.F.)", 1, 1},
  };
  for (const Case& c : cases) {
    // Loaded once, outside the unit scopes, and converted four times: the scale is applied by
    // conversion, not by loading.
    const auto element = pcurve(c.basis, "#7");
    // A millimetre file in radians, or one whose angle unit is not known,
    // keeps the curve as written.
    EXPECT_EQ(convert_pcurve_or_surface(element)->pcurve, line(1, 2, 4, 2)) << c.basis;
    {
      ConversionScaleScope scope(1.0, 1.0);
      EXPECT_EQ(convert_pcurve_or_surface(element)->pcurve, line(1, 2, 4, 2)) << c.basis;
    }
    // Without an angle unit each factor f falls back to 1 while s still applies. For the cylinder
    // (f, s) this gives (1, 25.4), so the line runs from (1, 50.8) to (4, 50.8).
    const double length_u = c.fu == f ? 1.0 : c.fu, length_v = c.fv == f ? 1.0 : c.fv;
    {
      // The braces end this scope before the one with both factors opens.
      ConversionScaleScope scope(s);
      EXPECT_EQ(convert_pcurve_or_surface(element)->pcurve,
                line(1 * length_u, 2 * length_v, 4 * length_u, 2 * length_v))
          << c.basis;
    }
    ConversionScaleScope scope(s, f);
    EXPECT_EQ(convert_pcurve_or_surface(element)->pcurve,
              line(1 * c.fu, 2 * c.fv, 4 * c.fu, 2 * c.fv))
        << c.basis;
  }
  // Repeats the plane case with the products written out, so the expectation does not lean on the
  // table's own arithmetic: 1, 2 and 4 times 25.4.
  ConversionScaleScope scope(s);
  EXPECT_EQ(convert_pcurve_or_surface(pcurve("PLANE('',#3)", "#7"))->pcurve,
            line(25.4, 50.8, 101.6, 50.8));
}

TEST(PcurveConversion, TheBasisSurfaceComesFirstThenTheFirstItem) {
  const std::string bad_torus = "TOROIDAL_SURFACE('',#3,3.,-1.)";
  const std::string torus_text =
      "TOROIDAL_SURFACE refused: non-positive minor_radius -1 (major_radius 3); ISO 10303-42 "
      "declares it a positive_length_measure.";
  // Two items that load but give no 2D curve: #12 is a circle on a 3D placement, and #13 is itself
  // a pcurve.
  constexpr std::string_view kConic3d =
      "#12=CIRCLE('',#3,0.);#13=PCURVE('',#2,#14);#14=DEFINITIONAL_REPRESENTATION('',(#7),#9);";
  struct Case {
    std::string basis, items;
    std::string text;
  };
  // The bad torus is paired with no item, a good one and a bad one, and its own text must come out
  // each time. In the last row the bad #12 stands second and the result is still ok, since only
  // the first item is read.
  const Case cases[] = {
      {bad_torus, "", torus_text},
      {bad_torus, "#7", torus_text},
      {"PLANE('',#3)", "", "no representation item"},
      {"PLANE('',#3)", "#12", "This is not a 2D axis placement."},
      {bad_torus, "#12", torus_text},
      {"PLANE('',#3)", "#13", "Pcurves cannot be parsed to 2D curves."},
      {"PLANE('',#3)", "#7,#12", "ok"},
  };
  for (const Case& c : cases) {
    // Passing `more` replaces the default, so the line has to be added back for #7 to resolve.
    const auto element = pcurve(c.basis, c.items, std::string(kLine) + std::string(kConic3d));
    EXPECT_EQ(outcome(convert_pcurve_or_surface(element)), c.text) << c.basis << " " << c.items;
  }
}

TEST(PcurveConversion, SurfacesComeAloneAndEqualTheirBasisSurfaceConversion) {
  // #2 and #20 are equal planes; loading #20 as the element gives the bare surface alternative.
  const std::string body = "#2=PLANE('',#3);#20=PLANE('',#3);" + std::string(kFrame);
  const auto plane = record<entities::PcurveOrSurfaceHolder>(body, 20);
  const auto on_plane = pcurve("PLANE('',#3)", "#7");
  const auto direct = convert_surface_any(*std::get<entities::Box<entities::SurfaceAny>>(plane.value));

  // A bare surface must come back without a pcurve, and its surface must equal the one reached
  // through a pcurve.
  const auto bare = convert_pcurve_or_surface(plane);
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->pcurve.has_value());
  EXPECT_EQ(*bare->surface, *direct);
  EXPECT_EQ(*convert_pcurve_or_surface(on_plane)->surface, *direct);
  EXPECT_EQ(surface_of_pcurve_or_surface(plane), direct);
  EXPECT_EQ(surface_of_pcurve_or_surface(on_plane), direct);
  // The representation is not looked at for the surface alone.
  EXPECT_EQ(surface_of_pcurve_or_surface(pcurve("PLANE('',#3)", "")), direct);

  // The first row has two control points and the second only one. The line #7 is valid, so the
  // refusal can come only from the surface.
  const std::string irregular = "((#4,#4),(#4))";
  for (const std::string& surface :
       {"BEZIER_SURFACE('',1,1," + irregular + ",.UNSPECIFIED.,.F.,.F.,.F.)",
        "B_SPLINE_SURFACE_WITH_KNOTS('',1,1," + irregular +
            ",.UNSPECIFIED.,.F.,.F.,.F.,(2,2),(2,2),(0.,1.),(0.,1.),.UNSPECIFIED.)"}) {
    EXPECT_EQ(outcome(surface_of_pcurve_or_surface(pcurve(surface, "#7"))),
              "The number of control points is irregular")
        << surface;
  }
}

}  // namespace
}  // namespace vantorel::kernel::io::convert
