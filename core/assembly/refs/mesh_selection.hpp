#pragma once
// Faces and edges of a display mesh picked by near points and ids: the way
// mate references select geometry on mesh-only bodies (every body of a STEP
// component), and the face ids of a cam face on such a body.
//
// Near rules: a point picks the face owning the triangle nearest to it, or
// the edge owning the polyline segment nearest to it; the first triangle or
// segment met sets the best and a later one replaces it only when strictly
// nearer, so ties keep the earliest. Mesh indices come from data and are
// checked: a triangle or segment naming a point beyond the arrays is passed
// over.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "core/assembly/solver/pose.hpp"
#include "core/part/expr/parameters.hpp"
#include "core/part/features/edge_selector.hpp"
#include "core/part/values/face_selector.hpp"
#include "kernel/api/query_records.hpp"

namespace vantorel::core::assembly::refs {

using kernel::meshing::DisplayMesh;
using IdsOrError = base::Result<std::vector<std::uint32_t>, std::string>;

// The id of the face with the triangle nearest to p; none without triangles.
std::optional<std::uint32_t> nearest_mesh_face(const DisplayMesh& mesh, const solver::Vec3& p);

// The id of the edge with the polyline segment nearest to p; none when no
// edge has two points.
std::optional<std::uint32_t> nearest_mesh_edge(const DisplayMesh& mesh, const solver::Vec3& p);

// Face ids for a face selector on a mesh-only body: one per near point
// ("face.near[<i>]" names a point that fails to evaluate), then the `ids`.
// Refuses `plane` and `normal` ("'<source>' is a STEP component: select
// faces with near or ids") and a selection of nothing ("the face selector
// needs near or ids for a STEP component").
IdsOrError select_mesh_faces(std::string_view source_name, const DisplayMesh& mesh,
                             const part::FaceSelector& selector, const part::ParameterScope& parameters);

// Edge ids likewise; every key but `near` and `ids` is refused ("'<source>'
// is a STEP component: select edges with near or ids"), an empty selection
// gives "the edge selector needs near or ids for a STEP component".
IdsOrError select_mesh_edges(std::string_view source_name, const DisplayMesh& mesh,
                             const part::EdgeSelector& selector, const part::ParameterScope& parameters);

// The faces a cam face selector names on a mesh-only body: near points, then
// `ids`; no other key is consulted. None: "the face selector matched nothing".
IdsOrError cam_mesh_face_ids(const DisplayMesh& mesh, const part::FaceSelector& selector,
                             const part::ParameterScope& parameters);

}  // namespace vantorel::core::assembly::refs
