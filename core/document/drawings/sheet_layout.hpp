#pragma once
// Lays out every sheet of a drawing: where each projected view sits and at
// what scale, which circle a detail view shows, the letter of each section
// and detail view, then each sheet in order.
#include <cstdint>
#include <string>
#include <vector>

#include "core/drawing/layout/placed_view.hpp"
#include "core/drawing/ops/auto_dimensions.hpp"
#include "core/drawing/sheets/layout_sheet.hpp"

namespace vantorel::core::document {

// The letters of section and detail views by position among them, from 0:
// "A" … "Z", then "AA", "AB", … "AZ", "BA", … (as columns are lettered).
std::string view_letter(std::uint64_t index);

// The layout's copy of one projection: pieces, edges, circles, hatch loops
// and box.
drawing::ViewProjection layout_projection(const drawing::projection::ProjectedView& view);

// Views with a projection, in document order, placed on their sheets: the
// given position or the sheet's centre, the view's positive scale or its
// sheet's or 1; a detail view shows its parent's projection around its
// centre (the parent's box centre by default) with radius 10 by default.
std::vector<drawing::PlacedView> place_views(const drawing::DrawingDocument& document,
                                             const drawing::Projections& projections);
// Section and detail views' labels: their own, or the letter of their place.
drawing::ViewLabels view_labels(const drawing::DrawingDocument& document);

std::vector<drawing::RenderedSheet> layout_drawing_sheets(const drawing::DrawingDocument& document,
                                                          const drawing::Projections& projections,
                                                          const drawing::LayoutSources& sources);

}  // namespace vantorel::core::document
