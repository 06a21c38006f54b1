/*
 * Decides whether a reference text still names something in a set of entities. A reference is
 * split at its first dot; the front part is looked up in a map by id, and the rest is checked
 * against the point names that the entity's kind offers. The retain functions apply this to each
 * reference of a relation and collect a label for one that must go, which makes them usable as
 * filters while a list is being erased from.
 */
#include "core/sketch/edit/sketch_references.hpp"

#include "core/sketch/edit/entity_ids.hpp"

namespace vantorel::core::sketch::edit {

namespace {

// Interpolation points are named from zero: with four points "p0" to "p3" resolve and "p4" does
// not. A tangent name resolves only while the spline stores that tangent.
bool spline_point_resolves(const part::SplineEntity& spline, std::string_view name) {
  if (name == "start" || name == "end") return true;
  if (name == "startTangent") return spline.start_tangent.has_value();
  if (name == "endTangent") return spline.end_tangent.has_value();
  // A bare "p" carries no number and is turned away before parsing.
  if (name.size() < 2 || name.front() != 'p') return false;
  const auto n = largest_id_number("p", name);
  return n && *n < spline.points.size();
}

bool point_name_resolves(const part::SketchEntity& entity, std::string_view name) {
  if (const auto* spline = std::get_if<part::SplineEntity>(&entity)) return spline_point_resolves(*spline, name);
  const auto any = [name](std::initializer_list<std::string_view> names) {
    for (std::string_view n : names) {
      if (n == name) return true;
    }
    return false;
  };
  // The numbers are positions in the SketchEntity variant, so reordering or inserting alternatives
  // there would silently attach these names to the wrong kinds. Splines have already returned
  // above. A kind without a case offers no point names.
  switch (entity.index()) {
    case 0: return false;                                         // point
    case 1: return any({"start", "end"});                         // line
    case 2: return any({"start", "end", "center"});               // arc
    case 3: return any({"center"});                               // circle
    case 5: return any({"center", "major"});                      // ellipse
    case 6: return any({"start", "end", "center", "major"});      // elliptical arc
    case 7: return any({"start", "end"});                         // slot
    case 8: return any({"start", "end", "center"});               // arc slot
    case 9: return any({"at"});                                   // text
    case 10: return any({"start", "end", "control"});             // conic
    default: return false;
  }
}

// Stops at the first reference that fails, so a relation with two broken references still adds one
// label. A relation without references is kept.
template <class R>
bool retain(const EntitiesById& entities, const R& relation, const char* unnamed, std::vector<std::string>& labels) {
  for (const std::string& ref : relation.refs) {
    if (sketch_ref_resolves(entities, ref)) continue;
    labels.push_back(relation.id ? *relation.id : std::string(unnamed));
    return false;
  }
  return true;
}

}  // namespace

// emplace does not overwrite, so the first entity wins on a duplicate id. The map stores pointers
// into the given vector, which must outlive it and must not be resized meanwhile.
EntitiesById entities_by_id(const std::vector<part::SketchEntity>& entities) {
  EntitiesById out;
  for (const part::SketchEntity& e : entities) out.emplace(part::entity_id(e), &e);
  return out;
}

// Without a dot, find returns npos and substr then yields the whole text. The result is a view
// into the caller's string.
std::string_view ref_entity_part(std::string_view ref) { return ref.substr(0, ref.find('.')); }

// The three fixed names match only as whole texts: "origin.x" is looked up as an entity called
// "origin".
bool sketch_ref_resolves(const EntitiesById& entities, std::string_view ref) {
  if (ref == "origin" || ref == "x_axis" || ref == "y_axis") return true;
  const std::size_t dot = ref.find('.');
  const auto found = entities.find(ref.substr(0, dot));
  if (found == entities.end()) return false;
  if (dot == std::string_view::npos) return true;
  // Everything after the first dot is one name, so "l1.start.x" asks for "start.x" and "l1." for
  // an empty name; neither resolves.
  return point_name_resolves(*found->second, ref.substr(dot + 1));
}

bool retain_resolved_constraint(const EntitiesById& entities, const part::SketchConstraint& constraint,
                                std::vector<std::string>& labels) {
  return retain(entities, constraint, "a relation", labels);
}

bool retain_resolved_dimension(const EntitiesById& entities, const part::SketchDimension& dimension,
                               std::vector<std::string>& labels) {
  return retain(entities, dimension, "a dimension", labels);
}

}  // namespace vantorel::core::sketch::edit
