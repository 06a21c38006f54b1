/*
 * Writes an assembly document as JSON, from the document down through its components and mates to
 * their sources and transforms. False flags, unset optionals and a component's identity transform
 * are left out, while ids, the schema and the component and mate lists are written in any case.
 * The add_ functions put one member into an object the caller owns, so that it has the same form
 * outside a whole document.
 */
#include "core/assembly/values/document_values.hpp"

#include <algorithm>

#include "core/operation/values/material_values.hpp"
#include "core/part/values/writing.hpp"

namespace vantorel::core::assembly {

namespace {

using base::json::Map;
using base::json::Value;

template <std::size_t N>
Value expr_numbers(const std::array<double, N>& xs) {
  Value::Array out;
  // Going through an expression gives numbers the form that other document values have: a position
  // of 1, 2, 3.5 reads [1,2,3.5], without a trailing .0.
  for (const double x : xs) out.push_back(part::Expr(x).to_value());
  return out;
}

// NaN compares unequal to 0, so it counts as set.
template <std::size_t N>
bool all_zero(const std::array<double, N>& xs, std::size_t count = N) {
  // Only the first count entries are looked at, and count must not exceed N. A negative zero
  // equals 0 and passes.
  return std::all_of(xs.begin(), xs.begin() + static_cast<std::ptrdiff_t>(count), [](double x) { return x == 0.0; });
}

// The object gets a single key that names the kind. A part source embeds its whole document, the
// other kinds a text; a new kind without a case here would yield an empty object.
Value source_value(const ComponentSource& source) {
  Map m;
  switch (source.kind()) {
    case ComponentSource::Kind::kPath: m.insert_or_assign("path", source.text()); break;
    case ComponentSource::Kind::kPart: m.insert_or_assign("part", part::to_json_value(source.part_document())); break;
    case ComponentSource::Kind::kStep: m.insert_or_assign("step", source.text()); break;
    case ComponentSource::Kind::kModel: m.insert_or_assign("model", source.text()); break;
  }
  return m;
}

}  // namespace

// An unset rotation or quaternion counts as no turn. The quaternion's fourth entry is not looked
// at: with the first three at zero, (0, 0, 0, 1) and (0, 0, 0, -1) stand for the same lack of
// rotation.
bool is_identity_transform(const Transform& t) {
  return all_zero(t.position) && (!t.rotation || all_zero(*t.rotation)) && (!t.quaternion || all_zero(*t.quaternion, 3));
}

// Only the position is dropped when zero. A rotation or quaternion that is set is written even if
// it turns nothing, so a transform that counts as identity can still give a non-empty object.
Value to_json_value(const Transform& t) {
  Map m;
  if (!all_zero(t.position)) m.insert_or_assign("position", expr_numbers(t.position));
  if (t.rotation) m.insert_or_assign("rotation", expr_numbers(*t.rotation));
  if (t.quaternion) m.insert_or_assign("quaternion", expr_numbers(*t.quaternion));
  return m;
}

void add_transform_member(Map& object, const Transform& transform) {
  object.insert_or_assign("transform", to_json_value(transform));
}

Value to_json_value(const MateRef& ref) { return part::to_json_value(ref); }

// The optional members are written whenever they are set, whatever the mate's type, so a value
// that the type has no use for is kept.
Value to_json_value(const Mate& mate) {
  Map m;
  m.insert_or_assign("id", mate.id);
  if (mate.name) m.insert_or_assign("name", *mate.name);
  m.insert_or_assign("type", mate_type_name(mate.type));
  m.insert_or_assign("a", to_json_value(mate.a));
  if (mate.b) m.insert_or_assign("b", to_json_value(*mate.b));
  if (mate.value) m.insert_or_assign("value", mate.value->to_value());
  if (mate.min) m.insert_or_assign("min", mate.min->to_value());
  if (mate.max) m.insert_or_assign("max", mate.max->to_value());
  if (mate.ratio) m.insert_or_assign("ratio", mate.ratio->to_value());
  if (mate.c) m.insert_or_assign("c", to_json_value(*mate.c));
  if (mate.d) m.insert_or_assign("d", to_json_value(*mate.d));
  if (mate.flip) m.insert_or_assign("flip", true);
  if (mate.suppressed) m.insert_or_assign("suppressed", true);
  return m;
}

Value to_json_value(const Component& c) {
  Map m;
  m.insert_or_assign("id", c.id);
  if (c.name) m.insert_or_assign("name", *c.name);
  m.insert_or_assign("source", source_value(c.source));
  if (!is_identity_transform(c.transform)) add_transform_member(m, c.transform);
  if (c.fixed) m.insert_or_assign("fixed", true);
  if (c.suppressed) m.insert_or_assign("suppressed", true);
  if (c.color) m.insert_or_assign("color", *c.color);
  if (c.material) operation::add_material_member(m, *c.material);
  return m;
}

void add_parameters_member(Map& object, const std::vector<part::Parameter>& parameters) {
  Value::Array list;
  for (const part::Parameter& p : parameters) list.push_back(part::to_json_value(p));
  object.insert_or_assign("parameters", std::move(list));
}

void add_exploded_view_member(Map& object, const ExplodedView& view) {
  object.insert_or_assign("explodedView", Map{{"scale", view.scale.to_value()}});
}

Value to_json_value(const AssemblyDocument& d) {
  Map m;
  m.insert_or_assign("schema", d.schema);
  m.insert_or_assign("name", d.name);
  m.insert_or_assign("units", d.units);
  // An empty parameter list leaves no key, unlike components and mates below, which are then
  // written as empty arrays.
  if (!d.parameters.empty()) add_parameters_member(m, d.parameters);
  Value::Array components;
  for (const Component& c : d.components) components.push_back(to_json_value(c));
  m.insert_or_assign("components", std::move(components));
  Value::Array mates;
  for (const Mate& mate : d.mates) mates.push_back(to_json_value(mate));
  m.insert_or_assign("mates", std::move(mates));
  if (d.exploded_view) add_exploded_view_member(m, *d.exploded_view);
  return m;
}

void add_document_member(Map& object, const AssemblyDocument& document) {
  object.insert_or_assign("document", to_json_value(document));
}

}  // namespace vantorel::core::assembly
