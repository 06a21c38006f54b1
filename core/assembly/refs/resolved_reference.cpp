/*
 * Resolves a mate reference to one geometric primitive and words it for reports. Datum axes, datum
 * planes and points are built here in the component's own frame, and the other keys go to the
 * caller's callback. Since the number of keys is checked before any is read, the order of the
 * later tests has no effect.
 */
#include "core/assembly/refs/resolved_reference.hpp"

namespace vantorel::core::assembly::refs {
namespace {

using base::Err;
using solver::MateAxis;
using solver::MatePlane;
using solver::MatePoint;
using solver::Vec3;

ResolvedOrError resolve_point(const RefPoint& point, const part::ParameterScope& parameters) {
  if (const auto* text = std::get_if<std::string>(&point)) {
    // The match is exact, so "Origin" with a capital is refused.
    if (*text == "origin") return ResolvedRef{{MatePoint{std::nullopt, {}}}, "point"};
    return Err("point must be [x, y, z] or \"origin\" (got \"" + *text + "\")");
  }
  const part::ExprPoint3& xyz = std::get<part::ExprPoint3>(point);
  double v[3] = {0.0, 0.0, 0.0};
  for (std::size_t i = 0; i < 3; ++i) {
    auto value = part::evaluate_expr(parameters, xyz[i]);
    if (!value) return Err("point: " + value.error());
    v[i] = value.value();
  }
  return ResolvedRef{{MatePoint{std::nullopt, {v[0], v[1], v[2]}}}, "point"};
}

}  // namespace

ResolvedRef datum_axis(part::AxisName axis) {
  static constexpr Vec3 kDirections[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  // The enum's number is the table index, so both must keep the order X, Y, Z.
  return {{MateAxis{std::nullopt, {}, kDirections[static_cast<int>(axis)]}}, "datum"};
}

ResolvedRef datum_plane(part::BasePlane plane) {
  // XZ's normal is X × Z = −Y.
  static constexpr Vec3 kNormals[] = {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}};
  // Indexed the same way, in the order XY, XZ, YZ.
  return {{MatePlane{{}, kNormals[static_cast<int>(plane)]}}, "datum"};
}

ResolvedOrError parse_mate_point(const MateRef& reference, const part::ParameterScope& parameters,
                                 const BodyReferenceResolver& on_body) {
  const int keys = geometry_keys(reference);
  if (keys == 0) return Err(std::string("the reference needs one of face, edge, vertex, point, axis, plane"));
  if (keys > 1) return Err(std::string("give only one of face, edge, vertex, point, axis, plane in a reference"));
  if (reference.axis) return datum_axis(*reference.axis);
  if (reference.plane) return datum_plane(*reference.plane);
  if (reference.point) return resolve_point(*reference.point, parameters);
  // What remains is a face, edge or vertex key, so on_body must hold a callable by now.
  return on_body(reference);
}

std::string describe_reference(const MateGeometry& geometry, std::string_view label) {
  // Tested first, as the kind alone would turn a datum plane into just "plane".
  if (label == "datum") return std::string("datum ") + solver::kind_name(geometry);
  if (std::holds_alternative<MatePlane>(geometry.kind)) return "plane";
  if (std::holds_alternative<MateAxis>(geometry.kind)) {
    // A label that does not fit the kind gives way to the kind's own word.
    return label == "line" || label == "cylinder" ? std::string(label) : "axis";
  }
  if (std::holds_alternative<MatePoint>(geometry.kind)) {
    return label == "sphere" || label == "vertex" ? std::string(label) : "point";
  }
  // Other kinds, such as circles, keep their label, so "arc" and "circle" stay apart.
  return std::string(label);
}

void describe_references(const std::vector<ResolvedRef>& references, std::vector<std::string>& out) {
  for (const ResolvedRef& r : references) out.push_back(describe_reference(r.geometry, r.label));
}

}  // namespace vantorel::core::assembly::refs
