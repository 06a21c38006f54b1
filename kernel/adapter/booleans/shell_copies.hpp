#pragma once
// A copy of a shell's faces that shares no handle with the source: fresh
// vertices, edges and surfaces with copied geometry. A vertex, edge or
// surface that several source faces share becomes one shared record of the
// copy, so the copy has the source's topology and changing a curve of the
// copy changes no other body.
#include <span>
#include <vector>

#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

// Faces in order, each with its wires, orientation flag and stable id;
// edges keep their direction of use and their stable ids.
std::vector<topology::Face> copy_shell_faces(std::span<const topology::Face> faces);

}  // namespace vantorel::kernel::adapter
