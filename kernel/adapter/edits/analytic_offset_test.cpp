/*
 * Checks the exact offset rules on hand-made surfaces and samples, without building any face.
 * Small builders make a sphere, a torus or a revolved line, and the rules run through
 * analytic_offset_at with the sample given directly. One table covers answers, either new
 * dimensions or an exact failure sentence, and a second covers declines, which must stay distinct
 * from failures. The last test takes the normal of a revolved line by itself, because both the
 * direction of the move and the choice of side rest on it.
 */
#include "kernel/adapter/edits/analytic_offset.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <variant>

namespace vantorel::kernel::adapter {
namespace {

using core::Matrix4;
using core::Point3;
using core::Vector3;
using geometry::Surface;

Surface sphere(double r) { return geometry::SphericalSurface{geometry::Sphere{{0, 0, 0}, r}}; }

Surface torus(double big, double small) {
  return geometry::ToroidalSurface{geometry::Torus{{0, 0, 0}, big, small}};
}

// The axis has length 2, so the expected values come out only if the rule divides by that length
// before projecting.
Surface revolved_line(Point3 p0, Point3 p1, const Matrix4& placement = Matrix4::identity()) {
  geometry::RevolutedCurve r{geometry::RevolutionSurface{
      geometry::Curve(geometry::Line<Point3>{p0, p1}), geometry::Revolution{{0, 0, 0}, {0, 0, 2}}}};
  r.transform = placement;
  return r;
}

// The changed dimension: a sphere's radius, a torus's tube radius, the
// distance of a revolved line's ends from the axis.
std::vector<double> dimensions(const Surface& s) {
  if (const auto* sp = std::get_if<geometry::SphericalSurface>(&s.kind)) return {sp->entity.radius};
  // The large radius is returned as well, so a case also proves that the offset leaves it alone:
  // {5, 10} from a torus of 10 and 2.
  if (const auto* t = std::get_if<geometry::ToroidalSurface>(&s.kind))
    return {t->entity.small_radius, t->entity.large_radius};
  const auto& rev = std::get<geometry::RevolutedCurve>(s.kind);
  const auto& line = std::get<geometry::Line<Point3>>(rev.entity.curve.kind);
  // Distances from the local z axis, with the placement left out. They carry no sign, so an end
  // moved to x = -2/√5 reads as 2/√5.
  return {std::hypot(line.p0.x, line.p0.y), std::hypot(line.p1.x, line.p1.y)};
}

// With `failure` empty the case must succeed and match `expected`; otherwise `expected` is not
// looked at. A decline fails the test either way.
struct Case {
  const char* name;
  Surface surface;
  std::optional<FaceSample> sample;
  double distance;
  std::vector<double> expected;  // the new dimensions; empty for a failure or decline
  std::string failure;           // empty for a success or a decline
};

TEST(AnalyticOffset, RulesChangeTheDefiningDimensionOnTheSampledSide) {
  const FaceSample outside{{10, 0, 0}, {1, 0, 0}};
  // The same point as `outside` with the normal turned towards the centre: the material lies
  // around the sphere, so a positive distance shrinks it.
  const FaceSample cavity{{10, 0, 0}, {-1, 0, 0}};
  // Two units beyond the tube's centre at (10, 0, 0), which is the outer side of a torus with
  // radii 10 and 2.
  const FaceSample tube_outside{{12, 0, 0}, {1, 0, 0}};
  const FaceSample cylinder_outside{{5, 0, 5}, {1, 0, 0}};
  // Halfway up the line (0, 0, 0) → (5, 0, 10), with the unit normal square to that line and
  // pointing away from the axis.
  const FaceSample cone_outside{{2.5, 0, 5}, Vector3(2, 0, -1) / std::sqrt(5.0)};
  const Case cases[] = {
      {"sphere outside grows", sphere(10), outside, 2, {12}, ""},
      {"sphere cavity shrinks", sphere(10), cavity, 2, {8}, ""},
      {"sphere cavity closes",
       sphere(2),
       FaceSample{{2, 0, 0}, {-1, 0, 0}},
       2,
       {},
       "face 4: the offset (2) is larger than the radius"},
      {"torus tube grows", torus(10, 2), tube_outside, 3, {5, 10}, ""},
      {"torus tube reaches the axis circle",
       torus(10, 2),
       tube_outside,
       8,
       {},
       "face 4: the offset (8) does not fit the torus"},
      {"torus tube vanishes",
       torus(10, 2),
       tube_outside,
       -2,
       {},
       "face 4: the offset (-2) does not fit the torus"},
      {"cylinder along the axis",
       revolved_line({5, 0, 0}, {5, 0, 10}),
       cylinder_outside,
       1,
       {6, 6},
       ""},
      {"cylinder against the axis",
       revolved_line({5, 0, 10}, {5, 0, 0}),
       cylinder_outside,
       1,
       {6, 6},
       ""},
      {"cylinder inside out",
       revolved_line({5, 0, 0}, {5, 0, 10}),
       cylinder_outside,
       -5,
       {},
       "face 4: the offset (-5) is larger than the radius"},
      // The line moves along its normal (2, 0, −1)/√5: the apex end lies on
      // the axis and is not tested, the other end crosses the axis once the
      // line moves inward by more than 5·√5/2.
      {"cone apex is free",
       revolved_line({0, 0, 0}, {5, 0, 10}),
       cone_outside,
       -1,
       {2 / std::sqrt(5.0), 5 - 2 / std::sqrt(5.0)},
       ""},
      {"cone end crosses the axis",
       revolved_line({0, 0, 0}, {5, 0, 10}),
       cone_outside,
       -6,
       {},
       "face 4: the offset (-6) is larger than the radius"},
      {"cylinder without a sample",
       revolved_line({5, 0, 0}, {5, 0, 10}),
       std::nullopt,
       1,
       {},
       "face 4: cannot sample the face"},
      {"line on the axis",
       revolved_line({0, 0, 0}, {0, 0, 10}),
       cylinder_outside,
       1,
       {},
       "profile on the axis"},
      {"sample on the axis",
       revolved_line({5, 0, 0}, {5, 0, 10}),
       FaceSample{{0, 0, 3}, {1, 0, 0}},
       1,
       {},
       "sample on the axis"},
  };
  for (const Case& c : cases) {
    // The face number 4 is the one that the expected sentences contain.
    const AnalyticOffset r = analytic_offset_at(c.surface, c.sample, c.distance, 4);
    ASSERT_TRUE(r.has_value()) << c.name << ": declined";
    if (!c.failure.empty()) {
      ASSERT_FALSE(r->has_value()) << c.name;
      EXPECT_EQ(r->error(), c.failure) << c.name;
      // A failure holds no surface, so the dimension checks below must be skipped.
      continue;
    }
    ASSERT_TRUE(r->has_value()) << c.name << ": " << r->error();
    const std::vector<double> got = dimensions(r->value());
    ASSERT_EQ(got.size(), c.expected.size()) << c.name;
    // Compared with a tolerance because the cone values contain √5 and are not exact in floating
    // point.
    for (std::size_t i = 0; i < got.size(); ++i)
      EXPECT_NEAR(got[i], c.expected[i], 1e-12) << c.name;
  }
}

// Each case must give no answer at all, neither a surface nor a failure. A cylinder without a
// sample is not among them, since that rule answers with a failure.
TEST(AnalyticOffset, DeclinesWhatTheGeneralOffsetMustTake) {
  // Lies on the placed surface of the scaled cylinder too, as radius 5 doubled is 10, so the
  // decline there comes from the placement and not from the sample.
  const FaceSample sample{{10, 0, 0}, {1, 0, 0}};
  struct Decline {
    const char* name;
    Surface surface;
    std::optional<FaceSample> sample;
  };
  const Decline cases[] = {
      {"sphere without a sample", sphere(10), std::nullopt},
      {"torus without a sample", torus(10, 2), std::nullopt},
      {"torus sample on its axis", torus(10, 2), FaceSample{{0, 0, 1}, {1, 0, 0}}},
      {"scaled cylinder", revolved_line({5, 0, 0}, {5, 0, 10}, Matrix4::from_scale(2)), sample},
      {"plane", geometry::Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, sample},
  };
  for (const Decline& c : cases)
    EXPECT_FALSE(analytic_offset_at(c.surface, c.sample, 1.0, 0).has_value()) << c.name;
}

// The point x is a quarter turn from the line and at another radius, so the normal has to be
// turned to the angle of x: +y for the line along the axis and -y for the reversed one.
TEST(AnalyticOffset, RevolvedLineNormalFollowsTheLinesDirection) {
  const Vector3 axis(0, 0, 1);
  const auto along = revolved_line_normal({0, 7, 1}, {0, 0, 0}, axis, {5, 0, 0}, {5, 0, 10});
  const auto against = revolved_line_normal({0, 7, 1}, {0, 0, 0}, axis, {5, 0, 10}, {5, 0, 0});
  ASSERT_TRUE(along && against);
  EXPECT_NEAR(core::magnitude(*along - Vector3(0, 1, 0)), 0.0, 1e-15);
  EXPECT_NEAR(core::magnitude(*against - Vector3(0, -1, 0)), 0.0, 1e-15);
  // A point on the axis has no angular position, hence no normal, although the line itself is a
  // valid one.
  EXPECT_FALSE(revolved_line_normal({0, 0, 4}, {0, 0, 0}, axis, {5, 0, 0}, {5, 0, 10}));
}

}  // namespace
}  // namespace vantorel::kernel::adapter
