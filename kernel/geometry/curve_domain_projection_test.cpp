#include "kernel/geometry/curve_domain_projection.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "kernel/geometry/curve_domain_projection_impl.hpp"
#include "kernel/geometry/domain_projection_impl.hpp"
#include "kernel/geometry/testing/surface_search_test_fixtures.hpp"
#include "kernel/geometry/testing/test_support.hpp"
#include "kernel/traits/model_curve_division.hpp"

namespace vantorel::kernel::geometry {
namespace {

using curve_domain_projection_detail::ProjectionContext;
using testing::stop_text;

using UvPoints = std::vector<Point2>;

// A point projection that records its calls and answers from `answer`.
struct RecordedProjection {
  struct Call {
    Point3 point;
    std::optional<Point2> hint;
  };
  std::vector<Call> calls;
  std::function<std::optional<Point2>(const Point3&, std::optional<Point2>)> answer;

  ProjectionContext context() {
    return {[this](const Surface&, const Point3& p, std::optional<Point2> hint,
                   const ProjectionDomain&) {
              calls.push_back({p, hint});
              return answer(p, hint);
            },
            nullptr, {}};
  }
};

// The (u, v) of a point of the plane z = 0 through (0,0,0), (1,0,0), (0,1,0).
std::optional<Point2> flat_uv(const Point3& p, std::optional<Point2>) { return Point2(p.x, p.y); }

const Plane kFloor{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};

BsplineSurface<Point3> wavy_sheet() {
  return BsplineSurface<Point3>(KnotVec::bezier_knots(2), KnotVec::bezier_knots(2),
                                {{{0, 0, 0}, {0, 1, 0.5}, {0, 2, 0}},
                                 {{1, 0, 0.4}, {1, 1, 1}, {1, 2, 0.2}},
                                 {{2, 0, 0}, {2, 1, 0.3}, {2, 2, 0.6}}});
}

// Column j of a B-spline surface as a curve of its own.
BsplineCurve<Point3> column_of(const BsplineSurface<Point3>& s, std::size_t j) {
  std::vector<Point3> points;
  for (const auto& row : s.control_points()) points.push_back(row[j]);
  return BsplineCurve<Point3>(s.u_knot_vec(), points);
}

void expect_uv_points(const std::optional<UvPoints>& actual, const UvPoints& expected,
                      double tol = 1e-9) {
  ASSERT_TRUE(actual.has_value());
  ASSERT_EQ(actual->size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR((*actual)[i].x, expected[i].x, tol) << i;
    EXPECT_NEAR((*actual)[i].y, expected[i].y, tol) << i;
  }
}

// ------------------------------------------------------------ exact answers

TEST(ProjectCurveToDomain, LinesOnAPlaneGiveTheirEndsWithoutSampling) {
  RecordedProjection never{{}, [](const Point3&, std::optional<Point2>) -> std::optional<Point2> {
                             ADD_FAILURE() << "sampled";
                             return std::nullopt;
                           }};
  const Curve line = Line<Point3>{{0.5, 2, 0}, {-1, 0.25, 0}};
  expect_uv_points(curve_domain_projection_detail::project_curve_to_domain(line, kFloor, 1e-7,
                                                                            never.context()),
                   {{0.5, 2}, {-1, 0.25}});
}

TEST(ProjectCurveToDomain, BoundaryColumnsAnswerInTheCurvesDirection) {
  const BsplineSurface<Point3> sheet = wavy_sheet();
  const BsplineCurve<Point3> last_column = column_of(sheet, 2);  // v = 1, u from 0 to 1
  expect_uv_points(project_curve_to_domain(last_column, sheet, 0.01), {{0, 1}, {1, 1}});

  std::vector<Point3> reversed = last_column.control_points();
  std::reverse(reversed.begin(), reversed.end());
  expect_uv_points(project_curve_to_domain(BsplineCurve<Point3>(KnotVec::bezier_knots(2), reversed),
                                           sheet, 0.01),
                   {{1, 1}, {0, 1}});
}

TEST(ProjectCurveToDomain, ParameterCurvesAnswerOnlyOnTheirOwnSurface) {
  const UvCurve uv = BsplineCurve<Point2>(KnotVec::bezier_knots(2), {{0.1, 0.1}, {0.9, 0.2}, {0.5, 0.9}});
  const Curve on_sheet = ParameterCurve(uv, wavy_sheet());
  const auto points = project_curve_to_domain(on_sheet, wavy_sheet(), 0.001);
  ASSERT_TRUE(points.has_value());
  EXPECT_GT(points->size(), 3u);
  expect_uv_points(UvPoints{points->front(), points->back()}, {{0.1, 0.1}, {0.5, 0.9}});

  // The same (u, v) curve on the plane lies on the plane too, but belongs to
  // another surface: no answer, and no sampling.
  const Curve on_floor = ParameterCurve(uv, kFloor);
  EXPECT_FALSE(project_curve_to_domain(on_floor, wavy_sheet(), 0.001));
  EXPECT_FALSE(project_curve_to_domain(ParameterCurve(uv, wavy_sheet()), kFloor, 0.001));
}

TEST(ProjectCurveToDomain, IntersectionCurvesUseTheMatchingBoundaryOrTheirLeader) {
  const Surface sheet = wavy_sheet();
  const UvCurve diagonal = Line<Point2>{{0.2, 0.3}, {0.8, 0.6}};
  const ParameterCurve on_sheet(diagonal, sheet);
  const Curve leader = on_sheet;
  const Plane other{{0, 0, 5}, {1, 0, 5}, {0, 0, 6}};

  // boundary1 follows the leader on the sheet.
  const Curve both = IntersectionCurve(other, sheet, leader, std::nullopt, on_sheet);
  expect_uv_points(project_curve_to_domain(both, sheet, 0.01), {{0.2, 0.3}, {0.8, 0.6}});

  // On its own surface0 without boundary0: the leader is projected, here a
  // parameter curve of that very surface.
  const Curve bare = IntersectionCurve(sheet, other, leader);
  expect_uv_points(project_curve_to_domain(bare, sheet, 0.01), {{0.2, 0.3}, {0.8, 0.6}});

  // On a third surface: the leader is divided and its samples projected.
  RecordedProjection flat{{}, flat_uv};
  const auto points = curve_domain_projection_detail::project_curve_to_domain(
      bare, kFloor, 0.01, flat.context());
  const auto samples = traits::model_curve_division(leader, 0, 1, 0.01).points;
  ASSERT_TRUE(points.has_value());
  ASSERT_EQ(points->size(), samples.size());
  ASSERT_EQ(flat.calls.size(), samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    EXPECT_EQ(flat.calls[i].point, samples[i]);
    EXPECT_EQ((*points)[i], Point2(samples[i].x, samples[i].y));
  }
}

// ------------------------------------------------------- sampled projection

TEST(ProjectCurveToDomain, TheChainHandsEachSampleItsPredecessorsAnswer) {
  RecordedProjection flat{{}, flat_uv};
  const Curve off_plane = Line<Point3>{{0, 0, 1}, {2, 1, 1}};  // not on the floor: sampled
  expect_uv_points(curve_domain_projection_detail::project_curve_to_domain(off_plane, kFloor, 0.01,
                                                                            flat.context()),
                   {{0, 0}, {2, 1}});
  ASSERT_EQ(flat.calls.size(), 2u);
  EXPECT_FALSE(flat.calls[0].hint);
  EXPECT_EQ(flat.calls[1].hint, Point2(0, 0));
}

TEST(ProjectCurveToDomain, ABrokenChainIsRetriedSampleBySampleWithoutHints) {
  // The second sample is found only without a hint.
  RecordedProjection picky{{}, [](const Point3& p, std::optional<Point2> hint) -> std::optional<Point2> {
                             if (p.x > 1 && hint) return std::nullopt;
                             return Point2(p.x, p.y);
                           }};
  const Curve off_plane = Line<Point3>{{0, 0, 1}, {2, 1, 1}};
  expect_uv_points(curve_domain_projection_detail::project_curve_to_domain(off_plane, kFloor, 0.01,
                                                                            picky.context()),
                   {{0, 0}, {2, 1}});
  ASSERT_EQ(picky.calls.size(), 4u);  // chain: 2, then both again on their own
  EXPECT_FALSE(picky.calls[2].hint);
  EXPECT_FALSE(picky.calls[3].hint);

  // A start point that cannot be projected at all gives nothing.
  RecordedProjection blind{{}, [](const Point3& p, std::optional<Point2>) -> std::optional<Point2> {
                             if (p.x < 1) return std::nullopt;
                             return Point2(p.x, p.y);
                           }};
  EXPECT_FALSE(curve_domain_projection_detail::project_curve_to_domain(off_plane, kFloor, 0.01,
                                                                        blind.context()));
}

// Every model surface kind (placed ones under three placements, both
// orientations): a curve on the surface, divided and projected, lands in the
// domain and maps back onto its samples.
TEST(ProjectCurveToDomain, SampledPointsLieInTheDomainAndMapBackOntoTheCurve) {
  for (const testing::NamedSurface& named : testing::every_kind()) {
    SCOPED_TRACE(named.name);
    const Surface& s = named.surface;
    // The leader is a parameter curve of s; asked on s through an
    // intersection curve of two unrelated planes, it is divided and sampled.
    const UvCurve uv = Line<Point2>{testing::interior(s, 0.2, 0.3), testing::interior(s, 0.7, 0.55)};
    const Curve leader = ParameterCurve(uv, s);
    const Plane a{{0, 0, 9}, {1, 0, 9}, {0, 1, 9}}, b{{0, 9, 0}, {1, 9, 0}, {0, 9, 1}};
    const Curve curve = IntersectionCurve(a, b, leader);
    const auto points = project_curve_to_domain(curve, s, 0.05);
    const auto samples = traits::model_curve_division(leader, 0, 1, 0.05).points;
    ASSERT_TRUE(points.has_value());
    ASSERT_EQ(points->size(), samples.size());
    const ProjectionDomain domain = projection_domain(s);
    for (std::size_t i = 0; i < samples.size(); ++i) {
      EXPECT_TRUE(domain_contains(domain, (*points)[i])) << i;
      testing::expect_near(s.evaluate((*points)[i].x, (*points)[i].y), samples[i], 1e-5,
                           "sample " + std::to_string(i));
    }
    const auto report = project_curve_to_domain_report(curve, s, 0.05);
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->outside_domain, 0u);
  }
}

TEST(ProjectCurveToDomain, ReportCountsAnswersOutsideTheDomain) {
  // The sheet's plane continues beyond its [0, 1]² patch; a straight edge out
  // there has an exact image outside the domain.
  const BsplineSurface<Point3> flat(KnotVec::bezier_knots(1), KnotVec::bezier_knots(1),
                                    {{{0, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {1, 1, 0}}});
  const Curve outside = Line<Point3>{{-1, 0.5, 0}, {-0.5, 0.5, 0}};
  const auto report = project_curve_to_domain_report(outside, flat, 0.01);
  ASSERT_TRUE(report.has_value());
  expect_uv_points(report->points, {{-1, 0.5}, {-0.5, 0.5}});
  EXPECT_EQ(report->outside_domain, 2u);
  EXPECT_EQ(project_curve_to_domain(outside, flat, 0.01), report->points);
}

TEST(ProjectCurveToDomain, TracesOneLinePerSampledProjectionAlsoWhenItFails) {
  // The model chain with searches that never answer, counted like the
  // debug switch counts.
  const domain_projection_detail::ProjectionSearches nothing{
      [](const Surface&, const Point3&, std::optional<Point2>, std::size_t) { return std::optional<Point2>(); },
      [](const Surface&, const Point3&, std::optional<Point2>, std::size_t) { return std::optional<Point2>(); }};
  ProjectionChainStats stats;
  std::vector<std::string> lines;
  const ProjectionContext context{
      [&](const Surface& s, const Point3& p, std::optional<Point2> hint, const ProjectionDomain& d) {
        return domain_projection_detail::project_nearest_first(nothing, s, p, hint, d, &stats);
      },
      &stats, [&](std::string_view line) { lines.emplace_back(line); }};
  const Curve off_plane = Line<Point3>{{0, 0, 1}, {2, 1, 1}};
  EXPECT_FALSE(curve_domain_projection_detail::project_curve_to_domain(off_plane, kFloor, 0.01, context));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0],
            "[proj-chain] order=nearest-first kind=plane samples=2 ok=false points=0 a0=0 a1=0 "
            "a2=0 a3=0 rejected=0 fallback=0 none=2 solves=4 nonfinite=0 dom_u=none dom_v=none "
            "u=[NaN,NaN] v=[NaN,NaN] digest=0xcbf29ce484222325");

  // An exact answer writes no line; the next sampled one starts from zero.
  EXPECT_TRUE(curve_domain_projection_detail::project_curve_to_domain(
      Line<Point3>{{0, 0, 0}, {1, 1, 0}}, kFloor, 0.01, context));
  EXPECT_EQ(lines.size(), 1u);
  EXPECT_FALSE(curve_domain_projection_detail::project_curve_to_domain(off_plane, kFloor, 0.01, context));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], lines[0]);
}

// The switch is read once per process: this case runs in a child of its own.
class ProjectionTraceDeathTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Exits with 1 when the sampled projection found its points.
[[noreturn]] void project_with_the_switch_set() {
  setenv("MT_MODELING_DEBUG_PROJECTION", "", 1);
  const Curve off_plane = Line<Point3>{{0, 0, 1}, {2, 1, 1}};
  const bool found = project_curve_to_domain(off_plane, kFloor, 0.01).has_value();
  (void)project_curve_to_domain(Line<Point3>{{0, 0, 0}, {1, 1, 0}}, kFloor, 0.01);  // exact: no line
  std::exit(found ? 1 : 2);
}

TEST_F(ProjectionTraceDeathTest, WithTheSwitchSetEachSampledProjectionWritesOneLine) {
  EXPECT_EXIT(project_with_the_switch_set(), ::testing::ExitedWithCode(1),
              "^\\[proj-chain\\] order=nearest-first kind=plane samples=2 ok=true points=2 "
              "a0=2 a1=0 a2=0 a3=0 rejected=0 fallback=0 none=0 solves=2 nonfinite=0 dom_u=none "
              "dom_v=none u=\\[0\\.000000000,2\\.000000000\\] "
              "v=\\[0\\.000000000,1\\.000000000\\] digest=0x[0-9a-f]{16}\n$");
}

// ------------------------------------------------------------- uv polylines

TEST(UvPolyline, LinesGiveTheirEndsOtherKindsAreDividedWithinTheTolerance) {
  const ParameterCurve line(UvCurve(Line<Point2>{{0, 1}, {2, 3}}), kFloor);
  expect_uv_points(uv_polyline(line, 1e-9), {{0, 1}, {2, 3}});  // any tolerance

  const ParameterCurve arc(UvCurve(BsplineCurve<Point2>(KnotVec::bezier_knots(2),
                                                        {{0, 0}, {1, 2}, {2, 0}})),
                           kFloor);
  const auto coarse = uv_polyline(arc, 0.1);
  const auto fine = uv_polyline(arc, 0.001);
  ASSERT_TRUE(coarse && fine);
  EXPECT_LT(coarse->size(), fine->size());
  expect_uv_points(UvPoints{fine->front(), fine->back()}, {{0, 0}, {2, 0}});
  EXPECT_EQ(stop_text([&] { (void)uv_polyline(arc, 1e-7); }), "tolerance must be no less than 1e-6");

  const ParameterCurve empty(UvCurve(Polyline<Point2>{}), kFloor);
  EXPECT_FALSE(uv_polyline(empty, 0.01));
}

TEST(ProjectCurveToDomain, DivisionStopsPassThrough) {
  const Curve arc = BsplineCurve<Point3>(KnotVec::bezier_knots(2), {{0, 0, 1}, {1, 2, 1}, {2, 0, 1}});
  EXPECT_EQ(stop_text([&] { (void)project_curve_to_domain(arc, kFloor, 1e-7); }),
            "tolerance must be no less than 1e-6");
}

}  // namespace
}  // namespace vantorel::kernel::geometry
