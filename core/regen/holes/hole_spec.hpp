#pragma once
// A hole feature's options resolved into one complete, checked hole: the
// drill diameter, the depth or end condition, the recess dimensions, the
// drill point and the thread to make. Every dimension the document leaves
// out comes from the size tables or a fixed rule; every contradictory or
// incomplete combination is refused with a sentence that names the option.
// No geometry is made here.
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "core/part/expr/parameters.hpp"
#include "core/part/features/hole.hpp"
#include "core/regen/holes/thread_spec.hpp"

namespace vantorel::core::regen {

// Millimetres and degrees throughout.
struct HoleCounterbore {
  double diameter = 0.0;
  double depth = 0.0;
  friend bool operator==(const HoleCounterbore&, const HoleCounterbore&) = default;
};
struct HoleCountersink {
  double diameter = 0.0;
  double angle = 0.0;  // full cone angle
  friend bool operator==(const HoleCountersink&, const HoleCountersink&) = default;
};
struct HoleCounterdrill {
  double diameter = 0.0;
  double depth = 0.0;  // of the cylindrical part
  double angle = 0.0;
  friend bool operator==(const HoleCounterdrill&, const HoleCounterdrill&) = default;
};

struct HoleThread {
  ThreadSpec size;
  std::optional<double> length;  // from the hole's entry; none: the whole hole
  std::string thread_class;
  bool left_hand = false;
  part::HoleThreadMode mode = part::HoleThreadMode::kCosmetic;  // cosmetic or modeled
  friend bool operator==(const HoleThread&, const HoleThread&) = default;
};

struct HoleSpec {
  std::optional<double> depth;        // blind holes only
  std::optional<double> drill_point;  // tip angle; none: flat bottom
  std::optional<HoleCounterbore> counterbore;
  std::optional<HoleCountersink> countersink;
  std::optional<HoleCounterdrill> counterdrill;
  std::optional<ThreadSpec> size;
  std::optional<HoleThread> thread;
  double diameter = 0.0;
  bool uses_hole_options = false;  // any of kind, size, endCondition, drillPoint given
  part::HoleEndCondition end_condition = part::HoleEndCondition::kBlind;
  std::optional<part::HoleFit> fit;  // none for simple and tapped holes
  part::HoleKind kind = part::HoleKind::kSimple;
  friend bool operator==(const HoleSpec&, const HoleSpec&) = default;
};

base::Result<HoleSpec, std::string> resolve_hole_spec(const part::Hole& hole, const part::ParameterScope& scope);

// evaluate_feature_expr, then "<field> must be > 0 (got <value>)" for a
// value that is not above zero (NaN included).
base::Result<double, std::string> evaluate_positive_field(const part::ParameterScope& scope,
                                                          const part::Expr& expr, std::string_view field);

// "give <field> or a size", or "no standard <object> for <size>; give <field>".
std::string missing_dimension_error(std::string_view field, const std::optional<ThreadSpec>& size);

// A recess (counterbore, countersink cone, counterdrill) must end above the
// bottom of a blind hole.
base::Result<void, std::string> check_recess_depth(const HoleSpec& spec, double hole_depth);

// "simple", "clearance", "tapped", "counterbore", "countersink", "counterdrill".
std::string_view hole_kind_label(part::HoleKind kind);

}  // namespace vantorel::core::regen
