/*
 * Turns BOM rows into a table of texts, sizes its columns and draws it downwards from its
 * top-right corner. Layout comes first, because the widths depend on the cell texts and the
 * default corner on the number of rows. The same width function serves both the drawing and the
 * bounds computed in advance, which is what lets space be reserved for a table before it is drawn.
 * Lengths are sheet millimetres with y pointing up.
 */
#include "core/drawing/annotations/bom_table.hpp"

#include <algorithm>
#include <cmath>

#include "core/drawing/dimensions/dimension_number.hpp"
#include "core/drawing/layout/text_metrics.hpp"

namespace vantorel::core::drawing {

namespace {

// Text heights of headings and cells; the height of the bands themselves is kBomRowHeight.
constexpr double kHeaderHeight = 2.5;
constexpr double kCellHeight = 3.0;
constexpr double kCellPadding = 2.0;  // on each side of a text
constexpr double kMinColumnWidth = 10.0;
constexpr double kIndentPerLevel = 3.0;
constexpr double kBaselineDrop = 4.2;  // from a band's top to its text baseline
// The default corner stands on the title block (top edge y = 50) at the
// inner border's right edge (10 mm inside the sheet).
constexpr double kTitleBlockTop = 50.0;
constexpr double kBorderInset = 10.0;

const std::vector<BomColumn> kDefaultColumns = {BomColumn::kItem, BomColumn::kName, BomColumn::kQuantity};

// Gives an empty text for a value the row doesn't have, so the cell stays blank instead of showing
// a zero.
std::string cell_text(const BomRow& row, BomColumn column, const Annotation& a) {
  switch (column) {
    case BomColumn::kItem:
      return row.item;
    case BomColumn::kName:
      return row.name;
    case BomColumn::kQuantity:
      return std::to_string(row.quantity);
    case BomColumn::kFile:
      return row.path.value_or("");
    case BomColumn::kVolume:
      return row.volume ? format_dimension_value(*row.volume, 0) : "";
    case BomColumn::kMass:
      // A density on the annotation overrides stored masses, even for rows without a volume, which
      // then stay blank. Dividing by 1000 turns mm³ times g/cm³ into grams: 2000 * 2.7 / 1000 =
      // 5.4.
      if (a.density) return row.volume ? format_dimension_value(*row.volume * *a.density / 1000.0, 1) : "";
      return row.mass ? format_dimension_value(*row.mass, 1) : "";
    case BomColumn::kMaterial:
      break;
  }
  return row.material.value_or("");
}

// Accepts digits, points and commas, so -5 is plain text. An empty string passes too; the drawing
// code skips empty cells before asking.
bool is_number_text(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.' || c == ','; });
}

}  // namespace

BomTable layout_bom_table(const BomRows& rows, BomStructure structure, const Annotation& a) {
  const std::vector<BomColumn>& columns = a.columns.empty() ? kDefaultColumns : a.columns;
  BomTable table;
  for (BomColumn c : columns) table.header.emplace_back(bom_column_heading(c));
  for (const BomRow& row : rows.of(structure)) {
    BomTableRow out;
    out.level = row.level;
    // Cells follow the same column list as the header, which keeps the indexes of both aligned.
    for (BomColumn c : columns) out.cells.push_back(cell_text(row, c, a));
    table.rows.push_back(std::move(out));
  }
  return table;
}

// One width per header entry: the widest of heading and cells with padding on both sides, but at
// least kMinColumnWidth. Rows may be shorter than the header; cells beyond it have no influence.
std::vector<double> table_column_widths(const std::vector<std::string>& header, const std::vector<BomTableRow>& rows) {
  std::vector<double> widths;
  for (std::size_t i = 0; i < header.size(); ++i) {
    double w = text_width(header[i], kHeaderHeight, true) + 2 * kCellPadding;
    for (const BomTableRow& row : rows) {
      if (i >= row.cells.size()) continue;
      double cell = text_width(row.cells[i], kCellHeight, row.bold) + 2 * kCellPadding;
      // The second column is indented by level when drawn, so the indent has to be part of its
      // width: level 2 adds 6 mm.
      if (i == 1) cell += kIndentPerLevel * row.level;
      if (!std::isnan(cell)) w = std::max(w, cell);
    }
    widths.push_back(std::max(w, kMinColumnWidth));
  }
  return widths;
}

OccupiedBox draw_bom_table(std::vector<DrawnShape>& g, PlanePoint corner, const std::vector<std::string>& header,
                           const std::vector<BomTableRow>& rows) {
  const std::vector<double> widths = table_column_widths(header, rows);
  double total = 0;
  for (double w : widths) total += w;
  const double x = corner.x;
  const double y = corner.y;
  // The header takes one band besides the rows: three rows below a corner at y = 74 end at 74 - 4
  // * 6 = 50.
  const double bottom = y - kBomRowHeight * static_cast<double>(rows.size() + 1);
  append_shape(g, SheetPolyline{{{x - total, bottom}, {x, bottom}, {x, y}, {x - total, y}}, true}, SheetLayer::kTitle);
  std::vector<double> left(widths.size());
  double run = x - total;
  for (std::size_t i = 0; i < widths.size(); ++i) {
    left[i] = run;
    run += widths[i];
  }
  for (std::size_t i = 0; i < header.size(); ++i) {
    // Separators stand between columns; the outline already draws the outer edges.
    if (i > 0) append_shape(g, SheetLine{{left[i], bottom}, {left[i], y}}, SheetLayer::kTitle);
    draw_text_item(g, {left[i] + kCellPadding, y - kBaselineDrop}, kHeaderHeight, header[i], TextAnchor::kStart, true);
  }
  // Band 0 is the header, so row k - 1 sits in band k, and each row draws the line that parts it
  // from the band above.
  for (std::size_t k = 1; k <= rows.size(); ++k) {
    const BomTableRow& row = rows[k - 1];
    const double band_top = y - kBomRowHeight * static_cast<double>(k);
    append_shape(g, SheetLine{{x - total, band_top}, {x, band_top}}, SheetLayer::kTitle);
    for (std::size_t j = 0; j < row.cells.size() && j < widths.size(); ++j) {
      const std::string& cell = row.cells[j];
      if (cell.empty()) continue;
      const double baseline = band_top - kBaselineDrop;
      // Numbers are set flush right, except in the first column, where item numbers such as 1.2
      // stay at the left. A number in the second column therefore takes no indent.
      if (j > 0 && is_number_text(cell)) {
        append_shape(g, SheetText{cell, {left[j] + widths[j] - kCellPadding, baseline}, kCellHeight, 0, row.bold,
                                  TextAnchor::kEnd},
                     SheetLayer::kText);
      } else {
        const double indent = j == 1 ? kIndentPerLevel * row.level : 0.0;
        append_shape(g, SheetText{cell, {left[j] + kCellPadding + indent, baseline}, kCellHeight, 0, row.bold,
                                  TextAnchor::kStart},
                     SheetLayer::kText);
      }
    }
  }
  return {x - total, bottom, x, y};
}

PlanePoint bom_table_corner(const Annotation& a, std::size_t row_count, double sheet_width) {
  if (a.position) return {(*a.position)[0], (*a.position)[1]};
  // For three rows on a 420 mm wide sheet this gives x = 420 - 10 = 410 and y = 4 * 6 + 50 = 74.
  return {sheet_width - kBorderInset, static_cast<double>(row_count + 1) * kBomRowHeight + kTitleBlockTop};
}

// Repeats the layout, width and corner steps without drawing. It has to give the same box as
// draw_bom_table, so a change to the table's geometry belongs in both.
OccupiedBox bom_table_bounds(const BomRows& rows, const Annotation& a, double sheet_width) {
  const BomTable table = layout_bom_table(rows, a.structure.value_or(BomStructure::kTop), a);
  const std::vector<double> widths = table_column_widths(table.header, table.rows);
  double total = 0;
  for (double w : widths) total += w;
  const PlanePoint c = bom_table_corner(a, table.rows.size(), sheet_width);
  return {c.x - total, c.y - kBomRowHeight * static_cast<double>(table.rows.size() + 1), c.x, c.y};
}

}  // namespace vantorel::core::drawing
