/*
 * Checks how points in space are projected into a surface's parameter domain: when two surfaces
 * count as the same, when a (u, v) curve follows a space curve, what ranges and periods a surface
 * kind has, in which order the searches are tried, and how the debug line reads. The chain tests
 * mostly run on scripted answers handed in through ProjectionSearches, so that order, hints and
 * counters can be compared exactly. One test then runs the model's own searches and checks their
 * answers by evaluating them back into space. The chain and trace tests take their domains from
 * projection_domain, whose results are spelled out by hand in a test of their own.
 */
#include "kernel/geometry/domain_projection.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kernel/geometry/domain_projection_impl.hpp"
#include "kernel/geometry/pcurve_coincidence.hpp"
#include "kernel/geometry/testing/pcurve_test_fixtures.hpp"
#include "kernel/geometry/testing/test_support.hpp"
#include "kernel/geometry/testing/tmesh_test_fixtures.hpp"

namespace vantorel::kernel::geometry {
namespace {

using domain_projection_detail::PointSearch;
using domain_projection_detail::ProjectionSearches;
using testing::kTwoPi;

constexpr double kPi = 3.141592653589793;
// A NaN coordinate compares false with every number, itself included, so no distance test on it
// can succeed.
const double kNan = std::nan("");

// The three points are the origin, the point at u = 1 and the point at v = 1, so (u, v) maps to
// (u, v, dz).
Plane unit_plane(double dz = 0.0) { return Plane{{0, 0, dz}, {1, 0, dz}, {0, 1, dz}}; }

// Degree 1 in u over two rows, quadratic in v.
BsplineSurface<Point3> sheet() {
  // Rows run along u and columns along v. The rows lie at x = 0 and x = 2, so x = 2u, and both
  // directions have the range [0, 1].
  return BsplineSurface<Point3>(
      KnotVec::bezier_knots(1), KnotVec::bezier_knots(2),
      {{{0, 0, 0}, {0, 1, 0.5}, {0, 2, 0}}, {{2, 0, 0}, {2, 1, 1}, {2, 2, 0}}});
}

// The same surface with the u knot 0.5 inserted (a middle row).
BsplineSurface<Point3> sheet_with_inserted_knot() {
  const auto& rows = sheet().control_points();
  std::vector<Point3> middle;
  for (std::size_t j = 0; j < 3; ++j) middle.push_back(core::midpoint(rows[0][j], rows[1][j]));
  // At degree 1 the surface passes through the middle row at u = 0.5, halfway between the outer
  // rows. Each (u, v) therefore keeps its point, while knots and control points differ from
  // sheet().
  return BsplineSurface<Point3>(KnotVec::from_vec({0, 0, 0.5, 1, 1}), KnotVec::bezier_knots(2),
                                {rows[0], middle, rows[1]});
}

// Core circle of radius 3 and tube of radius 1, moved to the centre (1, 0, 0), so that evaluating
// it has to apply the matrix as well.
ToroidalSurface torus(bool orientation = true) {
  return ToroidalSurface{Torus{{0, 0, 0}, 3, 1}, Matrix4::from_translation({1, 0, 0}), orientation};
}

// ----------------------------------------------------------- coincidence

TEST(SurfacesCoincide, SameKindAndSameDataOrSameFivePoints) {
  EXPECT_TRUE(surfaces_coincide(Surface(sheet()), Surface(sheet())));
  // Knots and control points differ, so the identity test fails and the sampled points have to
  // decide.
  EXPECT_TRUE(surfaces_coincide(Surface(sheet()), Surface(sheet_with_inserted_knot())));
  // Same rectangle, different kinds.
  const BsplineSurface<Point3> flat(KnotVec::bezier_knots(1), KnotVec::bezier_knots(1),
                                    {{{0, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {1, 1, 0}}});
  // Both surfaces map (u, v) to (u, v, 0), so their samples would agree; the different kind alone
  // makes the answer false.
  EXPECT_FALSE(surfaces_coincide(Surface(unit_plane()), Surface(flat)));
  // Same point set, other parametrisation.
  EXPECT_FALSE(
      surfaces_coincide(Surface(unit_plane()), Surface(Plane{{1, 0, 0}, {0, 0, 0}, {1, 1, 0}})));
  // Every sample 1e-6 apart in z coincides; a little more does not.
  EXPECT_TRUE(surfaces_coincide(Surface(unit_plane()), Surface(unit_plane(1e-6))));
  EXPECT_FALSE(surfaces_coincide(Surface(unit_plane()), Surface(unit_plane(1.1e-6))));
  // Identical data coincides even where its points cannot be compared.
  const Plane broken{{kNan, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  // The NaN origin spoils every sampled x, so the samples cannot give true here. The answer has to
  // come from the identity hash and the streams behind it.
  EXPECT_TRUE(surfaces_coincide(Surface(broken), Surface(broken)));
  EXPECT_TRUE(surfaces_coincide(Surface(torus()), Surface(torus())));
  // The swapped parametrisation of a sphere differs at the corner (1, 0).
  EXPECT_FALSE(surfaces_coincide(
      Surface(SphericalSurface{Sphere{{0, 0, 0}, 1}, Matrix4::identity(), true}),
      Surface(SphericalSurface{Sphere{{0, 0, 0}, 1}, Matrix4::identity(), false})));
}

// Gives any two surfaces equal hashes, so the hash can no longer tell them apart and the later
// steps must.
std::uint64_t colliding_hash(const Surface&) { return 42; }

// The overload used here takes the hash as an argument. With a constant one, each result below
// comes from comparing the streams or, where those differ, the samples.
TEST(SurfacesCoincide, AHashCollisionIsNotTakenForIdentity) {
  const Plane broken_a{{kNan, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  // (p − o) differs in y; x is NaN everywhere.
  const Plane broken_b{{kNan, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  using domain_projection_detail::surfaces_coincide;
  // Equal hashes, different data, no comparable points: not the same surface.
  EXPECT_FALSE(surfaces_coincide(Surface(broken_a), Surface(broken_b), &colliding_hash));
  // The streams are equal, which confirms the hash match before the incomparable samples matter.
  EXPECT_TRUE(surfaces_coincide(Surface(broken_a), Surface(broken_a), &colliding_hash));
  // A collision still gets the sampled comparison.
  EXPECT_TRUE(
      surfaces_coincide(Surface(sheet()), Surface(sheet_with_inserted_knot()), &colliding_hash));
  // Fails at both steps: the streams differ, and the samples lie 1 apart in z, far beyond the 1e-6
  // that still coincides.
  EXPECT_FALSE(surfaces_coincide(Surface(unit_plane()), Surface(unit_plane(1.0)), &colliding_hash));
}

TEST(UvCurveMatchesCurve, ComparesStartMiddleAndEndThroughTheGivenSurface) {
  // Maps (u, v) to (2u, 2v, 0), so the (u, v) line from (0, 0) to (1, 1) lands on the diagonal up
  // to (2, 2, 0).
  const Surface plane(Plane{{0, 0, 0}, {2, 0, 0}, {0, 2, 0}});
  const Curve diagonal(Line<Point3>{{0, 0, 0}, {2, 2, 0}});
  EXPECT_TRUE(uv_curve_matches_curve(diagonal, UvCurve(Line<Point2>{{0, 0}, {1, 1}}), plane));
  // The same points run backwards: the start (1, 1) maps to (2, 2, 0) where the diagonal starts at
  // the origin, so direction counts.
  EXPECT_FALSE(uv_curve_matches_curve(diagonal, UvCurve(Line<Point2>{{1, 1}, {0, 0}}), plane));
  // Ends matched, middle off: a bent (u, v) polyline.
  EXPECT_FALSE(uv_curve_matches_curve(
      diagonal, UvCurve(Polyline<Point2>{{{0, 0}, {0.6, 0.4}, {1, 1}}}), plane));
  // The middle vertex (0.5, 0.5) maps to (1, 1, 0), the midpoint of the diagonal, whereas (0.6,
  // 0.4) above gives (1.2, 0.8, 0).
  EXPECT_TRUE(uv_curve_matches_curve(
      diagonal, UvCurve(Polyline<Point2>{{{0, 0}, {0.5, 0.5}, {1, 1}}}), plane));
  // A parameter curve's own surface plays no part.
  const Curve on_other(
      ParameterCurve(UvCurve(Line<Point2>{{0, 0}, {1, 1}}), Surface(unit_plane())));
  // On its own unit plane this curve ends at (1, 1, 0), but the same (u, v) line taken through
  // `plane` ends at (2, 2, 0).
  EXPECT_FALSE(uv_curve_matches_curve(on_other, UvCurve(Line<Point2>{{0, 0}, {1, 1}}), plane));
  // Half the (u, v) length makes up for the doubled scale: (0.5, 0.5) through `plane` is (1, 1,
  // 0), where on_other ends.
  EXPECT_TRUE(uv_curve_matches_curve(on_other, UvCurve(Line<Point2>{{0, 0}, {0.5, 0.5}}), plane));
}

// ---------------------------------------------------------------- domain

TEST(ProjectionDomain, RangesAndPeriodsByKind) {
  const RevolutedCurve spun = testing::bulging_revolution(true);
  RevolutedCurve cylinder = spun;
  // With a line as the profile, the expected domain has no range along it; only the angle keeps
  // its range and period.
  cylinder.entity.curve = Curve(Line<Point3>{{1, 0, 0}, {1, 0, 1}});
  RevolutedCurve cylinder_swapped = cylinder;
  // Clearing the orientation exchanges u and v, so a range and its period must change places
  // together.
  cylinder_swapped.orientation = false;
  const auto pair = [](double a, double b) { return std::optional(std::pair{a, b}); };
  const std::optional<std::pair<double, double>> none;
  const std::optional<double> turn = kTwoPi, no_period;
  struct Case {
    const char* name;
    Surface surface;
    ProjectionDomain domain;
  };
  // A domain lists the u range, the v range, the u period and the v period. A plane has none of
  // the four, and the sphere's [0, π] has a range but no period, because only its other angle runs
  // full circle.
  const Case cases[] = {
      {"plane", Surface(unit_plane()), {}},
      {"bspline", Surface(sheet()), {pair(0, 1), pair(0, 1), no_period, no_period}},
      {"revolution", Surface(spun), {pair(0, 1), pair(0, kTwoPi), no_period, turn}},
      {"revolution swapped",
       Surface(testing::bulging_revolution(false)),
       {pair(0, kTwoPi), pair(0, 1), turn, no_period}},
      {"cylinder", Surface(cylinder), {none, pair(0, kTwoPi), no_period, turn}},
      {"cylinder swapped", Surface(cylinder_swapped), {pair(0, kTwoPi), none, turn, no_period}},
      {"sphere",
       Surface(SphericalSurface{Sphere{{0, 0, 0}, 1}, Matrix4::identity(), true}),
       {pair(0, kPi), pair(0, kTwoPi), no_period, turn}},
      {"sphere swapped",
       Surface(SphericalSurface{Sphere{{0, 0, 0}, 1}, Matrix4::identity(), false}),
       {pair(0, kTwoPi), pair(0, kPi), turn, no_period}},
      {"torus", Surface(torus()), {pair(0, kTwoPi), pair(0, kTwoPi), turn, turn}},
  };
  for (const Case& c : cases) EXPECT_EQ(projection_domain(c.surface), c.domain) << c.name;
}

TEST(ProjectionDomain, ContainsWithinToleranceAndAcrossThePeriod) {
  const ProjectionDomain unit{std::pair{0.0, 1.0}, std::nullopt, std::nullopt, std::nullopt};
  // The range covers half the period, so a gap remains that no whole turn closes: −π folds to π,
  // the upper limit, and passes, while −π/2 folds to 3π/2 and fails.
  const ProjectionDomain angle{std::pair{0.0, kPi}, std::nullopt, kTwoPi, std::nullopt};
  struct Case {
    const ProjectionDomain* domain;
    double u;
    bool inside;
  };
  // The accepted margin lies between 5e-7 and 2e-6 beyond each limit. Periodic values are judged
  // after whole turns are removed: 5 · 2π + 1 becomes 1, and 2π − 5e-7 becomes −5e-7, just below 0
  // but within the margin.
  const Case cases[] = {
      {&unit, 0.5, true},           {&unit, -5e-7, true},           {&unit, -2e-6, false},
      {&unit, 1 + 5e-7, true},      {&unit, 1 + 2e-6, false},       {&unit, 1e300, false},
      {&angle, kTwoPi + 0.1, true}, {&angle, -kPi, true},           {&angle, kPi + 5e-7, true},
      {&angle, kPi + 0.5, false},   {&angle, kTwoPi - 5e-7, true},  // near lo across the period
      {&angle, -5e-7, true},        {&angle, 5 * kTwoPi + 1, true}, {&angle, -kPi / 2, false},
  };
  // Both domains leave the v range absent, so v = 123 is ignored and u alone decides.
  for (const Case& c : cases) EXPECT_EQ(domain_contains(*c.domain, {c.u, 123.0}), c.inside) << c.u;
  // v is tested too; an absent range passes anything.
  const ProjectionDomain both{std::pair{0.0, 1.0}, std::pair{0.0, 1.0}, std::nullopt, std::nullopt};
  // u = 0.5 is inside, so the refusal comes from v alone.
  EXPECT_FALSE(domain_contains(both, {0.5, 1.5}));
  EXPECT_TRUE(domain_contains(ProjectionDomain{}, {-1e9, 1e9}));
}

// ------------------------------------------------------- nearest-first chain

// Searches that answer from a script and record the hints they were given.
struct ScriptedSearches {
  // Answers are taken from the front, one for each call of the search they belong to.
  std::vector<std::optional<Point2>> nearest_answers, exact_answers;
  std::vector<std::string> calls;

  // The returned searches point back to this object and its two lists, so it must stay alive and
  // in place while they are in use.
  ProjectionSearches searches() {
    const auto make = [this](std::vector<std::optional<Point2>>* answers, std::string name) {
      return PointSearch([this, answers, name](const Surface&, const Point3&,
                                               std::optional<Point2> hint, std::size_t trials) {
        // Whichever try it is, the chain has to ask for 100 trials.
        EXPECT_EQ(trials, 100u);
        // Records whether a hint came along, not its value.
        calls.push_back(name + (hint ? "+hint" : ""));
        // A used-up script answers like a search that found nothing, so a case may list fewer
        // answers than the calls it expects.
        if (answers->empty()) return std::optional<Point2>();
        // Taken as a copy, because the erase on the next line destroys or overwrites the front
        // element.
        const auto answer = answers->front();
        answers->erase(answers->begin());
        return answer;
      });
    };
    return {make(&nearest_answers, "nearest"), make(&exact_answers, "exact")};
  }
};

// The order is nearest then exact with the hint, then the same two without it. The first answer
// inside the domain wins; if none is inside, the first rejected one is returned, and non-finite
// answers are passed over.
TEST(ProjectToDomainNearestFirst, TriesInOrderAndCountsWhatHappened) {
  const Surface surface(sheet());
  const ProjectionDomain domain = projection_domain(surface);  // [0, 1]²
  const Point2 hint(0.5, 0.5);
  const std::optional<Point2> nothing;
  // a0 to a3 count the position of the winning try, not its kind: without a hint the plain nearest
  // search is a0, after two hinted tries it is a2. `rejected` goes up once for a hit that followed
  // refusals, even two of them, and stays 0 when the fallback is returned. `solves` counts each
  // call, including those that found nothing.
  struct Case {
    const char* name;
    std::optional<Point2> hint;
    std::vector<std::optional<Point2>> nearest, exact;
    std::optional<Point2> result;
    std::vector<std::string> calls;
    ProjectionChainStats stats;
  };
  // stats: a0 a1 a2 a3 rejected fallback none solves nonfinite
  const Case cases[] = {
      {"first try lands",
       hint,
       {Point2(0.2, 0.3)},
       {},
       Point2(0.2, 0.3),
       {"nearest+hint"},
       {1, 0, 0, 0, 0, 0, 0, 1, 0}},
      {"exact after an empty nearest",
       hint,
       {nothing},
       {Point2(0.4, 0.4)},
       Point2(0.4, 0.4),
       {"nearest+hint", "exact+hint"},
       {0, 1, 0, 0, 0, 0, 0, 2, 0}},
      {"hintless tries after rejects",
       hint,
       {Point2(-2e-6, 0.5), Point2(0.7, 0.7)},
       {Point2(5, 5)},
       Point2(0.7, 0.7),
       {"nearest+hint", "exact+hint", "nearest"},
       {0, 0, 1, 0, 1, 0, 0, 3, 0}},
      {"first reject is the fallback",
       hint,
       {Point2(2, 2), Point2(3, 3)},
       {Point2(4, 4), Point2(5, 5)},
       Point2(2, 2),
       {"nearest+hint", "exact+hint", "nearest", "exact"},
       {0, 0, 0, 0, 0, 1, 0, 4, 0}},
      {"no hint: two tries at most",
       std::nullopt,
       {Point2(9, 9), Point2(0.5, 0.5)},
       {nothing},
       Point2(9, 9),
       {"nearest", "exact"},
       {0, 0, 0, 0, 0, 1, 0, 2, 0}},
      {"tolerance below the range",
       std::nullopt,
       {Point2(-5e-7, 0.5)},
       {},
       Point2(-5e-7, 0.5),
       {"nearest"},
       {1, 0, 0, 0, 0, 0, 0, 1, 0}},
      {"NaN is never returned",
       hint,
       {Point2(kNan, 0.5), nothing},
       {Point2(0.5, INFINITY), Point2(kNan, kNan)},
       nothing,
       {"nearest+hint", "exact+hint", "nearest", "exact"},
       {0, 0, 0, 0, 0, 0, 1, 4, 3}},
      {"nothing at all",
       std::nullopt,
       {},
       {},
       nothing,
       {"nearest", "exact"},
       {0, 0, 0, 0, 0, 0, 1, 2, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case because the searches use up their answers. In the case without a
    // hint, the unused (0.5, 0.5) lies inside the domain, so a third call would change the result.
    ScriptedSearches script{c.nearest, c.exact, {}};
    ProjectionChainStats stats;
    const auto result = domain_projection_detail::project_nearest_first(
        script.searches(), surface, {0, 0, 0}, c.hint, domain, &stats);
    // Asserted, since the value is read next; a mismatch ends the whole test, not just this case.
    ASSERT_EQ(result.has_value(), c.result.has_value());
    if (result) {
      EXPECT_EQ(*result, *c.result);
    }
    EXPECT_EQ(script.calls, c.calls);
    EXPECT_EQ(stats, c.stats);
  }
}

TEST(ProjectToDomainNearestFirst, PeriodicResultsAreAcceptedButNotWrapped) {
  const Surface surface(torus());
  // Both numbers lie outside [0, 2π] but fold to 0.1 and 0.2, as the torus is periodic in u and v.
  ScriptedSearches script{{Point2(kTwoPi + 0.1, -kTwoPi + 0.2)}, {}, {}};
  ProjectionChainStats stats;
  const auto result = domain_projection_detail::project_nearest_first(
      script.searches(), surface, {0, 0, 0}, std::nullopt, projection_domain(surface), &stats);
  ASSERT_TRUE(result);
  // The answer comes back on the turn the search gave, not as (0.1, 0.2). A caller that needs
  // values within the range has to wrap them itself.
  EXPECT_EQ(*result, Point2(kTwoPi + 0.1, -kTwoPi + 0.2));
  EXPECT_EQ(stats.a0, 1u);
  // Without statistics nothing is counted, and the answer is the same.
  ScriptedSearches again{{Point2(kTwoPi + 0.1, -kTwoPi + 0.2)}, {}, {}};
  EXPECT_EQ(
      domain_projection_detail::project_nearest_first(
          again.searches(), surface, {0, 0, 0}, std::nullopt, projection_domain(surface), nullptr),
      result);
}

// With the model's own searches, points on the surface project into the
// domain and back onto themselves.
TEST(ProjectToDomainNearestFirst, ModelSearchesLandInTheDomainOnThePoint) {
  const std::vector<Surface> surfaces = {
      Surface(torus()),
      Surface(torus(false)),
      Surface(testing::bulging_revolution(true)),
      Surface(testing::bulging_revolution(false)),
      Surface(sheet()),
      Surface(SphericalSurface{Sphere{{0, 1, 0}, 2}, Matrix4::identity(), true})};
  // A fixed seed keeps the sampled points the same from run to run.
  testing::Lcg random(7);
  for (const Surface& surface : surfaces) {
    SCOPED_TRACE(surface_kind_name(surface));
    const ProjectionDomain domain = projection_domain(surface);
    const auto [ub, vb] = surface.parameter_range();
    // Each answer becomes the hint for the next random point. The first round thus runs unhinted,
    // and later hints may lie far from the answer.
    std::optional<Point2> previous;
    for (int i = 0; i < 12; ++i) {
      const Point2 uv(random.uniform(ub.first.value, ub.second.value),
                      random.uniform(vb.first.value, vb.second.value));
      const Point3 p = surface.evaluate(uv.x, uv.y);
      const auto found = project_to_domain_nearest_first(surface, p, previous, domain);
      ASSERT_TRUE(found) << core::debug_text(uv);
      EXPECT_TRUE(domain_contains(domain, *found)) << core::debug_text(*found);
      const Point3 back = surface.evaluate(found->x, found->y);
      // Compared in space and not in (u, v), because several parameters can give one point: at a
      // sphere's pole, on a seam, or a whole period apart.
      EXPECT_LT(core::distance(back, p), 1e-6) << core::debug_text(uv);
      previous = found;
    }
  }
}

// With the switch on, the public function would count this projection and the comparison with
// zeros would fail, hence the skip.
TEST(ProjectToDomainNearestFirst, CountsOnlyWhileTheDebugSwitchIsOn) {
  if (projection_debug_enabled()) GTEST_SKIP() << "MT_MODELING_DEBUG_PROJECTION is set";
  // Starts from zeros, so the comparison at the end sees only what the call below added.
  reset_projection_chain_stats();
  const Surface surface(unit_plane());
  EXPECT_TRUE(project_to_domain_nearest_first(surface, {0.25, 0.5, 0}, std::nullopt,
                                              projection_domain(surface)));
  EXPECT_EQ(projection_chain_stats(), ProjectionChainStats{});
}

// ------------------------------------------------------------------ trace

TEST(ProjectionChainTrace, LinesAreWrittenExactly) {
  // Nine different values, so that a counter printed under the wrong name shows.
  ProjectionChainStats stats{1, 2, 3, 4, 5, 6, 7, 8, 9};
  // The NaN is left out of the printed range: v comes from the second point alone and reads [2,
  // 2], while u spans 0.5 to 1.
  const std::vector<Point2> points = {{1.0, kNan}, {0.5, 2.0}};
  struct Case {
    Surface surface;
    std::size_t samples;
    std::optional<std::span<const Point2>> points;
    ProjectionChainStats stats;
    std::string line;
  };
  // A missing point list prints ok=false, an empty one ok=true with points=0. Neither has
  // coordinates, so both show NaN ranges and the same digest. A period follows its range after a
  // `p` and is left out where there is none.
  const Case cases[] = {
      {Surface(unit_plane()),
       17,
       std::nullopt,
       {},
       "[proj-chain] order=nearest-first kind=plane samples=17 ok=false points=0 a0=0 a1=0 a2=0 "
       "a3=0 rejected=0 fallback=0 none=0 solves=0 nonfinite=0 dom_u=none dom_v=none "
       "u=[NaN,NaN] v=[NaN,NaN] digest=0xcbf29ce484222325\n"},
      {Surface(torus()), 2, std::span<const Point2>(points), stats,
       "[proj-chain] order=nearest-first kind=torus samples=2 ok=true points=2 a0=1 a1=2 a2=3 "
       "a3=4 rejected=5 fallback=6 none=7 solves=8 nonfinite=9 "
       "dom_u=[0.000000000,6.283185307]p6.283185307 dom_v=[0.000000000,6.283185307]p6.283185307 "
       "u=[0.500000000,1.000000000] v=[2.000000000,2.000000000] digest=0x0bdd767f9dce13f5\n"},
      {Surface(sheet()),
       0,
       std::span<const Point2>(),
       {},
       "[proj-chain] order=nearest-first kind=bspline samples=0 ok=true points=0 a0=0 a1=0 a2=0 "
       "a3=0 rejected=0 fallback=0 none=0 solves=0 nonfinite=0 "
       "dom_u=[0.000000000,1.000000000] dom_v=[0.000000000,1.000000000] "
       "u=[NaN,NaN] v=[NaN,NaN] digest=0xcbf29ce484222325\n"},
  };
  for (const Case& c : cases) {
    // A missing list counts as zero points.
    const std::size_t count = c.points ? c.points->size() : 0;
    EXPECT_EQ(projection_chain_trace_line(c.samples, c.points, count, c.surface,
                                          projection_domain(c.surface), c.stats),
              c.line);
  }
}

TEST(ProjectionChainTrace, KindNamesFollowTheSurfaceKinds) {
  // These names also appear after kind= in the trace line. The shapes are as simple as each kind
  // allows, such as NURBS weights of 1, since only the kind matters.
  const std::pair<Surface, const char*> cases[] = {
      {Surface(unit_plane()), "plane"},
      {Surface(sheet()), "bspline"},
      {Surface(NurbsSurface(KnotVec::bezier_knots(1), KnotVec::bezier_knots(1),
                            {{{0, 0, 0, 1}, {0, 1, 0, 1}}, {{1, 0, 0, 1}, {1, 1, 0, 1}}})),
       "nurbs"},
      {Surface(testing::bulging_revolution(true)), "revolution"},
      {Surface(TsplineSurface(testing::grid_mesh(
           {0, 1}, {0, 1}, 0.25,
           [](std::size_t i, std::size_t j) { return Point3(double(i), double(j), 0); }))),
       "tspline"},
      {Surface(SphericalSurface{Sphere{{0, 0, 0}, 1}, Matrix4::identity(), true}), "sphere"},
      {Surface(torus()), "torus"},
  };
  for (const auto& [surface, name] : cases) EXPECT_EQ(surface_kind_name(surface), name);
}

}  // namespace
}  // namespace vantorel::kernel::geometry
