#pragma once
// Bills of materials drawn as tables: the annotation's columns filled from
// the BOM rows of one structure, column widths from their texts, and the
// table drawn hanging from its top-right corner (by default right above the
// title block).
#include <optional>
#include <string>
#include <vector>

#include "core/drawing/layout/bom_rows.hpp"
#include "core/drawing/layout/occupancy.hpp"
#include "core/drawing/layout/sheet_items.hpp"
#include "core/drawing/records/annotation.hpp"

namespace vantorel::core::drawing {

struct BomTableRow {
  std::vector<std::string> cells;  // one per column
  std::uint32_t level = 0;
  bool bold = false;
};

struct BomTable {
  std::vector<std::string> header;
  std::vector<BomTableRow> rows;
};

// Height of the header band and of every row band, mm.
inline constexpr double kBomRowHeight = 6.0;

BomTable layout_bom_table(const BomRows& rows, BomStructure structure, const Annotation& annotation);

std::vector<double> table_column_widths(const std::vector<std::string>& header, const std::vector<BomTableRow>& rows);

// Draws the table into `group`; gives its bounds.
OccupiedBox draw_bom_table(std::vector<DrawnShape>& group, PlanePoint top_right, const std::vector<std::string>& header,
                           const std::vector<BomTableRow>& rows);

// The top-right corner of a table annotation: its position, else flush
// with the inner border's right edge and standing on the title block.
PlanePoint bom_table_corner(const Annotation& annotation, std::size_t row_count, double sheet_width);

// The bounds a table annotation will have, laid out as it will be drawn.
OccupiedBox bom_table_bounds(const BomRows& rows, const Annotation& annotation, double sheet_width);

}  // namespace vantorel::core::drawing
