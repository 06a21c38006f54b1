#include "shell/commands/writers/model_summary.hpp"

#include "core/operation/values/material_values.hpp"

namespace vantorel::shell::commands::writers {

namespace json = base::json;
namespace operation = core::operation;

namespace {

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
  operation::write_box(w, box);
}

void serialize_appearance_finish(json::Writer& object, core::part::Finish finish) {
  object.key("finish");
  object.string(operation::finish_word(finish));
}

void serialize_appearance(const operation::ResolvedAppearance& a, json::Writer& w) {
  operation::write_appearance(w, a);
}

void serialize_bodies(json::Writer& object, std::span<const operation::BodyReport> bodies) {
  object.key("bodies");
  operation::write_bodies(object, bodies);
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
