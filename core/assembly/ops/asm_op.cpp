#include "core/assembly/ops/asm_op.hpp"

#include "base/json/json.hpp"

namespace vantorel::base::json {

using core::assembly::AddComponent;
using core::assembly::AddMate;
using core::assembly::AsmOp;
using core::assembly::DeleteParameter;
using core::assembly::Rebuild;
using core::assembly::RemoveComponent;
using core::assembly::RemoveMate;
using core::assembly::RenameBody;
using core::assembly::SetExplodedView;
using core::assembly::SetParameter;
using core::assembly::UpdatePatch;

namespace {

// Optional members of a body: absent or null reads as none, and the array
// form may leave them off at its end.
constexpr unsigned kOptional = json::kDefault | json::kSkipIfNone;

}  // namespace

template <>
struct Mapping<AddComponent> : RecordMapping<AddComponent> {
  static const Record<AddComponent>& record() {
    static const auto r =
        Record<AddComponent>("AddComponent").field("component", &AddComponent::component, kRequired).deny_unknown();
    return r;
  }
};
template <>
struct Mapping<UpdatePatch> : RecordMapping<UpdatePatch> {
  static const Record<UpdatePatch>& record() {
    static const auto r = Record<UpdatePatch>("UpdatePatch")
                              .field("id", &UpdatePatch::id, kRequired)
                              .field("patch", &UpdatePatch::patch, kRequired)
                              .deny_unknown();
    return r;
  }
};
template <>
struct Mapping<RemoveComponent> : RecordMapping<RemoveComponent> {
  static const Record<RemoveComponent>& record() {
    static const auto r =
        Record<RemoveComponent>("RemoveComponent").field("id", &RemoveComponent::id, kRequired).deny_unknown();
    return r;
  }
};
template <>
struct Mapping<AddMate> : RecordMapping<AddMate> {
  static const Record<AddMate>& record() {
    static const auto r = Record<AddMate>("AddMate").field("mate", &AddMate::mate, kRequired).deny_unknown();
    return r;
  }
};
template <>
struct Mapping<RemoveMate> : RecordMapping<RemoveMate> {
  static const Record<RemoveMate>& record() {
    static const auto r = Record<RemoveMate>("RemoveMate").field("id", &RemoveMate::id, kRequired).deny_unknown();
    return r;
  }
};
template <>
struct Mapping<SetParameter> : RecordMapping<SetParameter> {
  static const Record<SetParameter>& record() {
    static const auto r = Record<SetParameter>("SetParameter")
                              .field("name", &SetParameter::name, kRequired)
                              .field("value", &SetParameter::value, kOptional)
                              .field("min", &SetParameter::min, kOptional)
                              .field("max", &SetParameter::max, kOptional)
                              .field("unit", &SetParameter::unit, kOptional)
                              .field("description", &SetParameter::description, kOptional)
                              .deny_unknown();
    return r;
  }
};
template <>
struct Mapping<DeleteParameter> : RecordMapping<DeleteParameter> {
  static const Record<DeleteParameter>& record() {
    static const auto r =
        Record<DeleteParameter>("DeleteParameter").field("name", &DeleteParameter::name, kRequired).deny_unknown();
    return r;
  }
};
template <>
struct Mapping<RenameBody> : RecordMapping<RenameBody> {
  static const Record<RenameBody>& record() {
    static const auto r = Record<RenameBody>("RenameBody").field("name", &RenameBody::name, kRequired).deny_unknown();
    return r;
  }
};
// The scale may be null or absent in the object form, but the array form
// must hold it: it is optional without a default.
template <>
struct Mapping<SetExplodedView> : RecordMapping<SetExplodedView> {
  static const Record<SetExplodedView>& record() {
    static const auto r = Record<SetExplodedView>("SetExplodedView")
                              .field("scale", &SetExplodedView::scale, json::kSkipIfNone)
                              .deny_unknown();
    return r;
  }
};
template <>
struct Mapping<Rebuild> : RecordMapping<Rebuild> {
  static const Record<Rebuild>& record() {
    static const auto r = Record<Rebuild>("Rebuild").deny_unknown();
    return r;
  }
};

template <>
struct Mapping<AsmOp> : EnumMapping<AsmOp> {
  static const Enum<AsmOp>& description() {
    static const Enum<AsmOp> e("AsmOp", internally_tagged("op"),
                               {struct_variant("add_component", "AddComponent"),
                                struct_variant("update_component", "UpdateComponent"),
                                struct_variant("remove_component", "RemoveComponent"),
                                struct_variant("add_mate", "AddMate"),
                                struct_variant("update_mate", "UpdateMate"),
                                struct_variant("remove_mate", "RemoveMate"),
                                struct_variant("set_parameter", "SetParameter"),
                                struct_variant("delete_parameter", "DeleteParameter"),
                                struct_variant("rename_assembly", "RenameAssembly"),
                                struct_variant("set_exploded_view", "SetExplodedView"),
                                struct_variant("rebuild", "Rebuild")});
    return e;
  }
};

}  // namespace vantorel::base::json

namespace vantorel::core::assembly {

base::Result<AsmOp, std::string> read_asm_op(const base::json::Value& value) {
  auto r = base::json::from_value<AsmOp>(value);
  if (!r) return base::Err(std::move(r.error().message));
  return std::move(r).value();
}

std::string asm_op_to_text(const AsmOp& op) { return base::json::to_text(op); }

}  // namespace vantorel::core::assembly
