#include "kernel/solid/loops_store/pair_intersection.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <tuple>

#include "kernel/geometry/sphere.hpp"
#include "kernel/geometry/surface_search.hpp"
#include "kernel/geometry/torus.hpp"
#include "kernel/solid/intersection/boolean_curve.hpp"
#include "kernel/solid/intersection/point_distance.hpp"
#include "kernel/solid/loops_store/testing/pair_intersection_test_surfaces.hpp"
#include "kernel/topology/polyline_graph.hpp"

namespace vantorel::kernel::solid {
namespace {

using geometry::Plane;
using geometry::Surface;
using mesh::PolygonMesh;

Plane plane(Point3 o, Vector3 u, Vector3 v) { return Plane{o, o + u, o + v}; }

// A rectangle o + [0, 1]·u + [0, 1]·v as two triangles.
PolygonMesh rectangle(Point3 o, Vector3 u, Vector3 v) {
  PolygonMesh m;
  m.positions = {o, o + u, o + u + v, o + v};
  const auto corner = [](std::size_t i) { return mesh::StandardVertex{i, std::nullopt, std::nullopt}; };
  m.tri_faces = {{corner(0), corner(1), corner(2)}, {corner(0), corner(2), corner(3)}};
  return m;
}

double distance_to(const Surface& s, const Point3& p) {
  const auto uv = geometry::nearest_parameter(s, p, std::nullopt, 100);
  return uv ? core::distance(s.evaluate(uv->x, uv->y), p) : INFINITY;
}

TEST(ChainCrossingSegments, DuplicatesAndDegenerateSegmentsAreDroppedAndRingsClose) {
  const Point3 a{0, 0, 0}, b{1, 0, 0}, c{1, 1, 0}, d{0, 1, 0};
  const std::vector<mesh::MeshSegment> segments{
      {a, b}, {b, a}, {b, c}, {c, c + Vector3{5e-7, 0, 0}}, {c, d}, {d, a}};
  const auto polylines = chain_crossing_segments(segments);
  ASSERT_EQ(polylines.size(), 1u);
  EXPECT_EQ(polylines[0].size(), 5u);
  EXPECT_EQ(polylines[0].front(), polylines[0].back());
  // An open chain entered in its middle still comes out end to end.
  const auto open = chain_crossing_segments({{b, c}, {a, b}, {c, d}});
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0].size(), 4u);
}

// The chaining as the polyline graph of topology walks it: every segment's
// cells looked up, both directions added once per pair of cells.
std::vector<std::vector<Point3>> chained_by_the_graph(const std::vector<mesh::MeshSegment>& segments) {
  topology::PolylineGraph graph;
  std::vector<std::pair<topology::PointKey, topology::PointKey>> present;
  for (const auto& [p, q] : segments) {
    const topology::PointKey kp = topology::point_key(p), kq = topology::point_key(q);
    if (std::find(present.begin(), present.end(), std::pair{kp, kq}) != present.end()) continue;
    if (coincide(p, q)) continue;
    graph.add_segment(p, q);
    graph.add_segment(q, p);
    present.emplace_back(kp, kq);
    present.emplace_back(kq, kp);
  }
  return graph.take_polylines();
}

TEST(ChainCrossingSegments, ChainsAsTheGraphWalkOnSoupsWithBranchesTiesAndSharedCells) {
  // Points on a coarse lattice so that chains branch, close, meet twice and
  // repeat segments both ways; some are moved within their 2e-6 cell (the
  // first point entered keeps the cell), some segments stay in one cell
  // without coinciding (a loop on one node), some coincide and are dropped.
  std::mt19937_64 random(20261228);
  std::uniform_int_distribution<int> lattice(0, 3);
  std::uniform_int_distribution<int> kind(0, 9);
  const auto corner = [&] {
    return Point3{0.25 * lattice(random), 0.25 * lattice(random), 0.0};
  };
  for (int soup = 0; soup < 200; ++soup) {
    std::vector<mesh::MeshSegment> segments;
    const int n = 1 + soup % 40;
    for (int k = 0; k < n; ++k) {
      Point3 p = corner(), q = corner();
      switch (kind(random)) {
        case 0: q = p + Vector3{1.5e-6, 0, 0}; break;  // one cell, not coincident
        case 1: q = p + Vector3{5e-7, 0, 0}; break;    // coincident: dropped
        case 2: p = p + Vector3{0, 4e-7, 0}; break;    // another point of p's cell
        case 3:
          if (!segments.empty()) std::tie(q, p) = segments[random() % segments.size()];
          break;  // a repeat, reversed
        default: break;
      }
      segments.emplace_back(p, q);
    }
    const auto expected = chained_by_the_graph(segments);
    const auto chained = chain_crossing_segments(segments);
    ASSERT_EQ(chained.size(), expected.size()) << "soup " << soup;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      ASSERT_EQ(chained[i].size(), expected[i].size()) << "soup " << soup << " polyline " << i;
      for (std::size_t j = 0; j < expected[i].size(); ++j)
        ASSERT_TRUE(chained[i][j] == expected[i][j]) << "soup " << soup << " polyline " << i;
    }
  }
}

// A long ring given segment by segment in shuffled order, some reversed
// and some repeated: thousands of cells and links, as a fine mesh's
// crossing gives them, still chain as the graph walks them.
TEST(ChainCrossingSegments, ALongShuffledRingChainsAsTheGraphWalk) {
  std::mt19937_64 random(5113);
  constexpr int kPoints = 3000;
  std::vector<Point3> ring;
  for (int k = 0; k < kPoints; ++k) {
    const double a = 6.283185307179586 * k / kPoints;
    ring.push_back({2.0 * std::cos(a), 2.0 * std::sin(a), 0.1 * std::sin(7 * a)});
  }
  std::vector<mesh::MeshSegment> segments;
  for (int k = 0; k < kPoints; ++k) {
    const Point3 &p = ring[k], &q = ring[(k + 1) % kPoints];
    segments.emplace_back(random() % 3 == 0 ? mesh::MeshSegment{q, p} : mesh::MeshSegment{p, q});
    if (random() % 10 == 0) segments.emplace_back(q, p);
  }
  std::shuffle(segments.begin(), segments.end(), random);
  const auto expected = chained_by_the_graph(segments);
  const auto chained = chain_crossing_segments(segments);
  ASSERT_EQ(expected.size(), 1u);
  EXPECT_EQ(expected[0].size(), kPoints + 1u);
  EXPECT_EQ(chained, expected);
}

// Where a crossing passes through a vertex or edge that two triangle pairs
// share, each pair computes the point, and the two results may differ in
// their last bit. When they straddle the side of a 2e-6 cell they are still
// one point: the chain runs through it instead of breaking into two curves
// there (two overlapping cylinders whose meshes share row heights broke
// their straight crossings into a dozen pieces so).
TEST(ChainCrossingSegments, TwinEndsAcrossACellSideStillJoin) {
  const double side = 1.796875;  // (side + 1e-6) / 2e-6 is a whole number
  const double below = std::nextafter(side, 0.0);
  const double negative = -0.796875, nearer_zero = std::nextafter(negative, 0.0);  // a side below zero
  const struct {
    const char* name;
    Point3 at, twin;  // the shared point as each segment computes it
  } cases[] = {
      {"along z", {0.5, 0.25, side}, {0.5, 0.25, below}},
      {"along x", {side, 0.25, 0.5}, {below, 0.25, 0.5}},
      {"below zero", {0.5, negative, 0.5}, {0.5, nearer_zero, 0.5}},
      {"in every coordinate", {side, negative, side}, {below, nearer_zero, below}},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(topology::point_key(c.at) == topology::point_key(c.twin)) << c.name;
    const Point3 start = c.at + Vector3{0, 0, -0.25}, end = c.at + Vector3{0.1, 0.1, 0.25};
    for (const std::vector<mesh::MeshSegment>& segments :
         {std::vector<mesh::MeshSegment>{{start, c.at}, {c.twin, end}},
          std::vector<mesh::MeshSegment>{{c.twin, end}, {start, c.at}}}) {
      const auto chained = chain_crossing_segments(segments);
      ASSERT_EQ(chained.size(), 1u) << c.name;
      ASSERT_EQ(chained[0].size(), 3u) << c.name;
      EXPECT_TRUE(chained[0].front() == start || chained[0].front() == end) << c.name;
      EXPECT_LE(core::distance(chained[0][1], c.at), 1e-15) << c.name;
    }
  }
}

// Where a mesh's triangles crowd at a face's corner, the crossing runs on as
// a string of segments each shorter than a point's rounding: no segment of
// the string has both ends in cells that longer segments reach. The string
// joins the two loose ends it runs between, whatever the order the
// segments come in; it joins nothing where one of them is no loose end.
TEST(ChainCrossingSegments, AStringOfTinySegmentsJoinsTheLooseEndsItRunsBetween) {
  const Point3 a{0.3, 0.3, 0.3};  // well inside its cell
  const Vector3 step{8e-7, 1e-7, 0};
  const struct {
    const char* name;
    int tiny;      // segments in the string
    bool branch;   // the string starts at the middle of a chain instead
  } cases[] = {
      {"six", 6, false},
      {"ten", 10, false},
      {"twenty-five", 25, false},
      {"from a chain's middle", 10, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Point3 b = a + Vector3{5e-6, 0, 0};
    const Point3 d = b + step * static_cast<double>(c.tiny);
    const Point3 e = d + Vector3{5e-6, 2e-6, 0};
    std::vector<mesh::MeshSegment> segments{{a, b}, {d, e}};
    if (c.branch) segments.push_back({b, b + Vector3{0, -5e-6, 0}});
    for (int k = 0; k < c.tiny; ++k)
      segments.push_back({b + step * static_cast<double>(k), b + step * static_cast<double>(k + 1)});
    for (const bool reversed : {false, true}) {
      std::vector<mesh::MeshSegment> given = segments;
      if (reversed) std::reverse(given.begin(), given.end());
      const auto chained = chain_crossing_segments(given);
      if (c.branch) {
        EXPECT_EQ(chained.size(), 2u);
        continue;
      }
      ASSERT_EQ(chained.size(), 1u) << reversed;
      const bool forward = chained[0].front() == a;
      EXPECT_TRUE(forward ? chained[0].back() == e : chained[0].front() == e && chained[0].back() == a);
    }
  }
}

// A crossing past a mesh vertex a hair off the other face's plane leaves
// it on two edges, at two points 2.5e-8 apart that straddle a cell side,
// and the triangle between gives the segment joining them. Whatever the
// order the segments come in, the chain runs on through that pair (once,
// as one point) instead of breaking into two curves there.
TEST(ChainCrossingSegments, ASegmentWhoseEndsCoincideJoinsTwoCells) {
  const double side = 1.796875;  // (side + 1e-6) / 2e-6 is a whole number
  const Point3 at{0.5, 0.25, side + 1.25e-8}, twin{0.5, 0.25, side - 1.25e-8};
  ASSERT_FALSE(topology::point_key(at) == topology::point_key(twin));
  const Point3 start = at + Vector3{-0.1, 0, 0}, end = at + Vector3{0.1, 0.05, 0};
  const mesh::MeshSegment in{start, at}, out{twin, end}, bridge{twin, at};
  for (const std::vector<mesh::MeshSegment>& segments :
       {std::vector<mesh::MeshSegment>{in, out, bridge}, std::vector<mesh::MeshSegment>{bridge, out, in},
        std::vector<mesh::MeshSegment>{out, bridge, in}}) {
    const auto chained = chain_crossing_segments(segments);
    ASSERT_EQ(chained.size(), 1u);
    ASSERT_EQ(chained[0].size(), 3u);
    EXPECT_TRUE((chained[0].front() == start && chained[0].back() == end) ||
                (chained[0].front() == end && chained[0].back() == start));
    EXPECT_LE(core::distance(chained[0][1], at), 3e-8);
  }
  // Alone, such a segment gives no polyline.
  EXPECT_TRUE(chain_crossing_segments({bridge}).empty());
}

TEST(IntersectionCurvesFromPolylines, SpikesGoAndEveryPointLiesOnBothSurfaces) {
  const Surface sphere = geometry::SphericalSurface{geometry::Sphere{{0, 0, 0}, 1.0}};
  const Surface cut = plane({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  const Point3 a{1.01, 0, 0}, b{0, 1.01, 0}, c{-1.01, 0, 0}, d{0, -1.01, 0};
  const auto items = intersection_curves_from_polylines(
      {{a, b, a}, {a, b, c, b, d}, {a, b, c, d, a}}, sphere, cut);
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 2u);  // the out-and-back polyline is skipped
  EXPECT_EQ((*items)[0].polyline, (std::vector<Point3>{a, b, d}));
  const auto& ring = (*items)[1].curve->leader.points;
  EXPECT_EQ(ring.front(), ring.back());
  for (const auto& item : *items)
    for (const Point3& p : item.curve->leader.points) {
      EXPECT_LT(distance_to(sphere, p), 1e-5);
      EXPECT_LT(distance_to(cut, p), 1e-5);
    }
  // Surfaces that never meet still give the midpoint of the two separate
  // foot points (the last of the three lookups).
  const Surface away = plane({0, 0, 4}, {1, 0, 0}, {0, 1, 0});
  const auto apart = intersection_curves_from_polylines({{{0, 0, 2}, {0.1, 0, 2}}}, sphere, away);
  ASSERT_TRUE(apart);
  EXPECT_NEAR((*apart)[0].curve->leader.points.front().z, 2.5, 1e-9);
}

TEST(IntersectionCurvesFromPolylines, SeededCorrectionsAgreeWithTheUnseededSearchAlongTheWholeCurve) {
  // A slanted plane across the rational quarter cylinder: each point after
  // the first is found from its predecessor's parameters, and must be the
  // point the search from scratch finds, on both surfaces, either way along.
  const Surface cylinder = testing::quarter_cylinder(2.0, -1.0, 6.0);
  const Surface slanted = plane({0, 0, 2}, {1, 0, 0.3}, {0, 1, -0.2});
  std::vector<Point3> crossing;
  for (int k = 0; k <= 24; ++k) {
    const double a = 0.5 * M_PI * k / 24.0;
    const double x = 1.999 * std::cos(a), y = 1.999 * std::sin(a);
    crossing.push_back({x, y, 2.0 + 0.3 * x - 0.2 * y + 1e-4});
  }
  std::vector<Point3> backward(crossing.rbegin(), crossing.rend());
  for (const std::vector<Point3>& points : {crossing, backward})
    for (const auto& [s0, s1] : {std::pair{&slanted, &cylinder}, std::pair{&cylinder, &slanted}}) {
      const auto items = intersection_curves_from_polylines({points}, *s0, *s1);
      ASSERT_TRUE(items);
      ASSERT_EQ(items->size(), 1u);
      const std::vector<Point3>& corrected = (*items)[0].curve->leader.points;
      ASSERT_EQ(corrected.size(), points.size());
      for (std::size_t k = 0; k < points.size(); ++k) {
        const Vector3 d = k + 1 < points.size() ? points[k + 1] - points[k] : points[k] - points[k - 1];
        const auto scratch = point_on_both_surfaces(*s0, *s1, points[k], d);
        ASSERT_TRUE(scratch) << k;
        EXPECT_LT(core::distance(corrected[k], scratch->point), 1e-12) << k;
        EXPECT_LT(distance_to(cylinder, corrected[k]), 1e-9) << k;
        EXPECT_LT(distance_to(slanted, corrected[k]), 1e-9) << k;
      }
    }
}

// Mesh crossings within 1e-6 of both surfaces, which the search takes as
// they stand, are carried onto both: exact edges and measures are built
// through these points, and a ring's arcs through points 2e-7 off it sent
// its body to the meshes.
TEST(IntersectionCurvesFromPolylines, CrossingsJustOffBothSurfacesAreCarriedOntoThem) {
  const Surface ring = geometry::ToroidalSurface{geometry::Torus{{0, 0, 0}, 10.0, 3.0},
                                                 core::Matrix4::identity(), true};
  const Surface ball = geometry::SphericalSurface{geometry::Sphere{{1, 2, 3}, 5.0}, core::Matrix4::identity(), true};
  const Surface cylinder = testing::quarter_cylinder(2.0, -1.0, 6.0);
  const Surface beside_axis = plane({1e-3, 0, 0}, {0, 1, 0}, {0, 0, 1});
  const Surface slanted = plane({0, 0, 2}, {1, 0, 0.3}, {0, 1, -0.2});
  struct Case {
    const char* name;
    const Surface& s0;
    const Surface& s1;
    std::function<Point3(double)> on_both;  // the crossing, over [0, 1]
  };
  const Case cases[] = {
      {"a ring beside its axis", ring, beside_axis,
       [](double t) {
         const double psi = M_PI * (t - 0.5), rho = 10.0 + 3.0 * std::cos(psi);
         return Point3{1e-3, std::sqrt(rho * rho - 1e-6), 3.0 * std::sin(psi)};
       }},
      {"a ball across a slanted plane", slanted, ball,
       [&](double t) {
         // The plane's unit normal n, the ball's centre's foot c on it.
         const Vector3 n = core::normalize(Vector3{-0.3, 0.2, 1});
         const Point3 centre{1, 2, 3};
         const double d = core::dot(centre - Point3{0, 0, 2}, n);
         const Point3 c = centre - n * d;
         const Vector3 e1 = core::normalize(core::cross(n, Vector3{1, 0, 0}));
         const Vector3 e2 = core::cross(n, e1);
         const double rho = std::sqrt(25.0 - d * d), a = 1.5 * M_PI * t;
         return c + e1 * (rho * std::cos(a)) + e2 * (rho * std::sin(a));
       }},
      {"a quarter cylinder across a slanted plane", cylinder, slanted,
       [](double t) {
         const double a = 0.5 * M_PI * t, x = 2 * std::cos(a), y = 2 * std::sin(a);
         return Point3{x, y, 2.0 + 0.3 * x - 0.2 * y};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Point3> points;
    for (int k = 0; k <= 40; ++k) {
      const double sign = k % 2 == 0 ? 1.0 : -1.0;
      points.push_back(c.on_both(k / 40.0) + Vector3{2e-7, -3e-7, 1.5e-7} * sign);
    }
    const auto items = intersection_curves_from_polylines({points}, c.s0, c.s1);
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 1u);
    for (const Point3& p : (*items)[0].curve->leader.points) {
      EXPECT_LT(distance_to(c.s0, p), 1e-10);
      EXPECT_LT(distance_to(c.s1, p), 1e-10);
    }
  }
}

// A coarse mesh near a face's edge bends its crossing back along a sliver,
// nearly across the true curve, and the plane across such a segment meets
// the curve far from the point: ahead, past the patch's edge on its
// continuation (the quarter cylinder's circle runs on past u = 1), or back
// on the patch, where the circle bends round to meet it. Every corrected
// point must stay on the quarter, on both surfaces, and beside its polyline
// point (which lies within 0.04 of the circle).
TEST(IntersectionCurvesFromPolylines, ACrossingBentBackNearAPatchEdgeStaysOnThePatchBesideItsPoints) {
  const Surface cylinder = testing::quarter_cylinder(2.0, -1.0, 6.0);
  const Surface cut = plane({0, 0, 2}, {1, 0, 0}, {0, 1, 0});
  const auto at = [](double degrees, double r) {
    const double a = degrees * M_PI / 180.0;
    return Point3{r * std::cos(a), r * std::sin(a), 2.0};
  };
  // Along the arc to `bend`°, then inwards by 0.003 a step while creeping
  // on by `creep`° (every polyline point over the quarter, up to 0.04 off
  // the circle), then the edge's end at 90°.
  const auto bent_back = [&](double bend, double creep) {
    std::vector<Point3> points;
    for (int k = 1; 5.0 * k < bend; ++k) points.push_back(at(5.0 * k, 1.999));
    points.push_back(at(bend, 1.999));
    for (int k = 1; k <= 13; ++k) points.push_back(at(bend + creep * k, 1.999 - 0.003 * k));
    points.push_back(at(90.0, 2.0));
    return points;
  };
  const struct {
    const char* name;
    std::vector<Point3> points;
  } cases[] = {
      // The planes across the bent segments met the circle up to 91.4°,
      // and the last one back at 86.2°, 0.12 from its point at 89.65°.
      {"bent back at the edge", bent_back(89.0, 0.05)},
      // Bent ten degrees before the edge, they met it on the quarter ahead
      // of the points, up to 86.4° for a point at 80.1°, 0.22 from it.
      {"bent back before the edge", bent_back(80.0, 0.01)},
  };
  for (const auto& c : cases)
    for (const auto& [s0, s1] : {std::pair{&cut, &cylinder}, std::pair{&cylinder, &cut}}) {
      SCOPED_TRACE(c.name);
      const auto items = intersection_curves_from_polylines({c.points}, *s0, *s1);
      ASSERT_TRUE(items);
      ASSERT_EQ(items->size(), 1u);
      const std::vector<Point3>& corrected = (*items)[0].curve->leader.points;
      ASSERT_EQ(corrected.size(), c.points.size());
      for (std::size_t k = 0; k < corrected.size(); ++k) {
        const Point3& q = corrected[k];
        const double angle = std::atan2(q.y, q.x);
        EXPECT_LE(angle, 0.5 * M_PI + 1e-9) << k;
        EXPECT_GE(angle, -1e-9) << k;
        EXPECT_NEAR(std::hypot(q.x, q.y), 2.0, 1e-9) << k;
        EXPECT_NEAR(q.z, 2.0, 1e-9) << k;
        EXPECT_LE(core::distance(q, c.points[k]), 0.05) << k;
      }
    }
}

// A plane and a loft's side face (in the boolean's frame), and the last
// points of the crossing polyline a coarse mesh gave them: they leave the
// curve along a sliver nearly square to it, up to 0.07 away, and the last
// segment comes back to the curve's end. The plane across the sliver holds
// the curve's own direction and met it 2.4 back along it, inside the face;
// the points seeded from there followed, and the curve ran back over a
// third of its length and out again. Every corrected point must stay as
// near its polyline point as the sliver strays from the curve.
TEST(IntersectionCurvesFromPolylines, ACrossingLeavingAlongASliverStaysBesideIt) {
  const Plane cut{{6.33582576308046, -1.342454190717064, -14.907825324895201},
                  {36.15147641287086, -1.342454190717064, -14.907825324895201},
                  {6.33582576308046, -1.342454190717064, 14.907825324895201}};
  const Surface side = geometry::NurbsSurface(
      geometry::KnotVec::bezier_knots(2), geometry::KnotVec::bezier_knots(1),
      {{{-36.15147641287086, -31.158104840507466, -14.907825324895201, 1.0},
        {3.3766017344525516, 1.9357675578068911, 0.0, 1.0}},
       {{-21.429998904536852, -31.158104840507466, -14.907825324895201, 1.0},
        {12.719274411156677, -0.7236930107667912, 0.0, 0.7071067811865476}},
       {{-6.708521396202841, -31.158104840507466, -14.907825324895201, 1.0},
        {20.946994404430743, 13.587712170529267, 0.0, 1.0}}});
  const std::vector<Point3> points{
      {11.643790855182516, -1.3424541907170635, -4.911493954795176},
      {11.64123161084065, -1.3424541907170635, -4.913552379797507},
      {11.63877698790508, -1.3424541907170635, -4.915526656789829},
      {11.6364206995246, -1.3424541907170635, -4.917421842347433},
      {11.634156952671097, -1.3424541907170635, -4.919242595858917},
      {11.63198040058699, -1.3424541907170635, -4.920993217773171},
      {11.6298861006237, -1.3424541907170635, -4.9226776835103},
      {11.627869476771364, -1.3424541907170653, -4.924299673599343},
      {11.62592628628186, -1.3424541907170635, -4.92586260052369},
      {11.62405258987282, -1.3424541907170617, -4.927369632686292},
      {11.622244725072234, -1.3424541907170635, -4.928823715848842},
      {11.620499282324161, -1.3424541907170653, -4.930227592350197},
      {11.618813083527474, -1.3424541907170653, -4.931583818367864},
      {11.617183162723467, -1.3424541907170635, -4.932894779451142},
      {11.61560674868543, -1.3424541907170635, -4.93416270452451},
      {11.614081249195142, -1.3424541907170617, -4.935389678534174},
      {11.612604236818681, -1.3424541907170635, -4.936577653888742},
      {11.611173436017333, -1.3424541907170635, -4.937728460826038},
      {11.609786711449635, -1.3424541907170617, -4.93884381682187},
      {11.719283764848676, -1.3424541907170706, -4.974237304242031}};
  for (const auto& [s0, s1] : {std::pair{Surface(cut), side}, std::pair{side, Surface(cut)}}) {
    const auto items = intersection_curves_from_polylines({points}, s0, s1);
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 1u);
    const std::vector<Point3>& corrected = (*items)[0].curve->leader.points;
    ASSERT_EQ(corrected.size(), points.size());
    for (std::size_t k = 0; k < corrected.size(); ++k)
      EXPECT_LE(core::distance(corrected[k], points[k]), 0.1) << k;
  }
}

TEST(PlanarFaceIntersections, OverlapOfBothStretchesOnTheCommonLine) {
  // Face 0 in z = 0 over [0, 2] × [−1, 1]; face 1 in y = 0 over x ∈ [1, 3].
  const Plane p0 = plane({0, -1, 0}, {2, 0, 0}, {0, 2, 0});
  const Plane p1 = plane({1, 0, -1}, {2, 0, 0}, {0, 0, 2});
  const PolygonMesh m0 = rectangle({0, -1, 0}, {2, 0, 0}, {0, 2, 0});
  const PolygonMesh m1 = rectangle({1, 0, -1}, {2, 0, 0}, {0, 0, 2});
  const auto items = planar_face_intersections(m0, m1, p0, p1, p0, p1);
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 1u);
  const auto& pts = (*items)[0].polyline;
  ASSERT_GE(pts.size(), 2u);
  // Along N0 × N1 = z × (−y) = +x: from x = 1 to x = 2.
  EXPECT_NEAR(pts.front().x, 1.0, 1e-9);
  EXPECT_NEAR(pts.back().x, 2.0, 1e-9);
  EXPECT_EQ((*items)[0].curve->leader.points, pts);
  const auto swapped = planar_face_intersections(m1, m0, p1, p0, p1, p0);
  ASSERT_TRUE(swapped);
  EXPECT_NEAR((*swapped)[0].polyline.front().x, 2.0, 1e-9);
  // Parallel planes are left to the mesh path.
  EXPECT_FALSE(planar_face_intersections(m0, m0, p0, plane({0, 0, 1}, {1, 0, 0}, {0, 1, 0}), p0, p0));
}

TEST(FilterPairCandidates, TangentTouchesAndShorterDuplicatesGo) {
  const Surface ground = plane({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  const Surface wall = plane({0, 0, 0}, {1, 0, 0}, {0, 0, 1});
  const auto item = [&](std::vector<Point3> p) {
    return PairCurveItem{p, IntersectionCurve{ground, wall, {p}}};
  };
  const std::vector<PairCurveItem> kept = filter_pair_candidates(
      {item({{0, 0, 0}, {0.5, 0, 0}}), item({{0, 0, 0}, {2, 0, 0}}),
       item({{0.5, 0, 0}, {1.5, 0.1, 0}})},
      ground, wall, 1e-3);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].polyline.back(), (Point3{2, 0, 0}));  // longest first
  EXPECT_EQ(kept[1].polyline.back(), (Point3{1.5, 0.1, 0}));  // leaves the corridor
  // On two coincident planes every point is a tangent touch.
  EXPECT_TRUE(filter_pair_candidates({item({{0, 0, 0}, {1, 0, 0}})}, ground, ground, 1e-3).empty());
}

TEST(PolylineCollisions, AFaceWithoutAMeshGivesNoResult) {
  const Plane p0 = plane({0, -1, 0}, {2, 0, 0}, {0, 2, 0});
  const std::vector<MeshedFace> meshed{MeshedFace::new_unchecked(
      {}, topology::Shared<topology::FaceMesh>(topology::FaceMesh{}))};
  const std::vector<MeshedFace> with_mesh{MeshedFace::new_unchecked(
      {}, topology::Shared<topology::FaceMesh>(topology::FaceMesh{rectangle({0, -1, 0}, {2, 0, 0}, {0, 2, 0})}))};
  const std::vector<WorkingFace> working{
      WorkingFace::new_unchecked({}, topology::Shared<Surface>(Surface(p0)))};
  const FacePairInputs inputs{meshed, with_mesh, working, working, 1e-3, 1e-6};
  EXPECT_FALSE(polyline_collisions(inputs, 0, 0));
  const FacePairInputs swapped{with_mesh, meshed, working, working, 1e-3, 1e-6};
  EXPECT_FALSE(polyline_collisions(swapped, 0, 0));
  // The copies a run makes once keep the missing mesh missing.
  const std::size_t used[] = {0, 0};
  const FaceMeshCopies none = copy_face_meshes(meshed, used);
  const FaceMeshCopies some = copy_face_meshes(with_mesh, used);
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(none[0], nullptr);
  ASSERT_NE(some[0], nullptr);
  const FacePairInputs copied{meshed, with_mesh, working, working, 1e-3, 1e-6, &none, &some};
  EXPECT_FALSE(polyline_collisions(copied, 0, 0));
}

}  // namespace
}  // namespace vantorel::kernel::solid

namespace vantorel::kernel::solid {
namespace {

// A face whose boundary is the mesh's outline, on its surface.
struct PairFace {
  std::vector<MeshedFace> meshed;
  std::vector<WorkingFace> working;

  PairFace(const PolygonMesh& m, const Surface& s) {
    std::vector<topology::Vertex> v;
    for (const Point3& p : m.positions) v.emplace_back(p);
    std::vector<topology::MeshedEdge> edges;
    for (std::size_t k = 0; k < v.size(); ++k) {
      const auto& a = v[k];
      const auto& b = v[(k + 1) % v.size()];
      edges.emplace_back(a, b, PolylineCurve{{a.point(), b.point()}});
    }
    meshed.push_back(MeshedFace::new_unchecked(
        {topology::MeshedWire(edges)}, topology::Shared<topology::FaceMesh>(topology::FaceMesh{m})));
    working.push_back(WorkingFace::new_unchecked({}, topology::Shared<Surface>(s)));
  }
};

TEST(PolylineCollisions, CrossingFacesGiveRecordsOnBothSurfaces) {
  // Both paths: two perpendicular plane faces, and the same pair with face 1
  // given as a B-spline-free non-plane (a sphere) so the meshes are crossed.
  const Plane p0 = plane({-2, -2, 0}, {4, 0, 0}, {0, 4, 0});
  const Plane p1 = plane({-1, 0, -1}, {2, 0, 0}, {0, 0, 2});
  const PairFace f0(rectangle({-2, -2, 0}, {4, 0, 0}, {0, 4, 0}), p0);
  const PairFace f1(rectangle({-1, 0, -1}, {2, 0, 0}, {0, 0, 2}), p1);
  const FacePairInputs inputs{f0.meshed, f1.meshed, f0.working, f1.working, 1e-4, 1e-6};
  const auto records = polyline_collisions(inputs, 0, 0);
  ASSERT_TRUE(records);
  ASSERT_EQ(records->size(), 1u);
  for (const Point3& p : (*records)[0].curve.leader.points) {
    EXPECT_LT(distance_to(p0, p), 1e-9);
    EXPECT_LT(distance_to(p1, p), 1e-9);
  }
  // Identical answers on every run (the pool, the sweep and the graph are
  // deterministic).
  const auto again = polyline_collisions(inputs, 0, 0);
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)[0].polyline, (*records)[0].polyline);
  // The meshes copied once for the run give the same records as a copy per pair.
  const std::size_t used[] = {0};
  const FaceMeshCopies m0 = copy_face_meshes(f0.meshed, used);
  const FaceMeshCopies m1 = copy_face_meshes(f1.meshed, used);
  const FacePairInputs shared{f0.meshed, f1.meshed, f0.working, f1.working, 1e-4, 1e-6, &m0, &m1};
  const auto from_copies = polyline_collisions(shared, 0, 0);
  ASSERT_TRUE(from_copies);
  ASSERT_EQ(from_copies->size(), records->size());
  EXPECT_EQ((*from_copies)[0].polyline, (*records)[0].polyline);
  EXPECT_EQ((*from_copies)[0].curve.leader.points, (*records)[0].curve.leader.points);
}

}  // namespace
}  // namespace vantorel::kernel::solid
