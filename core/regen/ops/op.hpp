#pragma once
// Op: one edit of a part document as the interface, the AI tools and the DXF
// import send it: an object carrying its tag under "op" beside the members
// of its body, or an array of the tag and the body's values in declaration
// order.
//
// The feature, patches, reference, sketch edits and appearance of an
// operation are kept as the JSON values given and judged only when the
// operation is applied, so a refusal of their content is the applier's.
// Reading looks at nothing but its argument.
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/json/value.hpp"
#include "base/result.hpp"
#include "core/part/styles/material.hpp"
#include "core/part/values/expr.hpp"
#include "core/part/values/face_selector.hpp"

namespace vantorel::core::regen {

struct AddFeature {
  base::json::Value feature;
  std::optional<std::string> after;
  friend bool operator==(const AddFeature&, const AddFeature&) = default;
};
// The body of both update operations: the item's id and the members to
// merge into its value.
struct UpdatePatch {
  std::string id;
  base::json::Value patch;
  friend bool operator==(const UpdatePatch&, const UpdatePatch&) = default;
};
// The body of the operations that name one item by id.
struct ItemId {
  std::string id;
  friend bool operator==(const ItemId&, const ItemId&) = default;
};
struct MoveFeature {
  std::string id;
  std::optional<std::string> after;  // none: to the front
  friend bool operator==(const MoveFeature&, const MoveFeature&) = default;
};
struct SuppressFeature {
  std::string id;
  bool suppressed = false;
  friend bool operator==(const SuppressFeature&, const SuppressFeature&) = default;
};
struct SetParameter {
  std::string name;
  std::optional<part::Expr> value;
  std::optional<double> min;
  std::optional<double> max;
  std::optional<std::string> unit;
  std::optional<std::string> description;
  friend bool operator==(const SetParameter&, const SetParameter&) = default;
};
// The one-member body of the operations that name a parameter or the part.
struct NameBody {
  std::string name;
  friend bool operator==(const NameBody&, const NameBody&) = default;
};
struct SetRollback {
  std::optional<std::string> to;  // none: every feature active
  friend bool operator==(const SetRollback&, const SetRollback&) = default;
};
struct AddReference {
  base::json::Value reference;
  friend bool operator==(const AddReference&, const AddReference&) = default;
};
struct EditSketch {
  std::string id;
  std::vector<base::json::Value> edits;
  friend bool operator==(const EditSketch&, const EditSketch&) = default;
};
struct SetMaterial {
  std::optional<std::string> body;  // none: the whole part
  std::optional<part::MaterialSpec> material;  // none: clears it
  friend bool operator==(const SetMaterial&, const SetMaterial&) = default;
};
struct SetAppearance {
  std::optional<std::string> body;
  std::optional<part::FaceSelector> faces;
  std::optional<base::json::Value> appearance;  // none: removes it
  bool replace = false;
  bool clear_faces = false;
  friend bool operator==(const SetAppearance&, const SetAppearance&) = default;
};

// Alternatives in tag order: add_feature, update_feature, delete_feature,
// move_feature, suppress_feature, set_parameter, delete_parameter,
// rename_part, set_rollback, add_reference, update_reference,
// remove_reference, edit_sketch, set_material, set_appearance.
using Op = std::variant<AddFeature, UpdatePatch, ItemId, MoveFeature, SuppressFeature, SetParameter, NameBody,
                        NameBody, SetRollback, AddReference, UpdatePatch, ItemId, EditSketch, SetMaterial,
                        SetAppearance>;

enum class OpKind {
  kAddFeature,
  kUpdateFeature,
  kDeleteFeature,
  kMoveFeature,
  kSuppressFeature,
  kSetParameter,
  kDeleteParameter,
  kRenamePart,
  kSetRollback,
  kAddReference,
  kUpdateReference,
  kRemoveReference,
  kEditSketch,
  kSetMaterial,
  kSetAppearance,
};
inline OpKind kind_of(const Op& op) { return static_cast<OpKind>(op.index()); }

// One operation from one element of an operation list, or the reader's
// sentence (no position: the element is a parsed value).
base::Result<Op, std::string> read_op(const base::json::Value& value);

// The operation's JSON text (object form, tag first).
std::string op_to_text(const Op& op);

}  // namespace vantorel::core::regen
