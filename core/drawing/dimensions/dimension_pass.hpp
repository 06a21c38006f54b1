#pragma once
// The dimension pass of one sheet: every dimension whose view lies on the
// sheet is measured afresh from the view's projected edges, composed,
// placed and drawn; a dimension that cannot be drawn reports why. It leaves
// for the annotation pass the measured dimensions, their text anchors and
// the label points placed for circles.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/drawing/dimensions/dimension_measure.hpp"
#include "core/drawing/dimensions/view_references.hpp"
#include "core/drawing/layout/occupancy.hpp"
#include "core/drawing/layout/sheet_items.hpp"
#include "core/drawing/records/drawing_document.hpp"

namespace vantorel::core::drawing {

struct DimensionPassOutput {
  std::vector<DimensionResult> results;  // failed first, then drawn, each in document order
  std::map<std::string, ResolvedDimension, std::less<>> resolved;
  std::map<std::string, DimensionTextAnchor, std::less<>> text_anchors;
  std::vector<PlanePoint> label_points;
};

// `views`: the views placed on this sheet with their boxes; `inside`: the
// inside of the sheet's frame, which labels placed here keep to.
DimensionPassOutput run_dimension_pass(const DrawingDocument& document, std::string_view sheet_id,
                                       const std::vector<ViewOnSheet>& views, SheetBuilder& builder,
                                       const std::optional<OccupiedBox>& inside = std::nullopt);

// Appends the box of every drawn dimension text, in document order.
void add_dimension_text_boxes(OccupiedList& occupied, const DrawingDocument& document,
                              const DimensionPassOutput& pass);

}  // namespace vantorel::core::drawing
