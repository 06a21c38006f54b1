#pragma once
// list_materials' answer: the matching library rows, every finish word and
// the property units. The rows are written as result values (floats keep
// ".0", not finite: null), not in the document's number form, so a library
// value that is not finite never breaks the reply.
#include "base/json/value.hpp"
#include "core/part/material/material_list.hpp"

namespace vantorel::shell::control {

base::json::Value material_list_json(const core::part::MaterialList& list);
base::json::Value material_json(const core::part::Material& material);
base::json::Value appearance_json(const core::part::Appearance& appearance);
std::string_view finish_word(core::part::Finish finish);

}  // namespace vantorel::shell::control
