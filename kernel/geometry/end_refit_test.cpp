/*
 * Checks the re-fit of parameter curve ends, mostly with a search that answers (x, y) and is
 * steered by the z of the point asked for. The recorded calls show the hints, the trial counts and
 * the number of searches; the curve afterwards shows what was written. The last test leaves the
 * recorder out and compares the model's own search with known foot points.
 */
#include "kernel/geometry/end_refit.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vantorel::kernel::geometry {
namespace {

// A stand-in search on the plane z = 0 with (u, v) = (x, y), recording its
// calls. Points with z > 1 are never found; points with 0.1 < z ≤ 1 are
// found only without a hint (so that the unhinted retry shows).
struct RecordingSearch {
  // One request as it arrived, kept even when the answer is none.
  struct Call {
    Point3 point;
    std::optional<Point2> hint;
    std::size_t trials;
  };
  std::vector<Call> calls;

  // The returned function points back to this recorder, which must outlive it. Several curves
  // re-fitted with it add to one list.
  NearestParameterSearch function() {
    return [this](const Surface&, const Point3& p, std::optional<Point2> hint,
                  std::size_t trials) -> std::optional<Point2> {
      calls.push_back({p, hint, trials});
      // z = 0.5 misses with a hint and hits without one; z = 2 misses both times, which costs two
      // calls when there was a hint.
      if (p.z > 1.0 || (p.z > 0.1 && hint)) return std::nullopt;
      return Point2(p.x, p.y);
    };
  }
};

// (u, v) equals (x, y) on this plane, in line with the recorder's answers.
Surface plane() { return Plane{Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)}; }

ParameterCurve on_plane(UvCurve curve) { return ParameterCurve(std::move(curve), plane()); }

UvConic circle() { return UvConic{{UnitConic::Ellipse, {0, 1}}, Matrix3::identity(), true}; }

TEST(RefitEnds, WritesBothEndsOfEveryParameterCurveKind) {
  // Both points have z = 0, so the first attempt succeeds for each and a case takes exactly two
  // calls, the conic included.
  const Point3 s(0.5, 0.25, 0), e(3, 4, 0);
  const Point2 su(0.5, 0.25), eu(3, 4);
  struct Case {
    const char* name;
    UvCurve before;
    UvCurve after;
  };
  // The inner point (7, 7) has to survive. In the rational case the end (3, 4) keeps weight 0.5
  // and is stored as (1.5, 2, 0.5).
  const Case cases[] = {
      {"line", Line<Point2>{Point2(0, 0), Point2(1, 1)}, Line<Point2>{su, eu}},
      {"polyline", Polyline<Point2>{{Point2(0, 0), Point2(7, 7), Point2(1, 1)}},
       Polyline<Point2>{{su, Point2(7, 7), eu}}},
      {"one-point polyline ends on the end", Polyline<Point2>{{Point2(0, 0)}},
       Polyline<Point2>{{eu}}},
      {"B-spline",
       BsplineCurve<Point2>(KnotVec::bezier_knots(2), {Point2(0, 0), Point2(7, 7), Point2(1, 1)}),
       BsplineCurve<Point2>(KnotVec::bezier_knots(2), {su, Point2(7, 7), eu})},
      // Weights stay: (0.5, 0.25) at weight 2 is (1.0, 0.5, 2.0).
      {"rational B-spline",
       NurbsCurve<Vector3>(KnotVec::bezier_knots(1), {Vector3(0, 0, 2), Vector3(2, 2, 0.5)}),
       NurbsCurve<Vector3>(KnotVec::bezier_knots(1),
                           {Vector3(1.0, 0.5, 2.0), Vector3(1.5, 2, 0.5)})},
      {"conic is never changed", circle(), circle()},
  };
  for (const Case& c : cases) {
    RecordingSearch search;
    ParameterCurve curve = on_plane(c.before);
    refit_ends(curve, s, e, search.function());
    EXPECT_EQ(curve.curve, c.after) << c.name;
    ASSERT_EQ(search.calls.size(), 2u) << c.name;
    EXPECT_EQ(search.calls[0].trials, 100u) << c.name;
  }
}

TEST(RefitEnds, HintsWithTheOldEndsAndRetriesWithoutThem) {
  RecordingSearch search;
  ParameterCurve curve =
      on_plane(NurbsCurve<Vector3>(KnotVec::bezier_knots(1), {Vector3(2, 4, 2), Vector3(3, 3, 3)}));
  // The start at z = 0.5 is refused with its hint and found on the retry; the end at z = 0 is
  // found at once. That makes three calls.
  refit_ends(curve, Point3(0.5, 0.5, 0.5), Point3(2, 2, 0), search.function());
  ASSERT_EQ(search.calls.size(), 3u);
  EXPECT_EQ(search.calls[0].hint, Point2(1, 2));  // the control point over its weight
  EXPECT_EQ(search.calls[1].hint, std::nullopt);
  EXPECT_EQ(search.calls[2].hint, Point2(1, 1));
  const auto& points = std::get<NurbsCurve<Vector3>>(curve.curve.kind).control_points();
  // (0.5, 0.5) times the old weight 2; the end (2, 2) at weight 3 becomes (6, 6, 3) in the same
  // way.
  EXPECT_EQ(points[0], Vector3(1, 1, 2));
  EXPECT_EQ(points[1], Vector3(6, 6, 3));

  RecordingSearch conic_search;
  ParameterCurve conic = on_plane(circle());
  refit_ends(conic, Point3(0, 0, 0), Point3(1, 0, 0), conic_search.function());
  // A conic offers no hint, so there is nothing to retry: one call for each end.
  ASSERT_EQ(conic_search.calls.size(), 2u);
  EXPECT_EQ(conic_search.calls[0].hint, std::nullopt);
  EXPECT_EQ(conic_search.calls[1].hint, std::nullopt);
}

TEST(RefitEnds, AFailedSearchKeepsBothOldEnds) {
  const UvCurve line = Line<Point2>{Point2(0, 0), Point2(1, 1)};
  // Whichever end has z = 2 misses twice, with and without its hint, and the other is found in one
  // call.
  for (const auto& [start, end] :
       {std::pair{Point3(5, 5, 2), Point3(1, 1, 0)}, std::pair{Point3(1, 1, 0), Point3(5, 5, 2)}}) {
    RecordingSearch search;
    ParameterCurve curve = on_plane(line);
    refit_ends(curve, start, end, search.function());
    // The end that was found must not be written either.
    EXPECT_EQ(curve.curve, line);
    EXPECT_EQ(search.calls.size(), 3u);  // the end search runs in any case
  }
}

TEST(RefitParameterEnds, ReachesEveryParameterCurveInside) {
  const Point3 s(0.5, 0.25, 0), e(3, 4, 0);
  const UvCurve refitted = Line<Point2>{Point2(0.5, 0.25), Point2(3, 4)};
  const UvCurve line = Line<Point2>{Point2(0, 0), Point2(1, 1)};

  // A B-spline in space holds no (u, v) values, so not one search may run.
  Curve space = BsplineCurve<Point3>(KnotVec::bezier_knots(1), {Point3(0, 0, 0), Point3(1, 1, 1)});
  RecordingSearch untouched;
  refit_parameter_ends(space, s, e, untouched.function());
  EXPECT_TRUE(untouched.calls.empty());

  // Leader and both boundaries are parameter curves with the same old line, so all three must end
  // up equal.
  Curve intersection =
      IntersectionCurve(plane(), plane(), on_plane(line), on_plane(line), on_plane(line));
  RecordingSearch search;
  refit_parameter_ends(intersection, s, e, search.function());
  const auto& ic = std::get<IntersectionCurve>(intersection.kind);
  EXPECT_EQ(std::get<ParameterCurve>(ic.leader->kind).curve, refitted);
  EXPECT_EQ(ic.boundary0->curve, refitted);
  EXPECT_EQ(ic.boundary1->curve, refitted);
  // Three curves with two ends each, all found at the first attempt.
  EXPECT_EQ(search.calls.size(), 6u);
}

// Without a search argument the surface's own nearest-point search places
// the ends: foot points on a plane (u = x/2, v = y/4 here), nothing for a
// point on a ring torus's core circle, where the old ends stay.
TEST(RefitEnds, ModelSearchPlacesEndsAtFootPoints) {
  const Surface stretched = Plane{Point3(0, 0, 0), Point3(2, 0, 0), Point3(0, 4, 0)};
  // The core circle has radius 3. Its point (3, 0, 0) is equally far from a whole circle of the
  // tube, so it has no single foot point.
  const Surface torus = ToroidalSurface{{{0, 0, 0}, 3.0, 1.0}, Matrix4::identity(), true};
  const UvCurve line = Line<Point2>{Point2(0, 0), Point2(1, 1)};
  struct Case {
    const char* name;
    Surface surface;
    Point3 start, end;
    Point2 start_uv, end_uv;
  };
  // On the plane the height drops out: (1, 1, 0.3) gives (0.5, 0.25). On the torus the start (4,
  // 0, 0) lies on the surface, but the end fails, so the old (0, 0) and (1, 1) are expected.
  const Case cases[] = {
      {"plane", stretched, Point3(1, 1, 0.3), Point3(2, 2, -1), Point2(0.5, 0.25),
       Point2(1, 0.5)},
      {"end on the torus core", torus, Point3(4, 0, 0), Point3(3, 0, 0), Point2(0, 0),
       Point2(1, 1)},
  };
  for (const Case& c : cases) {
    Curve curve = ParameterCurve(line, c.surface);
    refit_parameter_ends(curve, c.start, c.end);
    // std::get throws on another kind, so this also requires that the curve is still a line.
    const auto& refitted = std::get<Line<Point2>>(std::get<ParameterCurve>(curve.kind).curve.kind);
    EXPECT_NEAR(refitted.p0.x, c.start_uv.x, 1e-9) << c.name;
    EXPECT_NEAR(refitted.p0.y, c.start_uv.y, 1e-9) << c.name;
    EXPECT_NEAR(refitted.p1.x, c.end_uv.x, 1e-9) << c.name;
    EXPECT_NEAR(refitted.p1.y, c.end_uv.y, 1e-9) << c.name;
  }
}

}  // namespace
}  // namespace vantorel::kernel::geometry
