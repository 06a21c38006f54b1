#pragma once
// The meshing of imported bodies with the imported geometry's own services.
//
// The face meshing (kernel/meshing) sits below this layer, so it takes an
// edge's (u, v) polyline on a face's surface as a function
// (meshing::EdgeUvPolyline) and leaves it empty by itself: every imported
// wire is then projected point by point. Here that function is bound to
// edge_uv_polyline with the imported surfaces' searches (step_uv_searches),
// so that wires whose edges carry parameter curves, or lie on the face's
// surface in a known form, get their (u, v) boundary from them first.
#include <any>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "kernel/meshing/imported_body_mesh.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::io {

// The imported surfaces' point searches and edge_uv_polyline bound with
// step_uv_searches().
meshing::ImportedMeshingServices step_meshing_services();

// meshing::mesh_imported_bodies with step_meshing_services(): the entry the
// import pipeline calls for one body.
void mesh_imported_step_bodies(std::optional<meshing::ImportedBodyMesh>& result,
                               std::string_view name,
                               std::optional<std::span<const topology::Face>> exact_faces,
                               const meshing::StepBodyGeometry& geometry,
                               std::optional<std::any> source, double tolerance,
                               std::string_view reason,
                               std::vector<meshing::ImportIssue>& notices);

}  // namespace vantorel::kernel::io
