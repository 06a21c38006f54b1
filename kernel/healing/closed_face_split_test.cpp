#include "kernel/healing/closed_face_split.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>

#include "kernel/healing/closed_edge_split.hpp"
#include "kernel/healing/closed_face_impl.hpp"
#include "kernel/healing/testing/healing_test_shells.hpp"

namespace vantorel::kernel::healing::closed_face {
namespace {

using namespace healing::testing;

constexpr double kPi = std::numbers::pi;

TEST(ClosedFaceSplit, CylinderSideWithTwoOpenLoopsGetsASeamAndIsHalved) {
  CompressedShell s = cylinder_with_closed_circles(1.0, 2.0);
  split_closed_edges(s);
  EXPECT_TRUE(split_closed_faces(s, 0.001));
  // The side face and one new half; both halves are single simple loops of
  // two circle pieces and two seam edges, each seam edge used once here.
  ASSERT_EQ(s.faces.size(), 4u);
  for (std::size_t f : {2u, 3u}) {
    ASSERT_EQ(s.faces[f].boundaries.size(), 1u);
    const Loop& loop = s.faces[f].boundaries[0];
    EXPECT_EQ(loop.size(), 4u);
    std::set<std::size_t> edges;
    for (const auto& u : loop) edges.insert(u.index);
    EXPECT_EQ(edges.size(), 4u);
  }
  auto shell = std::move(s).to_shell();
  ASSERT_TRUE(shell);
  expect_valid_solid(*shell, 2 * kPi, 0.02);
}

TEST(ClosedFaceSplit, SeamCrossingAHoleCutsItsEdgesForEveryFaceUsingThem) {
  CompressedShell s = cylinder_with_plugged_hole(1.0, 2.0);
  split_closed_edges(s);
  const std::size_t edges = s.edges.size();
  EXPECT_TRUE(split_closed_faces(s, 0.001));
  // Two crossings cut the hole's two edges; the seam runs a → x and y → b
  // in the first pass, and the halving adds a second seam.
  EXPECT_GE(s.edges.size(), edges + 2 + 2);
  // The plug names the pieces too: four uses where it had two.
  EXPECT_EQ(s.faces[3].boundaries[0].size(), 4u);
  auto shell = topology::deep_copy(s).to_shell();
  ASSERT_TRUE(shell) << to_string(shell.error());
  EXPECT_EQ(topology::check_solid_shell(shell->faces), std::nullopt);
}

TEST(ClosedFaceSplit, FacesWhoseLoopsCloseInTheirPlaneStay) {
  CompressedShell s = cube();
  const CompressedShell before = topology::deep_copy(s);
  EXPECT_FALSE(split_closed_faces(s, 0.001));
  ASSERT_EQ(s.faces.size(), 6u);
  EXPECT_EQ(s.edges.size(), before.edges.size());
  CompressedShell empty;
  EXPECT_FALSE(split_closed_faces(empty, 0.001));
}

TEST(BoundaryInUv, SearchKeepsAnAngleContinuousAndCutsBackPerUse) {
  // The bottom circle of the cylinder side, cut in two: located sample by
  // sample, the angle runs on from 0 past π to 2π instead of jumping back.
  CompressedShell s = cylinder_with_closed_circles(1.0, 2.0);
  split_closed_edges(s);
  EdgePolylines polylines;
  for (const auto& e : s.edges) {
    const auto [t0, t1] = e.curve.parameter_range();
    std::vector<Point3> pts;
    const std::size_t n = &e == &s.edges[0] ? 5 : 4;
    for (std::size_t i = 0; i < n; ++i) pts.push_back(e.curve.evaluate(t0 + (t1 - t0) * i / (n - 1)));
    polylines.push_back(pts);
  }
  const auto uv = face_boundary_by_search({s.faces[2].boundaries[0]}, s.faces[2].surface, polylines);
  ASSERT_TRUE(uv);
  ASSERT_EQ((*uv)[0].size(), 2u);
  EXPECT_EQ((*uv)[0][0].size(), 5u);
  EXPECT_EQ((*uv)[0][1].size(), 4u);
  EXPECT_EQ((*uv)[0][0].back(), (*uv)[0][1].front());
  EXPECT_NEAR((*uv)[0][0].front().y, 0.0, 1e-9);
  EXPECT_NEAR((*uv)[0][1].back().y, 2 * kPi, 1e-9);
  for (const UvPolyline& p : (*uv)[0])
    for (const Point2& q : p) EXPECT_NEAR(q.x, 1.0, 1e-9);  // the bottom is u = 1
}

TEST(BoundaryInUv, ProjectionIsCachedAndAlignedAcrossTheSeam) {
  CompressedShell s = cylinder_with_closed_circles(1.0, 2.0);
  split_closed_edges(s);
  UvPolylineCache cache;
  const auto uv = face_boundary_by_projection(2, s.faces[2].boundaries, s.faces[2].surface, s, 0.001,
                                              cache);
  ASSERT_TRUE(uv);
  EXPECT_EQ(cache.size(), 4u);
  // Second wire (top circle, reversed) starts near where the first ended.
  const Point2 end_first = (*uv)[0].back().back(), start_second = (*uv)[1].front().front();
  EXPECT_LE(std::abs(start_second.y - end_first.y), kPi);
  EXPECT_LT(core::magnitude((*uv)[0][0].back() - (*uv)[0][1].front()), 1e-6);
}

TEST(BoundaryVertexQueries, DistancesWrapAndSegmentsMatchTranslates) {
  CompressedShell s = cube();
  const Loop loop{{0, true}};
  const WireUv uv{{Point2(6.2, 0)}};
  const auto d = seam_distances(loop, uv, s, 0, 1, 0, kPeriod, 0.0);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_NEAR(d[0].distance, kPeriod - 6.2, 1e-12);

  EXPECT_EQ(periodic_shift_candidates({true, true}).size(), 25u);
  EXPECT_EQ(periodic_shift_candidates({false, true}).size(), 5u);
  EXPECT_EQ(periodic_shift_candidates({}).size(), 1u);

  VertexUvMap map;
  map.set(7, Point2(0.5 + kPeriod, 0.5));  // on the segment one period away
  map.set(3, Point2(0, 0));                // its start
  map.set(9, Point2(1 + 5e-7, 1 + 5e-7));  // just past its end
  map.set(4, Point2(0.5, 0.7));            // off it
  map.set(3, Point2(0, 0));                // overwrites, keeps its place
  const auto on = vertices_on_uv_segment(map, {true, false}, Point2(0, 0), Point2(1, 1));
  ASSERT_EQ(on.size(), 3u);
  EXPECT_EQ(on[0].vertex, 7u);
  EXPECT_NEAR(on[0].u, 0.5, 1e-12);
  EXPECT_EQ(on[1].vertex, 3u);
  EXPECT_EQ(on[1].f, 0.0);
  EXPECT_GT(on[2].f, 1.0);
  EXPECT_TRUE(vertices_on_uv_segment(map, {}, Point2(0, 0), Point2(0, 0)).empty());
  EXPECT_EQ(nearest_translate(Point2(6.2, 0), Point2(0.1, 0), {true, false}).x, 6.2 - kPeriod);
}

TEST(SeamCrossings, FailedRefinementRestoresEveryEdgeCutForTheSeam) {
  // A plane (u, v) = (x, y); the seam is x = 0.5. Edge 0 crosses it and is
  // cut first; edge 1 is a line of zero length whose (u, v) polyline claims
  // a crossing, which cannot be refined: nothing of the seam may stay.
  CompressedShell s;
  s.vertices = {Point3(0, 0, 0), Point3(1, 0, 0), Point3(2, 0.5, 0)};
  s.edges.push_back({{0, 1}, line(s.vertices[0], s.vertices[1])});
  s.edges.push_back({{2, 0}, line(s.vertices[2], s.vertices[2])});
  s.faces.push_back({{{{0, true}, {1, true}}}, true, plane({0, 0, 0}, {1, 0, 0}, {0, 1, 0})});
  Work work{s, {{s.vertices[0], s.vertices[1]}, {s.vertices[2], s.vertices[2]}}, {}, 0.001};
  const SeamSegment seam{s.faces[0].surface, Point2(0.5, -1), Point2(0.5, 1)};
  const FaceUv uv{{{Point2(0, 0), Point2(1, 0)}, {Point2(0, 0.5), Point2(1, 0.5)}}};
  bool failed = false;
  auto events = seam_split_events(work, seam, s.faces[0].boundaries, uv, failed);
  EXPECT_TRUE(failed);
  EXPECT_EQ(events.back().kind, SplitEvent::kStop);
  EXPECT_EQ(s.vertices.size(), 3u);
  EXPECT_EQ(s.edges.size(), 2u);
  EXPECT_EQ(work.edge_polylines.size(), 2u);
  EXPECT_EQ(s.edges[0].vertices, (std::pair<std::size_t, std::size_t>{0, 1}));
  EXPECT_EQ(std::get<geometry::Line<Point3>>(s.edges[0].curve.kind).p1, Point3(1, 0, 0));

  // Without the broken edge the crossing cuts edge 0 at (0.5, 0, 0).
  s.faces[0].boundaries[0].pop_back();
  auto ok = seam_split_events(work, seam, s.faces[0].boundaries, FaceUv{{uv[0][0]}}, failed);
  EXPECT_FALSE(failed);
  ASSERT_EQ(ok[0].kind, SplitEvent::kSplit);
  EXPECT_EQ(ok[0].first, 2u);
  EXPECT_EQ(ok[0].end, 3u);
  EXPECT_LT(core::magnitude(s.vertices[3] - Point3(0.5, 0, 0)), 1e-9);
  EXPECT_EQ(s.edges[0].vertices.second, 3u);
  EXPECT_EQ(s.edges[2].vertices, (std::pair<std::size_t, std::size_t>{3, 1}));
  EXPECT_EQ(work.edge_polylines.size(), 3u);
}

}  // namespace
}  // namespace vantorel::kernel::healing::closed_face

namespace vantorel::kernel::healing::closed_face {
namespace {

// A cubic periodic profile on the hexagon of radius 5 (its first three
// control points repeated at the end, uniform knots 0 … 12, range [3, 9]),
// extruded along z by `height`; `lift` raises the last row, opening the
// profile.
Surface hexagon_extrusion(double height, double lift = 0.0) {
  std::vector<std::vector<Point3>> rows;
  for (int i = 0; i < 9; ++i) {
    const double a = kPi / 3 * (i % 6);
    const double z = i == 8 ? lift : 0.0;
    rows.push_back({Point3(5 * std::cos(a), 5 * std::sin(a), z),
                    Point3(5 * std::cos(a), 5 * std::sin(a), z + height)});
  }
  std::vector<double> knots;
  for (int k = 0; k <= 12; ++k) knots.push_back(k);
  return Surface(geometry::BsplineSurface<Point3>(geometry::KnotVec::from_vec(knots),
                                                  geometry::KnotVec::bezier_knots(1), rows));
}

TEST(SurfacePeriods, SplineSurfacesThatCloseUpAcrossTheirRangeArePeriodicOverIt) {
  const SurfacePeriods closed = surface_periods(hexagon_extrusion(10));
  EXPECT_TRUE(closed.u);
  EXPECT_EQ(closed.u_period, 6.0);
  EXPECT_FALSE(closed.v);
  // Open by a hair at one end of the range, or no surface across it at all.
  EXPECT_FALSE(surface_periods(hexagon_extrusion(10, 1e-6)).u);
  EXPECT_FALSE(surface_periods(hexagon_extrusion(0)).v);
  // Shifts and unwrapping follow the period of their direction.
  const auto shifts = periodic_shift_candidates(closed);
  ASSERT_EQ(shifts.size(), 5u);
  EXPECT_EQ(shifts.front().first, -12.0);
  EXPECT_EQ(nearest_translate(Point2(8.9, 0.5), Point2(3.1, 0.5), closed).x, 8.9 - 6.0);
  std::vector<Point2> loop{Point2(9.5, 0), Point2(10, 0), Point2(10, 1)};
  normalize_uv_loop(loop, hexagon_extrusion(10));
  EXPECT_NEAR(loop[0].x, 3.5, 1e-12);
}

}  // namespace
}  // namespace vantorel::kernel::healing::closed_face
