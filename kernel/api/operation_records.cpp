/*
 * Maps operation kinds to labels held in string literals, so the returned views never dangle.
 */
#include "kernel/api/operation_records.hpp"

namespace vantorel::kernel::api {

std::string_view boolean_label(BooleanKind kind) {
  switch (kind) {
    case BooleanKind::Union:
      return "union";
    case BooleanKind::Cut:
      return "cut";
    case BooleanKind::Intersect:
      return "intersect";
  }
  // Reached only for a value outside the three enumerators.
  return "boolean";
}

std::string_view edge_blend_label(EdgeBlend blend) {
  return blend == EdgeBlend::Chamfer ? "chamfer" : "fillet";
}

}  // namespace vantorel::kernel::api
