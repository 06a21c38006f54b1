#pragma once
// What a laid-out sheet is made of: a flat list of drawn items in sheet
// millimetres (origin lower left, y up, angles in degrees counter-clockwise
// from +x), the boxes where views landed and the results of its dimensions,
// with the JSON form in which a sheet leaves the process. Also the builder
// that threads one sheet's layout and the item primitives every pass uses.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/json/writer.hpp"
#include "core/drawing/layout/plane_point.hpp"

namespace vantorel::core::drawing {

enum class TextAnchor : std::uint8_t { kStart, kMiddle, kEnd };

enum class SheetLayer : std::uint8_t { kBorder, kTitle, kVisible, kHidden, kTangent, kCenter, kDim, kText, kHatch };

std::string_view layer_name(SheetLayer layer);
std::string_view anchor_name(TextAnchor anchor);

struct SheetLine {
  PlanePoint a;
  PlanePoint b;
  friend bool operator==(const SheetLine&, const SheetLine&) = default;
};
struct SheetPolyline {
  std::vector<PlanePoint> pts;
  bool closed = false;
  friend bool operator==(const SheetPolyline&, const SheetPolyline&) = default;
};
struct SheetArc {
  PlanePoint c;
  double r = 0.0;
  double start = 0.0;  // degrees
  double sweep = 0.0;  // degrees, counter-clockwise when positive
  friend bool operator==(const SheetArc&, const SheetArc&) = default;
};
struct SheetCircle {
  PlanePoint c;
  double r = 0.0;
  friend bool operator==(const SheetCircle&, const SheetCircle&) = default;
};
struct SheetText {
  std::string text;
  PlanePoint p;
  double h = 3.5;    // cap height, mm
  double rot = 0.0;  // degrees
  bool bold = false;
  TextAnchor anchor = TextAnchor::kStart;
  friend bool operator==(const SheetText&, const SheetText&) = default;
};
// A closed polygon drawn filled (arrowheads, datum triangles).
struct SheetFill {
  std::vector<PlanePoint> pts;
  friend bool operator==(const SheetFill&, const SheetFill&) = default;
};

using SheetShape = std::variant<SheetLine, SheetPolyline, SheetArc, SheetCircle, SheetText, SheetFill>;

struct SheetItem {
  SheetShape shape;
  SheetLayer layer = SheetLayer::kVisible;
  std::optional<std::string> view;
  std::optional<std::string> ref;  // projected piece key (view edges only)
  std::optional<std::string> dim;
  std::optional<std::string> ann;
  friend bool operator==(const SheetItem&, const SheetItem&) = default;
};

// Where one view landed on the sheet.
struct SheetView {
  std::string id;
  std::optional<std::string> label;  // caption under the view
  PlanePoint min;
  PlanePoint max;
  PlanePoint position;  // sheet point the view is placed at
  PlanePoint anchor;    // view point that lands on `position`
  double scale = 1.0;
  friend bool operator==(const SheetView&, const SheetView&) = default;
};

// One dimension's outcome: its measured value and displayed text, or why it
// was not drawn.
struct DimensionResult {
  std::string id;
  std::optional<double> value;
  std::string text;
  std::optional<std::string> error;
  friend bool operator==(const DimensionResult&, const DimensionResult&) = default;
};

struct RenderedSheet {
  std::string id;
  std::vector<SheetItem> items;  // drawing order: later over earlier
  std::vector<SheetView> views;
  std::vector<DimensionResult> dimensions;
  std::vector<std::string> warnings;
  std::optional<std::string> name;
  std::uint64_t index = 0;
  double width = 0.0;
  double height = 0.0;
  friend bool operator==(const RenderedSheet&, const RenderedSheet&) = default;
};

// The sheet as the interface and control clients receive it (compact).
void write_rendered_sheet(base::json::Writer& w, const RenderedSheet& sheet);
std::string write_rendered_sheet_json(const RenderedSheet& sheet);

// State threaded through one sheet's layout: every appended item takes the
// current view, dimension and annotation as its tags.
struct SheetBuilder {
  std::vector<SheetItem> items;
  std::optional<std::string> current_view;
  std::optional<std::string> current_dimension;
  std::optional<std::string> current_annotation;
};

// A shape and its layer, as annotation builders collect them before they
// move them to the sheet.
struct DrawnShape {
  SheetShape shape;
  SheetLayer layer = SheetLayer::kDim;
  friend bool operator==(const DrawnShape&, const DrawnShape&) = default;
};

// Length and width of the arrowheads of dimensions and leaders, mm.
inline constexpr double kArrowLength = 3.0;
inline constexpr double kArrowWidth = 1.0;
// Directions shorter than this have no usable heading; they point along +x.
inline constexpr double kMinDirectionLength = 1e-12;

void add_sheet_item(SheetBuilder& builder, SheetShape shape, SheetLayer layer,
                    std::optional<std::string> ref = std::nullopt);

// Appends one shape to a collection. Built in place: a temporary variant
// trips a false uninitialised warning of g++ 12 about the polyline.
template <class Shape>
void append_shape(std::vector<DrawnShape>& shapes, Shape shape, SheetLayer layer) {
  DrawnShape& drawn = shapes.emplace_back();
  drawn.shape.template emplace<Shape>(std::move(shape));
  drawn.layer = layer;
}

// Moves collected shapes to the sheet, in order, without ref.
void add_drawn_shapes(SheetBuilder& builder, std::vector<DrawnShape> shapes);

// A text on layer "text", rotation 0; an empty text adds nothing.
void draw_text_item(std::vector<DrawnShape>& shapes, PlanePoint point, double height, std::string_view text,
                    TextAnchor anchor, bool bold);

// A filled triangle on layer "dim" with its tip at `tip`, pointing along
// `direction`.
void draw_leader_arrow(std::vector<DrawnShape>& shapes, PlanePoint tip, PlanePoint direction, double length,
                       double width);

// The standard 3 × 1 mm arrowhead, straight onto the sheet.
void draw_arrowhead(SheetBuilder& builder, PlanePoint tip, PlanePoint direction);

}  // namespace vantorel::core::drawing
