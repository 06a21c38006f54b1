#include "kernel/meshing/boundary_projection.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "base/panic.hpp"
#include "kernel/geometry/exact_point.hpp"
#include "kernel/geometry/step_surface_search.hpp"
#include "kernel/mesh/face_label.hpp"

namespace vantorel::kernel::meshing {
namespace {

namespace geo = geometry;
namespace sg = geometry::step_geometry;

constexpr double kTwoPi = 6.283185307179586;

ModelSurface xy_plane() { return geo::Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}; }

// The segment p0 → p1 revolved about z: (u, v) = (segment parameter, angle).
ModelSurface revolved(const Point3& p0, const Point3& p1) {
  return geo::RevolutedCurve{geo::RevolutionSurface{
      geo::Curve(geo::Line<Point3>{p0, p1}), geo::Revolution{{0, 0, 0}, {0, 0, 1}}}};
}
// Radius 1, height 1: S(u, v) = (cos v, sin v, u).
ModelSurface cylinder() { return revolved({1, 0, 0}, {1, 0, 1}); }
// Apex (0, 0, 1) at u = 0, where the iso-line u = 0 collapses.
ModelSurface cone() { return revolved({0, 0, 1}, {1, 0, 0}); }

ModelSurface bspline() {
  return geo::BsplineSurface<Point3>(geo::KnotVec::from_vec({0, 0, 0, 1, 1, 1}),
                                     geo::KnotVec::from_vec({0, 0, 0, 0.4, 1, 1, 1}),
                                     {{{0, 0, 0}, {1, 0, 0.5}, {2, 0, 0}, {3, 0, 0.5}},
                                      {{0, 1, 0.5}, {1, 1, 1}, {2, 1, 0.5}, {3, 1, 0}},
                                      {{0, 2, 0}, {1, 2, -0.5}, {2, 2, 0}, {3, 2, 1}}});
}

BoundaryPointSearch exact_search(const ModelSurface& surface) {
  return [&surface](const Point3& p, std::optional<Point2> hint) {
    return geo::find_parameter(surface, p, hint, 100);
  };
}

// The points of a small closed loop around (uc, vc).
std::vector<Point3> loop_on(const ModelSurface& surface, double uc, double vc, double ru,
                            double rv, std::size_t n) {
  std::vector<Point3> points;
  for (std::size_t i = 0; i < n; ++i) {
    const double a = kTwoPi * double(i) / double(n);
    points.push_back(surface.evaluate(uc + ru * std::cos(a), vc + rv * std::sin(a)));
  }
  return points;
}

double miss(const ModelSurface& surface, const SurfaceSample& e) {
  return core::distance(surface.evaluate(e.u, e.v), Point3(e.x, e.y, e.z));
}

struct NamedSurface {
  const char* name;
  ModelSurface surface;
  double uc, vc, ru, rv;
};

std::vector<NamedSurface> loop_surfaces() {
  return {
      {"plane", xy_plane(), 0.5, 0.5, 0.3, 0.2},
      {"cylinder", cylinder(), 0.5, 3.0, 0.3, 1.0},
      {"cone", cone(), 0.6, 2.0, 0.2, 1.5},
      {"sphere", geo::SphericalSurface{geo::Sphere{{1, 2, 3}, 2}}, 1.2, 2.0, 0.5, 1.0},
      {"torus", geo::ToroidalSurface{geo::Torus{{0, 0, 0}, 3, 1}}, 1.0, 2.0, 0.5, 1.0},
      {"bspline", bspline(), 0.5, 0.5, 0.3, 0.3},
  };
}

BoundaryPass pass_over(const std::vector<Point3>& points, double tolerance) {
  BoundaryPass pass;
  pass.points = points;
  pass.tolerance = tolerance;
  pass.attempt = "head";
  return pass;
}

TEST(BoundaryProjection, EveryEntryLiesOnTheSurfaceAndTheStartPointCloses) {
  for (const NamedSurface& s : loop_surfaces()) {
    const std::vector<Point3> points = loop_on(s.surface, s.uc, s.vc, s.ru, s.rv, 12);
    BoundaryPass pass = pass_over(points, 1e-3);
    pass.start = 5;
    pass.search = exact_search(s.surface);
    const auto entries = project_boundary_loop(s.surface, pass);
    ASSERT_TRUE(entries) << s.name;
    ASSERT_EQ(entries->size(), points.size() + 1) << s.name;
    const SurfaceSample &first = entries->front(), &last = entries->back();
    EXPECT_EQ(Point3(first.x, first.y, first.z), points[5]) << s.name;
    EXPECT_EQ(Point3(last.x, last.y, last.z), points[5]) << s.name;
    for (const SurfaceSample& e : *entries) EXPECT_LE(miss(s.surface, e), 1e-5) << s.name;
  }
}

// Searches started where the last step leads place every point where the
// searches from the previous pair do: on every surface kind, on a loop that
// crosses the cylinder's seam and on one that turns sharply (a square).
TEST(BoundaryProjection, PredictedStartsPlaceEveryPointWhereThePreviousPairDoes) {
  std::vector<NamedSurface> surfaces = loop_surfaces();
  surfaces.push_back({"cylinder across its seam", cylinder(), 0.5, 0.0, 0.3, 1.0});
  for (const NamedSurface& s : surfaces) {
    std::vector<Point3> loops[2] = {loop_on(s.surface, s.uc, s.vc, s.ru, s.rv, 64), {}};
    for (int side = 0; side < 4; ++side)
      for (int k = 0; k < 8; ++k) {
        const double f = double(k) / 8.0, du = s.ru, dv = s.rv;
        const double u[4] = {s.uc - du + 2 * du * f, s.uc + du, s.uc + du - 2 * du * f, s.uc - du};
        const double v[4] = {s.vc - dv, s.vc - dv + 2 * dv * f, s.vc + dv, s.vc + dv - 2 * dv * f};
        loops[1].push_back(s.surface.evaluate(u[side], v[side]));
      }
    for (const std::vector<Point3>& points : loops) {
      BoundaryPass plain = pass_over(points, 1e-3);
      plain.search = exact_search(s.surface);
      BoundaryPass predicted = plain;
      predicted.predicted_starts = true;
      const auto a = project_boundary_loop(s.surface, plain);
      const auto b = project_boundary_loop(s.surface, predicted);
      ASSERT_TRUE(a && b) << s.name;
      ASSERT_EQ(a->size(), b->size()) << s.name;
      for (std::size_t i = 0; i < a->size(); ++i) {
        EXPECT_NEAR((*a)[i].u, (*b)[i].u, 1e-9) << s.name << " entry " << i;
        EXPECT_NEAR((*a)[i].v, (*b)[i].v, 1e-9) << s.name << " entry " << i;
        EXPECT_EQ(Point3((*a)[i].x, (*a)[i].y, (*a)[i].z), Point3((*b)[i].x, (*b)[i].y, (*b)[i].z))
            << s.name << " entry " << i;
      }
    }
  }
}

// Along a smooth loop the predicted starts carry on the change between the
// last two steps: each lies far nearer its answer than the previous pair
// moved on by the last step alone would. Where a loop turns a corner (a
// square) no start lies farther from its answer than that one does.
TEST(BoundaryProjection, PredictedStartsFollowASmoothLoopsBendButNotItsCorners) {
  for (const NamedSurface& s : loop_surfaces()) {
    SCOPED_TRACE(s.name);
    std::vector<Point3> smooth = loop_on(s.surface, s.uc, s.vc, s.ru, s.rv, 256), square;
    for (int side = 0; side < 4; ++side)
      for (int k = 0; k < 8; ++k) {
        const double f = double(k) / 8.0, du = s.ru, dv = s.rv;
        const double u[4] = {s.uc - du + 2 * du * f, s.uc + du, s.uc + du - 2 * du * f, s.uc - du};
        const double v[4] = {s.vc - dv, s.vc - dv + 2 * dv * f, s.vc + dv, s.vc + dv - 2 * dv * f};
        square.push_back(s.surface.evaluate(u[side], v[side]));
      }
    for (const bool turns : {false, true}) {
      SCOPED_TRACE(turns ? "square" : "smooth");
      BoundaryPass pass = pass_over(turns ? square : smooth, 1e-3);
      pass.predicted_starts = true;
      // The start of the first search of every visit, by visit.
      std::vector<std::optional<Point2>> starts;
      std::optional<Point3> searched;
      pass.search = [&](const Point3& p, std::optional<Point2> hint) {
        if (!searched || !(*searched == p)) starts.push_back(hint);
        searched = p;
        return geo::find_parameter(s.surface, p, hint, 100);
      };
      const auto entries = project_boundary_loop(s.surface, pass);
      ASSERT_TRUE(entries);
      ASSERT_EQ(entries->size(), pass.points.size() + 1);
      ASSERT_EQ(starts.size(), entries->size());
      const auto answer = [&](std::size_t k) { return Point2((*entries)[k].u, (*entries)[k].v); };
      const auto gap = [](const Point2& a, const Point2& b) {
        return std::fmax(std::abs(a.x - b.x), std::abs(a.y - b.y));
      };
      double farthest = 0.0, farthest_linear = 0.0;
      for (std::size_t k = 3; k < starts.size(); ++k) {
        ASSERT_TRUE(starts[k]) << "point " << k;
        const Point2 p = answer(k - 1), b = answer(k - 2);
        const Point2 linear(2.0 * p.x - b.x, 2.0 * p.y - b.y);
        const double start_gap = gap(*starts[k], answer(k));
        const double linear_gap = gap(linear, answer(k));
        if (turns) {
          EXPECT_LE(start_gap, linear_gap + 1e-12) << "point " << k;
        }
        farthest = std::fmax(farthest, start_gap);
        farthest_linear = std::fmax(farthest_linear, linear_gap);
      }
      // 256 steps around: the second difference leaves about a 40th.
      if (!turns) {
        EXPECT_LE(farthest, 0.1 * farthest_linear);
      }
    }
  }
}

TEST(BoundaryProjection, RescuesAloneStillLandWithinTheTolerance) {
  // No search at all: the first point is placed by the sampled rescue, every
  // later one by the Newton rescue from its predecessor.
  for (const NamedSurface& s : loop_surfaces()) {
    const std::vector<Point3> points = loop_on(s.surface, s.uc, s.vc, s.ru, s.rv, 8);
    const auto entries = project_boundary_loop(s.surface, pass_over(points, 1e-4));
    ASSERT_TRUE(entries) << s.name;
    for (const SurfaceSample& e : *entries) EXPECT_LE(miss(s.surface, e), 1e-4) << s.name;
  }
}

TEST(BoundaryProjection, TheFirstHintIsTakenUnchangedWithoutASearch) {
  const ModelSurface plane = xy_plane();
  const std::vector<Point3> points{{0.1, 0.1, 0}, {0.4, 0.2, 0}, {0.3, 0.6, 0}};
  BoundaryPass pass = pass_over(points, 1e-3);
  int searches = 0;
  pass.search = [&](const Point3& p, std::optional<Point2> hint) {
    ++searches;
    return geo::find_parameter(plane, p, hint, 100);
  };
  pass.first_hint = Point2(7.0, -3.0);
  const auto entries = project_boundary_loop(plane, pass);
  ASSERT_TRUE(entries);
  EXPECT_EQ(searches, 3);  // the hinted start point is searched only on its second visit
  EXPECT_EQ(entries->front().u, 7.0);
  EXPECT_EQ(entries->front().v, -3.0);
  EXPECT_NEAR(entries->back().u, 0.1, 1e-9);
}

TEST(BoundaryProjection, ThePointAfterAnApexGetsACornerOnTheCollapsedLine) {
  const ModelSurface surface = cone();
  const Point3 a = surface.evaluate(0.5, 0.2), apex(0, 0, 1), b = surface.evaluate(0.5, 1.0);
  const std::vector<Point3> points{a, apex, b};
  BoundaryPass pass = pass_over(points, 1e-3);
  pass.visits = 3;
  // A search that cannot place the apex (any angle fits it).
  pass.search = [&](const Point3& p, std::optional<Point2> hint) -> std::optional<Point2> {
    if (core::distance(p, apex) < 1e-9) return std::nullopt;
    return geo::find_parameter(surface, p, hint, 100);
  };
  const auto entries = project_boundary_loop(surface, pass);
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 4u);
  // The apex by the pole test, at the previous angle.
  EXPECT_EQ((*entries)[1].u, 0.0);
  EXPECT_NEAR((*entries)[1].v, 0.2, 1e-9);
  // Then b twice: first on the collapsed line at its own angle, then itself.
  EXPECT_EQ((*entries)[2].u, 0.0);
  EXPECT_NEAR((*entries)[2].v, 1.0, 1e-9);
  EXPECT_NEAR((*entries)[3].u, 0.5, 1e-9);
  // The corner is the apex in space, not b: a corner carrying b would pull
  // every triangle meeting it from the apex's row out to b.
  const auto at = [&](std::size_t i) {
    return Point3((*entries)[i].x, (*entries)[i].y, (*entries)[i].z);
  };
  EXPECT_EQ(at(2), apex);
  EXPECT_LT(core::distance(at(2), surface.evaluate((*entries)[2].u, (*entries)[2].v)), 1e-9);
  EXPECT_EQ(at(3), b);
}

// A wire starting a hair off a ball's pole (where a boolean merged the pole
// into a crossing beside it): its v there is arbitrary, and the start's
// first visit and its last took pairs a quarter turn apart. Within the
// tolerance the point goes onto the pole's line both times, the point after
// it gets its corner there carrying the point itself; farther off it stays.
TEST(BoundaryProjection, APointBesideAPoleIsPlacedOnThePolesLine) {
  const ModelSurface ball = geo::SphericalSurface{geo::Sphere{{1, 2, 3}, 5}};
  const double pole_u = ball.parameter_range().first.second.value;
  const Point3 pole = ball.evaluate(pole_u, 0.0);
  const struct {
    double off;
    bool on_line;
  } cases[] = {{3e-6, true}, {3e-5, true}, {7e-5, true}, {5e-4, true}, {2e-3, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.off);
    const double du = c.off / 5;
    // Past the pole from the piece, as the merged vertex lies.
    const Point3 near = ball.evaluate(pole_u - du, 4.3);
    const Point3 a = ball.evaluate(pole_u - 0.03, 2.7), b = ball.evaluate(pole_u - 0.2, 1.6);
    const std::vector<Point3> points{near, a, b};
    BoundaryPass pass = pass_over(points, 1e-3);
    pass.search = exact_search(ball);
    const auto entries = project_boundary_loop(ball, pass);
    ASSERT_TRUE(entries);
    const SurfaceSample &first = entries->front(), &last = entries->back();
    EXPECT_EQ(first.u == pole_u, c.on_line);
    EXPECT_EQ(last.u == pole_u, c.on_line);
    // Every entry keeps its own point.
    for (const SurfaceSample& e : *entries) EXPECT_LE(miss(ball, e), 1.01 * c.off + 1e-9);
    if (!c.on_line) continue;
    // The corner of a: on the line at a's v, in space the point beside the pole.
    ASSERT_EQ(entries->size(), 5u);
    EXPECT_EQ((*entries)[1].u, pole_u);
    EXPECT_NEAR((*entries)[1].v, 2.7, 1e-9);
    EXPECT_EQ(Point3((*entries)[1].x, (*entries)[1].y, (*entries)[1].z), near);
    EXPECT_LE(core::distance(near, pole), 1.01 * c.off);
  }
}

// The angle of a cylinder point, as the image nearest the hint's angle, or
// in (−π, π] without a hint.
BoundaryPointSearch cylinder_angle_search() {
  return [](const Point3& p, std::optional<Point2> hint) -> std::optional<Point2> {
    double angle = std::atan2(p.y, p.x);
    if (hint) angle += std::round((hint->y - angle) / kTwoPi) * kTwoPi;
    return Point2(p.z, angle);
  };
}

TEST(BoundaryProjection, SeamChoiceBringsAnOvershootBackIntoTheClosedRange) {
  const ModelSurface surface = cylinder();
  // Continuing from 6.2, the search answers 2π + 0.1 for the point at 0.1.
  const std::vector<Point3> points{surface.evaluate(0.5, 6.2), surface.evaluate(0.5, 0.1)};
  BoundaryPass pass = pass_over(points, 1e-3);
  pass.visits = 2;
  pass.search = cylinder_angle_search();
  pass.closed.v = ParameterInterval{0.0, kTwoPi};
  pass.first_hint = Point2(0.5, 6.2);
  const auto entries = project_boundary_loop(surface, pass);
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 2u);
  EXPECT_NEAR((*entries)[1].v, 0.1, 1e-12);
}

TEST(BoundaryProjection, SeamSideFollowsThePreviousPairAmongEqualCandidates) {
  // A search that never moves by a period: the point 2e-6 short of the seam
  // is found at −2e-6, and only the two bounds remain as candidates, equally
  // near; the one nearer the previous angle wins.
  const ModelSurface surface = cylinder();
  const Point3 near_seam(std::cos(-2e-6), std::sin(-2e-6), 0.5);
  struct Case {
    double previous_angle;
    double expected;
  };
  for (const Case c : {Case{6.0, kTwoPi}, Case{0.5, 0.0}}) {
    const std::vector<Point3> points{surface.evaluate(0.5, c.previous_angle), near_seam};
    BoundaryPass pass = pass_over(points, 1e-3);
    pass.visits = 2;
    pass.search = [](const Point3& p, std::optional<Point2>) {
      return std::optional<Point2>(Point2(p.z, std::atan2(p.y, p.x)));
    };
    pass.closed.v = ParameterInterval{0.0, kTwoPi};
    pass.first_hint = Point2(0.5, c.previous_angle);
    const auto entries = project_boundary_loop(surface, pass);
    ASSERT_TRUE(entries);
    EXPECT_EQ(entries->back().v, c.expected) << c.previous_angle;
  }
}

TEST(BoundaryProjection, APointPastTheSeamWhoseSearchStaysOutsideIsPlacedOnItsOwnSide) {
  // The search never moves by a period, so both searches from the seam's
  // sides answer outside the range, and the bounds lie a step away from the
  // point: the point's own angle is the one that places it, whichever bound
  // the walk came from.
  const ModelSurface surface = cylinder();
  struct Case {
    double previous_angle, point_angle, expected;
  };
  for (const Case c : {Case{0.0, -0.3, kTwoPi - 0.3}, Case{0.0, -0.05, kTwoPi - 0.05},
                       Case{kTwoPi, kTwoPi + 0.3, 0.3}, Case{kTwoPi, kTwoPi + 0.05, 0.05}}) {
    const std::vector<Point3> points{surface.evaluate(0.5, c.previous_angle),
                                     surface.evaluate(0.5, c.point_angle)};
    BoundaryPass pass = pass_over(points, 1e-3);
    pass.visits = 2;
    pass.search = [&](const Point3&, std::optional<Point2>) {
      return std::optional<Point2>(Point2(0.5, c.point_angle));
    };
    pass.closed.v = ParameterInterval{0.0, kTwoPi};
    pass.first_hint = Point2(0.5, c.previous_angle);
    const auto entries = project_boundary_loop(surface, pass);
    ASSERT_TRUE(entries) << c.point_angle;
    EXPECT_NEAR(entries->back().v, c.expected, 1e-9) << c.point_angle;
    EXPECT_LT(core::distance(surface.evaluate(entries->back().u, entries->back().v), points[1]), 1e-9)
        << c.point_angle;
  }
}

TEST(BoundaryProjection, AFailingPointEndsThePassEvenAsTheRepeatedStart) {
  // Off the plane by 1e-3 with a tolerance of 1e-4: only the search places
  // points, and it gives up after the first visit round.
  const ModelSurface plane = xy_plane();
  const std::vector<Point3> points{{0.1, 0.1, 1e-3}, {0.5, 0.1, 1e-3}, {0.3, 0.5, 1e-3}};
  BoundaryPass pass = pass_over(points, 1e-4);
  int calls = 0;
  pass.search = [&](const Point3& p, std::optional<Point2>) -> std::optional<Point2> {
    if (++calls > 3) return std::nullopt;
    return Point2(p.x, p.y);
  };
  BoundaryPassState state = BoundaryPassState::begin(pass);
  for (std::size_t k = 0; k < 3; ++k)
    ASSERT_TRUE(project_boundary_point(plane, pass, state, points[k]));
  EXPECT_FALSE(project_boundary_point(plane, pass, state, points[0]));
  EXPECT_TRUE(state.failed);
  EXPECT_EQ(state.visited, 4u);
  calls = 0;
  EXPECT_FALSE(project_boundary_loop(plane, pass));
  EXPECT_FALSE(project_boundary_loop(plane, pass_over({}, 1e-3)));
}

// ---- spans where a spline surface certainly moves

using Net = std::vector<std::vector<core::Vector4>>;

// (x, y, z) at weight w, as a NURBS net holds it.
core::Vector4 weighted(double x, double y, double z, double w) { return {x * w, y * w, z * w, w}; }

// Rows along u of the three-point arcs of radius r about `centre` at height
// z: a quarter per Bézier span, from angle a0 on.
std::vector<core::Vector4> arc_row(int quarters, double r, double cx, double cy, double z, double a0) {
  const double s = std::sqrt(0.5);
  std::vector<core::Vector4> row;
  for (int k = 0; k < quarters; ++k) {
    const double a = a0 + k * kTwoPi / 4.0, m = a + kTwoPi / 8.0;
    if (k == 0) row.push_back(weighted(cx + r * std::cos(a), cy + r * std::sin(a), z, 1));
    row.push_back(weighted(cx + r * std::cos(m) / s, cy + r * std::sin(m) / s, z, s));
    row.push_back(weighted(cx + r * std::cos(a + kTwoPi / 4.0), cy + r * std::sin(a + kTwoPi / 4.0), z, 1));
  }
  return row;
}

geo::KnotVec arc_knots(int quarters) {
  std::vector<double> knots{0, 0, 0};
  for (int k = 1; k < quarters; ++k) knots.insert(knots.end(), {double(k), double(k)});
  knots.insert(knots.end(), {double(quarters), double(quarters), double(quarters)});
  return geo::KnotVec::from_vec(knots);
}

// A cylinder side along u (the arcs) and v (the height), as a boolean's
// cut leaves it: `quarters` arcs of radius r, far from the origin.
geo::NurbsSurface nurbs_cylinder(int quarters, double r) {
  Net rows;
  for (const core::Vector4& c : arc_row(quarters, r, 12, 12.5, -1, 0.3)) {
    core::Vector4 top = c;
    top.z = 6.0 * c.w;
    rows.push_back({c, top});
  }
  return geo::NurbsSurface(arc_knots(quarters), geo::KnotVec::bezier_knots(1), rows);
}

// u from the apex (0, 0, 1) (the side u = 0 collapses) down to a quarter
// arc of radius 1 at z = 0 along v.
geo::NurbsSurface nurbs_cone() {
  const std::vector<core::Vector4> base = arc_row(1, 1, 0, 0, 0, 0);
  std::vector<core::Vector4> apex;
  for (const core::Vector4& c : base) apex.push_back({0, 0, c.w, c.w});
  return geo::NurbsSurface(geo::KnotVec::bezier_knots(1), geo::KnotVec::bezier_knots(2), {apex, base});
}

// Along u the curve runs out to (1, 0, 0) and back, stopping at u = ½.
geo::NurbsSurface turning_back(double weight) {
  const Net rows{{weighted(0, 0, 0, 1), weighted(0, 1, 0, 1)},
                 {weighted(1, 0, 0, weight), weighted(1, 1, 0, weight)},
                 {weighted(0, 0, 0.001, 1), weighted(0, 1, 0.001, 1)}};
  return geo::NurbsSurface(geo::KnotVec::bezier_knots(2), geo::KnotVec::bezier_knots(1), rows);
}

// Every span the bound proves is one on which the evaluated derivative is
// nowhere near zero, at its ends and knots included; and the bound proves
// the spans of plain arcs and heights, leaving out a collapsed side and a
// derivative that turns back.
TEST(ClearDerivativeSpans, ProveOnlySpansWhereTheDerivativeStaysAwayFromZero) {
  struct Case {
    const char* name;
    geo::NurbsSurface surface;
    std::size_t clear_u, clear_v;  // spans proved
  };
  Net negative = nurbs_cylinder(1, 2.0).non_rationalized().control_points();
  negative[1][0].w = -negative[1][0].w;
  const Case cases[] = {
      {"quarter cylinder", nurbs_cylinder(1, 2.0), 1, 1},
      {"cylinder of four quarters", nurbs_cylinder(4, 2.0), 4, 1},
      // |S_u| about 1.6e-6: where the arc runs diagonally, every
      // coordinate of S_u lies within 1e-6 of zero.
      {"tiny cylinder", nurbs_cylinder(4, 1e-6), 0, 1},
      // S_v vanishes all along the apex side: no v span is proved.
      {"cone", nurbs_cone(), 1, 0},
      // S_u vanishes at u = 0.5.
      {"turning back", turning_back(1.0), 0, 1},
      {"turning back, rational", turning_back(3.0), 0, 1},
      // A negative weight proves nothing at all.
      {"negative weight",
       geo::NurbsSurface(arc_knots(1), geo::KnotVec::bezier_knots(1), negative), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ModelSurface surface(c.surface);
    const auto [u_range, v_range] = surface.parameter_range();
    const double domain[2][2] = {{u_range.first.value, u_range.second.value},
                                 {v_range.first.value, v_range.second.value}};
    for (int d = 0; d < 2; ++d) {
      const std::vector<ParameterInterval> spans = clear_derivative_spans(c.surface, d);
      EXPECT_EQ(spans.size(), d == 0 ? c.clear_u : c.clear_v) << "direction " << d;
      for (const ParameterInterval& span : spans)
        for (int i = 0; i <= 16; ++i)
          for (int j = 0; j <= 16; ++j) {
            Point2 uv;
            uv[d] = span.lo + (span.hi - span.lo) * i / 16.0;
            uv[1 - d] = domain[1 - d][0] + (domain[1 - d][1] - domain[1 - d][0]) * j / 16.0;
            const core::Vector3 derivative =
                d == 0 ? surface.u_derivative(uv.x, uv.y) : surface.v_derivative(uv.x, uv.y);
            EXPECT_FALSE(std::abs(derivative.x) <= 1e-6 && std::abs(derivative.y) <= 1e-6 &&
                         std::abs(derivative.z) <= 1e-6)
                << "direction " << d << " at (" << uv.x << ", " << uv.y << ")";
          }
    }
  }
}

// A pass over a whole loop skips the derivatives the net proves clear; it
// places every entry as the point-by-point pass, which evaluates each one,
// does: on a cylinder side across its knots, and through a cone's apex,
// where the point after the apex still gets its corner on the collapsed side.
TEST(ClearDerivativeSpans, ALoopPassPlacesTheEntriesOfThePointByPointPass) {
  const ModelSurface cylinder_side(nurbs_cylinder(3, 2.0));
  const ModelSurface cone_side(nurbs_cone());
  struct Case {
    const char* name;
    const ModelSurface* surface;
    std::vector<Point3> points;
    std::size_t entries;
  };
  // Out along the arcs and back, zigzagging in height, over the knots at
  // u = 1 and 2.
  std::vector<Point3> around;
  for (int k = 1; k <= 46; ++k)
    around.push_back(cylinder_side.evaluate(0.125 * (k <= 23 ? k : 47 - k), k % 2 == 0 ? 0.25 : 0.75));
  const Point3 apex(0, 0, 1);
  const Case cases[] = {
      {"cylinder", &cylinder_side, around, 47},
      {"cone", &cone_side, {cone_side.evaluate(0.5, 0.2), apex, cone_side.evaluate(0.5, 0.9)}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ModelSurface& surface = *c.surface;
    BoundaryPass pass = pass_over(c.points, 1e-3);
    pass.visits = c.points.size() == 3 ? std::optional<std::size_t>(3) : std::nullopt;
    // The apex cannot be searched (any v fits it): the pole test places it.
    pass.search = [&](const Point3& p, std::optional<Point2> hint) -> std::optional<Point2> {
      if (core::distance(p, apex) < 1e-9) return std::nullopt;
      return geo::find_parameter(surface, p, hint, 100);
    };
    const auto whole = project_boundary_loop(surface, pass);
    ASSERT_TRUE(whole);
    std::vector<SurfaceSample> one_by_one;
    BoundaryPassState state = BoundaryPassState::begin(pass);
    for (std::size_t k = 0; k < pass.visits.value_or(c.points.size() + 1); ++k) {
      const auto entries = project_boundary_point(surface, pass, state, c.points[k % c.points.size()]);
      ASSERT_TRUE(entries);
      one_by_one.insert(one_by_one.end(), entries->begin(), entries->end());
    }
    ASSERT_EQ(whole->size(), c.entries);
    ASSERT_EQ(one_by_one.size(), c.entries);
    for (std::size_t i = 0; i < c.entries; ++i) {
      const SurfaceSample& a = (*whole)[i];
      const SurfaceSample& b = one_by_one[i];
      EXPECT_TRUE(a.u == b.u && a.v == b.v && a.x == b.x && a.y == b.y && a.z == b.z) << "entry " << i;
    }
  }
  // The entry after the apex is the corner on the collapsed side.
  BoundaryPass pass = pass_over(cases[1].points, 1e-3);
  pass.visits = 3;
  pass.search = [&](const Point3& p, std::optional<Point2> hint) -> std::optional<Point2> {
    if (core::distance(p, apex) < 1e-9) return std::nullopt;
    return geo::find_parameter(cone_side, p, hint, 100);
  };
  const auto entries = project_boundary_loop(cone_side, pass);
  ASSERT_TRUE(entries && entries->size() == 4);
  EXPECT_EQ((*entries)[2].u, 0.0);
  EXPECT_NEAR((*entries)[2].v, 0.9, 1e-9);
  EXPECT_EQ(Point3((*entries)[2].x, (*entries)[2].y, (*entries)[2].z), apex);
}

TEST(BoundaryRescues, AcceptNothingFartherThanTheTolerance) {
  const ModelSurface sphere = geo::SphericalSurface{geo::Sphere{{0, 0, 0}, 2}};
  const Point3 on = sphere.evaluate(1.0, 2.0);
  const Point3 off = on + core::Vector3(on.x, on.y, on.z) * 0.01;  // 0.02 outside
  const auto near = rescue_from_previous_parameter(sphere, on, Point2(1.1, 1.9), 1e-6);
  ASSERT_TRUE(near);
  EXPECT_NEAR(near->x, 1.0, 1e-9);
  EXPECT_NEAR(near->y, 2.0, 1e-9);
  EXPECT_FALSE(rescue_from_previous_parameter(sphere, off, Point2(1.1, 1.9), 0.01));
  EXPECT_TRUE(rescue_from_previous_parameter(sphere, off, Point2(1.1, 1.9), 0.021));

  const auto sampled = rescue_by_sampling(sphere, on, 1e-6);
  ASSERT_TRUE(sampled);
  EXPECT_LE(core::distance(sphere.evaluate(sampled->x, sampled->y), on), 1e-6);
  EXPECT_FALSE(rescue_by_sampling(sphere, off, 0.01));
}

TEST(BoundaryRescues, ImportedSurfacesUseTheirOwnSearchesAndStopOnReversedBoxes) {
  const StepSurface sphere(
      sg::ElementarySurface(sg::SphereSurface{geo::Sphere{{1, 0, 0}, 3}}));
  const Point3 on = sphere.evaluate(0.7, 0.4);
  const auto sampled = rescue_by_sampling(sphere, on, 1e-6);
  ASSERT_TRUE(sampled);
  EXPECT_LE(core::distance(sphere.evaluate(sampled->x, sampled->y), on), 1e-6);

  const std::vector<Point3> points{sphere.evaluate(0.5, 0.2), sphere.evaluate(1.0, 0.3),
                                   sphere.evaluate(0.8, -0.3)};
  BoundaryPass pass = pass_over(points, 1e-4);
  pass.search = [&](const Point3& p, std::optional<Point2> hint) {
    return sg::find_parameter(sphere, p, hint, 100);
  };
  const auto entries = project_boundary_loop(sphere, pass);
  ASSERT_TRUE(entries);
  for (const SurfaceSample& e : *entries)
    EXPECT_LE(core::distance(sphere.evaluate(e.u, e.v), Point3(e.x, e.y, e.z)), 1e-5);

  std::string stop;
  try {
    boundary_sampled_nearest(sphere, on, 1.0, 0.0, 0.0, 1.0, 4);
  } catch (const base::KernelPanic& e) {
    stop = e.what();
  }
  EXPECT_EQ(stop, "min > max, or either was NaN. min = 1.0, max = 0.0");
}

// ---------------------------------------------------------------- lines

TEST(BoundaryProjectionLines, RescueAndFailureTextsAreExact) {
  mesh::set_current_face_label(12);
  EXPECT_EQ(boundary_rescue_line("edge-seed", 3, 9, true, Point2(0.1, 0.2), 1e-7, 0.01),
            "BPROJ_RESCUE face=12 attempt=edge-seed vertex=3/9 rung=sampled "
            "uv=(0.100000000,0.200000000) residual=0.000000100 tolerance=0.010000000");
  EXPECT_EQ(boundary_rescue_line("head", 0, 0, false, Point2(-1.5, NAN), 0, 1),
            "BPROJ_RESCUE face=12 attempt=head vertex=0/0 uv=(-1.500000000,NaN) "
            "residual=0.000000000 tolerance=1.000000000");

  // A point 2 above the plane, after (0.25, 0.5); the last visit of a pass
  // from 2 over 4 points prints the index 1.
  mesh::set_current_face_label(mesh::kNoFaceLabel);
  EXPECT_EQ(
      boundary_projection_failure_line(xy_plane(), "head", 2, 3, 4, Point3(0.25, 0.5, 2),
                                       Point2(0.25, 0.5), std::nullopt),
      "BPROJ_FAIL face=? attempt=head start=2 vertex=1/4 stage=solver-none "
      "point=(0.250000000,0.500000000,2.000000000) prev_uv=(0.250000000,0.500000000) "
      "raw_uv=none urange=[0.000000000,1.000000000] vrange=[0.000000000,1.000000000] "
      "period_u=none period_v=none residual=2.000000000 |du|=1.000000000 |dv|=1.000000000 "
      "|point|=2.076656 d_u_lo=0.250000000 d_u_hi=0.750000000 d_v_lo=0.500000000 "
      "d_v_hi=0.500000000 near_uv=(0.250000000,0.500000000) near_dist=2.000000000 "
      "near_at_u_edge=false near_at_v_edge=false wide_uv=(0.250000000,0.500000000) "
      "wide_dist=2.000000000 snp_hint[uv=(0.250000000,0.500000000) dist=2.000000000] "
      "snp_mid[uv=(0.250000000,0.500000000) dist=2.000000000] "
      "surface=vantorel_kernel_modeling::geometry::surface::Surface");
}

TEST(BoundaryProjectionLines, FailureWithoutPreviousPairAtTheWrapStage) {
  // A sphere whose orientation is cleared has its angle direction in u.
  const ModelSurface sphere =
      geo::SphericalSurface{geo::Sphere{{0, 0, 0}, 1}, core::Matrix4::identity(), false};
  const std::string line = boundary_projection_failure_line(
      sphere, "brute-seed", 0, 0, 5, Point3(0, 0, 3), std::nullopt, Point2(7.0, NAN));
  for (const char* field :
       {" vertex=0/5 stage=normalize-rejected ", " prev_uv=none raw_uv=(7.000000000,NaN) ",
        " urange=[0.000000000,6.283185307] vrange=[0.000000000,3.141592654] ",
        " period_u=6.283185307 period_v=none ", " residual=NaN |du|=NaN |dv|=NaN ",
        " |point|=3.000000 prev=none near_uv="})
    EXPECT_NE(line.find(field), std::string::npos) << field << "\n" << line;
  // Without a previous pair both Newton attempts start in the middle.
  const auto hint = line.find("snp_hint["), mid = line.find("] snp_mid[");
  const auto end = line.find("] surface=");
  ASSERT_NE(end, std::string::npos);
  EXPECT_EQ(line.substr(hint + 9, mid - hint - 9), line.substr(mid + 10, end - mid - 10));
}

// Runs `body` with the trace switch set (to the empty value) or unset and
// returns what it wrote to standard error.
std::string traced(bool on, const std::function<void()>& body) {
  if (on) {
    setenv("MT_DEBUG_BOUNDARY_PROJECTION", "", 1);
  } else {
    unsetenv("MT_DEBUG_BOUNDARY_PROJECTION");
  }
  ::testing::internal::CaptureStderr();
  body();
  const std::string out = ::testing::internal::GetCapturedStderr();
  unsetenv("MT_DEBUG_BOUNDARY_PROJECTION");
  return out;
}

TEST(BoundaryProjectionLines, WrittenOnlyWhileTheSwitchIsPresent) {
  const ModelSurface plane = xy_plane();
  const std::vector<Point3> points{{0.2, 0.2, 0}, {0.6, 0.3, 0}, {0.4, 0.7, 0}};
  BoundaryPass rescued = pass_over(points, 1e-6);
  rescued.attempt = "brute-seed";
  BoundaryPass refused = pass_over(points, 1e-6);
  refused.search = exact_search(plane);
  refused.wrap = [](const Point2& uv, std::optional<Point2> previous) -> std::optional<Point2> {
    if (previous) return std::nullopt;
    return uv;
  };
  const auto run = [&] {
    EXPECT_TRUE(project_boundary_loop(plane, rescued));
    EXPECT_FALSE(project_boundary_loop(plane, refused));
  };
  EXPECT_EQ(traced(false, run), "");
  const std::string lines = traced(true, run);
  EXPECT_NE(lines.find("BPROJ_RESCUE face="), std::string::npos);
  EXPECT_NE(lines.find(" attempt=brute-seed vertex=0/3 rung=sampled uv=("), std::string::npos);
  EXPECT_NE(lines.find(" attempt=brute-seed vertex=1/3 uv=("), std::string::npos);
  EXPECT_NE(lines.find("BPROJ_FAIL face="), std::string::npos);
  EXPECT_NE(lines.find(" vertex=1/3 stage=normalize-rejected "), std::string::npos);
  EXPECT_EQ(lines.back(), '\n');
}

}  // namespace
}  // namespace vantorel::kernel::meshing
