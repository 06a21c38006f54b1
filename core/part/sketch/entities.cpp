/*
 * Describes the sketch's entities to the JSON layer and reads what the alternatives of a
 * SketchEntity have in common, their type name and id. Each entity struct has a record that lists
 * its keys and when each is written; the variant's description joins those structs under a "type"
 * tag. The tag names and entity_type_name draw on one table, kEntityTypes, so both use the same
 * words, but that table is tied to the variant by position alone. The descriptions are
 * function-local statics, built on first use and shared from then on.
 */
#include "core/part/sketch/entities.hpp"

#include "core/part/values/writing.hpp"

namespace vantorel::core::part {
namespace {

// Position i names alternative i of SketchEntity.
constexpr std::array<std::string_view, std::variant_size_v<SketchEntity>> kEntityTypes = {
    "point",          "line", "arc",      "circle", "spline", "ellipse",
    "elliptical_arc", "slot", "arc_slot", "text",   "conic"};

}  // namespace

// The result views a string literal and so outlives the entity. Its names are also the kinds that
// entity_point_names looks up.
std::string_view entity_type_name(const SketchEntity& entity) {
  // The variant's index picks the name: an EllipticalArcEntity is alternative 6 and gives
  // "elliptical_arc". The table takes its length from the variant, so a new alternative without a
  // name still compiles and yields an empty one; an alternative moved within the variant must move
  // in the table too.
  return kEntityTypes[entity.index()];
}

const std::string& entity_id(const SketchEntity& entity) {
  // The explicit return type matters: without it the lambda would return a copy, and the function
  // a reference to a dead temporary. The reference holds only while the entity lives and keeps its
  // current alternative. A new alternative must have a std::string member `id`, or this won't
  // compile.
  return std::visit([](const auto& e) -> const std::string& { return e.id; }, entity);
}

}  // namespace vantorel::core::part

namespace vantorel::base::json {

namespace part = core::part;

namespace {

// Every number of an entity is written by the integer rule ("10", "2.5");
// only the model point of a projection uses the plain rule ("1.0").
constexpr unsigned kCoordinate = part::kAlways | part::kIntegerRule;
// For optional members that need no number rule at this level, such as `degree` or the nested
// `projected` record.
constexpr unsigned kOptional = part::kWhenSet;
constexpr unsigned kOptionalCoordinate = part::kWhenSet | part::kIntegerRule;
// A flag is written only when true, so an ordinary entity carries no "construction":false.
constexpr unsigned kFlag = part::kOnlyWhenTrue;
// Leaves a member out when it equals its default. Changing such a default would change what
// existing files without the key mean.
constexpr unsigned kUnlessDefault = part::kUnlessDefault;

}  // namespace

// The spline record leaves `kind` out at its default, so only the other spelling shows up in
// written files.
const UnitEnum<part::SplineKind>& Mapping<part::SplineKind>::description() {
  static const UnitEnum<part::SplineKind> e(
      "SplineKind", {{"fit", part::SplineKind::kFit}, {"control", part::SplineKind::kControl}});
  return e;
}

const UnitEnum<part::TextFont>& Mapping<part::TextFont>::description() {
  static const UnitEnum<part::TextFont> e(
      "TextFont", {{"sans", part::TextFont::kSans}, {"mono", part::TextFont::kMono}});
  return e;
}

const UnitEnum<part::TextAlign>& Mapping<part::TextAlign>::description() {
  static const UnitEnum<part::TextAlign> e("TextAlign", {{"left", part::TextAlign::kLeft},
                                                         {"center", part::TextAlign::kCenter},
                                                         {"right", part::TextAlign::kRight}});
  return e;
}

// Nested under `projected` in the point, line, arc, circle and spline records. `edge` is the one
// field here with the plain rule: a coordinate of 1.0 keeps its ".0", where an entity's own
// coordinate would be written as 1.
const Record<part::ProjectedRef>& Mapping<part::ProjectedRef>::record() {
  static const auto r =
      Record<part::ProjectedRef>("ProjectedRef")
          .field("edge", &part::ProjectedRef::edge, part::kAlways | part::kPlainRule)
          .field("body", &part::ProjectedRef::body, kOptional)
          .deny_unknown();
  return r;
}

// The "type" key isn't listed in this or the other entity records: it belongs to the tag of
// SketchEntity, described at the end.
const Record<part::PointEntity>& Mapping<part::PointEntity>::record() {
  using E = part::PointEntity;
  static const auto r = Record<E>("PointEntity")
                            .field("id", &E::id)
                            .field("at", &E::at, kCoordinate)
                            .field("construction", &E::construction, kFlag)
                            .field("projected", &E::projected, kOptional)
                            .deny_unknown();
  return r;
}

const Record<part::LineEntity>& Mapping<part::LineEntity>::record() {
  using E = part::LineEntity;
  static const auto r = Record<E>("LineEntity")
                            .field("id", &E::id)
                            .field("start", &E::start, kCoordinate)
                            .field("end", &E::end, kCoordinate)
                            .field("construction", &E::construction, kFlag)
                            .field("projected", &E::projected, kOptional)
                            .deny_unknown();
  return r;
}

// `center` is written before `start` and `end`, while the point names offered for an arc list it
// last. The two orders are independent, and this one decides the written keys.
const Record<part::ArcEntity>& Mapping<part::ArcEntity>::record() {
  using E = part::ArcEntity;
  static const auto r = Record<E>("ArcEntity")
                            .field("id", &E::id)
                            .field("center", &E::center, kCoordinate)
                            .field("start", &E::start, kCoordinate)
                            .field("end", &E::end, kCoordinate)
                            .field("construction", &E::construction, kFlag)
                            .field("projected", &E::projected, kOptional)
                            .deny_unknown();
  return r;
}

// `radius` shares the flags of the coordinates: it is written each time, 10.0 as 10 and 2.5 as
// 2.5.
const Record<part::CircleEntity>& Mapping<part::CircleEntity>::record() {
  using E = part::CircleEntity;
  static const auto r = Record<E>("CircleEntity")
                            .field("id", &E::id)
                            .field("center", &E::center, kCoordinate)
                            .field("radius", &E::radius, kCoordinate)
                            .field("construction", &E::construction, kFlag)
                            .field("projected", &E::projected, kOptional)
                            .deny_unknown();
  return r;
}

// The JSON keys `startTangent` and `endTangent` differ from the member names, so renaming a member
// is harmless but renaming a key changes the format. `knots`, `weights` and the tangents are
// optional and follow the integer rule when set. `degree` has no number rule.
const Record<part::SplineEntity>& Mapping<part::SplineEntity>::record() {
  using E = part::SplineEntity;
  static const auto r = Record<E>("SplineEntity")
                            .field("id", &E::id)
                            .field("points", &E::points, kCoordinate)
                            .field("kind", &E::kind, kUnlessDefault)
                            .field("degree", &E::degree, kOptional)
                            .field("knots", &E::knots, kOptionalCoordinate)
                            .field("weights", &E::weights, kOptionalCoordinate)
                            .field("closed", &E::closed, kFlag)
                            .field("startTangent", &E::start_tangent, kOptionalCoordinate)
                            .field("endTangent", &E::end_tangent, kOptionalCoordinate)
                            .field("construction", &E::construction, kFlag)
                            .field("projected", &E::projected, kOptional)
                            .deny_unknown();
  return r;
}

// There is no `projected` field here or in the records below, so deny_unknown refuses that key for
// these entities. `major` is also a point name that references can use; `minorRadius` is not.
const Record<part::EllipseEntity>& Mapping<part::EllipseEntity>::record() {
  using E = part::EllipseEntity;
  static const auto r = Record<E>("EllipseEntity")
                            .field("id", &E::id)
                            .field("center", &E::center, kCoordinate)
                            .field("major", &E::major, kCoordinate)
                            .field("minorRadius", &E::minor_radius, kCoordinate)
                            .field("construction", &E::construction, kFlag)
                            .deny_unknown();
  return r;
}

// The ellipse's keys with `start` and `end` added before `construction`. These four points,
// without the minor radius, are the names offered to references.
const Record<part::EllipticalArcEntity>& Mapping<part::EllipticalArcEntity>::record() {
  using E = part::EllipticalArcEntity;
  static const auto r = Record<E>("EllipticalArcEntity")
                            .field("id", &E::id)
                            .field("center", &E::center, kCoordinate)
                            .field("major", &E::major, kCoordinate)
                            .field("minorRadius", &E::minor_radius, kCoordinate)
                            .field("start", &E::start, kCoordinate)
                            .field("end", &E::end, kCoordinate)
                            .field("construction", &E::construction, kFlag)
                            .deny_unknown();
  return r;
}

// `width` is a size and not a point, so references to a slot can name only its `start` and `end`.
const Record<part::SlotEntity>& Mapping<part::SlotEntity>::record() {
  using E = part::SlotEntity;
  static const auto r = Record<E>("SlotEntity")
                            .field("id", &E::id)
                            .field("start", &E::start, kCoordinate)
                            .field("end", &E::end, kCoordinate)
                            .field("width", &E::width, kCoordinate)
                            .field("construction", &E::construction, kFlag)
                            .deny_unknown();
  return r;
}

// An arc's center and ends plus a `width`. Unlike the arc's own record it has no `projected`.
const Record<part::ArcSlotEntity>& Mapping<part::ArcSlotEntity>::record() {
  using E = part::ArcSlotEntity;
  static const auto r = Record<E>("ArcSlotEntity")
                            .field("id", &E::id)
                            .field("center", &E::center, kCoordinate)
                            .field("start", &E::start, kCoordinate)
                            .field("end", &E::end, kCoordinate)
                            .field("width", &E::width, kCoordinate)
                            .field("construction", &E::construction, kFlag)
                            .deny_unknown();
  return r;
}

// A plain text is written short: `font`, `align`, `angle` and `spacing` go at their defaults,
// `bold` and `italic` when false. An angle of 45.0 is written as 45. Adding a style field without
// such a flag would put it into the output of existing texts.
const Record<part::TextEntity>& Mapping<part::TextEntity>::record() {
  using E = part::TextEntity;
  // angle and spacing are left out when they compare equal to 0 (-0
  // included); a NaN compares unequal and is written.
  static const auto r = Record<E>("TextEntity")
                            .field("id", &E::id)
                            .field("at", &E::at, kCoordinate)
                            .field("text", &E::text)
                            .field("height", &E::height, kCoordinate)
                            .field("font", &E::font, kUnlessDefault)
                            .field("bold", &E::bold, kFlag)
                            .field("italic", &E::italic, kFlag)
                            .field("angle", &E::angle, kUnlessDefault | part::kIntegerRule)
                            .field("align", &E::align, kUnlessDefault)
                            .field("spacing", &E::spacing, kUnlessDefault | part::kIntegerRule)
                            .field("construction", &E::construction, kFlag)
                            .deny_unknown();
  return r;
}

// `control` is offered to references as a point next to `start` and `end`, while `rho` is a plain
// number under the same writing rule.
const Record<part::ConicEntity>& Mapping<part::ConicEntity>::record() {
  using E = part::ConicEntity;
  static const auto r = Record<E>("ConicEntity")
                            .field("id", &E::id)
                            .field("start", &E::start, kCoordinate)
                            .field("end", &E::end, kCoordinate)
                            .field("control", &E::control, kCoordinate)
                            .field("rho", &E::rho, kCoordinate)
                            .field("construction", &E::construction, kFlag)
                            .deny_unknown();
  return r;
}

// The tag sits beside the entity's own keys, as in {"type":"line","id":"l1",...}, with no wrapping
// object.
const Enum<part::SketchEntity>& Mapping<part::SketchEntity>::description() {
  // The lambda runs once, when the static is first needed, because the variant list has to be
  // built by a loop.
  static const Enum<part::SketchEntity> e = [] {
    std::vector<VariantSpec> variants;
    // Each variant is given only a name, so the order of this loop has to match the order of the
    // alternatives in SketchEntity. Swapping two names in the table would make their JSON tags
    // select each other's structs.
    for (std::string_view name : part::kEntityTypes)
      variants.push_back(newtype_variant(std::string(name)));
    return Enum<part::SketchEntity>("SketchEntity", internally_tagged("type"), std::move(variants));
  }();
  return e;
}

}  // namespace vantorel::base::json
