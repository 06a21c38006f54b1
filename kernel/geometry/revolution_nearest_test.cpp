/*
 * Checks the nearest-parameter search on surfaces of revolution, from the coarse presearch and the
 * search on the unplaced entity up to the fast path on the placed surface. Test points are mostly
 * built from a known (t, theta) and pushed off along the normal, so the foot point is known in
 * advance. Fast-path tests first fix the environment switch, because it decides whether a local
 * answer is returned directly or refined. Orientation tests run the same shape with (u, v)
 * exchanged and expect exchanged answers.
 */
#include "kernel/geometry/revolution_nearest.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "kernel/geometry/revolved_line_search.hpp"
#include "kernel/geometry/surface_normal_model.hpp"
#include "kernel/geometry/surface_search.hpp"
#include "kernel/geometry/testing/surface_search_test_fixtures.hpp"
#include "kernel/geometry/testing/test_support.hpp"

namespace vantorel::kernel::geometry {
namespace {

using core::Matrix4;
using testing::expect_near;
using testing::kTestPi;
using testing::kTestTwoPi;

// Sets the switch for one scope and restores the environment after it.
class FastPathSwitch {
 public:
  // A null value removes the variable for the scope. The environment belongs to the whole process,
  // so guards must nest and end in reverse order for each to put back what it found.
  explicit FastPathSwitch(const char* value) {
    // The old text is copied before the variable changes, since the pointer from getenv may not
    // survive a later setenv or unsetenv.
    if (const char* old = std::getenv(kDisableRevolutionNearestFastPath)) saved_ = old;
    if (value)
      ::setenv(kDisableRevolutionNearestFastPath, value, 1);
    else
      ::unsetenv(kDisableRevolutionNearestFastPath);
  }
  ~FastPathSwitch() {
    if (saved_)
      ::setenv(kDisableRevolutionNearestFastPath, saved_->c_str(), 1);
    else
      ::unsetenv(kDisableRevolutionNearestFastPath);
  }

 private:
  // Empty when the variable did not exist before, which the destructor must tell apart from a
  // variable that existed with some text.
  std::optional<std::string> saved_;
};

// Converts between (t, theta) and the surface's (u, v). The exchange is its own inverse, so the
// same call serves both ways.
Point2 exchanged(bool orientation, const Point2& p) { return orientation ? p : Point2(p.y, p.x); }

// A point near the surface, off it along the normal.
Point3 near_point(const RevolutedCurve& s, double t, double theta, double offset) {
  // Callers give the profile parameter and the angle whatever the orientation is. The normal is
  // taken on the placed surface, so the offset is applied in model space, after the placement.
  const Point2 uv = exchanged(s.orientation, {t, theta});
  const Surface surface = s;
  return surface.evaluate(uv.x, uv.y) + normal(surface, uv.x, uv.y) * offset;
}

// Runs three placements with both orientations and compares the fast path with a presearch
// followed by the model-space iteration.
TEST(RevolutionFastPath, AgreesWithTheModelSpaceSearch) {
  const FastPathSwitch unset(nullptr);
  testing::Lcg random(5);
  for (int which = 0; which < 3; ++which) {
    for (const bool orientation : {true, false}) {
      const RevolutedCurve s = testing::test_revolution(orientation, testing::placement(which));
      for (int k = 0; k < 6; ++k) {
        // The ranges stay clear of the profile ends and of the seam, as 6.0 is below 2π ≈ 6.283,
        // so the expected parameters are unique and can be compared directly.
        const double t = random.uniform(0.1, 0.9), theta = random.uniform(0.2, 6.0);
        const Point3 p = near_point(s, t, theta, random.uniform(-0.1, 0.1));
        const std::optional<Point2> fast = revolution_nearest_fast_path(s, p, std::nullopt, 100);
        // The presearch takes its ranges in (u, v) order, so the unit range of the profile and the
        // full turn change places with the orientation.
        const Point2 start = orientation
                                 ? revolution_nearest_presearch(s, p, {0, 1}, {0, kTestTwoPi})
                                 : revolution_nearest_presearch(s, p, {0, kTestTwoPi}, {0, 1});
        const std::optional<Point2> general = revolution_search_nearest_parameter(s, p, start, 100);
        ASSERT_TRUE(fast.has_value() && general.has_value()) << testing::placement_name(which);
        expect_near(Surface(s).evaluate(fast->x, fast->y), Surface(s).evaluate(general->x, general->y),
                    1e-6, testing::placement_name(which));
        // Agreement of the two searches alone would not show that they are right; this ties the
        // answer to the parameters the point was built from.
        expect_near(exchanged(orientation, *fast), {t, theta}, 1e-6, "parameters");
      }
    }
  }
}

TEST(RevolutionFastPath, SimilarityAnswersDirectlyAndTheSwitchForcesTheRefinement) {
  // Orientation false makes the test cover the exchange as well: the entity's answer has to be
  // swapped before it can be compared.
  const RevolutedCurve s = testing::test_revolution(false, testing::similar_placement());
  const Matrix4 inverse = *testing::similar_placement().inverse();
  // A point whose local answer the refinement still moves by a few bits, so
  // that the two ways can be told apart.
  Point3 p;
  Point2 direct;
  std::optional<Point2> refined;
  // The loop ends at the first t where the refined answer differs from the direct one. The
  // variables declared outside it keep that point and both answers for the checks below.
  for (double t = 0.05; t < 1.0 && !refined; t += 0.05) {
    p = near_point(s, t, 2.0, 0.05);
    const std::optional<Point2> entity =
        revolution_nearest_local(s.entity, core::transform_point(inverse, p), std::nullopt, 100);
    ASSERT_TRUE(entity.has_value());
    direct = exchanged(false, *entity);
    refined = revolution_search_nearest_parameter(s, p, direct, 100);
    ASSERT_TRUE(refined.has_value());
    // Equal answers cannot show which way was taken, so the result is cleared and the search for a
    // point goes on.
    if (*refined == direct) refined.reset();
  }
  // Without a point that separates the two ways, the comparisons below would prove nothing, so the
  // test stops here.
  ASSERT_TRUE(refined.has_value());

  {
    const FastPathSwitch unset(nullptr);
    EXPECT_EQ(revolution_nearest_fast_path(s, p, std::nullopt, 100), std::optional(direct));
    // The surface search takes the fast path's answer as it is.
    EXPECT_EQ(nearest_parameter(Surface(s), p, std::nullopt, 100), std::optional(direct));
  }
  // Being set is what counts, not what the text says: "0" and "false" force the refinement just as
  // "1" does.
  for (const char* value : {"", "0", "false", "1"}) {
    const FastPathSwitch set(value);
    EXPECT_EQ(revolution_nearest_fast_path(s, p, std::nullopt, 100), refined) << '"' << value << '"';
  }
  {
    // A value that is not valid UTF-8 counts as unset.
    const FastPathSwitch invalid("\xff\xfe");
    EXPECT_EQ(revolution_nearest_fast_path(s, p, std::nullopt, 100), std::optional(direct));
  }
}

// An uneven scale does not keep the order of distances, so the nearest point found on the entity
// need not be nearest on the placed surface. It serves as the start of the refinement there.
TEST(RevolutionFastPath, UnevenScaleIsRefined) {
  const FastPathSwitch unset(nullptr);
  const Matrix4 uneven = Matrix4::from_nonuniform_scale(2, 1, 1);
  const RevolutedCurve s = testing::test_revolution(true, uneven);
  const Point3 p = near_point(s, 0.6, 1.0, -0.05);
  const std::optional<Point2> entity = revolution_nearest_local(
      s.entity, core::transform_point(*uneven.inverse(), p), std::nullopt, 100);
  ASSERT_TRUE(entity.has_value());
  EXPECT_EQ(revolution_nearest_fast_path(s, p, std::nullopt, 100),
            revolution_search_nearest_parameter(s, p, *entity, 100));
  // Uniform scale 2 with a translation is a similarity: the local answer.
  const Matrix4 similar = Matrix4::from_translation({1, 2, 3}) * Matrix4::from_scale(2);
  const RevolutedCurve t = testing::test_revolution(true, similar);
  const Point3 q = near_point(t, 0.6, 1.0, -0.05);
  // Exact equality is meant: under a similarity the fast path hands back the entity's answer
  // without another iteration.
  EXPECT_EQ(revolution_nearest_fast_path(t, q, std::nullopt, 100),
            revolution_nearest_local(t.entity, core::transform_point(*similar.inverse(), q),
                                     std::nullopt, 100));
}

// Both surfaces have the same shape, and the two hints name the same place, (t, theta) = (0.35,
// 0.4), each in its own order.
TEST(RevolutionFastPath, ExchangedHintReachesTheEntityInItsOrder) {
  const FastPathSwitch unset(nullptr);
  const RevolutedCurve forward = testing::test_revolution(true, testing::similar_placement());
  const RevolutedCurve backward = testing::test_revolution(false, testing::similar_placement());
  const Point3 p = near_point(forward, 0.3, 0.5, 0.02);
  const std::optional<Point2> a = revolution_nearest_fast_path(forward, p, Point2(0.35, 0.4), 100);
  const std::optional<Point2> b = revolution_nearest_fast_path(backward, p, Point2(0.4, 0.35), 100);
  ASSERT_TRUE(a.has_value() && b.has_value());
  // The results match to the last bit, because after the exchange both calls run the same search
  // on the entity from the same hint.
  EXPECT_EQ(b->x, a->y);
  EXPECT_EQ(b->y, a->x);
  EXPECT_NEAR(a->x, 0.3, 1e-6);
}

TEST(RevolutionLocal, PolesAnswerPointsOnTheAxisBeyondTheProfileEnds) {
  const RevolutionSurface sphere = testing::revolved_half_circle().entity;
  // At a pole every angle gives the same point, so the angle is a convention: 0 at the start pole
  // without a hint, and the hint's own angle when there is one.
  EXPECT_EQ(revolution_nearest_local(sphere, {0, 0, 2}, std::nullopt, 100), std::optional(Point2(0, 0)));
  EXPECT_EQ(revolution_nearest_local(sphere, {0, 0, 2}, Point2(0.3, 1.25), 100),
            std::optional(Point2(0, 1.25)));
  // The end pole, t = 1, answers with a whole turn instead of 0 when no hint is given.
  EXPECT_EQ(revolution_nearest_local(sphere, {0, 0, -2}, std::nullopt, 100),
            std::optional(Point2(1, kTestTwoPi)));
  // On the axis but inside the ball the pole rule does not apply; any answer
  // takes its angle from the hint.
  const std::optional<Point2> inside = revolution_nearest_local(sphere, {0, 0, 0.5}, Point2(0.2, 1.25), 100);
  // No answer is accepted too; the angle is checked when the search does return one.
  if (inside) {
    EXPECT_EQ(inside->y, 1.25);
  }
  // Inside the end pole the pole rule (angle 2π without a hint) stays out.
  const std::optional<Point2> inside_end =
      revolution_nearest_local(sphere, {0, 0, -0.5}, std::nullopt, 100);
  if (inside_end) {
    EXPECT_EQ(inside_end->y, 0.0);
  }
}

// A point on the ball a little beside a pole has the pole for its nearest
// sample of the profile, where the distance from the axis has no rate: the
// search starts again inside and finds the point itself.
TEST(RevolutionLocal, PointsBesideAPoleAreFound) {
  const RevolutedCurve surface = testing::revolved_half_circle();
  // Each value is the angle in radians between the point and the pole, so the points lie about
  // 0.002 to 0.01 away from it. The side picks the start or the end pole.
  for (const double off : {1.0 / 500, 1.0 / 150, 1.25 / 200, 0.01})
    for (const double side : {1.0, -1.0}) {
      const Point3 p(std::sin(off) * std::cos(0.7), std::sin(off) * std::sin(0.7),
                     side * std::cos(off));
      const std::optional<Point2> found =
          revolution_nearest_local(surface.entity, p, std::nullopt, 100);
      ASSERT_TRUE(found.has_value()) << off << " " << side;
      const Point3 at = Surface(surface).evaluate(found->x, found->y);
      EXPECT_NEAR(core::distance(at, p), 0.0, 1e-12) << off << " " << side;
    }
}

TEST(RevolutionLocal, AngleJustBelowTheZeroDirectionIsNearTwoPi) {
  const RevolutionSurface entity = testing::test_revolution(true, Matrix4::identity()).entity;
  const Surface surface = testing::test_revolution(true, Matrix4::identity());
  // The angle −0.01 is the same direction as 2π − 0.01 ≈ 6.273. The hint's angle 0 lies just
  // across the seam, yet the answer has to come back inside the range from 0 to 2π.
  const Point3 q = surface.evaluate(0.5, -0.01);
  const std::optional<Point2> found = revolution_nearest_local(entity, q, Point2(0.45, 0.0), 100);
  ASSERT_TRUE(found.has_value());
  EXPECT_NEAR(found->x, 0.5, 1e-9);
  EXPECT_NEAR(found->y, kTestTwoPi - 0.01, 1e-9);
}

TEST(RevolutionPresearch, ExchangedOrientationVisitsTheSameSamples) {
  const RevolutedCurve forward = testing::test_revolution(true, testing::affine_placement());
  const RevolutedCurve backward = testing::test_revolution(false, testing::affine_placement());
  const Point3 p = near_point(forward, 0.52, 4.1, 0.3);
  const Point2 a = revolution_nearest_presearch(forward, p, {0, 1}, {0, kTestTwoPi});
  const Point2 b = revolution_nearest_presearch(backward, p, {0, kTestTwoPi}, {0, 1});
  EXPECT_EQ(b, Point2(a.y, a.x));
  // The presearch gives a start, not a foot point, so the bounds are about a hundredth of each
  // range: 0.011 in t and 0.063 in the angle.
  EXPECT_NEAR(a.x, 0.52, 0.011);
  EXPECT_NEAR(a.y, 4.1, kTestTwoPi / 100 + 1e-9);
}

TEST(RevolvedLine, CylindersAndConesFindTheFootPoint) {
  using step_geometry::RevolvedLine;
  const Matrix4 m = testing::affine_placement();
  // The first is a cylinder of radius 1 from height −1 to 2. The second is a cone with its apex at
  // the origin and radius 1 at height 2, with its parameters exchanged.
  const std::vector<Processor<RevolvedLine>> surfaces{
      {RevolvedLine{Line<Point3>{{1, 0, -1}, {1, 0, 2}}, {0, 0, 0}, {0, 0, 1}}, m, true},
      {RevolvedLine{Line<Point3>{{0, 0, 0}, {1, 0, 2}}, {0, 0, 0}, {0, 0, 1}}, m, false}};
  for (const auto& s : surfaces) {
    // The same surface written with a general profile curve, so that near_point can build the test
    // point.
    const RevolutedCurve as_revolution{
        {Curve(s.entity.line), {s.entity.origin, s.entity.axis}}, s.transform, s.orientation};
    const Point3 p = near_point(as_revolution, 0.6, 2.2, 0.1);
    const std::optional<Point2> found = revolved_line_nearest_parameter(s, p, std::nullopt, 100);
    ASSERT_TRUE(found.has_value());
    expect_near(exchanged(s.orientation, *found), {0.6, 2.2}, 1e-7, "revolved line");
  }
}

TEST(RevolutionLocal, CylinderNewtonLandsInOneStep) {
  // The height is −1 + 3t, so height 0.5 means t = 0.5. The squared distance is quadratic in t
  // along a straight profile, which is why a single Newton step from 0.9 is exact up to rounding.
  const RevolutionSurface cylinder{Line<Point3>{{1, 0, -1}, {1, 0, 2}}, {{0, 0, 0}, {0, 0, 1}}};
  // One step lands on the height, the second sees it has.
  const std::optional<Point2> found = revolution_nearest_local(cylinder, {3, 0, 0.5}, Point2(0.9, 0), 1);
  ASSERT_TRUE(found.has_value());
  EXPECT_NEAR(found->x, 0.5, 1e-15);
}

}  // namespace
}  // namespace vantorel::kernel::geometry
