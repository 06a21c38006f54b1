/*
 * Builds the handles for faces, solids and mesh-only bodies and turns them back into the shape an
 * operation needs, or into a refusal. Admission first rules out foreign and mesh-only handles,
 * then looks at the kind. A solid is stored whole or as the leading shells of a shared row, and
 * its accessors branch on whether the row is null. Copies of a KernelShape::Solid share one Held,
 * so a row's body made whole through one copy is there for the others.
 */
#include "kernel/adapter/bodies/kernel_shape.hpp"

#include <string>
#include <utility>
#include <vector>

#include "base/panic.hpp"
#include "kernel/adapter/bodies/shell_row.hpp"

namespace vantorel::kernel::adapter {

namespace {

// Carries no advice, unlike the mesh-only refusal.
KernelError wrong_kind(std::string_view message) {
  return {std::string(message), std::nullopt, KernelErrorKind::Unsupported};
}

// The refusal shared by both admissions for a handle that holds neither a
// solid nor a face.
std::optional<KernelError> refusal_before_kind(const ShapeHandle& handle) {
  // An empty answer promises a shape of this adapter that is a face or a solid. Both callers rely
  // on that when they dereference kernel_shape(handle) without a null check.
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

// The row stays null, which marks the solid as held whole; count and id_allocator keep their
// defaults and do not describe it.
KernelShape::Solid::Solid(topology::Solid solid) : held_(std::make_shared<Held>()) {
  held_->solid.emplace(std::move(solid));
}

KernelShape::Solid::Solid(std::shared_ptr<ShellRow> row, std::size_t count, std::uint64_t id_allocator,
                          std::shared_ptr<const topology::SolidAttributes> attributes)
    : held_(std::make_shared<Held>()) {
  // A null row would read as "held whole" while no solid is there, and made_whole dereferences the
  // attributes.
  if (row == nullptr || attributes == nullptr) base::panic("KernelShape::Solid: no row");
  held_->row = std::move(row);
  held_->count = count;
  held_->id_allocator = id_allocator;
  held_->attributes = std::move(attributes);
}

const topology::Solid& KernelShape::Solid::solid() const {
  Held& held = *held_;
  // Concurrent callers wait for a single build, and if that build throws, the next call tries
  // again. The reference points into Held, so it lasts as long as some copy of this object does.
  if (held.row != nullptr) std::call_once(held.made, [&] { held.solid.emplace(made_whole()); });
  return *held.solid;
}

const topology::Solid& KernelShape::Solid::solid_for_now(std::optional<topology::Solid>& scratch) const {
  if (held_->row == nullptr) return *held_->solid;
  // Builds anew on each call, even if solid() has already kept one. The emplace destroys what
  // `scratch` held, so a reference from an earlier call with the same scratch is dead afterwards.
  return scratch.emplace(made_whole());
}

topology::Solid KernelShape::Solid::made_whole() const {
  const Held& held = *held_;
  // Only the body's own leading shells are copied: from a row of five with count 3, the solid gets
  // the first three. The id allocator and attributes are set separately because the shells do not
  // bring them along.
  const std::span<const topology::Shell> shells = held.row->shells(held.count);
  topology::Solid made = topology::Solid::new_unchecked(std::vector<topology::Shell>(shells.begin(), shells.end()));
  made.set_id_allocator(held.id_allocator);
  made.set_attributes(*held.attributes);
  return made;
}

std::span<const topology::Shell> KernelShape::Solid::shells() const {
  if (held_->row != nullptr) return held_->row->shells(held_->count);
  return held_->solid->boundaries();
}

std::uint64_t KernelShape::Solid::id_allocator() const {
  // For a solid held whole, Held's own id_allocator is just the default 1, so the solid has to be
  // asked.
  return held_->row != nullptr ? held_->id_allocator : held_->solid->id_allocator();
}

const topology::SolidAttributes& KernelShape::Solid::attributes() const {
  return held_->row != nullptr ? *held_->attributes : held_->solid->attributes();
}

std::shared_ptr<const topology::SolidAttributes> KernelShape::Solid::shared_attributes() const {
  if (held_->row != nullptr) return held_->attributes;
  // Each call on a whole solid makes a new copy, so the result does not depend on the solid's
  // lifetime.
  return std::make_shared<const topology::SolidAttributes>(held_->solid->attributes());
}

ShapeHandle make_solid_handle(topology::Solid solid) {
  return ShapeHandle::make<KernelShape>(KernelShape{KernelShape::Solid{std::move(solid)}});
}

ShapeHandle make_row_solid_handle(std::shared_ptr<ShellRow> row, std::size_t count, std::uint64_t id_allocator,
                                  std::shared_ptr<const topology::SolidAttributes> attributes) {
  return ShapeHandle::make<KernelShape>(
      KernelShape{KernelShape::Solid{std::move(row), count, id_allocator, std::move(attributes)}});
}

ShapeHandle make_mesh_only_handle(std::shared_ptr<const meshing::MeshOnlyBody> body) {
  // Stopped here because refusal_before_kind reads body->reason without checking for null.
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

// The pointer leads into the shape inside the handle; nothing is copied or made whole.
KernelResult<const KernelShape::Solid*> solid_shape_from(const ShapeHandle& handle) {
  if (std::optional<KernelError> refusal = refusal_before_kind(handle))
    return base::Err(std::move(*refusal));
  const auto* solid = std::get_if<KernelShape::Solid>(&kernel_shape(handle)->kind);
  if (solid == nullptr) return base::Err(wrong_kind(kFaceNotSolidMessage));
  return solid;
}

KernelResult<const topology::Solid*> solid_from_shape(const ShapeHandle& handle) {
  KernelResult<const KernelShape::Solid*> solid = solid_shape_from(handle);
  if (!solid) return base::Err(std::move(solid.error()));
  // Makes a row's body whole and keeps it with the body. Callers that need only shells, ids or
  // attributes avoid that cost with solid_shape_from.
  return &solid.value()->solid();
}

KernelResult<const topology::Face*> face_from_shape(const ShapeHandle& handle) {
  if (std::optional<KernelError> refusal = refusal_before_kind(handle))
    return base::Err(std::move(*refusal));
  // Once the refusals are past, anything that is not a face is a solid, so the message can name
  // it.
  const auto* face = std::get_if<KernelShape::Face>(&kernel_shape(handle)->kind);
  if (face == nullptr) return base::Err(wrong_kind(kSolidNotFaceMessage));
  return &face->face;
}

KernelError mesh_only_error(std::string_view reason) {
  // The reason is copied into the message, so the view need not outlive the call.
  std::string message = "this body is mesh-only (it could not be converted to an exact solid: ";
  message.append(reason).append(")");
  return {std::move(message), std::string(kMeshOnlyHint), KernelErrorKind::MeshOnly};
}

}  // namespace vantorel::kernel::adapter
