#pragma once
// What the drawing writers share beyond number and text forms: the pen of
// every sheet layer (stroke width and dash pattern in millimetres, the same
// in every file and on screen), the DXF layer each one lands on, and the
// test that an item's numbers can be written at all.
#include <span>
#include <string_view>

#include "core/drawing/layout/sheet_items.hpp"

namespace vantorel::core::exchange {

struct LayerPen {
  double width = 0.0;
  std::span<const double> dash;  // dash, gap, …; empty for solid lines
  std::string_view dxf_layer;    // "BORDER", "VISIBLE", …
  std::string_view group_id;     // the DXF layer in lower case
};

inline constexpr std::size_t kSheetLayerCount = 9;

// A byte beyond the enumeration (never made by the layout) draws as visible.
drawing::SheetLayer written_layer(drawing::SheetLayer layer);
const LayerPen& layer_pen(drawing::SheetLayer layer);

// Every coordinate, size and angle of the shape is finite.
bool shape_is_finite(const drawing::SheetShape& shape);

// A sheet width or height as written: not-finite sizes become 0.
double written_extent(double size);

}  // namespace vantorel::core::exchange
