#pragma once
// Face, edge and vertex references resolved on the bodies of a loaded
// source, and the triangles of a cam face.
//
// The body: the one a reference names by id; else, for a sub-assembly, the
// body whose box lies nearest the reference's first locating point; else
// the first. Its size s = max(box diagonal, 1) mm scales the tolerance
// within which several selected faces or edges must describe one element:
// max(1e-6·s, 1e-6) on an exact body, max(2e-4·s, 1e-4) on a mesh-only one,
// whose geometry is fitted from its tessellation.
//
// Exact bodies are resolved by the part model's selector rules on the
// body's listing; each face is described by its listed plane, else its
// measured surface, else its mesh. Mesh-only bodies honour only near points
// and ids.
#include <vector>

#include "base/result.hpp"
#include "core/assembly/records/mate_ref.hpp"
#include "core/assembly/refs/resolved_reference.hpp"
#include "core/assembly/regen/loaded_source.hpp"
#include "core/assembly/solver/mate_problem.hpp"
#include "core/part/expr/parameters.hpp"
#include "kernel/api/kernel.hpp"

namespace vantorel::core::assembly::regen {

// A reference whose key is face, edge or vertex, in the source's own frame.
refs::ResolvedOrError resolve_body_reference(const kernel::api::Kernel& kernel,
                                             const LoadedSource& source, const MateRef& reference,
                                             const part::ParameterScope& parameters);

// The triangles of the face a cam mate's `a` selects: "a cam mate's 'a'
// must be a face (face: {near: [[x, y, z]]} or ids)" without a face key.
base::Result<std::vector<solver::Triangle>, std::string> resolve_cam_face(
    const kernel::api::Kernel& kernel, const LoadedSource& source, const MateRef& reference,
    const part::ParameterScope& parameters);

}  // namespace vantorel::core::assembly::regen
