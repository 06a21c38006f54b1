#pragma once
// The material library's JSON text, compiled into the program from
// protocol/materials.json.
#include <string_view>

namespace vantorel::core::part {

std::string_view material_library_text();

}  // namespace vantorel::core::part
