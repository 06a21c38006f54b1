/*
 * Exercises the exact and nearest searches on imported surfaces, mostly by a round trip: choose
 * parameters, evaluate the point, perhaps push it off along the normal, search, and evaluate the
 * answer again. Broad tests run over the list from every_kind(), while narrower ones pin poles,
 * seams, hints, step counts and stops with hand-made shapes. Two tests compare with the model
 * surface searches, exactly where the records are shared and within a tolerance where just the
 * shape is. Points are compared rather than parameters where an angle could differ by a whole
 * turn.
 */
#include "kernel/geometry/step_surface_search.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kernel/geometry/exact_point.hpp"
#include "kernel/geometry/model_surface.hpp"
#include "kernel/geometry/step_surface_normal.hpp"
#include "kernel/geometry/surface_search.hpp"
#include "kernel/geometry/testing/step_geometry_test_support.hpp"
#include "kernel/geometry/testing/test_support.hpp"

namespace vantorel::kernel::geometry::step_geometry {
namespace {

using namespace step_geometry::testing;
using geometry::testing::affine_placement;
using geometry::testing::interior;

// Compared exactly with the search's own 2.0 * std::numbers::pi in the seam and apex checks, so
// all the digits are needed for both to be the same double.
constexpr double kTwoPi = 6.283185307179586;
constexpr double kHalfPi = 1.5707963267948966;

struct Named {
  std::string name;
  Surface surface;
};

// Every kind, placed kinds in both orientations, with an affine placement
// that is no similarity where it matters.
std::vector<Named> every_kind() {
  std::vector<Named> out{{"plane", plane()},
                         {"extrusion", extrusion()},
                         {"bspline", bspline_surface()},
                         {"nurbs", nurbs_surface()}};
  // Both flag values are needed because the searches swap the hint on the way into the entity and
  // the result on the way out; an error in one of the swaps shows up in the cleared case.
  for (const bool o : {true, false}) {
    const std::string tag = o ? "" : " exchanged";
    out.push_back({"sphere" + tag, sphere(o)});
    out.push_back({"cylinder" + tag, cylinder(o, affine_placement())});
    out.push_back({"cone" + tag, cone(o)});
    out.push_back({"torus" + tag, torus(o, affine_placement())});
    out.push_back({"revolution" + tag, revolution(o)});
    out.push_back(
        {"revolution of a rational curve" + tag, revolution(o, rational(), affine_placement())});
  }
  return out;
}

const Point2 kFractions[] = {{0.3, 0.4}, {0.7, 0.2}, {0.55, 0.8}};

// --------------------------------------------------------------- exact point

TEST(StepFindParameter, FoundParametersMapBackToThePoint) {
  for (const auto& [name, s] : every_kind()) {
    for (const Point2& f : kFractions) {
      const Point2 uv = interior(s, f.x, f.y);
      const Point3 p = s.evaluate(uv.x, uv.y);
      // The unhinted run tests the start each kind builds for itself. The hinted run starts 0.02
      // away in both directions, so an iterative search has to converge instead of being handed
      // the answer.
      for (const auto& hint : {std::optional<Point2>(), std::optional<Point2>(uv + Vector2(0.02, -0.02))}) {
        const auto found = find_parameter(s, p, hint, 30);
        ASSERT_TRUE(found) << name << " at " << uv.x << ", " << uv.y << (hint ? " hinted" : "");
        EXPECT_TRUE(near(s.evaluate(found->x, found->y), p, 1e-6)) << name;
      }
    }
  }
}

TEST(StepFindParameter, PointsOffTheSurfaceHaveNoParameter) {
  for (const auto& [name, s] : every_kind()) {
    const Point2 uv = interior(s, 0.3, 0.4);
    const Point3 p = s.evaluate(uv.x, uv.y);
    const Vector3 n = normal(s, uv.x, uv.y);
    // The offset is a thousand times the 1e-6 tolerance. That leaves room for placed kinds such as
    // the sphere and the revolution, which compare in the entity frame, where the inverse
    // placement can rescale the offset.
    EXPECT_FALSE(find_parameter(s, p + n * 1e-3, uv, 30)) << name;
    EXPECT_FALSE(find_parameter(s, p + n * 1e-3, std::nullopt, 30)) << name;
  }
  // The 1e-6 band: 2e-6 off is refused, 5e-7 off is still on the surface.
  // Unplaced kinds: the offset stays below the band in every coordinate (on
  // the torus away from the top of the tube, where the closed form's tube
  // angle, taken from the height alone, magnifies it).
  const Surface on_band[] = {plane(), sphere(true, Matrix4::identity()),
                             cylinder(true, Matrix4::identity()), torus(false, Matrix4::identity())};
  // Identity placements keep the offset's length unchanged in the entity frame. For the sphere the
  // test is on |radius − ρ|, which here equals the offset itself: 2e-6 exceeds 1e-6 and 5e-7 does
  // not.
  for (const Surface& s : on_band) {
    const Point2 uv = interior(s, 0.05, 0.4);
    const Point3 p = s.evaluate(uv.x, uv.y);
    const Vector3 n = normal(s, uv.x, uv.y);
    EXPECT_FALSE(find_parameter(s, p + n * 2e-6, uv, 30));
    EXPECT_TRUE(find_parameter(s, p + n * 5e-7, uv, 30));
  }
}

TEST(StepFindParameter, SphereAnglesAtThePoleAndTheSeam) {
  const Surface s = sphere(true, Matrix4::identity());
  const Sphere& ball =
      std::get<SphereSurface>(std::get<ElementarySurface>(s.kind).kind).entity;
  const Point3 north = ball.center + Vector3(0, 0, ball.radius);
  // Zero trials suffice because the sphere is solved in closed form. At the pole the sine of the
  // polar angle vanishes, so the longitude is copied from the hint without arithmetic and can be
  // compared exactly; the latitude is π/2 − acos(1).
  const auto pole = find_parameter(s, north, Point2(1.25, 0.0), 0);
  ASSERT_TRUE(pole);
  EXPECT_EQ(pole->x, 1.25);  // the hint's longitude
  EXPECT_NEAR(pole->y, kHalfPi, 1e-12);
  EXPECT_EQ(find_parameter(s, north, std::nullopt, 0)->x, 0.0);
  // On the seam (q_y = 0, q_x > 0) the longitude is 2π, not 0.
  const Point3 seam = ball.center + Vector3(ball.radius, 0, 0);
  // acos gives 0 for this direction, and the test q.y > 0 fails at zero, so the other branch
  // returns 2π − 0.
  EXPECT_EQ(find_parameter(s, seam, std::nullopt, 0)->x, kTwoPi);
  // The longitude follows the hint's longitude by whole turns, wherever the
  // orientation puts it.
  const Point3 p = ball.center + Vector3(std::cos(0.05), std::sin(0.05), 0) * ball.radius;
  // The point's own longitude is 0.05. The hint at 2π + 0.1 is nearly one turn further on, so one
  // whole turn is added, giving 2π + 0.05.
  EXPECT_NEAR(find_parameter(s, p, Point2(kTwoPi + 0.1, 0.0), 0)->x, kTwoPi + 0.05, 1e-12);
  const Surface exchanged = sphere(false, Matrix4::identity());
  // With the flag cleared the longitude is the second parameter, so the hint carries its turn
  // there and the answer shows it in y.
  const auto turned = find_parameter(exchanged, p, Point2(0.0, kTwoPi + 0.1), 0);
  ASSERT_TRUE(turned);
  EXPECT_NEAR(turned->y, kTwoPi + 0.05, 1e-12);
  EXPECT_NEAR(turned->x, 0.0, 1e-12);
}

TEST(StepFindParameter, ConeApexesTakeTheHintsAngle) {
  // Each segment touches the z axis at one end, at t = 0 here and at t = 1 in the next one. Every
  // angle describes the apex, so the rule picks one: the hint's angle, else 0 at the start and 2π
  // at the end. The hint's 0.5 for t is ignored.
  const RevolvedLine from_apex{Line<Point3>{{0, 0, 0}, {1, 0, 2}}, {0, 0, 0}, {0, 0, 1}};
  const RevolvedLine to_apex{Line<Point3>{{1, 0, 0}, {0, 0, 2}}, {0, 0, 0}, {0, 0, 1}};
  const Surface starts(ElementarySurface(ConeSurface{{from_apex, Matrix4::identity(), true}}));
  const Surface ends(ElementarySurface(ConeSurface{{to_apex, Matrix4::identity(), true}}));
  EXPECT_EQ(find_parameter(starts, {0, 0, 0}, std::nullopt, 10), Point2(0.0, 0.0));
  EXPECT_EQ(find_parameter(starts, {0, 0, 0}, Point2(0.5, 0.75), 10), Point2(0.0, 0.75));
  EXPECT_EQ(find_parameter(ends, {0, 0, 2}, std::nullopt, 10), Point2(1.0, kTwoPi));
  EXPECT_EQ(find_parameter(ends, {0, 0, 2}, Point2(0.5, 0.75), 10), Point2(1.0, 0.75));
}

TEST(StepFindParameter, HintsAreReadInTheSurfacesOwnOrder) {
  // The same shape in both orientations answers with exchanged parameters
  // when given the exchanged hint.
  const auto pairs = {std::pair{revolution(true), revolution(false)},
                      std::pair{cylinder(true), cylinder(false)},
                      std::pair{torus(true), torus(false)}, std::pair{sphere(true), sphere(false)}};
  for (const auto& [set, cleared] : pairs) {
    const Point2 uv = interior(set, 0.4, 0.3);
    const Point3 p = set.evaluate(uv.x, uv.y);
    // On the sphere v is the latitude, which the exact search does not read from the hint, so the
    // extra turn has no effect there.
    const Point2 hint = uv + Vector2(0.01, kTwoPi);  // a turn away in v where v is an angle
    const auto a = find_parameter(set, p, hint, 30);
    const auto b = find_parameter(cleared, p, Point2(hint.y, hint.x), 30);
    ASSERT_TRUE(a && b);
    // The cleared surface holds the same two numbers in swapped places, hence a's x against b's y.
    EXPECT_NEAR(a->x, b->y, 1e-9);
    EXPECT_NEAR(a->y, b->x, 1e-9);
  }
}

TEST(StepFindParameter, EveryNewtonLoopTakesTrialsPlusOneSteps) {
  // An extrusion of a line is a plane: one Gauss–Newton step lands on the
  // point, a second one confirms it.
  const Surface flat = extrusion(line({0, 0, 0}, {2, 0, 0}));
  const Point3 p = flat.evaluate(0.3, 0.7);
  // The residual is linear, so the first step goes from (0.9, 0.1) straight to (0.3, 0.7). That
  // step has size 0.6 in both parameters, far above the step tolerance, and with no trials left
  // the search gives nothing although it already stands on the point.
  EXPECT_FALSE(find_parameter(flat, p, Point2(0.9, 0.1), 0));
  // One trial allows a second step, which is close to zero; that passes the step test, and the
  // point comparison then accepts the result.
  const auto found = find_parameter(flat, p, Point2(0.9, 0.1), 1);
  ASSERT_TRUE(found);
  EXPECT_NEAR(found->x, 0.3, 1e-12);
  EXPECT_NEAR(found->y, 0.7, 1e-12);
}

// ------------------------------------------------------------- nearest point

TEST(StepNearestParameter, FootPointsAreOrthogonalAndNoFartherThanSamples) {
  for (const auto& [name, s] : every_kind()) {
    for (const Point2& f : kFractions) {
      const Point2 uv = interior(s, f.x, f.y);
      const Point3 p = s.evaluate(uv.x, uv.y) + normal(s, uv.x, uv.y) * 0.05;
      // The hint is 0.03 off in both parameters so that the iteration has to travel back to the
      // foot.
      const auto found = nearest_parameter(s, p, uv + Vector2(0.03, 0.03), 100);
      ASSERT_TRUE(found) << name << " at " << uv.x << ", " << uv.y;
      const SurfaceSecondDerivatives d = surface_second_derivatives(s, found->x, found->y);
      const Vector3 r = p - d.point;
      // At a foot point the residual is perpendicular to both tangents. Normalizing them makes the
      // bound a length along the surface, independent of how fast each kind is parametrized.
      EXPECT_NEAR(core::dot(r, core::normalize(d.uder)), 0.0, 1e-7) << name;
      EXPECT_NEAR(core::dot(r, core::normalize(d.vder)), 0.0, 1e-7) << name;
      // Orthogonality also holds at a farthest point or a saddle, so the distance is checked too,
      // against a 21 × 21 grid reaching 0.1 to each side of the starting parameters. The 1e-12
      // allows for rounding.
      double sampled = std::numeric_limits<double>::infinity();
      for (int i = -10; i <= 10; ++i)
        for (int j = -10; j <= 10; ++j)
          sampled = std::min(sampled, core::distance(p, s.evaluate(uv.x + 0.01 * i, uv.y + 0.01 * j)));
      EXPECT_LE(core::distance(p, d.point), sampled + 1e-12) << name;
    }
  }
}

TEST(StepNearestParameter, SearchesWithoutAHintFindTheFootOfNearbyPoints) {
  for (const auto& [name, s] : every_kind()) {
    const Point2 uv = interior(s, 0.45, 0.35);
    const Point3 foot = s.evaluate(uv.x, uv.y);
    const auto found = nearest_parameter(s, foot + normal(s, uv.x, uv.y) * 0.01, std::nullopt, 100);
    ASSERT_TRUE(found) << name;
    // Compares points because a search without a hint may return an angle a whole turn away from
    // uv.
    EXPECT_TRUE(near(s.evaluate(found->x, found->y), foot, 1e-7)) << name;
  }
}

TEST(StepNearestParameter, SharedRecordsAnswerAsTheModelSurfaces) {
  const Matrix4 m = affine_placement();
  const Torus ring{{1, 1, 0}, 3, 1};
  // Taken out of the fixture variants so that the imported and the model surface are built from
  // identical data.
  const BsplineSurface<Point3> bspline = std::get<BsplineSurface<Point3>>(bspline_surface().kind);
  const NurbsSurface nurbs = std::get<NurbsSurface>(nurbs_surface().kind);
  const Plane flat = std::get<Plane>(std::get<ElementarySurface>(plane().kind).kind);
  struct Case {
    Surface step;
    geometry::Surface model;
  };
  const Case cases[] = {
      {plane(), flat},
      {Surface(ElementarySurface(TorusSurface{ring, m, false})), ToroidalSurface{ring, m, false}},
      {Surface(bspline), bspline},
      {Surface(nurbs), nurbs},
  };
  for (const auto& c : cases) {
    const Point2 uv = interior(c.step, 0.35, 0.6);
    // This offset is not chosen along the normal, so in general the foot is not uv and even the
    // hinted search has work to do.
    const Point3 p = c.step.evaluate(uv.x, uv.y) + Vector3(0.02, -0.03, 0.05);
    for (const auto& hint : {std::optional<Point2>(), std::optional<Point2>(uv)}) {
      // Exact equality is intended, with no tolerance: the same record must give the same double,
      // or the same empty answer, through either family.
      EXPECT_EQ(nearest_parameter(c.step, p, hint, 50), geometry::nearest_parameter(c.model, p, hint, 50));
      const Point3 on = c.step.evaluate(uv.x, uv.y);
      EXPECT_EQ(find_parameter(c.step, on, hint, 50), geometry::find_parameter(c.model, on, hint, 50));
    }
  }
}

TEST(StepNearestParameter, AgreesWithTheModelSearchOnTheSameShape) {
  // A revolution of one profile under a placement that is no similarity
  // (so the model search refines too), a cylinder against the model
  // revolution of its segment, and a sphere against the model sphere (whose
  // parameters differ: compare points).
  const Matrix4 m = affine_placement();
  const BsplineCurve<Point3> profile =
      std::get<BsplineCurve<Point3>>(cubic().kind);
  // Origin and axis, like the segment below, restate what the revolution and cylinder fixtures
  // use. The model surfaces are built from these copies, so changing a fixture without them makes
  // the two shapes differ.
  const Point3 o(0, -1, 0);
  const Vector3 a = core::normalize(Vector3(1, 0, 1));
  const Line<Point3> segment{{2, 0, 0}, {2, 0, 5}};
  for (const bool orientation : {true, false}) {
    const Surface step_rev = revolution(orientation, cubic(), m);
    const geometry::Surface model_rev =
        RevolutedCurve{{geometry::Curve(profile), {o, a}}, m, orientation};
    const Surface step_cyl = cylinder(orientation, m);
    const geometry::Surface model_cyl =
        RevolutedCurve{{geometry::Curve(segment), {{0, 0, 0}, {0, 0, 1}}}, m, orientation};
    for (const auto* pair : {&step_rev, &step_cyl}) {
      const Surface& step = *pair;
      // The pointer's identity selects the model partner of the surface being tested.
      const geometry::Surface& model = pair == &step_rev ? model_rev : model_cyl;
      const Point2 uv = interior(step, 0.3, 0.45);
      const Point3 p = step.evaluate(uv.x, uv.y) + normal(step, uv.x, uv.y) * 0.1;
      const auto s = nearest_parameter(step, p, uv, 100);
      const auto g = geometry::nearest_parameter(model, p, uv, 100);
      ASSERT_TRUE(s && g);
      EXPECT_NEAR(s->x, g->x, 1e-9);
      EXPECT_NEAR(s->y, g->y, 1e-9);
    }
    const Sphere ball{{0.5, -1, 2}, 2};
    const Surface step_ball = sphere(orientation, m);
    const geometry::Surface model_ball = SphericalSurface{ball, m, orientation};
    // Longitude 1.0 and latitude 0.4 in both passes: with the flag cleared the arguments trade
    // places, so the same point of the ball is used.
    const Point3 p = step_ball.evaluate(orientation ? 1.0 : 0.4, orientation ? 0.4 : 1.0) +
                     Vector3(0.1, 0.2, -0.1);
    const auto s = nearest_parameter(step_ball, p, std::nullopt, 100);
    const auto g = geometry::nearest_parameter(model_ball, p, std::nullopt, 100);
    ASSERT_TRUE(s && g);
    EXPECT_TRUE(near(step_ball.evaluate(s->x, s->y), model_ball.evaluate(g->x, g->y), 1e-9));
  }
}

TEST(StepNearestParameter, SphereStartsAtTheAnglesOfThePoint) {
  const Surface s = sphere(true, Matrix4::identity());
  const Sphere& ball =
      std::get<SphereSurface>(std::get<ElementarySurface>(s.kind).kind).entity;
  // On the seam the start is 2π, and the foot stays there.
  const auto seam = nearest_parameter(s, ball.center + Vector3(5, 0, 0), std::nullopt, 10);
  ASSERT_TRUE(seam);
  EXPECT_NEAR(seam->x, kTwoPi, 1e-12);
  EXPECT_NEAR(seam->y, 0.0, 1e-12);
  // A hint turns the start by whole turns, and results are not moved back.
  const Point3 p = ball.center + Vector3(std::cos(0.05), std::sin(0.05), 0.3) * 3.0;
  // The height 0.3 affects the latitude alone, so the starting longitude is 0.05 plus the one turn
  // taken from the hint.
  const auto turned = nearest_parameter(s, p, Point2(kTwoPi + 0.1, 0.0), 10);
  ASSERT_TRUE(turned);
  EXPECT_NEAR(turned->x, kTwoPi + 0.05, 1e-9);
}

TEST(StepNearestParameter, RevolutionsOfProfilesThatMeetTheAxisFindTheirFoot) {
  // A half circle from the north pole to the south pole about z: the unit
  // sphere. The meridian search takes the point's half-plane near either
  // pole and on the far side of the axis.
  const double w = std::sqrt(0.5);
  // Two rational quadratic quarter arcs joined at (1, 0, 0), at knot 0.5. Control points are
  // homogeneous: {w, 0, w, w} divides to the corner (1, 0, 1) with weight √½, which is what makes
  // each arc exactly circular.
  const Curve half(NurbsCurve<Vector4>(KnotVec::from_vec({0, 0, 0, 0.5, 0.5, 1, 1, 1}),
                                       {{0, 0, 1, 1}, {w, 0, w, w}, {1, 0, 0, 1}, {w, 0, -w, w},
                                        {0, 0, -1, 1}}));
  for (const bool orientation : {true, false}) {
    const Surface s(SweptSurface(RevolutionSurface{RevolvedCurve{half, {0, 0, 0}, {0, 0, 1}},
                                                   Matrix4::identity(), orientation}));
    for (const Point3 p : {Point3(0.3, 0.2, 1.5), Point3(-0.2, -0.1, -2), Point3(-1.5, 0.1, 0.2)}) {
      const auto found = nearest_parameter(s, p, std::nullopt, 50);
      ASSERT_TRUE(found) << p.z;
      // The swept shape is the unit sphere about the origin, so the expected foot is simply p
      // scaled to length 1.
      EXPECT_TRUE(near(s.evaluate(found->x, found->y), Point3::from_vec(core::normalize(p.to_vec())), 1e-9));
    }
  }
}

TEST(StepSurfaceSearch, SingularPlacementsStop) {
  // The zero y scale makes the determinant 0. These kinds must bring the point into the entity
  // frame before searching, so both searches stop with the same message and the number of trials
  // does not matter.
  const Matrix4 flat = Matrix4::from_nonuniform_scale(1.0, 0.0, 1.0);
  for (const Surface& s : {sphere(true, flat), revolution(true, cubic(), flat), torus(true, flat)}) {
    EXPECT_EQ(geometry::testing::stop_text([&] { find_parameter(s, {1, 2, 3}, std::nullopt, 5); }),
              "transform matrix must be invertible!");
    EXPECT_EQ(
        geometry::testing::stop_text([&] { nearest_parameter(s, {1, 2, 3}, std::nullopt, 5); }),
        "transform matrix must be invertible!");
  }
}

}  // namespace
}  // namespace vantorel::kernel::geometry::step_geometry
