#pragma once
// The furniture every sheet starts with: double frame, zone grid, centring
// marks, the title block with its eleven cells, the units line and the
// projection symbol; and the ratio texts that scales are written as.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/drawing/layout/sheet_items.hpp"
#include "core/drawing/records/drawing_document.hpp"

namespace vantorel::core::drawing {

// The settings one sheet is laid out with: its record's size, orientation
// and scale where set, the drawing's own settings for the rest.
struct EffectiveSheet {
  SheetSize size = SheetSize::kA3;
  SheetOrientation orientation = SheetOrientation::kLandscape;
  double scale = 1.0;  // positive and finite; 1 when unset or unusable
  double width = 0.0;  // mm
  double height = 0.0;
  std::optional<std::string> name;
};

EffectiveSheet effective_sheet(const DrawingDocument& document, std::uint64_t sheet_index);

// Three decimals, trailing zeros and point removed: 2, 2.5, 3.333.
std::string format_scale_number(double x);
// "2:1", "1:1", "1:2", "1:2.5".
std::string format_scale(double scale);

// Number of zone columns or rows along a frame side of `length` mm.
int zone_count(double length);

// One labelled title block cell, its value shrunk to fit the cell.
void draw_title_cell(SheetBuilder& builder, double x0, double y0, double dx, double dy, double width, double height,
                     std::string_view label, std::string_view value, double value_height, bool bold);

// Frame, zones, centring marks and title block of one sheet.
void draw_sheet_frame(SheetBuilder& builder, const DrawingDocument& document, const EffectiveSheet& sheet,
                      std::uint64_t sheet_index, std::uint64_t sheet_count);

}  // namespace vantorel::core::drawing
