/*
 * Loads small STEP data sections through `load_data` and checks the scales read back from the
 * model. The cases cover SI and conversion-based lengths, the limit on conversion depth, and the
 * choice of a unit within a context. Each fixture passes through the real loading code, so a
 * change to how side tables are gathered can fail these tests too.
 */
#include "kernel/io/load/step_units.hpp"

#include <gtest/gtest.h>

#include "kernel/io/load/testing/load_test_support.hpp"

namespace vantorel::kernel::io::load {
namespace {

using testing::load_data;

// Conversion-based length units #1 … #n, each 2 of the next, ending in the
// millimetre #100.
std::string length_chain(int n) {
  // With n = 2 the chain is #1 = 2 of #2 and #2 = 2 of #100, with the measures at #201 and #202.
  // Offsetting measures by 200 keeps their ids clear of the units and of #100 for the small n used
  // here.
  std::string body = "#100=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.MILLI.,.METRE.));";
  for (int i = 1; i <= n; ++i) {
    const std::string next = i == n ? "#100" : "#" + std::to_string(i + 1);
    body += "#" + std::to_string(200 + i) + "=LENGTH_MEASURE_WITH_UNIT(LENGTH_MEASURE(2.)," +
            next + ");";
    body += "#" + std::to_string(i) + "=(CONVERSION_BASED_UNIT('U',#" + std::to_string(200 + i) +
            ")LENGTH_UNIT()NAMED_UNIT(*));";
  }
  return body;
}

TEST(StepUnits, LengthUnitsInMillimetres) {
  const LoadedStepModel m = load_data(
      "#1=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.MILLI.,.METRE.));"
      "#2=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT($,.METRE.));"
      "#3=LENGTH_MEASURE_WITH_UNIT(LENGTH_MEASURE(25.4),#1);"
      "#4=(CONVERSION_BASED_UNIT('INCH',#3)LENGTH_UNIT()NAMED_UNIT(*));"
      "#5=LENGTH_MEASURE_WITH_UNIT(LENGTH_MEASURE(1.),#6);"
      "#6=(CONVERSION_BASED_UNIT('SELF',#5)LENGTH_UNIT()NAMED_UNIT(*));"
      "#7=LENGTH_MEASURE_WITH_UNIT(LENGTH_MEASURE(0.),#1);"
      "#8=(CONVERSION_BASED_UNIT('ZERO',#7)LENGTH_UNIT()NAMED_UNIT(*));"
      "#9=LENGTH_MEASURE_WITH_UNIT(LENGTH_MEASURE(-25.4),#1);"
      "#10=(CONVERSION_BASED_UNIT('NEG',#9)LENGTH_UNIT()NAMED_UNIT(*));"
      "#11=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.EXA.,.METRE.));"
      "#12=LENGTH_MEASURE_WITH_UNIT(LENGTH_MEASURE(1.E300),#11);"
      "#13=(CONVERSION_BASED_UNIT('HUGE',#12)LENGTH_UNIT()NAMED_UNIT(*));"
      "#14=(CONVERSION_BASED_UNIT('LOST',#99)LENGTH_UNIT()NAMED_UNIT(*));");
  // Unit 6 is defined by itself, 8 and 10 have sizes of zero and below, and 14 names a measure
  // that does not exist. Unit 13 overflows: 1e300 * (1e18 * 1000) is beyond the range of a double.
  const std::pair<std::uint64_t, std::optional<double>> cases[] = {
      {1, 1.0},          {2, 1000.0},       {4, 25.4},         {6, std::nullopt},
      {8, std::nullopt}, {10, std::nullopt}, {13, std::nullopt}, {14, std::nullopt},
      {99, std::nullopt},
  };
  for (const auto& [unit, expected] : cases) {
    EXPECT_EQ(length_unit_scale(m, unit), expected) << unit;
  }
}

TEST(StepUnits, EightConversionsResolveAndNineDoNot) {
  // Eight doublings of one millimetre give 2^8 = 256; one more conversion exceeds
  // kMaxUnitConversionDepth.
  EXPECT_EQ(length_unit_scale(load_data(length_chain(8)), 1), 256.0);
  EXPECT_EQ(length_unit_scale(load_data(length_chain(9)), 1), std::nullopt);
}

TEST(StepUnits, ContextsTakeTheirFirstUnitThatResolves) {
  const LoadedStepModel m = load_data(
      "#1=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.CENTI.,.METRE.));"
      "#2=(NAMED_UNIT(*)PLANE_ANGLE_UNIT()SI_UNIT($,.RADIAN.));"
      "#3=PLANE_ANGLE_MEASURE_WITH_UNIT(PLANE_ANGLE_MEASURE(0.0174532925199433),#2);"
      "#4=(CONVERSION_BASED_UNIT('DEGREE',#3)NAMED_UNIT(*)PLANE_ANGLE_UNIT());"
      "#5=(NAMED_UNIT(*)SI_UNIT($,.STERADIAN.)SOLID_ANGLE_UNIT());"
      "#6=(GEOMETRIC_REPRESENTATION_CONTEXT(3)GLOBAL_UNIT_ASSIGNED_CONTEXT((#99,#4,#1,#5))"
      "REPRESENTATION_CONTEXT('',''));"
      "#7=(GEOMETRIC_REPRESENTATION_CONTEXT(3)GLOBAL_UNIT_ASSIGNED_CONTEXT((#2))"
      "REPRESENTATION_CONTEXT('',''));");
  // #99 does not exist and #4 is an angle, so the length search passes over both and stops at the
  // centimetre: 0.01 * 1000 = 10.
  EXPECT_EQ(context_length_scale(m, 6), 10.0);
  EXPECT_EQ(context_plane_angle_scale(m, 6), 0.0174532925199433);
  EXPECT_EQ(context_length_scale(m, 7), std::nullopt);
  EXPECT_EQ(context_plane_angle_scale(m, 7), 1.0);
  // No instance #8 exists, so the context itself is not found.
  EXPECT_EQ(context_length_scale(m, 8), std::nullopt);
}

}  // namespace
}  // namespace vantorel::kernel::io::load
