/*
 * Checks how a dimension's value, user text and tolerance become text runs, how wide those runs
 * measure and which sheet items they draw. Small helpers build a Dimension and its Tolerance, and
 * compose_dimension_text turns them into a DimensionText or an error sentence. The composing tests
 * flatten that result with dimension_text_line or compare its parts. The measuring and drawing
 * tests start from hand-built DimensionText values, so they do not depend on composing. Their
 * expected horizontal positions are built from text_width, so they follow the font metrics.
 */
#include "core/drawing/dimensions/dimension_text.hpp"

#include <gtest/gtest.h>

#include "core/drawing/layout/text_metrics.hpp"

namespace vantorel::core::drawing {
namespace {

using K = DrawingDimensionKind;

// An argument left out or passed as {} stays empty in the Dimension, so each row states just the
// fields it is about. The id is fixed because composing is tested one dimension at a time.
Dimension dim(K kind, std::optional<std::string> text = std::nullopt, std::optional<Tolerance> tol = std::nullopt,
              std::optional<std::uint8_t> decimals = std::nullopt) {
  Dimension d;
  d.id = "d1";
  d.kind = kind;
  d.text = std::move(text);
  d.tolerance = std::move(tol);
  d.decimals = decimals;
  return d;
}

// Leaves the numeric fields at their defaults. One row relies on this: a symmetric tolerance
// without a value still composes, as "±0".
Tolerance tol(ToleranceKind kind) {
  Tolerance t;
  t.type = kind;
  return t;
}

// An empty show is a case of its own: the rows expect it to read like kClass, so H7 on 25 gives
// "Ø25 H7" without numbers.
Tolerance fit(const char* cls, std::optional<FitDisplay> show) {
  Tolerance t = tol(ToleranceKind::kFit);
  t.fit = cls;
  t.show = show;
  return t;
}

// Both arguments are signed offsets from the nominal value, so a lower limit below nominal is
// passed as a negative number.
Tolerance deviation(double upper, double lower) {
  Tolerance t = tol(ToleranceKind::kDeviation);
  t.upper = upper;
  t.lower = lower;
  return t;
}

TEST(DimensionText, ComposesValueSymbolUserTextAndTolerance) {
  Tolerance symmetric = tol(ToleranceKind::kSymmetric);
  symmetric.value = 0.1;
  Tolerance limits = tol(ToleranceKind::kLimits);
  limits.upper = 0.1;
  limits.lower = -0.1;
  struct Row {
    Dimension d;
    double value;
    // Expected one-line form, in UTF-8 bytes. The literals are split after an escape because a hex
    // escape takes in every hex digit that follows: "\x98" joined to "10" would be read as one
    // longer number.
    const char* line;
  };
  // "<>" stands for the composed value. With two of them the tolerance follows the first one, and
  // user text without any replaces the value but still gets the tolerance. Blank text counts as no
  // text, while spaces around real words are kept. Rounding comes before the sign, so an upper
  // deviation of 0.0004 reads "0" and not "+0". Sizes 20 and 25 lie in the same ISO range, 18 to
  // 30, and so share +0.021/0. Nine requested decimals still give six: 1.23456789 reads
  // "1.234568".
  const Row rows[] = {
      {dim(K::kDiameter), 10, "\xC3\x98" "10"},
      {dim(K::kRadius), 2.5, "R2.5"},
      {dim(K::kAngle), 45, "45\xC2\xB0"},
      {dim(K::kOrdinate, {}, {}, 1), -12.26, "-12.3"},
      {dim(K::kDiameter, "2X <>"), 8, "2X \xC3\x98" "8"},
      {dim(K::kDiameter, "<> TYP"), 8, "\xC3\x98" "8 TYP"},
      {dim(K::kDiameter, "<> / <>", symmetric), 8, "\xC3\x98" "8 \xC2\xB1" "0.1 / \xC3\x98" "8"},
      {dim(K::kLinear, "SEE NOTE"), 8, "SEE NOTE"},
      {dim(K::kLinear, "SEE NOTE", symmetric), 8, "SEE NOTE \xC2\xB1" "0.1"},
      {dim(K::kLinear, " AS  SHOWN "), 8, " AS  SHOWN "},
      {dim(K::kDiameter, "   "), 8, "\xC3\x98" "8"},
      {dim(K::kDiameter, {}, symmetric), 10, "\xC3\x98" "10 \xC2\xB1" "0.1"},
      {dim(K::kDiameter, {}, tol(ToleranceKind::kSymmetric)), 10, "\xC3\x98" "10 \xC2\xB1" "0"},
      {dim(K::kDiameter, {}, deviation(0.1, -0.05)), 10, "\xC3\x98" "10 +0.1/-0.05"},
      {dim(K::kDiameter, {}, deviation(0, -0.05)), 10, "\xC3\x98" "10 0/-0.05"},
      {dim(K::kDiameter, {}, deviation(0.0004, -0.05)), 10, "\xC3\x98" "10 0/-0.05"},
      {dim(K::kDiameter, {}, limits, 2), 10, "\xC3\x98" "10.1/9.9"},
      {dim(K::kAngle, {}, limits), 30, "30.1/29.9"},
      {dim(K::kDiameter, {}, fit("H7", FitDisplay::kDeviations)), 25, "\xC3\x98" "25 H7 (+0.021/0)"},
      {dim(K::kDiameter, {}, fit("H7", FitDisplay::kDeviations)), 20, "\xC3\x98" "20 H7 (+0.021/0)"},
      {dim(K::kDiameter, {}, fit("H7", FitDisplay::kLimits)), 25, "\xC3\x98" "25 H7 (25.021/25)"},
      {dim(K::kDiameter, {}, fit("H7", FitDisplay::kClass)), 25, "\xC3\x98" "25 H7"},
      {dim(K::kDiameter, {}, fit("H7", std::nullopt)), 25, "\xC3\x98" "25 H7"},
      {dim(K::kDiameter, {}, fit("H7/g6", FitDisplay::kDeviations)), 25, "\xC3\x98" "25 H7/g6"},
      {dim(K::kDiameter, {}, tol(ToleranceKind::kBasic)), 10, "[\xC3\x98" "10]"},
      {dim(K::kDiameter, {}, tol(ToleranceKind::kReference)), 10, "(\xC3\x98" "10)"},
      {dim(K::kDiameter, "2X <>", tol(ToleranceKind::kReference)), 10, "(2X \xC3\x98" "10)"},
      {dim(K::kLinear, {}, {}, 9), 1.23456789, "1.234568"},
  };
  for (const auto& row : rows) {
    auto t = compose_dimension_text(row.d, row.value);
    // Stops the test on a failed row, since the next line takes the value of the result. The
    // message with t.error() is evaluated only when the assertion fails.
    ASSERT_TRUE(t) << row.line << ": " << t.error();
    EXPECT_EQ(dimension_text_line(t.value()), row.line);
  }
}

TEST(DimensionText, PartsOfTheComposedText) {
  auto t = compose_dimension_text(dim(K::kDiameter, "2X <>"), 8).value();
  // The space after "2X" stays in the leading run, so joining the runs needs no separator of its
  // own.
  EXPECT_EQ(t, (DimensionText{"2X ", "\xC3\x98" "8", "", "", std::nullopt, false}));
  Tolerance limits = tol(ToleranceKind::kLimits);
  limits.upper = 0.1;
  limits.lower = -0.1;
  t = compose_dimension_text(dim(K::kDiameter, {}, limits, 2), 10).value();
  // Limits replace the nominal value: 10 + 0.1 and 10 - 0.1 go into the stack, the diameter sign
  // stays alone in the first run, and the run that held "Ø8" above is empty.
  EXPECT_EQ(t, (DimensionText{"\xC3\x98", "", "", "", StackedText{"10.1", "9.9"}, false}));
  t = compose_dimension_text(dim(K::kDiameter, {}, fit("H7", FitDisplay::kDeviations)), 25).value();
  // The tolerance run brings its own leading space.
  EXPECT_EQ(t.tol, " H7 (+0.021/0)");
}

TEST(DimensionText, FitsThatCannotBeEvaluatedFailTheDimension) {
  // The grade is looked up before the letters are judged, so Z99 is refused for IT99 and not for
  // the unknown letter Z.
  EXPECT_EQ(compose_dimension_text(dim(K::kDiameter, {}, fit("Z99", {})), 25).error(),
            "tolerance grade IT99 is not supported (use IT5 to IT11)");
  // A fit tolerance without a class is treated like an empty class, hence the empty quotes in the
  // message.
  EXPECT_EQ(compose_dimension_text(dim(K::kDiameter, {}, tol(ToleranceKind::kFit)), 25).error(),
            "'' is not a tolerance class like H7 or g6");
  // Both halves of a pair are evaluated even though no numbers are shown. H7 passes, and "x" fails
  // because it has no grade digit.
  EXPECT_EQ(compose_dimension_text(dim(K::kDiameter, {}, fit("H7/x", {})), 25).error(),
            "'x' is not a tolerance class like H7 or g6");
  EXPECT_EQ(compose_dimension_text(dim(K::kDiameter, {}, fit("H7", {})), 600).error(),
            "ISO 286 fits are tabulated up to 500 mm (size 600)");
  // The lookup takes the size without its sign.
  EXPECT_TRUE(compose_dimension_text(dim(K::kOrdinate, {}, fit("H7", {})), -25));
}

TEST(DimensionText, MeasuredWidthAddsStackGapAndBoxPadding) {
  DimensionText t{"", "\xC3\x98" "10", "", "", StackedText{"+0.1", "-0.05"}, false};
  const double main = text_width("\xC3\x98" "10", 3.5);
  // The two stacked lines share one start position, so only the wider one counts. They are set at
  // height 2.5 against 3.5 for the main run.
  const double stack = std::max(text_width("+0.1", 2.5), text_width("-0.05", 2.5));
  // The 0.8 is the gap between the main run and the stack.
  EXPECT_DOUBLE_EQ(measure_dimension_text(t), main + 0 + stack + 0.8 + 0);
  DimensionText boxed{"", "\xC3\x98" "10", "", "", std::nullopt, true};
  // The 1.6 is 0.8 of padding on each side of the framed text.
  EXPECT_DOUBLE_EQ(measure_dimension_text(boxed), main + 1.6);
  EXPECT_EQ(measure_dimension_text(DimensionText{}), 0.0);
}

// std::get throws if the item is not a text, so a wrong item order fails the test instead of
// reading another shape.
PlanePoint text_point(const SheetItem& item) { return std::get<SheetText>(item.shape).p; }

TEST(DimensionText, DrawsRunsAlongTheRotatedBaseline) {
  SheetBuilder builder;
  // Drawn items take their dim from this builder field, which is checked below through
  // items[0].dim.
  builder.current_dimension = "d1";
  DimensionText t{"", "\xC3\x98" "10", "", "", StackedText{"+0.1", "-0.05"}, false};
  const double w = measure_dimension_text(t);
  const double main = text_width("\xC3\x98" "10", 3.5);
  draw_dimension_text(builder, {100, 50}, TextAlignment::kMiddle, 0, t);
  ASSERT_EQ(builder.items.size(), 3u);
  EXPECT_EQ(builder.items[0].layer, SheetLayer::kText);
  EXPECT_EQ(builder.items[0].dim, "d1");
  // Middle alignment centres the whole measured width on the anchor, stack included, so the first
  // run starts half of w to the left of x = 100.
  EXPECT_DOUBLE_EQ(text_point(builder.items[0]).x, 100 - w / 2);
  EXPECT_DOUBLE_EQ(text_point(builder.items[1]).x, 100 - w / 2 + main + 0.8);
  // With the baseline at y = 50, the upper stacked line sits 1.9 above it and the lower one 0.7
  // below it.
  EXPECT_DOUBLE_EQ(text_point(builder.items[1]).y, 51.9);
  EXPECT_DOUBLE_EQ(text_point(builder.items[2]).y, 49.3);
  EXPECT_EQ(std::get<SheetText>(builder.items[1].shape).h, 2.5);

  // Rotated by 90°: the baseline runs up, "above" is to the left.
  builder.items.clear();
  draw_dimension_text(builder, {0, 0}, TextAlignment::kStart, 90, t);
  // The unrotated offset of the upper stacked line is (main + 0.8, 1.9). Turned by 90° it becomes
  // (-1.9, main + 0.8). The comparison allows for rounding in the rotation.
  EXPECT_NEAR(text_point(builder.items[1]).x, -1.9, 1e-12);
  EXPECT_NEAR(text_point(builder.items[1]).y, main + 0.8, 1e-12);
  EXPECT_EQ(std::get<SheetText>(builder.items[1].shape).rot, 90.0);
}

TEST(DimensionText, BasicDimensionIsFramedAndLimitsStackCloser) {
  SheetBuilder builder;
  DimensionText boxed{"", "\xC3\x98" "10", "", "", std::nullopt, true};
  const double w = text_width("\xC3\x98" "10", 3.5);
  draw_dimension_text(builder, {0, 0}, TextAlignment::kStart, 0, boxed);
  ASSERT_EQ(builder.items.size(), 2u);
  // The frame comes before the text. It reaches 1 below the baseline and 1 above the 3.5 text
  // height, so y runs from -1 to 4.5, and it is as wide as the text plus twice 0.8.
  EXPECT_EQ(builder.items[0].shape,
            (SheetShape{SheetPolyline{{{0, -1}, {w + 1.6, -1}, {w + 1.6, 4.5}, {0, 4.5}}, true}}));
  EXPECT_EQ(builder.items[0].layer, SheetLayer::kDim);
  EXPECT_EQ(text_point(builder.items[1]), (PlanePoint{0.8, 0}));

  builder.items.clear();
  DimensionText limits{"\xC3\x98", "", "", "", StackedText{"10.1", "9.9"}, false};
  draw_dimension_text(builder, {0, 0}, TextAlignment::kStart, 0, limits);
  ASSERT_EQ(builder.items.size(), 3u);
  // Stacked limits follow the diameter sign after a gap of 0.3, where stacked deviations use 0.8.
  EXPECT_DOUBLE_EQ(text_point(builder.items[1]).x, text_width("\xC3\x98", 3.5) + 0.3);
}

}  // namespace
}  // namespace vantorel::core::drawing
