#pragma once
// The last steps of one sheet's layout, after its views and dimensions: the
// occupied boxes in their fixed order (views, margins and title block; BOM
// tables; dimension texts; view captions; balloons with a position; the
// arranged balloons, view by view), then the annotation pass.
#include <string>
#include <string_view>
#include <vector>

#include "core/drawing/annotations/annotation_pass.hpp"
#include "core/drawing/dimensions/dimension_pass.hpp"

namespace vantorel::core::drawing {

struct SheetAnnotationInputs {
  const DrawingDocument& document;
  std::string_view sheet_id;
  const std::vector<SheetView>& sheet_views;  // the sheet's views with their boxes and captions
  const std::vector<ViewOnSheet>& views;      // the same views as the passes read them
  const DimensionPassOutput& dimensions;
  const BomRows* bom_rows = nullptr;
  BalloonOptions balloon_options{};
  double width = 0.0;  // sheet mm
  double height = 0.0;
  const std::vector<CachedHole>* holes = nullptr;
};

// Draws the sheet's annotations; gives the occupied boxes as they ended.
OccupiedList lay_out_sheet_annotations(const SheetAnnotationInputs& inputs, SheetBuilder& builder,
                                       std::vector<std::string>& warnings);

}  // namespace vantorel::core::drawing
