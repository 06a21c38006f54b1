#include "kernel/solid/divide/loop_polygons.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "kernel/solid/intersection/boolean_curve.hpp"
#include "kernel/solid/loops_store/testing/test_edges.hpp"

namespace vantorel::kernel::solid {
namespace {

using testing::line;
using topology::Vertex;

// The cylinder x² + y² = 1, (u, v) = (height, angle); the angle is periodic.
geometry::Surface cylinder() {
  return geometry::RevolutedCurve{
      {geometry::Curve(geometry::Line<Point3>{{1, 0, 0}, {1, 0, 1}}), {{0, 0, 0}, {0, 0, 1}}},
      core::Matrix4::identity(), true};
}

Point3 on_cylinder(double t, double a) { return {std::cos(a), std::sin(a), t}; }

// The arc of the cylinder at height t from angle a0 to a1.
WorkingEdge arc(const Vertex& from, const Vertex& to, double t, double a0, double a1) {
  return WorkingEdge(from, to,
                     BooleanCurve(geometry::Curve(geometry::ParameterCurve(
                         geometry::UvCurve(geometry::Line<Point2>{{t, a0}, {t, a1}}), cylinder()))));
}

TEST(WireVertices, ClosedOpenAndBrokenWires) {
  const std::vector<Vertex> v{Vertex(Point3{0, 0, 0}), Vertex(Point3{1, 0, 0}), Vertex(Point3{1, 1, 0}),
                              Vertex(Point3{0, 1, 0})};
  EXPECT_EQ(wire_vertices(WorkingWire{line(v[0], v[1]), line(v[1], v[2]), line(v[2], v[3]),
                                      line(v[3], v[0])})
                .size(),
            4u);
  EXPECT_EQ(wire_vertices(WorkingWire{line(v[0], v[1]), line(v[1], v[2]), line(v[2], v[3])}).size(), 4u);
  EXPECT_EQ(wire_vertices(WorkingWire{line(v[0], v[1]), line(v[2], v[3])}).size(), 4u);
}

TEST(WireFramePoints, EachCornerOnceAndReversedEdgesReversed) {
  const std::vector<Vertex> v{Vertex(Point3{0, 0, 0}), Vertex(Point3{2, 0, 0}), Vertex(Point3{0, 3, 0})};
  const WorkingWire w{line(v[0], v[1]), line(v[2], v[1]).inverse(), line(v[2], v[0])};
  const std::vector<Point2> p = wire_frame_points(w, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1e-6);
  EXPECT_EQ(p, (std::vector<Point2>{{0, 0}, {2, 0}, {0, 3}}));
}

TEST(WireUvPolygons, AWireOfTwoPointsFailsTheWholeCollection) {
  const geometry::Surface ground = geometry::Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const std::vector<Vertex> v{Vertex(Point3{0, 0, 0}), Vertex(Point3{1, 0, 0}), Vertex(Point3{0, 1, 0})};
  const WorkingWire triangle{line(v[0], v[1]), line(v[1], v[2]), line(v[2], v[0])};
  const auto ok = wire_uv_polygons({triangle}, ground, 1e-6);
  ASSERT_TRUE(ok);
  EXPECT_EQ((*ok)[0].size(), 4u);  // closed: the first point again at the end
  EXPECT_FALSE(wire_uv_polygons({triangle, WorkingWire{line(v[0], v[1])}}, ground, 1e-6));
}

TEST(LoopUvPolygon, ALoopAcrossTheSeamIsUnwrappedIntoOnePiece) {
  const double t0 = 0.2, t1 = 0.8, a = 0.3;
  const Vertex p0(on_cylinder(t0, -a)), p1(on_cylinder(t1, -a)), p2(on_cylinder(t1, a)),
      p3(on_cylinder(t0, a));
  const WorkingWire loop{line(p0, p1), arc(p1, p2, t1, -a, a), line(p2, p3), arc(p3, p0, t0, a, -a)};
  PolylineCache cache;
  const topology::Shared<geometry::Surface> surface(cylinder());
  const auto polygon = loop_uv_polygon(surface, loop, cache, 1e-4);
  ASSERT_TRUE(polygon);
  for (std::size_t k = 1; k < polygon->size(); ++k)
    EXPECT_LT(std::abs((*polygon)[k].y - (*polygon)[k - 1].y), 0.5) << k;
  EXPECT_NEAR(polygon->back().y, polygon->front().y, 1e-9);
  EXPECT_NEAR(std::abs(signed_area(*polygon)), (t1 - t0) * 2 * a, 1e-6);
  EXPECT_EQ(cache.size(), 4u);  // each curve divided once

  // Once around the cylinder: the loop winds, and its angles span a full turn.
  const Vertex q0(on_cylinder(0.5, 0)), q1(on_cylinder(0.5, M_PI));
  const WorkingWire around{arc(q0, q1, 0.5, 0, M_PI), arc(q1, q0, 0.5, M_PI, 2 * M_PI)};
  const auto wound = loop_uv_polygon(surface, around, cache, 1e-4);
  ASSERT_TRUE(wound);
  EXPECT_NEAR(std::abs(wound->back().y - wound->front().y), 2 * M_PI, 1e-6);
}

// A closed rational spline vase: circles about the z axis, u once around
// from the seam at +x (quarter turns at 0.25, 0.5, 0.75), v up from z = 0
// to 1 with the radius bulging from 1 to 1.25 and back, so every edge
// along v is curved as well. Its kind has no periodic parameter, so the
// seam has two (u, v).
geometry::Surface spline_vase() {
  const double w = std::sqrt(0.5);
  const std::vector<core::Vector4> circle{{1, 0, 0, 1},   {w, w, 0, w},   {0, 1, 0, 1},
                                          {-w, w, 0, w},  {-1, 0, 0, 1},  {-w, -w, 0, w},
                                          {0, -1, 0, 1},  {w, -w, 0, w},  {1, 0, 0, 1}};
  std::vector<std::vector<core::Vector4>> rows;
  for (const core::Vector4& c : circle)
    rows.push_back({{c.x, c.y, 0, c.w}, {1.5 * c.x, 1.5 * c.y, 0.5 * c.w, c.w}, {c.x, c.y, c.w, c.w}});
  return geometry::NurbsSurface(
      geometry::KnotVec::from_vec({0, 0, 0, 0.25, 0.25, 0.5, 0.5, 0.75, 0.75, 1, 1, 1}),
      geometry::KnotVec::bezier_knots(2), rows);
}

TEST(LoopUvPolygon, RememberedAnswersGiveTheSamePolygonsAndKeepEachSideOfTheSeam) {
  const geometry::Surface surface = spline_vase();
  const topology::Shared<geometry::Surface> handle(surface);
  const auto at = [&](double u, double v) { return Vertex(surface.evaluate(u, v)); };
  const auto along = [&](const Vertex& from, const Vertex& to, Point2 a, Point2 b) {
    return WorkingEdge(from, to, BooleanCurve(geometry::Curve(geometry::ParameterCurve(
                                     geometry::UvCurve(geometry::Line<Point2>{a, b}), surface))));
  };
  // Two panels beside the seam, (u, v) in [0, 0.25] × [0, 1] and
  // [0.75, 1] × [0, 1]; both walk the seam, opposite ways, and the second
  // enters it from u = 1 where the first left its answers at u = 0.
  const Vertex s0 = at(0, 0), s1 = at(0, 1), a0 = at(0.25, 0), a1 = at(0.25, 1), b0 = at(0.75, 0),
               b1 = at(0.75, 1);
  const WorkingEdge seam = along(s1, s0, {0, 1}, {0, 0});
  const WorkingEdge side = along(a0, a1, {0.25, 0}, {0.25, 1});
  const WorkingWire first{along(s0, a0, {0, 0}, {0.25, 0}), side, along(a1, s1, {0.25, 1}, {0, 1}), seam};
  const WorkingWire second{along(b0, s0, {0.75, 0}, {1, 0}), seam.inverse(),
                           along(s1, b1, {1, 1}, {0.75, 1}), along(b1, b0, {0.75, 1}, {0.75, 0})};
  // A third panel sharing the first one's right side, which it takes over.
  const Vertex c0 = at(0.5, 0), c1 = at(0.5, 1);
  const WorkingWire third{along(a0, c0, {0.25, 0}, {0.5, 0}), along(c0, c1, {0.5, 0}, {0.5, 1}),
                          along(c1, a1, {0.5, 1}, {0.25, 1}), side.inverse()};
  PolylineCache cache;
  UvStartCache starts;
  ASSERT_GT(curve_division_points(seam.curve(), 1e-4).size(), 2u);  // the shared edges are curved
  for (const WorkingWire* loop : {&first, &second, &third}) {
    const auto remembered = loop_uv_polygon(handle, *loop, cache, 1e-4, &starts);
    const auto own = loop_uv_polygon(handle, *loop, cache, 1e-4);
    ASSERT_TRUE(remembered);
    ASSERT_TRUE(own);
    ASSERT_EQ(remembered->size(), own->size());
    for (std::size_t k = 0; k < own->size(); ++k)
      EXPECT_LT(core::distance((*remembered)[k], (*own)[k]), 1e-12) << k;
    EXPECT_NEAR(signed_area(*remembered), 0.25, 1e-9);
  }
  EXPECT_EQ(starts.size(), 10u);  // every edge once, the shared ones too
}

// A quarter of a cone as a rational spline: the quarter circle about the z
// axis from +x to +y, radius 2 at z = 0 narrowing to 1 at z = 1.
geometry::Surface spline_cone_quarter() {
  const double w = std::sqrt(0.5);
  const std::vector<core::Vector4> arc{{1, 0, 0, 1}, {w, w, 0, w}, {0, 1, 0, 1}};
  std::vector<std::vector<core::Vector4>> rows;
  for (const core::Vector4& c : arc) rows.push_back({{2 * c.x, 2 * c.y, 0, c.w}, {c.x, c.y, c.w, c.w}});
  return geometry::NurbsSurface(geometry::KnotVec::bezier_knots(2), geometry::KnotVec::bezier_knots(1), rows);
}

// The same quarter cylinder of radius 1 as spline_vase's first quarter, on
// its own: its u runs over [0, 1] for the quarter turn.
geometry::Surface spline_cylinder_quarter() {
  const double w = std::sqrt(0.5);
  const std::vector<core::Vector4> arc{{1, 0, 0, 1}, {w, w, 0, w}, {0, 1, 0, 1}};
  std::vector<std::vector<core::Vector4>> rows;
  for (const core::Vector4& c : arc) rows.push_back({{c.x, c.y, 0, c.w}, {c.x, c.y, c.w, c.w}});
  return geometry::NurbsSurface(geometry::KnotVec::bezier_knots(2), geometry::KnotVec::bezier_knots(1), rows);
}

// The loop around the (u, v) rectangle [u0, u1] × [v0, v1] of a surface,
// each side an intersection edge of that surface with `other` whose points
// (in the cache) are the surface's at eight steps along the side; `given`
// receives each side's (u, v) at those points, the ends left out as a
// division leaves them, moved by `shift`.
WorkingWire intersection_rectangle(const geometry::Surface& surface, const geometry::Surface& other,
                                   double u0, double u1, double v0, double v1, PolylineCache& cache,
                                   DivisionParameterMap& given, Point2 shift) {
  const std::vector<Point2> corners{{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
  std::vector<Vertex> v;
  for (const Point2& c : corners) v.emplace_back(surface.evaluate(c.x, c.y));
  WorkingWire loop;
  for (std::size_t side = 0; side < 4; ++side) {
    const Point2 a = corners[side], b = corners[(side + 1) % 4];
    std::vector<Point3> points;
    DivisionParameters parameters;
    for (int k = 0; k <= 8; ++k) {
      const Point2 uv{a.x + (b.x - a.x) * k / 8.0, a.y + (b.y - a.y) * k / 8.0};
      points.push_back(k == 0 ? v[side].point() : k == 8 ? v[(side + 1) % 4].point() : surface.evaluate(uv.x, uv.y));
      const bool end = k == 0 || k == 8;
      parameters.on_surface0.push_back(end ? std::nullopt : std::optional<Point2>({uv.x + shift.x, uv.y + shift.y}));
      parameters.on_surface1.push_back(std::nullopt);
    }
    WorkingEdge edge(v[side], v[(side + 1) % 4],
                     BooleanCurve(IntersectionCurve{surface, other, geometry::Polyline<Point3>{points}}));
    cache[edge.id()] = points;
    given[edge.id()] = std::move(parameters);
    loop.push_back(std::move(edge));
  }
  return loop;
}

// The (u, v) an intersection edge's division solved for on the face's own
// spline surface stand in for the searches wherever the surface there
// passes within 1e-6 of the point: such a (u, v) is taken as it is (shown by
// moving it 1e-9 off, which the search would never answer), one moved 1e-3
// off is refused and the point searched, and the answers agree with the
// searches' within their tolerance. A plane keeps its closed form, a
// periodic surface its hint-led search, and a list for another spline
// surface is not this face's.
TEST(LoopUvPolygon, TheDivisionsOwnParametersStandInForTheSearchOnTheSameSplineSurface) {
  const geometry::Surface other = geometry::Plane{{0, 0, 5}, {1, 0, 5}, {0, 1, 5}};
  struct Case {
    const char* name;
    geometry::Surface surface;
    double u0, u1, v0, v1;
    bool takes;
  };
  const Case cases[] = {
      {"spline cylinder", spline_cylinder_quarter(), 0.2, 0.7, 0.1, 0.9, true},
      {"spline cone", spline_cone_quarter(), 0.1, 0.8, 0.2, 0.7, true},
      {"plane", geometry::Plane{{0, 0, 0}, {2, 0, 0}, {0, 3, 0}}, 0.1, 0.6, 0.2, 0.9, false},
      {"periodic cylinder", cylinder(), 0.2, 0.8, 0.5, 1.5, false},
  };
  for (const Case& c : cases) {
    const topology::Shared<geometry::Surface> handle(c.surface);
    for (const double off : {0.0, 1e-9, 1e-3}) {
      PolylineCache cache;
      DivisionParameterMap given;
      const WorkingWire loop =
          intersection_rectangle(c.surface, other, c.u0, c.u1, c.v0, c.v1, cache, given, {off, 0.0});
      UvStartCache searched_starts, given_starts;
      const auto searched = loop_uv_polygon(handle, loop, cache, 1e-4, &searched_starts);
      const auto taken = loop_uv_polygon(handle, loop, cache, 1e-4, &given_starts, &given);
      ASSERT_TRUE(searched) << c.name;
      ASSERT_TRUE(taken) << c.name;
      ASSERT_EQ(taken->size(), 33u) << c.name;  // the start, then eight points per side
      EXPECT_NEAR(std::abs(signed_area(*taken)), (c.u1 - c.u0) * (c.v1 - c.v0), 1e-9) << c.name;
      // Polygon point k ≥ 1 is side (k − 1) / 8's point (k − 1) % 8 + 1.
      for (std::size_t k = 0; k < taken->size(); ++k) {
        const std::optional<Point2> g =
            k == 0 ? std::nullopt : given.at(loop.at((k - 1) / 8).id()).on_surface0[(k - 1) % 8 + 1];
        if (c.takes && off < 1e-3) {
          if (g) {
            EXPECT_EQ((*taken)[k], *g) << c.name << " " << off << " " << k;
          }
          EXPECT_LT(core::distance((*taken)[k], (*searched)[k]), 1e-8) << c.name << " " << k;
        } else {
          EXPECT_EQ((*taken)[k], (*searched)[k]) << c.name << " " << off << " " << k;
        }
      }
    }
  }
  // The curve's surface must be the face's: the same cylinder with every
  // weight doubled has the same points at the same (u, v), yet a list made
  // for the first is not taken on the second.
  const geometry::Surface first = spline_cylinder_quarter();
  const double w = std::sqrt(0.5);
  std::vector<std::vector<core::Vector4>> rows;
  for (const core::Vector4& c : std::vector<core::Vector4>{{1, 0, 0, 1}, {w, w, 0, w}, {0, 1, 0, 1}})
    rows.push_back({{2 * c.x, 2 * c.y, 0, 2 * c.w}, {2 * c.x, 2 * c.y, 2 * c.w, 2 * c.w}});
  const geometry::Surface reweighed =
      geometry::NurbsSurface(geometry::KnotVec::bezier_knots(2), geometry::KnotVec::bezier_knots(1), rows);
  EXPECT_LT(core::distance(reweighed.evaluate(0.3, 0.4), first.evaluate(0.3, 0.4)), 1e-15);
  PolylineCache cache;
  DivisionParameterMap given;
  const WorkingWire loop = intersection_rectangle(first, other, 0.2, 0.7, 0.1, 0.9, cache, given, {1e-9, 0});
  const topology::Shared<geometry::Surface> handle(reweighed);
  UvStartCache a, b;
  const auto refused = loop_uv_polygon(handle, loop, cache, 1e-4, &a, &given);
  ASSERT_TRUE(refused);
  EXPECT_EQ(*refused, *loop_uv_polygon(handle, loop, cache, 1e-4, &b));
  EXPECT_NE((*refused)[1], *given.at(loop.at(0).id()).on_surface0[1]);
}

// A face divided by many loops walks them all on one copy of its surface;
// that copy answers as the handle does, bit for bit, with the remembered
// starts and the division's own (u, v) carried along. The (u, v) are moved
// 1e-9 off, so a form that lost them would search and answer otherwise.
TEST(LoopUvPolygon, TheCallersCopyOfTheSurfaceAnswersAsItsHandle) {
  const geometry::Surface other = geometry::Plane{{0, 0, 5}, {1, 0, 5}, {0, 1, 5}};
  const geometry::Surface surfaces[] = {spline_cylinder_quarter(), spline_cone_quarter(),
                                        geometry::Plane{{0, 0, 0}, {2, 0, 0}, {0, 3, 0}}, cylinder()};
  for (const geometry::Surface& surface : surfaces) {
    PolylineCache cache;
    DivisionParameterMap given;
    const WorkingWire loops[] = {
        intersection_rectangle(surface, other, 0.2, 0.4, 0.2, 0.8, cache, given, {1e-9, 0}),
        intersection_rectangle(surface, other, 0.5, 0.7, 0.3, 0.6, cache, given, {1e-9, 0})};
    const topology::Shared<geometry::Surface> handle(surface);
    const geometry::Surface copy = handle.get();
    UvStartCache by_handle, by_copy;
    for (const WorkingWire& loop : loops) {
      const auto expected = loop_uv_polygon(handle, loop, cache, 1e-4, &by_handle, &given);
      const auto got = loop_uv_polygon(copy, loop, cache, 1e-4, &by_copy, &given);
      ASSERT_TRUE(expected);
      ASSERT_TRUE(got);
      EXPECT_EQ(*got, *expected);
    }
    EXPECT_EQ(by_copy, by_handle);
  }
}

// Points held in `known` are the edge's points, read in place: the polygon
// is the one a cache holding them gives, and nothing is added to the cache.
// They are every other point of each side, so a walk that divided the
// curves itself would give 33 points, not 17.
TEST(LoopUvPolygon, KnownPointsAreReadInPlaceOfTheCache) {
  const geometry::Surface surface = spline_cylinder_quarter();
  const geometry::Surface other = geometry::Plane{{0, 0, 5}, {1, 0, 5}, {0, 1, 5}};
  PolylineCache eight;
  DivisionParameterMap given;
  const WorkingWire loop = intersection_rectangle(surface, other, 0.2, 0.7, 0.1, 0.9, eight, given, {0, 0});
  PolylineCache known;
  for (const auto& [id, points] : eight)
    for (std::size_t k = 0; k < points.size(); k += 2) known[id].push_back(points[k]);
  PolylineCache holding = known, own;
  UvStartCache a, b;
  const auto expected = loop_uv_polygon(surface, loop, holding, 1e-4, &a);
  const auto got = loop_uv_polygon(surface, loop, own, 1e-4, &b, nullptr, &known);
  ASSERT_TRUE(expected);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->size(), 17u);
  EXPECT_EQ(*got, *expected);
  EXPECT_TRUE(own.empty());
}

TEST(LoopUvPolygon, APointOffTheSurfaceGivesNoPolygon) {
  const Vertex a(on_cylinder(0.2, 0)), b(Point3{0, 0, 0.5}), c(on_cylinder(0.8, 0.5));
  PolylineCache cache;
  EXPECT_FALSE(loop_uv_polygon(topology::Shared<geometry::Surface>(cylinder()),
                               WorkingWire{line(a, b), line(b, c), line(c, a)}, cache, 1e-4));
}

TEST(LoopAreaLargeEnough, TheWeighedSumOfOuterAndHoleAreasDecides) {
  const geometry::Surface ground = geometry::Plane{{0, 0, 0}, {2, 0, 0}, {0, 2, 0}};  // element 4
  const std::vector<std::vector<UvPolygon>> groups{{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}};
  EXPECT_TRUE(loop_area_large_enough(groups, 0, -0.5, {0.5, 0.5}, ground, 1e-3));
  EXPECT_FALSE(loop_area_large_enough(groups, 0, -1.0 + 1e-8, {0.5, 0.5}, ground, 1e-3));
}

}  // namespace
}  // namespace vantorel::kernel::solid
