#pragma once
// The sentence a failed boolean adds when a planar face of the body and one
// of the tool lie in one plane and overlap there, the usual reason why no
// tolerance gives a clean intersection.
#include <optional>
#include <span>
#include <string>

#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

// "face <i> of the body and face <j> of the tool lie in the same plane
// (<relation>; normal (<nx>, <ny>, <nz>), offset <d> mm), which leaves no
// clean intersection" for the first pair of coplanar faces (shell-then-face
// indices, within 1e-6 of the larger model size) whose meshed outlines
// overlap in that plane: a triangle centroid of one face strictly inside a
// triangle of the other. The relation is "flush, facing the same way" or
// "touching face to face"; the body face's normal and offset are rounded to
// four decimals. None when no pair overlaps.
std::optional<std::string> coplanar_face_report(std::span<const topology::Shell> body,
                                                std::span<const topology::Shell> tool);

}  // namespace vantorel::kernel::adapter
