/*
 * Describes how loft and boundary conditions and their kind map to JSON: the kind as one of four
 * names, each condition as a record with a type and a weight. Both records come from one template,
 * so their fields stay the same.
 */
#include "core/part/features/conditions.hpp"

#include "core/part/values/writing.hpp"

namespace vantorel::base::json {

using core::part::BoundaryCondition;
using core::part::ConditionKind;
using core::part::kWhenSet;
using core::part::LoftCondition;

const UnitEnum<ConditionKind>& Mapping<ConditionKind>::description() {
  // Built on the first call and kept for the rest of the run, so the returned reference stays
  // valid.
  static const UnitEnum<ConditionKind> e("ConditionKind",
                                         {{"none", ConditionKind::kNone},
                                          {"normal", ConditionKind::kNormal},
                                          {"tangent", ConditionKind::kTangent},
                                          {"curvature", ConditionKind::kCurvature}});
  return e;
}

namespace {

// C must have members named type and weight.
template <class C>
Record<C> condition_record(const char* name) {
  return std::move(
      Record<C>(name).field("type", &C::type).field("weight", &C::weight, kWhenSet).deny_unknown());
}

}  // namespace

const Record<LoftCondition>& Mapping<LoftCondition>::record() {
  static const auto r = condition_record<LoftCondition>("LoftCondition");
  return r;
}

const Record<BoundaryCondition>& Mapping<BoundaryCondition>::record() {
  static const auto r = condition_record<BoundaryCondition>("BoundaryCondition");
  return r;
}

}  // namespace vantorel::base::json
