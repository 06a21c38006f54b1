/*
 * Exercises the circular fillet surface on three levels: interpolation of given section arcs, the
 * fit measure, and the driver that samples, builds, measures and refines until its stopping rule
 * ends the search. Most cases use a right-angle edge between two planes, where the exact result is
 * known and tolerances can sit near rounding. The upright cylinder on a floor supplies a curved
 * edge on which the driver needs more than one pass. The stopping rule is also checked alone, as a
 * table of verdicts, because a geometric fixture can hardly reach each of its branches.
 */
#include "kernel/fillet/surfaces/circular_surface.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "kernel/cancel/cancel.hpp"
#include "kernel/fillet/surfaces/circular_surface_impl.hpp"
#include "kernel/fillet/surfaces/testing/surface_test_fixtures.hpp"

namespace vantorel::kernel::fillet {
namespace {

using geometry::KnotVec;
using testing::distance_from_axis;
using testing::quarter_circle;
using testing::RightAngleEdge;

// Returned as a radius, this makes the sampler fail to place a ball at that position.
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// The unit cylinder about the z axis over the first quadrant, z from 0 to
// 2, standing on the floor: its foot is the quarter circle of the fixtures.
NurbsSurface quarter_cylinder() {
  // The middle control point of a rational quadratic quarter circle has weight cos 45° = √2/2; its
  // stored entry (w, w, 0, w) is the point (1, 1, 0) multiplied by that weight.
  const double w = std::sqrt(2.0) / 2.0;
  const Vector4 arc[3] = {{1, 0, 0, 1}, {w, w, 0, w}, {0, 1, 0, 1}};
  std::vector<std::vector<Vector4>> rows;
  // Control points are homogeneous, so a lift of 2 is added as 2·w. A plain 2 would put the middle
  // point at 2/0.707 ≈ 2.83, and the upper rim would no longer be flat.
  for (const Vector4& a : arc) rows.push_back({a, a + Vector4{0, 0, 2 * a.w, 0}});
  return NurbsSurface(KnotVec::bezier_knots(2), KnotVec::bezier_knots(1), rows);
}

NurbsSurface wide_floor() { return testing::plane_patch({-1, -1, 0}, {4, 0, 0}, {0, 4, 0}); }

TEST(AdaptiveCircularSurface, RightAngleEdgeIsAQuarterCylinderInOnePass) {
  struct Case {
    double radius;
    std::uint64_t count;
  };
  const RightAngleEdge edge;
  // A count of n gives n + 1 sections. Count 3 is thus the smallest that can be interpolated (four
  // sections), while count 1 gives two, which the interpolation declines, so that surface comes
  // from the pieced fallback and must meet the same checks.
  for (const Case c : {Case{0.5, 8}, Case{0.25, 3}, Case{1.5, 96}, Case{0.5, 1}}) {
    SCOPED_TRACE(c.count);
    const RadiusFunction radius = constant_radius(c.radius);
    // The input struct holds references, so the radius needs a named object; the temporary for the
    // empty fixed ends lives until the call's full expression ends, and the returned fit owns its
    // surface.
    const auto fit = fit_adaptive_circular_surface(
        {edge.floor, edge.wall, edge.edge, c.count, radius, false, true, false, false, {}});
    ASSERT_TRUE(fit);
    EXPECT_EQ(fit->passes, 1u);
    EXPECT_LE(fit->fit, 1.0);
    EXPECT_EQ(fit->sections, c.count + 1);
    const NurbsSurface& s = fit->surface;
    for (int i = 0; i <= 12; ++i)
      for (int j = 0; j <= 12; ++j) {
        const Point3 p = s.evaluate(i / 12.0, j / 12.0);
        EXPECT_NEAR(distance_from_axis(p, c.radius), c.radius, 1e-12) << i << " " << j;
        EXPECT_NEAR(p.y, edge.length * j / 12.0, 1e-12);
      }
    // u runs from the floor to the wall, v along the edge.
    EXPECT_LT(core::distance(s.evaluate(0, 0), Point3{c.radius, 0, 0}), 1e-12);
    EXPECT_LT(core::distance(s.evaluate(1, 1), Point3{0, edge.length, c.radius}), 1e-12);
  }
}

TEST(InterpolatedCircularSurface, SectionsLieAtEvenVWithOrWithoutExtensions) {
  const RightAngleEdge edge;
  const std::vector<BallContact> all = edge.sections(10, 0.5);
  struct Case {
    std::size_t n;
    bool start, end, built;
  };
  // A surface is built when at least four sections remain after the extensions are taken off: 5
  // with one extension leaves 4, but 5 with two leaves 3. The cases with 0 and 1 sections cover
  // the early size test, without which the unsigned subtraction would wrap to a huge count.
  const Case cases[] = {{4, false, false, true}, {3, false, false, false}, {5, true, false, true},
                        {4, true, false, false}, {5, false, true, true},   {6, true, true, true},
                        {5, true, true, false},  {11, true, true, true},   {0, false, false, false},
                        {1, true, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.n << c.start << c.end);
    // A prefix of evenly spaced sections is itself evenly spaced, so section k of n is expected at
    // v = k/(n − 1) whatever the prefix length.
    const std::span<const BallContact> sections(all.data(), c.n);
    const auto surface = interpolate_circular_surface(sections, c.start, c.end);
    ASSERT_EQ(surface.has_value(), c.built);
    if (!surface) continue;
    EXPECT_EQ(surface->n_u(), 6u);
    EXPECT_EQ(surface->v_degree(), 3u);
    for (std::size_t k = 0; k < c.n; ++k) {
      const double v = static_cast<double>(k) / static_cast<double>(c.n - 1);
      EXPECT_LT(core::distance(surface->evaluate(0, v), sections[k].point0), 1e-12) << k;
      EXPECT_LT(core::distance(surface->evaluate(1, v), sections[k].point1), 1e-12) << k;
    }
  }
}

TEST(InterpolatedCircularSurface, ExtensionSpansAreBezierPieces) {
  const RightAngleEdge edge;
  // Three divisions give four sections on the edge, plus one extension at either end. The ball
  // centres are evenly spaced, so the section parameters are 0, 0.2, …, 1.
  const std::vector<BallContact> six = edge.sections(3, 0.5, true);
  ASSERT_EQ(six.size(), 6u);
  const auto surface = interpolate_circular_surface(six, true, true);
  ASSERT_TRUE(surface);
  // Four interpolated sections need no inner knots, so only the ends and the joins appear. Each
  // join is a triple knot, which at degree 3 makes the outer spans separate Bézier pieces.
  EXPECT_EQ(surface->v_knot_vec().as_slice(),
            (std::vector<double>{0, 0, 0, 0, 0.2, 0.2, 0.2, 0.8, 0.8, 0.8, 1, 1, 1, 1}));
  // The edge starts at v = 1/(n − 1) and ends at (n − 2)/(n − 1).
  EXPECT_NEAR(surface->evaluate(0.5, 0.2).y, 0.0, 1e-12);
  EXPECT_NEAR(surface->evaluate(0.5, 0.8).y, edge.length, 1e-12);
  // The extension section lies one division, a third of the edge length, before the start.
  EXPECT_NEAR(surface->evaluate(0.5, 0.0).y, -edge.length / 3.0, 1e-12);
}

TEST(InterpolatedCircularSurface, ExtensionSpansMeetTheInterpolatedPartSmoothly) {
  const RightAngleEdge edge;
  const std::vector<BallContact> sections = edge.sections(5, 0.5, true);  // 8 sections
  const auto surface = interpolate_circular_surface(sections, true, true);
  ASSERT_TRUE(surface);
  // Eight sections put the joins at 1/7 and 6/7. The triple knots there guarantee only a
  // continuous position; the equal slopes come from the inner control point E. At the start the
  // knot difference is 3/7 − 1/7 = 2/7 against a span of 1/7, so E lies half of C_1 − C_0 before
  // C_0.
  const double joins[] = {1.0 / 7.0, 6.0 / 7.0};
  for (const double v : joins)
    for (const double u : {0.0, 0.3, 1.0}) {
      // Derivatives are taken just beside the knot, one on each piece. The tolerance is relative
      // to the derivative's length, which leaves room for the small change over the 2e-9 between
      // the two points.
      const auto before = surface->first_derivatives(u, v - 1e-9);
      const auto after = surface->first_derivatives(u, v + 1e-9);
      EXPECT_LT(core::magnitude(before.vder - after.vder), 1e-6 * core::magnitude(after.vder))
          << u << " " << v;
    }
}

TEST(AdaptiveCircularSurface, VaryingRadiusKeepsTheContactLinesOnThePlanes) {
  const RightAngleEdge edge;
  const RadiusFunction radius = [](double s) { return 0.3 + 0.4 * s; };
  const auto fit = fit_adaptive_circular_surface(
      {edge.floor, edge.wall, edge.edge, 8, radius, false, true, false, false, {}});
  ASSERT_TRUE(fit);
  EXPECT_LE(fit->fit, 1.0);
  for (int j = 0; j <= 40; ++j) {
    const double v = j / 40.0;
    // The boundary rows interpolate contact points that all lie in one plane, and a combination of
    // such points stays in it. The bound can therefore be near rounding between sections too, not
    // just at them.
    EXPECT_NEAR(fit->surface.evaluate(0, v).z, 0.0, 1e-12);
    EXPECT_NEAR(fit->surface.evaluate(1, v).x, 0.0, 1e-12);
  }
  // At the sections the cross-section is the ball's circle.
  for (int k = 0; k <= 8; ++k) {
    // The radius is linear in the position, so the ball centres move along a straight line in
    // equal steps and section k sits at v = k/8. A refined pass would double the divisions and
    // still contain these positions.
    const double r = radius(k / 8.0);
    for (const double u : {0.2, 0.5, 0.9})
      EXPECT_NEAR(distance_from_axis(fit->surface.evaluate(u, k / 8.0), r), r, 1e-12);
  }
}

TEST(AdaptiveCircularSurface, FixedEndSectionsCountOnlyAtEndsWithoutExtension) {
  const RightAngleEdge edge;
  const RadiusFunction radius = constant_radius(0.5);
  // The section halfway along, pinned as the start: sampling begins there.
  FixedEnds ends;
  // Two divisions give three sections; the middle one is paired with its position 0.5 on the edge.
  ends.start = std::pair{edge.sections(2, 0.5)[1], 0.5};
  const auto pinned = fit_adaptive_circular_surface(
      {edge.floor, edge.wall, edge.edge, 4, radius, false, true, false, false, ends});
  ASSERT_TRUE(pinned);
  EXPECT_NEAR(pinned->surface.evaluate(0.5, 0.0).y, edge.length / 2.0, 1e-12);
  // With the start extension kept the pin is ignored: the edge starts at
  // v = 1/(n − 1), one step after the extension section.
  const auto extended = fit_adaptive_circular_surface(
      {edge.floor, edge.wall, edge.edge, 4, radius, true, true, true, false, ends});
  ASSERT_TRUE(extended);
  // Four divisions give five sections on the edge and the kept start extension adds one. The
  // driver drops the sampled end extension, so the step is 1/5 = 0.2 and the edge ends at v = 1.
  EXPECT_EQ(extended->sections, 6u);
  EXPECT_NEAR(extended->surface.evaluate(0.5, 0.2).y, 0.0, 1e-12);
  EXPECT_NEAR(extended->surface.evaluate(0.5, 1.0).y, edge.length, 1e-12);
}

TEST(SurfaceFitError, MeasuresTheGapOfABoundaryLineInToleranceUnits) {
  const RightAngleEdge edge;
  const std::vector<BallContact> sections = edge.sections(4, 0.5);
  const auto surface = interpolate_circular_surface(sections, false, false);
  ASSERT_TRUE(surface);
  EXPECT_LE(surface_fit_error(*surface, sections, edge.floor, edge.wall, 0.5, false, false), 1e-6);
  // Lifted by 1e-4: the floor's line stands 1e-4 / (1e-5 · 0.5) = 20 units
  // off; the wall's line slides along the wall.
  auto grid = surface->control_points();
  // The lift is scaled by each weight to move every point by the same 1e-4. A pure translation
  // leaves the normals unchanged, so the distance term alone decides the result.
  for (auto& row : grid)
    for (Vector4& p : row) p.z += 1e-4 * p.w;
  const NurbsSurface lifted(surface->u_knot_vec(), surface->v_knot_vec(), grid);
  EXPECT_NEAR(surface_fit_error(lifted, sections, edge.floor, edge.wall, 0.5, false, false), 20.0,
              1e-6);
  // Fewer than two sections measure nothing.
  EXPECT_EQ(surface_fit_error(lifted, std::span(sections).first(1), edge.floor, edge.wall, 0.5,
                              false, false),
            0.0);
}

// The driver's input refers to these members, so they are kept in the fixture and outlive each
// run.
struct CylinderFoot : ::testing::Test {
  NurbsSurface floor = wide_floor();
  NurbsSurface cylinder = quarter_cylinder();
  FilletCurve edge = quarter_circle();
  RadiusFunction radius = constant_radius(0.25);

  std::optional<CircularSurfaceFit> run(std::uint64_t count, const RadiusFunction& r) {
    return fit_adaptive_circular_surface(
        {floor, cylinder, edge, count, r, false, false, false, false, {}});
  }
};

TEST_F(CylinderFoot, RefinementStopsWithinThreePassesAndKeepsTheBetterSurface) {
  for (const std::uint64_t count : {0u, 1u, 2u, 4u}) {
    SCOPED_TRACE(count);
    const auto fit = run(count, radius);
    ASSERT_TRUE(fit);
    const std::uint64_t n = std::max<std::uint64_t>(count, 1);
    EXPECT_GE(fit->passes, 1u);
    EXPECT_LE(fit->passes, 3u);
    // The returned surface is one of the passes' surfaces.
    bool known = false;
    // The passes use n, 2n and 4n divisions, so for a count of 2 the surface may have 3, 5 or 9
    // sections. A count of 0 is treated as 1.
    for (std::uint64_t k = n; k <= 4 * n; k *= 2) known = known || fit->sections == k + 1;
    EXPECT_TRUE(known) << fit->sections;
    // Its fit is its own measure.
    const auto sections =
        *sample_ball_contacts(edge, floor, cylinder, fit->sections - 1, radius, false, false, {});
    // Exact equality is intended: sampling again with the same arguments and division count
    // repeats the same arithmetic, and 0.25 is the reference radius the driver derives from the
    // constant radius.
    EXPECT_EQ(fit->fit,
              surface_fit_error(fit->surface, sections, floor, cylinder, 0.25, false, false));
  }
}

TEST_F(CylinderFoot, SectionsFailingOnALaterPassGiveNoSurface) {
  // Positions 0, 1/2 and 1 (the first pass of two divisions) get a ball; the
  // second pass asks for 1/4 and its retries and gets none.
  const RadiusFunction halves = [](double x) {
    // At 1/4 the remainder is fmod(0.5, 1) = 0.5, which gives NaN; at 0, 1/2 and 1 it is exactly
    // 0.
    return std::fmod(x * 2.0, 1.0) == 0.0 ? 0.25 : kNan;
  };
  const auto first = run(2, radius);
  ASSERT_TRUE(first);
  // Both radius functions agree on the first pass. Were that pass already good enough, the second
  // sampling would never run and the next check would prove nothing.
  ASSERT_GT(first->passes, 1u) << "the fixture must need a second pass";
  // The surface of the successful first pass is not returned as a fallback when a later sampling
  // fails.
  EXPECT_FALSE(run(2, halves));
}

TEST_F(CylinderFoot, CancellationUnwindsAtThePassCheckpoint) {
  const CancelToken token = CancelToken::make();
  token.cancel();
  // The token is cancelled before the run starts, so the checkpoint at the head of the first pass
  // throws before any section is sampled.
  CancelScope scope(token);
  EXPECT_THROW(run(2, radius), Cancelled);
}

TEST(RefinementRule, EachPassEndsRefinesOrFallsBack) {
  using detail::PassVerdict;
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    std::optional<double> best;
    bool built;
    double fit;
    bool last;
    PassVerdict verdict;
  };
  // With a best of 10 the limit for going on is 5: a fit of 4 refines, while 6 stops and is
  // returned because it still beats 10. With an infinite best, half of it is infinite too, so
  // another infinite fit does not count as a failure to halve and the search goes on.
  const Case cases[] = {
      {std::nullopt, true, 0.5, false, PassVerdict::kReturnThis},
      {std::nullopt, true, 5.0, false, PassVerdict::kRefine},
      {std::nullopt, true, 5.0, true, PassVerdict::kReturnThis},
      {std::nullopt, false, kInf, false, PassVerdict::kRefine},
      {std::nullopt, false, kInf, true, PassVerdict::kReturnBest},
      {10.0, true, 4.0, false, PassVerdict::kRefine},       // halved: go on
      {10.0, true, 4.0, true, PassVerdict::kReturnThis},    // but no pass is left
      {10.0, true, 6.0, false, PassVerdict::kReturnThis},   // improved by less than half
      {10.0, true, 12.0, false, PassVerdict::kReturnBest},  // worse: the earlier surface
      {10.0, true, 10.0, true, PassVerdict::kReturnThis},   // a tie keeps the newer
      {10.0, true, 0.9, false, PassVerdict::kReturnThis},
      {10.0, false, kInf, false, PassVerdict::kReturnBest},
      {kInf, true, kInf, false, PassVerdict::kRefine},  // nothing measured yet
      {kInf, true, kInf, true, PassVerdict::kReturnThis},
  };
  // In the failure message −1 stands for an absent best fit.
  for (const Case& c : cases)
    EXPECT_EQ(detail::judge_refinement_pass(c.best, c.built, c.fit, c.last), c.verdict)
        << (c.best ? *c.best : -1) << " " << c.built << " " << c.fit << " " << c.last;
}

}  // namespace
}  // namespace vantorel::kernel::fillet
