/*
 * Holds the ISO 286 lookup to fixed numbers, exact refusal sentences and signed display texts.
 * Complete classes are evaluated through iso286_limits, while it_tolerance and iso286_size_range
 * are also called directly, so a wrong table entry can be told from a wrong rule. The expected
 * table rows are written out here a second time, so a changed entry in the implementation shows up
 * as a mismatch. Refusals are compared word for word, which also fixes the order in which the
 * checks run.
 */
#include "core/drawing/dimensions/iso286.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vantorel::core::drawing {
namespace {

// Expected deviations are in mm, upper first, as in FitLimits.
struct LimitRow {
  const char* tolerance_class;
  double size;
  double upper;
  double lower;
};

TEST(Iso286Limits, EvaluatesClassesAtSizes) {
  // The sizes sit on and around the range bounds. H7 at 10 uses IT7 = 15, while 10.0000001 exceeds
  // the bound by more than the slack and uses 18. M6 at 200 shows the hole rule: Δ = 29 - 20 = 9,
  // upper = 9 - 17 = -8, lower = -8 - 29 = -37. The rows at size 2 check that Δ is left out in the
  // smallest range: P7 gives -6/-16. "  h7 " checks that outer spaces are ignored.
  const LimitRow rows[] = {
      {"H7", 10, 0.015, 0},          {"H7", 10.0000001, 0.018, 0},  {"g6", 25, -0.007, -0.020},
      {"f7", 40, -0.025, -0.050},    {"K7", 25, 0.006, -0.015},     {"N7", 25, -0.007, -0.028},
      {"K7", 2, 0, -0.010},          {"P7", 2, -0.006, -0.016},     {"P8", 25, -0.022, -0.055},
      {"P7", 25, -0.014, -0.035},    {"M6", 200, -0.008, -0.037},   {"M6", 300, -0.011, -0.043},
      {"K4", 25, -0.002, -0.008},    {"k6", 25, 0.015, 0.002},      {"k8", 25, 0.033, 0},
      {"js6", 25, 0.006, -0.006},    {"JS7", 25, 0.010, -0.010},    {"  h7 ", 25, 0, -0.021},
      {"H4", 2, 0.003, 0},           {"H7", 500, 0.063, 0},         {"H7", 6, 0.012, 0},
      {"H7", 3.0000001, 0.012, 0},   {"F8", 25, 0.053, 0.020},      {"d9", 100, -0.120, -0.207},
      {"e8", 450, -0.135, -0.232},   {"G7", 5, 0.016, 0.004},       {"m6", 12, 0.018, 0.007},
      {"n6", 60, 0.039, 0.020},      {"p6", 140, 0.068, 0.043},     {"H11", 500, 0.4, 0},
      {"D10", 1, 0.060, 0.020},      {"E9", 35, 0.112, 0.050},      {"N8", 2, -0.004, -0.018},
  };
  for (const auto& row : rows) {
    auto r = iso286_limits(row.tolerance_class, row.size);
    // Names the class and size, since all rows run in one test, and stops before value() is taken
    // from an error.
    ASSERT_TRUE(r) << row.tolerance_class << " " << row.size << ": " << r.error();
    EXPECT_NEAR(r.value().upper, row.upper, 1e-12) << row.tolerance_class << " " << row.size;
    EXPECT_NEAR(r.value().lower, row.lower, 1e-12) << row.tolerance_class << " " << row.size;
  }
}

TEST(Iso286Limits, StandardToleranceCheckRows) {
  // The lowest, a middle and the highest tabulated grade, one value for each of the 13 size
  // ranges.
  const std::int32_t it4[] = {3, 4, 4, 5, 6, 7, 8, 10, 12, 14, 16, 18, 20};
  const std::int32_t it7[] = {10, 12, 15, 18, 21, 25, 30, 35, 40, 46, 52, 57, 63};
  const std::int32_t it11[] = {60, 75, 90, 110, 130, 160, 190, 220, 250, 290, 320, 360, 400};
  for (std::size_t r = 0; r < 13; ++r) {
    EXPECT_EQ(it_tolerance(4, r).value(), it4[r]);
    EXPECT_EQ(it_tolerance(7, r).value(), it7[r]);
    EXPECT_EQ(it_tolerance(11, r).value(), it11[r]);
  }
  // Grades 3 and 12 are the nearest ones outside the table on either side.
  EXPECT_EQ(it_tolerance(3, 0).error(), "tolerance grade IT3 is not supported (use IT5 to IT11)");
  EXPECT_EQ(it_tolerance(12, 0).error(), "tolerance grade IT12 is not supported (use IT5 to IT11)");
}

TEST(Iso286Limits, FundamentalDeviationCheckRows) {
  // f (es) read through g-free f7 upper; k and p (ei) through k6 and p6 lower.
  const double sizes[] = {2, 5, 8, 15, 25, 40, 65, 100, 150, 200, 300, 350, 450};
  // Signed as the shaft's upper deviation, while k and p below are lower deviations and not
  // negative.
  const int f[] = {-6, -10, -13, -16, -20, -25, -30, -36, -43, -50, -56, -62, -68};
  const int k[] = {0, 1, 1, 1, 2, 2, 2, 3, 3, 4, 4, 4, 5};
  const int p[] = {6, 12, 15, 18, 22, 26, 32, 37, 43, 50, 56, 62, 68};
  for (std::size_t r = 0; r < 13; ++r) {
    // Each size lies inside the range with the same index, so the loop also checks that no range
    // is skipped.
    EXPECT_EQ(iso286_size_range(sizes[r]), r);
    // For these shafts the deviation that is read comes straight from the table, without the IT
    // value: f7 at 25 has the upper limit -20/1000 mm. Grade 6 is used for k because its table row
    // applies only up to grade 7.
    EXPECT_DOUBLE_EQ(iso286_limits("f7", sizes[r]).value().upper, f[r] / 1000.0);
    EXPECT_DOUBLE_EQ(iso286_limits("k6", sizes[r]).value().lower, k[r] / 1000.0);
    EXPECT_DOUBLE_EQ(iso286_limits("p6", sizes[r]).value().lower, p[r] / 1000.0);
  }
}

TEST(Iso286Limits, RefusesWithTheTextOfTheFirstFailingCheck) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Row {
    const char* tolerance_class;
    double size;
    const char* error;
  };
  // Several rows fail more than one check, and the expected text belongs to the first. "H" at 600
  // reports the missing digit and not the size. Z99 reports the size at 600 but the grade at 25,
  // before its letter is looked at. The eleven-digit grade overflows 32 bits and counts as
  // malformed, and its message shows the trimmed text. "Js7" is refused because letters must match
  // exactly, in one case throughout.
  const Row rows[] = {
      {"H", 25, "'H' is not a tolerance class like H7 or g6"},
      {"H7x", 25, "'H7x' is not a tolerance class like H7 or g6"},
      {"", 25, "'' is not a tolerance class like H7 or g6"},
      {" H99999999999 ", 25, "'H99999999999' is not a tolerance class like H7 or g6"},
      {"7", 25, "'7' needs a deviation letter (e.g. H7, g6)"},
      {"H", 600, "'H' is not a tolerance class like H7 or g6"},
      {"H7", 0, "fits need a positive nominal size"},
      {"H7", -1, "fits need a positive nominal size"},
      {"H7", inf, "fits need a positive nominal size"},
      {"H7", std::nan(""), "fits need a positive nominal size"},
      {"H7", 500.5, "ISO 286 fits are tabulated up to 500 mm (size 500.5)"},
      {"Z99", 600, "ISO 286 fits are tabulated up to 500 mm (size 600)"},
      {"H12", 25, "tolerance grade IT12 is not supported (use IT5 to IT11)"},
      {"Z99", 25, "tolerance grade IT99 is not supported (use IT5 to IT11)"},
      {"K9", 25, "tolerance class 'K9' is not supported (K, M, N, P holes up to IT8)"},
      {"H 7", 25, "tolerance class 'H 7' is not supported (holes D E F G H JS K M N P, shafts d e f g h js k m n p)"},
      {"Js7", 25, "tolerance class 'Js7' is not supported (holes D E F G H JS K M N P, shafts d e f g h js k m n p)"},
      {"J7", 25, "tolerance class 'J7' is not supported (holes D E F G H JS K M N P, shafts d e f g h js k m n p)"},
      {"ABC7", 25, "tolerance class 'ABC7' is not supported (holes D E F G H JS K M N P, shafts d e f g h js k m n p)"},
  };
  for (const auto& row : rows) {
    auto r = iso286_limits(row.tolerance_class, row.size);
    // Without this stop, error() would be read from a successful result.
    ASSERT_FALSE(r) << row.tolerance_class;
    EXPECT_EQ(r.error(), row.error);
  }
  // p is supported as a shaft up to IT11; only the K, M, N, P holes stop at 8.
  EXPECT_TRUE(iso286_limits("p9", 25));
}

TEST(FormatDeviation, SignsPositiveNonZeroTexts) {
  EXPECT_EQ(format_deviation(0.015, 3), "+0.015");
  EXPECT_EQ(format_deviation(0, 3), "0");
  EXPECT_EQ(format_deviation(-0.007, 3), "-0.007");
  EXPECT_EQ(format_deviation(0.0004, 3), "0");
  // A small negative value also reads as a plain "0", with no minus left over from rounding.
  EXPECT_EQ(format_deviation(-0.0004, 3), "0");
  EXPECT_EQ(format_deviation(0.1, 3), "+0.1");
}

}  // namespace
}  // namespace vantorel::core::drawing
