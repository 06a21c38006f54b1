#pragma once
// The occupied boxes of one sheet: axis-aligned rectangles in sheet mm that
// automatic placements keep clear of. The list only grows while a sheet is
// laid out; its order is the order things were placed.
#include <optional>
#include <string_view>
#include <vector>

#include "core/drawing/layout/plane_point.hpp"
#include "core/drawing/layout/sheet_items.hpp"

namespace vantorel::core::drawing {

struct OccupiedBox {
  double min_x = 0.0;
  double min_y = 0.0;
  double max_x = 0.0;
  double max_y = 0.0;
  friend bool operator==(const OccupiedBox&, const OccupiedBox&) = default;
};

using OccupiedList = std::vector<OccupiedBox>;

// Whether the box of half sizes (hw, hh) around `centre` overlaps `box`;
// touching boxes do not overlap.
bool box_overlaps(const OccupiedBox& box, PlanePoint centre, double half_width, double half_height);
// Whether the box of half sizes (hw, hh) around `centre` overlaps no entry.
bool box_is_free(const OccupiedList& list, PlanePoint centre, double half_width, double half_height);
// The square test of the placements: half size m.
bool point_is_free(const OccupiedList& list, PlanePoint point, double half_size);

// Far beyond any sheet: the margin boxes reach this far out.
inline constexpr double kBeyondSheet = 100000.0;

// The inside of a sheet's inner border less 1 mm, where placed texts stay.
OccupiedBox frame_inside(double width, double height);

// The seed of a sheet's list: every view box, the four margins outside the
// inner border plus 1 mm, and the title block with 2 mm to its left and top.
void seed_occupied(OccupiedList& list, const std::vector<SheetView>& views, double width, double height);

// The box of a dimension text with its middle at `middle`, rotated by
// `rotation` degrees and `text_width` wide; at 45° and steeper the tall box.
OccupiedBox dimension_text_box(PlanePoint middle, double rotation, double text_width);

// Whether the segment a–b runs into the box (touching its border counts).
bool segment_meets_box(const OccupiedBox& box, PlanePoint a, PlanePoint b);

// The band under a view that holds its caption, or none without caption.
std::optional<OccupiedBox> view_label_box(const SheetView& view);

// The box of a balloon of radius `rho` centred at `centre`.
OccupiedBox balloon_box(PlanePoint centre, double rho);

}  // namespace vantorel::core::drawing
