#pragma once
// The JSON value of an assembly document as change events and undo/redo
// carry it under "document", and of its components, placements, mates and
// mate references, which the assembly edits also use as the base they merge
// an update onto. Members come out in key order; flags only when true; a
// component at the identity placement has no "transform"; coordinates and
// expressions by the expression rule (whole numbers below 9e15 as integers).
#include "base/json/value.hpp"
#include "core/assembly/records/assembly_document.hpp"

namespace vantorel::core::assembly {

base::json::Value to_json_value(const MateRef& ref);
base::json::Value to_json_value(const Mate& mate);
base::json::Value to_json_value(const Component& component);
base::json::Value to_json_value(const Transform& transform);
base::json::Value to_json_value(const AssemblyDocument& document);

// Whether the document leaves the transform out: position exactly 0, no
// rotation or a zero one, no quaternion or one whose x, y and z are 0 (NaN
// counts as not zero).
bool is_identity_transform(const Transform& transform);

// Members added to an object under construction.
void add_transform_member(base::json::Map& object, const Transform& transform);  // always, even at identity
void add_parameters_member(base::json::Map& object, const std::vector<part::Parameter>& parameters);
void add_exploded_view_member(base::json::Map& object, const ExplodedView& view);
void add_document_member(base::json::Map& object, const AssemblyDocument& document);

}  // namespace vantorel::core::assembly
