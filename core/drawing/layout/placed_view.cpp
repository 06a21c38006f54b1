/*
 * Draws one view onto its sheet and reports the box it takes up. Projection shapes pass through
 * three steps in order: view_line_layer decides whether and on which layer they show, view_shapes
 * clips them for a detail, and the view's mapping takes them from view mm to sheet mm. The box
 * grows with the mapped outlines, and the caption is placed last because it hangs below that box.
 */
#include "core/drawing/layout/placed_view.hpp"

namespace vantorel::core::drawing {

namespace {

// Must agree with view_label_box, whose band from 8 to 2.5 mm below the view encloses the 3.5 mm
// high caption.
constexpr double kCaptionDrop = 7.0;

std::optional<SheetLayer> piece_layer(const ViewPiece& piece, const ViewDisplay& display) {
  return view_line_layer(piece.visible, piece.style == kTangentPieceStyle, display);
}

std::vector<SheetShape> view_shapes(const PlacedView& view, const SheetShape& shape) {
  // The detail's centre and radius are in view mm, so clipping has to come before mapping.
  if (view.is_detail) return clip_to_detail(shape, view.detail_center, view.detail_radius);
  return {shape};
}

}  // namespace

std::optional<SheetLayer> view_line_layer(bool visible, bool tangent, const ViewDisplay& display) {
  if (visible) {
    if (!tangent) return SheetLayer::kVisible;
    return display.tangent ? std::optional(SheetLayer::kTangent) : std::nullopt;
  }
  if (!tangent && display.hidden) return SheetLayer::kHidden;
  return std::nullopt;
}

void draw_view_shape(SheetBuilder& builder, const PlacedView& view, const SheetShape& shape, SheetLayer layer) {
  for (const SheetShape& piece : view_shapes(view, shape)) add_sheet_item(builder, map_shape(piece, view.mapping()), layer);
}

SheetView draw_view_contents(SheetBuilder& b, const PlacedView& pv, const ViewLabels& labels, double sheet_scale) {
  b.current_view = pv.view.id;
  const ViewMapping m = pv.mapping();
  const ViewDisplay display = view_display(pv.view);
  ViewBoxAccumulator box;
  if (pv.projection) {
    const ViewProjection& p = *pv.projection;
    for (const ViewPiece& piece : p.pieces) {
      const auto layer = piece_layer(piece, display);
      if (!layer) continue;
      for (const SheetShape& shape : view_shapes(pv, piece.geometry)) {
        SheetShape mapped = map_shape(shape, m);
        // The box reads the shape before it is moved into the builder. Pieces skipped above do not
        // widen the box.
        box.extend(mapped);
        add_sheet_item(b, std::move(mapped), *layer, piece.key);
      }
    }
    if (p.hatch) {
      std::vector<std::vector<PlanePoint>> loops;
      for (const auto& loop : *p.hatch) {
        std::vector<PlanePoint> mapped;
        for (PlanePoint q : loop) {
          mapped.push_back(m.to_sheet(q));
          box.extend(mapped.back());
        }
        // The loop is copied here because the hatching below still needs it.
        add_sheet_item(b, SheetPolyline{mapped, true}, SheetLayer::kVisible);
        loops.push_back(std::move(mapped));
      }
      // The loops are already in sheet mm, so the lines are added without another mapping.
      for (const SheetLine& line : hatch_lines(loops)) add_sheet_item(b, line, SheetLayer::kHatch);
    }
    if (display.centerlines) {
      std::optional<std::pair<PlanePoint, double>> detail;
      if (pv.is_detail) detail = std::pair{pv.detail_center, pv.detail_radius};
      draw_center_features(b, collect_center_features(p.circles), m, detail);
    }
  }
  // The position stands in when nothing was drawn, as for a view without projection.
  const ViewBox where = box.box_or(pv.position);
  const auto designation = labels.find(pv.view.id);
  const std::string caption =
      view_caption(pv.view, designation == labels.end() ? std::string_view() : std::string_view(designation->second),
                   sheet_scale);
  SheetView out{pv.view.id, std::nullopt, where.min, where.max, pv.position, pv.model_center, pv.scale};
  if (!caption.empty()) {
    add_sheet_item(b,
                   SheetText{caption, {(where.min.x + where.max.x) / 2, where.min.y - kCaptionDrop}, 3.5, 0, false,
                             TextAnchor::kMiddle},
                   SheetLayer::kText);
    // Set only with a caption; view_label_box gives no band while the label is unset.
    out.label = caption;
  }
  return out;
}

}  // namespace vantorel::core::drawing
