/*
 * Fixes the key names and argument order of the summary writers, while the core writers produce
 * the bytes. The two text functions at the end own a fresh writer; the others append to the
 * caller's writer, so the caller decides the surrounding object or array.
 */
#include "shell/commands/writers/model_summary.hpp"

#include "core/operation/values/material_values.hpp"

namespace vantorel::shell::commands::writers {

namespace json = base::json;
namespace operation = core::operation;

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
  // The key goes out first and write_bodies then supplies the whole array, so the caller must have
  // an object open.
  object.key("bodies");
  operation::write_bodies(object, bodies);
}

void serialize_model_summary(const core::regen::ModelInfo& info, json::Writer& w) {
  core::regen::write_model_summary(w, info);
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
