/*
 * Checks the geometric helpers and table lookups beneath the blend stages, one group per test and
 * without running a whole blend. Most expected values come from simple coordinates that can be
 * followed by hand. Exact comparison is used where the arithmetic should reproduce the same bits,
 * and a small tolerance where rounding enters. Several tests share one hand-made fillet record,
 * while others use a unit cube or a cylinder for real faces and edges. Refusals are covered too,
 * as empty results, errors or panics depending on the helper.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "kernel/adapter/blends/blend_lines.hpp"
#include "kernel/adapter/blends/blend_lookups.hpp"
#include "kernel/adapter/blends/section_geometry.hpp"
#include "kernel/adapter/bodies/profile_edges.hpp"
#include "kernel/geometry/bspline_curve.hpp"
#include "kernel/topology/testing/test_solids.hpp"

namespace vantorel::kernel::adapter::blend {
namespace {

constexpr double kPi = std::numbers::pi;

// Copies the knots into a plain vector so that whole sequences can be compared at once.
std::vector<double> knots_of(const geometry::KnotVec& k) {
  std::vector<double> out;
  for (std::size_t i = 0; i < k.len(); ++i) out.push_back(k[i]);
  return out;
}

// A convex fillet of radius 1 along the top front edge (0,0,1) → (4,0,1) of
// a box: face_a the top (normal +z), face_b the front (normal −y).
EdgeBlend top_front_fillet() {
  // The axis runs along x through (0, 1, 0), one unit below the top and one behind the front. From
  // there arc_u points up to the first contact (0, 1, 1) and arc_v forwards to the second (0, 0,
  // 0), a quarter turn apart.
  const Vertex front(Point3(0, 0, 1)), back(Point3(4, 0, 1));
  const Edge edge = line_edge(front, back);
  return EdgeBlend{front,          back,           0,        1,
                   Point3(0, 1, 1), Point3(0, 0, 0), Vector3(1, 0, 0), 1.0,
                   Point3(0, 1, 0), Vector3(0, 0, 1), Vector3(0, -1, 0), kPi / 2,
                   edge};
}

TEST(BlendTolerances, ScaleWithTheModelAndNeverBelowOne) {
  // The tolerance is 1e-7 times the model size: 5e-5 for a size of 500.
  EXPECT_EQ(blend_tolerances(500).tol, 500 * 1e-7);
  // Sizes below one count as one, so a tiny model does not get a tolerance lost in rounding.
  EXPECT_EQ(blend_tolerances(0.001).tol, 1e-7);
  // A NaN size also falls back to one instead of spreading into later comparisons.
  EXPECT_EQ(blend_tolerances(std::numeric_limits<double>::quiet_NaN()).tol, 1e-7);
  // The product is bracketed as in tol itself, because the comparison is exact.
  EXPECT_EQ(blend_tolerances(2).tol100, 100 * (2 * 1e-7));
}

// The knots reveal the number of spans, as each inner break adds one doubled knot.
TEST(RationalArc, QuarterTurnsPerSpan) {
  struct Case {
    double sweep;
    std::vector<double> knots;
  };
  // One span covers up to a quarter turn inclusive; the next double above π/2 already needs two.
  // The sign of the sweep does not change the count, and a full turn takes four. Zero and NaN
  // still give one span, so the knot vector stays valid.
  const Case cases[] = {
      {kPi / 2, {0, 0, 0, 1, 1, 1}},
      {std::nextafter(kPi / 2, 4.0), {0, 0, 0, 1, 1, 2, 2, 2}},
      {kPi, {0, 0, 0, 1, 1, 2, 2, 2}},
      {-kPi, {0, 0, 0, 1, 1, 2, 2, 2}},
      {2 * kPi, {0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 4}},
      {0.0, {0, 0, 0, 1, 1, 1}},
      {std::numeric_limits<double>::quiet_NaN(), {0, 0, 0, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    const RationalArc arc = rational_arc(Point3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), 0, c.sweep);
    EXPECT_EQ(knots_of(arc.knots), c.knots) << c.sweep;
    // A curve of degree 2 has three fewer control points than knots: 6 knots give 3 points, 12
    // give 9.
    EXPECT_EQ(arc.points.size(), c.knots.size() - 3) << c.sweep;
  }
  // The middle control point lies at the corner (r, r) with weight cos 45°. It is stored already
  // multiplied by that weight, hence r · w in both coordinates.
  const double r = 3, w = std::cos(kPi / 4);
  const RationalArc quarter = rational_arc(Point3(0, 0, 0), Vector3(r, 0, 0), Vector3(0, r, 0), 0, kPi / 2);
  EXPECT_EQ(quarter.points[0], core::Vector4(r, 0, 0, 1));
  EXPECT_NEAR(quarter.points[1].x, r * w, 1e-15);
  EXPECT_NEAR(quarter.points[1].y, r * w, 1e-15);
  EXPECT_EQ(quarter.points[1].w, w);
  EXPECT_NEAR(quarter.points[2].x, 0, 1e-15);
  EXPECT_EQ(quarter.points[2].y, r);
  // An absurd sweep would ask for an unworkable number of spans and ends in a panic.
  EXPECT_THROW(rational_arc(Point3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), 0, 1e300),
               base::KernelPanic);
}

// The distance from the centre shows the curve to be a true circle, and the midpoint shows which
// way it turns.
TEST(ArcCurve, ExactCircleTurningEitherWay) {
  const Point3 c(1, 2, 3);
  for (double a : {kPi / 2, -kPi / 2, kPi, 2 * kPi}) {
    const geometry::Curve arc = arc_curve(c, Vector3(2, 0, 0), Vector3(0, 2, 0), a);
    const auto [t0, t1] = arc.parameter_range();
    EXPECT_EQ(t0, 0.0);
    // Each span is one unit of parameter, so a full turn runs from 0 to 4.
    EXPECT_EQ(t1, std::ceil(std::abs(a) / (kPi / 2)));
    for (int k = 0; k <= 8; ++k) {
      const Point3 p = arc.evaluate(t0 + k * (t1 - t0) / 8);
      EXPECT_NEAR(core::magnitude(p - c), 2.0, 1e-12) << a;
      EXPECT_NEAR(p.z, 3.0, 1e-15);
    }
    // The middle parameter falls at half the angle by symmetry, whether it lies inside a span or
    // on a break between two.
    const Point3 mid = arc.evaluate(t1 / 2);
    EXPECT_NEAR(mid.x - c.x, 2 * std::cos(a / 2), 1e-12) << a;
    EXPECT_NEAR(mid.y - c.y, 2 * std::sin(a / 2), 1e-12) << a;  // negative: clockwise
  }
  // The cosine of the rounded π/2 is not quite zero, so the expected point carries the same
  // residue to allow an exact comparison.
  EXPECT_EQ(ellipse_point(c, Vector3(2, 0, 0), Vector3(0, 1, 0), kPi / 2), c + Vector3(2 * std::cos(kPi / 2), 1, 0));
}

TEST(ExtrudedControlNet, RowsMoveByTheirWeightAlongTheAxis) {
  const std::vector<core::Vector4> points{{1, 0, 0, 1}, {0.5, 0.5, 0, 0.5}};
  // Each point moves by its weight times (origin + station · axis). The second point has weight
  // 0.5, so at station 2 its z becomes 0.5 · (1 + 2) = 1.5, while the first, of weight 1, gets 3.
  const auto net = extruded_control_net(points, Point3(0, 0, 1), Vector3(0, 0, 1), 2, 5);
  ASSERT_EQ(net.size(), 2u);
  EXPECT_EQ(net[0][0], core::Vector4(1, 0, 3, 1));
  EXPECT_EQ(net[0][1], core::Vector4(1, 0, 6, 1));
  EXPECT_EQ(net[1][0], core::Vector4(0.5, 0.5, 1.5, 0.5));
  // Equal stations are accepted and give two identical columns.
  const auto flat = extruded_control_net(points, Point3(0, 0, 0), Vector3(1, 0, 0), 1, 1);
  EXPECT_EQ(flat[1][0], flat[1][1]);
}

TEST(SectionPolygon, QuarticThroughTheFivePoints) {
  const EdgeBlend b = top_front_fillet();
  // The polygon is A, the middle of A and B, B, the middle of B and C, then C, where A and C are
  // the contacts and B the point on the sharp edge. Three collinear control points at each end
  // give the section zero curvature where it meets the flat faces.
  const SectionPolygon at_zero = section_polygon(b, 0);
  EXPECT_EQ(at_zero[1], Point3(0, 0.5, 1));
  EXPECT_EQ(at_zero[2], Point3(0, 0, 1));
  const SectionPolygon at_two = section_polygon(b, 2);
  EXPECT_EQ(at_two[4], Point3(2, 0, 0));
  const geometry::Curve quartic = quartic_section_curve(at_zero);
  // The weights at one half are 1, 4, 6, 4, 1 over 16. Splitting each midpoint between its
  // neighbours gives 3A + 10B + 3C, the sum used below.
  const Point3 half = quartic.evaluate(0.5);
  // (3A + 10B + 3C)/16 with A = (0,1,1), B = (0,0,1), C = (0,0,0).
  EXPECT_NEAR(half.y, 3.0 / 16, 1e-15);
  EXPECT_NEAR(half.z, 13.0 / 16, 1e-15);
  // The result is indexed by polygon point first and by station second, so row 3 holds point 3 of
  // both sections.
  const auto rows = pair_section_polygons(at_zero, at_two, 0, 5);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[3][1], at_two[3]);
  // The polygon has five points, so a range ending at 6 panics.
  EXPECT_THROW(pair_section_polygons(at_zero, at_two, 0, 6), base::KernelPanic);
}

// The direction lies in the face, at right angles to the edge, and depends on the way the face's
// boundary uses that edge.
TEST(InFaceNormal, IntoTheFaceAndItsFailure) {
  const topology::testing::BuiltShell cube = topology::testing::unit_cube();
  const Face& top = cube.faces[1];
  const Edge edge = top.boundaries()[0].at(0);
  const Vector3 n(0, 0, 1);
  const auto inward = in_face_normal(cube.faces, 1, edge, n);
  ASSERT_TRUE(inward.has_value());
  // The inward direction points from the edge towards the face's middle.
  const Point3 mid = edge.front().point() + (edge.back().point() - edge.front().point()) * 0.5;
  EXPECT_GT(core::dot(inward.value(), Point3(0.5, 0.5, 1) - mid), 0.0);
  // The inverse face walks its boundary the other way. With the same normal passed in, the result
  // therefore changes sign.
  const std::vector<Face> flipped{top.inverse()};
  EXPECT_EQ(in_face_normal(flipped, 0, edge, n).value(), -inward.value());
  // This edge is not on the boundary of face 1, so there is no direction of travel to judge from.
  const Edge elsewhere = cube.faces[0].boundaries()[0].at(0);
  const auto refused = in_face_normal(cube.faces, 1, elsewhere, n);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), (BlendError{BlendErrorKind::kFailed, "internal: edge not on its face"}));
  EXPECT_EQ(refused.error().message.size(), 30u);
}

// Straightness is decided by how far the curve strays from its chord, not by the kind of curve.
TEST(EdgeIsStraight, LinesCollinearSplinesAndSaggingArcs) {
  const Vertex a(Point3(0, 0, 0)), b(Point3(10, 0, 0));
  const auto spline_edge = [&](double sag) {
    // The middle control point has weight one half at the middle of a quadratic, so placing it at
    // twice the sag makes the curve itself bulge by exactly sag.
    return Edge(a, b, geometry::Curve(geometry::BsplineCurve<Point3>(
                          geometry::KnotVec::bezier_knots(2),
                          {Point3(0, 0, 0), Point3(5, 2 * sag, 0), Point3(10, 0, 0)})));
  };
  EXPECT_TRUE(edge_is_straight(line_edge(a, b)));
  EXPECT_TRUE(edge_is_straight(spline_edge(0)));
  EXPECT_FALSE(edge_is_straight(spline_edge(2e-6)));  // τ = 1e-6 at chord 10
  const topology::testing::Cylinder cylinder = topology::testing::closed_cylinder(1, 1);
  EXPECT_FALSE(edge_is_straight(cylinder.faces[2].boundaries()[0].at(0)));
  // The ends are separate vertices at one position, so the chord has no length or direction to
  // measure against, and the edge counts as not straight.
  const Vertex c(Point3(0, 0, 0)), d(Point3(0, 0, 0));
  const Edge closed(c, d, geometry::Curve(geometry::BsplineCurve<Point3>(
                              geometry::KnotVec::bezier_knots(2),
                              {Point3(0, 0, 0), Point3(1, 1, 0), Point3(0, 0, 0)})));
  EXPECT_FALSE(edge_is_straight(closed));
}

TEST(LineMeetingPoint, CrossingSkewAndParallel) {
  // The directions are deliberately not unit vectors; the meeting point must not depend on their
  // lengths.
  const auto crossing = line_meeting_point(Point3(0, 0, 0), Vector3(2, 0, 0), Point3(1, -1, 0), Vector3(0, 3, 0));
  ASSERT_TRUE(crossing);
  EXPECT_EQ(crossing->gap, 0.0);
  EXPECT_EQ(crossing->midpoint, Point3(1, 0, 0));
  // The lines pass one unit apart, above each other at the origin, so the midpoint lies halfway up
  // the gap.
  const auto skew = line_meeting_point(Point3(0, 0, 0), Vector3(1, 0, 0), Point3(0, 0, 1), Vector3(0, 1, 0));
  ASSERT_TRUE(skew);
  EXPECT_EQ(skew->gap, 1.0);
  EXPECT_EQ(skew->midpoint, Point3(0, 0, 0.5));
  // Opposite directions of different lengths are still parallel, and no single closest pair
  // exists.
  EXPECT_FALSE(line_meeting_point(Point3(0, 0, 0), Vector3(1, 0, 0), Point3(0, 1, 0), Vector3(-2, 0, 0)));
}

TEST(ThreePlanePoint, CoordinatePlanesAndParallelOnes) {
  // The last argument holds the three plane offsets, so the planes x = 1, y = 2 and z = 3 meet at
  // (1, 2, 3).
  EXPECT_EQ(three_plane_point(Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1), Vector3(1, 2, 3)),
            Point3(1, 2, 3));
  // The first two normals are parallel, so the planes share no single point and the result is
  // empty.
  EXPECT_FALSE(three_plane_point(Vector3(1, 0, 0), Vector3(2, 0, 0), Vector3(0, 0, 1), Vector3(1, 2, 3)));
}

// Two outcomes must be kept apart: infinity means that the ray passes the cylinder by, an empty
// result that the question has no usable answer.
TEST(BallCylinderHit, NearWallAlongAxisAndInside) {
  const EdgeBlend b = top_front_fillet();  // axis through (0, 1, 0) along x
  // Falling from z = 5 towards the axis at z = 0, the ray meets the near wall at z = 1 after 4
  // units, not the far one after 6.
  const auto hit = ball_cylinder_hit(b, Point3(2, 1, 5), Vector3(0, 0, -1), 1.0, 1e-7);
  ASSERT_TRUE(hit);
  EXPECT_NEAR(*hit, 4.0, 1e-12);
  // This ray stays at height 5 above an axis at height 0, beyond the radius of 1.
  const auto miss = ball_cylinder_hit(b, Point3(2, 1, 5), Vector3(0, 1, 0), 1.0, 1e-7);
  ASSERT_TRUE(miss);
  EXPECT_EQ(*miss, std::numeric_limits<double>::infinity());
  // Along the axis direction the distance to the wall does not change, so there is no crossing.
  EXPECT_FALSE(ball_cylinder_hit(b, Point3(2, 1, 5), Vector3(1, 0, 0), 1.0, 1e-7));
  // The start lies 0.5 from the axis, already inside the radius.
  EXPECT_FALSE(ball_cylinder_hit(b, Point3(2, 1, 0.5), Vector3(0, 0, -1), 1.0, 1e-7));
}

TEST(AngleAboutBlend, ZeroAtTheFirstContactArcAngleAtTheSecond) {
  const EdgeBlend b = top_front_fillet();
  // Moving the point 3 units along the axis must not alter its angle.
  EXPECT_NEAR(angle_about_blend(b, b.contact_a + Vector3(3, 0, 0)), 0.0, 1e-15);
  EXPECT_NEAR(angle_about_blend(b, b.contact_b), b.arc_angle, 1e-15);
  const auto planes = chamfer_planes(std::vector<std::uint64_t>{0}, std::vector<EdgeBlend>{b});
  ASSERT_EQ(planes.size(), 1u);
  // Each plane is a unit normal with its offset, so a point p lies on it when normal · p equals
  // the offset; the second contact has to satisfy that.
  EXPECT_NEAR(core::dot(planes[0].first, b.contact_b - Point3(0, 0, 0)), planes[0].second, 1e-15);
  EXPECT_NEAR(core::magnitude(planes[0].first), 1.0, 1e-15);
}

// Covers lookups that refuse, that create an entry on first use, or that answer yes or no about a
// list of edges.
TEST(BlendLookups, PlanesApexEdgesAndPlainEdges) {
  std::vector<FacePlane> planes{{true, Point3(0, 0, 0), Vector3(0, 0, 1)}, {false, {}, {}}};
  EXPECT_TRUE(planar_face(planes, 0).has_value());
  EXPECT_EQ(planar_face(planes, 1).error(),
            (BlendError{BlendErrorKind::kUnsupported, "a face next to a selected edge is not planar"}));

  const Vertex v(Point3(0, 0, 0)), corner(Point3(1, 0, 0)), apex(Point3(1, 1, 1));
  BlendMap<VertexFace, Vertex> corner_points;
  corner_points.emplace(VertexFace{v.id(), 3}, corner);
  BlendMap<VertexFace, Edge> apex_edges;
  const Edge first = apex_edge(apex_edges, corner_points, v, 3, apex);
  const Edge again = apex_edge(apex_edges, corner_points, v, 3, apex);
  // The second call has to return the edge made by the first, so that two faces meeting there
  // share one edge and not two coincident ones.
  EXPECT_EQ(first.id(), again.id());
  EXPECT_EQ(first.front().id(), corner.id());
  // No corner point is recorded for face 4, and a missing entry is treated as a broken invariant.
  EXPECT_THROW(apex_edge(apex_edges, corner_points, v, 4, apex), base::KernelPanic);

  const topology::testing::Cylinder cylinder = topology::testing::closed_cylinder(1, 1);
  const std::vector<Edge> straight{cylinder.seams[0], cylinder.seams[1]};
  std::unordered_map<EdgeId, std::uint64_t> blended;
  EXPECT_FALSE(edge_not_plain(straight, blended));
  EXPECT_FALSE(any_blended_edge(straight, blended));
  // One blended edge in the list is enough to change both answers, though both edges are straight.
  blended.emplace(cylinder.seams[1].id(), 0);
  EXPECT_TRUE(edge_not_plain(straight, blended));
  EXPECT_TRUE(any_blended_edge(straight, blended));
  // With no blends at all, a single curved edge still makes the list not plain.
  const std::vector<Edge> curved{cylinder.seams[0], cylinder.faces[2].boundaries()[0].at(0)};
  EXPECT_TRUE(edge_not_plain(curved, {}));
}

TEST(BlendLookups, ShortenedFarEdgesKeepTheirDirection) {
  const Vertex w(Point3(0, 0, 0)), far0(Point3(4, 0, 0)), far1(Point3(0, 4, 0));
  const Vertex s0(Point3(1, 0, 0)), s1(Point3(0, 1, 0));
  // One edge leaves w and the other arrives at it, so both ways of storing an edge are covered.
  const std::vector<Edge> far{line_edge(w, far0), line_edge(far1, w)};
  const std::vector<Vertex> news{s0, s1};
  const auto shortened = shortened_far_edges(far, news, 0, 2, w);
  ASSERT_EQ(shortened.size(), 2u);
  // Each new edge is paired with the id of the edge it replaces, which lets callers swap it in
  // boundaries.
  EXPECT_EQ(shortened[0].first, far[0].id());
  EXPECT_EQ(shortened[0].second.front().id(), s0.id());
  EXPECT_EQ(shortened[0].second.back().id(), far0.id());
  // This edge arrives at w, so its last vertex is replaced and its first is kept.
  EXPECT_EQ(shortened[1].second.front().id(), far1.id());
  EXPECT_EQ(shortened[1].second.back().id(), s1.id());
}

// Follows the lookup through its cases: a vertex without a record, one replaced by a patch, and
// one where a blend runs out.
TEST(MovedEdgeEnd, PatchRingsRunOutsAndCornerPoints) {
  const topology::testing::BuiltShell cube = topology::testing::unit_cube();
  const Edge ring_edge = cube.faces[1].boundaries()[0].at(0);
  const Edge other = cube.faces[0].boundaries()[0].at(0);
  const Vertex w = ring_edge.front();
  const Vertex near(Point3(0.1, 0, 1));
  BlendTables tables;
  EdgeFaces edge_faces;
  EXPECT_FALSE(moved_edge_end(tables, edge_faces, w, ring_edge));  // no corner record

  BlendCorner ring;
  ring.edges = {ring_edge};
  // The moved end of the ring edge is this vertex; both lists hold it, so the check does not
  // depend on which end is asked for.
  ring.near_vertices = {near};
  ring.far_vertices = {near};
  tables.corner_patches.push_back(ring);
  tables.vertex_corners.try_emplace(w.id(), VertexCorner{w, CornerKind::kPatch, 0, 0, 0});
  EXPECT_EQ(moved_edge_end(tables, edge_faces, w, ring_edge)->id(), near.id());
  // The vertex has a patch, but this edge is not in its ring, so nothing is moved.
  EXPECT_FALSE(moved_edge_end(tables, edge_faces, w, other));

  const Vertex x(Point3(9, 9, 9));
  const Vertex r0(Point3(1, 0, 0)), r1(Point3(0, 1, 0));
  tables.vertex_corners.try_emplace(x.id(), VertexCorner{x, CornerKind::kRunOut, 0, 0, 0});
  tables.run_outs.try_emplace(x.id(), RunOutRecord{2, {}, 2, {}, {r0, r1}, std::nullopt, other.id()});
  EXPECT_FALSE(moved_edge_end(tables, edge_faces, x, other));  // the end edge is dropped
  // The edge borders faces 1 and 4, and at x a corner point is recorded for face 4 alone. That
  // vertex is the expected new end, compared by id.
  edge_faces[ring_edge.id()] = {1, 4};
  tables.corner_points.emplace(VertexFace{x.id(), 4}, r1);
  EXPECT_EQ(moved_edge_end(tables, edge_faces, x, ring_edge)->id(), r1.id());
}

}  // namespace
}  // namespace vantorel::kernel::adapter::blend
