/*
 * Checks the sheet furniture by drawing it into a builder and reading the items back. Ratio texts,
 * zone counts and merged settings are tested directly. Title block values are found through
 * text_after_label, which relies on each value being added right after its label, and the
 * projection symbol through its place at the end of the item list. Changing the drawing order
 * therefore breaks these tests even if the sheet looks the same.
 */
#include "core/drawing/layout/sheet_frame.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/drawing/layout/text_metrics.hpp"

namespace vantorel::core::drawing {
namespace {

// Covers both branches: scales from 1 up are written as they are, smaller ones through their
// inverse, so 0.3 becomes 3.333 after rounding.
TEST(FormatScale, WritesRatios) {
  const struct {
    double scale;
    const char* text;
  } rows[] = {{2, "2:1"}, {1, "1:1"}, {0.5, "1:2"}, {0.4, "1:2.5"}, {1.0 / 3.0, "1:3"}, {10, "10:1"},
              {1.5, "1.5:1"}, {0.3, "1:3.333"}, {100, "100:1"}};
  for (const auto& row : rows) EXPECT_EQ(format_scale(row.scale), row.text) << row.scale;
  EXPECT_EQ(format_scale_number(2), "2");
  EXPECT_EQ(format_scale_number(2.5), "2.5");
  EXPECT_EQ(format_scale_number(3.3333), "3.333");
  // The zero before the point has to survive the stripping.
  EXPECT_EQ(format_scale_number(20), "20");
}

TEST(SheetFrame, ZoneCountsBySize) {
  const struct {
    SheetSize size;
    SheetOrientation orientation;
    int cols;
    int rows;
  } rows[] = {
      {SheetSize::kA4, SheetOrientation::kPortrait, 4, 6},      {SheetSize::kA4, SheetOrientation::kLandscape, 6, 4},
      {SheetSize::kA3, SheetOrientation::kLandscape, 8, 6},     {SheetSize::kA0, SheetOrientation::kLandscape, 23, 16},
      {SheetSize::kLetter, SheetOrientation::kPortrait, 4, 5},  {SheetSize::kTabloid, SheetOrientation::kLandscape, 8, 5},
  };
  for (const auto& row : rows) {
    const PaperSize p = sheet_paper_size(row.size, row.orientation);
    // 20 is the frame inset of 10 mm on both sides. A0 landscape leaves 1169 mm, which is 23.38
    // pitches and so 23 columns.
    EXPECT_EQ(zone_count(p.width - 20), row.cols);
    EXPECT_EQ(zone_count(p.height - 20), row.rows);
  }
  // 0.6 of a pitch rounds to 1, and the minimum lifts it to 2.
  EXPECT_EQ(zone_count(30), 2);
}

TEST(SheetFrame, EffectiveSettingsMergeTheSheetRecordOverTheDrawing) {
  DrawingDocument d;
  d.sheet.size = SheetSize::kA4;
  d.sheet.orientation = SheetOrientation::kPortrait;
  d.sheet.scale = Scale{0.5};
  EffectiveSheet s = effective_sheet(d, 0);
  EXPECT_EQ(s.size, SheetSize::kA4);
  EXPECT_EQ(s.width, 210);
  EXPECT_EQ(s.height, 297);
  EXPECT_EQ(s.scale, 0.5);
  EXPECT_FALSE(s.name);

  Sheet record;
  record.id = "s1";
  record.name = "Details";
  record.orientation = SheetOrientation::kLandscape;
  // The record sets a name and an orientation only, so size and scale must still come from the
  // drawing.
  d.sheets = {record};
  s = effective_sheet(d, 0);
  EXPECT_EQ(s.width, 297);
  EXPECT_EQ(s.scale, 0.5);
  EXPECT_EQ(s.name, "Details");

  // The drawing's scale is still 0.5 here, so a result of 1 shows that a bad record scale does not
  // fall back to it.
  for (double bad : {0.0, -1.0, std::numeric_limits<double>::infinity()}) {
    d.sheets[0].scale = Scale{bad};
    EXPECT_EQ(effective_sheet(d, 0).scale, 1);
  }
  // With neither scale set the result is 1 as well.
  d.sheet.scale.reset();
  d.sheets[0].scale.reset();
  EXPECT_EQ(effective_sheet(d, 0).scale, 1);
}

// The pointers lead into b.items and hold only until the builder gets more items or is cleared.
// The order stays that of drawing.
std::vector<const SheetText*> texts(const SheetBuilder& b) {
  std::vector<const SheetText*> out;
  for (const SheetItem& item : b.items) {
    if (const auto* t = std::get_if<SheetText>(&item.shape)) out.push_back(t);
  }
  return out;
}

// The value text drawn right after a cell's label (labels are 1.8 mm high),
// or an empty text with height 0 when the cell shows none.
SheetText text_after_label(const SheetBuilder& b, std::string_view label) {
  const auto all = texts(b);
  // Stops one short of the end, as the text after the label is read too.
  for (std::size_t i = 0; i + 1 < all.size(); ++i) {
    // A following text of height 1.8 is the next cell's label, so this cell has no value. Values
    // cannot have that height themselves: they start at 3.5, 5 or 7 and shrink in quarter steps.
    if (all[i]->text == label && all[i]->h == 1.8) return all[i + 1]->h == 1.8 ? SheetText{"", {}, 0} : *all[i + 1];
  }
  // Marks the test as failed but lets it run on with an empty text.
  ADD_FAILURE() << "no cell " << label;
  return {};
}

TEST(SheetFrame, A3DrawingWithoutSheetRecords) {
  DrawingDocument d;
  d.name = "Bracket";
  d.sheet.projection = ProjectionAngle::kThirdAngle;
  d.title_block.author = "jk";
  SheetBuilder b;
  const EffectiveSheet sheet = effective_sheet(d, 0);
  draw_sheet_frame(b, d, sheet, 0, 1);

  // The inner frame must be the first item; on 420 × 297 mm it ends at 410 and 287.
  EXPECT_EQ(b.items[0].shape, (SheetShape{SheetPolyline{{{10, 10}, {410, 10}, {410, 287}, {10, 287}}, true}}));
  EXPECT_EQ(b.items[0].layer, SheetLayer::kBorder);
  EXPECT_EQ(b.items[1].layer, SheetLayer::kTitle);
  // The frame belongs to no view, and nothing in it refers to an edge, dimension or annotation.
  for (const SheetItem& item : b.items) {
    EXPECT_FALSE(item.view || item.ref || item.dim || item.ann);
  }
  // 8 columns × 6 rows: two numbers per column, two letters per row, A on top.
  const auto all = texts(b);
  const auto count = [&](const std::string& s) {
    // The height keeps out title block labels and cell values; the zone texts are 2.5 mm high.
    return std::count_if(all.begin(), all.end(), [&](const SheetText* t) { return t->text == s && t->h == 2.5; });
  };
  EXPECT_EQ(count("8"), 2);
  EXPECT_EQ(count("9"), 0);
  EXPECT_EQ(count("F"), 2);
  EXPECT_EQ(count("G"), 0);
  const SheetText* top_letter = nullptr;
  for (const SheetText* t : all) {
    // x = 7.5 picks the left one of the two letters.
    if (t->text == "A" && t->p.x == 7.5) top_letter = t;
  }
  ASSERT_TRUE(top_letter);
  // Five rows of 277 / 6 mm above the frame's lower edge, plus half a row, less half the text
  // height.
  EXPECT_NEAR(top_letter->p.y, 10 + 5 * (277.0 / 6) + 277.0 / 12 - 1.25, 1e-9);

  EXPECT_EQ(text_after_label(b, "TITLE").text, "Bracket");
  EXPECT_EQ(text_after_label(b, "SHEET").text, "1 / 1");
  EXPECT_EQ(text_after_label(b, "SCALE").text, "1:1");
  EXPECT_EQ(text_after_label(b, "SIZE").text, "A3");
  EXPECT_EQ(text_after_label(b, "DRAWN").text, "jk");
  EXPECT_TRUE(text_after_label(b, "TITLE").bold);
  // No company and no checked: labels only.
  EXPECT_EQ(text_after_label(b, "COMPANY").h, 0);
  // Height 0 is text_after_label's sign for a cell without value.
  EXPECT_EQ(text_after_label(b, "CHECKED").h, 0);
  EXPECT_TRUE(std::any_of(all.begin(), all.end(),
                          [](const SheetText* t) { return t->text == "UNITS: mm   DO NOT SCALE DRAWING"; }));
  EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const SheetText* t) { return t->text == "THIRD ANGLE"; }));
  // Third angle: the end view sits left of the side view.
  EXPECT_EQ(b.items[b.items.size() - 5].shape, (SheetShape{SheetCircle{{230 + 153, 14}, 2.6}}));
  // The symbol's two circles and three centre lines are the last five items. The block starts at
  // 420 − 190 = 230, so the circles' centre lies at 230 + 153 = 383.
  EXPECT_EQ(b.items.back().shape, (SheetShape{SheetLine{{383, 10.4}, {383, 17.6}}}));
  EXPECT_EQ(b.items.back().layer, SheetLayer::kCenter);
}

TEST(SheetFrame, SecondOfThreeSheetsAndGeneralTolerances) {
  DrawingDocument d;
  // Set but empty: the tolerance wording must appear with nothing after it.
  d.title_block.tolerance = "";
  d.title_block.title = "Plate";
  d.sheet.scale = Scale{2};
  SheetBuilder b;
  // Index 1 has no sheet record, so the drawing's scale of 2 applies, while the sheet number still
  // counts from 1.
  draw_sheet_frame(b, d, effective_sheet(d, 1), 1, 3);
  EXPECT_EQ(text_after_label(b, "SHEET").text, "2 / 3");
  EXPECT_EQ(text_after_label(b, "SCALE").text, "2:1");
  const auto all = texts(b);
  EXPECT_TRUE(std::any_of(all.begin(), all.end(),
                          [](const SheetText* t) { return t->text == "UNITS: mm   GENERAL TOLERANCES: "; }));
  EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const SheetText* t) { return t->text == "FIRST ANGLE"; }));
  // In first angle the circles move to the right of the cone.
  EXPECT_EQ(b.items[b.items.size() - 5].shape, (SheetShape{SheetCircle{{230 + 166, 14}, 2.6}}));
}

TEST(TitleCell, LongValuesShrinkInQuarterSteps) {
  SheetBuilder b;
  draw_title_cell(b, 0, 0, 0, 0, 130, 16, "TITLE", std::string(60, 'W'), 7.0, true);
  // Border, label and value.
  ASSERT_EQ(b.items.size(), 3u);
  const auto& value = std::get<SheetText>(b.items[2].shape);
  // 2.0 is still above the limit of 1.8, so one more step is taken and the height ends at 1.75.
  EXPECT_EQ(value.h, 1.75);  // never below
  EXPECT_EQ(value.p, (PlanePoint{1.5, 1.6}));
  // The reference above leads into the cleared items and must not be read after this.
  b.items.clear();
  const std::string fits_at_5 = "WWWWWWWWWWWWWWWWW";
  draw_title_cell(b, 0, 0, 0, 0, 130, 16, "TITLE", fits_at_5, 7.0, true);
  const double h = std::get<SheetText>(b.items[2].shape).h;
  EXPECT_LE(text_width(fits_at_5, h, true), 128);
  // One step larger would not fit the 130 − 2 mm, so shrinking stopped at the first height that
  // does.
  EXPECT_GT(text_width(fits_at_5, h + 0.25, true), 128);
  b.items.clear();
  draw_title_cell(b, 10, 20, 5, 6, 30, 8, "REV", "", 3.5, false);
  // An empty value leaves only border and label.
  ASSERT_EQ(b.items.size(), 2u);
  // The label stands at 10 + 5 + 1 = 16 and 20 + 6 + 8 − 2.3 = 31.7.
  EXPECT_EQ(b.items[1].shape, (SheetShape{SheetText{"REV", {16, 31.7}, 1.8, 0, false, TextAnchor::kStart}}));
}

}  // namespace
}  // namespace vantorel::core::drawing
