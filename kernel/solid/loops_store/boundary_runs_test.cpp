#include "kernel/solid/loops_store/boundary_runs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

#include "kernel/geometry/bspline_surface.hpp"
#include "kernel/geometry/knot_vec.hpp"
#include "kernel/geometry/plane.hpp"

namespace vantorel::kernel::solid {
namespace {

using topology::MeshedEdge;
using topology::MeshedWire;
using topology::Vertex;

constexpr double kTol = 0.01;

// One closed loop of straight polyline edges through the corners.
MeshedWire wire_of(const std::vector<Point3>& corners) {
  std::vector<Vertex> v;
  for (const Point3& p : corners) v.emplace_back(p);
  MeshedWire w;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const std::size_t j = (i + 1) % v.size();
    w.push_back(MeshedEdge(v[i], v[j], PolylineCurve{{corners[i], corners[j]}}));
  }
  return w;
}

// A meshed face bounded by one such loop.
MeshedFace meshed_loop(const std::vector<Point3>& corners) {
  return MeshedFace::new_unchecked({wire_of(corners)}, topology::Shared<topology::FaceMesh>(std::nullopt));
}

// The unit square with a vertex in the middle of its bottom side.
MeshedFace square() {
  return meshed_loop({{0, 0, 0}, {0.5, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
}

geometry::Surface plane_z(double z) {
  return geometry::Plane{{0, 0, z}, {1, 0, z}, {0, 1, z}};
}
geometry::Surface plane_x(double x) {
  return geometry::Plane{{x, 0, 0}, {x, 1, 0}, {x, 0, 1}};
}

PairCurveItem item(std::vector<Point3> pts, bool with_curve = true) {
  PairCurveItem it{pts, std::nullopt};
  if (with_curve) it.curve = IntersectionCurve{plane_z(0), plane_x(0.5), {pts}};
  return it;
}

TEST(BoundaryRuns, SamplesLeaveUnlessNearAndAlignedAndEndsNeverLeave) {
  const MeshedFace face = square();
  struct Case {
    Point3 a, b;
    int k;
    bool leaves;
  };
  const Case cases[] = {
      {{0.1, 0, 0}, {0.4, 0, 0}, 2, false},       // along the bottom
      {{0.1, 0.5, 0}, {0.4, 0.5, 0}, 2, true},    // far inside
      {{0.5, 0, 0}, {0.5, 0.004, 0}, 2, false},   // shorter than tol
      {{0.5, 0, 0}, {0.5, 0.03, 0}, 1, true},     // near but across the side
      {{0.5, 0, 0}, {0.5, 0.5, 0}, 0, false},     // an end sample on the side
      {{0.5, 0.5, 0}, {0.5, 0, 0}, 4, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sample_leaves_boundary(c.a, c.b, c.k, face, kTol), c.leaves)
        << c.a.x << "," << c.a.y << " k " << c.k;
  EXPECT_FALSE(leaves_face_boundary({{0, 0, 0}, {0.5, 0, 0}, {1, 0, 0}}, face, kTol));
  EXPECT_TRUE(leaves_face_boundary({{0, 0, 0}, {1, 1, 0}}, face, kTol));
  EXPECT_FALSE(leaves_face_boundary({{0.3, 0.3, 0}}, face, kTol));
}

// A polygon of `count` corners on a circle in the plane z = `z`.
std::vector<Point3> circle(double cx, double cy, double r, double z, int count) {
  std::vector<Point3> pts;
  for (int i = 0; i < count; ++i) {
    const double a = 2.0 * std::acos(-1.0) * i / count;
    pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a), z});
  }
  return pts;
}


TEST(BoundaryRuns, TheSegmentGridAnswersAsTheScanOfEverySegment) {
  // A plate-like face: an outer loop, holes touching each other and the
  // outer loop, a loop nested in a hole, and a loop lifted out of the plane
  // so that the grid has depth.
  std::vector<MeshedWire> wires;
  wires.push_back(wire_of({{0, 0, 0}, {5, 0, 0}, {10, 0, 0}, {10, 6, 0}, {0, 6, 0}}));
  wires.push_back(wire_of(circle(2, 2, 1, 0, 24)));
  wires.push_back(wire_of(circle(4, 2, 1, 0, 24)));    // touches the first hole at (3, 2)
  wires.push_back(wire_of(circle(8, 1, 1, 0, 20)));    // touches the bottom side at (8, 0)
  wires.push_back(wire_of(circle(6, 4, 1.5, 0, 30)));
  wires.push_back(wire_of(circle(6, 4, 0.5, 0, 12)));  // nested in the one before
  std::vector<Point3> lifted = circle(2, 4.5, 0.8, 0, 16);
  for (std::size_t i = 0; i < lifted.size(); ++i) lifted[i].z = 0.3 * static_cast<double>(i % 4);
  wires.push_back(wire_of(lifted));
  const MeshedFace face =
      MeshedFace::new_unchecked(wires, topology::Shared<topology::FaceMesh>(std::nullopt));

  // A tolerance near the grid's cell size, so that many samples lie within
  // reach of a cell border.
  const double tol = 0.1;
  // Segments: from and along boundary vertices, across edges at tol and just
  // inside and outside it, and scattered over the face and beyond.
  std::vector<std::pair<Point3, Point3>> segments;
  std::vector<Point3> corners;
  for (const MeshedWire& w : wires)
    for (const MeshedEdge& e : w) corners.push_back(e.front().point());
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const Point3 a = corners[i], b = corners[(i + 1) % corners.size()];
    segments.push_back({a, b});
    for (const double off : {tol * 0.5, tol * (1 - 1e-9), tol, tol * (1 + 1e-9), 2.5 * tol})
      for (const core::Vector3 dir : {core::Vector3{0, 1, 0}, core::Vector3{-0.6, -0.8, 0}})
        segments.push_back({a + dir * off, b + dir * off});
    segments.push_back({a, a + core::Vector3{0.02, 0.03, 0}});
  }
  std::mt19937_64 rng(58);
  std::uniform_real_distribution<double> x(-1, 11), y(-1, 7), z(-0.2, 1.0), step(-0.05, 0.05);
  // Points at just under tol from a random point of a random edge, in a
  // random direction: the samples a grid cut short would miss.
  std::uniform_real_distribution<double> unit(-1, 1), along(0, 1);
  std::uniform_int_distribution<std::size_t> pick(0, corners.size() - 1);
  for (int i = 0; i < 1500; ++i) {
    const std::size_t e = pick(rng);
    const Point3 a = corners[e], b = corners[(e + 1) % corners.size()];
    core::Vector3 dir{unit(rng), unit(rng), unit(rng)};
    dir = dir / core::magnitude(dir);
    const Point3 p = a + (b - a) * along(rng) + dir * (tol * (1 - 1e-6));
    segments.push_back({p, p + core::Vector3{1e-3, 0, 0}});
  }
  for (int i = 0; i < 200; ++i) {
    const Point3 a{x(rng), y(rng), z(rng) * (i % 2)};
    segments.push_back({a, a + core::Vector3{step(rng), step(rng), 0}});
  }
  // Asked all at once (a grid over the whole boundary), in runs of 40 (a
  // grid over the segments near each run) and one by one (only the few
  // segments near each; every fifth segment).
  std::vector<std::uint8_t> scan;
  for (const auto& [a, b] : segments)
    for (int k = 0; k <= 4; ++k) scan.push_back(sample_leaves_by_scan(a, b, k, face, tol) ? 1 : 0);
  std::vector<std::array<Point3, 2>> all;
  for (const auto& [a, b] : segments) all.push_back({a, b});
  EXPECT_EQ(samples_leave_boundary(all, face, tol), scan);
  for (std::size_t first = 0; first < all.size(); first += 40) {
    const std::size_t end = std::min(all.size(), first + 40);
    const std::vector<std::array<Point3, 2>> run(all.begin() + static_cast<std::ptrdiff_t>(first),
                                                 all.begin() + static_cast<std::ptrdiff_t>(end));
    EXPECT_EQ(samples_leave_boundary(run, face, tol),
              std::vector<std::uint8_t>(scan.begin() + static_cast<std::ptrdiff_t>(5 * first),
                                        scan.begin() + static_cast<std::ptrdiff_t>(5 * end)))
        << "segments " << first << " to " << end;
  }
  for (std::size_t i = 0; i < segments.size(); i += 5) {
    const auto& [a, b] = segments[i];
    for (int k = 0; k <= 4; ++k)
      ASSERT_EQ(sample_leaves_boundary(a, b, k, face, tol), scan[5 * i + static_cast<std::size_t>(k)] != 0)
          << a.x << "," << a.y << "," << a.z << " -> " << b.x << "," << b.y << " k " << k;
  }
  const auto leaving = std::count(scan.begin(), scan.end(), 1);
  const auto staying = std::count(scan.begin(), scan.end(), 0);
  // Both answers occur, so the table asks the question it means to.
  EXPECT_GT(leaving, 100);
  EXPECT_GT(staying, 100);
}

TEST(BoundaryRuns, PolylinesAreCutWhereABoundaryRunEndsAtAVertex) {
  const MeshedFace face0 = square();
  const MeshedFace face1 = meshed_loop({{0.5, -1, -1}, {0.5, 2, -1}, {0.5, 2, 1}, {0.5, -1, 1}});
  // Along the bottom side up to its middle vertex (nearly), then inside.
  const std::vector<Point3> pts{{0, 0, 0}, {0.25, 0, 0}, {0.502, 0, 0}, {0.5, 0.25, 0}, {0.5, 0.5, 0}};
  auto pieces = split_at_boundary_runs(item(pts), face0, face1, kTol);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].polyline.size(), 3u);
  EXPECT_EQ(pieces[0].polyline.back(), Point3(0.5, 0, 0));
  EXPECT_EQ(pieces[1].polyline.front(), Point3(0.5, 0, 0));
  EXPECT_EQ(pieces[1].polyline.size(), 3u);
  ASSERT_TRUE(pieces[1].curve);
  EXPECT_EQ(pieces[1].curve->leader.points, pieces[1].polyline);

  // Two points, a short run, a run whose end has no vertex nearby: uncut.
  EXPECT_EQ(split_at_boundary_runs(item({{0, 0, 0}, {0.5, 0.5, 0}}), face0, face1, kTol).size(), 1u);
  const std::vector<Point3> short_run{{0.48, 0, 0}, {0.5, 0, 0}, {0.5, 0.25, 0}, {0.5, 0.5, 0}};
  EXPECT_EQ(split_at_boundary_runs(item(short_run), face0, face1, kTol).size(), 1u);
  const std::vector<Point3> no_vertex{{0.6, 0, 0}, {0.7, 0, 0}, {0.8, 0, 0}, {0.8, 0.3, 0}, {0.8, 0.6, 0}};
  EXPECT_EQ(split_at_boundary_runs(item(no_vertex), face0, face1, kTol).size(), 1u);
}

// The plane z = 0 over the unit square and the bilinear patch
// z = y·(x − b) over it share the bottom side y = 0, which lies in both
// surfaces; they touch at (b, 0, 0), where the patch's ruling x = b leaves
// that side in the plane. A crossing polyline that runs along the side and
// leaves it at a mesh node a little off b (or starts at such a node) is cut
// (or starts) at (b, 0, 0) itself, so that the run is the side and the rest
// starts where the crossing does; where the second face is the plane y = 0,
// which meets z = 0 square along the side, the end stays where it is.
TEST(BoundaryRuns, ACrossingLeavingAnEdgeInBothSurfacesStartsWhereTheyTouch) {
  const MeshedFace plane_face = meshed_loop({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  const struct {
    double b, node;  // where the surfaces touch, and the mesh node the polyline leaves the side at
    bool run;        // the polyline comes along the side from its corner (1, 0, 0)
  } cases[] = {{0.35, 0.3, true}, {0.35, 0.39, true}, {0.62, 0.58, true},
               {0.35, 0.3, false}, {0.62, 0.66, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE("b " + std::to_string(c.b) + " node " + std::to_string(c.node) + (c.run ? " after a run" : ""));
    const geometry::Surface patch = geometry::BsplineSurface<Point3>(
        geometry::KnotVec::bezier_knots(1), geometry::KnotVec::bezier_knots(1),
        {{Point3(0, 0, 0), Point3(0, 1, -c.b)}, {Point3(1, 0, 0), Point3(1, 1, 1 - c.b)}});
    const MeshedFace patch_face = meshed_loop({{0, 0, 0}, {1, 0, 0}, {1, 1, 1 - c.b}, {0, 1, -c.b}});
    std::vector<Point3> pts;
    if (c.run)
      for (double x = 1; x > c.node + 0.05; x -= 0.1) pts.push_back({x, 0, 0});
    pts.push_back({c.node, 0, 0});
    for (const double y : {0.25, 0.5, 0.75, 1.0}) pts.push_back({c.b, y, 0});
    const Point3 touch(c.b, 0, 0);
    {
      PairCurveItem it{pts, IntersectionCurve{plane_z(0), patch, {pts}}};
      const std::vector<PairCurveItem> pieces = split_at_boundary_runs(std::move(it), plane_face, patch_face, kTol);
      ASSERT_EQ(pieces.size(), c.run ? 2u : 1u);
      const PairCurveItem& crossing = pieces.back();
      EXPECT_LT(core::distance(crossing.polyline.front(), touch), 1e-9);
      ASSERT_TRUE(crossing.curve);
      EXPECT_EQ(crossing.curve->leader.points, crossing.polyline);
      if (c.run) {
        EXPECT_LT(core::distance(pieces[0].polyline.back(), touch), 1e-9);
      }
    }
    if (!c.run) {
      const MeshedFace wall = meshed_loop({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}});
      const geometry::Surface wall_plane = geometry::Plane{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
      PairCurveItem it{pts, IntersectionCurve{plane_z(0), wall_plane, {pts}}};
      const std::vector<PairCurveItem> pieces = split_at_boundary_runs(std::move(it), plane_face, wall, kTol);
      ASSERT_EQ(pieces.size(), 1u);
      EXPECT_EQ(pieces[0].polyline.front(), pts.front());
    }
  }
}

// The plane z = 0 over the unit square and the patch z = y·(x − b1)(x − b2)
// share the side y = 0; the patch's rulings x = b1 and x = b2 lie in the
// plane and leave the side where the surfaces touch. A crossing polyline
// comes down the first ruling, joins the side at a mesh node, runs along it
// and leaves it at another node up the second ruling. The meshes join the
// side up to a chord either side of the feet, so the run may hold both
// feet, one of them, or neither: each end of the run is cut at its own
// ruling's foot, and the run between is the side itself.
// The patch z = y·(x − b1)(x − b2) over the unit square, and its face.
struct TwoRulingPatch {
  geometry::Surface surface;
  MeshedFace face;
};
TwoRulingPatch two_ruling_patch(double b1, double b2) {
  const auto f = [&](double x) { return (x - b1) * (x - b2); };
  // f in Bernstein form of degree 2 on [0, 1].
  const double c0 = f(0), c1 = f(0) - 0.5 * (b1 + b2), c2 = f(1);
  return {geometry::BsplineSurface<Point3>(geometry::KnotVec::bezier_knots(2), geometry::KnotVec::bezier_knots(1),
                                           {{Point3(0, 0, 0), Point3(0, 1, c0)},
                                            {Point3(0.5, 0, 0), Point3(0.5, 1, c1)},
                                            {Point3(1, 0, 0), Point3(1, 1, c2)}}),
          meshed_loop({{0, 0, 0}, {1, 0, 0}, {1, 1, c2}, {0, 1, c0}})};
}

TEST(BoundaryRuns, ARunBetweenTwoRulingsIsCutAtEachRulingsFoot) {
  constexpr double b1 = 0.3, b2 = 0.7;
  const TwoRulingPatch two = two_ruling_patch(b1, b2);
  const geometry::Surface& patch = two.surface;
  const MeshedFace& patch_face = two.face;
  const MeshedFace plane_face = meshed_loop({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  const struct {
    double node1, node2;  // where the polyline joins and leaves the side
  } cases[] = {{0.34, 0.74}, {0.26, 0.66}, {0.34, 0.66}, {0.26, 0.74}, {0.33, 0.77}};
  for (const auto& c : cases) {
    SCOPED_TRACE("nodes " + std::to_string(c.node1) + " " + std::to_string(c.node2));
    std::vector<Point3> pts;
    for (const double y : {0.75, 0.5, 0.25}) pts.push_back({b1, y, 0});
    for (double x = c.node1; x < c.node2 - 0.05; x += 0.1) pts.push_back({x, 0, 0});
    pts.push_back({c.node2, 0, 0});
    for (const double y : {0.25, 0.5, 0.75}) pts.push_back({b2, y, 0});
    PairCurveItem it{pts, IntersectionCurve{plane_z(0), patch, {pts}}};
    const std::vector<PairCurveItem> pieces = split_at_boundary_runs(std::move(it), plane_face, patch_face, kTol);
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_LT(core::distance(pieces[0].polyline.back(), Point3(b1, 0, 0)), 1e-9);
    EXPECT_LT(core::distance(pieces[1].polyline.front(), Point3(b1, 0, 0)), 1e-9);
    EXPECT_LT(core::distance(pieces[1].polyline.back(), Point3(b2, 0, 0)), 1e-9);
    EXPECT_LT(core::distance(pieces[2].polyline.front(), Point3(b2, 0, 0)), 1e-9);
    for (const PairCurveItem& piece : pieces) {
      ASSERT_TRUE(piece.curve);
      EXPECT_EQ(piece.curve->leader.points, piece.polyline);
    }
  }
}

// The same patch, its side y = 0 now inside the plane's face (the square
// (−1,−1)–(2,2)): the side is an edge of the patch alone, as a loft's
// section side lying in a block's face is. A crossing runs along it from
// the patch's corner (1, 0, 0) and leaves it at a mesh node up the ruling
// x = b: the run is cut at the ruling's foot, from either side of it.
TEST(BoundaryRuns, ARunAlongOneFacesEdgeIsCutAtTheRulingsFoot) {
  constexpr double b2 = 0.7;
  const TwoRulingPatch two = two_ruling_patch(0.3, b2);
  const MeshedFace plane_face = meshed_loop({{-1, -1, 0}, {2, -1, 0}, {2, 2, 0}, {-1, 2, 0}});
  for (const double node : {0.66, 0.74}) {
    SCOPED_TRACE("node " + std::to_string(node));
    std::vector<Point3> pts;
    for (double x = 1; x > node + 0.05; x -= 0.1) pts.push_back({x, 0, 0});
    pts.push_back({node, 0, 0});
    for (const double y : {0.25, 0.5, 0.75}) pts.push_back({b2, y, 0});
    PairCurveItem it{pts, IntersectionCurve{plane_z(0), two.surface, {pts}}};
    const std::vector<PairCurveItem> pieces = split_at_boundary_runs(std::move(it), plane_face, two.face, kTol);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].polyline.front(), pts.front());
    EXPECT_LT(core::distance(pieces[0].polyline.back(), Point3(b2, 0, 0)), 1e-9);
    EXPECT_LT(core::distance(pieces[1].polyline.front(), Point3(b2, 0, 0)), 1e-9);
    EXPECT_EQ(pieces[1].polyline.back(), pts.back());
  }
}

// A crossing that runs along the side y = 0 of the square in z = 0 and
// leaves it at a mesh node, where the other surface holds the side too but
// never parts from the plane along it: the wall y = 0 meets the plane at a
// right angle everywhere, the slope z = y·tan meets it at another angle,
// the flush plane z = 0 (a ring's end face on a block's face) and the
// cylinder lying on the plane along the side touch it all along. No point
// on the side tells where the crossing leaves it, so the polyline is not
// cut at the node.
TEST(BoundaryRuns, ARunEndingInsideAnEdgeWhereTheSurfacesNeverPartStaysWhole) {
  const MeshedFace plane_face = meshed_loop({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  const geometry::Surface cylinder = geometry::BsplineSurface<Point3>(
      geometry::KnotVec::bezier_knots(1), geometry::KnotVec::bezier_knots(2),
      {{Point3(0, 0, 0), Point3(0, 1, 0), Point3(0, 1, 1)}, {Point3(1, 0, 0), Point3(1, 1, 0), Point3(1, 1, 1)}});
  const struct {
    const char* name;
    geometry::Surface surface;
    MeshedFace face;
  } cases[] = {
      {"wall", geometry::Plane{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}},
       meshed_loop({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}})},
      {"slope", geometry::Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0.5}},
       meshed_loop({{0, 0, 0}, {1, 0, 0}, {1, 1, 0.5}, {0, 1, 0.5}})},
      {"flush", plane_z(0), meshed_loop({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}})},
      {"tangent cylinder", cylinder, meshed_loop({{0, 0, 0}, {1, 0, 0}, {1, 1, 1}, {0, 1, 1}})},
  };
  for (const auto& c : cases) {
    for (const double node : {0.3, 0.62}) {
      SCOPED_TRACE(std::string(c.name) + " node " + std::to_string(node));
      std::vector<Point3> pts;
      for (double x = 1; x > node + 0.05; x -= 0.1) pts.push_back({x, 0, 0});
      pts.push_back({node, 0, 0});
      for (const double y : {0.25, 0.5, 0.75}) pts.push_back({node, y, 0});
      PairCurveItem it{pts, IntersectionCurve{plane_z(0), c.surface, {pts}}};
      const std::vector<PairCurveItem> pieces = split_at_boundary_runs(std::move(it), plane_face, c.face, kTol);
      EXPECT_EQ(pieces.size(), 1u);
      if (!pieces.empty()) {
        EXPECT_EQ(pieces[0].polyline, pts);
      }
    }
  }
}

TEST(BoundaryRuns, ClassificationByWhichBoundariesThePolylineLeaves) {
  const MeshedFace face0 = square();
  const MeshedFace other = meshed_loop({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}});
  const MeshedFace far = meshed_loop({{5, 5, 5}, {6, 5, 5}, {6, 6, 5}});
  const MeshedFace across = meshed_loop({{0, 0.5, 0}, {1, 0.5, 0}, {1, 0.5, 1}, {0, 0.5, 1}});
  const std::vector<Point3> bottom{{0.1, 0, 0}, {0.9, 0, 0}};
  const std::vector<Point3> inside{{0.1, 0.5, 0}, {0.9, 0.5, 0}};
  struct Case {
    const MeshedFace* f0;
    const MeshedFace* f1;
    std::vector<Point3> pts;
    bool kept;
    std::uint8_t along;
    std::uint32_t leaves_first;
  };
  const Case cases[] = {
      {&face0, &far, inside, true, 0, 1},
      {&face0, &across, inside, true, 1, 1},  // along face 1's boundary only
      {&face0, &far, bottom, true, 1, 0},    // along face 0's boundary only
      {&face0, &other, bottom, false, 0, 0}, // along both: an existing edge
  };
  for (const Case& c : cases) {
    // Curves on two crossing planes, so the points are no tangent contacts.
    auto r = classify_boundary_coincidence(item(c.pts), *c.f0, *c.f1, kTol);
    ASSERT_EQ(r.has_value(), c.kept);
    if (!r) continue;
    EXPECT_EQ(r->along_boundary, c.along);
    EXPECT_EQ(r->leaves_first_boundary, c.leaves_first);
  }
  EXPECT_FALSE(classify_boundary_coincidence(item(inside, false), face0, far, kTol));
}

TEST(BoundaryRuns, TangentContactsGiveNoRecord) {
  const MeshedFace face0 = square();
  const MeshedFace far = meshed_loop({{5, 5, 5}, {6, 5, 5}, {6, 6, 5}});
  PairCurveItem touching{{{0.1, 0.5, 0}, {0.9, 0.5, 0}}, std::nullopt};
  touching.curve = IntersectionCurve{plane_z(0), plane_z(0), {touching.polyline}};
  EXPECT_TRUE(records_of_pair_curves({touching}, face0, far, kTol).empty());
  EXPECT_EQ(records_of_pair_curves({item({{0.1, 0.5, 0}, {0.9, 0.5, 0}})}, face0, far, kTol).size(),
            1u);
}

// A wall across the square's bottom side y = 0 that crosses it at x = 0.3
// and 0.7 and bulges off it by `off` between (into the square above 0,
// out of it below). The meshes' crossing with the square's plane runs
// along the side within tol, as if the side lay in the wall. Where the
// wall passes the straight side farther off than 1e-5 of the crossing's
// size, the crossing is a curve of its own beside the side and the pair
// says so; nearer, or along a side meshed as a curve, it is the side as
// before. The record is the same one either way.
TEST(BoundaryRuns, ACrossingBesideAStraightSideWithinTolIsToldApartFromIt) {
  const MeshedFace wall_face = meshed_loop({{0.3, 0, -1}, {0.7, 0, -1}, {0.7, 0, 1}, {0.3, 0, 1}});
  const MeshedFace bent_bottom = MeshedFace::new_unchecked(
      {[] {
        const Vertex a(Point3(0, 0, 0)), b(Point3(1, 0, 0)), c(Point3(1, 1, 0)), d(Point3(0, 1, 0));
        MeshedWire w;
        w.push_back(MeshedEdge(a, b, PolylineCurve{{{0, 0, 0}, {0.5, 0, 0}, {1, 0, 0}}}));
        w.push_back(MeshedEdge(b, c, PolylineCurve{{{1, 0, 0}, {1, 1, 0}}}));
        w.push_back(MeshedEdge(c, d, PolylineCurve{{{1, 1, 0}, {0, 1, 0}}}));
        w.push_back(MeshedEdge(d, a, PolylineCurve{{{0, 1, 0}, {0, 0, 0}}}));
        return w;
      }()},
      topology::Shared<topology::FaceMesh>(std::nullopt));
  const MeshedFace straight_bottom = meshed_loop({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  const struct {
    double off;
    const MeshedFace* face;
    bool beside;
  } cases[] = {
      {0.005, &straight_bottom, true},  {-0.005, &straight_bottom, true}, {4e-5, &straight_bottom, true},
      {4e-6, &straight_bottom, false}, {0.0, &straight_bottom, false},    {0.005, &bent_bottom, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("off " + std::to_string(c.off) + (c.face == &bent_bottom ? " along a side meshed as a curve" : ""));
    // Quadratic across x, its middle control point twice the bulge off.
    const geometry::Surface wall = geometry::BsplineSurface<Point3>(
        geometry::KnotVec::bezier_knots(2), geometry::KnotVec::bezier_knots(1),
        {{Point3(0.3, 0, -1), Point3(0.3, 0, 1)},
         {Point3(0.5, 2 * c.off, -1), Point3(0.5, 2 * c.off, 1)},
         {Point3(0.7, 0, -1), Point3(0.7, 0, 1)}});
    const std::vector<Point3> pts{{0.3, 0, 0}, {0.4, 0, 0}, {0.5, 0, 0}, {0.6, 0, 0}, {0.7, 0, 0}};
    std::vector<std::size_t> beside;
    const std::vector<IntersectionRecord> records = records_of_pair_curves(
        {PairCurveItem{pts, IntersectionCurve{plane_z(0), wall, {pts}}}}, *c.face, wall_face, kTol, &beside);
    EXPECT_EQ(beside, c.beside ? std::vector<std::size_t>{0} : std::vector<std::size_t>{});
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].along_boundary, 1);
    EXPECT_EQ(records[0].leaves_first_boundary, 0u);
  }
}

TEST(BoundaryRuns, ProjectionOntoBothSurfacesAveragesTheFootPoints) {
  const auto r = project_to_both_surfaces(std::nullopt, plane_z(0), plane_z(1), {0.25, 0.5, 3});
  ASSERT_TRUE(r);
  EXPECT_NEAR(r->point.z, 0.5, 1e-12);
  EXPECT_NEAR(r->point.x, 0.25, 1e-12);
  const BothSurfacesPoint known{{1, 2}, {9, 9, 9}, {3, 4}};
  EXPECT_EQ(project_to_both_surfaces(known, plane_z(0), plane_z(1), {0, 0, 0})->point,
            Point3(9, 9, 9));
}

}  // namespace
}  // namespace vantorel::kernel::solid
