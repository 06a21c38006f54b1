/*
 * Writes a model's summary and combines the boxes of its bodies. One template emits the members to
 * either a streaming writer or a tree builder, so both forms carry the same members. The combined
 * box starts inverted and infinite and grows by union, so the first finite box needs no special
 * case.
 */
#include "core/regen/values/model_info.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/operation/values/tree_out.hpp"

namespace vantorel::core::regen {

namespace {

using base::json::Map;
using base::json::Value;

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
  // The whole box is skipped, so one NaN or infinite coordinate cannot reach the union; an empty
  // box is skipped the same way.
  if (!finite_box(box)) return;
  for (int i = 0; i < 3; ++i) {
    // From the empty box, min(+inf, 0) gives 0 and max(-inf, 20) gives 20: the first box is taken
    // as it is.
    into.min[i] = std::min(into.min[i], box.min[i]);
    into.max[i] = std::max(into.max[i], box.max[i]);
  }
}

namespace {

// The summary's one writer: declaration order on a json::Writer, key order
// in a tree.
template <class Out>
void summary_to(Out& w, const ModelInfo& info) {
  w.begin_object();
  w.key("modelId");
  w.string(info.model_id);
  w.key("name");
  w.string(info.name);
  w.key("sourcePath");
  w.string(info.source_path);
  w.key("units");
  w.string(info.units);
  w.key("bodies");
  operation::write_bodies(w, info.bodies);
  w.key("bbox");
  operation::write_box(w, info.bbox);
  w.key("warnings");
  operation::begin_array(w, info.warnings.size());
  for (const std::string& warning : info.warnings) w.string(warning);
  w.end_array();
  if (!info.notices.empty()) {
    w.key("notices");
    write_notices(w, info.notices);
  }
  w.key("loadMs");
  w.f64(info.load_ms);
  w.key("kind");
  w.string(model_kind_word(info.kind));
  if (info.revision) {
    w.key("revision");
    w.u64(*info.revision);
  }
  // Tests for presence, not truth: a clean model writes false, whereas alreadyOpen and fileChanged
  // below are left out when false.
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

}  // namespace

void write_model_summary(base::json::Writer& w, const ModelInfo& info) { summary_to(w, info); }

Value to_json_value(const ModelInfo& info) {
  return operation::tree_of([&](operation::TreeOut& out) { summary_to(out, info); });
}

// Replaces a "summary" the object already has.
void add_summary_member(Map& object, const ModelInfo& info) { object.insert_or_assign("summary", to_json_value(info)); }

}  // namespace vantorel::core::regen
