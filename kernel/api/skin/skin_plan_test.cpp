/*
 * Checks the plan rules and their exact messages, then the section spline against curves with
 * known slopes and second derivatives. Plans are built from copies of one square loop, so a case
 * differs from a valid plan just in the part under test. The spline tests pass the solved slopes
 * to the evaluator, covering the two functions together as well as their panics.
 */
#include "kernel/api/skin/skin_plan.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "base/panic.hpp"

namespace vantorel::kernel::api::skin {
namespace {

// Four lines, each starting where the previous one ends; this is the 4 in the expected structure
// messages.
Loop square_loop() {
  return {LineSegment{{0, 0, 0}, {1, 0, 0}}, LineSegment{{1, 0, 0}, {1, 1, 0}},
          LineSegment{{1, 1, 0}, {0, 1, 0}}, LineSegment{{0, 1, 0}, {0, 0, 0}}};
}

// Transforms stay at the identity and along_arc stays empty, so tests that need an arc stretch set
// it afterwards.
SkinPlan plan(std::vector<std::vector<Loop>> stations, std::vector<bool> breaks,
              std::vector<double> params) {
  SkinPlan p;
  for (auto& loops : stations) {
    SkinStation station;
    station.loops = std::move(loops);
    p.stations.push_back(std::move(station));
  }
  p.breaks = std::move(breaks);
  p.params = std::move(params);
  return p;
}

TEST(CheckSkinPlan, AcceptsAndRefusesInOrder) {
  const Loop sq = square_loop();
  EXPECT_TRUE(check_skin_plan(plan({{sq}, {sq}, {sq}}, {true, false, true}, {0, 1, 2})));
  struct Case {
    SkinPlan plan;
    const char* text;
  };
  // The second case has two stations but one position, and gets the same message as too few
  // sections because one condition covers both. The last case breaks several rules at once, which
  // pins down the order of the checks.
  const Case cases[] = {
      {plan({{sq}}, {true}, {0}), "a skin needs at least two sections"},
      {plan({{sq}, {sq}}, {true, true}, {0}), "a skin needs at least two sections"},
      {plan({{sq, sq}, {sq}}, {true, true}, {0, 1}),
       "section 1 has a different loop structure ([4] vs [4, 4])"},
      {plan({{sq}, {sq}, {sq}}, {true, false, false}, {0, 1, 2}),
       "skin sections must break at both ends"},
      {plan({{sq}, {sq}, {sq}}, {true, false, true}, {0, 5, 5}), "consecutive sections coincide"},
      {plan({{sq}, {sq}}, {true, true}, {0, NAN}), "consecutive sections coincide"},
      // Structure is checked before the breaks.
      {plan({{sq}, {}}, {false, false}, {0, 0}),
       "section 1 has a different loop structure ([] vs [4])"},
  };
  for (const Case& c : cases) EXPECT_EQ(check_skin_plan(c.plan).error(), c.text);

  // A stretch along an arc ends at a break after the first station.
  const SkinArcStretch quarter{ArcFrame{{0, 0, 0}, 1, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, 1.5}, true};
  SkinPlan arc_end = plan({{sq}, {sq}, {sq}}, {true, false, true}, {0, 1, 2});
  arc_end.stations[2].along_arc = quarter;
  EXPECT_TRUE(check_skin_plan(arc_end));
  // Station 0 breaks but has nothing before it; station 1 has a predecessor but no break. Both
  // must be refused with the same message.
  for (const std::size_t at : {0, 1}) {
    SkinPlan wrong = plan({{sq}, {sq}, {sq}}, {true, false, true}, {0, 1, 2});
    wrong.stations[at].along_arc = quarter;
    EXPECT_EQ(check_skin_plan(wrong).error(),
              "section " + std::to_string(at) +
                  " ends a stretch along an arc but does not break the skin");
  }
}

TEST(SectionSpline, TwoPointsGiveTheStraightLine) {
  const auto [slopes, second] = interpolate_section_values({0, 2}, {1, 5});
  // The chord slope is (5 − 1)/2 = 2. With both second derivatives 0 nothing corrects it, so exact
  // equality holds.
  EXPECT_EQ(slopes, (std::vector<double>{2, 2}));
  EXPECT_EQ(second, (std::vector<double>{0, 0}));
}

TEST(SectionSpline, ReproducesACubicWithItsEndSlopes) {
  // y = x³ − 2x at unequal abscissae: a clamped cubic spline with the true
  // end slopes is the cubic itself.
  auto f = [](double x) { return x * x * x - 2 * x; };
  auto df = [](double x) { return 3 * x * x - 2; };
  const std::vector<double> xs{-1, 0, 0.5, 2, 3};
  std::vector<double> ys;
  for (double x : xs) ys.push_back(f(x));
  const auto [slopes, second] = interpolate_section_values(xs, ys, df(-1), df(3));
  for (std::size_t i = 0; i < xs.size(); ++i) {
    EXPECT_NEAR(slopes[i], df(xs[i]), 1e-12) << i;
    // The second derivative of x³ − 2x is 6x, which is linear between the abscissae, as a cubic
    // spline's must be.
    EXPECT_NEAR(second[i], 6 * xs[i], 1e-12) << i;
  }
  const SectionSpline spline{xs, ys, slopes};
  // One point inside each of the four intervals, so the evaluator's interval search is exercised
  // throughout.
  for (double x : {-0.7, 0.25, 1.3, 2.9}) {
    const auto [value, slope] = evaluate_section_spline(spline, x);
    EXPECT_NEAR(value, f(x), 1e-12) << x;
    EXPECT_NEAR(slope, df(x), 1e-12) << x;
  }
  // Outside the abscissae: the value and slope at the nearer end.
  EXPECT_EQ(evaluate_section_spline(spline, -5), evaluate_section_spline(spline, -1));
  // Exact, because clamping turns both arguments into the same x before anything is computed.
  EXPECT_EQ(evaluate_section_spline(spline, 9), evaluate_section_spline(spline, 3));
}

TEST(SectionSpline, NaturalEndsHaveNoCurvature) {
  const auto [slopes, second] = interpolate_section_values({0, 1, 2}, {0, 1, 0});
  EXPECT_EQ(second.front(), 0.0);
  EXPECT_EQ(second.back(), 0.0);
  EXPECT_NEAR(second[1], -3.0, 1e-12);  // 4·M1 = 6·(−1 − 1)
  // The chord slopes are 1 and −1, so the middle slope is −1 − (2·(−3) + 0)/6 = 0, as the symmetry
  // of the points demands.
  EXPECT_NEAR(slopes[1], 0.0, 1e-12);
}

TEST(SectionSpline, CallerFaultsStop) {
  // One point is too few, and the next call has lists of different lengths; a single condition
  // stops both.
  EXPECT_THROW((void)interpolate_section_values({0}, {0}), base::KernelPanic);
  EXPECT_THROW((void)interpolate_section_values({0, 1}, {0}), base::KernelPanic);
  EXPECT_THROW((void)evaluate_section_spline({{2, 1}, {0, 0}, {0, 0}}, 1.5), base::KernelPanic);
  // Any comparison with NaN is false, so the negated order test stops this as it stops the
  // descending pair above.
  EXPECT_THROW((void)evaluate_section_spline({{NAN, 1}, {0, 0}, {0, 0}}, 0.5), base::KernelPanic);
}

}  // namespace
}  // namespace vantorel::kernel::api::skin
