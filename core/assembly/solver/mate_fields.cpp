/*
 * Decides whether a mate is well formed and, if not, returns the sentence for the first rule it
 * breaks. check_mate_fields sets the order: the component of `a`, the other references by mate
 * type, the demand for two different components, the selectors, and last the numbers. Later steps
 * build on earlier ones, so moving a step changes which sentence is reported and may read a
 * reference whose presence is not yet established. Nothing is modified; document and mate are only
 * read.
 */
#include "core/assembly/solver/mate_fields.hpp"

#include <algorithm>

namespace vantorel::core::assembly::solver {
namespace {

using base::Err;

bool has_component(const std::vector<Component>& components, const std::string& id) {
  return std::any_of(components.begin(), components.end(), [&id](const Component& c) { return c.id == id; });
}

std::string does_not_apply(std::string_view prefix, std::string_view field, std::string_view type) {
  return std::string(prefix) + ": '" + std::string(field) + "' does not apply to a " + std::string(type) + " mate";
}

// Looks at presence alone. A forbidden reference that also names an unknown component is therefore
// reported as not applying, not as unknown.
FieldCheck check_absent(std::string_view prefix, std::string_view type, std::string_view field,
                        const std::optional<MateRef>& reference) {
  if (reference) return Err(does_not_apply(prefix, field, type));
  return {};
}

// Starts with a space because the hint is appended directly after the closing quote of the field
// name.
constexpr const char* kTabHint = " (the tab faces; a and b are the slot faces)";

// Checks b, c and d in that order; `a` has been checked by the caller. A FieldCheck tests false
// when it holds an error, so `!r` passes the first failure on.
FieldCheck check_references(const AssemblyDocument& document, const Mate& mate, const std::string& prefix,
                            std::string_view type) {
  const std::vector<Component>& components = document.components;
  switch (mate.type) {
    case MateType::kFixed:
      if (auto r = check_absent(prefix, type, "b", mate.b); !r) return r;
      if (auto r = check_absent(prefix, type, "c", mate.c); !r) return r;
      return check_absent(prefix, type, "d", mate.d);
    case MateType::kSymmetric:
      // Here a and b may share a component, as two faces of one part mirrored about a plane of
      // another do. The check for two different components comes later, over all references
      // together.
      if (auto r = check_mate_reference(components, prefix, type, "b", "", mate.b); !r) return r;
      if (auto r = check_mate_reference(components, prefix, type, "c", " (the symmetry plane)", mate.c); !r) return r;
      return check_absent(prefix, type, "d", mate.d);
    case MateType::kWidth:
      if (auto r = check_mate_reference(components, prefix, type, "b", "", mate.b); !r) return r;
      if (auto r = check_mate_reference(components, prefix, type, "c", kTabHint, mate.c); !r) return r;
      return check_mate_reference(components, prefix, type, "d", kTabHint, mate.d);
    default:
      if (auto r = check_mate_reference(components, prefix, type, "b", "", mate.b); !r) return r;
      // Reading mate.b without a test relies on the line above, which has already returned when b
      // is missing.
      if (mate.b->component == mate.a.component) {
        return Err(prefix + ": 'a' and 'b' are on the same component '" + mate.a.component + "'");
      }
      if (auto r = check_absent(prefix, type, "c", mate.c); !r) return r;
      return check_absent(prefix, type, "d", mate.d);
  }
}

// The references present, with their field names, in the order a, b, c, d.
std::vector<std::pair<const char*, const MateRef*>> present_references(const Mate& mate) {
  // `a` is not optional, so the list has at least one entry. The pointers lead into the mate and
  // are valid only while it lives.
  std::vector<std::pair<const char*, const MateRef*>> out = {{"a", &mate.a}};
  if (mate.b) out.emplace_back("b", &*mate.b);
  if (mate.c) out.emplace_back("c", &*mate.c);
  if (mate.d) out.emplace_back("d", &*mate.d);
  return out;
}

// Ranges are dealt with first and return from their own branch, so a limit mate does not reach the
// demand for 'value' below.
FieldCheck check_values(const Mate& mate, const std::string& prefix, std::string_view type) {
  // One bound is enough: a distance with only min = 2 is a limit mate.
  const bool ranged = mate.min || mate.max;
  const bool measured = mate.type == MateType::kDistance || mate.type == MateType::kAngle;
  if (ranged) {
    if (!measured) return Err(prefix + ": 'min' / 'max' (limit mates) apply to distance and angle mates only");
    if (mate.value) return Err(prefix + ": give either 'value' or a range ('min' / 'max'), not both");
    // The ratio has to be refused here too, because this return skips the check at the end.
    return check_ratio_absent(prefix, type, mate.ratio.has_value());
  }
  // Null means that the type needs no value. A value given to such a type is not refused: a
  // coincident mate with value 4 passes.
  const char* unit = nullptr;
  if (mate.type == MateType::kDistance) unit = "mm, or min/max for a limit";
  if (mate.type == MateType::kAngle) unit = "degrees, or min/max for a limit";
  if (mate.type == MateType::kRackPinion) unit = "mm of rack travel per pinion revolution";
  if (unit != nullptr && !mate.value) {
    return Err(prefix + ": a " + std::string(type) + " mate needs 'value' (" + unit + ")");
  }
  // A gear returns from this branch, since the final check would refuse the ratio it needs.
  if (mate.type == MateType::kGear) {
    if (!mate.ratio) {
      return Err(prefix + ": a gear mate needs 'ratio' (B turns ratio × A, e.g. teeth of A / teeth of B)");
    }
    return {};
  }
  return check_ratio_absent(prefix, type, mate.ratio.has_value());
}

}  // namespace

FieldCheck check_mate_reference(const std::vector<Component>& components, std::string_view prefix,
                                std::string_view type, std::string_view field, std::string_view hint,
                                const std::optional<MateRef>& reference) {
  // Presence comes first because the component lookup reads through the optional.
  if (!reference) {
    return Err(std::string(prefix) + ": a " + std::string(type) + " mate needs '" + std::string(field) + "'" +
               std::string(hint));
  }
  if (!has_component(components, reference->component)) {
    return Err(std::string(prefix) + ": no component with id '" + reference->component + "'");
  }
  return {};
}

FieldCheck check_ratio_absent(std::string_view prefix, std::string_view type, bool ratio_given) {
  if (ratio_given) return Err(does_not_apply(prefix, "ratio", type));
  return {};
}

FieldCheck check_mate_fields(const AssemblyDocument& document, const Mate& mate) {
  const std::string prefix = "mate '" + mate.id + "'";
  const std::string_view type = mate_type_name(mate.type);
  // Checked ahead of the type rules because `a` is required whatever the type is.
  if (!has_component(document.components, mate.a.component)) {
    return Err(prefix + ": no component with id '" + mate.a.component + "'");
  }
  if (auto r = check_references(document, mate, prefix, type); !r) return r;
  const auto references = present_references(mate);
  // A fixed mate has a single reference and is exempt. The plain types were refused above when a
  // and b share a component, so this catches symmetric and width mates, for example a width mate
  // with all four faces on c1.
  if (mate.type != MateType::kFixed) {
    const bool related = std::any_of(references.begin(), references.end(), [&mate](const auto& r) {
      return r.second->component != mate.a.component;
    });
    if (!related) {
      return Err(prefix + ": all references are on component '" + mate.a.component +
                 "'; a mate relates two components");
    }
  }
  // Fixed and lock mates pass with any number of selectors, even none. For the others a plane
  // together with an axis counts 2 and is refused, and so is an empty reference, which counts 0.
  if (mate.type != MateType::kFixed && mate.type != MateType::kLock) {
    for (const auto& [field, reference] : references) {
      const int n = geometry_keys(*reference);
      if (n != 1) {
        return Err(prefix + ": '" + field + "' needs exactly one of face, edge, vertex, point, axis, plane (got " +
                   std::to_string(n) + ")");
      }
    }
  }
  return check_values(mate, prefix, type);
}

}  // namespace vantorel::core::assembly::solver
