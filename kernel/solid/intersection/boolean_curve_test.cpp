#include "kernel/solid/intersection/boolean_curve.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "base/panic.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/geometry/analytic_nurbs.hpp"
#include "kernel/geometry/sphere.hpp"
#include "kernel/geometry/surface_search.hpp"
#include "kernel/geometry/unit_circle.hpp"

namespace vantorel::kernel::solid {
namespace {

using geometry::Plane;
using geometry::Surface;

Surface plane(Point3 o, Vector3 u, Vector3 v) { return Plane{o, o + u, o + v}; }
// z = 0 and y = 0: they meet along the x axis.
Surface ground() { return plane({0, 0, 0}, {1, 0, 0}, {0, 1, 0}); }
Surface wall() { return plane({0, 0, 0}, {1, 0, 0}, {0, 0, 1}); }
Surface unit_sphere() { return geometry::SphericalSurface{geometry::Sphere{{0, 0, 0}, 1.0}}; }

double distance_to(const Surface& s, const Point3& p) {
  const auto uv = geometry::nearest_parameter(s, p, std::nullopt, 100);
  return uv ? core::distance(s.evaluate(uv->x, uv->y), p) : INFINITY;
}

// The unit sphere cut by the plane z = 0.5, with a leader on a slightly
// larger circle (a chord polygon of 24 points, closed).
IntersectionCurve sphere_circle() {
  const double r = std::sqrt(0.75) * 1.01;
  geometry::Polyline<Point3> leader;
  for (int k = 0; k <= 24; ++k) {
    const double a = 2.0 * M_PI * k / 24.0;
    leader.points.push_back({r * std::cos(a), r * std::sin(a), 0.5});
  }
  return IntersectionCurve{unit_sphere(), plane({0, 0, 0.5}, {1, 0, 0}, {0, 1, 0}), leader};
}

// The same circle on the sphere's rational spline form: v starts at +x, so
// the leader's first and last segments run across the seam.
IntersectionCurve spline_sphere_circle() {
  IntersectionCurve c = sphere_circle();
  c.surface0 = *geometry::nurbs_surface_from_sphere(geometry::Sphere{{0, 0, 0}, 1.0});
  return c;
}

std::string stop_text(const std::function<void()>& body) {
  try {
    body();
  } catch (const base::KernelPanic& p) {
    return p.what();
  }
  return "";
}

TEST(PolylineCut, SnapsOnlyAtTheLowerEndOfASegment) {
  struct Case {
    double t;
    std::size_t kept, rest;
    bool interpolated;
  };
  const Case cases[] = {{0.0, 1, 5, false},        {4.0, 5, 1, false},
                        {2.0000005, 3, 3, false},  {2.9999995, 4, 3, true},
                        {2.5, 4, 3, true}};
  for (const Case& c : cases) {
    geometry::Polyline<Point3> p{{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}}};
    const geometry::Polyline<Point3> rest = cut_polyline(p, c.t);
    EXPECT_EQ(p.points.size(), c.kept) << c.t;
    EXPECT_EQ(rest.points.size(), c.rest) << c.t;
    EXPECT_EQ(p.points.back(), rest.points.front()) << c.t;
    if (c.interpolated) {
      EXPECT_NEAR(rest.points.front().x, c.t, 1e-15);
    }
  }
  // The same operation on points of a parameter plane.
  geometry::Polyline<Point2> flat{{{0, 0}, {1, 1}}};
  EXPECT_EQ(cut_polyline(flat, 0.5).points.front(), (Point2{0.5, 0.5}));
}

TEST(PolylineEvaluation, EndsClampAndTheDirectionIsTheSegmentVector) {
  const geometry::Polyline<Point3> p{{{0, 0, 0}, {2, 0, 0}, {2, 3, 0}}};
  EXPECT_EQ(polyline_point(p, -1.0), (Point3{0, 0, 0}));
  EXPECT_EQ(polyline_point(p, 1.5), (Point3{2, 1.5, 0}));
  EXPECT_EQ(polyline_point(p, 7.0), (Point3{2, 3, 0}));
  EXPECT_EQ(polyline_direction(p, 0.5), (Vector3{2, 0, 0}));
  EXPECT_EQ(polyline_direction(p, 2.0), (Vector3{0, 3, 0}));  // the last point: last segment
  EXPECT_EQ(polyline_direction(p, 3.5), (Vector3{}));
  EXPECT_EQ(polyline_point(geometry::Polyline<Point3>{}, 0.3), (Point3{}));
}

TEST(IntersectionCurvePoints, InteriorPointsLieOnBothSurfacesAndEndsStayLeaderPoints) {
  const IntersectionCurve c = sphere_circle();
  EXPECT_EQ(c.point_at(0.0), c.leader.points.front());
  EXPECT_EQ(c.point_at(24.0 - 5e-7), c.leader.points.back());
  for (double t = 0.25; t < 24.0; t += 0.7) {
    const Point3 p = c.point_at(t);
    EXPECT_LT(distance_to(c.surface0, p), 1e-5) << t;
    EXPECT_LT(distance_to(c.surface1, p), 1e-5) << t;
  }
}

TEST(IntersectionCurvePoints, APointNoSearchCanPlaceIsTheLeaderPoint) {
  // Two parallel planes never meet.
  const IntersectionCurve c{ground(), plane({0, 0, 1}, {1, 0, 0}, {0, 1, 0}),
                            geometry::Polyline<Point3>{{{0, 0, 0.5}, {1, 0, 0.5}}}};
  EXPECT_EQ(c.point_at(0.5), (Point3{0.5, 0, 0.5}));
  EXPECT_FALSE(BooleanCurve(c).nearest_parameter({0.5, 0, 0.5}, std::nullopt, 100));
  // Neither side can be decided there.
  EXPECT_FALSE(intersection_curve_side(c));
}

TEST(IntersectionCurvePoints, SurfacesTouchingTangentiallyGiveTheirContactPoint) {
  // The plane x = 1 touches the unit sphere at (1, 0, 0).
  const Surface touching = plane({1, 0, 0}, {0, 1, 0}, {0, 0, 1});
  const auto found = point_on_both_surfaces(unit_sphere(), touching, {1.00001, 0, 0}, {0, 1, 0});
  ASSERT_TRUE(found);
  EXPECT_NEAR(core::distance(found->point, Point3{1, 0, 0}), 0.0, 1e-9);
}

TEST(IntersectionCurveDerivative, FollowsTheLeaderAlongTheLineOfBothSurfaces) {
  // Leader along the x axis: the derivative is the leader's own.
  const IntersectionCurve along{ground(), wall(), {{{0, 0, 0}, {2, 0, 0}}}};
  const Vector3 d = along.derivative(0.5);
  EXPECT_NEAR(d.x, 2.0, 1e-12);
  EXPECT_NEAR(d.y, 0.0, 1e-12);
  // Leader at 60° to the axis: along the axis, twice as long as the leader.
  const IntersectionCurve slanted{ground(), wall(),
                                  {{{0, 0, 0}, {0.5, std::sqrt(0.75), 0}}}};
  const Vector3 s = slanted.derivative(0.5);
  EXPECT_NEAR(s.x, 2.0, 1e-9);
  EXPECT_NEAR(s.y, 0.0, 1e-9);
  EXPECT_NEAR(s.z, 0.0, 1e-9);
}

TEST(BooleanCurveNearest, AZeroLengthLeaderGivesNoParameterInsteadOfZero) {
  const IntersectionCurve point_leader{ground(), wall(), {{{1, 0, 0}, {1, 0, 0}}}};
  EXPECT_FALSE(BooleanCurve(point_leader).nearest_parameter({1, 0.1, 0.1}, std::nullopt, 100));
  const IntersectionCurve c{ground(), wall(), {{{0, 0, 0}, {1, 0, 0}, {3, 0, 0}}}};
  const auto t = BooleanCurve(c).nearest_parameter({2, 0.3, -0.2}, std::nullopt, 100);
  ASSERT_TRUE(t);
  EXPECT_NEAR(*t, 1.5, 1e-9);
}

TEST(BooleanCurveDivision, StaysWithinToleranceOfTheCurveAndOnBothSurfaces) {
  const BooleanCurve curve(sphere_circle());
  const double tol = 1e-3;
  const auto d = boolean_curve_division(curve, 0.0, 24.0, tol);
  ASSERT_GE(d.points.size(), 3u);
  EXPECT_EQ(d.params.front(), 0.0);
  EXPECT_EQ(d.params.back(), 24.0);
  for (std::size_t k = 1; k + 1 < d.points.size(); ++k) {
    EXPECT_LT(distance_to(curve.intersection()->surface0, d.points[k]), 1e-5);
    EXPECT_LT(distance_to(curve.intersection()->surface1, d.points[k]), 1e-5);
  }
  // Chord midpoints stay within a few tolerances of the circle (the probe is
  // off centre, so the bound is loose).
  const double radius = std::sqrt(0.75);
  for (std::size_t k = 1; k + 2 < d.points.size(); ++k) {
    const Point3 m = d.points[k] + (d.points[k + 1] - d.points[k]) * 0.5;
    EXPECT_LT(radius - std::hypot(m.x, m.y), 2.0 * tol);
  }
  EXPECT_EQ(stop_text([&] { boolean_curve_division(curve, 0.0, 24.0, 1e-7); }),
            "tolerance must be no less than 0.000001");
}

TEST(BooleanCurveDivision, AStraightCurveOnBothSurfacesIsOneChord) {
  const BooleanCurve line(IntersectionCurve{ground(), wall(), {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}}});
  const auto d = boolean_curve_division(line, 0.0, 2.0, 1e-6);
  EXPECT_EQ(d.params, (std::vector<double>{0.0, 2.0}));
}

TEST(BooleanCurveDivision, ParallelDivisionMatchesTheSequentialOneAndStopsOnCancel) {
  const IntersectionCurve c = sphere_circle();
  const Point3 p0 = c.point_at(0.0), p1 = c.point_at(24.0);
  std::uint64_t budget = 65536;
  const auto sequential = divide_parameter_range(c, 0.0, 24.0, p0, p1, 1e-4, 100, budget);
  const auto parallel = divide_parameter_range_parallel(c, 0.0, 24.0, p0, p1, 1e-4, 100, 6);
  ASSERT_TRUE(parallel);
  EXPECT_EQ(parallel->params, sequential.params);
  EXPECT_EQ(parallel->points, sequential.points);

  const CancelToken token = CancelToken::make();
  token.cancel();
  const CancelScope scope(token);
  EXPECT_THROW(divide_parameter_range_parallel(c, 0.0, 24.0, p0, p1, 1e-4, 100, 6), Cancelled);
  std::uint64_t more = 65536;
  EXPECT_THROW(divide_parameter_range(c, 0.0, 24.0, p0, p1, 1e-4, 100, more), Cancelled);
}

TEST(BooleanCurveDivision, ProbeFractionDependsOnlyOnTheEndPoints) {
  EXPECT_NEAR(probe_fraction({0, 0, 0}, {1, 0, 0}), 0.5365, 1e-4);
  EXPECT_NEAR(probe_fraction({0, 0, 0}, {0, 0, 0}), 0.4661, 1e-4);
}

TEST(SurfaceTangency, ParallelNormalsTouchCrossingOnesDoNot) {
  EXPECT_TRUE(surfaces_tangent_at(ground(), ground(), {0.3, 0.2, 0}));
  EXPECT_TRUE(surfaces_tangent_at(ground(), plane({0, 0, 0}, {0, 1, 0}, {1, 0, 0}), {0, 0, 0}));
  EXPECT_FALSE(surfaces_tangent_at(ground(), wall(), {0.3, 0, 0}));
}

TEST(IntersectionCurveSide, TheLeaderDirectionAgainstTheNormalsDecides) {
  // na × nb = z × (−y) = +x: a leader along +x has s < 0, side 1.
  const IntersectionCurve forward{ground(), wall(), {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}}};
  const IntersectionCurve backward{ground(), wall(), {{{2, 0, 0}, {1, 0, 0}, {0, 0, 0}}}};
  EXPECT_EQ(intersection_curve_side(forward), 1);
  EXPECT_EQ(intersection_curve_side(backward), 2);
  // A one-point leader has no direction: undecided, not side 1.
  const IntersectionCurve point{ground(), wall(), {{{1, 0, 0}}}};
  EXPECT_FALSE(intersection_curve_side(point));
}

TEST(IntersectionCurveSide, AnEndStepBackOverALongerRunIsNotReadButAFoldsLongStepOnIs) {
  // Leaders along +x on ground ∩ wall (side 1), given by their x values.
  const struct {
    const char* name;
    std::vector<double> x;
  } leaders[] = {
      {"on past the end and back in one step",
       {0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 1.1, 1.2, 1.0}},
      {"out before the start and back in one step",
       {0.2, 0, 0.1, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0}},
      {"back over short steps, then on in one long one",
       {0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.58, 0.56, 0.54, 1.0}},
  };
  for (const auto& l : leaders) {
    SCOPED_TRACE(l.name);
    geometry::Polyline<Point3> leader;
    for (const double x : l.x) leader.points.push_back({x, 0, 0});
    EXPECT_EQ(intersection_curve_side(IntersectionCurve{ground(), wall(), leader}), 1);
  }
}

TEST(IntersectionCurveSide, AMirroringPlacementReversesTheNormalAndTheSide) {
  // The unit sphere placed by the mirror z ↦ −z covers the same points, but
  // its normal points inward, so the same leader gets the other side.
  IntersectionCurve plain = sphere_circle();
  IntersectionCurve mirrored = plain;
  mirrored.surface0 = geometry::SphericalSurface{
      geometry::Sphere{{0, 0, 0}, 1.0},
      core::Matrix4::from_cols({1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, 1}), true};
  const auto a = intersection_curve_side(plain);
  const auto b = intersection_curve_side(mirrored);
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
}

TEST(IntersectionCurveCut, BothPartsMeetAtTheExactPointAndKeepTheSurfaces) {
  IntersectionCurve c = sphere_circle();
  const std::size_t n = c.leader_size();
  const IntersectionCurve rest = c.cut(2.5);
  EXPECT_EQ(c.leader_size(), 4u);
  EXPECT_EQ(rest.leader_size(), n - 2);
  EXPECT_EQ(c.leader.points.back(), rest.leader.points.front());
  EXPECT_LT(distance_to(rest.surface0, rest.leader.points.front()), 1e-5);
  EXPECT_LT(distance_to(rest.surface1, rest.leader.points.front()), 1e-5);
}

// The rational cylinder of radius r about the z axis from z = 0 to z = h:
// u once round from +x (the seam at u = 0 and 1), v up.
Surface nurbs_cylinder(double r, double h) {
  std::vector<std::vector<core::Vector4>> rows;
  for (const core::Vector4& c : geometry::unit_circle().control_points())
    rows.push_back({{r * c.x, r * c.y, 0.0, c.w}, {r * c.x, r * c.y, h * c.w, c.w}});
  return geometry::NurbsSurface(geometry::unit_circle().knot_vec(),
                                geometry::KnotVec::bezier_knots(1), rows);
}

Surface spline_sphere() { return *geometry::nurbs_surface_from_sphere(geometry::Sphere{{0, 0, 0}, 1.0}); }

// The cylinder of radius r about the x axis from x = −2 to x = 2.
Surface nurbs_cylinder_along_x(double r) {
  std::vector<std::vector<core::Vector4>> rows;
  for (const core::Vector4& c : geometry::unit_circle().control_points())
    rows.push_back({{-2.0 * c.w, r * c.x, r * c.y, c.w}, {2.0 * c.w, r * c.x, r * c.y, c.w}});
  return geometry::NurbsSurface(geometry::unit_circle().knot_vec(),
                                geometry::KnotVec::bezier_knots(1), rows);
}

Surface plane_through(const Point3& o, const Vector3& u, const Vector3& v) {
  return geometry::Plane{o, o + u, o + v};
}

struct CrossingWalk {
  std::string name;
  std::function<Surface()> surface0, surface1;
  std::function<Point3(double)> curve;  // on both surfaces, over [0, 1]
  int steps;
};

std::vector<CrossingWalk> crossing_walks() {
  const auto circle = [](double r, double z, double from, double to) {
    return [=](double s) {
      const double a = from + (to - from) * s;
      return Point3(r * std::cos(a), r * std::sin(a), z);
    };
  };
  return {
      {"cylinder and plane, across the seam", [] { return nurbs_cylinder(1.0, 2.0); },
       [] { return plane_through({0, 0, 0.7}, {1, 0, 0}, {0, 1, 0}); }, circle(1.0, 0.7, -1.0, 1.0),
       90},
      {"cylinder and tilted plane, once round", [] { return nurbs_cylinder(1.0, 2.0); },
       [] { return plane_through({0, 0, 1.0}, {1, 0, -0.3}, {0, 1, 0}); },
       [](double s) {
         const double a = 0.2 + 6.2 * s;
         return Point3(std::cos(a), std::sin(a), 1.0 - 0.3 * std::cos(a));
       },
       150},
      {"cylinder and plane a hair above its base", [] { return nurbs_cylinder(1.0, 2.0); },
       [] { return plane_through({0, 0, 0.01}, {1, 0, 0}, {0, 1, 0}); }, circle(1.0, 0.01, 0.3, 2.0),
       60},
      {"sphere and plane beside its pole", spline_sphere,
       [] { return plane_through({0, 0, 0.999}, {1, 0, 0}, {0, 1, 0}); },
       circle(std::sqrt(1.0 - 0.999 * 0.999), 0.999, 0.3, 2.0), 60},
      {"sphere and plane, across the seam", spline_sphere,
       [] { return plane_through({0, 0, 0.5}, {1, 0, 0}, {0, 1, 0}); },
       circle(std::sqrt(0.75), 0.5, -1.5, 1.5), 100},
      {"two crossing cylinders", [] { return nurbs_cylinder(1.0, 2.0); },
       [] { return nurbs_cylinder_along_x(0.8); },
       [](double s) {
         // Shifted up by 1 so the curve lies inside the first cylinder's height.
         const double a = 0.3 + 5.5 * s, y = 0.8 * std::cos(a), z = 0.8 * std::sin(a);
         return Point3(std::sqrt(1.0 - y * y), y, z + 1.0);
       },
       160},
  };
}

// The second cylinder of the table moved up by 1, with its curve.
Surface raised(const Surface& s) {
  const auto& nurbs = std::get<geometry::NurbsSurface>(s.kind);
  std::vector<std::vector<core::Vector4>> rows = nurbs.control_points();
  for (auto& row : rows)
    for (core::Vector4& c : row) c.z += c.w;
  return geometry::NurbsSurface(nurbs.u_knot_vec(), nurbs.v_knot_vec(), rows);
}

// Walked along curves as a division walks them, each point seeded by the
// one found before it: every point is the unseeded one, across seams, beside
// a pole, a hair from a patch's side and with both surfaces splines. The
// leader runs a mesh's chord off the curve.
TEST(IntersectionCurve, SeededWalksAlongATableOfCurvesGiveTheUnseededPoints) {
  const Vector3 off(1e-4, -2e-4, 1.5e-4);
  for (const CrossingWalk& w : crossing_walks()) {
    IntersectionCurve c{w.surface0(), w.surface1(), {}};
    if (w.name == "two crossing cylinders") c.surface1 = raised(c.surface1);
    for (int k = 0; k <= w.steps; ++k) c.leader.points.push_back(w.curve(double(k) / w.steps) + off);
    std::optional<IntersectionPoint> seed;
    for (double t = 0.05; t < w.steps; t += 0.25) {
      const Point3 near = c.point_near(t, seed);
      ASSERT_TRUE(seed.has_value()) << w.name << " at " << t;
      EXPECT_LE(core::distance(near, c.point_at(t)), 1e-9) << w.name << " at " << t;
    }
  }
}

template <class T>
bool same_bits(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// The seeded starts carry the points their searches measured; a plane
// search from them answers as one from their parameters alone, bit for bit,
// along every curve of the table, both surfaces taking either place.
TEST(IntersectionCurve, SeededStartsWithTheirPointsGiveThePlainHintedSearch) {
  const Vector3 off(1e-4, -2e-4, 1.5e-4);
  for (const CrossingWalk& w : crossing_walks()) {
    Surface a = w.surface0(), b = w.surface1();
    if (w.name == "two crossing cylinders") b = raised(b);
    for (const auto& [s0, s1] : {std::pair{&a, &b}, std::pair{&b, &a}}) {
      std::optional<IntersectionPoint> seed;
      std::optional<geometry::SurfaceParameterBounds> range0, range1;
      int searched = 0;
      for (int k = 0; k <= w.steps; ++k) {
        const double t = double(k) / w.steps;
        const Point3 p = w.curve(t) + off;
        const Vector3 d = w.curve(t + 1e-3) - w.curve(t);
        if (seed) {
          bool seeded = false;
          const auto start0 = seeded_start_foot(*s0, range0, p, seed->parameter0, seeded);
          const auto start1 = start0 ? seeded_start_foot(*s1, range1, p, seed->parameter1, seeded)
                                     : std::nullopt;
          if (start0 && start1) {
            for (const auto& [s, start] : {std::pair{s0, &*start0}, std::pair{s1, &*start1}}) {
              if (start->point) {
                EXPECT_TRUE(same_bits(*start->point, s->evaluate(start->uv.x, start->uv.y)))
                    << w.name << " at " << t;
              }
            }
            const auto known = geometry::intersection_point_in_plane(*s0, *start0, *s1, *start1, p,
                                                                     d, geometry::kIntersectionTrials);
            const auto plain = geometry::intersection_point_in_plane(
                *s0, start0->uv, *s1, start1->uv, p, d, geometry::kIntersectionTrials);
            ASSERT_EQ(known.has_value(), plain.has_value()) << w.name << " at " << t;
            if (known) {
              ++searched;
              EXPECT_TRUE(same_bits(known->parameter0, plain->parameter0) &&
                          same_bits(known->point, plain->point) &&
                          same_bits(known->parameter1, plain->parameter1))
                  << w.name << " at " << t;
            }
          }
        }
        seed = point_on_both_surfaces(*s0, *s1, p, d);
      }
      EXPECT_GE(searched, w.steps / 2) << w.name;
      EXPECT_TRUE(range0 || range1) << w.name;
    }
  }
}

TEST(IntersectionCurve, PointsSeededByANeighbourAreTheUnseededPoints) {
  const IntersectionCurve c = spline_sphere_circle();
  // Walked along the curve, each point seeded by the one before it; the walk
  // crosses the seam twice, where the seeded Newton leaves the range.
  std::optional<IntersectionPoint> seed;
  for (double t = 0.05; t < 24.0; t += 0.1) {
    const Point3 near = c.point_near(t, seed);
    ASSERT_TRUE(seed.has_value()) << t;
    EXPECT_LE(core::distance(near, c.point_at(t)), 1e-9) << t;
    EXPECT_NEAR(core::magnitude(near.to_vec()), 1.0, 1e-9) << t;
    EXPECT_NEAR(near.z, 0.5, 1e-9) << t;
  }
  // Seeds from the far side of the circle and from its mirror image below
  // the equator still give the crossing of the plane nearest the leader,
  // never the other one.
  std::optional<IntersectionPoint> far = point_on_both_surfaces(c, 12.0);
  ASSERT_TRUE(far.has_value());
  const IntersectionPoint below{{1.0 - far->parameter0.x, far->parameter0.y}, {}, far->parameter1};
  for (const IntersectionPoint& wrong : {*far, below}) {
    for (double t : {0.5, 6.3, 23.5}) {
      std::optional<IntersectionPoint> s = wrong;
      EXPECT_LE(core::distance(c.point_near(t, s), c.point_at(t)), 1e-9) << t;
    }
  }
}

}  // namespace
}  // namespace vantorel::kernel::solid
