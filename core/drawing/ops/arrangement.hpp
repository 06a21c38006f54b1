#pragma once
// The arrangement of views on a new drawing's first sheet: the classic
// projection grid around the front view, the isometric view in a free
// corner, a standard scale chosen to fit, and a free spot for every other
// view. Sizes come from the model's 3-D box seen along each view's axes,
// never from projected geometry.
//
// Sheet coordinates: millimetres, origin at the sheet's lower-left corner,
// x right, y up; a view's position is its centre. A rectangle is
// (x0, y0, x1, y1). The usable area for the grid is x from 32 to
// W − 32 − reserve and y from 72 to H − 32; views keep 28 mm between grid
// cells and 16.8 mm between placed rectangles.
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/drawing/projection/records.hpp"
#include "core/drawing/records/drawing_document.hpp"

namespace vantorel::core::drawing {

// The scenes a drawing's views are measured in: the unexploded one and one
// per explode key (the factor with exactly 4 decimals, "1.5000").
struct ViewScenes {
  std::shared_ptr<const projection::ProjectionScene> base;
  std::map<std::string, std::shared_ptr<const projection::ProjectionScene>> by_explode;
};

// What the arrangement takes from the sheet layout: the frame a view looks
// at the model with (standard views by orientation, detail and section
// views through their parents; none without one), and the scale text of
// the title block ("1:2").
struct ArrangementServices {
  std::function<std::optional<projection::ViewFrame>(const DrawingDocument&, const View&)> view_frame;
  std::function<std::string(double scale)> format_scale;
};

struct Extent {
  double width = 0.0;   // model mm at scale 1
  double height = 0.0;
  friend bool operator==(const Extent&, const Extent&) = default;
};

using projection::Point2;
using SheetRect = std::array<double, 4>;  // x0, y0, x1, y1

// The scene of the view's own explode factor, else the base scene.
const projection::ProjectionScene* scene_for_view(const ViewScenes& scenes, const View& view);

Extent view_extent(const DrawingDocument& document, const View& view, const ViewScenes& scenes,
                   const ArrangementServices& services);

// Rectangles of the other views that have a position on `sheet_id`.
std::vector<SheetRect> placed_view_rects(const DrawingDocument& document, std::size_t view_index,
                                         std::string_view sheet_id, const ViewScenes& scenes,
                                         const ArrangementServices& services);

bool view_rect_is_free(const DrawingDocument& document, std::size_t view_index, const SheetRect& rect,
                       const ViewScenes& scenes, const ArrangementServices& services);

// The first free spot from the top-left in 5 mm steps, else the sheet's
// centre. `view_index` must name a view of the document.
Point2 find_free_view_position(const DrawingDocument& document, std::size_t view_index, const ViewScenes& scenes,
                               const ArrangementServices& services);

// Arranges the first sheet's unplaced views and, when no scale is set,
// stores the chosen standard scale in the drawing's settings. Gives the
// warnings: a set scale too large for the sheet is kept and reported.
std::vector<std::string> fit_views_on_sheet(DrawingDocument& document, const ViewScenes& scenes, double reserve,
                                            const ArrangementServices& services);

}  // namespace vantorel::core::drawing
