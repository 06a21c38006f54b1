#pragma once
// The prepared shell the analytic blend construction works on: its faces,
// the plane of every planar face as the face presents it, which faces use
// each edge, which edges end at each vertex, and the shell's size scale.
#include <span>

#include "base/result.hpp"
#include "kernel/adapter/blends/blend_records.hpp"
#include "kernel/adapter/blends/build_blends.hpp"

namespace vantorel::kernel::adapter {

// The face's plane, oriented like the face; not a plane for other surfaces
// and for a plane whose spans are parallel (no normal).
blend::FacePlane face_plane_of(const topology::Face& face);

// The context of one shell: face copies sharing geometry with the shell;
// edge → faces using it (ascending, each once); vertex → the distinct edges
// ending there (own direction, in the order first met); model_size the
// diagonal of the box of the edge end points, at least 0.001.
blend::BlendContext make_blend_context(std::span<const topology::Face> shell, double size,
                                       bool chamfer, bool curvature_continuous);

// The analytic blend construction on one shell: its context, then
// build_blends on the selected edges; the result unchanged.
base::Result<blend::BlendResult, blend::BlendError> blend_shell(std::span<const topology::Face> shell,
                                                                std::span<const topology::Edge> edges,
                                                                double size, bool chamfer,
                                                                bool curvature_continuous);

}  // namespace vantorel::kernel::adapter
