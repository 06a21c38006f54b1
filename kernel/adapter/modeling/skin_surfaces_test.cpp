#include "kernel/adapter/modeling/skin_surfaces.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "kernel/adapter/modeling/section_geometry.hpp"
#include "kernel/geometry/surface_normal_model.hpp"

namespace vantorel::kernel::adapter::loft {
namespace {

namespace skin = api::skin;
using core::Point3;
using core::Vector3;

constexpr SectionPlacement kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

Point3 on_circle(double r, double degrees, double z) {
  const double a = degrees * std::numbers::pi / 180.0;
  return {r * std::cos(a), r * std::sin(a), z};
}

skin::ArcSegment arc(double r, double z, double sweep, double from = 0.0) {
  return {on_circle(r, from, z), on_circle(r, from + sweep / 2, z), on_circle(r, from + sweep, z)};
}

// The compatible set of the two arcs' curves; empty when an arc has none.
std::vector<SectionCurve> curves_of(const skin::ArcSegment& a, const skin::ArcSegment& b) {
  auto ca = segment_to_curve(a, kIdentity), cb = segment_to_curve(b, kIdentity);
  if (!ca.has_value() || !cb.has_value()) return {};
  std::vector<SectionCurve> set{std::move(ca).value(), std::move(cb).value()};
  EXPECT_TRUE(make_curves_compatible(set).has_value());
  return set;
}

std::optional<geometry::RevolutedCurve> between(const skin::ArcSegment& a,
                                                const skin::ArcSegment& b) {
  return coaxial_arc_surface(a, kIdentity, b, kIdentity, curves_of(a, b), 20.0);
}

TEST(CoaxialArcSurface, QuarterArcsOfTwoRadiiGiveAConeWithItsSeamOppositeTheFace) {
  const skin::ArcSegment lower = arc(10, 0, 90), upper = arc(20, 5, 90);
  const auto cone = between(lower, upper);
  ASSERT_TRUE(cone.has_value());
  const auto expect_at = [](const Point3& p, const Point3& q) {
    EXPECT_NEAR(core::distance(p, q), 0.0, 1e-12) << p.x << " " << p.y << " " << p.z;
  };
  expect_at(cone->entity.revolution.origin, Point3{0, 0, 0});
  EXPECT_EQ(cone->entity.revolution.axis, (Vector3{0, 0, 1}));
  // The profile line stands at 225°, opposite the quarter's middle at 45°,
  // and runs downwards: the way whose normal S_u × S_v faces outward, as
  // the side face's boundary (along the lower arc, then up) turns.
  const auto& line = std::get<geometry::Line<Point3>>(cone->entity.curve.kind);
  expect_at(line.p0, on_circle(20, 225, 5));
  expect_at(line.p1, on_circle(10, 225, 0));
  const geometry::Surface surface{*cone};
  for (const double degrees : {0.0, 30.0, 90.0}) {
    const double v = (degrees + 135.0) * std::numbers::pi / 180.0;
    expect_at(surface.evaluate(0.0, v), on_circle(20, degrees, 5));
    expect_at(surface.evaluate(1.0, v), on_circle(10, degrees, 0));
    // The cone widens by 10 over a height of 5: its outward normal leans
    // down, (cos, sin, −2)/√5 at each angle.
    const Point3 n = Point3::from_vec(geometry::normal(surface, 0.5, v));
    expect_at(n, on_circle(1 / std::sqrt(5.0), degrees, -2 / std::sqrt(5.0)));
  }
}

TEST(CoaxialArcSurface, ArcsThatDoNotFaceEachOtherExactlyGetNoSurface) {
  struct Case {
    const char* name;
    skin::ArcSegment a, b;
  };
  const double nudge = 1e-8 * 180.0 / std::numbers::pi;  // 1e-8 rad in degrees
  const Case cases[] = {
      {"sweeps differ by 1e-8", arc(10, 0, 90), arc(20, 5, 90 + nudge)},
      {"starts at another angle", arc(10, 0, 90), arc(20, 5, 90, 10)},
      {"full circles", arc(10, 0, 360 - 1e-9), arc(20, 5, 360 - 1e-9)},
      {"one plane", arc(10, 0, 90), arc(20, 0, 90)},
      {"axes apart", arc(10, 0, 90),
       skin::ArcSegment{{21, 0, 5}, on_circle(20, 45, 5) + Vector3{1, 0, 0}, {1, 20, 5}}},
  };
  for (const Case& c : cases) EXPECT_FALSE(between(c.a, c.b).has_value()) << c.name;
  EXPECT_TRUE(between(arc(10, 0, 90), arc(20, 5, 90 + nudge / 20)).has_value());
}

TEST(CoaxialArcSurface, AnArcStretchedOntoTheCirclesPointsIsAnEllipseAndGetsNone) {
  // The placement keeps the upper arc's start and end on the circle of
  // radius 20 and moves its middle point to 30° on that circle, so the three
  // placed points pass every test on the arcs; the placed curve between them
  // is an ellipse, which only the check of the compatible set catches.
  const double c45 = std::cos(std::numbers::pi / 4), c30 = std::cos(std::numbers::pi / 6);
  const double a = (20 * c30 - 20 + 20 * c45) / (40 * c45 - 20);
  const double c = (10 - 20 * c45) / (40 * c45 - 20);
  const SectionPlacement stretch{a, a - 1, 0, 20 - 20 * a, c, c + 1, 0, -20 * c,
                                 0, 0,     1, 0,           0, 0,     0, 1};
  const skin::ArcSegment lower = arc(10, 0, 90), upper = arc(20, 5, 90);
  EXPECT_NEAR(core::distance(place_section_point(stretch, upper.mid), on_circle(20, 30, 5)), 0.0,
              1e-12);
  std::vector<SectionCurve> set{segment_to_curve(lower, kIdentity).value(),
                                segment_to_curve(upper, stretch).value()};
  ASSERT_TRUE(make_curves_compatible(set).has_value());
  EXPECT_FALSE(coaxial_arc_surface(lower, kIdentity, upper, stretch, set, 20.0).has_value());
}

SectionCurve straight(const Point3& a, const Point3& b, double w = 1.0) {
  return SectionCurve(geometry::KnotVec::bezier_knots(1),
                      {core::to_homogeneous(a), core::to_homogeneous(b, w)});
}

TEST(PlanarBilinearPatch, FlatQuadsBecomePlanesFollowingTheFaceBoundary) {
  const double scale = 10.0;
  // The longer of the two rungs A0B0, A1B1 decides q.
  const auto plane = planar_bilinear_patch(straight({0, 0, 0}, {4, 0, 0}),
                                           straight({1, 0, 3}, {3.5, 0, 3}), scale);
  ASSERT_TRUE(plane.has_value());
  EXPECT_EQ(*plane, (geometry::Plane{{0, 0, 0}, {4, 0, 0}, {1, 0, 3}}));
  const auto other =
      planar_bilinear_patch(straight({0, 0, 0}, {4, 0, 0}), straight({0, 0, 3}, {5, 0, 3}), scale);
  ASSERT_TRUE(other.has_value());
  EXPECT_EQ(*other, (geometry::Plane{{0, 0, 0}, {4, 0, 0}, {1, 0, 3}}));
  // Within 1e-9·scale of one plane, but not 1e-6·scale.
  EXPECT_TRUE(planar_bilinear_patch(straight({0, 0, 0}, {4, 0, 0}),
                                    straight({0, 0.5e-8, 3}, {4, 0, 3}), scale));
  EXPECT_FALSE(planar_bilinear_patch(straight({0, 0, 0}, {4, 0, 0}),
                                     straight({0, 1e-5, 3}, {4, 0, 3}), scale));
  EXPECT_FALSE(planar_bilinear_patch(straight({0, 0, 0}, {4, 0, 0}),
                                     straight({0, 0, 3}, {4, 0, 3}, 1.1), scale));
  EXPECT_FALSE(
      planar_bilinear_patch(straight({0, 0, 0}, {4, 0, 0}), straight({0, 0, 0}, {4, 0, 0}), scale));
  // A flat triangle whose start curve is a point.
  EXPECT_FALSE(
      planar_bilinear_patch(straight({0, 0, 0}, {0, 0, 0}), straight({0, 0, 3}, {4, 0, 3}), scale));
}

TEST(SectionCapPlane, FrameFollowsTheSectionNormal) {
  const auto polygon = [](std::vector<Point3> p) {
    skin::Loop loop;
    for (std::size_t k = 0; k < p.size(); ++k)
      loop.push_back(skin::LineSegment{p[k], p[(k + 1) % p.size()]});
    return skin::SkinStation{{loop}, kIdentity, std::nullopt};
  };
  const std::vector<skin::SkinStation> sections{
      polygon({{0, 0, 2}, {2, 0, 2}, {2, 2, 2}, {0, 2, 2}}),
      polygon({{3, 0, 0}, {3, 2, 0}, {3, 2, 2}, {3, 0, 2}})};
  struct Case {
    std::size_t index;
    bool flip;
    geometry::Plane plane;
  };
  for (const Case& c : {Case{0, false, {{1, 1, 2}, {2, 1, 2}, {1, 2, 2}}},
                        Case{0, true, {{1, 1, 2}, {2, 1, 2}, {1, 0, 2}}},
                        Case{1, false, {{3, 1, 1}, {3, 2, 1}, {3, 1, 2}}}}) {
    const auto plane = section_cap_plane(sections, c.index, c.flip);
    ASSERT_TRUE(plane.has_value());
    EXPECT_EQ(plane.value(), c.plane) << c.index << c.flip;
  }
  const std::vector<skin::SkinStation> flat{polygon({{0, 0, 0}, {1, 0, 0}})};
  EXPECT_EQ(section_cap_plane(flat, 0, false).error(),
            KernelError::invalid("a cap section encloses no area"));
}

}  // namespace
}  // namespace vantorel::kernel::adapter::loft
