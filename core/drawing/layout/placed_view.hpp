#pragma once
// A view as the layout receives it: the view record, where it lands on the
// sheet and at what scale, and the content of its projection that the
// layout draws and references (pieces, circles of cylinder groups, section
// loops, bounds and edge summaries), all in view mm at scale 1.
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/drawing/layout/sheet_items.hpp"
#include "core/drawing/layout/view_content.hpp"
#include "core/drawing/layout/view_mapping.hpp"
#include "core/drawing/records/drawing_document.hpp"

namespace vantorel::core::drawing {

// Style byte of a piece of a tangent edge.
inline constexpr std::uint8_t kTangentPieceStyle = 2;

// What a view shows of a projected line, and on which layer: visible lines
// always, those of tangent edges only when the view shows tangent edges
// (a seam or a tangent join is no outline); hidden lines, never of tangent
// edges, only when the view shows hidden lines. The one rule of what a view
// shows: the sheets (and so every writer) are drawn by it and the drawing
// record lists a view's edges by it.
std::optional<SheetLayer> view_line_layer(bool visible, bool tangent, const ViewDisplay& display);

struct ViewPiece {
  SheetShape geometry;  // line, arc, circle or open polyline
  std::string key;      // edge or silhouette key
  bool visible = true;
  std::uint8_t style = 0;
};

// What projection tells of a circle's edge: through, or blind with a depth.
struct EdgeHoleInfo {
  bool thru = false;
  std::optional<double> depth;  // blind holes, mm
};

// One projected edge as references read it (shape byte: 0 line, 1 circle,
// 2 arc, 3 curve, 4 point).
struct ViewEdge {
  std::string id;
  std::uint8_t shape = 0;
  PlanePoint a;
  PlanePoint b;
  std::optional<PlanePoint> center;
  std::optional<double> radius;
  std::optional<EdgeHoleInfo> hole{};
};

struct ViewProjection {
  std::vector<ViewPiece> pieces;
  std::vector<ViewEdge> edges;
  std::vector<ViewCircle> circles;
  std::optional<std::vector<std::vector<PlanePoint>>> hatch;
  PlanePoint min{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
  PlanePoint max{-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
};

struct PlacedView {
  bool is_detail = false;
  PlanePoint detail_center;  // view mm of the parent's projection
  double detail_radius = 0.0;
  View view;
  std::shared_ptr<const ViewProjection> projection;  // a detail carries its parent's
  PlanePoint position;      // sheet mm
  PlanePoint model_center;  // view mm drawn at `position`
  double scale = 1.0;

  ViewMapping mapping() const { return {position, model_center, scale}; }
};

// Designations of section and detail views ("A", "B", …) by view id.
using ViewLabels = std::map<std::string, std::string, std::less<>>;

// A view-space shape clipped to the detail circle of a detail view, mapped
// and appended without ref.
void draw_view_shape(SheetBuilder& builder, const PlacedView& view, const SheetShape& shape, SheetLayer layer);

// Edges, section outline and hatching, centre features and caption of one
// view; gives where it landed. `sheet_scale` is its sheet's scale.
SheetView draw_view_contents(SheetBuilder& builder, const PlacedView& view, const ViewLabels& labels,
                             double sheet_scale);

}  // namespace vantorel::core::drawing
