#include "core/regen/values/model_info.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vantorel::core::regen {

namespace {

using base::json::Map;
using base::json::Value;
using operation::quantity_value;

Value corner_value(const std::array<double, 3>& p) {
  return Value::Array{quantity_value(p[0]), quantity_value(p[1]), quantity_value(p[2])};
}

bool finite_box(const operation::BodyBox& box) {
  for (int i = 0; i < 3; ++i)
    if (!std::isfinite(box.min[i]) || !std::isfinite(box.max[i])) return false;
  return true;
}

}  // namespace

operation::BodyBox empty_box() {
  constexpr double inf = std::numeric_limits<double>::infinity();
  return {{inf, inf, inf}, {-inf, -inf, -inf}};
}

void unite_box(operation::BodyBox& into, const operation::BodyBox& box) {
  if (!finite_box(box)) return;
  for (int i = 0; i < 3; ++i) {
    into.min[i] = std::min(into.min[i], box.min[i]);
    into.max[i] = std::max(into.max[i], box.max[i]);
  }
}

Value to_json_value(const ModelInfo& info) {
  Map m;
  m.insert_or_assign("modelId", info.model_id);
  m.insert_or_assign("name", info.name);
  m.insert_or_assign("sourcePath", info.source_path);
  m.insert_or_assign("units", info.units);
  operation::add_bodies_member(m, info.bodies);
  m.insert_or_assign("bbox", Map{{"min", corner_value(info.bbox.min)}, {"max", corner_value(info.bbox.max)}});
  m.insert_or_assign("warnings", Value::Array(info.warnings.begin(), info.warnings.end()));
  if (!info.notices.empty()) add_notices_member(m, info.notices);
  m.insert_or_assign("loadMs", quantity_value(info.load_ms));
  add_kind_member(m, info.kind);
  if (info.revision) add_revision_member(m, *info.revision);
  if (info.dirty) m.insert_or_assign("dirty", *info.dirty);
  if (info.source_model_id) m.insert_or_assign("sourceModelId", *info.source_model_id);
  if (info.origin_path) m.insert_or_assign("originPath", *info.origin_path);
  if (info.already_open) m.insert_or_assign("alreadyOpen", true);
  if (info.file_changed) m.insert_or_assign("fileChanged", true);
  if (info.replaced_model_id) m.insert_or_assign("replacedModelId", *info.replaced_model_id);
  return m;
}

void add_summary_member(Map& object, const ModelInfo& info) { object.insert_or_assign("summary", to_json_value(info)); }

}  // namespace vantorel::core::regen
