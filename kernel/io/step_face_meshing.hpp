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
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/meshing/imported_body_mesh.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::io {

// The sentence refusing one imported face before it is meshed: the STEP
// geometry checks (step_conversion.hpp) of its surface, "surface: <refusal>",
// then of the curves of its edges, "edge <j>: <refusal>"; none for a sound
// face. Meshing unchecked file geometry evaluates malformed knot vectors
// and frames.
std::optional<std::string> step_face_check(const meshing::StepBodyGeometry& geometry,
                                           std::size_t face);

// The imported surfaces' point searches and edge_uv_polyline bound with
// step_uv_searches(), step_face_check, and transform_by for meshing very
// small bodies in a scaled copy.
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
// The same with the geometry made where it is read (meshing::mesh_imported_bodies).
void mesh_imported_step_bodies(std::optional<meshing::ImportedBodyMesh>& result,
                               std::string_view name,
                               std::optional<std::span<const topology::Face>> exact_faces,
                               const std::function<meshing::StepBodyGeometry()>& geometry_of,
                               std::optional<std::any> source, double tolerance,
                               std::string_view reason, std::vector<meshing::ImportIssue>& notices);

}  // namespace vantorel::kernel::io
