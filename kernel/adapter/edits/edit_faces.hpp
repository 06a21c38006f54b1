#pragma once
// Edit faces: offsets chosen faces of a body along their normals and moves
// others by rigid motions, then lets the neighbouring faces follow so that the
// body closes again (the rebuild, face_edit_rebuild.hpp). The three entries
// behind the direct-edit interface's offset and move slots; their crash label
// is "edit faces", and the rebuild names the operation "move" when any face
// moves, "offset" otherwise.
//
// Face ids are positions in the body's face order (edge_face_incidence.hpp).
// A positive distance moves a face along its outward normal, out of the
// material. A move's transform is a matrix whose linear part must be a proper
// rotation (within 1e-9) and whose bottom row must be (0, 0, 0, 1): a
// projective matrix is refused, never applied. Every refusal has kind 0 and
// changes nothing; the body passed in is never changed.
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "kernel/adapter/bodies/kernel_error.hpp"
#include "kernel/adapter/queries/edge_face_incidence.hpp"
#include "kernel/api/operation_records.hpp"
#include "kernel/api/shape_handle.hpp"

namespace vantorel::kernel::adapter {

// Offsets and moves together.
KernelResult<api::ShapeHandle> edit_faces_operation(const api::ShapeHandle& body,
                                                    std::span<const api::FaceOffset> offsets,
                                                    std::span<const api::FaceMove> moves);

// Offsets only, each face its own distance.
KernelResult<api::ShapeHandle> offset_faces_operation(const api::ShapeHandle& body,
                                                      std::span<const api::FaceOffset> offsets);

// One motion for every listed face, in the given order.
KernelResult<api::ShapeHandle> move_faces_operation(const api::ShapeHandle& body,
                                                    std::span<const std::uint32_t> faces,
                                                    const core::Matrix4& transform);

// Shell index -> the positions within that shell of the given faces, each
// once, in first-seen order; "face id <id> does not exist (body has <n>
// faces)" (kind 0) for the first id beyond the body's faces.
KernelResult<std::map<std::size_t, std::vector<std::size_t>>> group_faces_by_shell(
    const EdgeFaceIncidence& incidence, std::span<const std::uint32_t> ids);

}  // namespace vantorel::kernel::adapter
