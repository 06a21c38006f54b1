#include "kernel/adapter/bodies/kernel_shape.hpp"

#include <string>
#include <utility>

#include "base/panic.hpp"

namespace vantorel::kernel::adapter {

namespace {

KernelError wrong_kind(std::string_view message) {
  return {std::string(message), std::nullopt, KernelErrorKind::Unsupported};
}

// The refusal shared by both admissions for a handle that holds neither a
// solid nor a face.
std::optional<KernelError> refusal_before_kind(const ShapeHandle& handle) {
  const KernelShape* shape = kernel_shape(handle);
  if (shape == nullptr) return wrong_kind(kForeignShapeMessage);
  if (const auto* mesh = std::get_if<KernelShape::MeshOnly>(&shape->kind))
    return mesh_only_error(mesh->body->reason);
  return std::nullopt;
}

}  // namespace

ShapeHandle make_face_handle(topology::Face face) {
  return ShapeHandle::make<KernelShape>(KernelShape{KernelShape::Face{std::move(face)}});
}

ShapeHandle make_solid_handle(topology::Solid solid) {
  return ShapeHandle::make<KernelShape>(KernelShape{KernelShape::Solid{std::move(solid)}});
}

ShapeHandle make_mesh_only_handle(std::shared_ptr<const meshing::MeshOnlyBody> body) {
  if (body == nullptr) base::panic("make_mesh_only_handle: no body");
  return ShapeHandle::make<KernelShape>(KernelShape{KernelShape::MeshOnly{std::move(body)}});
}

const KernelShape* kernel_shape(const ShapeHandle& handle) {
  return handle.get_if<KernelShape>();
}

const meshing::MeshOnlyBody* mesh_only_body(const ShapeHandle& handle) {
  const KernelShape* shape = kernel_shape(handle);
  if (shape == nullptr) return nullptr;
  const auto* mesh = std::get_if<KernelShape::MeshOnly>(&shape->kind);
  return mesh == nullptr ? nullptr : mesh->body.get();
}

KernelResult<const topology::Solid*> solid_from_shape(const ShapeHandle& handle) {
  if (std::optional<KernelError> refusal = refusal_before_kind(handle))
    return base::Err(std::move(*refusal));
  const auto* solid = std::get_if<KernelShape::Solid>(&kernel_shape(handle)->kind);
  if (solid == nullptr) return base::Err(wrong_kind(kFaceNotSolidMessage));
  return &solid->solid;
}

KernelResult<const topology::Face*> face_from_shape(const ShapeHandle& handle) {
  if (std::optional<KernelError> refusal = refusal_before_kind(handle))
    return base::Err(std::move(*refusal));
  const auto* face = std::get_if<KernelShape::Face>(&kernel_shape(handle)->kind);
  if (face == nullptr) return base::Err(wrong_kind(kSolidNotFaceMessage));
  return &face->face;
}

KernelError mesh_only_error(std::string_view reason) {
  std::string message = "this body is mesh-only (it could not be converted to an exact solid: ";
  message.append(reason).append(")");
  return {std::move(message), std::string(kMeshOnlyHint), KernelErrorKind::MeshOnly};
}

}  // namespace vantorel::kernel::adapter
