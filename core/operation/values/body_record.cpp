#include "core/operation/values/body_record.hpp"

#include <cmath>

#include "core/operation/values/material_values.hpp"

namespace vantorel::core::operation {
namespace {

using base::json::Map;
using base::json::Value;

Value point_value(const std::array<double, 3>& p) {
  return Value::Array{quantity_value(p[0]), quantity_value(p[1]), quantity_value(p[2])};
}

std::string_view source_word(MaterialSource source) {
  switch (source) {
    case MaterialSource::kPart: return "part";
    case MaterialSource::kBody: return "body";
    case MaterialSource::kComponent: return "component";
  }
  return "part";
}

}  // namespace

Value quantity_value(double x) { return std::isfinite(x) ? Value(x) : Value(nullptr); }

Value to_json_value(const ResolvedAppearance& a) {
  Map m;
  m.insert_or_assign("color", a.color);
  m.insert_or_assign("metalness", quantity_value(a.metalness));
  m.insert_or_assign("roughness", quantity_value(a.roughness));
  m.insert_or_assign("clearcoat", quantity_value(a.clearcoat));
  m.insert_or_assign("clearcoatRoughness", quantity_value(a.clearcoat_roughness));
  m.insert_or_assign("opacity", quantity_value(a.opacity));
  m.insert_or_assign("anisotropy", quantity_value(a.anisotropy));
  if (a.finish) add_finish_member(m, *a.finish);
  if (a.name) m.insert_or_assign("name", *a.name);
  return m;
}

Value to_json_value(const BodyMaterial& material) {
  Map m;
  if (!material.id.empty()) m.insert_or_assign("id", material.id);
  m.insert_or_assign("name", material.name);
  m.insert_or_assign("density", quantity_value(material.density));
  if (material.custom) m.insert_or_assign("custom", true);
  m.insert_or_assign("source", std::string(source_word(material.source)));
  return m;
}

Value to_json_value(const BodyReport& b) {
  Map m;
  m.insert_or_assign("bodyId", b.body_id);
  m.insert_or_assign("name", b.name);
  m.insert_or_assign("meshPath", b.mesh_path);
  m.insert_or_assign("bbox", Map{{"min", point_value(b.bbox.min)}, {"max", point_value(b.bbox.max)}});
  m.insert_or_assign("faceCount", b.face_count);
  m.insert_or_assign("edgeCount", b.edge_count);
  m.insert_or_assign("triangleCount", b.triangle_count);
  m.insert_or_assign("volume", b.volume ? quantity_value(*b.volume) : Value(nullptr));
  if (b.component_id) m.insert_or_assign("componentId", *b.component_id);
  if (b.transform) {
    Value::Array numbers;
    for (const double x : *b.transform) numbers.push_back(quantity_value(x));
    m.insert_or_assign("transform", std::move(numbers));
  }
  if (b.material) m.insert_or_assign("material", to_json_value(*b.material));
  if (b.mass) m.insert_or_assign("mass", quantity_value(*b.mass));
  if (b.appearance) m.insert_or_assign("appearance", to_json_value(*b.appearance));
  if (!b.face_appearances.empty()) {
    Value::Array groups;
    for (const FaceAppearance& g : b.face_appearances) {
      Value::Array ids;
      for (const std::uint32_t id : g.face_ids) ids.emplace_back(id);
      groups.push_back(Map{{"faceIds", std::move(ids)}, {"appearance", to_json_value(g.appearance)}});
    }
    m.insert_or_assign("faceAppearances", std::move(groups));
  }
  m.insert_or_assign("exact", b.exact);
  if (b.fit) m.insert_or_assign("fit", quantity_value(*b.fit));
  if (b.warning) m.insert_or_assign("warning", *b.warning);
  return m;
}

void add_bodies_member(Map& object, std::span<const BodyReport> bodies) {
  Value::Array list;
  list.reserve(bodies.size());
  for (const BodyReport& b : bodies) list.push_back(to_json_value(b));
  object.insert_or_assign("bodies", std::move(list));
}

}  // namespace vantorel::core::operation
