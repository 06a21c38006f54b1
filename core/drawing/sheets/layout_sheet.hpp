#pragma once
// One sheet of a drawing laid out into the items the interface draws and
// the writers export, in a fixed order: frame and title block, the views of
// the sheet, cutting planes and detail circles on their parents, cosmetic
// threads, dimensions, then annotations. Layout never fails: a problem of
// one item becomes its dimension's error or a sheet warning.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/drawing/annotations/balloons.hpp"
#include "core/drawing/layout/bom_rows.hpp"
#include "core/drawing/layout/placed_view.hpp"
#include "core/drawing/layout/sheet_items.hpp"
#include "core/drawing/layout/source_records.hpp"
#include "core/drawing/records/drawing_document.hpp"

namespace vantorel::core::drawing {

// Facts about the source model that threads and annotations need.
struct LayoutSources {
  std::vector<CachedHole> holes;
  std::vector<CachedThread> threads;
  std::optional<BomRows> bom_rows;  // assembly sources only
  BalloonOptions balloons;
};

// `placed_views`: every placed view of the drawing (all sheets), in
// document order.
RenderedSheet layout_sheet(const DrawingDocument& document, const std::vector<PlacedView>& placed_views,
                           const ViewLabels& labels, std::uint64_t sheet_index, std::string_view sheet_id,
                           std::uint64_t sheet_count, const LayoutSources& sources);

}  // namespace vantorel::core::drawing
