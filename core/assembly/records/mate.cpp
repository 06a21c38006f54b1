/*
 * Defines how mates are named and how they are read from and written to JSON. One table pairs each
 * tag with its MateType; mate_type_name searches it, and the JSON description of the enum is built
 * from it, so both use the same spelling. Mate::from_value relies on the Mate record, which in
 * turn reads `type` through that description.
 */
#include "core/assembly/records/mate.hpp"

#include <array>
#include <utility>

namespace vantorel::core::assembly {

namespace {

// Tag order is the order the unknown-variant refusal lists them in.
constexpr std::array<std::pair<const char*, MateType>, 14> kMateTypes = {{
    {"coincident", MateType::kCoincident},
    {"concentric", MateType::kConcentric},
    {"distance", MateType::kDistance},
    {"angle", MateType::kAngle},
    {"parallel", MateType::kParallel},
    {"perpendicular", MateType::kPerpendicular},
    {"tangent", MateType::kTangent},
    {"fixed", MateType::kFixed},
    {"lock", MateType::kLock},
    {"gear", MateType::kGear},
    {"rack_pinion", MateType::kRackPinion},
    {"cam", MateType::kCam},
    {"symmetric", MateType::kSymmetric},
    {"width", MateType::kWidth},
}};

}  // namespace

// Searches the table in order. A value that the table does not hold falls through to "coincident",
// so a new type needs its row there.
const char* mate_type_name(MateType type) {
  for (const auto& [name, value] : kMateTypes) {
    if (value == type) return name;
  }
  return "coincident";
}

base::Result<Mate, base::json::Error> Mate::from_value(const base::json::Value& value) {
  return base::json::from_value<Mate>(value);
}

}  // namespace vantorel::core::assembly

namespace vantorel::base::json {

using core::assembly::kDefaulted;
using core::assembly::kMandatory;
using core::assembly::kWhenSet;
using core::assembly::Mate;
using core::assembly::MateType;

// Built once, on the first call. The lambda runs in place and copies the table in order, so adding
// a row to kMateTypes is enough for JSON to know the tag.
const UnitEnum<MateType>& Mapping<MateType>::description() {
  static const UnitEnum<MateType> e("MateType", [] {
    std::vector<UnitEnum<MateType>::Entry> entries;
    for (const auto& [name, value] : core::assembly::kMateTypes) entries.push_back({name, value});
    return entries;
  }());
  return e;
}

// Only `type` and `a` must be present. Nothing here ties the other members to the type, so a
// "distance" mate without `value` still gets past this record.
const Record<Mate>& Mapping<Mate>::record() {
  static const auto r = Record<Mate>("Mate")
                            .field("id", &Mate::id, kDefaulted)
                            .field("name", &Mate::name, kWhenSet)
                            .field("type", &Mate::type, kMandatory)
                            .field("a", &Mate::a, kMandatory)
                            .field("b", &Mate::b, kWhenSet)
                            .field("value", &Mate::value, kWhenSet)
                            .field("min", &Mate::min, kWhenSet)
                            .field("max", &Mate::max, kWhenSet)
                            .field("ratio", &Mate::ratio, kWhenSet)
                            .field("c", &Mate::c, kWhenSet)
                            .field("d", &Mate::d, kWhenSet)
                            .field("flip", &Mate::flip, kDefaulted)
                            .field("suppressed", &Mate::suppressed, kDefaulted)
                            .deny_unknown();
  return r;
}

}  // namespace vantorel::base::json
