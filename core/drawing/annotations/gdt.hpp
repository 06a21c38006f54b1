#pragma once
// Geometric tolerancing on the sheet: datum references as users write them
// ("A", "B(M)", "A-B (L)"), the cells of a feature control frame with its
// characteristic symbol, tolerance and datums, and the boxed datum letter
// on its triangle.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "core/drawing/annotations/placement.hpp"
#include "core/drawing/dimensions/dimension_text.hpp"
#include "core/drawing/layout/sheet_items.hpp"
#include "core/drawing/records/annotation.hpp"

namespace vantorel::core::drawing {

struct DatumRef {
  std::string letters;  // 1 to 3 of 'A'..'Z' and '-'
  std::optional<MaterialCondition> modifier;
  friend bool operator==(const DatumRef&, const DatumRef&) = default;
};

base::Result<DatumRef, std::string> parse_datum_refs(std::string_view reference);

// Height of a frame row and width of its symbol cell, mm.
inline constexpr double kFrameHeight = 7.0;
inline constexpr double kSymbolCellWidth = 7.0;
// Room a circled material modifier takes in a cell, mm.
inline constexpr double kModifierRoom = 5.34;

// "Ø" and the tolerance with 3 decimals (0 when absent).
std::string tolerance_cell_text(const Annotation& annotation);
double tolerance_cell_width(const Annotation& annotation);
double datum_cell_width(std::string_view reference);
// 7 + the tolerance cell + every datum cell.
double feature_control_frame_width(const Annotation& annotation);

void draw_feature_control_frame(std::vector<DrawnShape>& group, const Annotation& annotation, PlanePoint corner);
void draw_frame_leader(std::vector<DrawnShape>& group, const OccupiedBox& frame, PlanePoint anchor);
void draw_material_modifier(std::vector<DrawnShape>& group, PlanePoint at, MaterialCondition modifier);
// The symbol of a characteristic centred at `c`.
void draw_characteristic_symbol(std::vector<DrawnShape>& group, GdtCharacteristic characteristic, PlanePoint c);
void draw_datum_symbol(std::vector<DrawnShape>& group, std::string_view letters, PlanePoint label,
                       const Anchor& anchor);

// A datum symbol on an anchored edge: its label at `label` when given,
// else placed clear of the occupied boxes.
void layout_datum_symbol(std::vector<DrawnShape>& group, const Annotation& annotation, const Anchor& anchor,
                         std::optional<PlanePoint> label, const ViewBox& view, OccupiedList& occupied);
// A feature control frame with a leader to an anchored edge.
void layout_frame_on_edge(std::vector<DrawnShape>& group, const Annotation& annotation, const Anchor& anchor,
                          std::optional<PlanePoint> centre, const ViewBox& view, OccupiedList& occupied);

// The lower-left corner of a frame attached to a dimension text: centred
// below a horizontal text, to the right of a steep one; a sheet position
// given without view replaces it.
PlanePoint frame_corner_at_dimension(const Annotation& annotation, const DimensionTextAnchor& text, double width);

}  // namespace vantorel::core::drawing
