/*
 * Checks u_period and v_period against a table of surfaces from the shared fixtures, with both
 * values of the orientation flag for the placed kinds. The swept rows also vary the profile
 * between cubic, circle and hyperbola, because there the answer depends on the curve as well as on
 * the kind.
 */
#include "kernel/geometry/step_surface_period.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/geometry/testing/step_geometry_test_support.hpp"

namespace vantorel::kernel::geometry::step_geometry {
namespace {

using namespace testing;  // NOLINT: the shared fixtures

Curve circle() { return conic(ConicKind::Ellipse, 0.0, 2.0 * kPi, true); }

// A circle seen through a surface-curve wrapper still counts as closed.
Curve wrapped_circle() {
  SurfaceCurve wrapper{SurfaceCurveEntityKind::Surface, circle(), {},
                       PreferredSurfaceCurveRepresentation::Curve3D};
  return Curve(std::move(wrapper));
}

TEST(StepSurfacePeriod, FollowsTheKindAndTheOrientationFlag) {
  struct Case {
    std::string name;
    Surface surface;
    bool u, v;
  };
  // A kind with one periodic direction needs both flag rows to show the exchange. The torus and
  // revolved circle rows must not change with the flag, since swapping (true, true) gives the same
  // pair.
  const std::vector<Case> cases = {
      {"plane", plane(), false, false},
      {"bspline", bspline_surface(), false, false},
      {"nurbs", nurbs_surface(), false, false},
      {"sphere", sphere(true), true, false},
      {"sphere exchanged", sphere(false), false, true},
      {"torus", torus(true), true, true},
      {"torus exchanged", torus(false), true, true},
      {"cylinder", cylinder(true), false, true},
      {"cylinder exchanged", cylinder(false), true, false},
      {"cone", cone(true), false, true},
      {"cone exchanged", cone(false), true, false},
      {"extruded cubic", extrusion(), false, false},
      {"extruded circle", extrusion(circle()), true, false},
      {"extruded wrapped circle", extrusion(wrapped_circle()), true, false},
      {"extruded hyperbola", extrusion(conic(ConicKind::Hyperbola, -1.0, 1.0, true)), false,
       false},
      {"revolved cubic", revolution(true), false, true},
      {"revolved cubic exchanged", revolution(false), true, false},
      {"revolved circle", revolution(true, circle()), true, true},
      {"revolved circle exchanged", revolution(false, circle()), true, true},
  };
  for (const Case& c : cases) {
    // The defaulted equality compares both fields, so the period has to be 2π even in rows where
    // the direction is not periodic.
    EXPECT_EQ(u_period(c.surface), (SurfacePeriod{c.u, kSurfacePeriod})) << c.name;
    EXPECT_EQ(v_period(c.surface), (SurfacePeriod{c.v, kSurfacePeriod})) << c.name;
  }
}

}  // namespace
}  // namespace vantorel::kernel::geometry::step_geometry
