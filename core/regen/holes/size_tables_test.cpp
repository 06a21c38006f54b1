/*
 * Checks the size tables against literal values and the functions that read them. Table rows are
 * looked up by name directly, while the clearance and recess tests first turn a designation into a
 * ThreadSpec with parse(), so they also depend on the designation parser. Sizes without a standard
 * recess are tested as carefully as those with one, because callers rely on the empty result.
 */
#include "core/regen/holes/size_tables.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/regen/holes/thread_designation.hpp"

namespace vantorel::core::regen {
namespace {

using part::HoleFit;

// If the text does not parse, the failure is recorded with the text and a default ThreadSpec is
// returned, so the calling test goes on.
ThreadSpec parse(std::string_view text, bool unified) {
  auto spec = parse_thread_designation(text, unified);
  EXPECT_TRUE(spec.has_value()) << text;
  return spec.value_or(ThreadSpec{});
}

TEST(SizeTables, RowsAsListed) {
  // Fatal row counts, so a dropped or added row is noticed before single rows are compared.
  ASSERT_EQ(metric_sizes().size(), 28u);
  ASSERT_EQ(inch_sizes().size(), 20u);
  const MetricSize& m8 = *find_metric_size("M8");
  EXPECT_EQ(m8.major, 8.0);
  EXPECT_EQ(m8.coarse_pitch, 1.25);
  // std::span has no equality operator, so the pitches are copied into a vector. Their order is
  // compared too.
  EXPECT_EQ(std::vector<double>(m8.fine_pitches.begin(), m8.fine_pitches.end()), (std::vector<double>{1, 0.75}));
  const MetricSize& m42 = *find_metric_size("M42");
  EXPECT_EQ(std::vector<double>(m42.fine_pitches.begin(), m42.fine_pitches.end()),
            (std::vector<double>{4, 3, 2, 1.5}));
  EXPECT_EQ(m42.clearance, (std::array<double, 3>{43, 45, 48}));
  EXPECT_EQ(metric_sizes().back().name, "M64");
  EXPECT_EQ(metric_sizes().back().clearance, (std::array<double, 3>{66, 70, 74}));
  // #0 exists in the UNF series alone, so its UNC thread count is 0 while the UNF values are
  // filled in.
  const InchSize& n0 = *find_inch_size("#0");
  EXPECT_EQ(n0.unc_tpi, 0.0);
  EXPECT_EQ(n0.unf_tpi, 80.0);
  EXPECT_EQ(n0.unf_tap_drill, 0.0469);
  const InchSize& seven_sixteenths = *find_inch_size("7/16");
  EXPECT_EQ(seven_sixteenths.unf_tap_drill, 0.3906);
  EXPECT_EQ(seven_sixteenths.counterbore_diameter, 0.719);
  EXPECT_EQ(seven_sixteenths.countersink_diameter, 0.812);
  EXPECT_EQ(inch_sizes().back().name, "1");
  EXPECT_EQ(inch_sizes().back().unf_tap_drill, 0.9219);
}

TEST(SizeTables, LookupsCompareWholeNames) {
  EXPECT_EQ(find_metric_size("m10"), find_metric_size("M10"));
  // Needed beside the line above, where two null pointers would also compare equal.
  EXPECT_NE(find_metric_size("m10"), nullptr);
  EXPECT_EQ(find_metric_size("M10 "), nullptr);
  EXPECT_EQ(find_metric_size("M8x1"), nullptr);
  // Guards against prefix matching: M1 and M1.2 both begin this name, and neither may be found.
  EXPECT_EQ(find_metric_size("M1.25"), nullptr);
  EXPECT_NE(find_inch_size("1/2"), nullptr);
  EXPECT_EQ(find_inch_size("1/2 "), nullptr);
  EXPECT_EQ(find_inch_size("#10")->major, 0.19);
  // The # is part of the name, so a bare 10 finds nothing.
  EXPECT_EQ(find_inch_size("10"), nullptr);
}

TEST(ClearanceDiameter, MetricColumnsAndInchAllowances) {
  const struct {
    const char* size;
    bool unified;
    HoleFit fit;
    double want;
  } cases[] = {
      {"M6", false, HoleFit::kClose, 6.4},   {"M6", false, HoleFit::kNormal, 6.6},
      {"M6", false, HoleFit::kLoose, 7.0},   {"M8x1", false, HoleFit::kClose, 8.4},
      {"M8x1", false, HoleFit::kNormal, 9.0}, {"M8x1", false, HoleFit::kLoose, 10.0},
      // 0.25 + 1/32 = 0.28125 → 0.281 in; 0.25 + 1/64 → 0.266 in.
      {"1/4-20 UNC", true, HoleFit::kNormal, 0.281 * 25.4},
      {"1/4-20 UNC", true, HoleFit::kClose, 0.266 * 25.4},
      // 7/16 still takes the small allowances, 1/2 the large ones; the half
      // of 0.5625 goes away from zero.
      {"7/16", true, HoleFit::kLoose, 0.484 * 25.4},
      {"1/2", true, HoleFit::kNormal, 0.563 * 25.4},
      {"1/2", true, HoleFit::kLoose, 0.594 * 25.4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.size) + " fit " + std::to_string(int(c.fit)));
    // Inch results are products with 25.4 and may differ in the last bits, hence a tolerance
    // instead of equality.
    EXPECT_NEAR(clearance_diameter(parse(c.size, c.unified), c.fit), c.want, 1e-12);
  }
  // Repeats three cases as plain millimetre literals, so the result does not rest on the same
  // product as the table above: 0.281 × 25.4 = 7.1374.
  EXPECT_NEAR(clearance_diameter(parse("1/4-20 UNC", true), HoleFit::kNormal), 7.1374, 1e-12);
  EXPECT_NEAR(clearance_diameter(parse("1/4-20 UNC", true), HoleFit::kClose), 6.7564, 1e-12);
  EXPECT_NEAR(clearance_diameter(parse("1/2", true), HoleFit::kNormal), 14.3002, 1e-12);
}

TEST(StandardRecesses, RowsAndTheSizesWithout) {
  const auto m6 = standard_counterbore(parse("M6", false));
  ASSERT_TRUE(m6.has_value());
  EXPECT_EQ(m6->diameter, 11.0);
  EXPECT_EQ(m6->depth, 6.5);
  // A fine pitch does not change the recess: M8x1 uses the M8 row.
  EXPECT_EQ(standard_counterbore(parse("M8x1", false))->diameter, 14.0);
  // These twelve are exactly the metric sizes that have no counterbore row, 28 − 16.
  for (const char* size : {"M1", "M1.2", "M1.4", "M3.5", "M18", "M22", "M27", "M33", "M42", "M48", "M56", "M64"})
    EXPECT_FALSE(standard_counterbore(parse(size, false)).has_value()) << size;
  // Both sizes do have an inch row, but its counterbore columns hold 0, which must read as no
  // standard.
  for (const char* size : {"#12", "9/16"}) EXPECT_FALSE(standard_counterbore(parse(size, true)).has_value()) << size;
  const auto quarter = standard_counterbore(parse("1/4", true));
  ASSERT_TRUE(quarter.has_value());
  EXPECT_NEAR(quarter->diameter, 0.438 * 25.4, 1e-12);
  EXPECT_NEAR(quarter->depth, 6.35, 1e-12);

  const auto m6_sink = standard_countersink(parse("M6", false));
  ASSERT_TRUE(m6_sink.has_value());
  EXPECT_EQ(m6_sink->diameter, 13.44);
  EXPECT_EQ(m6_sink->angle, 90.0);
  EXPECT_EQ(standard_countersink(parse("M20", false))->diameter, 40.32);
  // M1.6 and M24 do have counterbores, so the two metric recess tables cover different sizes. M24
  // lies beyond the last countersink row, M20.
  for (const char* size : {"M1.6", "M24"}) EXPECT_FALSE(standard_countersink(parse(size, false)).has_value()) << size;
  for (const char* size : {"7/8", "1"}) EXPECT_FALSE(standard_countersink(parse(size, true)).has_value()) << size;
  const auto ten = standard_countersink(parse("#10", true));
  ASSERT_TRUE(ten.has_value());
  // 0.385 × 25.4 = 9.779.
  EXPECT_NEAR(ten->diameter, 9.779, 1e-12);
  EXPECT_EQ(ten->angle, 82.0);
}

TEST(RoundToStep, HalvesGoAwayFromZeroAndSixDecimalsRemain) {
  // 562.5 steps go up to 563. The result must equal 0.563 exactly, which relies on the final
  // rounding to six decimals.
  EXPECT_EQ(round_to_step(0.5625, 0.001), 0.563);
  EXPECT_EQ(round_to_step(6.6, 0.1), 6.6);
  // Half a step below zero goes to -1 step and not to 0, so negative halves also move away from
  // zero.
  EXPECT_EQ(round_to_step(-0.25, 0.5), -0.5);
  // 1.375 / 0.05 = 27.5 goes to 28 steps, and 28 × 0.05 = 1.4.
  EXPECT_EQ(round_to_step(1.375, 0.05), 1.4);
}

}  // namespace
}  // namespace vantorel::core::regen
