#include "kernel/solid/pipeline/edge_polylines.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "kernel/geometry/exact_point.hpp"
#include "kernel/geometry/nurbs_surface.hpp"
#include "kernel/geometry/plane.hpp"
#include "kernel/geometry/presearch_counter.hpp"
#include "kernel/solid/loops_store/preparation.hpp"
#include "kernel/solid/loops_store/testing/pair_intersection_test_surfaces.hpp"
#include "kernel/topology/testing/test_solids.hpp"
#include "kernel/traits/model_curve_division.hpp"

namespace vantorel::kernel::solid {
namespace {

using topology::testing::build_shell;
using topology::testing::cube_loops;
using topology::testing::cube_points;

double frac(double v) { return v - std::floor(v); }

// The hash written out as the boolean defines it.
double reference_hash(const Point3& p) {
  auto f = [](double v) { return frac(std::sin(v * 61.909685033545934 + 8.436303256302796) * 220.6786200836378); };
  const double fx = f(p.x), fy = f(p.y), fz = f(p.z);
  auto g = [](double a, double b) {
    return frac(std::sin(a * 68.94807014710901 + b * 9.784225605373198) * 81.49907289737997);
  };
  const double g1 = g(fz, fy), g2 = g(fx, fz), g3 = g(fy, fx);
  return frac(std::sin(g1 * 98.54090184430027 + g2 * 67.78141684128485 + g3 * 2.0948068876946224) *
              280.4659654793662);
}

TEST(PointUnitHash, IsTheBooleansHash) {
  for (const Point3& p : {Point3(0, 0, 0), Point3(1, 2, 3), Point3(-0.5, 7.25, 1e-3)})
    EXPECT_EQ(point_unit_hash(p), reference_hash(p));
  EXPECT_NEAR(point_unit_hash({0, 0, 0}), 0.330631, 1e-6);
  EXPECT_NEAR(point_unit_hash({1, 2, 3}), 0.492272, 1e-6);
}

bool same_bits(const Point3& a, const Point3& b) {
  return std::bit_cast<std::uint64_t>(a.x) == std::bit_cast<std::uint64_t>(b.x) &&
         std::bit_cast<std::uint64_t>(a.y) == std::bit_cast<std::uint64_t>(b.y) &&
         std::bit_cast<std::uint64_t>(a.z) == std::bit_cast<std::uint64_t>(b.z);
}

// The closed forms read the leader's point and segment at every asked t
// through one segment look-up: the same bits as the two separate readings,
// inside the leader, on its vertices, at and beyond its ends, and for NaN.
TEST(LeaderPointAndDirection, IsPolylinePointAndDirectionBitForBit) {
  const std::vector<geometry::Polyline<Point3>> leaders = {
      {{}},
      {{{1, 2, 3}}},
      {{{2, 0, 1}, {0, 2, 1}}},
      {{{2, 0, 1}, {1.42, 1.42, 1}, {0.1, 1.9973, 1.0000001}, {-0.0, 2.0, -0.0}}},
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (std::size_t l = 0; l < leaders.size(); ++l) {
    const geometry::Polyline<Point3>& leader = leaders[l];
    const double last = static_cast<double>(leader.points.size()) - 1.0;
    std::vector<double> ts = {-1.0, -0.0, 0.0, 1e-300, 0.3, 1.0, std::nextafter(1.0, 0.0), 1.5, 2.0, 2.75,
                              last, std::nextafter(last, 0.0), std::nextafter(last, 9.0), last + 0.5, 1e300, nan};
    for (int k = 1; k < 40; ++k) ts.push_back(last * k / 40.0);
    for (const double t : ts) {
      SCOPED_TRACE(::testing::Message() << "leader " << l << " t " << t);
      const auto [p, d] = leader_point_and_direction(leader, t);
      EXPECT_TRUE(same_bits(p, polyline_point(leader, t)));
      const Vector3 direction = polyline_direction(leader, t);
      EXPECT_TRUE(same_bits(Point3(d.x, d.y, d.z), Point3(direction.x, direction.y, direction.z)));
    }
  }
}

TEST(EdgesToSample, OnlyFacesWithDecidedLoopsEachEdgeOnce) {
  const auto cube = build_shell(cube_points({0, 0, 0}, 1), cube_loops());
  const auto working = make_working_faces(cube.faces);
  GeometricStore store = loops_of_working_faces(working);
  EXPECT_TRUE(edges_to_sample(working, store, working, store).empty());
  // Bottom and front share one edge: 4 + 3 edges.
  store.face(0)[0].status = FaceStatus::And;
  store.face(2).push_back({store.face(2)[0].wire, FaceStatus::Or});
  const auto edges = edges_to_sample(working, store, {}, GeometricStore{});
  EXPECT_EQ(edges.size(), 7u);
  EXPECT_EQ(edges[0].id(), working[0].boundaries()[0].at(0).id());
}

TEST(SampleEdge, ModelAndIntersectionCurvesAndTheirStops) {
  const topology::Vertex a({0, 0, 0}), b({2, 0, 0});
  const WorkingEdge line(a, b, BooleanCurve(geometry::Curve(geometry::Line<Point3>{{0, 0, 0}, {2, 0, 0}})));
  EXPECT_EQ(sample_edge(line, 1e-3), (std::vector<Point3>{{0, 0, 0}, {2, 0, 0}}));
  // Two planes meeting along the x axis, a straight leader: both probe branches
  // give the same points.
  const geometry::Surface z0 = geometry::Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const geometry::Surface y0 = geometry::Plane{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}};
  const WorkingEdge meet(a, b, BooleanCurve(IntersectionCurve{z0, y0, {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}}}));
  const auto serial = sample_edge(meet, 1e-3);
  ASSERT_GE(serial.size(), 2u);
  EXPECT_EQ(serial.front(), Point3(0, 0, 0));
  EXPECT_EQ(serial.back(), Point3(2, 0, 0));
  try {
    (void)sample_edge(meet, 9.9e-7);
    FAIL();
  } catch (const base::KernelPanic& p) {
    EXPECT_EQ(std::string(p.what()), "tolerance must be no less than 0.000001");
  }
  // The stage drops that edge and keeps the others, in order.
  const auto out = sample_edge_polylines({meet, line}, 9.9e-7, std::nullopt);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].first, line.id());
}

// A model edge's samples are its curve's division, whether divided afresh
// or remembered from an earlier boolean: a second sampling of the arc, and
// of an equal arc in cells of its own, give the very points; an arc whose
// radius differs in its lowest bit is divided for itself.
TEST(SampleEdge, AModelEdgeSampledAgainGivesItsCurvesOwnDivision) {
  const auto arc_edge = [](double r) {
    const topology::Edge e = *topology::testing::closed_cylinder(r, 2.0).faces[2].boundaries().front().begin();
    return WorkingEdge(e.vertices().first, e.vertices().second, BooleanCurve(e.curve()));
  };
  const auto divided = [](const WorkingEdge& e, double tol) {
    const BooleanCurve curve = e.curve();
    const auto [t0, t1] = curve.parameter_range();
    return traits::model_curve_division(*curve.model(), t0, t1, tol).points;
  };
  const double wider = std::nextafter(1.0, 2.0);
  for (const double tol : {1e-3, 2e-3}) {
    const std::vector<Point3> own = divided(arc_edge(1.0), tol);
    ASSERT_GT(own.size(), 8u);
    EXPECT_EQ(sample_edge(arc_edge(1.0), tol), own) << tol;
    EXPECT_EQ(sample_edge(arc_edge(1.0), tol), own) << tol;
    const std::vector<Point3> other = divided(arc_edge(wider), tol);
    EXPECT_NE(other, own);
    EXPECT_EQ(sample_edge(arc_edge(wider), tol), other) << tol;
  }
}

// The plane z = 1 cuts a swept quarter cylinder of radius 2 in a quarter
// circle: its points come from the closed form on the arc, every one on
// both surfaces, with chords within the tolerance, and no grid presearch.
TEST(SampleEdge, APlaneAcrossASweepIsDividedOnItsClosedForm) {
  const geometry::Surface side = testing::quarter_cylinder(2.0, -1.0, 6.0);
  const geometry::Surface top = geometry::Plane{{0, 0, 1}, {1, 0, 1}, {0, 1, 1}};
  const topology::Vertex a({2, 0, 1}), b({0, 2, 1});
  // A coarse leader: the division must add the points.
  const WorkingEdge arc(a, b, BooleanCurve(IntersectionCurve{top, side, {{{2, 0, 1}, {1.42, 1.42, 1}, {0, 2, 1}}}}));
  const std::uint64_t before = geometry::presearch_evaluation_count();
  const std::vector<Point3> points = sample_edge(arc, 1e-3);
  EXPECT_EQ(geometry::presearch_evaluation_count(), before);
  ASSERT_GT(points.size(), 10u);
  EXPECT_EQ(points.front(), a.point());
  EXPECT_EQ(points.back(), b.point());
  for (std::size_t k = 0; k < points.size(); ++k) {
    EXPECT_NEAR(std::hypot(points[k].x, points[k].y), 2.0, 1e-12);
    EXPECT_NEAR(points[k].z, 1.0, 1e-12);
    if (k == 0) continue;
    const double chord = core::distance(points[k - 1], points[k]);
    EXPECT_LE(2.0 - std::sqrt(4.0 - chord * chord / 4.0), 1e-3);
  }
}

// A quarter circle led by 241 of its own points bunched in threes (steps
// of 1 and 10 parts in turn) is divided as the chord asks, not as the
// leader is spaced: every chord within the tolerance, with no more points
// than a division of the arc to its chord needs, and no more than the same
// arc led by three points (whose leader, far from the arc, moves the
// crossing unevenly and so asks for more). Divided along the leader's own
// parameter the bunched leader gave about two points per leader point.
TEST(SampleEdge, ACrossingIsDividedToTheChordWhateverItsLeadersSpacing) {
  const geometry::Surface side = testing::quarter_cylinder(2.0, -1.0, 6.0);
  const geometry::Surface top = geometry::Plane{{0, 0, 1}, {1, 0, 1}, {0, 1, 1}};
  const topology::Vertex a({2, 0, 1}), b({0, 2, 1});
  const double quarter = std::acos(0.0);
  geometry::Polyline<Point3> bunched{{{2, 0, 1}}};
  double parts = 0.0;
  for (int k = 1; parts < 960.0; ++k) {
    parts = std::min(parts + (k % 3 == 0 ? 10.0 : 1.0), 960.0);
    const double angle = quarter * parts / 960.0;
    bunched.points.push_back(parts == 960.0 ? Point3{0, 2, 1} : Point3{2 * std::cos(angle), 2 * std::sin(angle), 1});
  }
  ASSERT_EQ(bunched.points.size(), 241u);
  const geometry::Polyline<Point3> coarse{{{2, 0, 1}, {1.42, 1.42, 1}, {0, 2, 1}}};
  const double tol = 1e-3;
  std::vector<std::size_t> sizes;
  for (const geometry::Polyline<Point3>& leader : {coarse, bunched}) {
    const WorkingEdge arc(a, b, BooleanCurve(IntersectionCurve{top, side, leader}));
    const std::vector<Point3> points = sample_edge(arc, tol);
    ASSERT_GE(points.size(), 2u);
    EXPECT_EQ(points.front(), a.point());
    EXPECT_EQ(points.back(), b.point());
    for (std::size_t k = 1; k < points.size(); ++k) {
      EXPECT_NEAR(std::hypot(points[k].x, points[k].y), 2.0, 1e-12);
      const double chord = core::distance(points[k - 1], points[k]);
      EXPECT_LE(2.0 - std::sqrt(4.0 - chord * chord / 4.0), tol);
    }
    sizes.push_back(points.size());
  }
  // The arc needs 25 chords of sagitta 1e-3 at the least; halving gives at
  // most about twice that.
  EXPECT_GE(sizes[1], 26u);
  EXPECT_LE(sizes[1], 52u);
  EXPECT_LE(sizes[1], sizes[0]);
}

// The closed form's points keep the (u, v) it solved for on both surfaces:
// each interior point's lies on its surface at that point, where the
// exact-point search from a nearby start lands too; the ends, which the
// curve gives, have none. The stage keeps them for such edges only: none for
// a model edge, a pair of planes (divided by the general search), or a plane
// made as a flat spline (the form's parameters there are its corner frame's).
TEST(SampleEdge, TheClosedFormsParametersComeWithItsPoints) {
  const geometry::Surface side = testing::quarter_cylinder(2.0, -1.0, 6.0);
  const geometry::Surface top = geometry::Plane{{0, 0, 1}, {1, 0, 1}, {0, 1, 1}};
  const topology::Vertex a({2, 0, 1}), b({0, 2, 1});
  const geometry::Polyline<Point3> leader{{{2, 0, 1}, {1.42, 1.42, 1}, {0, 2, 1}}};
  const WorkingEdge arc(a, b, BooleanCurve(IntersectionCurve{top, side, leader}));
  DivisionParameters parameters;
  const std::vector<Point3> points = sample_edge(arc, 1e-3, parameters);
  EXPECT_EQ(points, sample_edge(arc, 1e-3));
  ASSERT_EQ(parameters.on_surface0.size(), points.size());
  ASSERT_EQ(parameters.on_surface1.size(), points.size());
  EXPECT_FALSE(parameters.on_surface0.front() || parameters.on_surface1.front());
  EXPECT_FALSE(parameters.on_surface0.back() || parameters.on_surface1.back());
  for (std::size_t k = 1; k + 1 < points.size(); ++k) {
    const std::optional<Point2>& on_top = parameters.on_surface0[k];
    const std::optional<Point2>& on_side = parameters.on_surface1[k];
    ASSERT_TRUE(on_top && on_side) << k;
    EXPECT_LT(core::distance(top.evaluate(on_top->x, on_top->y), points[k]), 1e-12) << k;
    EXPECT_LT(core::distance(side.evaluate(on_side->x, on_side->y), points[k]), 1e-12) << k;
    const std::optional<Point2> searched = geometry::find_parameter(side, points[k], Point2(0.5, 0.5), 100);
    ASSERT_TRUE(searched) << k;
    EXPECT_LT(core::distance(*searched, *on_side), 1e-9) << k;
  }

  const double r = 2.0;
  const geometry::Surface flat = geometry::NurbsSurface(
      geometry::KnotVec::bezier_knots(1), geometry::KnotVec::bezier_knots(1),
      {{{-3, -3, 1, 1}, {-3, 3, 1, 1}}, {{3, -3, 1, 1}, {3, 3, 1, 1}}});
  const WorkingEdge flat_arc(a, b, BooleanCurve(IntersectionCurve{flat, side, leader}));
  ASSERT_GT(sample_edge(flat_arc, 1e-3).size(), 10u);
  const geometry::Surface z0 = geometry::Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const geometry::Surface y0 = geometry::Plane{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}};
  const topology::Vertex o({0, 0, 0}), x({r, 0, 0});
  const WorkingEdge meet(o, x, BooleanCurve(IntersectionCurve{z0, y0, {{{0, 0, 0}, {1, 0, 0}, {r, 0, 0}}}}));
  const WorkingEdge line(o, x, BooleanCurve(geometry::Curve(geometry::Line<Point3>{{0, 0, 0}, {r, 0, 0}})));
  DivisionParameterMap map;
  const auto out = sample_edge_polylines({line, arc, meet, flat_arc}, 1e-3, std::nullopt, &map);
  ASSERT_EQ(out.size(), 4u);
  ASSERT_EQ(map.size(), 1u);
  EXPECT_EQ(map.at(arc.id()).on_surface1, parameters.on_surface1);
  EXPECT_EQ(out[1].second, points);
}

// A crossing of a spline sheet by a plane is searched point by point, and
// the first search on a surface samples its presearch grid, many times
// slower than the searches after it: the crossing sampled on a cold process
// and sampled again must be the same points, bit for bit, whatever the
// sheet's waves and the tolerance.
TEST(SampleEdge, ASplineCrossingIsTheSamePointsColdAndWarm) {
  struct Case {
    double wave;
    double tol;
  };
  for (const Case c : {Case{2.5, 1e-4}, Case{1.5, 1e-4}, Case{0.6, 1e-5}}) {
    std::vector<std::vector<core::Vector4>> grid(5, std::vector<core::Vector4>(5));
    for (std::size_t i = 0; i < 5; ++i)
      for (std::size_t j = 0; j < 5; ++j)
        grid[i][j] = core::Vector4(double(i), double(j), c.wave * double((i + 2 * j) % 3) - 0.3 * double(i), 1.0);
    const geometry::Surface sheet =
        geometry::NurbsSurface(geometry::KnotVec::bezier_knots(4), geometry::KnotVec::bezier_knots(4), grid);
    // The plane y = 2 meets the sheet along v = 1/2.
    const geometry::Surface across = geometry::Plane{{0, 2, 0}, {1, 2, 0}, {0, 2, 1}};
    geometry::Polyline<Point3> leader;
    for (int k = 0; k <= 8; ++k) leader.points.push_back(sheet.evaluate(k / 8.0, 0.5));
    const topology::Vertex a(leader.points.front()), b(leader.points.back());
    const WorkingEdge crossing(a, b, BooleanCurve(IntersectionCurve{sheet, across, leader}));
    geometry::release_presearch_grids();
    const std::vector<Point3> cold = sample_edge(crossing, c.tol);
    const std::vector<Point3> warm = sample_edge(crossing, c.tol);
    ASSERT_GT(cold.size(), 9u) << c.wave;
    EXPECT_EQ(cold, warm) << c.wave;
    const std::vector<EdgePolyline> many = sample_edge_polylines({crossing, crossing}, c.tol, std::nullopt);
    ASSERT_EQ(many.size(), 2u);
    EXPECT_EQ(many[0].second, cold) << c.wave;
    EXPECT_EQ(many[1].second, cold) << c.wave;
  }
}

TEST(SampleEdgePolylines, ARaisedTokenOnlyCostsThePolylinesItReaches) {
  const topology::Vertex a({0, 0, 0}), b({2, 0, 0});
  const WorkingEdge line(a, b, BooleanCurve(geometry::Curve(geometry::Line<Point3>{{0, 0, 0}, {2, 0, 0}})));
  const CancelToken token = CancelToken::make();
  token.cancel();
  // Lines never reach a checkpoint: the stage itself does not unwind.
  const auto out = sample_edge_polylines({line, line}, 1e-3, token);
  EXPECT_EQ(out.size(), 2u);
  EXPECT_TRUE(sample_edge_polylines({}, 1e-3, token).empty());
}

}  // namespace
}  // namespace vantorel::kernel::solid
