/*
 * Pins down how an edge's curve becomes a (u, v) polyline on a surface, working up from one
 * coordinate to whole edges. The first two tests take clamp_uv_coordinate and surface_directions
 * alone; the others run edge_uv_polyline, whose located points are snapped and shifted in the same
 * way. Small hand-written searches replace the real ones, so the expected points are known
 * exactly, and leaving the searches unset shows that a case needs none.
 */
#include "kernel/io/step_edge_uv.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "kernel/io/imported/testing/step_test_fixtures.hpp"

namespace vantorel::kernel::io {
namespace {

using namespace step_testing;

constexpr double kTwoPi = 6.283185307179586;
constexpr std::pair<double, double> kUnit{0.0, 1.0};
// The width of this interval is the period in the seam cases.
constexpr std::pair<double, double> kTurn{0.0, kTwoPi};

// In a periodic direction the whole-turn shift nearest the previous point wins, even when it
// leaves the interval: 0.2 after 6.1 is 5.9 away, but 0.2 + 2π ≈ 6.483 is only 0.383 away. Without
// a previous point the value wraps into the interval, whose upper end becomes the lower one. A
// non-periodic value moves only when it lies just outside an end, by 5e-7 here.
TEST(ClampUvCoordinateTest, SnapsWrapsAndFollowsThePreviousPoint) {
  const struct {
    double x;
    bool has_previous;
    double previous;
    bool periodic;
    std::optional<std::pair<double, double>> interval;
    double expected;
  } cases[] = {
      {-5e-7, false, 0, false, kUnit, 0.0},                    // snapped onto an end
      {1.0000005, true, 0.9, false, kUnit, 1.0},
      {-0.01, false, 0, false, kUnit, -0.01},                  // too far outside: kept
      {1.5, false, 0, false, std::nullopt, 1.5},               // no domain
      {0.2, true, 6.1, true, kTurn, 0.2 + kTwoPi},             // continues past the seam
      {6.2, true, 0.1, true, kTurn, 6.2 - kTwoPi},
      {0.3, true, 13.0, true, kTurn, 0.3 + 2 * kTwoPi},        // up to two turns
      {0.0, true, kTwoPi / 2, true, kTurn, 0.0},               // a tie takes the lower shift
      {kTwoPi / 2, true, 0.0, true, kTurn, kTwoPi / 2 - kTwoPi},
      {-0.1, false, 0, true, kTurn, kTwoPi - 0.1},             // the first point wraps
      {7.0, false, 0, true, kTurn, 7.0 - kTwoPi},
      {kTwoPi, false, 0, true, std::pair(0.0, kTwoPi), kTwoPi - kTwoPi},
      {3.0, false, 0, true, std::pair(-1.0, -1.0 + 5e-7), -1.0},  // a collapsed domain
      {4.0, false, 0, true, std::nullopt, 4.0},
  };
  for (const auto& c : cases) {
    const auto got = clamp_uv_coordinate(c.x, c.has_previous, c.previous, c.periodic, c.interval);
    ASSERT_TRUE(got) << c.x;
    // Shifted values carry rounding from adding the period, so the comparison allows a few units
    // in the last place.
    EXPECT_DOUBLE_EQ(*got, c.expected) << c.x << " after " << c.previous;
  }
  // A non-finite value gives no coordinate, whether or not the direction is periodic or a previous
  // point exists.
  EXPECT_FALSE(clamp_uv_coordinate(std::nan(""), false, 0, false, kUnit));
  EXPECT_FALSE(clamp_uv_coordinate(std::numeric_limits<double>::infinity(), true, 0, true, kTurn));
}

// The orientation flag decides which of u and v is the angle, and the convention differs by kind:
// with true the sphere has its angle in u, the cylinder and the revolution in v. Swept surfaces
// take the other direction from their profile curve, so a line gives no limits, a spline is
// clamped and a circle is an angle.
TEST(SurfaceDirectionsTest, FollowTheKindAndTheOrientation) {
  const sg::Curve circle = conic_curve(sg::ConicKind::Ellipse, 0, 1, true);
  // A circle inside a surface curve with no pcurves: the extrusion row expects an angle, so the
  // profile's kind has to be read through the wrapper.
  const sg::Curve wrapped_circle(sg::SurfaceCurve(sg::SurfaceCurveEntityKind::Surface, circle, {},
                                                  sg::PreferredSurfaceCurveRepresentation::Curve3D));
  const sg::Curve spline(BsplineCurve<Point3>(KnotVec::from_vec({0, 0, 1, 1}), {{1, 0, 0}, {2, 0, 1}}));
  const sg::Curve line = line_curve({1, 0, 0}, {2, 0, 1});
  // An angle is clamped as well as periodic; no row expects periodic alone.
  const DirectionProperties none{false, false}, clamped{false, true}, angle{true, true};
  const struct {
    sg::Surface surface;
    DirectionProperties u, v;
  } cases[] = {
      {plane_surface(), none, none},
      {sphere_surface(1, true), angle, clamped},
      {sphere_surface(1, false), clamped, angle},
      {cylinder_surface({1, 0, 0}, {1, 0, 1}, {0, 0, 1}, true), none, angle},
      {cylinder_surface({1, 0, 0}, {1, 0, 1}, {0, 0, 1}, false), angle, none},
      {torus_surface(3, 1, false), angle, angle},
      {extrusion_surface(line, {0, 0, 1}), none, none},
      {extrusion_surface(spline, {0, 0, 1}), clamped, none},
      {extrusion_surface(wrapped_circle, {0, 0, 1}), angle, none},
      {revolution_surface(circle, true), angle, angle},
      {revolution_surface(spline, true), clamped, angle},
      {revolution_surface(line, false), angle, none},
      {sg::Surface(bspline_grid(3, 3)), clamped, clamped},
  };
  for (const auto& c : cases) {
    const SurfaceDirections d = surface_directions(c.surface);
    EXPECT_EQ(d.u.periodic, c.u.periodic);
    EXPECT_EQ(d.u.clamped, c.u.clamped);
    EXPECT_EQ(d.v.periodic, c.v.periodic);
    EXPECT_EQ(d.v.clamped, c.v.clamped);
  }
}

// Exact inverses of the test surfaces: a flat B-spline patch (u, v) ↦ (u, v, 0)
// and the unit cylinder about z, (height, angle) with the angle in (−π, π].
UvSearches flat_searches() {
  UvSearches s;
  // The hint and the trial count are ignored, so a result depends on the point alone and any
  // continuity between points must come from edge_uv_polyline.
  s.find_parameter = [](const sg::Surface&, const Point3& p, std::optional<Point2>, std::size_t) {
    return std::optional<Point2>(Point2(p.x, p.y));
  };
  return s;
}

UvSearches cylinder_searches() {
  UvSearches s;
  s.find_parameter = [](const sg::Surface&, const Point3& p, std::optional<Point2>, std::size_t) {
    return std::optional<Point2>(Point2(p.z, std::atan2(p.y, p.x)));
  };
  return s;
}

// Bilinear over [0, 1] × [0, 1]. The outer index of the control grid runs along u and the inner
// one along v, which is what makes flat_searches its exact inverse.
sg::Surface flat_patch() {
  return sg::Surface(BsplineSurface<Point3>(KnotVec::from_vec({0, 0, 1, 1}), KnotVec::from_vec({0, 0, 1, 1}),
                                            {{{0, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {1, 1, 0}}}));
}

TEST(EdgeUvPolylineTest, LocatedPointsSnapOntoNearDomainEnds) {
  const auto snapped = edge_uv_polyline(line_curve({-5e-7, 0.5, 0}, {1.0000005, 0.5, 0}), flat_patch(),
                                        0.01, flat_searches());
  ASSERT_TRUE(snapped);
  // Exact equality is meant: a snapped coordinate is the domain end itself, not a value close to
  // it.
  EXPECT_EQ(*snapped, (std::vector<Point2>{{0, 0.5}, {1, 0.5}}));
  const auto outside =
      edge_uv_polyline(line_curve({-0.01, 0.5, 0}, {0.5, 0.5, 0}), flat_patch(), 0.01, flat_searches());
  ASSERT_TRUE(outside);
  EXPECT_EQ(*outside, (std::vector<Point2>{{-0.01, 0.5}, {0.5, 0.5}}));
}

// The search returns 5.9 − 2π ≈ −0.383 for the start, which wraps to 5.9 as the first point. Later
// points must follow the previous one past 2π up to 7.0; wrapping each into the domain by itself
// would drop the angle by a full turn in the middle of the arc.
TEST(EdgeUvPolylineTest, CircleAcrossTheSeamStaysContinuous) {
  // Orientation true puts the height in u and the angle in v, the order cylinder_searches returns.
  const sg::Surface cylinder = cylinder_surface({1, 0, 0}, {1, 0, 1}, {0, 0, 1}, true);
  const sg::Curve arc = conic_curve(sg::ConicKind::Ellipse, 5.9, 7.0, true,
                                    Matrix4::from_translation({0, 0, 0.5}));
  const auto uv = edge_uv_polyline(arc, cylinder, 0.001, cylinder_searches());
  ASSERT_TRUE(uv);
  // Interior points are needed, or the loop below would say little about the crossing.
  ASSERT_GT(uv->size(), 3u);
  EXPECT_NEAR(uv->front().y, 5.9, 1e-12);
  EXPECT_NEAR(uv->back().y, 7.0, 1e-12);
  for (std::size_t i = 1; i < uv->size(); ++i) {
    EXPECT_GT((*uv)[i].y, (*uv)[i - 1].y);
    EXPECT_NEAR((*uv)[i].x, 0.5, 1e-12);
  }
}

TEST(EdgeUvPolylineTest, OwnPcurveOnTheSameSurfaceIsDividedUnclamped) {
  // Runs well past the patch's [0, 1] domain at both ends, and both ends must come back unchanged.
  const UvCurve beyond(Line<Point2>{{-1, 0.5}, {2, 0.5}});
  const sg::Curve pcurve(sg::StepParameterCurve(beyond, flat_patch()));
  // The two flat_patch() calls build separate surfaces, so the match cannot rest on object
  // identity. With no search set, the points can only come from the pcurve.
  const auto uv = edge_uv_polyline(pcurve, flat_patch(), 0.01, UvSearches{});
  ASSERT_TRUE(uv);
  EXPECT_EQ(*uv, (std::vector<Point2>{{-1, 0.5}, {2, 0.5}}));

  // On another surface the pcurve's points are located and clamped there.
  const sg::Curve elsewhere(sg::StepParameterCurve(UvCurve(Line<Point2>{{-5e-7, 0.5}, {0.5, 0.5}}),
                                                   plane_surface()));
  const auto located = edge_uv_polyline(elsewhere, flat_patch(), 0.01, flat_searches());
  ASSERT_TRUE(located);
  EXPECT_EQ(located->front(), Point2(0, 0.5));
  // Only the tolerance differs from the call above: at 1e-7 the edge gives nothing, although the
  // search would locate every point.
  EXPECT_FALSE(edge_uv_polyline(elsewhere, flat_patch(), 1e-7, flat_searches()));
}

// The pcurve is used even though the curve names its 3D form as preferred. The two agree at the
// start, middle and end, for example (0.5, 0.3) on the patch and (0.5, 0.3, 0) in space, as
// find_matching_pcurve requires.
TEST(EdgeUvPolylineTest, SurfaceCurvesUseTheirMatchingPcurve) {
  const sg::Curve space = line_curve({0.2, 0.3, 0}, {0.8, 0.3, 0});
  const UvCurve on_patch(Line<Point2>{{0.2, 0.3}, {0.8, 0.3}});
  const sg::Curve curve(sg::SurfaceCurve(sg::SurfaceCurveEntityKind::Surface, space,
                                         {sg::AssociatedGeometry(on_patch, flat_patch())},
                                         sg::PreferredSurfaceCurveRepresentation::Curve3D));
  // No search is needed: the pcurve is divided.
  const auto uv = edge_uv_polyline(curve, flat_patch(), 0.01, UvSearches{});
  ASSERT_TRUE(uv);
  EXPECT_EQ(*uv, (std::vector<Point2>{{0.2, 0.3}, {0.8, 0.3}}));
}

TEST(EdgeUvPolylineTest, UnplaceableEdgesGiveNothing) {
  // An intersection curve whose leader cannot be located, on a third surface.
  const sg::Curve intersection(sg::IntersectionCurve(plane_surface(), sphere_surface(1, true),
                                                     line_curve({0, 0, 0}, {1, 0, 0})));
  UvSearches counting;
  int calls = 0;
  counting.uv_points_on = [&](const sg::IntersectionCurve&, std::span<const double>,
                              const sg::Surface&) -> std::optional<std::vector<Point2>> {
    ++calls;
    return std::nullopt;
  };
  EXPECT_FALSE(edge_uv_polyline(intersection, flat_patch(), 0.01, counting));
  // The intersection search is asked once for the edge and not retried after it gives nothing.
  EXPECT_EQ(calls, 1);

  // A search that gives a non-finite value fails the whole edge.
  UvSearches broken;
  broken.nearest_parameter = [](const sg::Surface&, const Point3& p, std::optional<Point2>,
                                std::size_t) -> std::optional<Point2> {
    // The start at x = 0 is located and the end at x = 1 is not, so a partly placed edge must not
    // come back as a shorter polyline.
    if (p.x > 0.5) return Point2(std::nan(""), 0);
    return Point2(p.x, p.y);
  };
  EXPECT_FALSE(edge_uv_polyline(line_curve({0, 0, 0}, {1, 0, 0}), flat_patch(), 0.01, broken));

  // Malformed imported data is not evaluated.
  const sg::Surface irregular(BsplineSurface<Point3>::new_unchecked(
      KnotVec::from_vec({0, 0, 1, 1}), KnotVec::from_vec({0, 0, 1, 1}),
      {{{0, 0, 0}, {0, 1, 0}}, {{1, 0, 0}}}));
  // The second control row is one point short. flat_searches never looks at the surface and would
  // place both ends, so the refusal has to come from the surface's own data.
  EXPECT_FALSE(edge_uv_polyline(line_curve({0, 0, 0}, {1, 0, 0}), irregular, 0.01, flat_searches()));
}

// The stubs refuse everything except an unhinted nearest search, which forces each fallback to
// run. The first point has no predecessor to serve as hint and logs two calls; the second is
// hinted with the first and logs four, each search being tried with the hint and then without it.
TEST(EdgeUvPolylineTest, SearchesAreTriedWithTheHintFirst) {
  std::vector<std::string> log;
  UvSearches s;
  s.find_parameter = [&](const sg::Surface&, const Point3&, std::optional<Point2> hint,
                         std::size_t trials) -> std::optional<Point2> {
    EXPECT_EQ(trials, kUvSearchTrials);
    log.push_back(hint ? "find+hint" : "find");
    return std::nullopt;
  };
  s.nearest_parameter = [&](const sg::Surface&, const Point3& p, std::optional<Point2> hint,
                            std::size_t) -> std::optional<Point2> {
    log.push_back(hint ? "nearest+hint" : "nearest");
    if (hint) return std::nullopt;
    return Point2(p.x, p.y);
  };
  const auto uv = edge_uv_polyline(line_curve({0, 0, 0}, {1, 0, 0}), plane_surface(), 0.01, s);
  ASSERT_TRUE(uv);
  // A straight line on a plane needs only its two ends, which keeps the log to two points.
  EXPECT_EQ(uv->size(), 2u);
  EXPECT_EQ(log, (std::vector<std::string>{"find", "nearest", "find+hint", "find", "nearest+hint",
                                           "nearest"}));
}

}  // namespace
}  // namespace vantorel::kernel::io
