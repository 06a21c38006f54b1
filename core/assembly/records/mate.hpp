#pragma once
// Mate: one relation between components, of one of fourteen types, with up
// to four references (a, b, c, d) and up to four numbers (value, min, max,
// ratio) kept as written (numbers or expression texts, evaluated by
// regeneration against the assembly's parameters).
//
// Reading checks the form only; which references and numbers a type needs
// is judged by the mate checks when a document is validated or a mate is
// added or updated. Note the declaration order: c and d come after the
// numbers (it is the array form's order and the unknown-key list's).
#include <optional>
#include <string>

#include "base/json/error.hpp"
#include "base/json/value.hpp"
#include "base/result.hpp"
#include "core/assembly/records/mate_ref.hpp"
#include "core/part/values/expr.hpp"

namespace vantorel::core::assembly {

enum class MateType {
  kCoincident,
  kConcentric,
  kDistance,
  kAngle,
  kParallel,
  kPerpendicular,
  kTangent,
  kFixed,
  kLock,
  kGear,
  kRackPinion,
  kCam,
  kSymmetric,
  kWidth,
};

// The JSON tag of a mate type ("rack_pinion").
const char* mate_type_name(MateType type);

struct Mate {
  std::string id;  // empty: no id yet (validation and add_mate give one)
  std::optional<std::string> name;
  MateType type = MateType::kCoincident;
  MateRef a;
  std::optional<MateRef> b;
  std::optional<part::Expr> value;
  std::optional<part::Expr> min;
  std::optional<part::Expr> max;
  std::optional<part::Expr> ratio;
  std::optional<MateRef> c;
  std::optional<MateRef> d;
  // Chooses between the two orientations a mate can take.
  bool flip = false;
  // Kept in the document, left out of the solve.
  bool suppressed = false;

  friend bool operator==(const Mate&, const Mate&) = default;

  // One mate from a parsed value (members in key order, no positions).
  static base::Result<Mate, base::json::Error> from_value(const base::json::Value& value);
};

}  // namespace vantorel::core::assembly

namespace vantorel::base::json {

template <>
struct Mapping<core::assembly::MateType> : UnitEnumMapping<core::assembly::MateType> {
  static const UnitEnum<core::assembly::MateType>& description();
};

template <>
struct Mapping<core::assembly::Mate> : RecordMapping<core::assembly::Mate> {
  static const Record<core::assembly::Mate>& record();
};

}  // namespace vantorel::base::json
