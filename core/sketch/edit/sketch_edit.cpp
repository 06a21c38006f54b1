/*
 * Turns parsed JSON into a SketchEdit by describing its types to the JSON mapping layer. Each kind
 * has a record listing its fields, and a tagged enum ties the tag found under "edit" to one of
 * those records. Deserialize asks the layer for a Kind, which reads the tag, then the fields of
 * that kind. The descriptions are template specialisations in the JSON namespace and must stand
 * before deserialize, whose call instantiates them.
 */
#include "core/sketch/edit/sketch_edit.hpp"

#include <utility>

#include "base/json/json.hpp"
#include "base/json/mapping.hpp"

namespace vantorel::base::json {

namespace {
using E = core::sketch::edit::SketchEdit;
}

// A cap may be written as a bare name, "line", or as a map with that single key, {"line": null}.
template <>
struct Mapping<core::sketch::edit::OffsetCap> : UnitEnumMapping<core::sketch::edit::OffsetCap> {
  static const UnitEnum<core::sketch::edit::OffsetCap>& description() {
    using core::sketch::edit::OffsetCap;
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. The order of the names is also the order in which the message for an unknown
    // cap lists them.
    static const UnitEnum<OffsetCap> e(
        "OffsetCap", {{"arc", OffsetCap::kArc}, {"line", OffsetCap::kLine}, {"none", OffsetCap::kNone}});
    return e;
  }
};

// BODY is pasted between the constructor and deny_unknown, so it has to begin with a dot. Its
// commas all lie inside the parentheses of the field calls, which lets the preprocessor see one
// argument. Because of deny_unknown, a key that is not listed is an error and is not skipped.
#define VANTOREL_EDIT_RECORD(T, BODY)                         \
  template <>                                                 \
  struct Mapping<E::T> : RecordMapping<E::T> {                \
    static const Record<E::T>& record() {                     \
      static const auto r = Record<E::T>(#T) BODY.deny_unknown(); \
      return r;                                               \
    }                                                         \
  };

// The order of the fields is the order of the positional form: ["trim", "l1", [10, 0]] fills
// entity, then at, so swapping two fields changes what such input means. A field marked kDefault
// may be missing and then keeps the member's initial value, but an explicit null for "both" is
// refused. A missing optional such as side reads as none. The extra name of constructionBase is an
// alias for the same field, so giving both spellings counts as a duplicate.
VANTOREL_EDIT_RECORD(Trim, .field("entity", &E::Trim::entity).field("at", &E::Trim::at))
VANTOREL_EDIT_RECORD(Extend, .field("entity", &E::Extend::entity).field("at", &E::Extend::at))
VANTOREL_EDIT_RECORD(Split, .field("entity", &E::Split::entity).field("at", &E::Split::at))
VANTOREL_EDIT_RECORD(Offset, .field("entities", &E::Offset::entities)
                                 .field("distance", &E::Offset::distance)
                                 .field("side", &E::Offset::side)
                                 .field("both", &E::Offset::both, kDefault)
                                 .field("cap", &E::Offset::cap, kDefault)
                                 .field("constructionBase", &E::Offset::construction_base, kDefault,
                                        {"construction_base"}))
VANTOREL_EDIT_RECORD(Fillet, .field("corner", &E::Fillet::corner)
                                 .field("radius", &E::Fillet::radius)
                                 .field("dimension", &E::Fillet::dimension, kDefault))
VANTOREL_EDIT_RECORD(Chamfer, .field("corner", &E::Chamfer::corner)
                                  .field("distance", &E::Chamfer::distance)
                                  .field("distance2", &E::Chamfer::distance2)
                                  .field("angle", &E::Chamfer::angle))
VANTOREL_EDIT_RECORD(Mirror, .field("entities", &E::Mirror::entities).field("axis", &E::Mirror::axis))
VANTOREL_EDIT_RECORD(Move, .field("entities", &E::Move::entities)
                               .field("by", &E::Move::by)
                               .field("copy", &E::Move::copy, kDefault))
VANTOREL_EDIT_RECORD(Rotate, .field("entities", &E::Rotate::entities)
                                 .field("center", &E::Rotate::center)
                                 .field("angle", &E::Rotate::angle)
                                 .field("copy", &E::Rotate::copy, kDefault))
VANTOREL_EDIT_RECORD(Scale, .field("entities", &E::Scale::entities)
                                .field("center", &E::Scale::center)
                                .field("factor", &E::Scale::factor)
                                .field("copy", &E::Scale::copy, kDefault))
VANTOREL_EDIT_RECORD(LinearPattern, .field("entities", &E::LinearPattern::entities)
                                        .field("direction", &E::LinearPattern::direction)
                                        .field("count", &E::LinearPattern::count)
                                        .field("spacing", &E::LinearPattern::spacing)
                                        .field("direction2", &E::LinearPattern::direction2)
                                        .field("count2", &E::LinearPattern::count2)
                                        .field("spacing2", &E::LinearPattern::spacing2))
VANTOREL_EDIT_RECORD(CircularPattern, .field("entities", &E::CircularPattern::entities)
                                          .field("center", &E::CircularPattern::center)
                                          .field("count", &E::CircularPattern::count)
                                          .field("angle", &E::CircularPattern::angle))
VANTOREL_EDIT_RECORD(Explode, .field("entity", &E::Explode::entity))
VANTOREL_EDIT_RECORD(Construction,
                     .field("entities", &E::Construction::entities).field("on", &E::Construction::on))
VANTOREL_EDIT_RECORD(Delete, .field("entities", &E::Delete::entities))
VANTOREL_EDIT_RECORD(Project, .field("edges", &E::Project::edges)
                                  .field("body", &E::Project::body)
                                  .field("construction", &E::Project::construction, kDefault))
#undef VANTOREL_EDIT_RECORD

template <>
struct Mapping<E::Kind> : EnumMapping<E::Kind> {
  static const Enum<E::Kind>& description() {
    // The tag sits beside the fields in an object and comes first in an array. Each entry pairs
    // the tag used in JSON with the name of the kind, as in "linear_pattern" and "LinearPattern".
    // The entries follow the alternatives of Kind one for one, so a new kind has to be added at
    // the same place in both, along with its record. The message for an unknown tag lists the tags
    // in this order.
    static const Enum<E::Kind> e(
        "SketchEdit", internally_tagged("edit"),
        {struct_variant("trim", "Trim"), struct_variant("extend", "Extend"), struct_variant("split", "Split"),
         struct_variant("offset", "Offset"), struct_variant("fillet", "Fillet"),
         struct_variant("chamfer", "Chamfer"), struct_variant("mirror", "Mirror"),
         struct_variant("move", "Move"), struct_variant("rotate", "Rotate"), struct_variant("scale", "Scale"),
         struct_variant("linear_pattern", "LinearPattern"),
         struct_variant("circular_pattern", "CircularPattern"), struct_variant("explode", "Explode"),
         struct_variant("construction", "Construction"), struct_variant("delete", "Delete"),
         struct_variant("project", "Project")});
    return e;
  }
};

}  // namespace vantorel::base::json

namespace vantorel::core::sketch::edit {

// The mapping judges form alone, so a pattern with a count of 0 is read without complaint. Of a
// failed read only the message is passed on.
base::Result<SketchEdit, std::string> SketchEdit::deserialize(const base::json::Value& value) {
  auto read = base::json::from_value<Kind>(value);
  if (!read) return base::Err(std::move(read.error().message));
  return SketchEdit{std::move(read.value())};
}

}  // namespace vantorel::core::sketch::edit
