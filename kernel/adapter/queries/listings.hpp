#pragma once
// The topology of a body as the document core picks from it: one record per
// distinct edge (numbered as shell_unique_edges numbers them, sampled at 32
// steps in its listed direction, smooth where its two faces meet
// tangentially) and one per face (its boundary loops as polygons of 16
// steps per edge and, for a plane, the plane as the face orients it).
// Mesh-only bodies list nothing.
#include <string_view>
#include <vector>

#include "kernel/adapter/bodies/kernel_error.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/api/query_records.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

using api::FaceInfo;

inline constexpr std::string_view kEdgeListingLabel = "edge listing";
inline constexpr std::string_view kFaceListingLabel = "face listing";

// The boundary loops of a face as it orients them: each wire as stored for a
// face with its flag set, else each wire walked backwards with every edge
// inverted.
std::vector<std::vector<topology::Edge>> oriented_loops(const topology::Face& face);

std::vector<api::EdgeInfo> list_edges(const topology::Solid& solid);
std::vector<FaceInfo> list_faces(const topology::Solid& solid);

// The operations, in the adapter's frame (a shell whose smooth-edge table
// cannot be computed lists its edges as not smooth).
KernelResult<std::vector<api::EdgeInfo>> edge_listing_operation(const ShapeHandle& body);
KernelResult<std::vector<FaceInfo>> face_listing_operation(const ShapeHandle& body);

}  // namespace vantorel::kernel::adapter
