/*
 * Checks that STEP elementary surface records convert to surfaces lying where the records place
 * them, with lengths scaled and axis parameters left alone. The surface tests write a record as
 * STEP text, read it with surface_record, convert it with convert_surface_any and compare
 * evaluated points or stored fields with values worked out by hand. The length scale and angle
 * factor reach the conversion through a live ConversionScaleScope, not an argument, so a scope
 * must be open before the conversion it is meant to affect. The angle and radius helpers are also
 * called directly.
 */
#include "kernel/io/convert/elementary_surface_conversion.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "kernel/io/convert/conversion_scale.hpp"
#include "kernel/io/convert/surface_conversion.hpp"
#include "kernel/io/load/testing/surface_test_support.hpp"

namespace vantorel::kernel::io::convert {
namespace {

using core::Point3;
using core::Vector3;
using testing::surface_record;

// An oblique placement with unit directions: C = (1, 2, 3), a = (0, 0.6, 0.8),
// x = (1, 0, 0), y = a × x = (0, 0.8, −0.6).
constexpr std::string_view kPlacement =
    "#2=AXIS2_PLACEMENT_3D('',#3,#4,#5);#3=CARTESIAN_POINT('',(1.,2.,3.));"
    "#4=DIRECTION('',(0.,0.6,0.8));#5=DIRECTION('',(1.,0.,0.));";
const Vector3 kA(0, 0.6, 0.8), kX(1, 0, 0), kY(0, 0.8, -0.6);

// The ISO 10303-42 point of the surface at (u, v), from the record's values
// with its lengths times s.
using Formula = std::function<Point3(double s, double u, double v)>;

// Scales the location only; a formula must pass an offset whose lengths already carry s. At s =
// 25.4 a zero offset gives (25.4, 50.8, 76.2).
Point3 at(double s, const Vector3& offset) { return Point3(1 * s, 2 * s, 3 * s) + offset; }
Vector3 radial(double u) { return kX * std::cos(u) + kY * std::sin(u); }

TEST(ElementarySurfaceConversion, EveryKindEvaluatesAsItsRecordSaysAtBothScales) {
  const double alpha = 30 * 0.017453292519943295;
  struct Case {
    std::string entity;
    Formula point;
  };
  const Case cases[] = {
      {"PLANE('',#2)", [](double s, double u, double v) { return at(s, kX * u + kY * v); }},
      {"SPHERICAL_SURFACE('',#2,2.)",
       [](double s, double u, double v) {
         return at(s, radial(u) * (2 * s * std::cos(v)) + kA * (2 * s * std::sin(v)));
       }},
      {"CYLINDRICAL_SURFACE('',#2,2.)",
       [](double s, double u, double v) { return at(s, radial(u) * (2 * s) + kA * v); }},
      {"CONICAL_SURFACE('',#2,2.,30.)",
       [alpha](double s, double u, double v) {
         // With no angle unit set, 30 is above π and counts as degrees, while the 0.5 of the next
         // case stays radians. The slope term carries no s: at s = 25.4 and v = 1 the radius is
         // 50.8 + 0.577.
         return at(s, radial(u) * (2 * s + v * std::tan(alpha)) + kA * v);
       }},
      {"CONICAL_SURFACE('',#2,2.,0.5)",
       [](double s, double u, double v) {
         return at(s, radial(u) * (2 * s + v * std::tan(0.5)) + kA * v);
       }},
      {"TOROIDAL_SURFACE('',#2,5.,2.)",
       [](double s, double u, double v) {
         return at(s, radial(u) * (5 * s + 2 * s * std::cos(v)) + kA * (2 * s * std::sin(v)));
       }},
      {"DEGENERATE_TOROIDAL_SURFACE('',#2,10.,12.,.F.)",
       [](double s, double u, double v) {
         // The minor radius exceeds the major one, so the tube meets the axis where cos v =
         // −10/12. The sampled v run from −0.9 to 1.3, where the distance from the axis stays
         // positive.
         return at(s, radial(u) * (10 * s + 12 * s * std::cos(v)) + kA * (12 * s * std::sin(v)));
       }},
  };
  for (const double s : {1.0, 25.4}) {
    for (const Case& c : cases) {
      const auto record = surface_record("#1=" + c.entity + ";" + std::string(kPlacement));
      // The record was read before this scope opened and holds the file's own numbers; the scale
      // takes effect in the conversion below.
      ConversionScaleScope scope(s);
      auto surface = convert_surface_any(record);
      ASSERT_TRUE(surface) << c.entity << ": " << surface.error().message;
      for (const double u : {0.0, 0.7, 2.5, 4.0}) {
        for (const double v : {-0.9, 0.0, 0.4, 1.3}) {
          const Point3 want = c.point(s, u, v);
          const Point3 got = surface->evaluate(u, v);
          // The tolerance grows with the coordinates: 2e-11 at s = 1, about 5.1e-10 at s = 25.4.
          EXPECT_NEAR(core::distance(got, want), 0.0, 1e-12 * s * 20)
              << c.entity << " s=" << s << " at (" << u << ", " << v << ")";
        }
      }
    }
  }
}

TEST(ElementarySurfaceConversion, OneIsNoScaleAndOtherScalesOnlyTouchLengths) {
  // The two-coordinate location must get z = 0, and the axis of length 2 separates results that
  // keep the written length from those that use the unit direction.
  const auto record = surface_record(
      "#1=CYLINDRICAL_SURFACE('',#2,0.1);#2=AXIS2_PLACEMENT_3D('',#3,#4,$);"
      "#3=CARTESIAN_POINT('',(0.3,0.7));#4=DIRECTION('',(0.,0.,2.));");
  const auto plain = convert_surface_any(record);
  const auto& cylinder = std::get<geometry::step_geometry::CylinderSurface>(
      std::get<geometry::step_geometry::ElementarySurface>(plain->kind).kind);
  // Exact comparison works because the expected value makes the same addition, 0.3 + 0.1, and an
  // unscaled conversion must add no rounding of its own.
  EXPECT_EQ(cylinder.entity.line.p0, Point3(0.3 + 0.1, 0.7, 0));
  EXPECT_EQ(cylinder.entity.line.p1, Point3(0.3 + 0.1, 0.7, 2));
  EXPECT_EQ(cylinder.entity.axis, Vector3(0, 0, 1));

  ConversionScaleScope scope(25.4);
  const auto scaled = convert_surface_any(record);
  const auto& big = std::get<geometry::step_geometry::CylinderSurface>(
      std::get<geometry::step_geometry::ElementarySurface>(scaled->kind).kind);
  EXPECT_EQ(big.entity.origin, Point3(0.3 * 25.4, 0.7 * 25.4, 0));
  // One unit of v is one axis vector as written, not scaled.
  EXPECT_EQ(big.entity.line.p1 - big.entity.line.p0, Vector3(0, 0, 2));
  // A quarter turn about z carries the start point to the +y side of the centre, 0.1 · 25.4 = 2.54
  // away. The cosine of M_PI / 2 is not exactly zero, hence the tolerance.
  EXPECT_NEAR(core::distance(scaled->evaluate(M_PI / 2, 0), Point3(0.3 * 25.4, 0.7 * 25.4 + 2.54, 0)),
              0, 1e-12);
}

TEST(ElementarySurfaceConversion, ConeSemiAnglesFollowTheFileAngleUnit) {
  const auto cone = [](double semi_angle) {
    return surface_record("#1=CONICAL_SURFACE('',#2,1.," + testing::real(semi_angle) +
                          ");#2=AXIS2_PLACEMENT_3D('',#3,$,$);#3=CARTESIAN_POINT('',());");
  };
  constexpr double kDegree = 0.017453292519943295;
  // No scope is open here and 2° ≈ 0.0349 is below π, so the angle is taken as radians and serves
  // as the reference.
  const auto radian_file = convert_surface_any(cone(2 * kDegree));
  {
    ConversionScaleScope degrees(1.0, kDegree);
    // Doubling is exact in binary, so 2.0 times the factor is the same double as 2 * kDegree and
    // whole surfaces can compare equal.
    EXPECT_EQ(convert_surface_any(cone(2.0)), radian_file);
  }
  {
    ConversionScaleScope radians(1.0, 1.0);
    EXPECT_EQ(convert_surface_any(cone(2 * kDegree)), radian_file);
  }
  // Without a known unit only angles above π read as degrees: a 2° cone of a
  // degree file cannot be told from a 2 rad one.
  EXPECT_NE(convert_surface_any(cone(2.0)), radian_file);
  EXPECT_DOUBLE_EQ(cone_semi_angle_radians(45.0), 45 * kDegree);
  EXPECT_EQ(cone_semi_angle_radians(M_PI), M_PI);
  // The bound of π goes by magnitude and the sign survives: the result is about −0.0559.
  EXPECT_EQ(cone_semi_angle_radians(-3.2), -3.2 * kDegree);
}

TEST(ElementarySurfaceConversion, TorusRadiiRefusalsNameTheRadiiAsWritten) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(check_torus_radii("TOROIDAL_SURFACE", inf, 1.0),
            "TOROIDAL_SURFACE refused: non-finite radii (major_radius inf, minor_radius 1).");
  // Both radii are refusable here; the non-finite one must decide the message.
  EXPECT_EQ(check_torus_radii("TOROIDAL_SURFACE", std::nan(""), -1.0),
            "TOROIDAL_SURFACE refused: non-finite radii (major_radius NaN, minor_radius -1).");
  EXPECT_EQ(check_torus_radii("TOROIDAL_SURFACE", 2.0, 0.5), std::nullopt);
}

}  // namespace
}  // namespace vantorel::kernel::io::convert
