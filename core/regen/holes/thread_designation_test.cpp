/*
 * Checks the thread parser, the tap drills, the nearest-thread search and the designation lists
 * against the real size tables. Most cases are rows of a local table run in a loop, with
 * SCOPED_TRACE naming the text of a failing row. The expected values repeat table contents, so a
 * change to the sizes or pitches must be followed here, including the counts and the full size
 * lists in the error texts.
 */
#include "core/regen/holes/thread_designation.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantorel::core::regen {
namespace {

// One accepted spelling and the spec it must give; pitch and major are in millimetres for inch
// sizes too.
struct Parsed {
  const char* text;
  bool unified;
  const char* size;
  const char* designation;
  ThreadSeries series;
  double pitch;
  double major;
};

// Case, inner spaces, either separator, trailing zeros and a tolerance class must not change the
// result. "M8x1.25" names the coarse pitch, so it must come out equal to plain "M8".
TEST(ParseThreadDesignation, MetricSpellingsNormalise) {
  // The literal with the times sign is split in two because a hex escape takes in as many hex
  // digits as follow; joined, the "1" would become part of the escape.
  const Parsed cases[] = {
      {"M8", false, "M8", "M8x1.25", ThreadSeries::kCoarse, 1.25, 8},
      {" m8 ", false, "M8", "M8x1.25", ThreadSeries::kCoarse, 1.25, 8},
      {"M8x1.25", false, "M8", "M8x1.25", ThreadSeries::kCoarse, 1.25, 8},
      {"M8-6H", false, "M8", "M8x1.25", ThreadSeries::kCoarse, 1.25, 8},
      {"M8x1", false, "M8", "M8x1.0", ThreadSeries::kFine, 1, 8},
      {"M8X1", false, "M8", "M8x1.0", ThreadSeries::kFine, 1, 8},
      {"M8 x 1", false, "M8", "M8x1.0", ThreadSeries::kFine, 1, 8},
      {"m8\xC3\x97" "1", false, "M8", "M8x1.0", ThreadSeries::kFine, 1, 8},
      {"M8x1.00", false, "M8", "M8x1.0", ThreadSeries::kFine, 1, 8},
      {"M8x1-6g", false, "M8", "M8x1.0", ThreadSeries::kFine, 1, 8},
      {"\xE2\x80\x83M6\n", false, "M6", "M6x1.0", ThreadSeries::kCoarse, 1, 6},
      {"M1.6x0.2", false, "M1.6", "M1.6x0.2", ThreadSeries::kFine, 0.2, 1.6},
  };
  for (const Parsed& c : cases) {
    SCOPED_TRACE(c.text);
    auto spec = parse_thread_designation(c.text, c.unified);
    // ASSERT leaves the test at the first refused row, so the lines below do not read a spec that
    // is absent.
    ASSERT_TRUE(spec.has_value()) << spec.error();
    EXPECT_FALSE(spec->unified);
    EXPECT_EQ(spec->size, c.size);
    EXPECT_EQ(spec->designation, c.designation);
    EXPECT_EQ(spec->series, c.series);
    // Exact comparison holds because the parser stores the table's pitch, not a computed one.
    EXPECT_EQ(spec->pitch, c.pitch);
    EXPECT_EQ(spec->major_diameter, c.major);
  }
}

// The rows cover each way of leaving something out: no count, no series, no "#" or a dash with
// nothing after it. "1/4-28 UNC" shows that the count outweighs the suffix, and "1" that the one
// inch size is not read as "#1".
TEST(ParseThreadDesignation, InchSpellingsNormalise) {
  const Parsed cases[] = {
      {"1/4-20 UNC", true, "1/4", "1/4-20 UNC", ThreadSeries::kUnc, 1.27, 6.35},
      {"1/4-20UNC", true, "1/4", "1/4-20 UNC", ThreadSeries::kUnc, 1.27, 6.35},
      {"1/4-20-unc", true, "1/4", "1/4-20 UNC", ThreadSeries::kUnc, 1.27, 6.35},
      {"1/4", true, "1/4", "1/4-20 UNC", ThreadSeries::kUnc, 1.27, 6.35},
      {"1/4\"-20", true, "1/4", "1/4-20 UNC", ThreadSeries::kUnc, 1.27, 6.35},
      {"1/4-", true, "1/4", "1/4-20 UNC", ThreadSeries::kUnc, 1.27, 6.35},
      {"1/4 UNF", true, "1/4", "1/4-28 UNF", ThreadSeries::kUnf, 25.4 / 28, 6.35},
      {"1/4-28", true, "1/4", "1/4-28 UNF", ThreadSeries::kUnf, 25.4 / 28, 6.35},
      {"1/4-28 UNC", true, "1/4", "1/4-28 UNF", ThreadSeries::kUnf, 25.4 / 28, 6.35},
      {"1/4-UNF", true, "1/4", "1/4-28 UNF", ThreadSeries::kUnf, 25.4 / 28, 6.35},
      {"1/4- unf", true, "1/4", "1/4-28 UNF", ThreadSeries::kUnf, 25.4 / 28, 6.35},
      {"10-32", true, "#10", "#10-32 UNF", ThreadSeries::kUnf, 25.4 / 32, 0.19 * 25.4},
      {"#10", true, "#10", "#10-24 UNC", ThreadSeries::kUnc, 25.4 / 24, 0.19 * 25.4},
      {"#0", true, "#0", "#0-80 UNF", ThreadSeries::kUnf, 25.4 / 80, 0.06 * 25.4},
      {"1", true, "1", "1-8 UNC", ThreadSeries::kUnc, 25.4 / 8, 25.4},
      {"4-40", true, "#4", "#4-40 UNC", ThreadSeries::kUnc, 25.4 / 40, 0.112 * 25.4},
  };
  for (const Parsed& c : cases) {
    SCOPED_TRACE(c.text);
    auto spec = parse_thread_designation(c.text, c.unified);
    ASSERT_TRUE(spec.has_value()) << spec.error();
    EXPECT_TRUE(spec->unified);
    EXPECT_EQ(spec->size, c.size);
    EXPECT_EQ(spec->designation, c.designation);
    EXPECT_EQ(spec->series, c.series);
    // Inch values are products and quotients with 25.4, so a last-digit rounding difference is
    // allowed here.
    EXPECT_DOUBLE_EQ(spec->pitch, c.pitch);
    EXPECT_DOUBLE_EQ(spec->major_diameter, c.major);
    // Gets the count back from the expected pitch, as in 25.4 / 1.27 = 20.
    EXPECT_EQ(spec->threads_per_inch, 25.4 / c.pitch);
  }
}

// The whole message is compared, so rewording one in the parser fails here. " M7 " must be quoted
// without its spaces, and "M2x0.4000001" is refused because it is 1e-7 away from 0.4, beyond the
// parser's tolerance of 1e-9.
TEST(ParseThreadDesignation, RefusalsQuoteTheTrimmedText) {
  const std::string metric_sizes =
      "M1, M1.2, M1.4, M1.6, M2, M2.5, M3, M3.5, M4, M5, M6, M8, M10, M12, M14, M16, M18, M20, M22, M24, "
      "M27, M30, M33, M36, M42, M48, M56, M64";
  const std::string inch_sizes =
      "#0, #1, #2, #3, #4, #5, #6, #8, #10, #12, 1/4, 5/16, 3/8, 7/16, 1/2, 9/16, 5/8, 3/4, 7/8, 1";
  // The error is a std::string because some rows append the size lists above.
  const struct {
    const char* text;
    bool unified;
    std::string error;
  } cases[] = {
      {"M8x1.1", false, "M8 has no 1.1 mm pitch in ISO 261; pitches: 1.25, 1.0, 0.75"},
      {"M8xabc", false, "bad pitch in 'M8xabc' (write e.g. \"M8x1\")"},
      {"M8x", false, "bad pitch in 'M8x' (write e.g. \"M8x1\")"},
      {"8", false, "'8' is not an ISO metric size; write e.g. \"M6\" or \"M8x1\""},
      {"", false, "'' is not an ISO metric size; write e.g. \"M6\" or \"M8x1\""},
      {" M7 ", false, "no ISO metric size 'M7'; sizes: " + metric_sizes},
      {"M2x0.4000001", false, "M2 has no 0.4000001 mm pitch in ISO 261; pitches: 0.4, 0.25"},
      {"#0-64", true, "#0 has no 64 TPI in the UNC/UNF series (80 UNF)"},
      {"1/4-24", true, "1/4 has no 24 TPI in the UNC/UNF series (20 UNC, 28 UNF)"},
      {"1/4-x", true, "bad threads per inch in '1/4-x' (write e.g. \"1/4-20 UNC\")"},
      {"M6", true, "no Unified inch size 'M6'; sizes: " + inch_sizes},
      {"UNC", true, "no Unified inch size 'UNC'; sizes: " + inch_sizes},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto spec = parse_thread_designation(c.text, c.unified);
    ASSERT_FALSE(spec.has_value());
    EXPECT_EQ(spec.error(), c.error);
  }
}

TEST(IsUnifiedDesignation, OnlyAnMMarksMetric) {
  EXPECT_FALSE(is_unified_designation("M6"));
  EXPECT_FALSE(is_unified_designation("  m8x1"));
  EXPECT_TRUE(is_unified_designation("1/4-20 UNC"));
  EXPECT_TRUE(is_unified_designation("#10"));
  // White space alone trims to an empty text, which counts as inch.
  EXPECT_TRUE(is_unified_designation(" \t"));
}

// "M8", "M64" and the inch rows read tables. "M10x1.25" is rounded up from 8.75 to 8.8, while
// "M2x0.25" and "M1.6x0.2" lie below 3 mm and use the 0.05 mm step.
TEST(TapDrill, TablesForCoarseAndRulesForFinePitches) {
  const struct {
    const char* text;
    bool unified;
    double want;
  } cases[] = {
      {"M8", false, 6.8},          {"M8x1", false, 7.0},         {"M10x1.25", false, 8.8},
      {"M2x0.25", false, 1.75},    {"M1.6x0.2", false, 1.4},     {"M64", false, 58.0},
      {"1/4-20 UNC", true, 5.1054}, {"1/4-28 UNF", true, 5.4102}, {"#0", true, 0.0469 * 25.4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The tolerance covers floating-point noise from the conversion to millimetres and from the
    // rounding, not a different drill.
    EXPECT_NEAR(tap_drill(parse_thread_designation(c.text, c.unified).value()), c.want, 1e-12);
  }
}

TEST(NearestStandardThread, CoarseThreadsWithinEightPercent) {
  // 7.9 is 1.25 % below the 8 mm major diameter of M8.
  const auto m8 = nearest_standard_thread(7.9, false, false);
  ASSERT_TRUE(m8.has_value());
  EXPECT_EQ(m8->designation, "M8x1.25");
  // As a hole, 4.9 is compared with tap drills, and the 5.0 of M6 is 2 % away.
  const auto m6 = nearest_standard_thread(4.9, true, false);
  ASSERT_TRUE(m6.has_value());
  EXPECT_EQ(m6->designation, "M6x1.0");
  // The largest metric size is 64 mm, so 100 is more than 50 % off and nothing is returned.
  EXPECT_FALSE(nearest_standard_thread(100, false, false).has_value());
  const auto quarter = nearest_standard_thread(6.3, false, true);
  ASSERT_TRUE(quarter.has_value());
  EXPECT_EQ(quarter->designation, "1/4-20 UNC");
  // An internal thread needs a hole smaller than the major diameter.
  const auto over = nearest_standard_thread(8.0, true, false);
  ASSERT_TRUE(over.has_value());
  EXPECT_NE(over->size, "M8");
}

TEST(ThreadDesignationLists, CountsOrderAndSpelling) {
  const auto unified = unified_thread_designations();
  // Twenty sizes with two series each would make 40; #0 has no UNC thread, which leaves 39 and
  // puts its UNF entry first.
  ASSERT_EQ(unified.size(), 39u);
  EXPECT_EQ(unified[0], "#0-80 UNF");
  EXPECT_EQ(unified[1], "#1-64 UNC");
  EXPECT_EQ(unified[2], "#1-72 UNF");
  EXPECT_EQ(unified.back(), "1-12 UNF");
  const auto metric = metric_thread_designations();
  // 28 bare names for the coarse threads plus 65 fine pitches.
  ASSERT_EQ(metric.size(), 93u);
  EXPECT_EQ(metric[0], "M1");
  EXPECT_EQ(metric[1], "M1x0.2");
  // The eleven sizes from M1 to M6 take up the first 22 entries, so the three texts of M8 start at
  // index 22.
  const std::vector<std::string> m8(metric.begin() + 22, metric.begin() + 25);
  EXPECT_EQ(m8, (std::vector<std::string>{"M8", "M8x1.0", "M8x0.75"}));
  EXPECT_EQ(metric.back(), "M64x1.5");
  // Closes the loop that nearest_standard_thread relies on: it skips a listed text the parser
  // refuses, so a mismatch would otherwise go unnoticed.
  for (const auto& text : metric) EXPECT_TRUE(parse_thread_designation(text, false).has_value()) << text;
  for (const auto& text : unified) EXPECT_TRUE(parse_thread_designation(text, true).has_value()) << text;
  EXPECT_EQ(standard_thread_sizes(true).size(), 20u);
  EXPECT_EQ(standard_thread_sizes(false).size(), 28u);
  EXPECT_EQ(standard_thread_sizes(false)[2], "M1.4");
}

TEST(FormatPitch, WholeNumbersGetAFraction) {
  EXPECT_EQ(format_pitch(2), "2.0");
  EXPECT_EQ(format_pitch(0.35), "0.35");
  EXPECT_EQ(format_pitch(1.25), "1.25");
  EXPECT_EQ(format_pitch(1), "1.0");
}

}  // namespace
}  // namespace vantorel::core::regen
