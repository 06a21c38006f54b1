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
#include <memory>
#include <string_view>
#include <variant>

#include "kernel/adapter/bodies/kernel_error.hpp"
#include "kernel/api/shape_handle.hpp"
#include "kernel/meshing/imported_body_mesh.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

using api::ShapeHandle;
using meshing::shells_size_tolerance;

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
  struct Solid {
    topology::Solid solid;
  };
  struct MeshOnly {
    std::shared_ptr<const meshing::MeshOnlyBody> body;
  };
  std::variant<Face, Solid, MeshOnly> kind;
};

ShapeHandle make_face_handle(topology::Face face);
ShapeHandle make_solid_handle(topology::Solid solid);
// `body` must not be null.
ShapeHandle make_mesh_only_handle(std::shared_ptr<const meshing::MeshOnlyBody> body);

// The shape when this adapter made the handle, else null.
const KernelShape* kernel_shape(const ShapeHandle& handle);
// The mesh-only body inside this adapter's handle, else null.
const meshing::MeshOnlyBody* mesh_only_body(const ShapeHandle& handle);

// The solid inside, borrowed for as long as the handle lives.
KernelResult<const topology::Solid*> solid_from_shape(const ShapeHandle& handle);
// The face inside, the same way.
KernelResult<const topology::Face*> face_from_shape(const ShapeHandle& handle);

// "this body is mesh-only (it could not be converted to an exact solid:
// <reason>)" with its advice, kind MeshOnly.
KernelError mesh_only_error(std::string_view reason);

}  // namespace vantorel::kernel::adapter
