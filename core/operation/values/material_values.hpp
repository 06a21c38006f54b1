#pragma once
// JSON values of materials, appearances and body styles, as documents,
// reports and change events carry them. Members are in key order; unset
// members are left out; quantities are floats, null when not finite. These
// are the part document's own record writers, so a part's value and these
// members always agree.
#include <string_view>

#include "base/json/value.hpp"
#include "core/part/styles/material.hpp"

namespace vantorel::core::operation {

std::string_view finish_word(part::Finish finish);

// A library id as a string, an inline material as its object.
base::json::Value to_json_value(const part::MaterialSpec& material);
// An appearance with nothing set is {}.
base::json::Value to_json_value(const part::Appearance& appearance);
base::json::Value to_json_value(const part::BodyStyle& style);

// Members added to an object under construction (replacing one of the
// same key). Callers add material and appearance only when they are set.
void add_material_member(base::json::Map& object, const part::MaterialSpec& material);
void add_appearance_member(base::json::Map& object, const part::Appearance& appearance);
void add_finish_member(base::json::Map& object, part::Finish finish);
// "bodyStyles": one member per body id.
void add_body_styles_member(base::json::Map& object, const part::BodyStyles& styles);

}  // namespace vantorel::core::operation
