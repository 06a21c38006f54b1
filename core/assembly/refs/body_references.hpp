#pragma once
// References that pick a point or triangles of a component body: the vertex
// nearest to a given point (among the edge ends of the body's listing, or
// of its display mesh's edge polylines), and the triangles of the faces a
// cam mate names (from the body's measured faces, else from its display
// mesh). Candidates and triangles keep the order of the data they come
// from; ties keep the earliest.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "core/assembly/refs/resolved_reference.hpp"
#include "core/assembly/solver/mate_problem.hpp"
#include "core/part/expr/parameters.hpp"
#include "core/part/values/points.hpp"
#include "kernel/api/query_records.hpp"

namespace vantorel::core::assembly::refs {

using kernel::meshing::DisplayMesh;

// For each listed edge, its start point, then its end point.
std::vector<solver::Vec3> listed_vertex_candidates(std::span<const kernel::api::EdgeInfo> edges);

// For each edge polyline (first point f, count c): point f and point
// f + c − 1 (f again when c is 0); points beyond the array are skipped.
std::vector<solver::Vec3> mesh_vertex_candidates(const DisplayMesh& mesh);

// The candidate nearest to v as a point labelled "vertex"; none at all:
// "'<source name>' has no vertices".
ResolvedOrError nearest_vertex(std::string_view source_name, const std::vector<solver::Vec3>& candidates,
                               const solver::Vec3& v);

// A `vertex` reference: the point evaluated ("vertex: <e>" on failure),
// then the nearest candidate.
ResolvedOrError resolve_vertex(std::string_view source_name, const part::ExprPoint3& vertex,
                               const part::ParameterScope& parameters, const std::vector<solver::Vec3>& candidates);

// The plane of a listed planar face: its recorded normal, through the
// centroid of the face's sample points (its loop points) projected onto the
// recorded plane; the recorded point when it has no samples. None when the
// face is not planar or lacks a normal or point. The normal is not
// normalised here (the face geometry rules do that).
std::optional<solver::MatePlane> listed_face_plane(const kernel::api::FaceInfo& face);

// Every triangle of every face whose id is listed, in the faces' order:
// from the measured faces when given and they hold any, else from the mesh
// (only whole index triples). None: "the selected face has no triangles".
base::Result<std::vector<solver::Triangle>, std::string> cam_face_triangles(
    const std::vector<kernel::api::FaceMeasurement>* measured, const DisplayMesh& mesh,
    const std::vector<std::uint32_t>& face_ids);

}  // namespace vantorel::core::assembly::refs
