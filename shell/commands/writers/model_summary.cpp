#include "shell/commands/writers/model_summary.hpp"

#include "core/operation/values/material_values.hpp"

namespace vantorel::shell::commands::writers {

namespace json = base::json;
namespace operation = core::operation;

namespace {

void write_point(json::Writer& w, const std::array<double, 3>& p) {
  w.begin_array();
  for (const double x : p) w.f64(x);
  w.end_array();
}

std::string_view source_word(operation::MaterialSource source) {
  switch (source) {
    case operation::MaterialSource::kPart: return "part";
    case operation::MaterialSource::kBody: return "body";
    case operation::MaterialSource::kComponent: return "component";
  }
  return "part";
}

void write_material(json::Writer& w, const operation::BodyMaterial& m) {
  w.begin_object();
  if (!m.id.empty()) {
    w.key("id");
    w.string(m.id);
  }
  w.key("name");
  w.string(m.name);
  w.key("density");
  w.f64(m.density);
  if (m.custom) {
    w.key("custom");
    w.boolean(true);
  }
  w.key("source");
  w.string(source_word(m.source));
  w.end_object();
}

void write_body(json::Writer& w, const operation::BodyReport& b) {
  w.begin_object();
  w.key("bodyId");
  w.string(b.body_id);
  w.key("name");
  w.string(b.name);
  w.key("meshPath");
  w.string(b.mesh_path);
  w.key("bbox");
  serialize_bbox(b.bbox, w);
  w.key("faceCount");
  w.u64(b.face_count);
  w.key("edgeCount");
  w.u64(b.edge_count);
  w.key("triangleCount");
  w.u64(b.triangle_count);
  w.key("volume");
  if (b.volume) {
    w.f64(*b.volume);
  } else {
    w.null();
  }
  if (b.component_id) {
    w.key("componentId");
    w.string(*b.component_id);
  }
  if (b.transform) {
    w.key("transform");
    w.begin_array();
    for (const double x : *b.transform) w.f64(x);
    w.end_array();
  }
  if (b.material) {
    w.key("material");
    write_material(w, *b.material);
  }
  if (b.mass) {
    w.key("mass");
    w.f64(*b.mass);
  }
  if (b.appearance) {
    w.key("appearance");
    serialize_appearance(*b.appearance, w);
  }
  if (!b.face_appearances.empty()) {
    w.key("faceAppearances");
    w.begin_array();
    for (const operation::FaceAppearance& g : b.face_appearances) {
      w.begin_object();
      w.key("faceIds");
      w.begin_array();
      for (const std::uint32_t id : g.face_ids) w.u64(id);
      w.end_array();
      w.key("appearance");
      serialize_appearance(g.appearance, w);
      w.end_object();
    }
    w.end_array();
  }
  w.key("exact");
  w.boolean(b.exact);
  if (b.fit) {
    w.key("fit");
    w.f64(*b.fit);
  }
  if (b.warning) {
    w.key("warning");
    w.string(*b.warning);
  }
  w.end_object();
}

void write_notice(json::Writer& w, const kernel::api::ImportReportEntry& n) {
  w.begin_object();
  w.key("severity");
  w.string(n.warning ? "warning" : "info");
  w.key("kind");
  w.string(n.code);
  w.key("count");
  w.u64(n.count);
  if (!n.subjects.empty()) {
    w.key("bodies");
    w.begin_array();
    for (const std::string& s : n.subjects) w.string(s);
    w.end_array();
  }
  w.key("message");
  w.string(n.text);
  w.end_object();
}

}  // namespace

void serialize_bbox(const operation::BodyBox& box, json::Writer& w) {
  w.begin_object();
  w.key("min");
  write_point(w, box.min);
  w.key("max");
  write_point(w, box.max);
  w.end_object();
}

void serialize_appearance_finish(json::Writer& object, core::part::Finish finish) {
  object.key("finish");
  object.string(operation::finish_word(finish));
}

void serialize_appearance(const operation::ResolvedAppearance& a, json::Writer& w) {
  w.begin_object();
  w.key("color");
  w.string(a.color);
  w.key("metalness");
  w.f64(a.metalness);
  w.key("roughness");
  w.f64(a.roughness);
  w.key("clearcoat");
  w.f64(a.clearcoat);
  w.key("clearcoatRoughness");
  w.f64(a.clearcoat_roughness);
  w.key("opacity");
  w.f64(a.opacity);
  w.key("anisotropy");
  w.f64(a.anisotropy);
  if (a.finish) serialize_appearance_finish(w, *a.finish);
  if (a.name) {
    w.key("name");
    w.string(*a.name);
  }
  w.end_object();
}

void serialize_bodies(json::Writer& object, std::span<const operation::BodyReport> bodies) {
  object.key("bodies");
  object.begin_array();
  for (const operation::BodyReport& b : bodies) write_body(object, b);
  object.end_array();
}

void serialize_model_summary(const core::regen::ModelInfo& info, json::Writer& w) {
  w.begin_object();
  w.key("modelId");
  w.string(info.model_id);
  w.key("name");
  w.string(info.name);
  w.key("sourcePath");
  w.string(info.source_path);
  w.key("units");
  w.string(info.units);
  serialize_bodies(w, info.bodies);
  w.key("bbox");
  serialize_bbox(info.bbox, w);
  w.key("warnings");
  w.begin_array();
  for (const std::string& warning : info.warnings) w.string(warning);
  w.end_array();
  if (!info.notices.empty()) {
    w.key("notices");
    w.begin_array();
    for (const auto& notice : info.notices) write_notice(w, notice);
    w.end_array();
  }
  w.key("loadMs");
  w.f64(info.load_ms);
  w.key("kind");
  w.string(core::regen::model_kind_word(info.kind));
  if (info.revision) {
    w.key("revision");
    w.u64(*info.revision);
  }
  if (info.dirty) {
    w.key("dirty");
    w.boolean(*info.dirty);
  }
  if (info.source_model_id) {
    w.key("sourceModelId");
    w.string(*info.source_model_id);
  }
  if (info.origin_path) {
    w.key("originPath");
    w.string(*info.origin_path);
  }
  if (info.already_open) {
    w.key("alreadyOpen");
    w.boolean(true);
  }
  if (info.file_changed) {
    w.key("fileChanged");
    w.boolean(true);
  }
  if (info.replaced_model_id) {
    w.key("replacedModelId");
    w.string(*info.replaced_model_id);
  }
  w.end_object();
}

std::string model_summary_text(const core::regen::ModelInfo& info) {
  json::Writer w;
  serialize_model_summary(info, w);
  return std::move(w).text();
}

std::string model_summaries_text(std::span<const core::regen::ModelInfo> infos) {
  json::Writer w;
  w.begin_array();
  for (const auto& info : infos) serialize_model_summary(info, w);
  w.end_array();
  return std::move(w).text();
}

}  // namespace vantorel::shell::commands::writers
