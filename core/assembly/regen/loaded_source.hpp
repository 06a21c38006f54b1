#pragma once
// A component source as regeneration receives it from the loader: the
// model's name, its bodies (each with its mesh and the once-only kernel
// cells mate references use), the problems found while loading it, and, for
// a sub-assembly, the nested components its bodies came from.
//
// A LoadedSource is shared by reference count between the component cache,
// every component that uses it and the sub-assemblies that contain it; it
// is immutable once built, except for `stale`, which the background check
// raises once (false → true) when the source is no longer to be answered
// from the cache, and the placed geometry of a sub-assembly's shared bodies,
// which each body makes once, on first use, from the one loaded body of its
// nested source.
//
// How sources are found and loaded is not known here: regeneration takes
// the loader as a callable, so this library never depends on files.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "core/assembly/mates/component_body.hpp"
#include "core/assembly/records/component.hpp"
#include "core/assembly/solver/pose.hpp"
#include "core/assembly/values/assembly_report.hpp"
#include "core/operation/display_body.hpp"
#include "core/regen/result/regen_result.hpp"
#include "kernel/meshing/display_mesh.hpp"

namespace vantorel::core::assembly::regen {

struct LoadedSource;
struct SourceBody;
using SourceHandle = std::shared_ptr<const LoadedSource>;

// A body that a sub-assembly shares with the nested source it came from:
// that source's body (always one held in full: sharing a shared body shares
// its origin, with the placements composed) and its placement in the
// sub-assembly's frame. Its placed mesh, mesh buffer and solid are made the
// first time a consumer asks for them and then kept, so that N instances of
// one part cost one loaded body until something needs their world geometry.
class PlacedBody final : public SolidOnDemand {
 public:
  PlacedBody(SourceHandle origin, std::size_t index, const solver::Pose& placement,
             std::shared_ptr<const kernel::api::Kernel> kernel);

  const SourceHandle& origin() const { return origin_; }
  const SourceBody& origin_body() const;
  const solver::Pose& placement() const { return placement_; }

  const std::shared_ptr<const kernel::meshing::DisplayMesh>& mesh() const;
  // The placed mesh's buffer (none when it does not encode).
  const operation::MeshBytes& kdm() const;
  // Whether there is a solid to place: the origin has one and the kernel
  // has modeling operations.
  bool has_solid() const;
  // The placed solid, or why it could not be placed.
  const base::Result<kernel::api::ShapeHandle, std::string>& solid() const;
  base::Result<kernel::api::ShapeHandle, std::string> make_solid() const override { return solid(); }

 private:
  SourceHandle origin_;
  std::size_t index_;
  solver::Pose placement_;
  std::shared_ptr<const kernel::api::Kernel> kernel_;
  mutable std::once_flag mesh_once_;
  mutable std::shared_ptr<const kernel::meshing::DisplayMesh> mesh_;
  mutable std::once_flag kdm_once_;
  mutable operation::MeshBytes kdm_;
  mutable std::once_flag solid_once_;
  mutable base::Result<kernel::api::ShapeHandle, std::string> solid_ = base::Err(std::string());
};

// A body's display mesh or mesh buffer: the one it holds, or, for a shared
// body, its placed one, made on first use. Reads like the shared pointer it
// stands for.
template <class T>
class BodyPart {
 public:
  using Pointer = std::shared_ptr<const T>;
  BodyPart() = default;
  BodyPart(Pointer held) : held_(std::move(held)) {}             // NOLINT: stands for the pointer
  BodyPart(std::shared_ptr<T> held) : held_(std::move(held)) {}  // NOLINT
  BodyPart(std::nullptr_t) {}                                    // NOLINT

  const Pointer& shared() const;
  operator const Pointer&() const { return shared(); }  // NOLINT
  const T* get() const { return shared().get(); }
  const T& operator*() const { return *shared(); }
  const T* operator->() const { return shared().get(); }
  explicit operator bool() const;
  // The same object (a shared body's placed one made to compare it).
  friend bool operator==(const BodyPart& a, const BodyPart& b) { return a.shared() == b.shared(); }

 private:
  friend struct SourceBody;
  Pointer held_;
  std::shared_ptr<const PlacedBody> placed_;
};

template <>
const BodyPart<kernel::meshing::DisplayMesh>::Pointer& BodyPart<kernel::meshing::DisplayMesh>::shared() const;
template <>
const BodyPart<std::vector<std::uint8_t>>::Pointer& BodyPart<std::vector<std::uint8_t>>::shared() const;
template <>
BodyPart<kernel::meshing::DisplayMesh>::operator bool() const;
template <>
BodyPart<std::vector<std::uint8_t>>::operator bool() const;

// A body's exact solid: the one it holds, or, for a shared body, its placed
// one, made on first use. Reads like the optional it stands for; reading a
// shared solid the kernel cannot place throws std::runtime_error with the
// kernel's sentence (the callers' kernel guards report it).
class BodySolid {
 public:
  BodySolid() = default;
  BodySolid(kernel::api::ShapeHandle held) : held_(std::move(held)) {}                 // NOLINT
  BodySolid(std::optional<kernel::api::ShapeHandle> held) : held_(std::move(held)) {}  // NOLINT
  BodySolid(std::nullopt_t) {}                                                         // NOLINT

  bool has_value() const { return placed_ ? placed_->has_solid() : held_.has_value(); }
  explicit operator bool() const { return has_value(); }
  const kernel::api::ShapeHandle& operator*() const;
  const kernel::api::ShapeHandle* operator->() const { return &**this; }
  void reset() {
    held_.reset();
    placed_.reset();
  }
  // The held solid only; none for a shared body.
  const std::optional<kernel::api::ShapeHandle>& held() const { return held_; }

 private:
  friend struct SourceBody;
  std::optional<kernel::api::ShapeHandle> held_;
  std::shared_ptr<const PlacedBody> placed_;
};

// One body of a loaded source: what the reports show of it and what mate
// references are resolved on. Its geometry is in the source's own frame.
struct SourceBody {
  std::string id;
  std::string name;
  // The exact solid, shared; none for a mesh-only body (every body of a
  // STEP component).
  BodySolid solid;
  BodyPart<std::vector<std::uint8_t>> kdm;  // the display mesh as a KDM buffer, shared
  // The display mesh itself (empty when the buffer did not decode).
  BodyPart<kernel::meshing::DisplayMesh> mesh;
  kernel::meshing::BoundingBox bounds;  // own frame
  std::uint64_t face_count = 0;
  std::uint64_t edge_count = 0;
  std::uint64_t triangle_count = 0;
  std::optional<double> volume;
  std::optional<std::string> warning;
  std::optional<core::regen::BodyAppearance> appearance;
  // For a body shared with a nested source, where its geometry comes from;
  // none for a body held in full.
  std::shared_ptr<const PlacedBody> placed;

  // Makes this body the shared form of `placed`: its mesh, buffer and solid
  // stand for the placed ones.
  void share(std::shared_ptr<const PlacedBody> shared);
};

// The body holding the geometry `body` shows: its origin for a shared body,
// else the body itself. Counts and sizes read there place nothing.
inline const SourceBody& geometry_origin(const SourceBody& body) {
  return body.placed ? body.placed->origin_body() : body;
}

// The shared form of body `index` of `source` under `placement` (placed in
// the frame that holds `source`), with id `id`: its box computed from the
// origin's mesh without placing it. A body whose placed vertices leave the
// float range is placed at once, so that a mesh that will not encode is
// refused here as before ("<encoder's sentence>").
base::Result<SourceBody, std::string> share_placed_body(
    const SourceHandle& source, std::size_t index, const solver::Pose& placement,
    const std::shared_ptr<const kernel::api::Kernel>& kernel, std::string id);

// Calls visit(x, y, z) for each vertex of the body's mesh in its source's
// frame, as the placed mesh holds them (floats), without placing the mesh.
template <class Visit>
void for_each_mesh_position(const SourceBody& body, Visit&& visit) {
  const SourceBody& origin = geometry_origin(body);
  if (!origin.mesh) return;
  const std::vector<float>& p = origin.mesh->positions;
  if (!body.placed) {
    for (std::size_t i = 0; i + 2 < p.size(); i += 3) visit(p[i], p[i + 1], p[i + 2]);
    return;
  }
  const solver::Pose& pose = body.placed->placement();
  for (std::size_t i = 0; i + 2 < p.size(); i += 3) {
    const solver::Vec3 w = pose.apply({p[i], p[i + 1], p[i + 2]});
    visit(static_cast<float>(w.x), static_cast<float>(w.y), static_cast<float>(w.z));
  }
}

// The display mesh under a placement: positions and edge points moved,
// normals turned.
kernel::meshing::DisplayMesh placed_display_mesh(const kernel::meshing::DisplayMesh& mesh,
                                                 const solver::Pose& placement);

// One component of a sub-assembly that contributed bodies.
struct NestedComponent {
  std::string id;
  std::string name;  // the display name regeneration gave it
  std::shared_ptr<const LoadedSource> source;
  solver::Pose placement;  // inside the sub-assembly
};

struct LoadedSource {
  std::string id;     // "d<n>", unique per load in this run
  std::string key;    // the cache key
  std::string label;  // a short description of the source
  std::string name;
  // model.bodies[i] and bodies[i] describe the same body; model.label is the
  // name, which reference messages quote.
  LoadedComponent model;
  std::vector<SourceBody> bodies;
  std::vector<std::string> messages;
  std::vector<NestedComponent> members;  // sub-assemblies only
  std::optional<std::filesystem::path> source_path;
  double load_ms = 0.0;
  ComponentSourceKind kind = ComponentSourceKind::kPart;
  mutable std::atomic<bool> stale{false};

  // The display record of a body of `model`.
  const SourceBody& body_of(const ComponentBody& body) const;
  const kernel::meshing::DisplayMesh& mesh_of(const ComponentBody& body) const {
    return *body_of(body).mesh;
  }
};

using LoadOutcome = base::Result<SourceHandle, std::string>;
// Loads one component source; called from several threads at once for
// different sources.
using ComponentLoader = std::function<LoadOutcome(const ComponentSource&)>;

// Everything a LoadedSource holds but its identity, kind and members.
struct LoadedSourceParts {
  std::string id;
  std::string key;
  std::string label;
  std::string name;
  std::vector<SourceBody> bodies;
  std::vector<std::string> messages;
  std::optional<std::filesystem::path> source_path;
  double load_ms = 0.0;
  ComponentSourceKind kind = ComponentSourceKind::kPart;
  std::vector<NestedComponent> members;
};

// The source with its mate model built from the bodies (exact bodies keep
// their shared solid; a sub-assembly picks the body nearest a reference).
// No body at all: "'<name>' has no bodies", with " (<messages joined by
// "; ">)" when there are messages.
LoadOutcome build_loaded_source(LoadedSourceParts parts);

// Whether the source, or a member of it at any depth, is stale.
bool is_stale_tree(const LoadedSource& source);

}  // namespace vantorel::core::assembly::regen
