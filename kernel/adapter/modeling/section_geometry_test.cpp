/*
 * Checks the section geometry on small shapes whose answers can be worked out by hand: points on
 * the unit circle, axis-parallel squares and circles about the z axis. The helpers turn these into
 * segments, loops and stations, which the tests pass to the functions under test, comparing the
 * values or the whole refusal. Curve points are homogeneous, so they go through to_point before
 * positions are compared. The tests share only constants and helpers without state, so they can
 * run in any order.
 */
#include "kernel/adapter/modeling/section_geometry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace vantorel::kernel::adapter::loft {
namespace {

namespace skin = api::skin;
using core::Point3;
using core::Vector3;

constexpr SectionPlacement kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

Point3 at_angle(double degrees, double z = 0.0) {
  const double a = degrees * std::numbers::pi / 180.0;
  return {std::cos(a), std::sin(a), z};
}

// The swap keeps the corner at the origin first and reverses the turn: (0,0), (0,a), (a,a), (a,0).
// The normal becomes −z while the centroid stays where it was.
skin::Loop square(double a, double z, bool counter_clockwise = true) {
  std::vector<Point3> p{{0, 0, z}, {a, 0, z}, {a, a, z}, {0, a, z}};
  if (!counter_clockwise) std::swap(p[1], p[3]);
  skin::Loop loop;
  for (std::size_t k = 0; k < 4; ++k) loop.push_back(skin::LineSegment{p[k], p[(k + 1) % 4]});
  return loop;
}

skin::SkinStation station(std::vector<skin::Loop> loops, SectionPlacement placement = kIdentity) {
  return skin::SkinStation{std::move(loops), placement, std::nullopt};
}

TEST(SectionCurves, ArcsSplitIntoPiecesOfAtMostAQuarterTurn) {
  struct Case {
    double sweep;  // degrees
    std::vector<double> knots;
  };
  // The knots are compared with exact equality below, so these thirds must be the same doubles
  // that the curve carries.
  const double third = 1.0 / 3.0, two_thirds = 2.0 / 3.0;
  for (const Case& c : {Case{90, {0, 0, 0, 1, 1, 1}}, Case{100, {0, 0, 0, 0.5, 0.5, 1, 1, 1}},
                        Case{270, {0, 0, 0, third, third, two_thirds, two_thirds, 1, 1, 1}}}) {
    // The middle point settles which way round the arc runs; the two end points alone would fit
    // the 90° arc as well as the 270° one.
    const skin::ArcSegment arc{at_angle(0), at_angle(c.sweep / 2), at_angle(c.sweep)};
    const auto curve = segment_to_curve(arc, kIdentity);
    ASSERT_TRUE(curve.has_value()) << c.sweep;
    const auto& k = curve.value().knot_vec();
    EXPECT_EQ(std::vector<double>(k.begin(), k.end()), c.knots) << c.sweep;
    // Three knots at each end and two at each inner joint make 2·pieces + 4, so 6, 8 and 10 knots
    // mean 1, 2 and 3 pieces.
    const std::size_t pieces = (c.knots.size() - 4) / 2;
    const auto& points = curve.value().control_points();
    ASSERT_EQ(points.size(), 2 * pieces + 1) << c.sweep;
    // The middle weight of a piece is the cosine of half its angle: cos 45° for the 90° and 270°
    // sweeps, cos 25° for 100° cut into two pieces of 50°.
    const double w = std::cos(c.sweep / static_cast<double>(pieces) / 2 * std::numbers::pi / 180);
    for (std::size_t i = 0; i < points.size(); ++i)
      EXPECT_NEAR(points[i].w, i % 2 == 1 ? w : 1.0, 1e-15) << c.sweep << " " << i;
    // Weights and knots alone do not prove the shape, so 33 points along the curve must also lie
    // at distance 1 from the origin.
    for (int s = 0; s <= 32; ++s)
      EXPECT_NEAR(core::magnitude(core::to_point(curve.value().evaluate(s / 32.0)).to_vec()), 1.0,
                  1e-14)
          << c.sweep;
    EXPECT_NEAR(core::distance(core::to_point(points.back()), arc.end), 0.0, 1e-15);
  }
}

TEST(SectionCurves, PlacementMapsTheExactCurves) {
  // x stretched twice, then moved by (1, 2, 3): a circle becomes an ellipse.
  const SectionPlacement m{2, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1};
  const auto arc = segment_to_curve(skin::ArcSegment{at_angle(0), at_angle(60), at_angle(120)}, m);
  ASSERT_TRUE(arc.has_value());
  for (int s = 0; s <= 16; ++s) {
    const Point3 p = core::to_point(arc.value().evaluate(s / 16.0));
    // Undoing the stretch and the move takes each point back to the unit circle, which holds only
    // if the weights survived the placement.
    EXPECT_NEAR(std::pow((p.x - 1) / 2, 2) + std::pow(p.y - 2, 2), 1.0, 1e-14);
    EXPECT_NEAR(p.z, 3.0, 1e-15);
  }
  const auto line = segment_to_curve(skin::LineSegment{{0, 0, 0}, {1, 1, 1}}, m);
  EXPECT_EQ(line.value().degree(), 1u);
  // (1, 1, 1) goes to (2·1 + 1, 1 + 2, 1 + 3) = (3, 3, 4).
  EXPECT_EQ(core::to_point(line.value().control_points()[1]), (Point3{3, 3, 4}));
  const auto cubic =
      segment_to_curve(skin::CubicSegment{{0, 0, 0}, {1, 2, 0}, {2, 2, 0}, {3, 0, 0}}, m);
  EXPECT_EQ(cubic.value().degree(), 3u);
  // At the middle the local x is (0 + 3·1 + 3·2 + 3)/8 = 1.5, and the placement makes it 2·1.5 + 1
  // = 4.
  EXPECT_NEAR(core::to_point(cubic.value().evaluate(0.5)).x, 4.0, 1e-15);
}

TEST(SectionCurves, ACollinearArcEndsTheLoopCurves) {
  const skin::ArcSegment flat{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  EXPECT_EQ(segment_to_curve(flat, kIdentity).error(),
            KernelError::invalid("degenerate arc in a section"));
  const auto fine = loop_curves({square(1, 0), square(1, 1)}, kIdentity);
  ASSERT_TRUE(fine.has_value());
  EXPECT_EQ(fine.value().size(), 2u);
  EXPECT_EQ(fine.value()[1].size(), 4u);
  skin::Loop broken = square(1, 0);
  // The bad segment sits in the second loop behind a good one, so the refusal must come through
  // from any depth and no partial list is returned.
  broken[2] = flat;
  EXPECT_EQ(loop_curves({square(1, 0), broken}, kIdentity).error(),
            KernelError::invalid("degenerate arc in a section"));
}

TEST(SectionPlane, CentroidAndRightHandedNormalOfThePlacedFirstLoop) {
  // A quarter turn about x, then up by 5: local +z becomes world −y.
  const SectionPlacement turned{1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 5, 0, 0, 0, 1};
  // The second square runs clockwise, so its local normal is −z, which the placement turns into
  // +y. Its centroid (1, 1, 0) lands at (1, 0, 5 + 1).
  const std::vector<skin::SkinStation> sections{station({square(2, 0)}),
                                                station({square(2, 0, false)}, turned)};
  const auto flat = section_plane(sections, 0);
  ASSERT_TRUE(flat.has_value());
  EXPECT_EQ(flat.value().origin, (Point3{1, 1, 0}));
  EXPECT_EQ(flat.value().normal, (Vector3{0, 0, 1}));
  const auto placed = section_plane(sections, 1);
  ASSERT_TRUE(placed.has_value());
  EXPECT_NEAR(core::distance(placed.value().origin, Point3{1, 0, 6}), 0.0, 1e-15);
  EXPECT_NEAR(core::distance(Point3::from_vec(placed.value().normal), Point3{0, 1, 0}), 0.0, 1e-15);
}

TEST(SectionPlane, RefusesLoopsWithoutAreaOrOffOnePlane) {
  skin::Loop twisted = square(2, 0);
  // Lifting one corner by 1 puts the centroid at height 0.25 and tilts the normal to about
  // (−0.236, −0.236, 0.943). Each corner is then about 0.236 off the plane, which the message
  // rounds to 0.24.
  twisted[1] = skin::LineSegment{{2, 0, 0}, {2, 2, 1}};
  twisted[2] = skin::LineSegment{{2, 2, 1}, {0, 2, 0}};
  // The way out and the way back cancel in the Newell sum, so no normal is left to normalise.
  const skin::Loop back_and_forth{skin::LineSegment{{0, 0, 0}, {1, 0, 0}},
                                  skin::LineSegment{{1, 0, 0}, {0, 0, 0}}};
  const std::vector<skin::SkinStation> sections{station({square(2, 0)}), station({twisted}),
                                                station({back_and_forth})};
  EXPECT_EQ(section_plane(sections, 1).error(),
            KernelError::invalid("cap section 1 is not planar (deviation 0.24)"));
  EXPECT_EQ(section_plane(sections, 2).error(),
            KernelError::invalid("a cap section encloses no area"));
  // A bad index is a caller's mistake, so it panics instead of coming back as a refusal.
  EXPECT_THROW((void)section_plane(sections, 3), base::KernelPanic);
}

TEST(SectionEndDirection, NormalTurnsTowardsTheNeighbourAndTheFactorCarriesTheSign) {
  const std::vector<skin::SkinStation> sections{station({square(2, 0, false)}),
                                                station({square(2, 3)})};
  const LoftEnd start{std::nullopt, "start", 2.0, false};
  const auto first = section_end_direction(sections, start, 0, 1, 3.0, 1.0);
  ASSERT_TRUE(first.has_value());
  // The result points at the caller's LoftEnd, which therefore has to outlive it.
  EXPECT_EQ(first.value().end, &start);
  EXPECT_EQ(first.value().normal, (Vector3{0, 0, 1}));  // the loop itself turns about −z
  // Span 3 times sign 1 times weight 2.
  EXPECT_EQ(first.value().factor, 6.0);
  const auto last = section_end_direction(sections, start, 1, 0, 3.0, -1.0);
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(last.value().normal, (Vector3{0, 0, -1}));
  // Normal and factor both change sign at the far end, so their product is 6 along +z at either
  // end and both derivatives follow the run of the sections.
  EXPECT_EQ(last.value().factor, -6.0);
  // Here the section itself is sound and its neighbour has no area; the refusal shows that the
  // neighbour's plane is needed as well.
  const std::vector<skin::SkinStation> flat_neighbour{
      station({square(2, 0)}), station({{skin::LineSegment{{0, 0, 1}, {1, 0, 1}},
                                         skin::LineSegment{{1, 0, 1}, {0, 0, 1}}}})};
  EXPECT_EQ(section_end_direction(flat_neighbour, start, 0, 1, 1.0, 1.0).error(),
            KernelError::invalid("a cap section encloses no area"));
}

TEST(ConeCheck, CurvesOnACylinderOrConeWithinTheTolerance) {
  const auto circle = [](double r, double z) {
    const skin::ArcSegment arc{{r, 0, z}, {0, r, z}, {-r, 0, z}};
    return segment_to_curve(arc, kIdentity).value();
  };
  // The offset from the origin point is (3, 4, 2): 2 along the axis and √(3² + 4²) = 5 away from
  // it.
  EXPECT_EQ(axial_radial_coordinates({0, 0, 1}, {0, 0, 1}, {3, 4, 3}),
            (std::pair<double, double>{2.0, 5.0}));
  const Point3 o{0, 0, 0};
  const Vector3 axis{0, 0, 1};
  const std::vector<SectionCurve> cylinder{circle(1, 0), circle(1, 0.7), circle(1, 2)};
  EXPECT_TRUE(curves_on_cone(cylinder, {0, 1}, o, axis, {0, 1}, {2, 1}, 1e-9));
  // The radius grows by 1 per unit of height, so the middle circle at height 1 must have radius 2.
  const std::vector<SectionCurve> cone{circle(1, 0), circle(2, 1), circle(3, 2)};
  EXPECT_TRUE(curves_on_cone(cone, {0, 1}, o, axis, {0, 1}, {2, 3}, 1e-9));
  // The second circle is 0.001 too wide, about 0.0007 measured square to the cone and still above
  // 1e-4. One bad curve fails the whole set.
  const std::vector<SectionCurve> bulging{circle(1, 0), circle(2.001, 1)};
  EXPECT_FALSE(curves_on_cone(bulging, {0, 1}, o, axis, {0, 1}, {2, 3}, 1e-4));
  // Circles in one plane leave the expected radius undefined.
  EXPECT_FALSE(curves_on_cone(cone, {0, 1}, o, axis, {0, 1}, {0, 3}, 1e-4));
}

TEST(ConeCheck, FacingSurfaceIsTheFirstWhoseNormalPointsAlongTheReference) {
  const geometry::Revolution z_axis{{0, 0, 0}, {0, 0, 1}};
  const auto revolved = [&](Point3 a, Point3 b) {
    return geometry::RevolutedCurve{
        geometry::RevolutionSurface{geometry::Curve{geometry::Line<Point3>{a, b}}, z_axis}};
  };
  // Both candidates cover the same cylinder, but their profiles run in opposite directions, which
  // reverses the normal. The test can therefore tell them apart by the start point of the profile.
  const std::vector<geometry::RevolutedCurve> both{revolved({1, 0, 0}, {1, 0, 1}),
                                                   revolved({1, 0, 1}, {1, 0, 0})};
  // At angle π the profile stands at x = −1; its outward normal is −x.
  const auto outward = choose_facing_surface(both, std::numbers::pi, {-1, 0, 0});
  ASSERT_TRUE(outward.has_value());
  EXPECT_EQ(std::get<geometry::Line<Point3>>(outward->entity.curve.kind).p0, (Point3{1, 0, 1}));
  const auto inward = choose_facing_surface(both, std::numbers::pi, {1, 0, 0});
  EXPECT_EQ(std::get<geometry::Line<Point3>>(inward->entity.curve.kind).p0, (Point3{1, 0, 0}));
  // A normal square to the reference does not face it.
  EXPECT_FALSE(choose_facing_surface(both, std::numbers::pi, {0, 0, 1}).has_value());
}

}  // namespace
}  // namespace vantorel::kernel::adapter::loft
