/*
 * Follows a BOM table from cell texts through column widths and drawn shapes to the annotation
 * pass. Expected positions are worked out from the 6 mm bands, the 2 mm cell padding and the
 * default corner, so a change to any of these shows up here as a changed number. The bounds
 * computed in advance are compared with those of the drawn table, since space on the sheet is
 * reserved by the former.
 */
#include "core/drawing/annotations/bom_table.hpp"

#include <gtest/gtest.h>

#include "core/drawing/annotations/annotation_pass.hpp"
#include "core/drawing/layout/text_metrics.hpp"

namespace vantorel::core::drawing {
namespace {

BomRow row(std::string item, std::string name, std::uint64_t qty, std::uint32_t level = 0) {
  BomRow r;
  r.item = std::move(item);
  r.name = std::move(name);
  r.quantity = qty;
  r.level = level;
  return r;
}

Annotation table_annotation() {
  Annotation a;
  a.id = "n1";
  a.type = AnnotationKind::kBomTable;
  return a;
}

TEST(BomTable, DefaultColumnsAndCellTexts) {
  BomRows rows;
  BomRow plate = row("1", "Plate", 1);
  plate.volume = 2000;
  plate.mass = 15.66;
  plate.path = "plate.vtprt";
  plate.material = "Aluminium";
  // The screw has no volume, path or material, so it covers the blank cells and the case of a
  // stored mass alone.
  BomRow screw = row("2", "M6", 12);
  screw.mass = 3.04;
  rows.top = {plate, screw};
  Annotation a = table_annotation();
  BomTable t = layout_bom_table(rows, BomStructure::kTop, a);
  EXPECT_EQ(t.header, (std::vector<std::string>{"ITEM", "NAME", "QTY"}));
  EXPECT_EQ(t.rows[1].cells, (std::vector<std::string>{"2", "M6", "12"}));

  a.columns = {BomColumn::kFile, BomColumn::kVolume, BomColumn::kMass, BomColumn::kMaterial};
  t = layout_bom_table(rows, BomStructure::kTop, a);
  EXPECT_EQ(t.header, (std::vector<std::string>{"FILE", "VOLUME mm\xC2\xB3", "MASS g", "MATERIAL"}));
  // Masses are rounded to one decimal and a trailing zero is dropped: 15.66 becomes 15.7, and 3.04
  // becomes 3.
  EXPECT_EQ(t.rows[0].cells, (std::vector<std::string>{"plate.vtprt", "2000", "15.7", "Aluminium"}));
  EXPECT_EQ(t.rows[1].cells, (std::vector<std::string>{"", "", "3", ""}));
  a.density = 2.7;  // a density replaces stored masses, and blanks rows without volume
  t = layout_bom_table(rows, BomStructure::kTop, a);
  // The stored 15.66 gives way to 2000 mm³ * 2.7 / 1000 = 5.4.
  EXPECT_EQ(t.rows[0].cells[2], "5.4");
  EXPECT_EQ(t.rows[1].cells[2], "");
}

TEST(BomTable, ColumnWidthsAndIndentedSecondColumn) {
  const std::vector<std::string> header = {"ITEM", "NAME", "QTY"};
  std::vector<BomTableRow> rows = {{{"1", "Frame assembly", "1"}, 0, false}, {{"1.1", "Frame assembly", "2"}, 2, false}};
  const auto w = table_column_widths(header, rows);
  EXPECT_EQ(w[0], std::max(10.0, text_width("ITEM", 2.5, true) + 4));
  // Both rows hold the same name, so the one at level 2 decides: text width, 4 mm of padding and 2
  // * 3 mm of indent.
  EXPECT_DOUBLE_EQ(w[1], text_width("Frame assembly", 3) + 4 + 6);
  EXPECT_DOUBLE_EQ(w[2], text_width("QTY", 2.5, true) + 4);  // the header is the widest
  EXPECT_EQ(table_column_widths({"#"}, {{{"1"}, 0, false}}), std::vector<double>{10});  // short texts: 10 mm
}

TEST(BomTable, DrawsBandsAlignedCellsAndDefaultCorner) {
  BomRows rows;
  rows.top = {row("1", "Plate", 1), row("1.2", "M6", 12), row("3", "-5", 2)};
  Annotation a = table_annotation();
  const BomTable t = layout_bom_table(rows, BomStructure::kTop, a);
  const PlanePoint corner = bom_table_corner(a, t.rows.size(), 420);
  // The right edge is 420 - 10; the top is one header and three row bands of 6 mm above the title
  // block at 50.
  EXPECT_EQ(corner, (PlanePoint{410, 74}));
  std::vector<DrawnShape> g;
  const OccupiedBox bounds = draw_bom_table(g, corner, t.header, t.rows);
  EXPECT_EQ(bounds.min_y, 50);
  EXPECT_EQ(bounds.max_x, 410);
  // Exact equality is intended: the predicted and the drawn box go through the same sums.
  EXPECT_EQ(bom_table_bounds(rows, a, 420), bounds);
  const auto& outline = std::get<SheetPolyline>(g[0].shape);
  EXPECT_TRUE(outline.closed);
  EXPECT_EQ(g[0].layer, SheetLayer::kTitle);
  std::vector<SheetText> cells;
  for (const DrawnShape& s : g) {
    // Cell texts are 3 mm high and headings 2.5 mm, so the height separates them.
    if (const auto* text = std::get_if<SheetText>(&s.shape); text && text->h == 3) cells.push_back(*text);
  }
  // Three rows of three filled cells, stored row by row: index 3 is the item of the second row and
  // index 7 the name of the third.
  ASSERT_EQ(cells.size(), 9u);
  EXPECT_EQ(cells[3].text, "1.2");
  EXPECT_EQ(cells[3].anchor, TextAnchor::kStart);  // first column: left
  EXPECT_EQ(cells[4].anchor, TextAnchor::kStart);  // "M6"
  EXPECT_EQ(cells[5].text, "12");
  EXPECT_EQ(cells[5].anchor, TextAnchor::kEnd);    // a number: right
  // Quantity is the last column, so its text ends at the table's right edge less the padding, 410
  // - 2.
  EXPECT_EQ(cells[5].p.x, 408);
  EXPECT_EQ(cells[7].anchor, TextAnchor::kStart);  // "-5" is no number text
  EXPECT_EQ(cells[0].p.y, 74 - 6 - 4.2);
}

TEST(BomTable, EmptyRowListDrawsTheHeaderBandAlone) {
  std::vector<DrawnShape> g;
  const OccupiedBox b = draw_bom_table(g, {100, 100}, {"ITEM", "NAME", "QTY"}, {});
  // Without rows just the 6 mm header band remains, 100 - 6 = 94.
  EXPECT_EQ(b.min_y, 94);
  EXPECT_EQ(g.size(), 1u + 3u + 2u);  // outline, three headers, two separators
}

TEST(BomTable, AnnotationPassNeedsABillOfMaterials) {
  DrawingDocument document;
  document.annotations = {table_annotation()};
  const std::vector<ViewOnSheet> views;
  const std::map<std::string, DimensionTextAnchor, std::less<>> texts;
  SheetBuilder builder;
  OccupiedList occupied;
  std::vector<std::string> warnings;
  // The null rows pointer stands for a part drawing: the table is replaced by a warning that names
  // the annotation.
  run_annotation_pass({document, "s1", views, texts, nullptr, 420}, builder, occupied, warnings);
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          "annotation n1: BOM tables need an assembly drawing (the source has no bill of materials)"}));

  BomRows rows;
  rows.top = {row("1", "Plate", 1), row("2", "Pin", 4), row("3", "Nut", 4)};
  warnings.clear();
  const AnnotationPassInputs inputs{document, "s1", views, texts, &rows, 420};
  add_bom_table_boxes(inputs, occupied);
  // A single box also shows that the failed pass above reserved nothing.
  ASSERT_EQ(occupied.size(), 1u);
  // The reserved box is the table's own grown by 2 mm: 410 + 2 at the right, 50 - 2 at the bottom.
  EXPECT_EQ(occupied[0].max_x, 412);
  EXPECT_EQ(occupied[0].min_y, 48);
  run_annotation_pass(inputs, builder, occupied, warnings);
  EXPECT_TRUE(warnings.empty());
  ASSERT_FALSE(builder.items.empty());
  EXPECT_EQ(builder.items[0].ann, "n1");
  // A table belongs to the sheet, so its shapes carry the annotation id but no view.
  EXPECT_FALSE(builder.items[0].view);
}

}  // namespace
}  // namespace vantorel::core::drawing
