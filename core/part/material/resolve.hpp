#pragma once
// A material specification (a library id or an inline material) into a
// complete material.
#include <string>

#include "base/result.hpp"
#include "core/part/styles/material.hpp"

namespace vantorel::core::part {

struct ResolvedMaterial {
  Material material;    // an owned copy
  bool custom = false;  // given inline rather than by a library id
};

// An inline material is checked and copied; an id is looked up loosely and
// answers the library's own entry; an unknown id names close matches.
base::Result<ResolvedMaterial, std::string> resolve_material(const MaterialSpec& spec);

}  // namespace vantorel::core::part
