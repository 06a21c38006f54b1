/*
 * Describes to the JSON layer how each operation body and the Op variant are read and written,
 * then wraps that layer in two plain functions. Each body has a record of its members, and the Op
 * description picks the body by the "op" tag. The records settle which members may be missing,
 * null or left off the array form; whether the content makes sense is left to the code that
 * applies the operation.
 */
#include "core/regen/ops/op.hpp"

#include "base/json/json.hpp"

namespace vantorel::base::json {

namespace ops = core::regen;

namespace {

// Optional members that absent or null read as none and that the array
// form may leave off at its end.
constexpr unsigned kOptional = json::kDefault | json::kSkipIfNone;
// Optional members that the array form must still hold: none when absent
// or null in the object form, but no default.
constexpr unsigned kOptionalHeld = json::kSkipIfNone;

}  // namespace

// The feature is required but may be any JSON value, null included, because it is held unread.
// Unknown members are refused, here and in the other records, so a misspelt name is reported and
// not silently dropped.
template <>
struct Mapping<ops::AddFeature> : RecordMapping<ops::AddFeature> {
  // The record is built on the first call and kept, so the returned reference stays valid. The
  // order of the field calls is also the order of the values in the array form and of the members
  // when written; moving one changes what existing arrays mean.
  static const Record<ops::AddFeature>& record() {
    static const auto r = Record<ops::AddFeature>("AddFeature")
                              .field("feature", &ops::AddFeature::feature, kRequired)
                              .field("after", &ops::AddFeature::after, kOptional)
                              .deny_unknown();
    return r;
  }
};
// Serves update_feature and update_reference alike. A null patch counts as present, while a
// missing one is refused.
template <>
struct Mapping<ops::UpdatePatch> : RecordMapping<ops::UpdatePatch> {
  static const Record<ops::UpdatePatch>& record() {
    static const auto r = Record<ops::UpdatePatch>("UpdatePatch")
                              .field("id", &ops::UpdatePatch::id, kRequired)
                              .field("patch", &ops::UpdatePatch::patch, kRequired)
                              .deny_unknown();
    return r;
  }
};
// Serves delete_feature and remove_reference. The array form holds just the id after the tag:
// ["delete_feature","f3"] reads, and one more value is refused.
template <>
struct Mapping<ops::ItemId> : RecordMapping<ops::ItemId> {
  static const Record<ops::ItemId>& record() {
    static const auto r = Record<ops::ItemId>("ItemId").field("id", &ops::ItemId::id, kRequired).deny_unknown();
    return r;
  }
};
template <>
struct Mapping<ops::MoveFeature> : RecordMapping<ops::MoveFeature> {
  static const Record<ops::MoveFeature>& record() {
    static const auto r = Record<ops::MoveFeature>("MoveFeature")
                              .field("id", &ops::MoveFeature::id, kRequired)
                              .field("after", &ops::MoveFeature::after, kOptional)
                              .deny_unknown();
    return r;
  }
};
// The struct starts with suppressed false, but the reader does not fall back on that: the member
// must be given.
template <>
struct Mapping<ops::SuppressFeature> : RecordMapping<ops::SuppressFeature> {
  static const Record<ops::SuppressFeature>& record() {
    static const auto r = Record<ops::SuppressFeature>("SuppressFeature")
                              .field("id", &ops::SuppressFeature::id, kRequired)
                              .field("suppressed", &ops::SuppressFeature::suppressed, kRequired)
                              .deny_unknown();
    return r;
  }
};
// Only the name is required, so ["set_parameter","w"] is long enough, while ["set_parameter"] is
// refused with length 0 because the tag is not counted.
template <>
struct Mapping<ops::SetParameter> : RecordMapping<ops::SetParameter> {
  static const Record<ops::SetParameter>& record() {
    static const auto r = Record<ops::SetParameter>("SetParameter")
                              .field("name", &ops::SetParameter::name, kRequired)
                              .field("value", &ops::SetParameter::value, kOptional)
                              .field("min", &ops::SetParameter::min, kOptional)
                              .field("max", &ops::SetParameter::max, kOptional)
                              .field("unit", &ops::SetParameter::unit, kOptional)
                              .field("description", &ops::SetParameter::description, kOptional)
                              .deny_unknown();
    return r;
  }
};
// Serves delete_parameter and rename_part. The name is kept as given, with any blanks around it.
template <>
struct Mapping<ops::NameBody> : RecordMapping<ops::NameBody> {
  static const Record<ops::NameBody>& record() {
    static const auto r =
        Record<ops::NameBody>("NameBody").field("name", &ops::NameBody::name, kRequired).deny_unknown();
    return r;
  }
};
// A missing "to", a null one and the bare array ["set_rollback"] all read as none and are written
// back as {"op":"set_rollback"}.
template <>
struct Mapping<ops::SetRollback> : RecordMapping<ops::SetRollback> {
  static const Record<ops::SetRollback>& record() {
    static const auto r =
        Record<ops::SetRollback>("SetRollback").field("to", &ops::SetRollback::to, kOptional).deny_unknown();
    return r;
  }
};
template <>
struct Mapping<ops::AddReference> : RecordMapping<ops::AddReference> {
  static const Record<ops::AddReference>& record() {
    static const auto r = Record<ops::AddReference>("AddReference")
                              .field("reference", &ops::AddReference::reference, kRequired)
                              .deny_unknown();
    return r;
  }
};
// Edits must be an array, though it may be empty; its elements are held unread. A single edit
// given as an object is refused.
template <>
struct Mapping<ops::EditSketch> : RecordMapping<ops::EditSketch> {
  static const Record<ops::EditSketch>& record() {
    static const auto r = Record<ops::EditSketch>("EditSketch")
                              .field("id", &ops::EditSketch::id, kRequired)
                              .field("edits", &ops::EditSketch::edits, kRequired)
                              .deny_unknown();
    return r;
  }
};
// The body may be none, but in the array form it still needs its place, as in
// ["set_material",null,"aluminium_6061"]. The material must be held there, since leaving it out
// would clear the material without saying so; in the object form a missing one reads as none.
template <>
struct Mapping<ops::SetMaterial> : RecordMapping<ops::SetMaterial> {
  static const Record<ops::SetMaterial>& record() {
    static const auto r = Record<ops::SetMaterial>("SetMaterial")
                              .field("body", &ops::SetMaterial::body, kOptional)
                              .field("material", &ops::SetMaterial::material, kOptionalHeld)
                              .deny_unknown();
    return r;
  }
};
// An array must reach at least the appearance, the third value; the two flags after it may be left
// off. The flags have a default but no null form, so a null flag is refused, and they are written
// even when false. In JSON the last member is spelled clearFaces, and clear_faces is refused as
// unknown.
template <>
struct Mapping<ops::SetAppearance> : RecordMapping<ops::SetAppearance> {
  static const Record<ops::SetAppearance>& record() {
    static const auto r = Record<ops::SetAppearance>("SetAppearance")
                              .field("body", &ops::SetAppearance::body, kOptional)
                              .field("faces", &ops::SetAppearance::faces, kOptional)
                              .field("appearance", &ops::SetAppearance::appearance, kOptionalHeld)
                              .field("replace", &ops::SetAppearance::replace, json::kDefault)
                              .field("clearFaces", &ops::SetAppearance::clear_faces, json::kDefault)
                              .deny_unknown();
    return r;
  }
};

// The variants are matched to the alternatives of Op by position, so this list, the Op variant and
// OpKind must keep the same order. UpdatePatch, ItemId and NameBody each occur twice in Op, and
// there only the index tells the operations apart: swapping update_feature and update_reference
// here would still compile but read one as the other. The second name of each entry shows up in
// error messages, as in Op::UpdateReference.
template <>
struct Mapping<ops::Op> : EnumMapping<ops::Op> {
  static const Enum<ops::Op>& description() {
    static const Enum<ops::Op> e("Op", internally_tagged("op"),
                                {struct_variant("add_feature", "AddFeature"),
                                 struct_variant("update_feature", "UpdateFeature"),
                                 struct_variant("delete_feature", "DeleteFeature"),
                                 struct_variant("move_feature", "MoveFeature"),
                                 struct_variant("suppress_feature", "SuppressFeature"),
                                 struct_variant("set_parameter", "SetParameter"),
                                 struct_variant("delete_parameter", "DeleteParameter"),
                                 struct_variant("rename_part", "RenamePart"),
                                 struct_variant("set_rollback", "SetRollback"),
                                 struct_variant("add_reference", "AddReference"),
                                 struct_variant("update_reference", "UpdateReference"),
                                 struct_variant("remove_reference", "RemoveReference"),
                                 struct_variant("edit_sketch", "EditSketch"),
                                 struct_variant("set_material", "SetMaterial"),
                                 struct_variant("set_appearance", "SetAppearance")});
    return e;
  }
};

}  // namespace vantorel::base::json

namespace vantorel::core::regen {

// Only the reader's message is passed on; any other detail of the error is dropped.
base::Result<Op, std::string> read_op(const base::json::Value& value) {
  auto r = base::json::from_value<Op>(value);
  if (!r) return base::Err(std::move(r.error().message));
  return std::move(r).value();
}

std::string op_to_text(const Op& op) { return base::json::to_text(op); }

}  // namespace vantorel::core::regen
