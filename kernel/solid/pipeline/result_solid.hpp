#pragma once
// The solid of one answer of the boolean: its faces regrouped into shells by
// shared edges, every shell checked as the boundary of a solid.
#include <string>
#include <vector>

#include "base/result.hpp"
#include "kernel/topology/boolean_shell_error.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::solid {

// Shells in the order of their first face; a face without any edge (a whole
// sphere, say) is a shell of its own. The first shell that cannot bound a
// solid is reported with `operation` ("and" or "or"). No faces: a solid
// without shells.
base::Result<topology::Solid, topology::BooleanShellError> solid_from_result_faces(
    const std::string& operation, std::vector<topology::Face> faces);

}  // namespace vantorel::kernel::solid
