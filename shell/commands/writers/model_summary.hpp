#pragma once
// The model summary written straight into answers in its declaration order
// (compact, floats in the default spelling, values that are not finite as
// null), by the summary's one writer (core/regen/values/model_info.hpp),
// which also gives the value tree of events and control answers. The body
// records, boxes and appearances in it come from the body record's one
// writer (core/operation/values/body_record.hpp).
#include <span>
#include <string>

#include "base/json/writer.hpp"
#include "core/operation/appearance.hpp"
#include "core/operation/values/body_record.hpp"
#include "core/part/styles/material.hpp"
#include "core/regen/values/model_info.hpp"

namespace vantorel::shell::commands::writers {

// One summary object (see core::regen::write_model_summary).
void serialize_model_summary(const core::regen::ModelInfo& info, base::json::Writer& w);
// The member "bodies" of the object being written (an empty list gives []).
void serialize_bodies(base::json::Writer& object, std::span<const core::operation::BodyReport> bodies);
// {"min":[x,y,z],"max":[x,y,z]}; an empty box has six nulls.
void serialize_bbox(const core::operation::BodyBox& box, base::json::Writer& w);
// color, metalness, roughness, clearcoat, clearcoatRoughness, opacity,
// anisotropy, then finish and name when set.
void serialize_appearance(const core::operation::ResolvedAppearance& appearance, base::json::Writer& w);
// The member "finish" of the object being written.
void serialize_appearance_finish(base::json::Writer& object, core::part::Finish finish);

// The answer of get_model, open_file and recovery_open.
std::string model_summary_text(const core::regen::ModelInfo& info);
// The answer of list_models: the summaries in the order given.
std::string model_summaries_text(std::span<const core::regen::ModelInfo> infos);

}  // namespace vantorel::shell::commands::writers
