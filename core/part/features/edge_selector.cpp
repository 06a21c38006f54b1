/*
 * Maps edge selectors and their curve kinds to and from JSON by tables of names and members. The
 * order of the entries matters: it fixes the order of written keys, of array elements and of the
 * names listed in refusals.
 */
#include "core/part/features/edge_selector.hpp"

#include "core/part/values/writing.hpp"

namespace vantorel::base::json {

using core::part::EdgeKind;
using core::part::EdgeSelector;
using core::part::kWhenSet;

const UnitEnum<EdgeKind>& Mapping<EdgeKind>::description() {
  static const UnitEnum<EdgeKind> e(
      "EdgeKind",
      {{"line", EdgeKind::kLine}, {"circle", EdgeKind::kCircle}, {"curve", EdgeKind::kCurve}});
  return e;
}

const Record<EdgeSelector>& Mapping<EdgeSelector>::record() {
  // Each field is optional and written only when set, so {} is a complete selector and comes back
  // as {}.
  static const auto r = Record<EdgeSelector>("EdgeSelector")
                            .field("all", &EdgeSelector::all, kWhenSet)
                            .field("parallel", &EdgeSelector::parallel, kWhenSet)
                            .field("type", &EdgeSelector::type, kWhenSet)
                            .field("plane", &EdgeSelector::plane, kWhenSet)
                            .field("radius", &EdgeSelector::radius, kWhenSet)
                            .field("near", &EdgeSelector::near, kWhenSet)
                            .field("ids", &EdgeSelector::ids, kWhenSet)
                            .deny_unknown();
  return r;
}

}  // namespace vantorel::base::json
