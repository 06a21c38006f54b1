#include "kernel/solid/loops/placement.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kernel/geometry/sphere.hpp"
#include "kernel/solid/loops_store/testing/test_edges.hpp"

namespace vantorel::kernel::solid {
namespace {

using testing::line;
using topology::Vertex;
using PEdge = topology::BasicEdge<PolylineCurve>;
using PWire = topology::BasicWire<PolylineCurve>;

geometry::Surface ground() { return geometry::Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}; }

BoundaryWire<PolylineCurve> polyline_loop(const std::vector<std::vector<Point3>>& polylines) {
  PWire wire;
  for (const auto& p : polylines)
    wire.push_back(PEdge(Vertex(p.front()), Vertex(p.back()), PolylineCurve{p}));
  return {wire, FaceStatus::Unknown};
}

TEST(PolylineLookups, EndsMatchStrictlyWithin1e4AndTheStartWins) {
  const auto loop = polyline_loop({{{0, 0, 0}, {1, 0, 0}}, {{1, 0, 0}, {1, 1, 0}}});
  struct Case {
    Point3 q;
    bool found;
    std::size_t position;
    std::uint8_t end;
  };
  const Case cases[] = {{{0.99e-4, 0, 0}, true, 0, 0},
                        {{-1e-4, 0, 0}, false, 0, 0},
                        {{1, 1 - 0.5e-4, 0}, true, 1, 1},
                        {{0.5, 0, 0}, false, 0, 0}};
  for (const Case& c : cases) {
    const auto m = find_polyline_end_at(3, loop, c.q);
    ASSERT_EQ(m.has_value(), c.found) << c.q.x << " " << c.q.y;
    if (!m) continue;
    EXPECT_EQ(m->loop, 3u);
    EXPECT_EQ(m->position, c.position);
    EXPECT_EQ(m->end, c.end);
  }
  const auto closed = polyline_loop({{{0, 0, 0}, {1, 0, 0}, {0, 0.00001, 0}}});
  EXPECT_EQ(find_polyline_end_at(0, closed, {0, 0, 0})->end, 0);
}

TEST(PolylineLookups, ThroughMatchesJudgeTheEndsInParameterUnits) {
  const auto loop = polyline_loop({{{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}},
                                   {{0, 5, 0}, {0.5, 5, 0}, {3, 5, 0}}});
  struct Case {
    Point3 q;
    std::size_t position;
    std::uint8_t place;
    double parameter;
  };
  const Case cases[] = {
      {{1, 0, 0}, 0, 2, 2.0},           // a shared vertex: segment k − 1 at s = 1
      {{5e-7, 0, 0}, 0, 2, 1.0 + 5e-7},  // the zero-length segment is skipped
      {{2.5e-7, 5, 0}, 1, 0, 5e-7},     // 5e-7 of a segment 0.5 long: the start
      {{2, 0, 0}, 0, 1, 3.0},
      {{1e-6, 5, 0}, 1, 2, 2e-6},       // 1e-6 along a segment 0.5 long
      {{-1, 5, 0}, 1, 0, 0.0},          // clamped before the first point
  };
  for (const Case& c : cases) {
    const auto m = find_polyline_through(0, loop, c.q);
    if (c.q.x == -1) {
      EXPECT_FALSE(m);  // off the polyline by more than 1e-6
      continue;
    }
    ASSERT_TRUE(m) << c.q.x;
    EXPECT_EQ(m->position, c.position) << c.q.x;
    EXPECT_EQ(m->place, c.place) << c.q.x;
    EXPECT_NEAR(m->parameter, c.parameter, 1e-15) << c.q.x;
  }
}

TEST(PolylineLookups, TheBoxedLookUpsAnswerAsTheScansOfEveryPolyline) {
  // Polylines that tie (two pass through (1, 0, 0)), touch end to end, run
  // the other way, have a zero-length segment, lie far from the origin (the
  // rounding room), and one not a number, which no box may rule out.
  const double nan = std::nan("");
  const auto loop = polyline_loop({
      {{0, 0, 0}, {0.5, 0, 0}, {1, 0, 0}},
      {{1, 0, 0}, {1, 0.5, 0}, {1, 1, 0}},
      {{2, -1, 0}, {1, 0, 0}, {0, 1, 0}},
      {{3, 3, 3}, {3, 3, 3}, {3, 4, 3}},
      {{1e6, 1e6, 0}, {1e6 + 1, 1e6, 0}},
      {{nan, 0, 0}, {5, 5, 5}},
  });
  std::vector<Point3> queries;
  // Every point of every polyline, and each one shifted to just inside, onto
  // and just beyond the 1e-6 reach of the segment test and the 1e-4 reach of
  // the end test along each axis.
  for (const auto& edge : loop.wire)
    for (const Point3& p : edge.curve().points)
      for (const double d : {0.0, 0.999999e-6, 1e-6, 1.000001e-6, 2e-6, 1e-5, 0.99999999e-4, 1e-4,
                             1.00000001e-4}) {
        for (const double sign : {-1.0, 1.0}) {
          queries.push_back({p.x + sign * d, p.y, p.z});
          queries.push_back({p.x, p.y + sign * d, p.z});
          queries.push_back({p.x, p.y, p.z + sign * d});
        }
      }
  queries.push_back({0.25, 0.0, 0.0});
  queries.push_back({1.0, 0.25, 1e-6});
  queries.push_back({nan, 0.0, 0.0});
  queries.push_back({5.0, 5.0, 5.0});
  PolylineBoxes boxes;
  std::size_t found = 0, ends = 0;
  for (const Point3& q : queries) {
    const auto end_scanned = find_polyline_end_at(0, loop, q);
    const auto end_boxed = find_polyline_end_at(0, loop, q, &boxes);
    ASSERT_EQ(end_scanned.has_value(), end_boxed.has_value()) << q.x << " " << q.y << " " << q.z;
    if (end_scanned) {
      ++ends;
      EXPECT_EQ(end_scanned->position, end_boxed->position);
      EXPECT_EQ(end_scanned->end, end_boxed->end);
    }
    const auto scanned = find_polyline_through(0, loop, q);
    const auto boxed = find_polyline_through(0, loop, q, &boxes);
    ASSERT_EQ(scanned.has_value(), boxed.has_value()) << q.x << " " << q.y << " " << q.z;
    if (!scanned) continue;
    ++found;
    EXPECT_EQ(scanned->position, boxed->position);
    EXPECT_EQ(scanned->place, boxed->place);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(scanned->parameter),
              std::bit_cast<std::uint64_t>(boxed->parameter));
  }
  // The fixture reaches both answers: found and passed over.
  EXPECT_GT(found, 0u);
  EXPECT_LT(found, queries.size());
  EXPECT_GT(ends, 0u);
  EXPECT_LT(ends, queries.size());
}

TEST(PolylineLookups, ALoopBoxRulesOutOnlyWhatEveryPolylineBoxRulesOut) {
  // A loop of polylines near the origin, one far from it (the rounding
  // room), one holding a polyline not a number (never ruled out), and one
  // with no edge; then the first two ten times over, so that runs of loops
  // are passed over at once.
  const double nan = std::nan("");
  const FaceLoops<PolylineCurve> loops{
      polyline_loop({{{0, 0, 0}, {0.5, 0, 0}, {1, 0, 0}},
                     {{1, 0, 0}, {1, 0.5, 0}, {1, 1, 0}},
                     {{1, 1, 0}, {0, 1, 1}, {0, 0, 0}}}),
      polyline_loop({{{1e6, 1e6, 0}, {1e6 + 1, 1e6, 0}}, {{1e6 + 1, 1e6, 0}, {1e6, 1e6, 0}}}),
      polyline_loop({{{3, 3, 3}, {4, 3, 3}}, {{nan, 0, 0}, {3, 3, 3}}}),
      {},
  };
  PolygonStore store;
  store.faces = {loops, {}};
  for (int k = 0; k < 10; ++k) store.faces[1].insert(store.faces[1].end(), loops.begin(), loops.begin() + 2);
  std::vector<Point3> queries;
  for (const auto& loop : loops)
    for (const auto& edge : loop.wire)
      for (const Point3& p : edge.curve().points)
        for (const double d : {0.0, 1e-6, 1.000001e-6, 1e-4, 1.00000001e-4, 0.5, 2.0})
          for (const double sign : {-1.0, 1.0}) {
            queries.push_back({p.x + sign * d, p.y, p.z});
            queries.push_back({p.x, p.y + sign * d, p.z});
            queries.push_back({p.x, p.y, p.z + sign * d});
          }
  PolylineBoxes boxes;
  std::size_t ruled_out = 0, kept = 0;
  std::vector<std::size_t> near;
  for (const Point3& q : queries)
    for (const double reach : {1e-6, 1e-4})
      for (std::size_t face = 0; face < store.faces.size(); ++face) {
        boxes.loops_passing_within(store, face, q, reach, near);
        ASSERT_TRUE(std::is_sorted(near.begin(), near.end()));
        for (std::size_t l = 0; l < store.faces[face].size(); ++l) {
          if (std::binary_search(near.begin(), near.end(), l)) {
            ++kept;
            continue;
          }
          ++ruled_out;
          EXPECT_FALSE(face == 0 && l == 2);  // the loop with a polyline not a number
          for (const auto& edge : store.faces[face][l].wire)
            EXPECT_FALSE(boxes.may_pass_within(edge.curve_handle(), q, reach))
                << face << " " << l << ": " << q.x << " " << q.y << " " << q.z << " reach " << reach;
        }
      }
  EXPECT_GT(ruled_out, 0u);
  EXPECT_GT(kept, 0u);
}

TEST(CurveSurfaceMeeting, ALineThroughAPlaneMeetsItAfterOneStep) {
  const BooleanCurve slanted(geometry::Curve(geometry::Line<Point3>{{0, 0, -1}, {2, 0, 1}}));
  const auto m = find_curve_surface_meeting(slanted, std::nullopt, ground(), std::nullopt,
                                            {0.3, 0.2, 0.4}, 100);
  ASSERT_TRUE(m);
  EXPECT_NEAR(m->point.x, 1.0, 1e-9);
  EXPECT_NEAR(m->point.z, 0.0, 1e-9);
  EXPECT_NEAR(m->parameter, 0.5, 1e-9);
  EXPECT_FALSE(find_curve_surface_meeting(slanted, std::nullopt, ground(), std::nullopt,
                                          {0.3, 0.2, 0.4}, 0));
  const BooleanCurve parallel(geometry::Curve(geometry::Line<Point3>{{0, 0, 1}, {2, 0, 1}}));
  EXPECT_FALSE(find_curve_surface_meeting(parallel, std::nullopt, ground(), std::nullopt,
                                          {0.5, 0, 1}, 100));
  const auto d = curve_surface_signed_distance(slanted, ground(), 0.25, std::nullopt);
  ASSERT_TRUE(d);
  EXPECT_NEAR(d->first, -0.5, 1e-12);
}

// One four-sided face in both stores, by default the square with corners
// (0,0), (2,0), (2,2), (0,2).
struct SquareFace {
  std::vector<Point3> p;
  PolygonStore polygon;
  GeometricStore geometric;
  explicit SquareFace(std::vector<Point3> corners = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}})
      : p(std::move(corners)) {
    std::vector<Vertex> pv, gv;
    for (const Point3& q : p) {
      pv.emplace_back(q);
      gv.emplace_back(q);
    }
    PWire pw;
    WorkingWire gw;
    for (std::size_t k = 0; k < 4; ++k) {
      const std::size_t n = (k + 1) % 4;
      pw.push_back(PEdge(pv[k], pv[n], PolylineCurve{{p[k], p[n]}}));
      gw.push_back(line(gv[k], gv[n]));
    }
    polygon.faces = {{{pw, FaceStatus::Unknown}}};
    geometric.faces = {{{gw, FaceStatus::Unknown}}};
  }
};

TEST(PlaceVertexOnFaceLoops, OutcomesByWhereTheVertexLies) {
  const SquareFace f;
  using O = VertexPlacement::Outcome;
  // A wall x = 1.2 crosses the first edge at (1.2, 0, 0).
  const geometry::Surface wall = geometry::Plane{{1.2, 0, 0}, {1.2, 1, 0}, {1.2, 0, 1}};
  // A plane y = 1 runs beside the first edge and never meets it.
  const geometry::Surface beside = geometry::Plane{{0, 1, 0}, {1, 1, 0}, {0, 1, 1}};
  struct Case {
    Point3 v, w;
    bool nearest;
    const geometry::Surface* surface;
    O outcome;
    Point3 point;
  };
  const Case cases[] = {
      {{2, 0, 0}, {2, 0, 0}, true, &wall, O::AtEnd, {}},
      {{0.5, 0, 0}, {0.5, 0.1, 0}, true, &wall, O::Inside, {0.5, 0, 0}},
      {{1.1, 0, 0}, {1.19, 0, 0}, false, &wall, O::Inside, {1.2, 0, 0}},
      {{1.1, 0, 0}, {1.1, 0, 0}, false, &beside, O::NoExactPoint, {}},
      {{5, 5, 0}, {5, 5, 0}, true, &wall, O::NotOnFace, {}},
  };
  for (const Case& c : cases) {
    const VertexPlacement p = place_vertex_on_face_loops(f.polygon, f.geometric, 0, Vertex(c.v),
                                                         Vertex(c.w), *c.surface, c.nearest);
    EXPECT_EQ(p.outcome, c.outcome) << c.v.x;
    if (c.outcome != O::Inside) continue;
    EXPECT_EQ(p.end, 2);
    EXPECT_NEAR(core::distance(p.point, c.point), 0.0, 1e-9);
    EXPECT_NEAR(p.parameter, c.point.x / 2.0, 1e-9);
    // The edge crosses the wall square on.
    EXPECT_EQ(p.crossing_cosine, c.nearest ? INFINITY : 1.0);
  }
}

// A crossing the meeting search reaches within 1e-6 of the edge and the
// surface is carried onto both: its point is the vertex every edge there
// ends at, and one left 6e-7 along the edge (as a loft's top circle once
// left a block's side) opens the loops of the faces around it by as much.
// The first edge, (0,0,0)–(2,0,0), against a wall square to it, a wall
// slanted across it and a ball, each meeting it at x = 1.2, the vertex
// given 6e-7 short of that (and 3e-7 beside the edge).
TEST(PlaceVertexOnFaceLoops, ACrossingFoundWithinTheToleranceIsCarriedOntoEdgeAndSurface) {
  const SquareFace f;
  const geometry::Surface square = geometry::Plane{{1.2, 0, 0}, {1.2, 1, 0}, {1.2, 0, 1}};
  const geometry::Surface slanted = geometry::Plane{{1.2, 0, 0}, {1.5, 1, 0}, {1.1, 0, 1}};
  const geometry::Surface ball = geometry::SphericalSurface{geometry::Sphere{{2.0, 0.3, 0.0}, 0.8544003745317531}};
  for (const geometry::Surface* wall : {&square, &slanted, &ball})
    for (const Point3 given : {Point3{1.2 - 6e-7, 0, 0}, Point3{1.2 - 6e-7, 3e-7, 0}}) {
      const VertexPlacement p =
          place_vertex_on_face_loops(f.polygon, f.geometric, 0, Vertex(given), Vertex(given), *wall, false);
      ASSERT_EQ(p.outcome, VertexPlacement::Outcome::Inside);
      EXPECT_NEAR(p.point.x, 1.2, 1e-15);
      EXPECT_EQ(p.point.y, 0.0);
      EXPECT_NEAR(p.parameter, 0.6, 1e-15);
    }
}

// The boxes are kept across placements while the loops change under them:
// a loop given other polylines (as many as before) is measured again, so a
// boxed placement answers as the scan of every loop does.
TEST(PlaceVertexOnFaceLoops, BoxedPlacementsFollowTheLoopsAsTheyChange) {
  SquareFace f;
  const SquareFace far({{10, 10, 0}, {11, 10, 0}, {11, 11, 0}, {10, 11, 0}});
  f.polygon.faces[0].push_back(far.polygon.faces[0][0]);
  f.geometric.faces[0].push_back(far.geometric.faces[0][0]);
  const SquareFace moved({{0, 5, 0}, {2, 5, 0}, {2, 7, 0}, {0, 7, 0}});
  const geometry::Surface wall = geometry::Plane{{1.5, 0, 0}, {1.5, 1, 0}, {1.5, 0, 1}};
  PolylineBoxes boxes;
  using O = VertexPlacement::Outcome;
  const SquareFace original, added({{20, 20, 0}, {21, 20, 0}, {21, 21, 0}, {20, 21, 0}});
  // The first loop moves with a word, as the store's edits name theirs;
  // then a loop is added and the first moved back without one, which only
  // the changed count of loops shows.
  enum class Edit { None, MoveFirstLoop, AddLoopUnnamed };
  struct Step {
    Edit edit;
    Point3 v;
    O outcome;
    std::size_t loop;
  } steps[] = {
      {Edit::None, {1.5, 0, 0}, O::Inside, 0},          {Edit::None, {10.5, 10, 0}, O::Inside, 1},
      {Edit::None, {0, 0, 0}, O::AtEnd, 0},             {Edit::MoveFirstLoop, {1.5, 5, 0}, O::Inside, 0},
      {Edit::None, {1.5, 0, 0}, O::NotOnFace, 0},       {Edit::None, {11, 11, 0}, O::AtEnd, 1},
      {Edit::AddLoopUnnamed, {21, 20, 0}, O::AtEnd, 2},  {Edit::None, {1.5, 0, 0}, O::Inside, 0},
  };
  for (const Step& s : steps) {
    if (s.edit == Edit::MoveFirstLoop) {
      f.polygon.faces[0][0] = moved.polygon.faces[0][0];
      f.geometric.faces[0][0] = moved.geometric.faces[0][0];
      f.polygon.loop_changed(0, 0);
      f.geometric.loop_changed(0, 0);
    } else if (s.edit == Edit::AddLoopUnnamed) {
      f.polygon.faces[0].push_back(added.polygon.faces[0][0]);
      f.geometric.faces[0].push_back(added.geometric.faces[0][0]);
      f.polygon.faces[0][0] = original.polygon.faces[0][0];
      f.geometric.faces[0][0] = original.geometric.faces[0][0];
    }
    const VertexPlacement scanned =
        place_vertex_on_face_loops(f.polygon, f.geometric, 0, Vertex(s.v), Vertex(s.v), wall, true);
    const VertexPlacement boxed = place_vertex_on_face_loops(f.polygon, f.geometric, 0, Vertex(s.v),
                                                             Vertex(s.v), wall, true, &boxes);
    EXPECT_EQ(scanned.outcome, s.outcome) << s.v.x << " " << s.v.y;
    EXPECT_EQ(boxed.outcome, scanned.outcome) << s.v.x << " " << s.v.y;
    if (s.outcome == O::NotOnFace) continue;
    EXPECT_EQ(boxed.loop, s.loop);
    EXPECT_EQ(boxed.position, scanned.position);
    EXPECT_EQ(boxed.end, scanned.end);
  }
}

// A face of many loops, whose boxes are joined in runs of consecutive
// loops: every placement is the scan's, before and after two loops far
// apart in the face's order trade places with a word.
TEST(PlaceVertexOnFaceLoops, BoxedPlacementsAmongManyLoopsAreTheScans) {
  SquareFace f;
  const auto square_at = [](double x, double y) {
    return SquareFace({{x, y, 0}, {x + 1, y, 0}, {x + 1, y + 1, 0}, {x, y + 1, 0}});
  };
  for (int k = 1; k < 40; ++k) {
    const SquareFace s = square_at(3.0 * k, k % 2 == 0 ? 0.0 : 5.0);
    f.polygon.faces[0].push_back(s.polygon.faces[0][0]);
    f.geometric.faces[0].push_back(s.geometric.faces[0][0]);
  }
  const geometry::Surface wall = geometry::Plane{{1.5, 0, 0}, {1.5, 1, 0}, {1.5, 0, 1}};
  PolylineBoxes boxes;
  const auto placed_alike = [&](const char* when) -> std::size_t {
    std::size_t found = 0;
    for (int k = 0; k < 42; ++k)
      for (const Point3 v : {Point3{3.0 * k, 0, 0}, Point3{3.0 * k + 0.5, 1, 0}, Point3{3.0 * k + 1, 5.5, 0},
                             Point3{3.0 * k + 0.5, 3, 0}}) {
        SCOPED_TRACE(std::string(when) + " at " + std::to_string(v.x) + " " + std::to_string(v.y));
        const VertexPlacement scanned =
            place_vertex_on_face_loops(f.polygon, f.geometric, 0, Vertex(v), Vertex(v), wall, true);
        const VertexPlacement boxed = place_vertex_on_face_loops(f.polygon, f.geometric, 0, Vertex(v),
                                                                 Vertex(v), wall, true, &boxes);
        EXPECT_EQ(boxed.outcome, scanned.outcome);
        if (scanned.outcome == VertexPlacement::Outcome::NotOnFace) continue;
        ++found;
        EXPECT_EQ(boxed.loop, scanned.loop);
        EXPECT_EQ(boxed.position, scanned.position);
        EXPECT_EQ(boxed.end, scanned.end);
      }
    return found;
  };
  EXPECT_GT(placed_alike("as made"), 50u);
  std::swap(f.polygon.faces[0][5], f.polygon.faces[0][33]);
  std::swap(f.geometric.faces[0][5], f.geometric.faces[0][33]);
  for (const std::size_t l : {5, 33}) {
    f.polygon.loop_changed(0, l);
    f.geometric.loop_changed(0, l);
  }
  EXPECT_GT(placed_alike("after the swap"), 50u);
}

TEST(PlaceVertexOnFaceLoops, ACurveEndAtASpherePoleOnAnEdgeIsPlacedThere) {
  // The face x = 0 with its edge along the z axis through the unit sphere's
  // pole, where the sphere's nearest search cannot iterate.
  const SquareFace f({{0, 0, 0}, {0, 0, 2}, {0, 2, 2}, {0, 2, 0}});
  const geometry::Surface sphere = geometry::SphericalSurface{geometry::Sphere{{0, 0, 0}, 1.0}};
  for (const Point3 end : {Point3{0, 0, 1}, Point3{0, 1e-7, 1}}) {
    const VertexPlacement placed =
        place_vertex_on_face_loops(f.polygon, f.geometric, 0, Vertex(end), Vertex(end), sphere, false);
    ASSERT_EQ(placed.outcome, VertexPlacement::Outcome::Inside) << end.y;
    EXPECT_NEAR(core::distance(placed.point, Point3{0, 0, 1}), 0.0, 1e-6);
    EXPECT_NEAR(placed.parameter, 0.5, 1e-6);
  }
}

TEST(FindCornerForEdge, TheSectorHoldingTheNewEdgeIsChosen) {
  // Two corners at V = origin: first out +x / in from +y, second out −x / in from −y.
  const Vertex v(Point3{0, 0, 0}), px(Point3{1, 0, 0}), py(Point3{0, 1, 0}), mx(Point3{-1, 0, 0}),
      my(Point3{0, -1, 0}), far(Point3{1, 1, 0});
  const FaceLoops<BooleanCurve> loops{
      {WorkingWire{line(v, px), line(px, py), line(py, v)}, FaceStatus::Unknown},
      {WorkingWire{line(v, mx), line(mx, my), line(my, v)}, FaceStatus::Unknown}};
  const std::vector<LoopLocation> starts = edges_starting_at(loops, v);
  const auto corner = find_corner_for_edge(loops, starts, ground(), line(v, far), v, 0);
  ASSERT_TRUE(corner);
  EXPECT_EQ(*corner, (LoopLocation{0, 0}));
  // Into the third quadrant: the second loop's corner.
  const auto second =
      find_corner_for_edge(loops, starts, ground(), line(v, Vertex(Point3{-1, -1, 0})), v, 0);
  EXPECT_EQ(second, std::optional<LoopLocation>(LoopLocation{1, 0}));
  // Along the first corner's incoming edge (α = β): that corner is not it.
  const auto along = find_corner_for_edge(loops, starts, ground(), line(v, py), v, 0);
  EXPECT_NE(along, std::optional<LoopLocation>(LoopLocation{0, 0}));
  // A single corner needs no choice.
  const FaceLoops<BooleanCurve> one{loops[0]};
  EXPECT_FALSE(find_corner_for_edge(one, edges_starting_at(one, v), ground(), line(v, far), v, 0));
}

TEST(EdgeEndDirection, PointsFromTheVertexIntoTheEdge) {
  const WorkingEdge e = line(Vertex(Point3{0, 0, 0}), Vertex(Point3{1, 0, 0}));
  EXPECT_GT(edge_end_direction(e.curve_handle(), true, 0)->x, 0.0);
  EXPECT_LT(edge_end_direction(e.curve_handle(), true, 1)->x, 0.0);
  EXPECT_LT(edge_end_direction(e.curve_handle(), false, 0)->x, 0.0);
  const WorkingEdge dot = line(Vertex(Point3{0, 0, 0}), Vertex(Point3{0, 0, 0}));
  EXPECT_FALSE(edge_end_direction(dot.curve_handle(), true, 0));
}

}  // namespace
}  // namespace vantorel::kernel::solid
