/*
 * Builds loaded sources and gives sub-assembly bodies geometry that is placed only when asked for.
 * share_placed_body ties a body to its origin and a placement, computing the box without keeping a
 * placed mesh; build_loaded_source then derives the mate model from the bodies. Later reads go
 * through BodyPart and BodySolid to PlacedBody, which makes its mesh, buffer and solid separately,
 * each under its own once flag, so several threads may read one body.
 */
#include "core/assembly/regen/loaded_source.hpp"

#include <cmath>
#include <exception>
#include <stdexcept>

#include "base/checked.hpp"
#include "kernel/api/kdm_buffer.hpp"
#include "kernel/cancel/cancel.hpp"

namespace vantorel::core::assembly::regen {
namespace {

using kernel::meshing::DisplayMesh;

// Row by row: R's rows with t's entries, then 0 0 0 1.
kernel::core::Matrix4 placement_matrix4(const solver::Pose& p) {
  const auto& r = p.rotation;
  const auto& t = p.translation;
  // The rotation is stored row by row while from_cols wants columns, hence the stride of three:
  // the first column is r[0], r[3], r[6]. The translation fills the last column.
  return kernel::core::Matrix4::from_cols({r[0], r[3], r[6], 0}, {r[1], r[4], r[7], 0},
                                          {r[2], r[5], r[8], 0}, {t.x, t.y, t.z, 1});
}

void extend(kernel::meshing::BoundingBox& box, float x, float y, float z) {
  const double p[3] = {x, y, z};
  box.min = {std::min(box.min.x, p[0]), std::min(box.min.y, p[1]), std::min(box.min.z, p[2])};
  box.max = {std::max(box.max.x, p[0]), std::max(box.max.y, p[1]), std::max(box.max.z, p[2])};
}

bool finite(float x, float y, float z) { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }

}  // namespace

DisplayMesh placed_display_mesh(const DisplayMesh& mesh, const solver::Pose& placement) {
  // The copy carries over everything that a placement does not change.
  DisplayMesh out = mesh;
  auto map = [&](std::vector<float>& values, bool translate) {
    // Written as i + 2 < size because size - 2 would wrap round for an empty vector; an incomplete
    // last triple is left as it is.
    for (std::size_t i = 0; i + 2 < values.size(); i += 3) {
      const solver::Vec3 v{values[i], values[i + 1], values[i + 2]};
      const solver::Vec3 w = translate ? placement.apply(v) : solver::rotate(placement.rotation, v);
      values[i] = static_cast<float>(w.x), values[i + 1] = static_cast<float>(w.y);
      values[i + 2] = static_cast<float>(w.z);
    }
  };
  map(out.positions, true);
  // Normals are directions: adding the translation would tilt them and change their length.
  map(out.normals, false);
  map(out.edge_points, true);
  return out;
}

// The index is checked once here because origin_body() does not check it again. The check reads
// origin_, as the parameter has already been moved from.
PlacedBody::PlacedBody(SourceHandle origin, std::size_t index, const solver::Pose& placement,
                       std::shared_ptr<const kernel::api::Kernel> kernel)
    : origin_(std::move(origin)), index_(index), placement_(placement), kernel_(std::move(kernel)) {
  (void)base::checked_at(origin_->bodies, index_);
}

const SourceBody& PlacedBody::origin_body() const { return origin_->bodies[index_]; }

const std::shared_ptr<const DisplayMesh>& PlacedBody::mesh() const {
  // An origin without a mesh gives an empty mesh, so callers never get a null pointer. If placing
  // throws, the flag stays unset and the next call tries again.
  std::call_once(mesh_once_, [&] {
    const SourceBody& origin = origin_body();
    mesh_ = std::make_shared<const DisplayMesh>(
        origin.mesh ? placed_display_mesh(*origin.mesh, placement_) : DisplayMesh{});
  });
  return mesh_;
}

const operation::MeshBytes& PlacedBody::kdm() const {
  std::call_once(kdm_once_, [&] {
    const SourceBody& origin = origin_body();
    // Placed for the buffer only: a display that asks for every buffer then
    // keeps no placed mesh beside it.
    auto bytes = kernel::api::encode_kdm_buffer(
        origin.mesh ? placed_display_mesh(*origin.mesh, placement_) : DisplayMesh{});
    // A failed encoding leaves the buffer null for good: the once flag is set all the same, so it
    // is not retried.
    if (bytes) kdm_ = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes).value());
  });
  return kdm_;
}

bool PlacedBody::has_solid() const {
  return origin_body().solid.has_value() && kernel_ && kernel_->operations() != nullptr;
}

const base::Result<kernel::api::ShapeHandle, std::string>& PlacedBody::solid() const {
  // A cancellation leaves the flag unset, so that the next reader places it.
  std::call_once(solid_once_, [&] {
    // A missing solid and a failed transform are stored as errors and kept; only an exception that
    // gets past the catch below allows another try.
    if (!has_solid()) {
      solid_ = base::Err(std::string("body has no exact geometry"));
      return;
    }
    try {
      auto moved = kernel_->operations()->transform(*origin_body().solid, placement_matrix4(placement_));
      if (moved)
        solid_ = std::move(moved).value();
      else
        solid_ = base::Err(moved.error().message);
    } catch (const std::exception& e) {
      // The guard that turns a kernel stop into this body's error.
      solid_ = base::Err("kernel crashed: " + std::string(e.what()));
    }
  });
  return solid_;
}

template <>
const BodyPart<DisplayMesh>::Pointer& BodyPart<DisplayMesh>::shared() const {
  return placed_ ? placed_->mesh() : held_;
}

template <>
const BodyPart<std::vector<std::uint8_t>>::Pointer& BodyPart<std::vector<std::uint8_t>>::shared() const {
  return placed_ ? placed_->kdm() : held_;
}

template <>
BodyPart<DisplayMesh>::operator bool() const {
  // Answered from the origin so that a mere test does not place the mesh. It can be false for a
  // shared body even though shared() would return an empty mesh.
  return placed_ ? static_cast<bool>(placed_->origin_body().mesh) : held_ != nullptr;
}

// A shared body always has a buffer: its placed mesh encodes, since its
// vertices were found finite when it was shared.
template <>
BodyPart<std::vector<std::uint8_t>>::operator bool() const {
  return placed_ ? true : held_ != nullptr;
}

const kernel::api::ShapeHandle& BodySolid::operator*() const {
  // Throws std::bad_optional_access when no solid is held, so test has_value() first.
  if (!placed_) return held_.value();
  const auto& solid = placed_->solid();
  if (!solid) throw std::runtime_error("placing the solid of a sub-assembly body failed: " + solid.error());
  return *solid;
}

// Each part is reset first, which drops held geometry that is still in the nested source's frame.
// The handle is moved only in the last line, after the three copies.
void SourceBody::share(std::shared_ptr<const PlacedBody> shared) {
  solid = BodySolid();
  solid.placed_ = shared;
  kdm = nullptr;
  kdm.placed_ = shared;
  mesh = nullptr;
  mesh.placed_ = shared;
  placed = std::move(shared);
}

base::Result<SourceBody, std::string> share_placed_body(
    const SourceHandle& source, std::size_t index, const solver::Pose& placement,
    const std::shared_ptr<const kernel::api::Kernel>& kernel, std::string id) {
  const SourceBody& body = base::checked_at(source->bodies, index);
  std::shared_ptr<const PlacedBody> shared;
  if (body.placed) {
    // Share the origin itself, so that no chain of shared bodies forms.
    const PlacedBody& inner = *body.placed;
    // The origin body is an element of this vector, so the address difference is its index: the
    // third body gives 2.
    const std::size_t origin_index =
        static_cast<std::size_t>(&inner.origin_body() - inner.origin()->bodies.data());
    // The inner placement applies first, then the new one: a body moved by 10 along x inside a
    // sub-assembly that is itself moved by 5 ends up at 15.
    shared = std::make_shared<const PlacedBody>(
        inner.origin(), origin_index, solver::compose_pose(placement, inner.placement()), kernel);
  } else {
    shared = std::make_shared<const PlacedBody>(source, index, placement, kernel);
  }
  // Name, counts and the other details are copied; share() then replaces the geometry.
  SourceBody out = body;
  out.id = std::move(id);
  out.share(shared);
  // The box of the placed mesh: vertices, then edge points, as floats.
  kernel::meshing::BoundingBox box;
  bool all_finite = true;
  // Visits the placed vertices, since `out` is already shared. Non-finite ones stay out of the box
  // and only clear the flag.
  for_each_mesh_position(out, [&](float x, float y, float z) {
    if (finite(x, y, z)) extend(box, x, y, z); else all_finite = false;
  });
  const SourceBody& origin = shared->origin_body();
  // The visitor above covers vertices only, so edge points are placed here in the same way.
  if (origin.mesh) {
    const std::vector<float>& e = origin.mesh->edge_points;
    for (std::size_t i = 0; i + 2 < e.size(); i += 3) {
      const solver::Vec3 w = shared->placement().apply({e[i], e[i + 1], e[i + 2]});
      const float x = static_cast<float>(w.x), y = static_cast<float>(w.y), z = static_cast<float>(w.z);
      if (finite(x, y, z)) extend(box, x, y, z); else all_finite = false;
    }
  }
  out.bounds = box;
  // Only a body with a non-finite point pays for placing and encoding here; the others return with
  // nothing placed.
  if (!all_finite) {
    auto bytes = kernel::api::encode_kdm_buffer(*shared->mesh());
    if (!bytes) return base::Err(std::move(bytes).error());
  }
  return out;
}

const SourceBody& LoadedSource::body_of(const ComponentBody& body) const {
  // `body` must be an element of this source's own model.bodies, not a copy, because its index is
  // taken from its address.
  const std::ptrdiff_t index = &body - model.bodies.data();
  return base::checked_at(bodies, static_cast<std::size_t>(index));
}

LoadOutcome build_loaded_source(LoadedSourceParts parts) {
  // For example, name "plate" with messages "a" and "b" gives "'plate' has no bodies (a; b)".
  if (parts.bodies.empty()) {
    std::string text = "'" + parts.name + "' has no bodies";
    if (!parts.messages.empty()) {
      text += " (";
      for (std::size_t i = 0; i < parts.messages.size(); ++i)
        text += (i ? "; " : "") + parts.messages[i];
      text += ")";
    }
    return base::Err(std::move(text));
  }
  auto source = std::make_shared<LoadedSource>();
  // Copied, not moved: the name is still needed for source->name below.
  source->model.label = parts.name;
  source->model.choice = parts.kind == ComponentSourceKind::kAssembly
                             ? ComponentBodyChoice::kNearestToReference
                             : ComponentBodyChoice::kFirstBody;
  for (SourceBody& body : parts.bodies) {
    // mesh_of() dereferences the mesh without a test, so a missing one becomes an empty mesh.
    if (!body.mesh) body.mesh = std::make_shared<const kernel::meshing::DisplayMesh>();
    ComponentBody mate_body;
    mate_body.id = body.id;
    if (body.placed) {
      // Hands over the means to place the solid instead of the solid, so loading a sub-assembly
      // transforms nothing.
      if (body.placed->has_solid()) mate_body.solid_on_demand = body.placed;
    } else {
      mate_body.solid = body.solid.held();
    }
    mate_body.bounds = body.bounds;
    // One entry per body in the same order: body_of() relies on equal indices in both lists.
    source->model.bodies.push_back(std::move(mate_body));
  }
  source->id = std::move(parts.id);
  source->key = std::move(parts.key);
  source->label = std::move(parts.label);
  source->name = std::move(parts.name);
  source->bodies = std::move(parts.bodies);
  source->messages = std::move(parts.messages);
  source->members = std::move(parts.members);
  source->source_path = std::move(parts.source_path);
  source->load_ms = parts.load_ms;
  source->kind = parts.kind;
  return SourceHandle(std::move(source));
}

bool is_stale_tree(const LoadedSource& source) {
  if (source.stale.load()) return true;
  // Depth first, skipping members without a source. The recursion ends only because sources never
  // contain themselves.
  for (const NestedComponent& member : source.members)
    if (member.source && is_stale_tree(*member.source)) return true;
  return false;
}

}  // namespace vantorel::core::assembly::regen
