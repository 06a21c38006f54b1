#pragma once
// The adapter's shapes behind the kernel interface's handles, and their
// admission: before an operation works on a body it turns the handle back
// into the exact solid (or face) it needs, refusing every other handle in
// the words the user sees:
//   another kernel's handle  "shape belongs to another kernel"      kind 8
//   a face for a solid       "expected a solid, got a face"         kind 8
//   a solid for a face       "expected a face, got a solid"         kind 8
//   a mesh-only body         "this body is mesh-only (it could not be
//                            converted to an exact solid: <reason>)",
//                            with advice                            kind 4
// Operations that serve mesh-only bodies too ask mesh_only_body first.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

#include "kernel/adapter/bodies/kernel_error.hpp"
#include "kernel/api/shape_handle.hpp"
#include "kernel/meshing/imported_body_mesh.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

using api::ShapeHandle;
using meshing::shells_size_tolerance;

class ShellRow;  // bodies/shell_row.hpp

inline constexpr std::string_view kForeignShapeMessage = "shape belongs to another kernel";
inline constexpr std::string_view kFaceNotSolidMessage = "expected a solid, got a face";
inline constexpr std::string_view kSolidNotFaceMessage = "expected a face, got a solid";
inline constexpr std::string_view kMeshOnlyHint =
    "a mesh-only body can be viewed, measured and exported but not edited";

// Every shape this adapter hands out: the planar face of a sketch profile,
// an exact solid, or a body an import could not make exact, which keeps its
// display mesh, the reason, the import's further mesh data and the mass
// properties measured from its mesh.
struct KernelShape {
  struct Face {
    topology::Face face;
  };
  // An exact solid, held whole or as the first `count` shells of a row that
  // bodies grown by separate pieces share; such a body is made whole the
  // first time someone asks for the solid itself.
  class Solid {
   public:
    explicit Solid(topology::Solid solid);
    Solid(std::shared_ptr<ShellRow> row, std::size_t count, std::uint64_t id_allocator,
          std::shared_ptr<const topology::SolidAttributes> attributes);

    const topology::Solid& solid() const;
    // The solid for a caller that needs it whole only for a while: a row's
    // body is made whole into `scratch` (kept with the body, the copy of
    // every shell would stay with each body a regeneration cache holds),
    // any other is borrowed.
    const topology::Solid& solid_for_now(std::optional<topology::Solid>& scratch) const;
    // The shells, the next stable id and the attributes, read without making
    // a row's body whole.
    std::span<const topology::Shell> shells() const;
    std::uint64_t id_allocator() const;
    const topology::SolidAttributes& attributes() const;
    // The attributes to hand on to a body made of these shells and more:
    // a row's own, shared, or a copy of a whole solid's.
    std::shared_ptr<const topology::SolidAttributes> shared_attributes() const;
    // The row, or null for a solid held whole; the count of its shells.
    const std::shared_ptr<ShellRow>& row() const noexcept { return held_->row; }
    std::size_t count() const noexcept { return held_->count; }

   private:
    struct Held {
      std::shared_ptr<ShellRow> row;
      std::size_t count = 0;
      std::uint64_t id_allocator = 1;
      std::shared_ptr<const topology::SolidAttributes> attributes;
      std::once_flag made;
      std::optional<topology::Solid> solid;
    };
    // A row's body made whole.
    topology::Solid made_whole() const;

    std::shared_ptr<Held> held_;
  };
  struct MeshOnly {
    std::shared_ptr<const meshing::MeshOnlyBody> body;
  };
  std::variant<Face, Solid, MeshOnly> kind;
};

ShapeHandle make_face_handle(topology::Face face);
ShapeHandle make_solid_handle(topology::Solid solid);
// The body of the first `count` shells of `row`, which hold a solid's valid
// shells.
ShapeHandle make_row_solid_handle(std::shared_ptr<ShellRow> row, std::size_t count, std::uint64_t id_allocator,
                                  std::shared_ptr<const topology::SolidAttributes> attributes);
// `body` must not be null.
ShapeHandle make_mesh_only_handle(std::shared_ptr<const meshing::MeshOnlyBody> body);

// The shape when this adapter made the handle, else null.
const KernelShape* kernel_shape(const ShapeHandle& handle);
// The mesh-only body inside this adapter's handle, else null.
const meshing::MeshOnlyBody* mesh_only_body(const ShapeHandle& handle);

// The solid inside, borrowed for as long as the handle lives.
KernelResult<const topology::Solid*> solid_from_shape(const ShapeHandle& handle);
// The same admission, without making a row's body whole.
KernelResult<const KernelShape::Solid*> solid_shape_from(const ShapeHandle& handle);
// The face inside, the same way.
KernelResult<const topology::Face*> face_from_shape(const ShapeHandle& handle);

// "this body is mesh-only (it could not be converted to an exact solid:
// <reason>)" with its advice, kind MeshOnly.
KernelError mesh_only_error(std::string_view reason);

}  // namespace vantorel::kernel::adapter
