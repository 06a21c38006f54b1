#pragma once
// A material specification (a library name or an inline material) turned
// into the complete material that mass properties and displays use.
#include <string>

#include "base/result.hpp"
#include "core/part/styles/material.hpp"

namespace vantorel::core::part {

struct ResolvedMaterial {
  Material material;    // an owned copy
  bool custom = false;  // given inline rather than taken from the library
};

// An inline material once it passes validate_material (its sentence
// otherwise); a library material by its id, name or alias under the
// library's spelling rules, carrying the library's own id; otherwise
// "unknown material '<text>': <hint>; or give a custom material {name,
// density}" with the close library ids as the hint.
base::Result<ResolvedMaterial, std::string> resolve_material(const MaterialSpec& spec);

}  // namespace vantorel::core::part
