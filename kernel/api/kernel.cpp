/*
 * Supplies the default offset and move edits by passing both to edit_faces, whose result or error
 * is returned as it is; an implementation that overrides only edit_faces therefore changes all
 * three.
 */
#include "kernel/api/kernel.hpp"

#include <vector>

namespace vantorel::kernel::api {

KernelResult<ShapeHandle> DirectEditOperations::offset_faces(
    const ShapeHandle& body, std::span<const FaceOffset> offsets) const {
  return edit_faces(body, offsets, {});
}

KernelResult<ShapeHandle> DirectEditOperations::move_faces(const ShapeHandle& body, FaceIds faces,
                                                           const Matrix4& transform) const {
  std::vector<FaceMove> moves;
  moves.reserve(faces.size());
  for (std::uint32_t face : faces) moves.push_back({face, transform});
  return edit_faces(body, {}, moves);
}

}  // namespace vantorel::kernel::api
