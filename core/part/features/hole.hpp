#pragma once
// A hole feature: identical holes drilled below a start plane, one at each
// point. The record keeps exactly what was written and applies no defaults:
// which combinations of keys make a valid hole (kind derived from the
// sub-records and the size, end condition from `through`, options that
// apply to one kind only) is decided at regeneration.
//
// A sub-record given as {} is present: it decides the kind when `kind` is
// absent, while all its values come from the size tables.
#include <optional>
#include <string>
#include <vector>

#include "base/json/mapping.hpp"
#include "core/part/values/enums.hpp"
#include "core/part/values/expr.hpp"
#include "core/part/values/face_selector.hpp"
#include "core/part/values/plane_ref.hpp"
#include "core/part/values/points.hpp"

namespace vantorel::core::part {

enum class HoleKind { kSimple, kClearance, kTapped, kCounterbore, kCountersink, kCounterdrill };
// Clearance class of a table diameter.
enum class HoleFit { kClose, kNormal, kLoose };
enum class HoleEndCondition { kBlind, kThroughAll, kUpToFace };
// How a tapped hole's thread is represented: as data only, cut into the
// wall, or not at all.
enum class HoleThreadMode { kCosmetic, kModeled, kNone };

struct Counterbore {
  std::optional<Expr> diameter;
  std::optional<Expr> depth;

  bool operator==(const Counterbore&) const = default;
};

struct Countersink {
  std::optional<Expr> diameter;  // outer diameter
  std::optional<Expr> angle;     // included cone angle, degrees

  bool operator==(const Countersink&) const = default;
};

struct Counterdrill {
  std::optional<Expr> diameter;
  std::optional<Expr> depth;
  std::optional<Expr> angle;  // included angle of the bottom cone, degrees

  bool operator==(const Counterdrill&) const = default;
};

struct Hole {
  PlaneRef plane;
  std::vector<ExprPoint2> points;  // hole centres [u, v] in the plane's frame
  std::optional<Expr> diameter;
  std::optional<Expr> depth;
  std::optional<bool> through;
  std::optional<Counterbore> counterbore;
  std::optional<std::string> target;
  std::optional<HoleStandard> standard;
  std::optional<HoleKind> kind;
  std::optional<std::string> size;  // screw or thread size: "M6", "1/4-20 UNC"
  std::optional<HoleFit> fit;
  std::optional<HoleEndCondition> end_condition;
  std::optional<FaceSelector> up_to;
  std::optional<Expr> thread_depth;
  std::optional<Expr> drill_point;  // included bottom angle, 0 for flat
  std::optional<HoleThreadMode> thread;
  std::optional<std::string> thread_class;
  std::optional<bool> left_hand;
  std::optional<Countersink> countersink;
  std::optional<Counterdrill> counterdrill;

  bool operator==(const Hole&) const = default;
};

}  // namespace vantorel::core::part

namespace vantorel::base::json {

template <>
struct Mapping<core::part::HoleKind> : UnitEnumMapping<core::part::HoleKind> {
  static const UnitEnum<core::part::HoleKind>& description();
};
template <>
struct Mapping<core::part::HoleFit> : UnitEnumMapping<core::part::HoleFit> {
  static const UnitEnum<core::part::HoleFit>& description();
};
template <>
struct Mapping<core::part::HoleEndCondition> : UnitEnumMapping<core::part::HoleEndCondition> {
  static const UnitEnum<core::part::HoleEndCondition>& description();
};
template <>
struct Mapping<core::part::HoleThreadMode> : UnitEnumMapping<core::part::HoleThreadMode> {
  static const UnitEnum<core::part::HoleThreadMode>& description();
};

template <>
struct Mapping<core::part::Counterbore> : RecordMapping<core::part::Counterbore> {
  static const Record<core::part::Counterbore>& record();
};
template <>
struct Mapping<core::part::Countersink> : RecordMapping<core::part::Countersink> {
  static const Record<core::part::Countersink>& record();
};
template <>
struct Mapping<core::part::Counterdrill> : RecordMapping<core::part::Counterdrill> {
  static const Record<core::part::Counterdrill>& record();
};

template <>
struct Mapping<core::part::Hole> : RecordMapping<core::part::Hole> {
  static const Record<core::part::Hole>& record();
};

}  // namespace vantorel::base::json
