// Sheet frame and title block. W and H are the sheet's width and height;
// the inner frame runs 10 mm and the trim line 5 mm inside the sheet edge;
// the title block's origin (x0, y0) = (W − 190, 10), 180 × 40 mm.
#include "core/drawing/layout/sheet_frame.hpp"

#include <cmath>

#include "base/number_text.hpp"
#include "core/drawing/layout/text_metrics.hpp"

namespace vantorel::core::drawing {

namespace {

// Both insets are measured from the sheet edge; the 5 mm band between them holds the zone numbers
// and letters.
constexpr double kFrameInset = 10.0;
constexpr double kTrimInset = 5.0;
// The pitch aimed for; the real one differs, as zones divide the frame evenly.
constexpr double kZonePitch = 50.0;
constexpr double kZoneTextHeight = 2.5;
constexpr double kLabelHeight = 1.8;
constexpr double kShrinkStep = 0.25;
constexpr double kSmallTextHeight = 2.5;

// The flag closes the outline, so callers list each corner once.
void polyline(SheetBuilder& b, std::vector<PlanePoint> pts, SheetLayer layer) {
  add_sheet_item(b, SheetPolyline{std::move(pts), true}, layer);
}

void rect(SheetBuilder& b, double x0, double y0, double x1, double y1, SheetLayer layer) {
  polyline(b, {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, layer);
}

void line(SheetBuilder& b, double x0, double y0, double x1, double y1, SheetLayer layer) {
  add_sheet_item(b, SheetLine{{x0, y0}, {x1, y1}}, layer);
}

void text(SheetBuilder& b, PlanePoint p, double h, std::string s, TextAnchor anchor, bool bold = false) {
  add_sheet_item(b, SheetText{std::move(s), p, h, 0.0, bold, anchor}, SheetLayer::kText);
}

// An unset, zero, negative, infinite or NaN scale fails, which keeps such values out of the layout
// and the ratio text.
bool usable_scale(const std::optional<Scale>& s) { return s && std::isfinite(s->value) && s->value > 0.0; }

std::string_view size_text(SheetSize size) { return spelling(size); }

void draw_zones(SheetBuilder& b, double w, double h) {
  // zone_count gives at least 2, so the divisions below never meet zero. An A3 landscape frame of
  // 400 × 277 mm gets 8 columns of 50 mm and 6 rows of about 46.17 mm.
  const int cols = zone_count(w - 2 * kFrameInset);
  const int rows = zone_count(h - 2 * kFrameInset);
  const double cw = (w - 2 * kFrameInset) / cols;
  const double rh = (h - 2 * kFrameInset) / rows;
  // Runs over the zone borders, one more than there are columns. The first and last lie on the
  // frame itself and get no tick, and the last starts no column and so gets no number.
  for (int i = 0; i <= cols; ++i) {
    const double x = kFrameInset + i * cw;
    if (i > 0 && i < cols) {
      line(b, x, kTrimInset, x, kFrameInset, SheetLayer::kTitle);
      line(b, x, h - kFrameInset, x, h - kTrimInset, SheetLayer::kTitle);
    }
    if (i < cols) {
      const std::string number = std::to_string(i + 1);
      // Both numbers stand 1.2 mm above the lower edge of their 5 mm band: 5 + 1.2 at the bottom,
      // h − 10 + 1.2 at the top.
      text(b, {x + cw / 2, 6.2}, kZoneTextHeight, number, TextAnchor::kMiddle);
      text(b, {x + cw / 2, h - 8.8}, kZoneTextHeight, number, TextAnchor::kMiddle);
    }
  }
  for (int j = 0; j <= rows; ++j) {
    const double y = kFrameInset + j * rh;
    if (j > 0 && j < rows) {
      line(b, kTrimInset, y, kFrameInset, y, SheetLayer::kTitle);
      line(b, w - kFrameInset, y, w - kTrimInset, y, SheetLayer::kTitle);
    }
    // Rows count from the bottom, so the letter is reversed: of 6 rows, j = 0 gets "F" and j = 5
    // gets "A".
    if (j < rows) {
      // Lettered from "A" at the top downward.
      const std::string letter(1, static_cast<char>('A' + (rows - 1 - j)));
      // 7.5 is the middle of the band from 5 to 10 mm; 1.25 is half the text height.
      text(b, {7.5, y + rh / 2 - 1.25}, kZoneTextHeight, letter, TextAnchor::kMiddle);
      text(b, {w - 7.5, y + rh / 2 - 1.25}, kZoneTextHeight, letter, TextAnchor::kMiddle);
    }
  }
}

// Draws a truncated cone from the side and from its end. The circles' diameters, 5.2 and 2.6,
// equal the heights of the cone's two ends, and both views share the axis y = 14, so these numbers
// change together. Third angle puts the circles left of the cone, first angle to its right.
void draw_projection_symbol(SheetBuilder& b, double x0, ProjectionAngle projection) {
  const bool third = projection == ProjectionAngle::kThirdAngle;
  const double a = x0 + (third ? 159 : 153);
  const double c = x0 + (third ? 153 : 166);
  polyline(b, {{a, 12.7}, {a + 6, 11.4}, {a + 6, 16.6}, {a, 15.3}}, SheetLayer::kTitle);
  add_sheet_item(b, SheetCircle{{c, 14}, 2.6}, SheetLayer::kTitle);
  add_sheet_item(b, SheetCircle{{c, 14}, 1.3}, SheetLayer::kTitle);
  line(b, a - 1, 14, a + 7, 14, SheetLayer::kCenter);
  line(b, c - 3.6, 14, c + 3.6, 14, SheetLayer::kCenter);
  line(b, c, 10.4, c, 17.6, SheetLayer::kCenter);
}

}  // namespace

EffectiveSheet effective_sheet(const DrawingDocument& document, std::uint64_t sheet_index) {
  EffectiveSheet out;
  out.size = document.sheet.size;
  out.orientation = document.sheet.orientation;
  std::optional<Scale> scale = document.sheet.scale;
  // An index past the records is allowed: the drawing's settings then apply and the name stays
  // unset, so a drawing without sheet records can still be laid out.
  if (sheet_index < document.sheets.size()) {
    const Sheet& record = document.sheets[static_cast<std::size_t>(sheet_index)];
    if (record.size) out.size = *record.size;
    if (record.orientation) out.orientation = *record.orientation;
    if (record.scale) scale = record.scale;
    out.name = record.name;
  }
  // Checked after merging: an unusable scale in the record gives 1 and does not fall back to the
  // drawing's scale.
  out.scale = usable_scale(scale) ? scale->value : 1.0;
  // Needs the merged size and orientation, so it comes after the record is read.
  const PaperSize paper = sheet_paper_size(out.size, out.orientation);
  out.width = paper.width;
  out.height = paper.height;
  return out;
}

std::string format_scale_number(double x) {
  // The three decimals guarantee a point that stops the zero stripping: "20.000" becomes "20." and
  // then "20", never "2".
  std::string t = base::fixed_number(x, 3);
  while (!t.empty() && t.back() == '0') t.pop_back();
  while (!t.empty() && t.back() == '.') t.pop_back();
  return t;
}

// Needs a positive scale, as effective_sheet provides. 0.4 is written through its inverse 2.5 as
// "1:2.5".
std::string format_scale(double scale) {
  if (scale >= 1.0) return format_scale_number(scale) + ":1";
  return "1:" + format_scale_number(1.0 / scale);
}

// Rounds to the nearest whole number of zones: 190 mm gives 3.8 and so 4, while 30 mm would give 1
// and is raised to 2.
int zone_count(double length) { return std::max(2, static_cast<int>(std::round(length / kZonePitch))); }

void draw_title_cell(SheetBuilder& b, double x0, double y0, double dx, double dy, double width, double height,
                     std::string_view label, std::string_view value, double value_height, bool bold) {
  const double xl = x0 + dx;
  const double yb = y0 + dy;
  // Border, label and value are added in this order, and an empty value adds nothing after the
  // label.
  rect(b, xl, yb, xl + width, yb + height, SheetLayer::kTitle);
  text(b, {xl + 1, yb + height - 2.3}, kLabelHeight, std::string(label), TextAnchor::kStart);
  if (value.empty()) return;
  // Shrinks until the value fits the width less 2 mm, or the height is no longer above 1.8. From
  // 7.0 the steps end at 1.75, where the value is drawn even if it is still too wide.
  double h = value_height;
  while (h > kLabelHeight && text_width(value, h, bold) > width - 2) h -= kShrinkStep;
  text(b, {xl + 1.5, yb + 1.6}, h, std::string(value), TextAnchor::kStart, bold);
}

void draw_sheet_frame(SheetBuilder& b, const DrawingDocument& document, const EffectiveSheet& sheet,
                      std::uint64_t sheet_index, std::uint64_t sheet_count) {
  const double w = sheet.width;
  const double h = sheet.height;
  rect(b, kFrameInset, kFrameInset, w - kFrameInset, h - kFrameInset, SheetLayer::kBorder);
  rect(b, kTrimInset, kTrimInset, w - kTrimInset, h - kTrimInset, SheetLayer::kTitle);
  draw_zones(b, w, h);
  // The centring marks run from the sheet edge across the trim line to the inner frame.
  line(b, w / 2, 0, w / 2, kFrameInset, SheetLayer::kBorder);
  line(b, w / 2, h - kFrameInset, w / 2, h, SheetLayer::kBorder);
  line(b, 0, h / 2, kFrameInset, h / 2, SheetLayer::kBorder);
  line(b, w - kFrameInset, h / 2, w, h / 2, SheetLayer::kBorder);

  const double x0 = w - 190;
  const double y0 = 10;
  rect(b, x0, 10, x0 + 180, 50, SheetLayer::kBorder);
  const TitleBlock& tb = document.title_block;
  // An empty title falls back to the drawing's name.
  const std::string title = tb.title.empty() ? document.name : tb.title;
  const std::string sheet_text = std::to_string(sheet_index + 1) + " / " + std::to_string(sheet_count);
  // The cells tile the block: each row's widths add up to 180, and the heights 16, 8 and 8 with
  // the 8 mm units row below make 40. Changing one cell means adjusting its neighbours.
  draw_title_cell(b, x0, y0, 0, 24, 50, 16, "COMPANY", tb.company.value_or(""), 5.0, true);
  draw_title_cell(b, x0, y0, 50, 24, 130, 16, "TITLE", title, 7.0, true);
  draw_title_cell(b, x0, y0, 0, 16, 50, 8, "DRAWN", tb.author, 3.5, false);
  draw_title_cell(b, x0, y0, 50, 16, 35, 8, "DATE", tb.date, 3.5, false);
  draw_title_cell(b, x0, y0, 85, 16, 35, 8, "CHECKED", tb.checked.value_or(""), 3.5, false);
  draw_title_cell(b, x0, y0, 120, 16, 60, 8, "MATERIAL", tb.material, 3.5, false);
  draw_title_cell(b, x0, y0, 0, 8, 50, 8, "PART NO.", tb.part_number, 3.5, true);
  draw_title_cell(b, x0, y0, 50, 8, 35, 8, "REV", tb.revision, 3.5, false);
  draw_title_cell(b, x0, y0, 85, 8, 35, 8, "SCALE", format_scale(sheet.scale), 3.5, false);
  draw_title_cell(b, x0, y0, 120, 8, 30, 8, "SIZE", size_text(sheet.size), 3.5, false);
  draw_title_cell(b, x0, y0, 150, 8, 30, 8, "SHEET", sheet_text, 3.5, false);

  rect(b, x0, 10, x0 + 120, 18, SheetLayer::kTitle);
  // A tolerance that is set but empty still selects the tolerance wording.
  const std::string units = tb.tolerance ? "UNITS: mm   GENERAL TOLERANCES: " + *tb.tolerance
                                         : std::string("UNITS: mm   DO NOT SCALE DRAWING");
  text(b, {x0 + 1.5, 12.6}, kSmallTextHeight, units, TextAnchor::kStart);
  rect(b, x0 + 120, 10, x0 + 180, 18, SheetLayer::kTitle);
  // The projection comes from the drawing, not from the sheet's merged settings, so all its sheets
  // show the same one.
  const bool third = document.sheet.projection == ProjectionAngle::kThirdAngle;
  text(b, {x0 + 121.5, 12.6}, kSmallTextHeight, third ? "THIRD ANGLE" : "FIRST ANGLE", TextAnchor::kStart);
  draw_projection_symbol(b, x0, document.sheet.projection);
}

}  // namespace vantorel::core::drawing
