/*
 * Maps lofts and boundaries between JSON and their structs, one record per type, built on first
 * use and then shared. Only the sections are required in either. Section and guide ids are carried
 * as plain strings, and nothing here looks them up or counts them.
 */
#include "core/part/features/loft.hpp"

#include "core/part/values/writing.hpp"

namespace vantorel::base::json {

using core::part::Boundary;
using core::part::kWhenNotEmpty;
using core::part::kWhenSet;
using core::part::Loft;

const Record<Loft>& Mapping<Loft>::record() {
  static const auto r = Record<Loft>("Loft")
                            .field("sections", &Loft::sections)
                            .field("ruled", &Loft::ruled, kWhenSet)
                            .field("operation", &Loft::operation, kWhenSet)
                            .field("target", &Loft::target, kWhenSet)
                            .field("startCondition", &Loft::start_condition, kWhenSet)
                            .field("endCondition", &Loft::end_condition, kWhenSet)
                            .deny_unknown();
  return r;
}

const Record<Boundary>& Mapping<Boundary>::record() {
  // Guides are a plain list, not an optional, so an absent key and an empty list give the same
  // value and neither is written. A null is refused here, while the kWhenSet fields take it as
  // absent.
  static const auto r = Record<Boundary>("Boundary")
                            .field("sections", &Boundary::sections)
                            .field("guides", &Boundary::guides, kWhenNotEmpty)
                            .field("startCondition", &Boundary::start_condition, kWhenSet)
                            .field("endCondition", &Boundary::end_condition, kWhenSet)
                            .field("operation", &Boundary::operation, kWhenSet)
                            .field("target", &Boundary::target, kWhenSet)
                            .deny_unknown();
  return r;
}

}  // namespace vantorel::base::json
