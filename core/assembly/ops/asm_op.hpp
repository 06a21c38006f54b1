#pragma once
// AsmOp: one edit of an assembly document, as the interface and AI tools
// send it: an object carrying its tag under "op" beside the members of its
// body, or an array of the tag and the body's values in declaration order.
//
// The component, mate and patch of an operation are kept as the JSON values
// given and read only when the operation is applied, so a refusal of their
// content names the operation that carried them. Reading has no effects.
#include <optional>
#include <string>
#include <variant>

#include "base/json/value.hpp"
#include "base/result.hpp"
#include "core/part/values/expr.hpp"

namespace vantorel::core::assembly {

struct AddComponent {
  base::json::Value component;
  friend bool operator==(const AddComponent&, const AddComponent&) = default;
};
// The body of every update operation: the item's id and a patch merged
// into its value.
struct UpdatePatch {
  std::string id;
  base::json::Value patch;
  friend bool operator==(const UpdatePatch&, const UpdatePatch&) = default;
};
struct RemoveComponent {
  std::string id;
  friend bool operator==(const RemoveComponent&, const RemoveComponent&) = default;
};
struct AddMate {
  base::json::Value mate;
  friend bool operator==(const AddMate&, const AddMate&) = default;
};
struct RemoveMate {
  std::string id;
  friend bool operator==(const RemoveMate&, const RemoveMate&) = default;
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
struct DeleteParameter {
  std::string name;
  friend bool operator==(const DeleteParameter&, const DeleteParameter&) = default;
};
// The one-member body of the rename operations.
struct RenameBody {
  std::string name;
  friend bool operator==(const RenameBody&, const RenameBody&) = default;
};
struct SetExplodedView {
  std::optional<part::Expr> scale;  // none clears the exploded view
  friend bool operator==(const SetExplodedView&, const SetExplodedView&) = default;
};
struct Rebuild {
  friend bool operator==(const Rebuild&, const Rebuild&) = default;
};

// Alternatives in tag order: add_component, update_component,
// remove_component, add_mate, update_mate, remove_mate, set_parameter,
// delete_parameter, rename_assembly, set_exploded_view, rebuild.
using AsmOp = std::variant<AddComponent, UpdatePatch, RemoveComponent, AddMate, UpdatePatch, RemoveMate,
                           SetParameter, DeleteParameter, RenameBody, SetExplodedView, Rebuild>;

enum class AsmOpKind {
  kAddComponent,
  kUpdateComponent,
  kRemoveComponent,
  kAddMate,
  kUpdateMate,
  kRemoveMate,
  kSetParameter,
  kDeleteParameter,
  kRenameAssembly,
  kSetExplodedView,
  kRebuild,
};
inline AsmOpKind kind_of(const AsmOp& op) { return static_cast<AsmOpKind>(op.index()); }

// One operation from one element of an operation list, or the reader's
// sentence (no position: the element is a parsed value).
base::Result<AsmOp, std::string> read_asm_op(const base::json::Value& value);

// The operation's JSON text (object form, tag first).
std::string asm_op_to_text(const AsmOp& op);

}  // namespace vantorel::core::assembly
