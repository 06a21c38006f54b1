/*
 * Turns material, appearance and body style records into JSON by passing them to the part
 * namespace's writers, and sets the results as named members of an object that the caller owns.
 * Finishes are written as words from finish_word.
 */
#include "core/operation/values/material_values.hpp"

#include "core/part/values/writing.hpp"

namespace vantorel::core::operation {

// The switch has no default, so a compiler that checks enum switches can point out a new finish
// without a word. The return after it serves values outside the enumerators.
std::string_view finish_word(part::Finish finish) {
  switch (finish) {
    case part::Finish::kPolished: return "polished";
    case part::Finish::kBrushed: return "brushed";
    case part::Finish::kSatin: return "satin";
    case part::Finish::kMatte: return "matte";
    case part::Finish::kGlossy: return "glossy";
    case part::Finish::kTextured: return "textured";
  }
  return "polished";
}

base::json::Value to_json_value(const part::MaterialSpec& material) { return part::to_json_value(material); }
base::json::Value to_json_value(const part::Appearance& appearance) { return part::to_json_value(appearance); }
base::json::Value to_json_value(const part::BodyStyle& style) { return part::to_json_value(style); }

void add_material_member(base::json::Map& object, const part::MaterialSpec& material) {
  object.insert_or_assign("material", to_json_value(material));
}

void add_appearance_member(base::json::Map& object, const part::Appearance& appearance) {
  object.insert_or_assign("appearance", to_json_value(appearance));
}

void add_finish_member(base::json::Map& object, part::Finish finish) {
  object.insert_or_assign("finish", std::string(finish_word(finish)));
}

// With no styles the member is still written, as an empty object.
void add_body_styles_member(base::json::Map& object, const part::BodyStyles& styles) {
  base::json::Map by_body;
  for (const auto& [body_id, style] : styles) by_body.insert_or_assign(body_id, to_json_value(style));
  object.insert_or_assign("bodyStyles", std::move(by_body));
}

}  // namespace vantorel::core::operation
