#pragma once
// The built-in library of engineering materials, parsed from its embedded
// text on first use and then only read. A caller that stores a material
// copies the record (Material has value semantics: a copy is independent).
#include <vector>

#include "core/part/styles/material.hpp"

namespace vantorel::core::part {

// The entries in library order; the same list on every call, from any thread.
const std::vector<Material>& material_library();

}  // namespace vantorel::core::part
