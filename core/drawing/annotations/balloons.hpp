#pragma once
// Item balloons of assembly drawings: the item number taken from the BOM
// row of the component an edge belongs to, and the arrangement of a view's
// balloons on a rectangle around it, following their edges, spaced, clear
// of the occupied boxes and without crossing leaders of equal size.
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "core/drawing/layout/bom_rows.hpp"
#include "core/drawing/layout/occupancy.hpp"
#include "core/drawing/layout/sheet_items.hpp"
#include "core/drawing/layout/view_mapping.hpp"
#include "core/drawing/records/annotation.hpp"

namespace vantorel::core::drawing {

enum class BalloonSide : std::uint8_t { kAround, kLeft, kRight, kTop, kBottom };

struct BalloonOptions {
  double spacing = 2.0;     // least gap between two circles, mm
  double clearance = 12.0;  // rectangle distance from the view box beyond the largest radius, mm
  BalloonSide side = BalloonSide::kAround;
};

struct BalloonRequest {
  std::string id;
  std::string text;
  PlanePoint anchor;  // sheet point on the referenced edge
  double radius = 0.0;
};

// Radius of the circle around an item text, mm.
double balloon_radius(std::string_view text);

// The row counting the component at `path` (the deepest, the later of equal
// depth), else that of its nearest listed parent assembly, else none.
const BomRow* find_bom_row(const std::vector<BomRow>& rows, std::string_view path);

// The text a balloon shows, or why it has none.
base::Result<std::string, std::string> balloon_item_text(const BomRows* rows, BomStructure structure,
                                                         const Annotation& annotation);

// Item numbers in reading order: 1.9 < 1.10 < 2 < 10 < 10.1 < A.
std::strong_ordering compare_item_numbers(std::string_view a, std::string_view b);

// One sheet point per request, in request order.
std::vector<PlanePoint> arrange_balloons(const ViewBox& view, const std::vector<BalloonRequest>& requests,
                                         const OccupiedList& occupied, const BalloonOptions& options);

void draw_balloon(std::vector<DrawnShape>& group, PlanePoint centre, std::string_view text, PlanePoint anchor);

}  // namespace vantorel::core::drawing
