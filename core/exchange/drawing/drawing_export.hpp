#pragma once
// The three drawing files written from laid-out sheets: PDF (every sheet one
// page), SVG and DXF R12 (one sheet each). Sheets are millimetres from the
// lower left corner, y up; each writer serialises the items in their order
// and never fails. An item holding a number that is not finite (or that
// would write one) is left out and counted, so no file ever holds "NaN" or
// "inf"; the caller warns about the count.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/drawing/layout/sheet_items.hpp"

namespace vantorel::core::exchange {

struct DrawingExport {
  std::string bytes;           // the whole file
  std::uint64_t left_out = 0;  // items that could not be written
};

// PDF 1.4: catalogue, page tree, Helvetica and Helvetica-Bold, the document
// information with `title`, then each sheet's page and content stream.
DrawingExport write_drawing_pdf(std::span<const drawing::RenderedSheet> sheets, std::string_view title);

// SVG in millimetres, the items grouped by layer in the layers' order.
DrawingExport write_drawing_svg(const drawing::RenderedSheet& sheet, std::string_view title);

// ASCII DXF R12: header, line types, layers and text style, an empty block
// section and one entity per item.
DrawingExport write_drawing_dxf(const drawing::RenderedSheet& sheet);

}  // namespace vantorel::core::exchange
