/*
 * Checks three steps of building a face boundary on small inputs worked out by hand: spreading
 * points along a (u, v) curve, joining the curves of a wire's edges into a closed loop, and
 * reversing a wire. The first two share the plane kPlane. The loop test reuses one context and
 * changes its callbacks between calls, so the order of its steps matters.
 */
#include "kernel/meshing/parameter_curve_boundary.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/meshing/boundary_search.hpp"
#include "kernel/meshing/imported_face_job.hpp"

namespace vantorel::kernel::meshing {
namespace {

namespace sg = geometry::step_geometry;

const StepSurface kPlane = sg::Surface(sg::ElementarySurface(
    geometry::Plane{Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)}));

TEST(ParameterCurveBoundary, ResamplesTheCurveByArcLengthOnePairPerPoint) {
  const std::vector<Point2> uv{{0, 0}, {1, 0}, {1, 1}};  // length 2
  // The positions all coincide, so only their number can matter: five points over length 2 are 0.5
  // apart. The one at length 1.5 has passed the corner (1, 0) and lands on (1, 0.5).
  const std::vector<Point3> points(5, Point3(0, 0, 0));
  const auto run = resample_parameter_curve(kPlane, uv, points, PieceCursor{});
  ASSERT_TRUE(run.has_value());
  const std::vector<Point2> expected{{0, 0}, {0.5, 0}, {1, 0}, {1, 0.5}, {1, 1}};
  ASSERT_EQ(run->first.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(run->first[i].u, expected[i].x, 1e-12);
    EXPECT_NEAR(run->first[i].v, expected[i].y, 1e-12);
  }
  // The returned cursor ends on the last pair, (1, 1).
  ASSERT_TRUE(run->second.last.has_value());
  EXPECT_EQ(run->second.last->v, 1.0);
  // A degenerate curve gives every point its first pair.
  const auto flat = resample_parameter_curve(kPlane, std::vector<Point2>{{2, 3}, {2, 3}}, points, {});
  ASSERT_TRUE(flat.has_value());
  for (const auto& r : flat->first) EXPECT_EQ(Point2(r.u, r.v), Point2(2, 3));
  // An empty curve has no first pair to hand out, so there is no result.
  EXPECT_FALSE(resample_parameter_curve(kPlane, {}, points, {}));
}

// A square whose edges carry their (u, v) images: the loop comes from the
// parameter curves, closed on its first record, whether or not the search
// could find a single point.
TEST(ParameterCurveBoundary, LoopFollowsTheEdgesParameterCurves) {
  const std::vector<Point3> corners{{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}};
  std::vector<StepCurve> curves;
  std::vector<std::vector<Point3>> polylines;
  for (std::size_t i = 0; i < 4; ++i) {
    curves.push_back(sg::Curve(geometry::Line<Point3>{corners[i], corners[(i + 1) % 4]}));
    polylines.push_back({corners[i], corners[(i + 1) % 4]});
  }
  // Curve i runs from corner i to corner (i + 1) % 4, so four forward uses chain head to tail and
  // close.
  const std::vector<StepEdgeUse> wire{{0, true}, {1, true}, {2, true}, {3, true}};
  StepWireContext context;
  context.wire = wire;
  context.edge_curves = curves;
  context.edge_polylines = polylines;
  context.polyline_tolerance = 0.01;
  context.surface = &kPlane;
  context.edge_uv = [](const StepCurve& c, const StepSurface&, double) {
    const Point3 a = c.start_point(), b = c.end_point();
    return std::optional<std::vector<Point2>>({{a.x, a.y}, {b.x, b.y}});
  };
  const std::optional<Polyline> loop = boundary_from_parameter_curves(context, 0.01);
  ASSERT_TRUE(loop.has_value());
  // Four edges of two points give eight ends; each shared corner counts once, and the first is
  // repeated to close the loop, which makes five.
  ASSERT_EQ(loop->size(), 5u);
  EXPECT_EQ(loop->front(), loop->back());
  EXPECT_EQ(Point2(loop->at(1).u, loop->at(1).v), Point2(2, 0));
  // Without parameter curves and without a search nothing can be placed.
  context.edge_uv = nullptr;
  EXPECT_FALSE(boundary_from_parameter_curves(context, 0.01));
  // With the search, points are projected instead.
  const SurfaceSearches<StepSurface> searches = step_surface_searches();
  context.search = pass_search(PointSearchSettings{PointSearchKind::kStrict, 100, 0}, searches, kPlane);
  EXPECT_TRUE(boundary_from_parameter_curves(context, 0.01));
}

TEST(ParameterCurveBoundary, FaceAgainstItsSurfaceWalksBackwards) {
  const std::vector<StepEdgeUse> wire{{0, true}, {1, false}, {2, true}};
  const std::vector<StepEdgeUse> back = oriented_uses(wire, false);
  ASSERT_EQ(back.size(), 3u);
  // Reversal changes both the order and the directions: 0 forward, 1 backward, 2 forward becomes 2
  // backward, 1 forward, 0 backward.
  EXPECT_EQ(back[0].edge, 2u);
  EXPECT_FALSE(back[0].forward);
  EXPECT_TRUE(back[1].forward);
}

}  // namespace
}  // namespace vantorel::kernel::meshing
