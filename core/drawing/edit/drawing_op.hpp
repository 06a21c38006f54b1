#pragma once
// DrawingOp: one edit of a drawing document as the interface and AI clients
// send it, an object tagged by "op" beside the members of its body. The
// records and patches it carries stay JSON values until the operation is
// applied, so a refusal of their content names the record's kind.
//
// DrawingDocument::apply_op (apply_op.cpp) changes a document in place and
// answers the id of the record the operation concerned (or nothing), or a
// sentence. A refused operation leaves the document exactly as it was.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/json/mapping.hpp"
#include "base/json/value.hpp"
#include "base/result.hpp"
#include "core/drawing/records/drawing_document.hpp"

namespace vantorel::core::drawing {

namespace op {

struct AddView {
  json::Value view;
  friend bool operator==(const AddView&, const AddView&) = default;
};
struct UpdateView {
  std::string id;
  json::Value patch;
  friend bool operator==(const UpdateView&, const UpdateView&) = default;
};
struct MoveView {
  std::string id;
  std::optional<Pair> position;
  std::optional<std::string> sheet;
  friend bool operator==(const MoveView&, const MoveView&) = default;
};
struct RemoveView {
  std::string id;
  friend bool operator==(const RemoveView&, const RemoveView&) = default;
};
struct AddDimension {
  json::Value dimension;
  friend bool operator==(const AddDimension&, const AddDimension&) = default;
};
struct UpdateDimension {
  std::string id;
  json::Value patch;
  friend bool operator==(const UpdateDimension&, const UpdateDimension&) = default;
};
struct RemoveDimension {
  std::string id;
  friend bool operator==(const RemoveDimension&, const RemoveDimension&) = default;
};
struct AddAnnotation {
  json::Value annotation;
  friend bool operator==(const AddAnnotation&, const AddAnnotation&) = default;
};
struct UpdateAnnotation {
  std::string id;
  json::Value patch;
  friend bool operator==(const UpdateAnnotation&, const UpdateAnnotation&) = default;
};
struct RemoveAnnotation {
  std::string id;
  friend bool operator==(const RemoveAnnotation&, const RemoveAnnotation&) = default;
};
struct UpdateTitleBlock {
  json::Value patch;
  friend bool operator==(const UpdateTitleBlock&, const UpdateTitleBlock&) = default;
};
struct UpdateSheet {
  json::Value patch;
  std::optional<std::string> sheet;  // none: the drawing's own settings
  friend bool operator==(const UpdateSheet&, const UpdateSheet&) = default;
};
struct AddSheet {
  std::optional<json::Value> sheet;
  std::optional<json::Usize> index;
  friend bool operator==(const AddSheet&, const AddSheet&) = default;
};
struct RemoveSheet {
  std::string id;
  friend bool operator==(const RemoveSheet&, const RemoveSheet&) = default;
};
struct MoveSheet {
  std::string id;
  json::Usize index;
  friend bool operator==(const MoveSheet&, const MoveSheet&) = default;
};
// The three operations below need projected views; the batch applies them.
// How a dimension set measures its points from the common origin.
enum class DimensionSetLayout : std::uint8_t { kOrdinate, kBaseline, kChain };
struct AddDimensionSet {
  std::string view;
  DimensionSetLayout type = DimensionSetLayout::kOrdinate;
  DimensionAxis axis = DimensionAxis::kX;
  std::string origin;
  std::vector<std::string> refs;
  std::optional<Pair> position;
  std::optional<std::uint8_t> decimals;
  friend bool operator==(const AddDimensionSet&, const AddDimensionSet&) = default;
};
enum class BalloonSide : std::uint8_t { kAround, kLeft, kRight, kTop, kBottom };
struct AutoBalloon {
  std::optional<std::string> view;
  bool replace = false;
  std::optional<double> spacing;  // mm
  std::optional<BalloonSide> side;
  friend bool operator==(const AutoBalloon&, const AutoBalloon&) = default;
};
struct AutoDimension {
  std::optional<std::vector<std::string>> views;
  bool replace = false;
  friend bool operator==(const AutoDimension&, const AutoDimension&) = default;
};
struct RenameDrawing {
  std::string name;
  friend bool operator==(const RenameDrawing&, const RenameDrawing&) = default;
};

}  // namespace op

struct DrawingOp {
  using Kind = std::variant<op::AddView, op::UpdateView, op::MoveView, op::RemoveView, op::AddDimension, op::UpdateDimension,
                 op::RemoveDimension, op::AddAnnotation, op::UpdateAnnotation, op::RemoveAnnotation,
                 op::UpdateTitleBlock, op::UpdateSheet, op::AddSheet, op::RemoveSheet, op::MoveSheet,
                 op::AddDimensionSet, op::AutoBalloon, op::AutoDimension, op::RenameDrawing>;
  Kind kind;
  friend bool operator==(const DrawingOp&, const DrawingOp&) = default;
};

// One operation from its JSON object, or the reader's sentence.
base::Result<DrawingOp, std::string> read_drawing_op(const json::Value& value);
std::string drawing_op_to_text(const DrawingOp& op);

}  // namespace vantorel::core::drawing
