/*
 * Builds JSON value trees from mass and measurement reports. Each function fills a local map and
 * moves it into the value it returns, so no state is shared and, as keys print sorted, the order
 * of the inserts does not show in the text. Optional members mostly go through put_if, which
 * leaves the key out when there is nothing to write. The two result functions at the top level
 * assemble their trees from the smaller writers for points, boxes, body rows and entities.
 */
#include "shell/control/results/analysis_results.hpp"

namespace vantorel::shell::control {

namespace json = base::json;
namespace check = core::check;

namespace {

// The test is on the optional, not on what it holds: an absent mass gives no key, while a mass of
// 0.0 or an empty string is still written.
template <class T>
void put_if(json::Map& out, std::string_view key, const std::optional<T>& value) {
  if (!value) return;
  // The branch is chosen at compile time by the exact type, and the discarded ones are not
  // instantiated, so json::Value(*value) has to compile only for types that reach the last branch.
  // A new geometric type needs its own branch here.
  if constexpr (std::is_same_v<T, kernel::core::Point3>) {
    out.insert_or_assign(std::string(key), point_json(*value));
  } else if constexpr (std::is_same_v<T, kernel::core::Vector3>) {
    out.insert_or_assign(std::string(key), vector_json(*value));
  } else if constexpr (std::is_same_v<T, kernel::meshing::BoundingBox>) {
    out.insert_or_assign(std::string(key), bbox_json(*value));
  } else {
    out.insert_or_assign(std::string(key), json::Value(*value));
  }
}

// An empty list becomes [], not an absent key; a caller that wants the key left out has to test
// the list first.
json::Value strings_json(const std::vector<std::string>& list) {
  json::Value::Array out(list.begin(), list.end());
  return json::Value(std::move(out));
}

}  // namespace

json::Value point_json(const kernel::core::Point3& p) {
  return json::Value(json::Value::Array{json::Value(p.x), json::Value(p.y), json::Value(p.z)});
}

json::Value vector_json(const kernel::core::Vector3& v) {
  return json::Value(json::Value::Array{json::Value(v.x), json::Value(v.y), json::Value(v.z)});
}

json::Value bbox_json(const kernel::meshing::BoundingBox& box) {
  json::Map out;
  out.insert_or_assign("max", point_json(box.max));
  out.insert_or_assign("min", point_json(box.min));
  return json::Value(std::move(out));
}

// Rows keep the order of the input. The three optionals are tested one by one, so a row may carry
// a material without a density or mass.
json::Value body_mass_rows_json(const std::vector<check::BodyMass>& rows) {
  json::Value::Array out;
  out.reserve(rows.size());
  for (const check::BodyMass& row : rows) {
    json::Map m;
    m.insert_or_assign("bodyId", json::Value(row.body_id));
    m.insert_or_assign("volume", json::Value(row.volume));
    put_if(m, "material", row.material);
    put_if(m, "density", row.density);
    put_if(m, "mass", row.mass);
    out.emplace_back(std::move(m));
  }
  return json::Value(std::move(out));
}

json::Value mass_properties_result_json(const check::MassPropertiesReport& report) {
  json::Map out;
  out.insert_or_assign("volume", json::Value(report.volume));
  out.insert_or_assign("area", json::Value(report.area));
  out.insert_or_assign("centerOfMass", point_json(report.center_of_mass));
  out.insert_or_assign("bbox", bbox_json(report.bbox));
  put_if(out, "mass", report.mass);
  put_if(out, "density", report.density);
  put_if(out, "material", report.material);
  if (!report.bodies.empty()) out.insert_or_assign("bodies", body_mass_rows_json(report.bodies));
  if (!report.unassigned.empty()) out.insert_or_assign("unassigned", strings_json(report.unassigned));
  // Here "exact" is written only as false, together with its reason; a report not taken from the
  // display mesh has neither key. measure_result_json differs: it writes "exact" either way.
  if (report.from_display_mesh) {
    out.insert_or_assign("exact", json::Value(false));
    out.insert_or_assign("accuracy", json::Value(check::kDisplayMeshApproximation));
  }
  return json::Value(std::move(out));
}

// Kind and geometry are present for every entity; the other keys depend on what was measured. A
// plane face with area 200 and a normal prints those two and no radius, length or axis.
json::Value measured_entity_json(const check::EntityGeometry& e) {
  json::Map out;
  out.insert_or_assign("kind", json::Value(check::entity_kind_word(e.kind)));
  put_if(out, "modelId", e.model_id);
  put_if(out, "bodyId", e.body_id);
  put_if(out, "id", e.id);
  out.insert_or_assign("geometry", json::Value(e.geometry));
  put_if(out, "area", e.area);
  put_if(out, "length", e.length);
  put_if(out, "volume", e.volume);
  put_if(out, "radius", e.radius);
  put_if(out, "diameter", e.diameter);
  put_if(out, "majorRadius", e.major_radius);
  put_if(out, "center", e.center);
  put_if(out, "axis", e.axis);
  put_if(out, "normal", e.normal);
  put_if(out, "direction", e.direction);
  put_if(out, "sweepDegrees", e.sweep_degrees);
  put_if(out, "start", e.start);
  put_if(out, "end", e.end);
  put_if(out, "centroid", e.centroid);
  put_if(out, "point", e.point);
  put_if(out, "bbox", e.bbox);
  return json::Value(std::move(out));
}

json::Value measure_result_json(const check::Measurement& m) {
  json::Map out;
  out.insert_or_assign("exact", json::Value(m.exact));
  out.insert_or_assign("method", json::Value(m.method));
  put_if(out, "tolerance", m.tolerance);
  out.insert_or_assign("a", measured_entity_json(m.a));
  if (m.b) out.insert_or_assign("b", measured_entity_json(*m.b));
  if (m.distance) {
    json::Map d;
    d.insert_or_assign("value", json::Value(m.distance->value));
    d.insert_or_assign("pointA", point_json(m.distance->point_a));
    d.insert_or_assign("pointB", point_json(m.distance->point_b));
    d.insert_or_assign("delta", vector_json(m.distance->delta));
    out.insert_or_assign("distance", json::Value(std::move(d)));
  }
  put_if(out, "centerDistance", m.center_distance);
  if (m.angle) {
    json::Map a;
    a.insert_or_assign("degrees", json::Value(m.angle->degrees));
    a.insert_or_assign("supplement", json::Value(m.angle->supplement));
    a.insert_or_assign("between", json::Value(m.angle->between));
    out.insert_or_assign("angle", json::Value(std::move(a)));
  }
  // Written even when empty, so a reader finds an array here in every measurement.
  out.insert_or_assign("warnings", strings_json(m.warnings));
  return json::Value(std::move(out));
}

}  // namespace vantorel::shell::control
