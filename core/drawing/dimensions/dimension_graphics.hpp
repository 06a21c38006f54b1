#pragma once
// Drawing measured dimensions on the sheet: linear ones with extension
// lines, arrows and their text, stacked outward from the view in rows 7 mm
// apart (shortest nearest); radius and diameter leaders to labels found on
// a free diagonal; angle arcs between their rays.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/drawing/dimensions/dimension_measure.hpp"
#include "core/drawing/layout/occupancy.hpp"
#include "core/drawing/layout/sheet_items.hpp"
#include "core/drawing/layout/view_mapping.hpp"

namespace vantorel::core::drawing {

// Where an automatically placed linear dimension goes: below, above, left
// or right of the view box, or along its own normal.
enum class StackSide : std::uint8_t { kBelow, kAbove, kLeft, kRight, kAligned };

// Groups of linear dimensions without position, by (view id, side), each
// entry (dimension id, sheet length) in document order until sorted.
class StackingGroups {
 public:
  void enter(const std::string& view_id, const std::string& dimension_id, const ResolvedDimension& resolved,
             const ViewMapping& mapping, const std::optional<ViewBox>& box);
  // Sorts every group by length (document order among equal lengths) and
  // numbers its members from 0.
  void assign_stack_indices();
  // The index of a dimension (0 when it is in no group), and its side.
  std::uint32_t stack_index(const std::string& dimension_id) const;
  StackSide side(const std::string& dimension_id) const;

 private:
  std::map<std::pair<std::string, std::uint8_t>, std::vector<std::pair<std::string, double>>> groups_;
  std::map<std::string, StackSide> sides_;
  std::map<std::string, std::uint32_t> indices_;
};

StackSide stack_side(const ResolvedDimension& resolved, const ViewMapping& mapping, const std::optional<ViewBox>& box);

DimensionTextAnchor draw_linear_dimension(SheetBuilder& builder, const ViewMapping& mapping, const ViewBox& box,
                                          const ResolvedDimension& resolved, const std::optional<PlanePoint>& position,
                                          StackSide side, std::uint32_t stack_index);

// What a radius or diameter label keeps off besides the placed label
// points: the lines and text boxes of the sheet's linear dimensions (drawn
// after it in document order, so known only from a dry run), and the size
// of its own text with the notes under it.
struct RadialLabelRoom {
  const std::vector<SheetLine>& lines;
  const OccupiedList& texts;
  double text_width = 0.0;
  std::size_t notes = 0;
  // The inside of the sheet's frame, where the label's text must stay.
  std::optional<OccupiedBox> inside = std::nullopt;
};

// Label point of a radius or diameter without position; appended to `placed`.
// With a room, the first spot along the diagonals where the label's text,
// shoulder and leader cross no line or text of the room is taken; where there
// is none, the spot the placed points alone allow. A room's frame is kept in
// every case: spots whose text would cross it are passed over, and a last
// resort is moved in from the side it would cross.
PlanePoint place_radial_label(const ViewBox& box, PlanePoint centre, double radius,
                              std::vector<PlanePoint>& placed,
                              const RadialLabelRoom* room = nullptr);

// `notes`: lines under the text (the rounds on a hole's mouths), each
// 1.6 × 3.5 mm below the one before, aligned with the text at the shoulder.
DimensionTextAnchor draw_radial_dimension(SheetBuilder& builder, PlanePoint centre, double radius, PlanePoint label,
                                          const DimensionText& text, const std::vector<std::string>& notes = {});

DimensionTextAnchor draw_angular_dimension(SheetBuilder& builder, const ViewMapping& mapping,
                                           const ResolvedDimension& resolved, const std::optional<PlanePoint>& position);

}  // namespace vantorel::core::drawing
