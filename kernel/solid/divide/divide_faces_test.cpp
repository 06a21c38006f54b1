/*
 * Checks the dividing of faces on small models whose areas can be worked out by hand: flat plates,
 * a unit sphere and a unit cylinder. Helpers build closed wires from vertices; a test pairs them
 * with side marks, calls the division, and looks at the number of pieces, their wires, their sides
 * and their total area. Winding direction carries meaning throughout: a counter-clockwise wire
 * bounds material and a clockwise one a hole, so the same corners are often passed both ways. The
 * later tests run whole lists of faces through divide_operand_faces and check order, failure,
 * thread count and cancellation.
 */
#include "kernel/solid/divide/divide_faces.hpp"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "base/panic.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/solid/loops_store/testing/test_edges.hpp"

namespace vantorel::kernel::solid {
namespace {

using testing::line;
using testing::vertices;
using topology::Vertex;

// Closes itself through the modulo: the last edge runs from v[n−1] back to v[0]. Neighbouring
// edges share their vertex, while the edges are made by each call, so two rings over the same
// corners have common vertices but separate edges.
WorkingWire ring(const std::vector<Vertex>& v) {
  std::vector<WorkingEdge> edges;
  for (std::size_t k = 0; k < v.size(); ++k) edges.push_back(line(v[k], v[(k + 1) % v.size()]));
  return WorkingWire(std::move(edges));
}

// Works on its own copy, so the caller can still use the forward order. The vertices stay the same
// ones; only the walking direction flips, which turns an outer loop into a hole.
std::vector<Vertex> reversed(std::vector<Vertex> v) {
  std::reverse(v.begin(), v.end());
  return v;
}

// A regular polygon of n corners, counter-clockwise, in z = 0.
std::vector<Vertex> polygon(double cx, double cy, double r, int n) {
  std::vector<Point3> p;
  for (int k = 0; k < n; ++k) {
    // The added 0.1 turns the polygon a little, so the first corner lies at angle 0.1 instead of
    // on the x axis.
    const double a = 2.0 * M_PI * k / n + 0.1;
    p.push_back({cx + r * std::cos(a), cy + r * std::sin(a), 0.0});
  }
  return vertices(p);
}

std::vector<Vertex> square(double x0, double y0, double size) {
  // Counter-clockwise from the lower left corner, so index 0 is (x0, y0) and index 2 the opposite
  // corner. Tests that make loops touch rely on this order.
  return vertices({{x0, y0, 0}, {x0 + size, y0, 0}, {x0 + size, y0 + size, 0}, {x0, y0 + size, 0}});
}

// The face z = 0, (u, v) = (x, y), bounded by the square [0, 4]².
WorkingFace plate(const WorkingWire& boundary) {
  // A surface handle is made here for each plate. A face's identity is the address of that handle,
  // so plates that exist side by side count as different faces even though their planes are equal.
  return WorkingFace::new_unchecked(
      {boundary}, topology::Shared<geometry::Surface>(geometry::Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
}

// Signed area of a face: its wires as (x, y) polygons, outer minus holes.
double face_area(const WorkingFace& face) {
  double area = 0.0;
  for (const WorkingWire& w : face.boundaries()) {
    UvPolygon p;
    // Takes the front point of each edge alone, which is exact for straight edges in z = 0 and
    // would cut the corners of curved ones. The polygon needs no repeated last point, since
    // signed_area closes it.
    for (const WorkingEdge& e : w) p.push_back({e.front().point().x, e.front().point().y});
    // A clockwise wire contributes a negative area, so holes are subtracted without being told
    // apart from outer wires.
    area += signed_area(p);
  }
  return area;
}

const WorkingFace& face_of(const DividedFace& d) {
  return std::holds_alternative<MarkedFace>(d) ? std::get<MarkedFace>(d).face
                                               : std::get<ReplacingFace>(d).face;
}

TEST(DivideFaceWithLoops, UnmarkedLoopsOfTheOwnBoundaryPassTheFaceOn) {
  const std::vector<Vertex> s = square(0, 0, 4);
  const WorkingFace face = plate(ring(s));
  // Two ways to have nothing to do: no loops at all, and the face's own boundary wire without a
  // side. The wire is taken from the face itself because a ring built again would have other edges
  // and count as new.
  for (const FaceLoops<BooleanCurve>& loops :
       {FaceLoops<BooleanCurve>{}, FaceLoops<BooleanCurve>{{face.boundaries()[0], FaceStatus::Unknown}}}) {
    const auto out = divide_face_with_loops(face, loops, {}, 1e-6);
    ASSERT_TRUE(out);
    ASSERT_EQ(out->size(), 1u);
    const auto& m = std::get<MarkedFace>(out->front());
    EXPECT_EQ(m.side, FaceStatus::Unknown);
    // The surface handle must be passed on, not copied: an equal surface behind another handle
    // would be a different face to whoever looks it up by identity.
    EXPECT_EQ(face_identity(m.face), face_identity(face));
  }
}

TEST(DivideFaceWithLoops, AnUnmarkedLoopWithANewEdgeReplacesTheFace) {
  const std::vector<Vertex> s = square(0, 0, 4);
  const WorkingFace face = plate(ring(s));
  const Vertex mid(Point3{2, 0, 0});
  // Side s[0]–s[1] is walked in two halves over mid, the other three edges are the face's own. The
  // outline is unchanged, yet two edges unknown to the boundary are enough to replace the face.
  const WorkingWire split{line(s[0], mid), line(mid, s[1]), face.boundaries()[0].at(1),
                          face.boundaries()[0].at(2), face.boundaries()[0].at(3)};
  const auto out = divide_face_with_loops(face, {{split, FaceStatus::Unknown}}, {}, 1e-6);
  ASSERT_TRUE(out);
  ASSERT_EQ(out->size(), 1u);
  const auto& r = std::get<ReplacingFace>(out->front());
  EXPECT_EQ(r.predecessor, face_identity(face));
  EXPECT_NE(face_identity(r.face), face_identity(face));
  EXPECT_EQ(r.face.boundaries()[0].size(), 5u);
}

TEST(DivideFaceWithLoops, ACircleLoopBothWaysGivesTheHoledSquareAndTheDisc) {
  const std::vector<Vertex> s = square(0, 0, 4);
  const std::vector<Vertex> c = polygon(2, 2, 1, 12);
  const WorkingFace face = plate(ring(s));
  // The areas are 16, −3 and +3 (a 12-gon of radius 1 has area 12/2 · sin 30° = 3). They are not
  // all negative, so s stays +1: the first and third loops open groups, in that order, and the
  // second becomes the hole of the square.
  const FaceLoops<BooleanCurve> loops{{ring(s), FaceStatus::Unknown},
                                      {ring(reversed(c)), FaceStatus::Or},
                                      {ring(c), FaceStatus::And}};
  const auto out = divide_face_with_loops(face, loops, {}, 1e-6);
  ASSERT_TRUE(out);
  ASSERT_EQ(out->size(), 2u);
  const auto& holed = std::get<MarkedFace>((*out)[0]);
  const auto& disc = std::get<MarkedFace>((*out)[1]);
  EXPECT_EQ(holed.face.boundaries().size(), 2u);
  // The outer loop is Unknown, so the side of this piece comes from its hole: one marked loop is
  // enough to mark the whole group.
  EXPECT_EQ(holed.side, FaceStatus::Or);
  EXPECT_EQ(disc.face.boundaries().size(), 1u);
  EXPECT_EQ(disc.side, FaceStatus::And);
  // The pieces cover the face.
  EXPECT_NEAR(face_area(holed.face) + face_area(disc.face), 16.0, 1e-12);
}

TEST(DivideFaceWithLoops, GroupingTable) {
  struct Case {
    const char* what;
    std::vector<std::vector<Vertex>> loops;
    double tol;
    // Expected wire count of each face in output order, outer wire included: {1, 2} means a plain
    // face followed by a face with one hole.
    std::vector<std::size_t> wires_per_face;
  };
  const std::vector<Vertex> outer = square(0, 0, 4), inner = square(1, 1, 2),
                            hole = reversed(square(1.5, 1.5, 1));
  // Its area is ½ · 0.1 · 1e-13 = 5e-15, far below tol² = 1e-12. On this plane |S_u × S_v| is 1,
  // so the weighed area is the plain one.
  const std::vector<Vertex> sliver =
      vertices({{3.5, 0.5, 0}, {3.6, 0.5, 0}, {3.6, 0.5000000000001, 0}});
  // A clockwise quadrilateral whose longest side runs up x = 0.0009995: its
  // test point lies 5e-7 left of x = 0, outside the outer loop's box but
  // within the containment test's reach of the outer loop's vertex (0, 1.5).
  const double x0 = 0.001 - 5e-7;
  const std::vector<Vertex> outer_with_side_vertex =
      vertices({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {0, 1.5, 0}});
  // The long side has length 1, the others about 0.54 and 0.6. Its midpoint is at height 1.5,
  // level with the extra vertex of the outer loop, and the test point 0.001 to its left therefore
  // falls at (−5e-7, 1.5), within the tolerance 1e-6 of that vertex.
  const std::vector<Vertex> hole_by_the_side =
      vertices({{x0, 1, 0}, {x0, 2, 0}, {x0 + 0.5, 1.8, 0}, {x0 + 0.5, 1.2, 0}});
  // Two traces: with both squares clockwise the areas are −1 and −1, so s = −1 and each s·A = 1
  // opens a group. In the cancelling case 1 − 0.996² = 0.007984 is below 0.01, so only the square
  // at (3, 3) is left. The case with three outer loops lists its holes in another order than the
  // outer loops, so a hole must be matched by position and not by its place in the list.
  const Case cases[] = {
      {"a hole inside nested outer loops goes to the smaller one",
       {outer, inner, hole}, 1e-6, {1, 2}},
      {"a sliver loop makes no face", {outer, sliver}, 1e-6, {1}},
      {"loops that all run clockwise are faces of their own",
       {reversed(square(0, 0, 1)), reversed(square(2, 2, 1))}, 1e-6, {1, 1}},
      {"a hole outside every outer loop is dropped",
       {square(0, 0, 1), reversed(square(3, 3, 1))}, 1e-6, {1}},
      // The strip between the two is 0.008 in area, below tol² = 0.01.
      {"a hole cancelling its only outer loop removes both",
       {square(0, 0, 1), reversed(square(0.002, 0.002, 0.996)), square(3, 3, 1)}, 0.1, {1}},
      {"each of several outer loops keeps the hole inside it",
       {square(0, 0, 1), square(2, 0, 1), square(0, 2, 1), reversed(square(2.25, 0.25, 0.5)),
        reversed(square(0.25, 2.25, 0.5)), reversed(square(0.25, 0.25, 0.5))},
       1e-6, {2, 2, 2}},
      {"a hole whose test point lies just off its outer loop's box, on its boundary, is kept",
       {outer_with_side_vertex, hole_by_the_side}, 1e-6, {2}},
  };
  for (const Case& c : cases) {
    // The plate is the same in all cases, even where no loop follows its boundary: the loops are
    // marked, so the pieces are built from them alone.
    const WorkingFace face = plate(ring(outer));
    FaceLoops<BooleanCurve> loops;
    for (const auto& l : c.loops) loops.push_back({ring(l), FaceStatus::And});
    const auto out = divide_face_with_loops(face, loops, {}, c.tol);
    ASSERT_TRUE(out) << c.what;
    std::vector<std::size_t> wires;
    for (const DividedFace& d : *out) wires.push_back(face_of(d).boundaries().size());
    EXPECT_EQ(wires, c.wires_per_face) << c.what;
  }
}

TEST(DivideFaceWithLoops, ALoopTouchingTheBoundaryAtACornerIsBridged) {
  const std::vector<Vertex> s = square(0, 0, 4);
  // A clockwise triangle inside the square, through its corner s[0]: the
  // region between them is pinched there, and the bridge cuts it in two.
  const Vertex a(Point3{2, 1, 0}), b(Point3{1, 2, 0});
  // Runs (0, 0) → (1, 2) → (2, 1), which is clockwise with area −1.5. It starts and ends in the
  // very vertex s[0] of the square, and not merely at the same position.
  const WorkingWire triangle{line(s[0], b), line(b, a), line(a, s[0])};
  const WorkingFace face = plate(ring(s));
  const auto out = divide_face_with_loops(face, {{ring(s), FaceStatus::Or}, {triangle, FaceStatus::Or}},
                                          {}, 1e-6);
  ASSERT_TRUE(out);
  ASSERT_EQ(out->size(), 2u);
  double area = 0.0;
  // Edge ids do not depend on the walking direction, so an edge used forwards by one piece and
  // backwards by the other is found by its id.
  std::unordered_set<topology::EdgeId> first_edges;
  for (const WorkingEdge& e : face_of((*out)[0]).boundaries()[0]) first_edges.insert(e.id());
  std::size_t shared = 0;
  for (const DividedFace& d : *out) {
    const WorkingFace& f = face_of(d);
    ASSERT_EQ(f.boundaries().size(), 1u);
    // Each piece may pass the pinched corner once. Two passes in one wire would mean the pinch is
    // still there.
    std::size_t corner = 0;
    for (const WorkingEdge& e : f.boundaries()[0]) corner += e.front().id() == s[0].id();
    EXPECT_EQ(corner, 1u);
    area += face_area(f);
  }
  for (const WorkingEdge& e : face_of((*out)[1]).boundaries()[0]) shared += first_edges.contains(e.id());
  EXPECT_EQ(shared, 1u);  // the bridge, once in each, opposite ways
  EXPECT_NEAR(area, 16.0 - 1.5, 1e-9);
}

TEST(DivideFaceWithLoops, HolesTouchingEachOtherAwayFromTheOuterLoopAreBridged) {
  // Two clockwise squares inside the plate meet at their common corner
  // (2, 2); the outer loop touches neither. No face may keep two loops
  // through one vertex, and the pieces still cover the plate minus both.
  const std::vector<Vertex> s = square(0, 0, 4);
  const std::vector<Vertex> first = square(1, 1, 1);
  std::vector<Vertex> second = square(2, 2, 1);
  // Makes both squares use one vertex at (2, 2). Without this they would meet in position only,
  // through two separate vertices.
  second[0] = first[2];
  const WorkingFace face = plate(ring(s));
  const auto out = divide_face_with_loops(
      face, {{ring(s), FaceStatus::Or}, {ring(reversed(first)), FaceStatus::Or}, {ring(reversed(second)), FaceStatus::Or}},
      {}, 1e-6);
  ASSERT_TRUE(out);
  double area = 0.0;
  for (const DividedFace& d : *out) {
    const WorkingFace& f = face_of(d);
    area += face_area(f);
    // The number of pieces is left open; what counts is that no two wires of the same face meet in
    // a vertex, checked pair by pair, and that the area is right.
    const auto& wires = f.boundaries();
    for (std::size_t i = 0; i < wires.size(); ++i)
      for (std::size_t j = i + 1; j < wires.size(); ++j)
        EXPECT_FALSE(shared_vertex(wires[i], wires[j])) << i << " " << j;
  }
  EXPECT_NEAR(area, 16.0 - 2.0, 1e-9);
}

TEST(DivideFaceWithLoops, AGroupPassedOnWholeKeepsItsLoopsBesideABridgedOne) {
  // Two outer loops: the first with a hole that touches nothing, passed on as
  // it is; the second pinched at its corner (2, 0) by a clockwise triangle,
  // bridged into two faces. Every face keeps its loops and the areas add up.
  const std::vector<Vertex> left = square(0, 0, 1), right = square(2, 0, 2);
  const Vertex a(Point3{3, 0.5, 0}), b(Point3{2.5, 1, 0});
  // Clockwise (2, 0) → (2.5, 1) → (3, 0.5) with area −0.375, joined to the right square through
  // its vertex right[0].
  const WorkingWire triangle{line(right[0], b), line(b, a), line(a, right[0])};
  const WorkingFace face = plate(ring(square(0, 0, 4)));
  const auto out = divide_face_with_loops(face,
                                          {{ring(left), FaceStatus::Or},
                                           {ring(reversed(square(0.25, 0.25, 0.5))), FaceStatus::Or},
                                           {ring(right), FaceStatus::Or},
                                           {triangle, FaceStatus::Or}},
                                          {}, 1e-6);
  ASSERT_TRUE(out);
  std::vector<std::size_t> wires;
  double area = 0.0;
  for (const DividedFace& d : *out) {
    wires.push_back(face_of(d).boundaries().size());
    area += face_area(face_of(d));
  }
  // Sorted because the test does not fix the order of the faces: the left square keeps 2 wires,
  // and the two halves of the right one have 1 each.
  std::sort(wires.begin(), wires.end());
  EXPECT_EQ(wires, (std::vector<std::size_t>{1, 1, 2}));
  EXPECT_NEAR(area, (1.0 - 0.25) + (4.0 - 0.375), 1e-9);
}

TEST(DivideFaceWithLoops, ACircleAroundAWholeSphereCutsOffACap) {
  // A sphere face without boundary, cut by the circle at polar angle 1 run
  // both ways. Each winding loop encloses the part up to the pole on its
  // left, so the cap and the rest both become faces.
  const geometry::Surface sphere = geometry::SphericalSurface{geometry::Sphere{{0, 0, 0}, 1.0}};
  const double a = 1.0;
  const Vertex p0(sphere.evaluate(a, 0.0)), p1(sphere.evaluate(a, M_PI));
  // The edge is a straight line in (u, v) at constant polar angle a, carried onto the sphere. The
  // vertices passed in must be the points at v0 and v1, or the edge would not end in them.
  const auto arc = [&](const Vertex& from, const Vertex& to, double v0, double v1) {
    return WorkingEdge(from, to, BooleanCurve(geometry::Curve(geometry::ParameterCurve(
                                     geometry::UvCurve(geometry::Line<Point2>{{a, v0}, {a, v1}}), sphere))));
  };
  // Two half turns make up the circle. The second ends at v = 2π, the same point as v = 0, so the
  // wire closes on the sphere although its (u, v) ends lie a whole turn apart.
  const WorkingEdge e1 = arc(p0, p1, 0.0, M_PI), e2 = arc(p1, p0, M_PI, 2 * M_PI);
  const WorkingWire forward{e1, e2};
  // Reverses both the order and each edge, so the ends still meet: p0 → p1 → p0. Both loops use
  // the same two edges.
  const WorkingWire backward{e2.inverse(), e1.inverse()};
  const WorkingFace face =
      WorkingFace::new_unchecked({}, topology::Shared<geometry::Surface>(sphere));
  const auto out = divide_face_with_loops(
      face, {{forward, FaceStatus::And}, {backward, FaceStatus::Or}}, {}, 1e-4);
  ASSERT_TRUE(out);
  ASSERT_EQ(out->size(), 2u);
  // Walking towards growing v has smaller u on its left, so the forward loop bounds the cap 0 ≤ u
  // ≤ 1, and the backward one the rest, 1 ≤ u ≤ π. Both areas come out positive and neither loop
  // is a hole of the other.
  EXPECT_EQ(std::get<MarkedFace>((*out)[0]).side, FaceStatus::And);
  EXPECT_EQ(std::get<MarkedFace>((*out)[1]).side, FaceStatus::Or);
  for (const DividedFace& d : *out) EXPECT_EQ(face_of(d).boundaries().size(), 1u);
}

TEST(DivideFaceWithLoops, ALuneWalkedFromAPoleKeepsTheHoleCutInIt) {
  // A lune of the unit sphere between the meridians v = 0.5 and v = 2,
  // (u, v) = (polar angle, azimuth), and a small square loop inside it run
  // both ways: the lune with its hole and the square's patch. The sphere has
  // no area element at its poles, and the lune's polygon starts at one.
  const geometry::Surface sphere = geometry::SphericalSurface{geometry::Sphere{{0, 0, 0}, 1.0}};
  const auto uv_edge = [&](const Vertex& from, const Vertex& to, Point2 p, Point2 q) {
    return WorkingEdge(from, to,
                       BooleanCurve(geometry::Curve(geometry::ParameterCurve(
                           geometry::UvCurve(geometry::Line<Point2>{p, q}), sphere))));
  };
  // At a pole all azimuths give the same point, so one vertex serves both meridians although their
  // edges end at v = 0.5 and v = 2.
  const Vertex north(sphere.evaluate(0.0, 0.0)), south(sphere.evaluate(M_PI, 0.0));
  const WorkingEdge west = uv_edge(north, south, {0.0, 0.5}, {M_PI, 0.5});
  const WorkingEdge east = uv_edge(south, north, {M_PI, 2.0}, {0.0, 2.0});
  const auto square_loop = [&](double u0, double v0, double size) {
    // This order goes up in v first and then along u, which is clockwise in (u, v): the loop as
    // built is the hole, and its inverse bounds the patch.
    const Point2 c[] = {{u0, v0}, {u0, v0 + size}, {u0 + size, v0 + size}, {u0 + size, v0}};
    std::vector<Vertex> v;
    for (const Point2& p : c) v.emplace_back(sphere.evaluate(p.x, p.y));
    std::vector<WorkingEdge> edges;
    for (std::size_t k = 0; k < 4; ++k)
      edges.push_back(uv_edge(v[k], v[(k + 1) % 4], c[k], c[(k + 1) % 4]));
    return WorkingWire(std::move(edges));
  };
  // The first and third wires start at the north pole, the second at the south pole; it is the
  // same lune. There |S_u × S_v| = sin u is 0, so an area weighed at the polygon's first point
  // would vanish and the lune would be dropped as too small.
  const struct {
    const char* name;
    WorkingWire lune;
    double u0, v0, size;
  } cases[] = {
      {"from the north pole, near it", WorkingWire{west, east}, 0.2, 1.0, 0.1},
      {"from the south pole, mid-way", WorkingWire{east, west}, 1.2, 1.0, 0.3},
      {"from the north pole, near the south", WorkingWire{west, east}, 2.7, 0.8, 0.2},
  };
  for (const auto& c : cases) {
    const WorkingWire hole = square_loop(c.u0, c.v0, c.size);
    const WorkingFace face =
        WorkingFace::new_unchecked({c.lune}, topology::Shared<geometry::Surface>(sphere));
    const auto out = divide_face_with_loops(
        face,
        {{c.lune, FaceStatus::And}, {hole, FaceStatus::And}, {hole.inverse(), FaceStatus::Or}}, {},
        1e-4);
    ASSERT_TRUE(out) << c.name;
    ASSERT_EQ(out->size(), 2u) << c.name;
    EXPECT_EQ(std::get<MarkedFace>((*out)[0]).side, FaceStatus::And) << c.name;
    // Two wires show that the lune was kept and that the hole found it; a lost lune would leave
    // the patch alone.
    EXPECT_EQ(face_of((*out)[0]).boundaries().size(), 2u) << c.name;
    EXPECT_EQ(std::get<MarkedFace>((*out)[1]).side, FaceStatus::Or) << c.name;
    EXPECT_EQ(face_of((*out)[1]).boundaries().size(), 1u) << c.name;
  }
}

TEST(DivideFaceWithLoops, AHoleOneTurnAwayOnACylinderIsMovedBackIntoItsOuterLoop) {
  // The cylinder x² + y² = 1, (u, v) = (height, angle). The outer loop spans
  // the angles −0.3 … 0.3 and starts where the search answers 2π − 0.3; the
  // hole's first point is answered near 0.1, a whole turn away.
  const geometry::Surface cylinder = geometry::RevolutedCurve{
      {geometry::Curve(geometry::Line<Point3>{{1, 0, 0}, {1, 0, 1}}), {{0, 0, 0}, {0, 0, 1}}},
      core::Matrix4::identity(), true};
  const auto at = [](double t, double a) { return Vertex(Point3{std::cos(a), std::sin(a), t}); };
  const auto side = [&](const Vertex& from, const Vertex& to, Point2 p, Point2 q) {
    return WorkingEdge(from, to, BooleanCurve(geometry::Curve(geometry::ParameterCurve(
                                     geometry::UvCurve(geometry::Line<Point2>{p, q}), cylinder))));
  };
  const auto loop = [&](const std::vector<Point2>& uv) {
    std::vector<Vertex> v;
    for (const Point2& p : uv) v.push_back(at(p.x, p.y));
    std::vector<WorkingEdge> edges;
    for (std::size_t k = 0; k < uv.size(); ++k)
      edges.push_back(side(v[k], v[(k + 1) % uv.size()], uv[k], uv[(k + 1) % uv.size()]));
    return WorkingWire(std::move(edges));
  };
  // In (height, angle) the outer loop is counter-clockwise, area 0.36, and the hole clockwise,
  // area −0.02. Unwrapped from its start the outer loop covers about 5.98 to 6.58, the hole 0.05
  // to 0.15; one turn added gives 6.33 to 6.43, which lies inside.
  const WorkingWire outer = loop({{0.2, -0.3}, {0.8, -0.3}, {0.8, 0.3}, {0.2, 0.3}});
  const WorkingWire hole = loop({{0.4, 0.05}, {0.4, 0.15}, {0.6, 0.15}, {0.6, 0.05}});
  const WorkingFace face = WorkingFace::new_unchecked({}, topology::Shared<geometry::Surface>(cylinder));
  const auto out = divide_face_with_loops(face, {{outer, FaceStatus::And}, {hole, FaceStatus::And}},
                                          {}, 1e-4);
  ASSERT_TRUE(out);
  ASSERT_EQ(out->size(), 1u);
  // The second wire is the hole. Left a turn away it would have no outer loop around it and be
  // dropped, leaving one wire.
  EXPECT_EQ(face_of(out->front()).boundaries().size(), 2u);
}

TEST(BridgeTouchingLoops, LoopsThatShareAnEdgeAreNotTouching) {
  const std::vector<Vertex> s = square(0, 0, 4);
  const WorkingWire a = ring(s);
  // Walks the first edge of a backwards and returns over s[2], so the loops share s[0], s[1] and
  // s[2] and an edge as well. The two pieces beside a bridge share its edge in the same way.
  const WorkingWire b{a.at(0).inverse(), line(s[0], s[2]), line(s[2], s[1])};
  EXPECT_FALSE(shared_vertex(a, b));
  // Here the common vertices are s[0] and s[2], and both diagonal edges are new, so the loops meet
  // in vertices only and do count as touching.
  EXPECT_TRUE(shared_vertex(a, WorkingWire{line(s[2], s[0]).inverse(), line(s[2], s[0])}));
}

TEST(SplitAtRepeatedVertices, AFigureEightSplitsIntoItsHalves) {
  const std::vector<Vertex> v = vertices({{0, 0, 0}, {1, 1, 0}, {0, 2, 0}, {-1, 1, 0}, {1, -1, 0}});
  // 0 → 1 → 2 → 3 → 0 → 4 → ... back to 0 through the other lobe.
  const std::vector<WorkingEdge> eight{line(v[0], v[1]), line(v[1], v[2]), line(v[2], v[3]),
                                       line(v[3], v[0]), line(v[0], v[4]), line(v[4], v[0])};
  EXPECT_EQ(split_at_repeated_vertices(eight).size(), 2u);
  // Passes v[1] twice but ends there and not at its start v[0]. Such an open chain gives one
  // piece, where the closed walk above is cut at its repeated vertex into 4 and 2 edges.
  const std::vector<WorkingEdge> open{line(v[0], v[1]), line(v[1], v[2]), line(v[2], v[1])};
  EXPECT_EQ(split_at_repeated_vertices(open).size(), 1u);
}

TEST(DivideOperandFaces, KeepsFaceOrderAndFailsOnOneBadFace) {
  const std::vector<Vertex> s = square(0, 0, 4), c = polygon(2, 2, 1, 8);
  std::vector<WorkingFace> faces;
  std::vector<FaceLoops<BooleanCurve>> lists;
  for (int k = 0; k < 6; ++k) {
    faces.push_back(plate(ring(s)));
    lists.push_back({{ring(s), FaceStatus::Unknown},
                     {ring(reversed(c)), FaceStatus::Or},
                     {ring(c), FaceStatus::And}});
  }
  const auto out = divide_operand_faces(faces, lists, {}, 1e-6);
  ASSERT_TRUE(out);
  ASSERT_EQ(out->faces.size(), 12u);
  // The lookup by identity works because each piece has its own copy of the surface. With a shared
  // handle both pieces of a plate would fall on one key and one side would be lost.
  for (std::size_t k = 0; k < out->faces.size(); ++k)
    EXPECT_EQ(out->side_of_face.at(face_identity(out->faces[k])),
              k % 2 == 0 ? FaceStatus::Or : FaceStatus::And);
  for (std::size_t k = 0; k < out->faces.size(); k += 2)
    EXPECT_NEAR(face_area(out->faces[k]) + face_area(out->faces[k + 1]), 16.0, 1e-12);
  // Only replaced faces have a predecessor, and here each face has marked loops.
  EXPECT_TRUE(out->predecessor_of_face.empty());

  // A loop on a vertex far off the plate's surface has no (u, v): that face fails the operand.
  const std::vector<Vertex> off = vertices({{0, 0, 5}, {1, 0, 5}, {0, 1, 5}});
  // The points lie 5 above the plane, so no exact (u, v) exists and the nearest one is farther off
  // than the merge radius. The five good faces do not rescue the result.
  lists[3] = {{ring(off), FaceStatus::And}};
  EXPECT_FALSE(divide_operand_faces(faces, lists, {}, 1e-6));

  // An empty operand is a success with no faces, to be told apart from the empty optional of a
  // failure.
  EXPECT_TRUE(divide_operand_faces({}, {}, {}, 1e-6)->faces.empty());
}

TEST(DivideOperandFaces, OneThreadAndAllGiveTheSameFaces) {
  const std::vector<Vertex> s = square(0, 0, 4);
  std::vector<WorkingFace> faces;
  std::vector<FaceLoops<BooleanCurve>> lists;
  for (int k = 0; k < 16; ++k) {
    // Centre, radius and corner count all grow with k, so the faces differ in area and a swapped
    // order would show. The largest, at x = 2.5 with radius 1.25, still lies inside the plate.
    const std::vector<Vertex> c = polygon(1 + 0.1 * k, 2, 0.5 + 0.05 * k, 5 + k);
    faces.push_back(plate(ring(s)));
    lists.push_back({{ring(s), FaceStatus::Unknown}, {ring(reversed(c)), FaceStatus::Or}, {ring(c), FaceStatus::And}});
  }
  // Compares wire counts and areas and leaves identities out, since those are addresses and differ
  // between two runs.
  const auto shape = [](const DividedOperand& d) {
    std::vector<std::pair<std::size_t, double>> out;
    for (const WorkingFace& f : d.faces) out.emplace_back(f.boundaries().size(), face_area(f));
    return out;
  };
  std::optional<DividedOperand> one;
  {
    // The limit holds as long as this object lives; the block ends it before the second run, and
    // the result is declared outside so that it survives.
    const tbb::global_control single(tbb::global_control::max_allowed_parallelism, 1);
    one = divide_operand_faces(faces, lists, {}, 1e-6);
  }
  const auto all = divide_operand_faces(faces, lists, {}, 1e-6);
  ASSERT_TRUE(one && all);
  // The areas are compared exactly, without a tolerance: the thread count may not change even the
  // last bit.
  EXPECT_EQ(shape(*one), shape(*all));
}

TEST(DivideOperandFaces, UnequalCountsStopInsteadOfDroppingFaces) {
  const std::vector<Vertex> s = square(0, 0, 4);
  const std::vector<WorkingFace> faces{plate(ring(s)), plate(ring(s))};
  // One empty loop list for two faces. Pairing them up to the shorter length would silently lose
  // the second face.
  const std::vector<FaceLoops<BooleanCurve>> lists{{}};
  EXPECT_THROW(divide_operand_faces(faces, lists, {}, 1e-6), base::KernelPanic);
}

TEST(DivideOperandFaces, ARaisedTokenUnwindsBeforeAnyFace) {
  const std::vector<Vertex> s = square(0, 0, 4);
  const std::vector<WorkingFace> faces{plate(ring(s))};
  const CancelToken token = CancelToken::make();
  token.cancel();
  // The division takes no token as an argument; it finds the one this scope sets, so the scope has
  // to be alive during the call. One list is given for one face, so the counts agree and the
  // exception comes from the token.
  const CancelScope scope(token);
  EXPECT_THROW(divide_operand_faces(faces, {{}}, {}, 1e-6), Cancelled);
}

}  // namespace
}  // namespace vantorel::kernel::solid
