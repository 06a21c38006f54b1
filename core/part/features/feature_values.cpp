#include "core/part/features/feature_values.hpp"

#include <cmath>
#include <utility>

#include "core/part/values/writing.hpp"

// The values come from the records' own JSON descriptions: the compact text
// that the part file holds is read back as a value, whose objects sort their
// members. One description then serves the file and the value, so the two
// cannot drift apart; the compact text already writes integral numbers below
// 9e15 as integers, leaves absent fields out and writes flags defaulting to
// false only when true.

namespace vantorel::core::part {

base::json::Value Expr::to_value() const {
  if (is_text()) return base::json::Value(text());
  const double v = number();
  if (!std::isfinite(v)) return base::json::Value();
  if (v - std::trunc(v) == 0.0 && std::fabs(v) < 9e15) {
    if (v < 0) return base::json::Value(base::json::Number::signed_integer(static_cast<std::int64_t>(v)));
    return base::json::Value(base::json::Number::unsigned_integer(static_cast<std::uint64_t>(v)));
  }
  return base::json::Value(base::json::Number::floating(v));
}

base::json::Value PlaneRef::to_value() const { return to_json_value(*this); }

base::json::Value FaceSelector::to_value() const { return to_json_value(*this); }

base::json::Value EdgeSelector::to_value() const { return to_json_value(*this); }

base::json::Value Feature::to_value() const { return to_json_value(*this); }

void feature_kind_to_value(const FeatureKind& kind, base::json::Map& into) {
  // A feature with this body and an empty header; its "id" is the only
  // header member an empty header writes, and no body has a member of that
  // name.
  Feature carrier{{}, std::nullopt, false, kind};
  base::json::Value value = to_json_value(carrier);
  for (const base::json::Member& member : value.as_object()) {
    if (member.key == "id") continue;
    into.insert_or_assign(member.key, member.value);
  }
}

base::json::Value sketch_entity_to_value(const SketchEntity& entity) { return to_json_value(entity); }

}  // namespace vantorel::core::part
