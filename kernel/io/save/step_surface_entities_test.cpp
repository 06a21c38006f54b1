/*
 * Writes small hand-computed surfaces through the STEP block writer and compares the text, ids and
 * refusals with known results. The builders at the top make the profiles, spheres and spline nets.
 * One helper returns the text of a block that must succeed, another the sentence of one that must
 * be refused. Tests of recognised shapes also call the cylinder and cone recognisers directly,
 * since the writer's choice of entity rests on them. Blocks too long to spell out are matched by
 * their opening text, and several are also checked against the entity count.
 */
#include "kernel/io/save/step_surface_entities.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "kernel/geometry/testing/tmesh_test_fixtures.hpp"
#include "kernel/io/save/testing/step_block_check.hpp"

namespace vantorel::kernel::io {
namespace {

namespace g = geometry;
using core::Matrix4;
using core::Vector4;
using g::Curve;
using g::KnotVec;
using g::Line;
using g::Plane;
using g::Surface;
using step_testing::expect_block;

constexpr double kPi = std::numbers::pi;

// The axis passes through the origin, so with the default z axis and a profile in the plane y = 0
// a point's x is its radius. The placement m acts on the finished surface, axis included.
g::RevolutedCurve revolved(Curve curve, const Matrix4& m = Matrix4::identity(),
                           Vector3 axis = {0, 0, 1}) {
  return g::RevolutedCurve{g::RevolutionSurface{std::move(curve), g::Revolution{{0, 0, 0}, axis}},
                           m, true};
}

g::RevolutedCurve revolved_line(Point3 p0, Point3 p1, const Matrix4& m = Matrix4::identity()) {
  return revolved(Curve(Line<Point3>{p0, p1}), m);
}

// The centre sits off the origin so that a placement's effect on it shows in the written location.
Surface sphere(double radius, const Matrix4& m) {
  return Surface(g::SphericalSurface{g::Sphere{{1, 0, 0}, radius}, m, true});
}

// A quarter turn about z: exact in floating point.
Matrix4 quarter_turn() { return Matrix4::from_cols({0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}); }

// A profile that is neither a Line nor a spline, though it is straight in space. The cylinder and
// cone recognisers pass it over, which is how the tests reach SURFACE_OF_REVOLUTION and its
// transform refusals.
Curve parameter_curve() {
  return Curve(g::ParameterCurve(g::UvCurve(Line<Point2>{{0, 0}, {1, 1}}),
                                 Surface(Plane{{1, 0, 0}, {2, 0, 0}, {1, 0, 1}})));
}

// Only the corner point (3, 3) takes the argument; the others have z = 0.1·i·j. A finite corner
// gives an ordinary net, a NaN one puts a single bad number into the conversion.
g::TsplineSurface tspline(double z_of_corner) {
  const std::vector<double> knots = {0, 0, 1, 1};
  return g::TsplineSurface(g::testing::grid_mesh(
      knots, knots, 0.0, [&](std::size_t i, std::size_t j) {
        return Point3(double(i), double(j), i == 3 && j == 3 ? z_of_corner : 0.1 * double(i * j));
      }));
}

std::string written(const Surface& s, std::uint64_t a) {
  std::string out;
  const StepWriteResult result = write_step_surface(s, a, out);
  EXPECT_TRUE(result) << (result ? "" : result.error());
  return out;
}

// The text put in beforehand shows that a refusal neither clears nor extends the output. A block
// that is written after all fails that check and also returns a marker equal to no expected
// sentence.
std::string refusal(const Surface& s) {
  std::string out = "before";
  const StepWriteResult result = write_step_surface(s, 1, out);
  EXPECT_EQ(out, "before");
  return result ? "<written>" : result.error();
}

TEST(StepSurfaceEntitiesTest, PlaneBlock) {
  // The normal is (1, 0, 0) × (0, 1, 0) = (0, 0, 1), and the five ids run on from the first, 10 to
  // 14.
  EXPECT_EQ(written(Surface(Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), 10),
            "#10 = PLANE('', #11);\n"
            "#11 = AXIS2_PLACEMENT_3D('', #12, #13, #14);\n"
            "#12 = CARTESIAN_POINT('', (0.0, 0.0, 0.0));\n"
            "#13 = DIRECTION('', (0.0, 0.0, 1.0));\n"
            "#14 = DIRECTION('', (1.0, 0.0, 0.0));\n");
}

TEST(StepSurfaceEntitiesTest, RevolvedLinesParallelToTheAxisAreCylinders) {
  EXPECT_EQ(written(Surface(revolved_line({1, 0, 0}, {1, 0, 5})), 1),
            "#1 = CYLINDRICAL_SURFACE('', #2, 1.0);\n"
            "#2 = AXIS2_PLACEMENT_3D('', #3, #4, #5);\n"
            "#3 = CARTESIAN_POINT('', (0.0, 0.0, 0.0));\n"
            "#4 = DIRECTION('', (0.0, 0.0, 1.0));\n"
            "#5 = DIRECTION('', (1.0, 0.0, 0.0));\n");
  // The product scales first and then moves: the start z = 3 becomes 3·2 + 7 = 13 and the radius 1
  // becomes 2. In the other order z would be (3 + 7)·2 = 20.
  const Matrix4 scaled = Matrix4::mul(Matrix4::from_translation({0, 0, 7}), Matrix4::from_scale(2));
  const auto cylinder = revolution_as_cylinder(revolved_line({1, 0, 3}, {1, 0, 5}, scaled));
  ASSERT_TRUE(cylinder);
  EXPECT_EQ(cylinder->radius, 2.0);
  EXPECT_EQ(cylinder->location, Point3(0, 0, 13));

  // A stretched axis is neither a cylinder nor a cone: the rational form is written.
  const auto stretched = revolved_line({1, 0, 0}, {1, 0, 5}, Matrix4::from_nonuniform_scale(2, 2, 3));
  EXPECT_FALSE(revolution_as_cylinder(stretched));
  EXPECT_FALSE(revolution_as_cone(stretched));
  const std::string rational = written(Surface(stretched), 1);
  EXPECT_EQ(rational.rfind("#1 = (\n    BOUNDED_SURFACE()\n", 0), 0u) << rational;
  // One complex instance and 18 control points.
  EXPECT_EQ(step_surface_entity_count(Surface(stretched)), 19u);
}

TEST(StepSurfaceEntitiesTest, SlantedRevolvedLinesAreCones) {
  // Placed at the line's start (where a cone read from a file starts), or at
  // its end when the start is the apex; the axis points to growing radius.
  const struct {
    Point3 p0, p1;
    Point3 location;
    Vector3 axis;
    double radius;
  } cases[] = {
      {{1, 0, 0}, {2, 0, 1}, {0, 0, 0}, {0, 0, 1}, 1},
      {{2, 0, 1}, {1, 0, 0}, {0, 0, 1}, {0, 0, 1}, 2},
      {{1, 0, 1}, {2, 0, 0}, {0, 0, 1}, {0, 0, -1}, 1},
      {{0, 0, 0}, {2, 0, 2}, {0, 0, 2}, {0, 0, 1}, 2},
  };
  // The location is the foot on the axis of the chosen end. In the third case the radius grows
  // from 1 to 2 while z falls from 1 to 0, so the axis is −z. In the fourth the start has radius
  // 0, so the end supplies location (0, 0, 2) and radius 2. Radius and height change by equal
  // amounts in each case, hence π/4.
  for (const auto& c : cases) {
    const auto cone = revolution_as_cone(revolved_line(c.p0, c.p1));
    ASSERT_TRUE(cone);
    EXPECT_EQ(cone->location, c.location);
    EXPECT_EQ(cone->axis, c.axis);
    EXPECT_EQ(cone->ref_direction, Vector3(1, 0, 0));
    EXPECT_EQ(cone->radius, c.radius);
    EXPECT_DOUBLE_EQ(cone->semi_angle, kPi / 4);
  }
  EXPECT_EQ(written(Surface(revolved_line({1, 0, 0}, {2, 0, 1})), 1)
                .rfind("#1 = CONICAL_SURFACE('', #2, 1.0, 0.7853981633974483);\n", 0),
            0u);

  // Crossing the axis, perpendicular to it: the rational form.
  for (const auto& line : {revolved_line({-1, 0, 0}, {2, 0, 3}), revolved_line({1, 0, 0}, {2, 0, 0})}) {
    // The first profile reaches x = 0 at z = 1, between its ends, so its radius shrinks to zero
    // and grows again. The second stays at z = 0 and sweeps a flat ring.
    EXPECT_FALSE(revolution_as_cylinder(line));
    EXPECT_FALSE(revolution_as_cone(line));
    EXPECT_EQ(written(Surface(line), 1).rfind("#1 = (\n    BOUNDED_SURFACE()", 0), 0u);
  }
}

// A moved or fitted line comes as a spline along it; turned, it is the
// cylinder or cone it traces (an unbounded entity), not a rational patch
// that stops where the spline does. A spline bent off its chord stays a
// patch.
TEST(StepSurfaceEntitiesTest, StraightSplineProfilesAreCylindersAndCones) {
  // Nine knots and five control points make the degree 9 − 5 − 1 = 3.
  const auto cubic = [](Point3 a, Point3 b, double bend) {
    // Control points at uneven steps along a → b, the inner ones moved
    // `bend` off it along y.
    std::vector<Point3> points;
    for (double f : {0.0, 0.2, 0.45, 0.7, 1.0}) {
      // The end points never move, so the chord stays a → b and only the inner points leave it.
      // For (20, 0, 0) → (10, 0, 30), f = 0.45 gives (15.5, bend, 13.5).
      const double off = f > 0 && f < 1 ? bend : 0.0;
      points.push_back(Point3(a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f + off,
                              a.z + (b.z - a.z) * f));
    }
    return Curve(g::BsplineCurve<Point3>::new_unchecked(
        KnotVec::from_vec({0, 0, 0, 0, 0.5, 1, 1, 1, 1}), std::move(points)));
  };
  // Coordinates are stored multiplied by their weights 2, 3 and 1. From (2, 0, 0) to (4, 0, 2) the
  // middle one is (9, 0, 3, 3), which is the point (3, 0, 1) on the chord; the points line up only
  // after division by the weight.
  const auto rational = [](Point3 a, Point3 b) {
    const Vector4 h0(a.x * 2, a.y * 2, a.z * 2, 2), h1(b.x, b.y, b.z, 1);
    const Vector4 mid((a.x + b.x) / 2 * 3, (a.y + b.y) / 2 * 3, (a.z + b.z) / 2 * 3, 3);
    return Curve(g::NurbsCurve<Vector4>::new_unchecked(KnotVec::bezier_knots(2), {h0, mid, h1}));
  };
  // The cone prefixes stop before the semi-angle, whose last digits depend on rounding. The 1e-6
  // bend shows how little departure from the chord already makes the profile a patch.
  const struct {
    const char* what;
    Curve profile;
    const char* entity;  // the first line's start
  } cases[] = {
      {"a cubic along the axis", cubic({3, 0, 0}, {3, 0, 7}, 0), "#1 = CYLINDRICAL_SURFACE('', #2, 3.0);"},
      {"a cubic slanted", cubic({20, 0, 0}, {10, 0, 30}, 0), "#1 = CONICAL_SURFACE('', #2, 20.0, "},
      {"a cubic widening", cubic({8, 0, 0}, {14, 0, 25}, 0), "#1 = CONICAL_SURFACE('', #2, 8.0, "},
      {"a rational slanted", rational({2, 0, 0}, {4, 0, 2}), "#1 = CONICAL_SURFACE('', #2, 2.0, "},
      {"a cubic bent 1e-6", cubic({20, 0, 0}, {10, 0, 30}, 1e-6), "#1 = (\n    BOUNDED_SURFACE()"},
      {"a cubic bent 0.1", cubic({3, 0, 0}, {3, 0, 7}, 0.1), "#1 = (\n    BOUNDED_SURFACE()"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(written(Surface(revolved(c.profile)), 1).rfind(c.entity, 0), 0u)
        << written(Surface(revolved(c.profile)), 1).substr(0, 80);
  }
  // The cone is the chord's, placed at the spline's start and widening
  // along its axis.
  const auto cone = revolution_as_cone(revolved(cubic({20, 0, 0}, {10, 0, 30}, 0)));
  ASSERT_TRUE(cone);
  // The radius falls from 20 to 10 over a height of 30, so the tangent of the semi-angle is 10/30,
  // and the growing radius points down, along −z.
  EXPECT_NEAR(cone->radius, 20, 1e-12);
  EXPECT_NEAR(cone->semi_angle, std::atan(1.0 / 3.0), 1e-12);
  EXPECT_EQ(cone->axis, Vector3(0, 0, -1));
}

TEST(StepSurfaceEntitiesTest, SpheresUnderSimilaritiesStayAnalytic) {
  // Scale, then turn: the centre (1, 0, 0) goes to (2, 0, 0) and on to (0, 2, 0), the radius 3
  // becomes 6, and the x direction becomes y.
  const Matrix4 m = Matrix4::mul(quarter_turn(), Matrix4::from_scale(2));
  EXPECT_EQ(written(sphere(3, m), 4),
            "#4 = SPHERICAL_SURFACE('', #5, 6.0);\n"
            "#5 = AXIS2_PLACEMENT_3D('', #6, #7, #8);\n"
            "#6 = CARTESIAN_POINT('', (0.0, 2.0, 0.0));\n"
            "#7 = DIRECTION('', (0.0, 0.0, 1.0));\n"
            "#8 = DIRECTION('', (0.0, 1.0, 0.0));\n");
  const Surface torus(g::ToroidalSurface{g::Torus{{0, 0, 0}, 3, 1}, m, false});
  EXPECT_EQ(written(torus, 1).rfind("#1 = TOROIDAL_SURFACE('', #2, 6.0, 2.0);\n", 0), 0u);

  // The first two columns keep equal lengths here; the third alone breaks the similarity, and that
  // is enough to force the rational form.
  const Surface squashed = sphere(3, Matrix4::from_nonuniform_scale(1, 1, 2));
  const std::string rational = written(squashed, 1);
  EXPECT_EQ(rational.rfind("#1 = (\n    BOUNDED_SURFACE()", 0), 0u);
  expect_block(rational, 1, step_surface_entity_count(squashed));
}

TEST(StepSurfaceEntitiesTest, TransformTextsAreRefusalsNotOutput) {
  // Similar within 1e-5 but the first two columns differ by 5e-6.
  EXPECT_EQ(refusal(sphere(1, Matrix4::from_nonuniform_scale(10000, 10000 + 5e-6, 10000))),
            "The transform of sphere includes non-uniform scale.");
  // A Line profile would not do here: under a stretch it gets the rational form instead of a
  // refusal.
  EXPECT_EQ(refusal(Surface(revolved(parameter_curve(), Matrix4::from_nonuniform_scale(1, 1, 2)))),
            "Transform contains non-uniform scale.");
  Matrix4 singular = Matrix4::identity();
  singular(1, 1) = 0;
  EXPECT_EQ(refusal(Surface(revolved(parameter_curve(), singular))), "Transform is not regular");
  // The stretch rules out the analytic entity and the radius, below 1e-6, rules out the rational
  // form, so nothing is left to write.
  EXPECT_EQ(refusal(sphere(1e-7, Matrix4::from_nonuniform_scale(1, 1, 2))),
            "A sphere or torus whose radius is not finite or at most 1e-6 cannot be written to a "
            "STEP file.");
  // With p equal to o both p − o and the normal have zero length, and the refusal is the one for
  // NaN.
  EXPECT_EQ(refusal(Surface(Plane{{0, 0, 0}, {0, 0, 0}, {0, 1, 0}})),
            "A non-finite number (NaN) cannot be written to a STEP file.");
  EXPECT_EQ(refusal(Surface(tspline(std::nan("")))),
            "A non-finite number (NaN) cannot be written to a STEP file.");
}

TEST(StepSurfaceEntitiesTest, SurfaceOfRevolutionCarriesThePlacedCurve) {
  Matrix4 shear = Matrix4::identity();
  // The shear x' = x + y makes the second column √2 long, but taking off its part along the first
  // leaves (0, 1, 0). The Gram–Schmidt scales are therefore all 1 and the placement is accepted.
  shear.cols[1] = {1, 1, 0, 0};
  const Surface surface(revolved(parameter_curve(), shear));
  const std::string text = written(surface, 20);
  // The profile on a surface is a SURFACE_CURVE: its space curve (#22,
  // 66 numbers), then its pcurve block from #88.
  EXPECT_EQ(step_surface_entity_count(surface), 83u);
  expect_block(text, 20, 83);
  EXPECT_EQ(text.rfind("#20 = SURFACE_OF_REVOLUTION('', #21, #100);\n#21 = SURFACE_CURVE(", 0), 0u)
      << text;
  EXPECT_NE(text.find("#88 = PCURVE('', #89, "), std::string::npos);
  EXPECT_NE(text.find("#100 = AXIS1_PLACEMENT('', #101, #102);\n"), std::string::npos);
  EXPECT_NE(text.find("#89 = PLANE('', #90);\n"), std::string::npos);
}

TEST(StepSurfaceEntitiesTest, CountsMatchTheWrittenBlocks) {
  // The points are homogeneous with weights 1, 2, 0.5 and 1; {0.5, 0, 0.5, 0.5}, for instance, is
  // the point (1, 0, 1).
  const g::NurbsSurface rational(KnotVec::from_vec({0, 0, 1, 1}), KnotVec::from_vec({0, 0, 1, 1}),
                                 {{{0, 0, 0, 1}, {0, 2, 0, 2}}, {{0.5, 0, 0.5, 0.5}, {1, 1, 1, 1}}});
  const std::vector<Surface> surfaces = {
      Surface(Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}),
      Surface(g::BsplineSurface<Point3>(KnotVec::from_vec({0, 0, 1, 1}), KnotVec::from_vec({0, 0, 1, 1}),
                                        {{{0, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {1, 1, 1}}})),
      Surface(rational),
      Surface(revolved_line({1, 0, 0}, {1, 0, 5})),
      Surface(revolved_line({1, 0, 0}, {2, 0, 1})),
      Surface(revolved(Curve(g::BsplineCurve<Point3>(KnotVec::from_vec({0, 0, 0, 1, 1, 1}),
                                                     {{1, 0, 0}, {2, 0, 1}, {1, 0, 2}})))),
      Surface(revolved(parameter_curve())),
      Surface(tspline(0.5)),
      sphere(2, Matrix4::from_translation({0, 1, 0})),
      sphere(2, Matrix4::from_nonuniform_scale(1, 2, 1)),
      Surface(g::ToroidalSurface{g::Torus{{0, 0, 0}, 3, 1}, Matrix4::from_nonuniform_scale(1, 2, 1), true}),
  };
  for (const Surface& s : surfaces) {
    // The count is taken separately from the writing, so the two must reach the same decision for
    // each kind of surface. Starting at 100 shows that the ids follow the given first id.
    const std::uint64_t count = step_surface_entity_count(s);
    expect_block(written(s, 100), 100, count);
  }
  // One surface instance and 49 control points.
  EXPECT_EQ(step_surface_entity_count(Surface(tspline(0.5))), 50u);
  // A zero radius under a stretch has neither an analytic nor a rational form, which the count
  // reports as 0.
  EXPECT_EQ(step_surface_entity_count(sphere(0, Matrix4::from_nonuniform_scale(1, 2, 1))), 0u);
}

}  // namespace
}  // namespace vantorel::kernel::io
