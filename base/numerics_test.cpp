/*
 * Checks the golden-section search and the partial-pivoting solver through the rules a caller can
 * choose. Inputs are picked so that a rule shows in the result: flat functions and equal
 * magnitudes force ties, while NaN and −0 show how a row was treated. The solver overwrites both
 * matrix and right side, so the tests read the solution from the right side and the chosen pivot
 * row from the matrix, and build a new matrix for each solve.
 */
#include "base/numerics.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

namespace vantorel::base {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(GoldenSection, FindsTheExtremeOfEitherKind) {
  struct Case {
    Extreme extreme;
    GoldenPoints points;
  };
  for (const Case& c : {Case{Extreme::kMinimum, GoldenPoints::kCarried},
                        Case{Extreme::kMinimum, GoldenPoints::kRecomputed},
                        Case{Extreme::kMaximum, GoldenPoints::kCarried},
                        Case{Extreme::kMaximum, GoldenPoints::kRecomputed}}) {
    // For a maximum the parabola is turned over, so its peak sits at the same 0.3 and one expected
    // value serves all four cases.
    const double sign = c.extreme == Extreme::kMinimum ? 1.0 : -1.0;
    const auto f = [&](double t) { return sign * (t - 0.3) * (t - 0.3); };
    const GoldenSearch search{.extreme = c.extreme, .points = c.points, .steps = 80};
    const GoldenBracket g = golden_section(f, -1.0, 2.0, search);
    EXPECT_NEAR(0.5 * (g.c + g.d), 0.3, 1e-7);
    EXPECT_NEAR(0.5 * (g.lo + g.hi), 0.3, 1e-7);
  }
}

// On a flat function every step is a tie: the rule alone says which end the
// bracket closes on.
TEST(GoldenSection, TieRuleDecidesWhichPointWins) {
  const auto flat = [](double) { return 1.0; };
  for (const Extreme extreme : {Extreme::kMinimum, Extreme::kMaximum}) {
    // Each step keeps about 0.618 of the bracket, so 60 steps shrink a width of 1 to about 3e-13,
    // well under the 1e-9 checked below.
    const GoldenSearch lower{.extreme = extreme, .tie = GoldenTie::kLowerPoint, .steps = 60};
    const GoldenSearch upper{.extreme = extreme, .tie = GoldenTie::kUpperPoint, .steps = 60};
    const GoldenBracket l = golden_section(flat, 0.0, 1.0, lower);
    const GoldenBracket u = golden_section(flat, 0.0, 1.0, upper);
    // Exact equality holds because the end on the winning side never moves; only the other end
    // closes in.
    EXPECT_EQ(l.lo, 0.0);
    EXPECT_LT(l.hi, 1e-9);
    EXPECT_EQ(u.hi, 1.0);
    EXPECT_GT(u.lo, 1.0 - 1e-9);
    // At a tie best() follows the same rule as the search, so it needs the search it is asked
    // about.
    EXPECT_EQ(l.best(lower), l.c);
    EXPECT_EQ(u.best(upper), u.d);
  }
}

TEST(GoldenSection, StopsAtTheWidthOrWhenThePointsMeet) {
  int calls = 0;
  const auto f = [&](double t) {
    ++calls;
    return (t - 0.3) * (t - 0.3);
  };
  const GoldenSearch wide{.steps = 1000, .least_width = 1e-3};
  const GoldenBracket g = golden_section(f, -1.0, 1.0, wide);
  // From width 2 the bracket first falls below 1e-3 after 16 steps, at about 9.06e-4. The width
  // before the last step was still at least 1e-3, so the result cannot be smaller than 1e-3 times
  // the ratio; 0.99 leaves room for rounding.
  EXPECT_LT(g.hi - g.lo, 1e-3);
  EXPECT_GE(g.hi - g.lo, 1e-3 * kGoldenRatio * 0.99);
  calls = 0;
  const GoldenSearch meet{.steps = 1000, .until_points_meet = true};
  golden_section(f, -1.0, 1.0, meet);
  // Near 0.3 doubles run out of room between the points after about 80 steps, so the search must
  // end long before its cap of 1000.
  EXPECT_LT(calls, 1000);
}

std::array<std::array<double, 2>, 2> rows(double a, double b, double c, double d) {
  return {{{a, b}, {c, d}}};
}

// Two rows of equal magnitude in the first column: the rule picks the row
// that becomes the first (read back from the solved matrix).
TEST(PartialPivoting, TieRuleDecidesThePivotRow) {
  struct Case {
    PivotTie tie;
    double first_row_first_entry;  // after the solve
  };
  // Both row orders solve to x = y = 1 (2 + 1 = 3 and −2 + 3 = 1), so the solution cannot tell the
  // rules apart; only the sign of the first entry can.
  for (const Case& c : {Case{PivotTie::kLastOfLargest, -2.0}, Case{PivotTie::kFirstOfLargest, 2.0},
                        Case{PivotTie::kLastOfLargestPastNaN, -2.0}}) {
    auto a = rows(2.0, 1.0, -2.0, 3.0);
    std::array<double, 2> b{3.0, 1.0};
    // A pivot of −2 has to pass p > 0 here, so the predicate is expected to receive the pivot's
    // magnitude.
    ASSERT_TRUE(
        solve_with_partial_pivoting(a, b, 2, PivotRule{c.tie}, [](double p) { return p > 0.0; }));
    EXPECT_EQ(a[0][0], c.first_row_first_entry);
    EXPECT_DOUBLE_EQ(b[0], 1.0);
    EXPECT_DOUBLE_EQ(b[1], 1.0);
  }
}

TEST(PartialPivoting, ANaNOnTheDiagonalIsRefusedOrPassedOver) {
  // Written as "large enough" rather than "not too small": a comparison with NaN is false, so a
  // NaN pivot counts as unusable.
  const auto usable = [](double p) { return p >= 1e-300; };
  auto a = rows(kNaN, 1.0, 1.0, 1.0);
  std::array<double, 2> b{1.0, 2.0};
  EXPECT_FALSE(solve_with_partial_pivoting(a, b, 2, PivotRule{PivotTie::kLastOfLargest}, usable));
  // The solve works in place, so matrix and right side are set afresh before the next rule is
  // tried.
  a = rows(kNaN, 1.0, 1.0, 1.0);
  b = {1.0, 2.0};
  EXPECT_FALSE(solve_with_partial_pivoting(a, b, 2, PivotRule{PivotTie::kFirstOfLargest}, usable));
  // Passed over, the NaN row is eliminated below the other (and its NaN then
  // ends the solve at the next column).
  a = rows(kNaN, 1.0, 1.0, 1.0);
  b = {1.0, 2.0};
  solve_with_partial_pivoting(a, b, 2, PivotRule{PivotTie::kLastOfLargestPastNaN}, usable);
  EXPECT_EQ(a[0][0], 1.0);
  EXPECT_TRUE(std::isnan(a[1][0]));
}

// A zero factor applied to −0 with a negative pivot-row entry makes +0
// (−0 − (0 · −1) = −0 + 0); skipped, the −0 stays.
TEST(PartialPivoting, ZeroFactorRuleKeepsOrUpdatesTheRow) {
  for (const ZeroFactor rule : {ZeroFactor::kApplied, ZeroFactor::kSkipped}) {
    // The first column's pivot is 1 and both rows below have factor 0. In the second column 1
    // beats the zero, which swaps the last two rows.
    std::array<std::array<double, 3>, 3> a{{{1.0, -1.0, 0.0}, {0.0, -0.0, 1.0}, {0.0, 1.0, 0.0}}};
    std::array<double, 3> b{1.0, 1.0, 1.0};
    ASSERT_TRUE(solve_with_partial_pivoting(a, b, 3, PivotRule{PivotTie::kFirstOfLargest, rule},
                                            [](double p) { return p > 0.0; }));
    // The row that held −0 is the third after the second column's pivot swap.
    EXPECT_EQ(std::signbit(a[2][1]), rule == ZeroFactor::kSkipped) << static_cast<int>(rule);
  }
}

TEST(PartialPivoting, RefusesASingularMatrixAndSolvesAVectorRightSide) {
  // The second row is twice the first: pivoting on 2 leaves 2 − 0.5 · 4 = 0 for the second column,
  // which the predicate refuses although the right side is consistent.
  auto singular = rows(1.0, 2.0, 2.0, 4.0);
  std::array<double, 2> b{1.0, 2.0};
  EXPECT_FALSE(
      solve_with_partial_pivoting(singular, b, 2, PivotRule{}, [](double p) { return p > 1e-12; }));

  // A right-side entry with two components solves two systems at once. The operators cover
  // elimination (subtract a scaled entry) and division by the pivot.
  struct V {
    double x, y;
    V& operator-=(const V& o) {
      x -= o.x;
      y -= o.y;
      return *this;
    }
    V operator*(double f) const { return {x * f, y * f}; }
    V operator/(double f) const { return {x / f, y / f}; }
  };
  auto a = rows(4.0, 1.0, 1.0, 3.0);
  // The x parts give 4 + 1 = 5 and 1 + 3 = 4, hence 1 and 1. For y the determinant is 11, hence
  // (27 − 7) / 11 and (28 − 9) / 11.
  std::array<V, 2> vb{V{5.0, 9.0}, V{4.0, 7.0}};
  ASSERT_TRUE(solve_with_partial_pivoting(a, vb, 2, PivotRule{}, [](double p) { return p > 0.0; }));
  EXPECT_DOUBLE_EQ(vb[0].x, 1.0);
  EXPECT_DOUBLE_EQ(vb[1].x, 1.0);
  EXPECT_DOUBLE_EQ(vb[0].y, 20.0 / 11.0);
  EXPECT_DOUBLE_EQ(vb[1].y, 19.0 / 11.0);
}

}  // namespace
}  // namespace vantorel::base
